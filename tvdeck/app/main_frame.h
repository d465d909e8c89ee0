// CMainFrame: the viewer's top-level window, made from resource 128, of the
// window class "VidmoraVideoRecorderFrame" by which the infrared remote
// driver finds it. Its client area is the view, which registers the viewer
// with the database and the capture component and receives every command
// first. The frame answers the system's power, session and display events,
// moves the video out of the way while it is minimised, and lets the graphs
// go before it closes.
#pragma once

#include "tvdeck/view/child_view.h"

#include "platform/mfc/mfc.h"

namespace tvdeck {

// The frame's window class.
inline constexpr const char *FrameClassName = "VidmoraVideoRecorderFrame";

class CMainFrame : public CFrameWnd {
public:
  CMainFrame() = default;

  // Before the frame may close: asks (when Ask) whether a recording stops
  // it, ends the graphs and stores the placement and the settings. False
  // keeps the frame open.
  bool PrepareToClose(bool Ask);

protected:
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;
  int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
  void OnDestroy() override;
  void OnClose() override;
  afx_msg LRESULT OnMoveMsg(WPARAM wParam, LPARAM lParam);
  afx_msg void OnEndSession(BOOL bEnding);
  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg LRESULT OnDisplayChange(WPARAM wParam, LPARAM lParam);
  afx_msg BOOL OnEraseBkgnd(CDC *pDC);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
  afx_msg void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
  afx_msg void OnNcLButtonUp(UINT nHitTest, CPoint point);
  afx_msg LRESULT OnSecondInstanceCommand(WPARAM wParam, LPARAM lParam);
  // Messages the view handles, passed on unchanged.
  afx_msg LRESULT OnPlayTape(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnRecElapsed(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnRecEnd(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnDefTapeChange(WPARAM wParam, LPARAM lParam);
  // The database's change notices arrive here (the frame is the viewer's
  // database client window); the view handles the wide one.
  afx_msg LRESULT OnKavoNotice(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnKavoNoticeWide(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnQmxlError(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnMsgDenyStandby(WPARAM wParam, LPARAM lParam);
  // Power: every suspend query is refused at once; what the event means to
  // the viewer is handled after the answer, from a message of its own.
  afx_msg LRESULT OnPowerBroadcast(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnUserPowerBroadcast(WPARAM wParam, LPARAM lParam);
  // Console session notices: the view gives TV up while the session is
  // locked and takes it back at the unlock, unless the console is away.
  afx_msg LRESULT OnSessionChange(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnRestartRemoteDriver(WPARAM wParam, LPARAM lParam);
  // The end of the Windows session is refused while a capsule plays on the
  // playback deck or the viewer's own recording runs; the user is told
  // from a posted message, once at a time.
  afx_msg BOOL OnQueryEndSession();
  afx_msg LRESULT OnEndSessionDenied(WPARAM wParam, LPARAM lParam);
  // The exit command while full screen runs: the full-screen window ends
  // first and the view closes the frame after it.
  afx_msg LRESULT OnExitRequest(WPARAM wParam, LPARAM lParam);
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

  void LoadWindowPlacement();
  void StoreWindowPlacement();
  // The client area (640 x 527 plus the picture's clipped border) whatever
  // the platform's caption, menu bar and border take.
  void CorrectClientSize();
  void PublishFrameHandle(bool Created);
  bool CanExit();
  void moveVideo(const RECT &Rect);
  LRESULT postToView(UINT Message, WPARAM wParam, LPARAM lParam);
  void Resume();
  void RegisterForSessionChanges();
  void WaitWhileResuming();
  void postSessionConnection(WPARAM Connected);
};

} // namespace tvdeck
