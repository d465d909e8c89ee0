// The handler signatures of message maps: one small template per shape of
// handler, which unpacks a message's wParam and lParam into the handler's
// arguments and packs its return value into the message's result. The map
// macros (message_map.h) name the template for each message, so a handler
// with the wrong parameters fails to compile at its map entry.
//
// Window and device-context arguments are objects: the bound CWnd of a
// handle (or a temporary one, kept until the thread next idles) and a
// temporary CDC.
#pragma once

#include "platform/mfc/cmd_target.h"
#include "platform/mfc/geometry.h"

class CDC;
class CMenu;
class CScrollBar;

namespace tavisk::mfc {

TAVISK_PLATFORM_API CWnd *windowArg(HWND Window);
TAVISK_PLATFORM_API CScrollBar *scrollBarArg(HWND Window);
TAVISK_PLATFORM_API CDC *dcArg(HDC Dc);
TAVISK_PLATFORM_API CMenu *menuArg(HMENU Menu);

namespace sig {

template <class T> T *self(CCmdTarget *Target) { return static_cast<T *>(Target); }
inline HWND hwndOf(WPARAM W) { return reinterpret_cast<HWND>(W); }
inline HWND hwndOf(LPARAM L) { return reinterpret_cast<HWND>(L); }

// ---- Commands and notifications ------------------------------------------------

// void OnCommand()
template <class T, auto F> bool command(CCmdTarget *Target, const MessageCall &, LRESULT &) {
  (self<T>(Target)->*F)();
  return true;
}
// void OnCommandRange(UINT nID)
template <class T, auto F> bool commandRange(CCmdTarget *Target, const MessageCall &C, LRESULT &) {
  (self<T>(Target)->*F)(C.Id);
  return true;
}
// BOOL OnCommandEx(UINT nID): FALSE passes the command on.
template <class T, auto F> bool commandEx(CCmdTarget *Target, const MessageCall &C, LRESULT &) {
  return (self<T>(Target)->*F)(C.Id) != FALSE;
}
// void OnUpdate(CCmdUI *pCmdUI)
template <class T, auto F> bool updateUi(CCmdTarget *Target, const MessageCall &C, LRESULT &) {
  (self<T>(Target)->*F)(static_cast<CCmdUI *>(C.Extra));
  return true;
}
// void OnNotify(NMHDR *pNMHDR, LRESULT *pResult)
template <class T, auto F> bool notify(CCmdTarget *Target, const MessageCall &C, LRESULT &) {
  auto *N = static_cast<AFX_NOTIFY *>(C.Extra);
  (self<T>(Target)->*F)(N->pNMHDR, N->pResult);
  return true;
}
// void OnNotifyRange(UINT nID, NMHDR *pNMHDR, LRESULT *pResult)
template <class T, auto F> bool notifyRange(CCmdTarget *Target, const MessageCall &C, LRESULT &) {
  auto *N = static_cast<AFX_NOTIFY *>(C.Extra);
  (self<T>(Target)->*F)(C.Id, N->pNMHDR, N->pResult);
  return true;
}
// BOOL OnNotifyEx(UINT nID, NMHDR *pNMHDR, LRESULT *pResult)
template <class T, auto F> bool notifyEx(CCmdTarget *Target, const MessageCall &C, LRESULT &) {
  auto *N = static_cast<AFX_NOTIFY *>(C.Extra);
  return (self<T>(Target)->*F)(C.Id, N->pNMHDR, N->pResult) != FALSE;
}

// ---- Window messages -------------------------------------------------------------

// LRESULT OnMessage(WPARAM, LPARAM)
template <class T, auto F> bool message(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  R = (self<T>(Target)->*F)(C.W, C.L);
  return true;
}
// void OnX()
template <class T, auto F> bool plain(CCmdTarget *Target, const MessageCall &, LRESULT &R) {
  (self<T>(Target)->*F)();
  R = 0;
  return true;
}
// BOOL/int/UINT/HCURSOR OnX(): the return value is the result.
template <class T, auto F> bool returns(CCmdTarget *Target, const MessageCall &, LRESULT &R) {
  R = (LRESULT)((self<T>(Target)->*F)());
  return true;
}
// int OnCreate(LPCREATESTRUCT): -1 refuses the creation.
template <class T, auto F> bool create(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  R = (self<T>(Target)->*F)(reinterpret_cast<LPCREATESTRUCT>(C.L));
  return true;
}
// void OnTimer(UINT_PTR nIDEvent)
template <class T, auto F> bool timer(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  (self<T>(Target)->*F)(static_cast<UINT_PTR>(C.W));
  R = 0;
  return true;
}
// void OnSize(UINT nType, int cx, int cy)
template <class T, auto F> bool size(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  (self<T>(Target)->*F)(static_cast<UINT>(C.W), static_cast<short>(LOWORD(C.L)),
                        static_cast<short>(HIWORD(C.L)));
  R = 0;
  return true;
}
// void OnMove(int x, int y)
template <class T, auto F> bool move(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  (self<T>(Target)->*F)(static_cast<short>(LOWORD(C.L)), static_cast<short>(HIWORD(C.L)));
  R = 0;
  return true;
}
// void OnSysCommand(UINT nID, LPARAM lParam)
template <class T, auto F> bool sysCommand(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  (self<T>(Target)->*F)(static_cast<UINT>(C.W), C.L);
  R = 0;
  return true;
}
// void OnX(BOOL) (WM_ENDSESSION, WM_ENABLE)
template <class T, auto F> bool flag(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  (self<T>(Target)->*F)(static_cast<BOOL>(C.W));
  R = 0;
  return true;
}
// BOOL OnNcActivate(BOOL bActive)
template <class T, auto F> bool flagReturns(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  R = (self<T>(Target)->*F)(static_cast<BOOL>(C.W));
  return true;
}
// UINT OnPowerBroadcast(UINT nPowerEvent, LPARAM nEventData);
// BOOL OnDeviceChange(UINT nEventType, DWORD_PTR dwData)
template <class T, auto F> bool codeData(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  R = (LRESULT)((self<T>(Target)->*F)(static_cast<UINT>(C.W), C.L));
  return true;
}
// BOOL OnHelpInfo(HELPINFO *pHelpInfo)
template <class T, auto F> bool helpInfo(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  R = (self<T>(Target)->*F)(reinterpret_cast<HELPINFO *>(C.L));
  return true;
}
// HBRUSH OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor), for every
// WM_CTLCOLOR* message; nCtlColor is the CTLCOLOR_ kind.
template <class T, auto F> bool ctlColor(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  HBRUSH Brush = (self<T>(Target)->*F)(dcArg(reinterpret_cast<HDC>(C.W)), windowArg(hwndOf(C.L)),
                                       C.Message - WM_CTLCOLORMSGBOX);
  R = reinterpret_cast<LRESULT>(Brush);
  return true;
}
// void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT)
template <class T, auto F> bool drawItem(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  (self<T>(Target)->*F)(static_cast<int>(C.W), reinterpret_cast<LPDRAWITEMSTRUCT>(C.L));
  R = TRUE;
  return true;
}
// void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT)
template <class T, auto F> bool measureItem(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  (self<T>(Target)->*F)(static_cast<int>(C.W), reinterpret_cast<LPMEASUREITEMSTRUCT>(C.L));
  R = TRUE;
  return true;
}
// BOOL OnEraseBkgnd(CDC *pDC)
template <class T, auto F> bool eraseBkgnd(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  R = (self<T>(Target)->*F)(dcArg(reinterpret_cast<HDC>(C.W)));
  return true;
}
// void OnShowWindow(BOOL bShow, UINT nStatus)
template <class T, auto F> bool showWindow(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  (self<T>(Target)->*F)(static_cast<BOOL>(C.W), static_cast<UINT>(C.L));
  R = 0;
  return true;
}
// void OnActivate(UINT nState, CWnd *pWndOther, BOOL bMinimized)
template <class T, auto F> bool activate(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  (self<T>(Target)->*F)(LOWORD(C.W), windowArg(hwndOf(C.L)), HIWORD(C.W) != 0);
  R = 0;
  return true;
}
// void OnActivateApp(BOOL bActive, DWORD dwThreadID)
template <class T, auto F> bool activateApp(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  (self<T>(Target)->*F)(static_cast<BOOL>(C.W), static_cast<DWORD>(C.L));
  R = 0;
  return true;
}
// void OnSetFocus(CWnd *pOldWnd); OnKillFocus(CWnd *pNewWnd);
// OnCaptureChanged(CWnd *pWnd): the window in wParam, or lParam for the last.
template <class T, auto F> bool focus(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  (self<T>(Target)->*F)(windowArg(hwndOf(C.W)));
  R = 0;
  return true;
}
template <class T, auto F> bool windowInL(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  (self<T>(Target)->*F)(windowArg(hwndOf(C.L)));
  R = 0;
  return true;
}
// void OnGetMinMaxInfo(MINMAXINFO *); OnWindowPosChanged(WINDOWPOS *)
template <class T, auto F, class P> bool pointerInL(CCmdTarget *Target, const MessageCall &C,
                                                    LRESULT &R) {
  (self<T>(Target)->*F)(reinterpret_cast<P *>(C.L));
  R = 0;
  return true;
}
// void OnLButtonDown(UINT nFlags, CPoint point), and the other mouse keys;
// the non-client ones take the hit-test code first.
template <class T, auto F> bool mouse(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  (self<T>(Target)->*F)(static_cast<UINT>(C.W), CPoint(C.L));
  R = 0;
  return true;
}
// BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
template <class T, auto F> bool mouseWheel(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  R = (self<T>(Target)->*F)(LOWORD(C.W), static_cast<short>(HIWORD(C.W)), CPoint(C.L));
  return true;
}
// void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags), and the other keys
template <class T, auto F> bool key(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  (self<T>(Target)->*F)(static_cast<UINT>(C.W), LOWORD(C.L), HIWORD(C.L));
  R = 0;
  return true;
}
// BOOL OnSetCursor(CWnd *pWnd, UINT nHitTest, UINT message)
template <class T, auto F> bool setCursor(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  R = (self<T>(Target)->*F)(windowArg(hwndOf(C.W)), LOWORD(C.L), HIWORD(C.L));
  return true;
}
// void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar)
template <class T, auto F> bool scroll(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  (self<T>(Target)->*F)(LOWORD(C.W), HIWORD(C.W), scrollBarArg(hwndOf(C.L)));
  R = 0;
  return true;
}
// void OnInitMenu(CMenu *pMenu)
template <class T, auto F> bool initMenu(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  (self<T>(Target)->*F)(menuArg(reinterpret_cast<HMENU>(C.W)));
  R = 0;
  return true;
}
// void OnInitMenuPopup(CMenu *pPopupMenu, UINT nIndex, BOOL bSysMenu)
template <class T, auto F> bool initMenuPopup(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  (self<T>(Target)->*F)(menuArg(reinterpret_cast<HMENU>(C.W)), LOWORD(C.L), HIWORD(C.L) ? TRUE : FALSE);
  R = 0;
  return true;
}
// BOOL OnCopyData(CWnd *pWnd, COPYDATASTRUCT *pCopyDataStruct)
template <class T, auto F> bool copyData(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  R = (self<T>(Target)->*F)(windowArg(hwndOf(C.W)), reinterpret_cast<COPYDATASTRUCT *>(C.L));
  return true;
}
// void OnContextMenu(CWnd *pWnd, CPoint pos)
template <class T, auto F> bool contextMenu(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  (self<T>(Target)->*F)(windowArg(hwndOf(C.W)), CPoint(C.L));
  R = 0;
  return true;
}
// LRESULT OnNcHitTest(CPoint point)
template <class T, auto F> bool hitTest(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  R = (self<T>(Target)->*F)(CPoint(C.L));
  return true;
}
// void OnSessionChange(UINT nSessionState, UINT nId)
template <class T, auto F> bool session(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  (self<T>(Target)->*F)(static_cast<UINT>(C.W), static_cast<UINT>(C.L));
  R = 0;
  return true;
}
// void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu)
template <class T, auto F> bool menuSelect(CCmdTarget *Target, const MessageCall &C, LRESULT &R) {
  (self<T>(Target)->*F)(LOWORD(C.W), HIWORD(C.W), reinterpret_cast<HMENU>(C.L));
  R = 0;
  return true;
}

// Reflected to the control that sent them: void OnX(NMHDR *, LRESULT *)
// (ON_NOTIFY_REFLECT, through notify above), BOOL OnX(NMHDR *, LRESULT *)
// (ON_NOTIFY_REFLECT_EX: FALSE lets the parent see it too), and
// BOOL OnX() (ON_CONTROL_REFLECT_EX).
template <class T, auto F> bool reflectNotifyEx(CCmdTarget *Target, const MessageCall &C, LRESULT &) {
  auto *N = static_cast<AFX_NOTIFY *>(C.Extra);
  return (self<T>(Target)->*F)(N->pNMHDR, N->pResult) != FALSE;
}
template <class T, auto F> bool controlReflectEx(CCmdTarget *Target, const MessageCall &, LRESULT &) {
  return (self<T>(Target)->*F)() != FALSE;
}
} // namespace sig
} // namespace tavisk::mfc
