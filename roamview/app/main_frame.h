// CMainFrame: the player's one top-level window, made from resource 128.
// It keeps its size and place between runs (the size mode follows the
// stored width), holds the player view as its only child, refuses to
// suspend while connected and to end the session while a copy runs (the
// reason shown once, after the query was answered), hands console-session
// changes to the view and answers the messages a second start sends.
#pragma once

#include "roamview/app/frame_layout.h"
#include "roamview/app/player_view.h"

#include "platform/mfc/mfc.h"

#include <cstdint>

struct IDispatch;

namespace roamview {

inline constexpr const char *FrameClassName = "NimbelPlayerFrame";

class CMainFrame : public CFrameWnd {
public:
  CMainFrame();
  ~CMainFrame() override;

  bool PlayLocalCapsule(uint32_t CapsuleId) { return View.PlayLocalCapsule(CapsuleId); }
  // The start action of the profile value "Start" (1 by default).
  void RunStartAction(UINT Action) { View.RunStartAction(Action); }
  // Busy shows the wait cursor and, unless a capsule sheet is open, keeps
  // the user away from the frame.
  void SetBusy(int Busy);
  int Busy() const { return BusyFlag; }
  // Gives the frame the outer size of the current size mode, corrected for
  // the real borders so that the client area is what the view lays out.
  void SizeFrame();
  CPlayerView &view() { return View; }

  BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;

protected:
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;
  int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
  void OnDestroy() override;
  afx_msg void OnClose();
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg BOOL OnSetCursor(CWnd *pWnd, UINT nHitTest, UINT message);
  afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  afx_msg LRESULT OnPowerBroadcast(WPARAM wParam, LPARAM lParam);
  afx_msg BOOL OnQueryEndSession();
  afx_msg LRESULT OnSessionChange(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnCapsuleDropped(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnQueryConnectedServer(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSuspendDenied(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnEndSessionDenied(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

private:
  void createHookObjects();
  void registerForSessionChanges();

  CPlayerView View;
  IDispatch *Hook = nullptr, *FallbackHook = nullptr;
  SessionWatch Session;
  int BusyFlag = 0;
  bool SuspendBoxOpen = false, EndSessionBoxOpen = false;
};

} // namespace roamview
