// The class library's wrappers of the list view family: image lists
// (CImageList, owning its HIMAGELIST unless detached), the header control
// (CHeaderCtrl) and the list view (CListCtrl). The controls' wrappers are
// CWnds whose calls are the controls' messages.
#pragma once

#include "platform/comctl/image_list.h"
#include "platform/comctl/init.h"
#include "platform/comctl/list_view.h"
#include "platform/mfc/controls.h"
#include "platform/mfc/wnd.h"

// The drawing declarations use only a pointer, so the full class is not needed here.
class CDC;

#ifndef TAVISK_POSITION_DEFINED
#define TAVISK_POSITION_DEFINED
// A place in a sequence, handed back to the call that steps it.
struct __POSITION {};
// Serves as an opaque value and is not meant to be dereferenced: the list view stores an index
// plus one in it. Null marks the end.
typedef __POSITION *POSITION;
#endif

// Holds one image list handle or none. Create and Attach fill an empty object, Detach empties it,
// and the remaining calls hand the handle to the ImageList functions. Image indexes count from 0.
class TAVISK_PLATFORM_API CImageList {
public:
  CImageList() = default;
  virtual ~CImageList();
  // Not copyable, because two objects with the same handle would both destroy the list.
  CImageList(const CImageList &) = delete;
  CImageList &operator=(const CImageList &) = delete;

  BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
  // From a bitmap resource cut into cx-wide images, crMask transparent.
  BOOL Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask);
  BOOL Create(LPCSTR lpszBitmapID, int cx, int nGrow, COLORREF crMask);
  BOOL DeleteImageList();
  BOOL Attach(HIMAGELIST hImageList);
  HIMAGELIST Detach();
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  operator HIMAGELIST() const { return m_hImageList; }
  // A temporary wrapper for a list the caller keeps owning (dropped at idle).
  static CImageList *FromHandle(HIMAGELIST hImageList);

  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
  // Places added by a larger count have no defined picture until Replace fills them.
  BOOL SetImageCount(UINT uNewCount) { return ImageList_SetImageCount(m_hImageList, uNewCount); }
  // Returns the index of the first new image, or -1 on failure. A bitmap wider than one image adds
  // several at once.
  int Add(HBITMAP hbmImage, HBITMAP hbmMask) { return ImageList_Add(m_hImageList, hbmImage, hbmMask); }
  int Add(HBITMAP hbmImage, COLORREF crMask) { return ImageList_AddMasked(m_hImageList, hbmImage, crMask); }
  // Index -1 makes the replace call append the icon; the result is its new index.
  int Add(HICON hIcon) { return ImageList_ReplaceIcon(m_hImageList, -1, hIcon); }
  BOOL Replace(int nImage, HBITMAP hbmImage, HBITMAP hbmMask) {
    return ImageList_Replace(m_hImageList, nImage, hbmImage, hbmMask);
  }
  // Here nImage must name an existing image, since -1 would append, as in Add.
  int Replace(int nImage, HICON hIcon) { return ImageList_ReplaceIcon(m_hImageList, nImage, hIcon); }
  // Later images move down by one: after removing image 2, the former image 3 is image 2, so
  // stored indexes need adjusting.
  BOOL Remove(int nImage) { return ImageList_Remove(m_hImageList, nImage); }
  // Index -1 stands for the whole list; the handle itself stays alive and can be filled again.
  BOOL RemoveAll() { return ImageList_Remove(m_hImageList, -1); }
  // Returns the previous colour. CLR_NONE leaves the background unpainted, so images are drawn
  // through their masks.
  COLORREF SetBkColor(COLORREF cr) { return ImageList_SetBkColor(m_hImageList, cr); }
  COLORREF GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }
  BOOL Draw(CDC *pDC, int nImage, POINT pt, UINT nStyle);
  BOOL DrawIndirect(CDC *pDC, int nImage, POINT pt, SIZE sz, POINT ptOrigin, UINT fStyle = ILD_NORMAL,
                    DWORD dwRop = 0, COLORREF rgbBack = CLR_DEFAULT, COLORREF rgbFore = CLR_DEFAULT);

  // Null while no list is held. The control wrappers read it directly; assigning to it skips the
  // checks in Attach and the release in DeleteImageList.
  HIMAGELIST m_hImageList = nullptr;

private:
  bool Temporary = false;
};

// Adds no data to CWnd; the methods send messages to m_hWnd, so the object can be created on its
// own or stand for the header inside a list view, as CListCtrl::GetHeaderCtrl returns it.
class TAVISK_PLATFORM_API CHeaderCtrl : public CWnd {
public:
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
  int GetItemCount() const { return static_cast<int>(call(HDM_GETITEMCOUNT)); }
  // Returns the new item's index, or -1 on failure. The mask in phdi says which of its fields are
  // used.
  int InsertItem(int nPos, HDITEM *phdi) {
    return static_cast<int>(call(HDM_INSERTITEM, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(phdi)));
  }
  BOOL DeleteItem(int nPos) { return call(HDM_DELETEITEM, static_cast<WPARAM>(nPos)) != 0; }
  // The caller sets the mask first, and for text also the buffer and its size, since the header
  // writes only what was asked for.
  BOOL GetItem(int nPos, HDITEM *pHeaderItem) const {
    return call(HDM_GETITEM, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(pHeaderItem)) != 0;
  }
  BOOL SetItem(int nPos, HDITEM *pHeaderItem) {
    return call(HDM_SETITEM, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(pHeaderItem)) != 0;
  }
  BOOL GetItemRect(int nIndex, LPRECT lpRect) const {
    return call(HDM_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect)) != 0;
  }
  // The caller supplies the available rectangle and a WINDOWPOS; the header fills in where it
  // wants to be and shrinks the rectangle by its own height.
  BOOL Layout(HDLAYOUT *pHeaderLayout) { return call(HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(pHeaderLayout)) != 0; }
  // The point goes in as client coordinates; the item and the flags come back in the same
  // structure.
  int HitTest(LPHDHITTESTINFO pHeaderHitTestInfo) {
    return static_cast<int>(call(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(pHeaderHitTestInfo)));
  }
  // Order is the place from left to right, index the item's own number. If item 2 has been dragged
  // to the front, order 0 gives 2.
  int OrderToIndex(int nOrder) const { return static_cast<int>(call(HDM_ORDERTOINDEX, static_cast<WPARAM>(nOrder))); }
  CImageList *SetImageList(CImageList *pImageList);
  CImageList *GetImageList() const;

private:
  // SendMessage returns only after the control has handled the message, so structures on the
  // caller's stack can be passed. It is const because the wrapper itself does not change, even
  // when the control does.
  LRESULT call(UINT Message, WPARAM W = 0, LPARAM L = 0) const { return ::SendMessage(m_hWnd, Message, W, L); }
};

// Rows are items and columns are subitems, where subitem 0 is the item itself. State, text and
// order live in the control, and methods returning an index use -1 for none or failure. Indexes
// are places, not identities: inserting, deleting and sorting shift them, so data that must follow
// a row belongs in its item data.
class TAVISK_PLATFORM_API CListCtrl : public CWnd {
public:
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);

  // Items.
  int GetItemCount() const { return static_cast<int>(call(LVM_GETITEMCOUNT)); }
  // iItem, iSubItem and mask are input; for text the caller also provides the buffer and its
  // length.
  BOOL GetItem(LVITEM *pItem) const { return call(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(pItem)) != 0; }
  BOOL SetItem(const LVITEM *pItem) { return call(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(pItem)) != 0; }
  BOOL SetItem(int nItem, int nSubItem, UINT nMask, LPCSTR lpszItem, int nImage, UINT nState,
               UINT nStateMask, LPARAM lParam);
  // Use the returned index for later calls on the row: a sorting list may place it elsewhere than
  // iItem asked.
  int InsertItem(const LVITEM *pItem) {
    return static_cast<int>(call(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(pItem)));
  }
  int InsertItem(int nItem, LPCSTR lpszItem);
  int InsertItem(int nItem, LPCSTR lpszItem, int nImage);
  int InsertItem(UINT nMask, int nItem, LPCSTR lpszItem, UINT nState, UINT nStateMask, int nImage,
                 LPARAM lParam);
  // Rows below move up by one, so a loop that deletes several should run from the last to the
  // first.
  BOOL DeleteItem(int nItem) { return call(LVM_DELETEITEM, static_cast<WPARAM>(nItem)) != 0; }
  BOOL DeleteAllItems() { return call(LVM_DELETEALLITEMS) != 0; }
  CString GetItemText(int nItem, int nSubItem) const;
  int GetItemText(int nItem, int nSubItem, LPSTR lpszText, int nLen) const;
  BOOL SetItemText(int nItem, int nSubItem, LPCSTR lpszText);
  DWORD_PTR GetItemData(int nItem) const;
  BOOL SetItemData(int nItem, DWORD_PTR dwData);
  // Only bits in nMask come back, so a test for selection passes LVIS_SELECTED and compares with
  // zero.
  UINT GetItemState(int nItem, UINT nMask) const {
    return static_cast<UINT>(call(LVM_GETITEMSTATE, static_cast<WPARAM>(nItem), static_cast<LPARAM>(nMask)));
  }
  BOOL SetItemState(int nItem, UINT nState, UINT nMask);
  // Only state and stateMask of the structure matter; the row comes from nItem.
  BOOL SetItemState(int nItem, LVITEM *pItem) {
    return call(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pItem)) != 0;
  }
  // For an ordinary list this only reserves room for rows to come; for one with LVS_OWNERDATA it
  // sets the number of rows.
  BOOL SetItemCount(int nItems) { return call(LVM_SETITEMCOUNT, static_cast<WPARAM>(nItems)) != 0; }

  // Selection and search.
  UINT GetSelectedCount() const { return static_cast<UINT>(call(LVM_GETSELECTEDCOUNT)); }
  // The search starts after nItem and does not include it, so -1 begins at the first row. The
  // flags travel in the low word of the second argument.
  int GetNextItem(int nItem, int nFlags) const {
    return static_cast<int>(call(LVM_GETNEXTITEM, static_cast<WPARAM>(nItem), MAKELPARAM(nFlags, 0)));
  }
  // A position before the first selected item; GetNextSelectedItem steps it.
  POSITION GetFirstSelectedItemPosition() const;
  int GetNextSelectedItem(POSITION &pos) const;
  int GetSelectionMark() const { return static_cast<int>(call(LVM_GETSELECTIONMARK)); }
  // Returns the previous mark, the row from which a multiple selection extends.
  int SetSelectionMark(int iIndex) { return static_cast<int>(call(LVM_SETSELECTIONMARK, 0, iIndex)); }
  // The search begins after nStart; the default -1 includes the first row.
  int FindItem(LVFINDINFO *pFindInfo, int nStart = -1) const {
    return static_cast<int>(call(LVM_FINDITEM, static_cast<WPARAM>(nStart), reinterpret_cast<LPARAM>(pFindInfo)));
  }
  int HitTest(LVHITTESTINFO *pHitTestInfo) const {
    return static_cast<int>(call(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
  }
  int HitTest(POINT pt, UINT *pFlags = nullptr) const;
  // Fills in the column as well as the row, which HitTest does not.
  int SubItemHitTest(LPLVHITTESTINFO pInfo) {
    return static_cast<int>(call(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(pInfo)));
  }

  // Columns.
  int InsertColumn(int nCol, const LVCOLUMN *pColumn) {
    return static_cast<int>(call(LVM_INSERTCOLUMN, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)));
  }
  int InsertColumn(int nCol, LPCSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                   int nSubItem = -1);
  BOOL DeleteColumn(int nCol) { return call(LVM_DELETECOLUMN, static_cast<WPARAM>(nCol)) != 0; }
  // The mask in pColumn chooses what is read, and text needs a buffer and its length set
  // beforehand.
  BOOL GetColumn(int nCol, LVCOLUMN *pColumn) const {
    return call(LVM_GETCOLUMN, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)) != 0;
  }
  BOOL SetColumn(int nCol, const LVCOLUMN *pColumn) {
    return call(LVM_SETCOLUMN, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)) != 0;
  }
  int GetColumnWidth(int nCol) const { return static_cast<int>(call(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(nCol))); }
  BOOL SetColumnWidth(int nCol, int cx) {
    // Only the low 16 bits of cx are sent, so the width must fit in them; 150 goes over as 0x0096.
    return call(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(nCol), MAKELPARAM(cx, 0)) != 0;
  }
  CHeaderCtrl *GetHeaderCtrl() const;

  // Looks.
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(call(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
  // The zero first argument means no mask, so the whole set of extended styles is replaced. To add
  // one, combine it with GetExtendedStyle. Returns the former set.
  DWORD SetExtendedStyle(DWORD dwNewStyle) {
    return static_cast<DWORD>(call(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(dwNewStyle)));
  }
  CImageList *GetImageList(int nImageList) const;
  CImageList *SetImageList(CImageList *pImageList, int nImageListType);
  COLORREF GetBkColor() const { return static_cast<COLORREF>(call(LVM_GETBKCOLOR)); }
  BOOL SetBkColor(COLORREF cr) { return call(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(cr)) != 0; }
  COLORREF GetTextColor() const { return static_cast<COLORREF>(call(LVM_GETTEXTCOLOR)); }
  BOOL SetTextColor(COLORREF cr) { return call(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(cr)) != 0; }
  COLORREF GetTextBkColor() const { return static_cast<COLORREF>(call(LVM_GETTEXTBKCOLOR)); }
  BOOL SetTextBkColor(COLORREF cr) { return call(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(cr)) != 0; }
  // Measures the text alone; a column needs some more width for its margins or the text is cut
  // short.
  int GetStringWidth(LPCSTR lpsz) const {
    return static_cast<int>(call(LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(lpsz)));
  }

  // Places and scrolling.
  BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const;
  BOOL GetSubItemRect(int iItem, int iSubItem, int nArea, CRect &ref) const;
  BOOL GetItemPosition(int nItem, LPPOINT lpPoint) const {
    return call(LVM_GETITEMPOSITION, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpPoint)) != 0;
  }
  BOOL GetViewRect(LPRECT lpRect) const { return call(LVM_GETVIEWRECT, 0, reinterpret_cast<LPARAM>(lpRect)) != 0; }
  BOOL GetOrigin(LPPOINT lpPoint) const { return call(LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(lpPoint)) != 0; }
  // With bPartialOK true, a row that is partly visible counts as visible and causes no scrolling.
  BOOL EnsureVisible(int nItem, BOOL bPartialOK) {
    return call(LVM_ENSUREVISIBLE, static_cast<WPARAM>(nItem), bPartialOK) != 0;
  }
  // The size is an amount to move by, in pixels, not a place to move to.
  BOOL Scroll(CSize size) { return call(LVM_SCROLL, static_cast<WPARAM>(size.cx), size.cy) != 0; }
  int GetTopIndex() const { return static_cast<int>(call(LVM_GETTOPINDEX)); }
  int GetCountPerPage() const { return static_cast<int>(call(LVM_GETCOUNTPERPAGE)); }
  // Both ends are included. The rows are only marked for repainting, which happens with the next
  // paint message.
  BOOL RedrawItems(int nFirst, int nLast) {
    return call(LVM_REDRAWITEMS, static_cast<WPARAM>(nFirst), nLast) != 0;
  }
  BOOL Update(int nItem) { return call(LVM_UPDATE, static_cast<WPARAM>(nItem)) != 0; }
  BOOL Arrange(UINT nCode) { return call(LVM_ARRANGE, nCode) != 0; }

  // Sorting and label editing.
  BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    return call(LVM_SORTITEMS, static_cast<WPARAM>(dwData), reinterpret_cast<LPARAM>(pfnCompare)) != 0;
  }
  // Here pfnCompare receives the current indexes of the two rows instead of their item data, so it
  // can read their texts from the control.
  BOOL SortItemsEx(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    return call(LVM_SORTITEMSEX, static_cast<WPARAM>(dwData), reinterpret_cast<LPARAM>(pfnCompare)) != 0;
  }
  CEdit *EditLabel(int nItem);
  CEdit *GetEditControl() const;

private:
  LRESULT call(UINT Message, WPARAM W = 0, LPARAM L = 0) const { return ::SendMessage(m_hWnd, Message, W, L); }
};
