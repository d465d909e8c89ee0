// VideoConfigDialog: the input and picture dialog, a view of
// VideoConfigModel. Its accelerator table moves the focus to the input and
// the four sliders from any control.
#pragma once

#include "setup/tunerprefs/video_config_model.h"

#include "platform/mfc/mfc.h"

namespace tunerprefs {

class VideoConfigDialog : public CDialog {
public:
  explicit VideoConfigDialog(TunerPrefsApp &App, CWnd *Parent = nullptr);

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

  afx_msg void OnInputChange();
  afx_msg void OnDefault();
  afx_msg void OnHScroll(UINT Code, UINT Pos, CScrollBar *Bar);
  afx_msg void OnFocusCommand(UINT Id);
  afx_msg BOOL OnHelpInfo(HELPINFO *Info);

  DECLARE_MESSAGE_MAP()

private:
  static LRESULT CALLBACK controlProc(HWND Control, UINT Message, WPARAM W, LPARAM L);
  void routeKeysThroughAccelerators();
  void showSliders();

  VideoConfigModel Model;
  HACCEL Accelerators = nullptr;
};

} // namespace tunerprefs
