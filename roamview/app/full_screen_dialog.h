// CFullScreenDialog: the playing video over the whole desktop. The video
// window moves into a 4:3 window "CLIP" centred on a black dialog, a
// little larger than it so the picture's ragged border is cut; the
// playback keys still work, the size keys do nothing; Esc or a click gives
// the video back to the window it came from.
#pragma once

#include "roamview/graph/playback_graph.h"

#include "platform/mfc/gdi_objects.h"
#include "platform/mfc/mfc.h"

#include <memory>

namespace roamview {

// The largest 4:3 rectangle centred in a Width x Height area.
RECT FitFourThree(int Width, int Height);

class CFullScreenDialog : public CDialog {
public:
  CFullScreenDialog();
  ~CFullScreenDialog() override;

  // The graph shown: the live graph on the TV deck when built, else the
  // playback graph with a source loaded, else none.
  static CPlaybackGraph *ActiveGraph();
  HWND clip() const { return Clip.GetSafeHwnd(); }

protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnCancel() override;
  void OnOK() override {}
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg HBRUSH OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

private:
  void leave();
  bool translateKey(UINT Message, WPARAM Key, LPARAM Flags);

  CWnd Clip;
  CBrush Black;
  HACCEL Accelerators = nullptr;
  HWND VideoOwnerBefore = nullptr;
  // The key sink: the hidden default button passes its keys to the dialog.
  class KeySink;
  std::unique_ptr<KeySink> Sink;
};

} // namespace roamview
