// Wrappers of the standard controls. Each is a CWnd whose calls are the
// control's messages; Create makes the control as a child (bound to the
// object), and a dialog's control is bound with SubclassDlgItem or
// DDX_Control.
#pragma once

#include "platform/mfc/wnd.h"

#ifndef SBM_SETPOS
// The guard tests SBM_SETPOS alone, so the five values come as a set: a header that defines that
// one is taken to define the others too.
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_GETRANGE 0x00E3
#endif

// A push button, check box, radio button or group box, depending on the style given to Create. The
// image setters return the image the button held before, so a caller that owns the old handle can
// release it.
class TAVISK_PLATFORM_API CButton : public CWnd {
public:
  BOOL Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
  int GetCheck() const { return static_cast<int>(send(BM_GETCHECK)); }
  void SetCheck(int nCheck) { send(BM_SETCHECK, static_cast<WPARAM>(nCheck)); }
  // A set of BST_ bits that mixes the check state with highlight and focus, so test it with masks
  // rather than by equality.
  UINT GetState() const { return static_cast<UINT>(send(BM_GETSTATE)); }
  // Changes only the pressed look; the check state stays and the parent gets no click.
  void SetState(BOOL bHighlight) { send(BM_SETSTATE, bHighlight); }
  // The low 16 bits hold the button's own style and the high ones the general window style:
  // 0x50010003 gives 0x0003.
  UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
  void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE) { send(BM_SETSTYLE, nStyle, bRedraw); }
  HICON SetIcon(HICON hIcon);
  HICON GetIcon() const;
  HBITMAP SetBitmap(HBITMAP hBitmap);
  HBITMAP GetBitmap() const;
  // Acts as a user's click, including the notice to the parent. The parent's handler has run by
  // the time this returns, so it may already have changed or destroyed the control.
  void Click() { send(BM_CLICK); }

private:
  // Sends synchronously and returns the control's raw result, which the callers cast to their own
  // type. W and L default to 0 for messages that take no arguments.
  LRESULT send(UINT Message, WPARAM W = 0, LPARAM L = 0) const {
    return ::SendMessage(m_hWnd, Message, W, L);
  }
};

// A label or picture. The window style decides whether it shows text, an icon or a bitmap, so an
// image set on a control of another style is not shown.
class TAVISK_PLATFORM_API CStatic : public CWnd {
public:
  BOOL Create(LPCSTR lpszText, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd,
              UINT nID = 0xFFFF);
  // Uses the icon's own message, which carries the handle in WPARAM; SetBitmap sends the general
  // image message, with the kind in WPARAM and the handle in LPARAM.
  HICON SetIcon(HICON hIcon);
  HICON GetIcon() const;
  HBITMAP SetBitmap(HBITMAP hBitmap);
  HBITMAP GetBitmap() const;
};

// A text field. Positions run from 0, and a selection is a start and an end, with the end just
// past the last selected byte.
class TAVISK_PLATFORM_API CEdit : public CWnd {
public:
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
  // Limits count bytes of UTF-8.
  void LimitText(int nChars = 0) { send(EM_LIMITTEXT, static_cast<WPARAM>(nChars)); }
  void SetLimitText(UINT nMax) { send(EM_SETLIMITTEXT, nMax); }
  UINT GetLimitText() const { return static_cast<UINT>(send(EM_GETLIMITTEXT)); }
  // Packs the start in the low word and the end in the high word, so positions above 65535 do not
  // fit; the two-argument form returns them whole.
  DWORD GetSel() const { return static_cast<DWORD>(send(EM_GETSEL)); }
  void GetSel(int &nStartChar, int &nEndChar) const;
  // A start of 0 with an end of -1 selects the whole text; a start of -1 removes the selection.
  void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
  void SetSel(DWORD dwSelection, BOOL bNoScroll = FALSE);
  // With nothing selected the text is inserted at the caret. Unless bCanUndo is set, the change
  // cannot be undone.
  void ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo = FALSE);
  BOOL GetModify() const { return send(EM_GETMODIFY) != 0; }
  // The flag is also set by the control when the user edits, so clear it after loading or saving a
  // text.
  void SetModify(BOOL bModified = TRUE) { send(EM_SETMODIFY, bModified); }
  BOOL SetReadOnly(BOOL bReadOnly = TRUE) { return send(EM_SETREADONLY, bReadOnly) != 0; }
  // The BYTE cast keeps a char above 127 from being sign-extended: 0xB7 is sent as 0xB7, not as a
  // huge value. A char of 0 shows the text plainly again.
  void SetPasswordChar(char ch) { send(EM_SETPASSWORDCHAR, static_cast<BYTE>(ch)); }
  char GetPasswordChar() const { return static_cast<char>(send(EM_GETPASSWORDCHAR)); }
  int GetLineCount() const { return static_cast<int>(send(EM_GETLINECOUNT)); }
  void Cut() { send(WM_CUT); }
  void Copy() { send(WM_COPY); }
  void Paste() { send(WM_PASTE); }
  // Deletes the selection without touching the clipboard, unlike Cut.
  void Clear() { send(WM_CLEAR); }
  void Undo() { send(WM_UNDO); }

private:
  LRESULT send(UINT Message, WPARAM W = 0, LPARAM L = 0) const {
    return ::SendMessage(m_hWnd, Message, W, L);
  }
};

// A list of items addressed by a zero-based index. A failed call returns a negative value, LB_ERR
// or LB_ERRSPACE, so check a result before using it as an index. Adding or deleting an item shifts
// the indexes after it.
class TAVISK_PLATFORM_API CListBox : public CWnd {
public:
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
  int GetCount() const { return static_cast<int>(send(LB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(send(LB_GETCURSEL)); }
  // An index of -1 clears the selection and also returns LB_ERR, which is then no failure. This is
  // for single-selection lists; SetSel serves the others.
  int SetCurSel(int nSelect) { return static_cast<int>(send(LB_SETCURSEL, static_cast<WPARAM>(nSelect))); }
  // The result is where the item landed, which in a sorted list need not be the end. Use that
  // index for SetItemData.
  int AddString(LPCSTR lpszItem) { return static_cast<int>(send(LB_ADDSTRING, 0, text(lpszItem))); }
  // Puts the item at nIndex even in a sorted list; -1 appends it.
  int InsertString(int nIndex, LPCSTR lpszItem) {
    return static_cast<int>(send(LB_INSERTSTRING, static_cast<WPARAM>(nIndex), text(lpszItem)));
  }
  // Returns the number of items left. When deleting several, go from the highest index down, since
  // later items move up by one.
  int DeleteString(UINT nIndex) { return static_cast<int>(send(LB_DELETESTRING, nIndex)); }
  void ResetContent() { send(LB_RESETCONTENT); }
  // lpszBuffer must have room for GetTextLen(nIndex) + 1 bytes, as the message carries no buffer
  // size.
  int GetText(int nIndex, LPSTR lpszBuffer) const {
    return static_cast<int>(send(LB_GETTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszBuffer)));
  }
  void GetText(int nIndex, CString &rString) const;
  int GetTextLen(int nIndex) const { return static_cast<int>(send(LB_GETTEXTLEN, static_cast<WPARAM>(nIndex))); }
  // Matches the start of an item, ignoring case. The search begins after nStartAfter and wraps
  // round to the top; -1 searches from the first item.
  int FindString(int nStartAfter, LPCSTR lpszItem) const {
    return static_cast<int>(send(LB_FINDSTRING, static_cast<WPARAM>(nStartAfter), text(lpszItem)));
  }
  int FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
    return static_cast<int>(send(LB_FINDSTRINGEXACT, static_cast<WPARAM>(nIndexStart), text(lpszFind)));
  }
  // Finds as FindString does and also selects the item; when nothing matches, the selection stays
  // as it was.
  int SelectString(int nStartAfter, LPCSTR lpszItem) {
    return static_cast<int>(send(LB_SELECTSTRING, static_cast<WPARAM>(nStartAfter), text(lpszItem)));
  }
  int GetSel(int nIndex) const { return static_cast<int>(send(LB_GETSEL, static_cast<WPARAM>(nIndex))); }
  int SetSel(int nIndex, BOOL bSelect = TRUE) {
    // This message takes the flag first and the index second, the reverse of the other item
    // messages. An index of -1 applies to all items.
    return static_cast<int>(send(LB_SETSEL, bSelect, nIndex));
  }
  int GetSelCount() const { return static_cast<int>(send(LB_GETSELCOUNT)); }
  // Fills rgIndex with at most nMaxItems indexes and returns how many it wrote; GetSelCount gives
  // the size to allow for.
  int GetSelItems(int nMaxItems, int *rgIndex) const {
    return static_cast<int>(send(LB_GETSELITEMS, static_cast<WPARAM>(nMaxItems), reinterpret_cast<LPARAM>(rgIndex)));
  }
  int GetTopIndex() const { return static_cast<int>(send(LB_GETTOPINDEX)); }
  int SetTopIndex(int nIndex) { return static_cast<int>(send(LB_SETTOPINDEX, static_cast<WPARAM>(nIndex))); }
  // An error comes back as LB_ERR, which looks the same as a stored value of -1.
  DWORD_PTR GetItemData(int nIndex) const { return static_cast<DWORD_PTR>(send(LB_GETITEMDATA, static_cast<WPARAM>(nIndex))); }
  int SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return static_cast<int>(send(LB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData)));
  }
  // On a bad index the result is LB_ERR as a pointer, not null, so a null test does not catch it.
  void *GetItemDataPtr(int nIndex) const { return reinterpret_cast<void *>(GetItemData(nIndex)); }
  // The list keeps only the address. Whoever allocated the data must free it, before the item is
  // deleted or the list is reset.
  int SetItemDataPtr(int nIndex, void *pData) { return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData)); }
  int GetItemRect(int nIndex, LPRECT lpRect) const {
    return static_cast<int>(send(LB_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect)));
  }
  int GetItemHeight(int nIndex) const { return static_cast<int>(send(LB_GETITEMHEIGHT, static_cast<WPARAM>(nIndex))); }
  int SetItemHeight(int nIndex, UINT cyItemHeight) {
    return static_cast<int>(send(LB_SETITEMHEIGHT, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(cyItemHeight)));
  }
  int GetHorizontalExtent() const { return static_cast<int>(send(LB_GETHORIZONTALEXTENT)); }
  void SetHorizontalExtent(int cxExtent) { send(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(cxExtent)); }
  int GetCaretIndex() const { return static_cast<int>(send(LB_GETCARETINDEX)); }
  int SetCaretIndex(int nIndex, BOOL bScroll = TRUE) {
    return static_cast<int>(send(LB_SETCARETINDEX, static_cast<WPARAM>(nIndex), bScroll));
  }

private:
  static LPARAM text(LPCSTR Text) { return reinterpret_cast<LPARAM>(Text); }
  LRESULT send(UINT Message, WPARAM W = 0, LPARAM L = 0) const {
    return ::SendMessage(m_hWnd, Message, W, L);
  }
};

// A list joined to an edit field or a static one. Its item calls follow the list box's rules with
// CB_ messages, and errors are negative as well.
class TAVISK_PLATFORM_API CComboBox : public CWnd {
public:
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
  int GetCount() const { return static_cast<int>(send(CB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(send(CB_GETCURSEL)); }
  int SetCurSel(int nSelect) { return static_cast<int>(send(CB_SETCURSEL, static_cast<WPARAM>(nSelect))); }
  int AddString(LPCSTR lpszString) { return static_cast<int>(send(CB_ADDSTRING, 0, text(lpszString))); }
  int InsertString(int nIndex, LPCSTR lpszString) {
    return static_cast<int>(send(CB_INSERTSTRING, static_cast<WPARAM>(nIndex), text(lpszString)));
  }
  int DeleteString(UINT nIndex) { return static_cast<int>(send(CB_DELETESTRING, nIndex)); }
  void ResetContent() { send(CB_RESETCONTENT); }
  // Takes no size, so lpszText must hold GetLBTextLen(nIndex) + 1 bytes.
  int GetLBText(int nIndex, LPSTR lpszText) const {
    return static_cast<int>(send(CB_GETLBTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszText)));
  }
  void GetLBText(int nIndex, CString &rString) const;
  int GetLBTextLen(int nIndex) const { return static_cast<int>(send(CB_GETLBTEXTLEN, static_cast<WPARAM>(nIndex))); }
  int FindString(int nStartAfter, LPCSTR lpszString) const {
    return static_cast<int>(send(CB_FINDSTRING, static_cast<WPARAM>(nStartAfter), text(lpszString)));
  }
  int FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
    return static_cast<int>(send(CB_FINDSTRINGEXACT, static_cast<WPARAM>(nIndexStart), text(lpszFind)));
  }
  int SelectString(int nStartAfter, LPCSTR lpszString) {
    return static_cast<int>(send(CB_SELECTSTRING, static_cast<WPARAM>(nStartAfter), text(lpszString)));
  }
  DWORD_PTR GetItemData(int nIndex) const { return static_cast<DWORD_PTR>(send(CB_GETITEMDATA, static_cast<WPARAM>(nIndex))); }
  int SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return static_cast<int>(send(CB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData)));
  }
  void *GetItemDataPtr(int nIndex) const { return reinterpret_cast<void *>(GetItemData(nIndex)); }
  int SetItemDataPtr(int nIndex, void *pData) { return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData)); }
  BOOL LimitText(int nMaxChars) { return send(CB_LIMITTEXT, static_cast<WPARAM>(nMaxChars)) != 0; }
  DWORD GetEditSel() const { return static_cast<DWORD>(send(CB_GETEDITSEL)); }
  BOOL SetEditSel(int nStartChar, int nEndChar) {
    // Both positions share one LPARAM, 16 bits each: 2 and 5 become 0x00050002, and -1 becomes
    // 0xFFFF.
    return send(CB_SETEDITSEL, 0, MAKELPARAM(nStartChar, nEndChar)) != 0;
  }
  void ShowDropDown(BOOL bShowIt = TRUE) { send(CB_SHOWDROPDOWN, bShowIt); }
  BOOL GetDroppedState() const { return send(CB_GETDROPPEDSTATE) != 0; }
  // An index of -1 means the selection field rather than a list item.
  int GetItemHeight(int nIndex) const { return static_cast<int>(send(CB_GETITEMHEIGHT, static_cast<WPARAM>(nIndex))); }
  int SetItemHeight(int nIndex, UINT cyItemHeight) {
    return static_cast<int>(send(CB_SETITEMHEIGHT, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(cyItemHeight)));
  }

private:
  static LPARAM text(LPCSTR Text) { return reinterpret_cast<LPARAM>(Text); }
  LRESULT send(UINT Message, WPARAM W = 0, LPARAM L = 0) const {
    return ::SendMessage(m_hWnd, Message, W, L);
  }
};

// A scroll bar that is a window of its own, not the bar at a window's edge. It does not move its
// thumb by itself when the user scrolls: the parent handles the scroll message and sets the new
// position.
class TAVISK_PLATFORM_API CScrollBar : public CWnd {
public:
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
  int GetScrollPos() const { return static_cast<int>(::SendMessage(m_hWnd, SBM_GETPOS, 0, 0)); }
  // Returns the position held before the call.
  int SetScrollPos(int nPos, BOOL bRedraw = TRUE) {
    return static_cast<int>(::SendMessage(m_hWnd, SBM_SETPOS, static_cast<WPARAM>(nPos), bRedraw));
  }
  void GetScrollRange(int *lpMinPos, int *lpMaxPos) const {
    ::SendMessage(m_hWnd, SBM_GETRANGE, reinterpret_cast<WPARAM>(lpMinPos), reinterpret_cast<LPARAM>(lpMaxPos));
  }
  void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE) {
    ::SendMessage(m_hWnd, bRedraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(nMinPos), nMaxPos);
  }
  // Range, page and position at once; lpScrollInfo->fMask says which.
  BOOL SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE);
  BOOL GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL);
  // The highest position the thumb reaches: the range's top less the page.
  int GetScrollLimit();
};
