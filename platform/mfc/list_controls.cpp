/*
 * Turns typed calls on image lists, header controls and list views into ImageList functions and
 * window messages. An image list wrapper gets its handle through Attach and gives it up through
 * Detach, so creation and destruction pass through those two. The control wrappers keep no copy of
 * the control's data: a call packs its arguments into a structure on the stack, sends it, and
 * reads the answer from the result or the same structure. The window must therefore exist first,
 * by Create or by attaching. Handles that come back are handed out as temporary wrapper objects,
 * not as objects to delete.
 */
#include "platform/mfc/list_controls.h"

#include "platform/mfc/control_classes.h"
#include "platform/mfc/dc.h"
#include "platform/mfc/temp_objects.h"
#include "platform/mfc/win_app.h"

#include <vector>

// ---- CImageList ---------------------------------------------------------------------------

CImageList::~CImageList() { DeleteImageList(); }

// A failed creation gives a null handle, which Attach turns into FALSE.
BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
  return Attach(ImageList_Create(cx, cy, nFlags, nInitial, nGrow));
}

// MAKEINTRESOURCE packs the number into a string pointer, so the overload by name serves both
// kinds of resource id.
BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask) {
  return Create(MAKEINTRESOURCE(nBitmapID), cx, nGrow, crMask);
}

BOOL CImageList::Create(LPCSTR lpszBitmapID, int cx, int nGrow, COLORREF crMask) {
  return Attach(ImageList_LoadImage(AfxGetResourceHandle(), lpszBitmapID, cx, nGrow, crMask,
                                    IMAGE_BITMAP, 0));
}

// Detach clears the member before the list is destroyed, so a second call, or the destructor
// afterwards, finds nothing and returns FALSE.
BOOL CImageList::DeleteImageList() {
  if (!m_hImageList)
    return FALSE;
  return ImageList_Destroy(Detach());
}

// Takes over the handle: from here the destructor destroys it. Null is refused, and so is a second
// list while one is held; the held one stays as it was.
BOOL CImageList::Attach(HIMAGELIST hImageList) {
  if (!hImageList || m_hImageList)
    return FALSE;
  m_hImageList = hImageList;
  return TRUE;
}

// The caller becomes the owner of the returned list, and this object is empty and can be attached
// again.
HIMAGELIST CImageList::Detach() {
  HIMAGELIST List = m_hImageList;
  m_hImageList = nullptr;
  return List;
}

BOOL CImageList::Draw(CDC *pDC, int nImage, POINT pt, UINT nStyle) {
  return pDC && ImageList_Draw(m_hImageList, nImage, pDC->GetSafeHdc(), pt.x, pt.y, nStyle);
}

BOOL CImageList::DrawIndirect(CDC *pDC, int nImage, POINT pt, SIZE sz, POINT ptOrigin, UINT fStyle,
                              DWORD dwRop, COLORREF rgbBack, COLORREF rgbFore) {
  // Drawing from inside an image (ptOrigin) is not offered by the lists.
  if (!pDC || ptOrigin.x || ptOrigin.y)
    return FALSE;
  // The colours come before the style here, the reverse of this method's own parameter order. A
  // zero width and height in sz ask for the whole image.
  return ImageList_DrawEx(m_hImageList, nImage, pDC->GetSafeHdc(), pt.x, pt.y, sz.cx, sz.cy, rgbBack,
                          rgbFore, fStyle);
}

// ---- CHeaderCtrl --------------------------------------------------------------------------

BOOL CHeaderCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
  // The window class must be registered before a window of it can be created; the list view group
  // covers the header too.
  tavisk::mfc::registerControlClasses(ICC_LISTVIEW_CLASSES);
  return CWnd::Create(WC_HEADER, nullptr, dwStyle, rect, pParentWnd, nID);
}

// A null pointer is sent as a null handle, which takes the header's images away. The answer is the
// list that was set before, not the new one.
CImageList *CHeaderCtrl::SetImageList(CImageList *pImageList) {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
      call(HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(pImageList ? pImageList->m_hImageList : nullptr))));
}

CImageList *CHeaderCtrl::GetImageList() const {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(call(HDM_GETIMAGELIST)));
}

// ---- CListCtrl ----------------------------------------------------------------------------

BOOL CListCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
  tavisk::mfc::registerControlClasses(ICC_LISTVIEW_CLASSES);
  return CWnd::Create(WC_LISTVIEW, nullptr, dwStyle, rect, pParentWnd, nID);
}

// Fills one item structure for the inserting and setting overloads. Mask decides which fields
// count, so callers pass zero for the rest. The text is borrowed and must last until the message
// returns; the cast is needed because the same structure also serves for reading text, where the
// field points to a writable buffer.
static LVITEM itemOf(UINT Mask, int Index, int SubItem, LPCSTR Text, int Image, UINT State,
                     UINT StateMask, LPARAM Param) {
  LVITEM Item{};
  Item.mask = Mask;
  Item.iItem = Index;
  Item.iSubItem = SubItem;
  Item.pszText = const_cast<LPSTR>(Text);
  Item.iImage = Image;
  Item.state = State;
  Item.stateMask = StateMask;
  Item.lParam = Param;
  return Item;
}

BOOL CListCtrl::SetItem(int nItem, int nSubItem, UINT nMask, LPCSTR lpszItem, int nImage, UINT nState,
                        UINT nStateMask, LPARAM lParam) {
  const LVITEM Item = itemOf(nMask, nItem, nSubItem, lpszItem, nImage, nState, nStateMask, lParam);
  return SetItem(&Item);
}

// Only the text bit is in the mask, so the four zeros are ignored and not stored.
int CListCtrl::InsertItem(int nItem, LPCSTR lpszItem) {
  return InsertItem(LVIF_TEXT, nItem, lpszItem, 0, 0, 0, 0);
}

int CListCtrl::InsertItem(int nItem, LPCSTR lpszItem, int nImage) {
  return InsertItem(LVIF_TEXT | LVIF_IMAGE, nItem, lpszItem, 0, 0, nImage, 0);
}

// The subitem is fixed at 0 because an insertion creates the row itself; the other columns are
// filled afterwards with SetItemText.
int CListCtrl::InsertItem(UINT nMask, int nItem, LPCSTR lpszItem, UINT nState, UINT nStateMask,
                          int nImage, LPARAM lParam) {
  const LVITEM Item = itemOf(nMask, nItem, 0, lpszItem, nImage, nState, nStateMask, lParam);
  return InsertItem(&Item);
}

// The row travels in the message's first argument, so iItem and mask stay zero. nLen counts the
// terminating zero, the result does not.
int CListCtrl::GetItemText(int nItem, int nSubItem, LPSTR lpszText, int nLen) const {
  LVITEM Item{};
  Item.iSubItem = nSubItem;
  Item.pszText = lpszText;
  Item.cchTextMax = nLen;
  return static_cast<int>(call(LVM_GETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&Item)));
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
  // The control answers how much it copied; grow until the text fits with
  // room to spare, so a text exactly as long as the buffer is not cut.
  std::vector<char> Buffer(256);
  for (;;) {
    // With 256 bytes, a result up to 247 is accepted; 248 or more leads to another try with 1024,
    // then 4096 and so on. At 1048576 bytes the loop ends with whatever fitted.
    const int Got = GetItemText(nItem, nSubItem, Buffer.data(), static_cast<int>(Buffer.size()));
    if (Got < static_cast<int>(Buffer.size()) - 8 || Buffer.size() >= (1u << 20))
      return CString(Buffer.data());
    Buffer.assign(Buffer.size() * 4, '\0');
  }
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCSTR lpszText) {
  LVITEM Item{};
  Item.iSubItem = nSubItem;
  Item.pszText = const_cast<LPSTR>(lpszText);
  return call(LVM_SETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&Item)) != 0;
}

// Zero means either a failed read or a stored zero; a caller that must tell them apart uses
// GetItem.
DWORD_PTR CListCtrl::GetItemData(int nItem) const {
  LVITEM Item{};
  Item.mask = LVIF_PARAM;
  Item.iItem = nItem;
  return GetItem(&Item) ? static_cast<DWORD_PTR>(Item.lParam) : 0;
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
  return SetItem(nItem, 0, LVIF_PARAM, nullptr, 0, 0, 0, static_cast<LPARAM>(dwData));
}

// nMask names the bits to change and nState their new values: state 0 with mask LVIS_SELECTED
// deselects the item and leaves its focus alone.
BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
  LVITEM Item{};
  Item.state = nState;
  Item.stateMask = nMask;
  return SetItemState(nItem, &Item);
}

// The position is the index of the next selected item plus one, so null
// means the end.
POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  // No selection gives -1 and so a null position, while item 0 gives 1 and stays distinct from the
  // end.
  const int First = GetNextItem(-1, LVNI_SELECTED);
  return reinterpret_cast<POSITION>(static_cast<intptr_t>(First + 1));
}

int CListCtrl::GetNextSelectedItem(POSITION &pos) const {
  const int Item = static_cast<int>(reinterpret_cast<intptr_t>(pos)) - 1;
  // The following item is looked up before this one is returned. With items 4 and 7 selected,
  // position 5 returns 4 and becomes 8; the next call returns 7 and leaves null. Positions are
  // plain indexes, so inserting, deleting or sorting during the walk makes them point at other
  // rows. A null position must not be passed in: it would return -1 and start over.
  pos = reinterpret_cast<POSITION>(static_cast<intptr_t>(GetNextItem(Item, LVNI_SELECTED) + 1));
  return Item;
}

int CListCtrl::HitTest(POINT pt, UINT *pFlags) const {
  LVHITTESTINFO Info{};
  Info.pt = pt;
  const int Item = HitTest(&Info);
  if (pFlags)
    *pFlags = Info.flags;
  return Item;
}

// A width or subitem of -1 means not given: its mask bit stays off and the control uses its own
// default. With a width of 120 the mask holds text, format and width.
int CListCtrl::InsertColumn(int nCol, LPCSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem) {
  LVCOLUMN Column{};
  Column.mask = LVCF_TEXT | LVCF_FMT;
  Column.fmt = nFormat;
  Column.pszText = const_cast<LPSTR>(lpszColumnHeading);
  if (nWidth != -1) {
    Column.mask |= LVCF_WIDTH;
    Column.cx = nWidth;
  }
  if (nSubItem != -1) {
    Column.mask |= LVCF_SUBITEM;
    Column.iSubItem = nSubItem;
  }
  return InsertColumn(nCol, &Column);
}

CHeaderCtrl *CListCtrl::GetHeaderCtrl() const {
  return tavisk::mfc::tempWindow<CHeaderCtrl>(reinterpret_cast<HWND>(call(LVM_GETHEADER)));
}

CImageList *CListCtrl::GetImageList(int nImageList) const {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(call(LVM_GETIMAGELIST, static_cast<WPARAM>(nImageList))));
}

CImageList *CListCtrl::SetImageList(CImageList *pImageList, int nImageListType) {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
      call(LVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType),
           reinterpret_cast<LPARAM>(pImageList ? pImageList->m_hImageList : nullptr))));
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const {
  // The rectangle is input as well: left carries the code for which part is wanted, and the
  // control then overwrites it. lpRect must not be null, and after a failure its left has still
  // been changed.
  lpRect->left = static_cast<LONG>(nCode);
  return call(LVM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)) != 0;
}

BOOL CListCtrl::GetSubItemRect(int iItem, int iSubItem, int nArea, CRect &ref) const {
  RECT Rect{};
  // The message takes the column in top and the wanted area in left. A local rectangle carries
  // them, so ref changes only on success.
  Rect.top = iSubItem;
  Rect.left = nArea;
  const BOOL Done = call(LVM_GETSUBITEMRECT, static_cast<WPARAM>(iItem), reinterpret_cast<LPARAM>(&Rect)) != 0;
  if (Done)
    ref = Rect;
  return Done;
}

CEdit *CListCtrl::EditLabel(int nItem) {
  return tavisk::mfc::tempWindow<CEdit>(reinterpret_cast<HWND>(call(LVM_EDITLABEL, static_cast<WPARAM>(nItem))));
}

CEdit *CListCtrl::GetEditControl() const {
  return tavisk::mfc::tempWindow<CEdit>(reinterpret_cast<HWND>(call(LVM_GETEDITCONTROL)));
}
