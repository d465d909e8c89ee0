// The playback speed pop-up (dialog 202): opens at the cursor while a
// recording plays; its vertical slider, the wheel and "1.0x" set the rate
// of the playback graph at once; it closes itself 4 s after opening when
// untouched and 1 s after the last change. It deletes itself when its
// window is gone. User-interface thread only.
#pragma once

#include "roamview/panel/panel_tooltip.h"
#include "roamview/panel/speed_popup_logic.h"

#include "platform/mfc/mfc.h"

namespace roamview::panel {

class CSpeedPopup : public CDialog {
public:
  explicit CSpeedPopup(IPlaybackRate &Graph);
  // Made modeless with its left edge at At.x, centred 25 pixels below At.y.
  BOOL CreateAt(POINT At);
  const SpeedPopupLogic &logic() const { return Logic; }
  int thumb();

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;
  afx_msg void OnVScroll(UINT Code, UINT Pos, CScrollBar *Bar);
  afx_msg BOOL OnMouseWheel(UINT Flags, short Delta, CPoint Point);
  afx_msg void OnNormalSpeed();
  afx_msg void OnTimer(UINT_PTR Id) override;
  DECLARE_MESSAGE_MAP()

private:
  SpeedPopupLogic Logic;
  CPanelToolTip Tips;
  CPoint OpenPoint;
  UINT_PTR Timer = 0;
};

} // namespace roamview::panel
