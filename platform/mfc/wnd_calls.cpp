// CWnd's wrappers of the platform's window calls.
#include "platform/mfc/wnd.h"

#include "platform/mfc/dc.h"
#include "platform/mfc/frame_wnd.h"
#include "platform/mfc/gdi_objects.h"
#include "platform/mfc/win_app.h"

#include <algorithm>

namespace {

// A null object gives a null handle, which some calls below read in their own way: the top of the
// z-order in SetWindowPos, the screen in MapWindowPoints.
HWND handleOf(const CWnd *Window) { return Window ? Window->m_hWnd : nullptr; }

} // namespace

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessage(m_hWnd, message, wParam, lParam);
}

// Goes down the tree parent first: a child gets the message, then its descendants, then its next
// sibling. Windows without a bound object are reached through FromHandle's temporary ones. The
// next sibling is looked up from Child after its message, so a handler must not destroy its window
// during the walk.
void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep) {
  for (HWND Child = ::GetWindow(m_hWnd, GW_CHILD); Child; Child = ::GetWindow(Child, GW_HWNDNEXT)) {
    ::SendMessage(Child, message, wParam, lParam);
    if (bDeep)
      if (CWnd *Object = FromHandle(Child))
        Object->SendMessageToDescendants(message, wParam, lParam, TRUE);
  }
}

// With a null lpfnTimer the ticks arrive as WM_TIMER, and so in OnTimer. KillTimer takes the same
// nIDEvent.
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
  return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

// Returns whether the window was visible before, not whether the call worked.
BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
void CWnd::SetWindowText(LPCSTR lpszString) { ::SetWindowText(m_hWnd, lpszString); }

int CWnd::GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const {
  return ::GetWindowText(m_hWnd, lpszStringBuf, nMaxCount);
}

void CWnd::GetWindowText(CString &rString) const {
  // The length leaves out the terminator, so the call is given one more: for a text of 4
  // characters it gets 5 and returns 4.
  const int Length = ::GetWindowTextLength(m_hWnd);
  const int Got = ::GetWindowText(m_hWnd, rString.GetBufferSetLength(Length), Length + 1);
  // Cuts the string to what was really copied, as the text may have become shorter between the two
  // calls.
  rString.ReleaseBuffer(std::max(Got, 0));
}

int CWnd::GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }

DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_EXSTYLE)); }

// Removes before it adds, so a bit in both masks ends up set: 0x5 with Remove 0x4 and Add 0x2
// gives 0x3. When nothing would change the result is FALSE and the frame is not refreshed either.
static BOOL modifyLong(HWND Window, int Index, DWORD Remove, DWORD Add, UINT Flags) {
  const DWORD Old = static_cast<DWORD>(::GetWindowLong(Window, Index));
  const DWORD New = (Old & ~Remove) | Add;
  if (Old == New)
    return FALSE;
  ::SetWindowLong(Window, Index, static_cast<LONG>(New));
  // The frame picks up a style change only with SWP_FRAMECHANGED. The zero place and size are
  // ignored because of SWP_NOMOVE and SWP_NOSIZE.
  if (Flags)
    ::SetWindowPos(Window, nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | Flags);
  return TRUE;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  return modifyLong(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  return modifyLong(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

int CWnd::SetDlgCtrlID(int nID) { return static_cast<int>(::SetWindowLong(m_hWnd, GWL_ID, nID)); }

// Unless the window is subclassed, CWnd::DefWindowProc answers this by keeping the handle as a
// property and returning the previous icon. Only the handle is stored, so the icon must live as
// long as the window shows it.
HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL,
                                             reinterpret_cast<LPARAM>(hIcon)));
}

// Uses the global SendMessage because the member one is not const.
HICON CWnd::GetIcon(BOOL bBigIcon) const {
  return reinterpret_cast<HICON>(::SendMessage(m_hWnd, WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL, 0));
}

// The window keeps the handle and not a copy, so the font must stay alive while it is in use
// there. Null selects the system font.
void CWnd::SetFont(CFont *pFont, BOOL bRedraw) {
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont ? pFont->m_hObject : nullptr), bRedraw);
}

CFont *CWnd::GetFont() const {
  return CFont::FromHandle(reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)));
}

DWORD CWnd::GetWindowContextHelpId() const { return ::GetWindowContextHelpId(m_hWnd); }

BOOL CWnd::SetWindowContextHelpId(DWORD dwContextHelpId) {
  return ::SetWindowContextHelpId(m_hWnd, dwContextHelpId);
}

// ---- Relatives ----------------------------------------------------------------------------

CWnd *CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

// A child window has a parent but no owner, so the result is null for it.
CWnd *CWnd::GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }

CWnd *CWnd::GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }

// Starts above this window, so a frame does not find itself. Only bound objects are asked, as the
// temporary ones are plain CWnd objects and would fail the cast. For a popup ::GetParent gives the
// owner, which takes the search from a dialog to the frame that owns it.
CFrameWnd *CWnd::GetParentFrame() const {
  for (HWND Up = ::GetParent(m_hWnd); Up; Up = ::GetParent(Up))
    if (auto *Frame = dynamic_cast<CFrameWnd *>(FromHandlePermanent(Up)))
      return Frame;
  return nullptr;
}

CWnd *CWnd::GetWindow(UINT nCmd) const { return FromHandle(::GetWindow(m_hWnd, nCmd)); }

CWnd *CWnd::GetNextWindow(UINT nFlag) const { return FromHandle(::GetWindow(m_hWnd, nFlag)); }

// Tries all direct children before going deeper, so a direct child with the id wins. After that
// the first child's whole subtree comes before the second's. With bOnlyPerm a matching window
// without a bound object is passed over and the search goes on.
CWnd *CWnd::GetDescendantWindow(int nID, BOOL bOnlyPerm) const {
  for (HWND Child = ::GetWindow(m_hWnd, GW_CHILD); Child; Child = ::GetWindow(Child, GW_HWNDNEXT)) {
    if (::GetDlgCtrlID(Child) == nID) {
      CWnd *Found = bOnlyPerm ? FromHandlePermanent(Child) : FromHandle(Child);
      if (Found)
        return Found;
    }
  }
  // FromHandle is right here even with bOnlyPerm, since a bound window may sit below an unbound
  // one.
  for (HWND Child = ::GetWindow(m_hWnd, GW_CHILD); Child; Child = ::GetWindow(Child, GW_HWNDNEXT))
    if (CWnd *Found = FromHandle(Child)->GetDescendantWindow(nID, bOnlyPerm))
      return Found;
  return nullptr;
}

// The point is in client coordinates. Inside the client area but over no child it gives this
// window itself; outside it gives null.
CWnd *CWnd::ChildWindowFromPoint(POINT point) const {
  return FromHandle(::ChildWindowFromPoint(m_hWnd, point));
}

BOOL CWnd::IsChild(const CWnd *pWnd) const { return ::IsChild(m_hWnd, handleOf(pWnd)); }

CWnd *CWnd::GetFocus() { return FromHandle(::GetFocus()); }

// Returns the window that had the focus before, or null when there was none.
CWnd *CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }

CWnd *CWnd::GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }

BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }

CWnd *CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }

CWnd *CWnd::GetCapture() { return FromHandle(::GetCapture()); }

// Looks at top-level windows only; a null class or title matches any. The window may belong to
// another process, and then the result is a temporary object.
CWnd *CWnd::FindWindow(LPCSTR lpszClassName, LPCSTR lpszWindowName) {
  return FromHandle(::FindWindow(lpszClassName, lpszWindowName));
}

CWnd *CWnd::WindowFromPoint(POINT point) { return FromHandle(::WindowFromPoint(point)); }

// ---- Place and size --------------------------------------------------------------------

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
  ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
  MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left,
             lpRect->bottom - lpRect->top, bRepaint);
}

// A null pWndInsertAfter means the top of the z-order; pass SWP_NOZORDER to leave the order alone.
BOOL CWnd::SetWindowPos(const CWnd *pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
  return ::SetWindowPos(m_hWnd, handleOf(pWndInsertAfter), x, y, cx, cy, nFlags);
}

void CWnd::GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
void CWnd::ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }
void CWnd::ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }

// A RECT is laid out as two points, so both corners go in one call. With the client origin at 100,
// 50 on the screen, {0, 0, 20, 10} becomes {100, 50, 120, 60}.
void CWnd::ClientToScreen(LPRECT lpRect) const {
  ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CWnd::ScreenToClient(LPRECT lpRect) const {
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CWnd::MapWindowPoints(CWnd *pwndTo, LPPOINT lpPoint, UINT nCount) const {
  ::MapWindowPoints(m_hWnd, handleOf(pwndTo), lpPoint, nCount);
}

void CWnd::MapWindowPoints(CWnd *pwndTo, LPRECT lpRect) const {
  ::MapWindowPoints(m_hWnd, handleOf(pwndTo), reinterpret_cast<LPPOINT>(lpRect), 2);
}

// Area is the rectangle to centre in, kept in the coordinates SetWindowPos expects: the parent's
// client area for a child, the screen for a top-level window. A top-level window is centred on its
// owner or the given window only while that is visible and not minimized, and otherwise on the
// work area.
void CWnd::CenterWindow(CWnd *pAlternateOwner) {
  RECT Area{};
  const bool Child = (GetStyle() & WS_CHILD) != 0;
  HWND Center = pAlternateOwner ? pAlternateOwner->m_hWnd
                                : (Child ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER));
  if (Child) {
    ::GetClientRect(::GetParent(m_hWnd), &Area);
    // Another window's rectangle comes in screen coordinates and has to be mapped to the parent's
    // client area first.
    if (Center && Center != ::GetParent(m_hWnd)) {
      ::GetWindowRect(Center, &Area);
      ::MapWindowPoints(nullptr, ::GetParent(m_hWnd), reinterpret_cast<LPPOINT>(&Area), 2);
    }
  } else if (Center && ::IsWindowVisible(Center) && !::IsIconic(Center)) {
    ::GetWindowRect(Center, &Area);
  } else {
    ::SystemParametersInfo(SPI_GETWORKAREA, 0, &Area, 0);
  }
  RECT Mine{};
  ::GetWindowRect(m_hWnd, &Mine);
  const int Width = Mine.right - Mine.left, Height = Mine.bottom - Mine.top;
  // Puts half of the spare room on each side: in an area from 0 to 800 a window 200 wide starts at
  // (0 + 800 - 200) / 2 = 300.
  int X = (Area.left + Area.right - Width) / 2;
  int Y = (Area.top + Area.bottom - Height) / 2;
  if (!Child) {
    // Keep a top-level window on the screen's work area.
    RECT Work{};
    ::SystemParametersInfo(SPI_GETWORKAREA, 0, &Work, 0);
    // The left and top limits are applied last, so they win when the window is larger than the
    // work area: 1200 wide on 0 to 1000, min gives at most -200 and max brings it to 0.
    X = std::max<int>(Work.left, std::min<int>(X, Work.right - Width));
    Y = std::max<int>(Work.top, std::min<int>(Y, Work.bottom - Height));
  }
  ::SetWindowPos(m_hWnd, nullptr, X, Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT *lpwndpl) const {
  return ::GetWindowPlacement(m_hWnd, lpwndpl);
}

BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT *lpwndpl) {
  return ::SetWindowPlacement(m_hWnd, lpwndpl);
}

// ---- Painting -----------------------------------------------------------------------------

void CWnd::Invalidate(BOOL bErase) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
// A null rectangle means the whole client area. The painting itself waits for WM_PAINT, which
// UpdateWindow sends at once.
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) { ::InvalidateRect(m_hWnd, lpRect, bErase); }
void CWnd::ValidateRect(LPCRECT lpRect) { ::ValidateRect(m_hWnd, lpRect); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, HRGN hrgnUpdate, UINT flags) {
  return ::RedrawWindow(m_hWnd, lpRectUpdate, hrgnUpdate, flags);
}

// Turning redraw back on does not repaint what changed in the meantime; the caller invalidates the
// window afterwards.
void CWnd::SetRedraw(BOOL bRedraw) { SendMessage(WM_SETREDRAW, bRedraw, 0); }

// The result may be a temporary wrapper that is deleted when the thread idles, so the pointer is
// not to be kept. The DC goes back through ReleaseDC.
CDC *CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }

CDC *CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }

int CWnd::ReleaseDC(CDC *pDC) {
  if (!pDC)
    return 0;
  // Detach takes the handle out of the wrapper first, so the CDC no longer refers to a DC that has
  // been given back.
  return ::ReleaseDC(m_hWnd, pDC->Detach());
}

// ---- Dialog items ----------------------------------------------------------------------------

CWnd *CWnd::GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }

void CWnd::SetDlgItemText(int nID, LPCSTR lpszString) { ::SetDlgItemText(m_hWnd, nID, lpszString); }

int CWnd::GetDlgItemText(int nID, LPSTR lpStr, int nMaxCount) const {
  return static_cast<int>(::GetDlgItemText(m_hWnd, nID, lpStr, nMaxCount));
}

int CWnd::GetDlgItemText(int nID, CString &rString) const {
  // Emptied first, so a missing control leaves an empty string and a result of 0, not the caller's
  // old text.
  rString.Empty();
  HWND Item = ::GetDlgItem(m_hWnd, nID);
  if (!Item)
    return 0;
  const int Length = ::GetWindowTextLength(Item);
  const int Got = ::GetWindowText(Item, rString.GetBufferSetLength(Length), Length + 1);
  rString.ReleaseBuffer(std::max(Got, 0));
  return rString.GetLength();
}

void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned) {
  ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned);
}

// The result is also 0 for text that is not a number; only *lpTrans tells the two apart.
UINT CWnd::GetDlgItemInt(int nID, BOOL *lpTrans, BOOL bSigned) const {
  return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
}

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }

UINT CWnd::IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }

// Checks one button and clears the others in the range, so the group needs consecutive ids of its
// own.
void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
  ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
}

int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const {
  // Both ends are included: with ids 1001 to 1003 and 1002 checked the result is 1002. A last id
  // below the first gives 0.
  for (int Id = nIDFirstButton; Id <= nIDLastButton; ++Id)
    if (::IsDlgButtonChecked(m_hWnd, Id) == BST_CHECKED)
      return Id;
  return 0;
}

LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendDlgItemMessage(m_hWnd, nID, message, wParam, lParam);
}

CWnd *CWnd::GetNextDlgTabItem(CWnd *pWndCtl, BOOL bPrevious) const {
  return FromHandle(::GetNextDlgTabItem(m_hWnd, handleOf(pWndCtl), bPrevious));
}

CWnd *CWnd::GetNextDlgGroupItem(CWnd *pWndCtl, BOOL bPrevious) const {
  return FromHandle(::GetNextDlgGroupItem(m_hWnd, handleOf(pWndCtl), bPrevious));
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
  // Only null is replaced; an empty caption is passed on as it is.
  if (!lpszCaption)
    lpszCaption = AfxGetAppName();
  return ::MessageBox(m_hWnd, lpszText, lpszCaption, nType);
}

// ---- Default handlers: each passes its message on ----------------------------------------

void CWnd::OnPaint() { Default(); }
// The parameters can stay unnamed because Default() resends the raw message saved in Current; the
// handlers below work the same way.
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
// Moving, sizing and closing from the system menu are carried out by the default handling, so an
// override passes on the commands it does not take.
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
// Zero refuses the end of the session, so an override returns TRUE to allow it.
BOOL CWnd::OnQueryEndSession() { return static_cast<BOOL>(Default()); }
void CWnd::OnEndSession(BOOL) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
BOOL CWnd::OnNcActivate(BOOL) { return static_cast<BOOL>(Default()); }
UINT CWnd::OnPowerBroadcast(UINT, LPARAM) { return static_cast<UINT>(Default()); }
BOOL CWnd::OnDeviceChange(UINT, LPARAM) { return static_cast<BOOL>(Default()); }
// A map entry for WM_HELP comes before the prompt help check in OnWndMsg, which runs only when no
// entry is found.
BOOL CWnd::OnHelpInfo(HELPINFO *) { return static_cast<BOOL>(Default()); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
void CWnd::OnTimeChange() { Default(); }
HBRUSH CWnd::OnCtlColor(CDC *, CWnd *, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC *) { return static_cast<BOOL>(Default()); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnActivate(UINT, CWnd *, BOOL) { Default(); }
void CWnd::OnActivateApp(BOOL, DWORD) { Default(); }
void CWnd::OnSetFocus(CWnd *) { Default(); }
void CWnd::OnKillFocus(CWnd *) { Default(); }
void CWnd::OnCaptureChanged(CWnd *) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO *) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS *) { Default(); }
// The default handling turns this message into WM_SIZE and WM_MOVE, so an override that does not
// call it also silences OnSize and OnMove.
void CWnd::OnWindowPosChanged(WINDOWPOS *) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnNcRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnNcMouseMove(UINT, CPoint) { Default(); }
// The default handling passes the wheel on to the parent window, so a control that does not scroll
// leaves it to its container.
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
// Alt+F4 and the menu keys work through the default handling, so an override passes on the keys it
// does not use.
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyUp(UINT, UINT, UINT) { Default(); }
BOOL CWnd::OnSetCursor(CWnd *, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar *) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar *) { Default(); }
BOOL CWnd::OnCopyData(CWnd *, COPYDATASTRUCT *) { return static_cast<BOOL>(Default()); }
void CWnd::OnContextMenu(CWnd *, CPoint) { Default(); }
void CWnd::OnInitMenu(CMenu *) { Default(); }
void CWnd::OnInitMenuPopup(CMenu *, UINT, BOOL) { Default(); }
void CWnd::OnSessionChange(UINT, UINT) { Default(); }
void CWnd::OnMenuSelect(UINT, UINT, HMENU) { Default(); }
