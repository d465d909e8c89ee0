// CTrayIconWnd: a window that owns one notification-area icon (id 100,
// callback message 1524) and turns its mouse messages into three calls:
// a single click, a double click and a right click. The Rostrel window
// derives from it.
//
// A single click acts only once the double-click time has passed without a
// second click (timer 36), and a double click acts on the release of its
// second click, never with a single click before it. The callback's clicks
// are re-posted to the window itself, so each operation runs from the
// window's own message loop, not from inside the shell's notification.
//
// A derived window that handles WM_TIMER must pass every timer to
// CTrayIconWnd::OnTimer first.
#pragma once

#include "platform/mfc/mfc.h"
#include "platform/shell/tray.h"

#include <string>

namespace schedmgr::ui {

class CTrayIconWnd : public CWnd {
public:
  // The double-click timer.
  static constexpr UINT_PTR DoubleClickTimer = 36;

  // Shell_NotifyIcon(Action) for this window's icon: the callback message
  // always; Icon only when given and different from the one last given to
  // the shell; the tip (cut to the record's field). The tip comes from
  // string TipId of the manager's resources, or is given as text.
  BOOL NotifyIcon(DWORD Action, HICON Icon, UINT TipId);
  BOOL NotifyIcon(DWORD Action, HICON Icon, const std::string &Tip);

protected:
  // The three operations, in this order.
  virtual void OnTrayRightClick() {}
  virtual void OnTraySingleClick() {}
  virtual void OnTrayDoubleClick() {}

  void OnTimer(UINT_PTR nIDEvent) override;
  afx_msg LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnRButtonUp(UINT nFlags, CPoint point);

  DECLARE_MESSAGE_MAP()

private:
  bool DoubleClicked = false;
};

} // namespace schedmgr::ui
