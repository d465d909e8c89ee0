/*
 * Creates tab, date-time and tooltip controls and turns typed calls into the messages they
 * understand. Create registers the control's window class before making the window; the other
 * methods send to m_hWnd, so they need a created window. Tooltip methods that name a tool go
 * through fill, and a tool is found again only when a later call yields the same window and id
 * pair as addTool did.
 */
#include "platform/mfc/common_controls.h"

#include "platform/mfc/control_classes.h"
#include "platform/mfc/win_app.h"

using tavisk::mfc::registerControlClasses;

// ---- CTabCtrl -----------------------------------------------------------------------------

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
  registerControlClasses(ICC_TAB_CLASSES);
  return CWnd::Create(WC_TABCONTROL, nullptr, dwStyle, rect, pParentWnd, nID);
}

LONG CTabCtrl::InsertItem(int nItem, LPCSTR lpszItem) {
  TCITEM Item{};
  // The mask tells the control which fields to read. Passing &Item picks the header's TCITEM
  // overload, which sends the message.
  Item.mask = TCIF_TEXT;
  Item.pszText = const_cast<LPSTR>(lpszItem);
  return InsertItem(nItem, &Item);
}

LONG CTabCtrl::InsertItem(int nItem, LPCSTR lpszItem, int nImage) {
  TCITEM Item{};
  Item.mask = TCIF_TEXT | TCIF_IMAGE;
  Item.pszText = const_cast<LPSTR>(lpszItem);
  Item.iImage = nImage;
  return InsertItem(nItem, &Item);
}

CImageList *CTabCtrl::GetImageList() const {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(call(TCM_GETIMAGELIST)));
}

CImageList *CTabCtrl::SetImageList(CImageList *pImageList) {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
      call(TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(pImageList ? pImageList->m_hImageList : nullptr))));
}

// ---- CDateTimeCtrl ------------------------------------------------------------------------

BOOL CDateTimeCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
  registerControlClasses(ICC_DATE_CLASSES);
  return CWnd::Create(DATETIMEPICK_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

DWORD CDateTimeCtrl::GetTime(CTime &timeDest) const {
  SYSTEMTIME Time{};
  const DWORD Result = GetTime(&Time);
  // GDT_VALID is zero, so callers must compare the result by name, not test it for truth. On any
  // other result timeDest keeps its old value.
  if (Result == GDT_VALID)
    timeDest = CTime(Time);
  return Result;
}

BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME *pTimeNew) {
  return call(DTM_SETSYSTEMTIME, pTimeNew ? GDT_VALID : GDT_NONE, reinterpret_cast<LPARAM>(pTimeNew)) != 0;
}

BOOL CDateTimeCtrl::SetTime(const CTime *pTimeNew) {
  // The cast selects the SYSTEMTIME overload; a bare nullptr would fit both pointer overloads.
  if (!pTimeNew)
    return SetTime(static_cast<const SYSTEMTIME *>(nullptr));
  SYSTEMTIME Time{};
  return pTimeNew->GetAsSystemTime(Time) && SetTime(&Time);
}

BOOL CDateTimeCtrl::SetRange(const CTime *pMinRange, const CTime *pMaxRange) {
  SYSTEMTIME Range[2] = {};
  DWORD Which = 0;
  // A bound that is null or fails to convert leaves its flag clear, so its zeroed slot is not
  // taken as a limit.
  if (pMinRange && pMinRange->GetAsSystemTime(Range[0]))
    Which |= GDTR_MIN;
  if (pMaxRange && pMaxRange->GetAsSystemTime(Range[1]))
    Which |= GDTR_MAX;
  return call(DTM_SETRANGE, Which, reinterpret_cast<LPARAM>(Range)) != 0;
}

// ---- CToolTipCtrl -------------------------------------------------------------------------

BOOL CToolTipCtrl::Create(CWnd *pParentWnd, DWORD dwStyle) {
  registerControlClasses(ICC_WIN95_CLASSES);
  return CWnd::CreateEx(0, TOOLTIPS_CLASS, nullptr, WS_POPUP | dwStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr,
                        nullptr);
}

// A tool without a rectangle is its window (TTF_IDISHWND, subclassed so
// the mouse reaches the tip); one with a rectangle is an area of the window.
void CToolTipCtrl::fill(TOOLINFO &Info, CWnd *pWnd, UINT_PTR nIDTool) const {
  Info = TOOLINFO{};
  Info.cbSize = sizeof Info;
  HWND Window = pWnd ? pWnd->GetSafeHwnd() : nullptr;
  if (nIDTool == 0 && Window) {
    Info.uFlags = TTF_IDISHWND;
    // The parent is named as the tool's window so that it gets the tip's notifications; a window
    // without a parent stands in for itself. For a button in a dialog, hwnd is the dialog and uId
    // the button's handle.
    Info.hwnd = ::GetParent(Window) ? ::GetParent(Window) : Window;
    Info.uId = reinterpret_cast<UINT_PTR>(Window);
  } else {
    Info.hwnd = Window;
    Info.uId = nIDTool;
  }
}

BOOL CToolTipCtrl::AddTool(CWnd *pWnd, LPCSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
  return addTool(pWnd, nullptr, lpszText, lpRectTool, nIDTool);
}

BOOL CToolTipCtrl::AddTool(CWnd *pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
  return addTool(pWnd, AfxGetResourceHandle(), MAKEINTRESOURCE(nIDText), lpRectTool, nIDTool);
}

BOOL CToolTipCtrl::addTool(CWnd *pWnd, HINSTANCE Strings, LPCSTR Text, LPCRECT Area, UINT_PTR nIDTool) {
  // An area needs a nonzero id, since fill reads id 0 as the whole window. Without an area the id
  // is dropped, so later calls find such a tool with nIDTool 0.
  if (!pWnd || (Area && nIDTool == 0))
    return FALSE;
  TOOLINFO Info;
  fill(Info, pWnd, Area ? nIDTool : 0);
  if (Area)
    Info.rect = *Area;
  else
    Info.uFlags |= TTF_SUBCLASS;
  Info.hinst = Strings;
  Info.lpszText = const_cast<LPSTR>(Text);
  return call(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&Info)) != 0;
}

void CToolTipCtrl::DelTool(CWnd *pWnd, UINT_PTR nIDTool) {
  TOOLINFO Info;
  fill(Info, pWnd, nIDTool);
  call(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&Info));
}

void CToolTipCtrl::UpdateTipText(LPCSTR lpszText, CWnd *pWnd, UINT_PTR nIDTool) {
  TOOLINFO Info;
  fill(Info, pWnd, nIDTool);
  Info.lpszText = const_cast<LPSTR>(lpszText);
  call(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&Info));
}

void CToolTipCtrl::GetText(CString &str, CWnd *pWnd, UINT_PTR nIDTool) const {
  char Buffer[1024] = {};
  TOOLINFO Info;
  fill(Info, pWnd, nIDTool);
  // The zeroed buffer makes str empty when the control writes nothing.
  Info.lpszText = Buffer;
  call(TTM_GETTEXT, sizeof Buffer, reinterpret_cast<LPARAM>(&Info));
  str = Buffer;
}

void CToolTipCtrl::SetToolRect(CWnd *pWnd, UINT_PTR nIDTool, LPCRECT lpRect) {
  TOOLINFO Info;
  fill(Info, pWnd, nIDTool);
  Info.rect = *lpRect;
  call(TTM_NEWTOOLRECT, 0, reinterpret_cast<LPARAM>(&Info));
}

BOOL CToolTipCtrl::GetToolInfo(TOOLINFO &ToolInfo, CWnd *pWnd, UINT_PTR nIDTool) const {
  // fill resets the whole structure, so a text buffer the caller put in ToolInfo beforehand is not
  // used.
  fill(ToolInfo, pWnd, nIDTool);
  return call(TTM_GETTOOLINFO, 0, reinterpret_cast<LPARAM>(&ToolInfo)) != 0;
}
