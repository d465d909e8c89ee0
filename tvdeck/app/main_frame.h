// CMainFrame: the viewer's top-level window, made from resource 128. Its
// client area is the view, which registers the viewer with the database and
// the capture component and receives every command first.
#pragma once

#include "tvdeck/view/child_view.h"

#include "platform/mfc/mfc.h"

namespace tvdeck {

class CMainFrame : public CFrameWnd {
public:
  CMainFrame() = default;

protected:
  int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
  void OnDestroy() override;
  afx_msg LRESULT OnSecondInstanceCommand(WPARAM wParam, LPARAM lParam);
  // The database's change notices arrive here (the frame is the viewer's
  // database client window) and are the view's to handle.
  afx_msg LRESULT OnKavoNotice(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnKavoNoticeWide(WPARAM wParam, LPARAM lParam);
  // Power: every suspend query is refused at once; what the event means to
  // the viewer is handled after the answer, from a message of its own.
  afx_msg LRESULT OnPowerBroadcast(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnUserPowerBroadcast(WPARAM wParam, LPARAM lParam);
  // Console session notices: the view gives TV up while the session is
  // locked and takes it back at the unlock, unless the console is away.
  afx_msg LRESULT OnSessionChange(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnStartRemoteDriver(WPARAM wParam, LPARAM lParam);
  // The end of the Windows session is refused while a capsule plays on the
  // playback deck or the viewer's own recording runs; the user is told
  // from a posted message, once at a time.
  afx_msg BOOL OnQueryEndSession();
  afx_msg LRESULT OnEndSessionDenied(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

private:
  CChildView View;
  // Cleared while the refused-suspend message is on screen, so a second
  // query in the meantime shows nothing; set once the frame is made.
  bool m_bPowerMessageAllowed = false;
  bool m_bMessageAllowed = false;
  bool m_bSessionLocked = false;
  bool m_bConsoleDisconnected = false;
  // Set while TV or the capsule is brought back after a critical suspend.
  bool m_bResuming = false;

  void RegisterForSessionChanges();
  void WaitWhileResuming();
  void postSessionConnection(WPARAM Connected);
};

} // namespace tvdeck
