/*
 * Creates the standard controls and carries out part of their calls as messages to m_hWnd, so a
 * control must be created or bound before the other calls are used. Each Create hands the
 * control's window class name to CWnd::Create. Image calls turn handles into message arguments and
 * back, list box and combo box texts share itemText, and the scroll bar calls fill in the
 * SCROLLINFO size before sending it.
 */
#include "platform/mfc/controls.h"

#include <algorithm>

namespace {

// Reads an item's text into a CString: LenMessage gives its length in
// bytes, TextMessage copies it.
void itemText(HWND Control, UINT LenMessage, UINT TextMessage, int Index, CString &Out) {
  const LRESULT Length = ::SendMessage(Control, LenMessage, static_cast<WPARAM>(Index), 0);
  // A negative length is the control's error result, as for an index out of range; Out is then
  // emptied and no text is asked for.
  if (Length < 0) {
    Out.Empty();
    return;
  }
  // The copied text ends in a NUL, which lands on the string's own terminator just past the Length
  // bytes.
  LPSTR Buffer = Out.GetBufferSetLength(static_cast<int>(Length));
  const LRESULT Got = ::SendMessage(Control, TextMessage, static_cast<WPARAM>(Index),
                                    reinterpret_cast<LPARAM>(Buffer));
  // ReleaseBuffer takes a negative count as a request to measure up to the first NUL, so a failed
  // copy is passed as 0; a count above Length is cut to it.
  Out.ReleaseBuffer(Got < 0 ? 0 : static_cast<int>(std::min(Got, Length)));
}

} // namespace

// The CWnd:: qualifier is needed: this Create hides the base one, so an unqualified call would
// find only this form.
BOOL CButton::Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd,
                     UINT nID) {
  return CWnd::Create("Button", lpszCaption, dwStyle, rect, pParentWnd, nID);
}

HICON CButton::SetIcon(HICON hIcon) {
  return reinterpret_cast<HICON>(send(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(hIcon)));
}

HICON CButton::GetIcon() const { return reinterpret_cast<HICON>(send(BM_GETIMAGE, IMAGE_ICON)); }

HBITMAP CButton::SetBitmap(HBITMAP hBitmap) {
  return reinterpret_cast<HBITMAP>(
      send(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
}

HBITMAP CButton::GetBitmap() const {
  return reinterpret_cast<HBITMAP>(send(BM_GETIMAGE, IMAGE_BITMAP));
}

BOOL CStatic::Create(LPCSTR lpszText, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd,
                     UINT nID) {
  return CWnd::Create("Static", lpszText, dwStyle, rect, pParentWnd, nID);
}

HICON CStatic::SetIcon(HICON hIcon) {
  return reinterpret_cast<HICON>(::SendMessage(m_hWnd, STM_SETICON, reinterpret_cast<WPARAM>(hIcon), 0));
}

HICON CStatic::GetIcon() const {
  return reinterpret_cast<HICON>(::SendMessage(m_hWnd, STM_GETICON, 0, 0));
}

HBITMAP CStatic::SetBitmap(HBITMAP hBitmap) {
  return reinterpret_cast<HBITMAP>(
      ::SendMessage(m_hWnd, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
}

HBITMAP CStatic::GetBitmap() const {
  return reinterpret_cast<HBITMAP>(::SendMessage(m_hWnd, STM_GETIMAGE, IMAGE_BITMAP, 0));
}

BOOL CEdit::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
  return CWnd::Create("Edit", nullptr, dwStyle, rect, pParentWnd, nID);
}

void CEdit::GetSel(int &nStartChar, int &nEndChar) const {
  // The message writes two full 32-bit positions through these pointers; its packed result has
  // only 16 bits for each.
  DWORD Start = 0, End = 0;
  send(EM_GETSEL, reinterpret_cast<WPARAM>(&Start), reinterpret_cast<LPARAM>(&End));
  nStartChar = static_cast<int>(Start);
  nEndChar = static_cast<int>(End);
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL) {
  send(EM_SETSEL, static_cast<WPARAM>(nStartChar), nEndChar);
}

// The low word is the start and the high word the end: 0x00050002 selects from 2 to 5.
void CEdit::SetSel(DWORD dwSelection, BOOL bNoScroll) {
  SetSel(LOWORD(dwSelection), HIWORD(dwSelection), bNoScroll);
}

void CEdit::ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo) {
  send(EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(lpszNewText));
}

BOOL CListBox::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
  return CWnd::Create("ListBox", nullptr, dwStyle, rect, pParentWnd, nID);
}

void CListBox::GetText(int nIndex, CString &rString) const {
  itemText(m_hWnd, LB_GETTEXTLEN, LB_GETTEXT, nIndex, rString);
}

BOOL CComboBox::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
  return CWnd::Create("ComboBox", nullptr, dwStyle, rect, pParentWnd, nID);
}

void CComboBox::GetLBText(int nIndex, CString &rString) const {
  itemText(m_hWnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, nIndex, rString);
}

BOOL CScrollBar::SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw) {
  if (!lpScrollInfo)
    return FALSE;
  lpScrollInfo->cbSize = sizeof(SCROLLINFO);
  ::SendMessage(m_hWnd, SBM_SETSCROLLINFO, bRedraw, reinterpret_cast<LPARAM>(lpScrollInfo));
  // TRUE means only that the message was sent; its own result is not passed on.
  return TRUE;
}

BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask) {
  if (!lpScrollInfo)
    return FALSE;
  lpScrollInfo->cbSize = sizeof(SCROLLINFO);
  // The caller's fMask is overwritten, so the choice of fields comes from nMask alone.
  lpScrollInfo->fMask = nMask;
  return ::SendMessage(m_hWnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(lpScrollInfo)) != 0;
}

int CScrollBar::GetScrollLimit() {
  SCROLLINFO Info{};
  if (!GetScrollInfo(&Info, SIF_RANGE | SIF_PAGE))
    return 0;
  // A page of n covers n positions, so the thumb stops n - 1 short of the top: range 0 to 100 with
  // page 10 gives 100 - 9 = 91. A page of 0 takes nothing off.
  const int Page = Info.nPage ? static_cast<int>(Info.nPage) - 1 : 0;
  // A page larger than the range would put the limit below the bottom, so nMin is the floor: range
  // 0 to 5 with page 10 gives 0, not -4.
  return Info.nMax - Page > Info.nMin ? Info.nMax - Page : Info.nMin;
}

BOOL CScrollBar::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
  return CWnd::Create("ScrollBar", nullptr, dwStyle, rect, pParentWnd, nID);
}
