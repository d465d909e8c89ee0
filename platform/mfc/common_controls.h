// The class library's wrappers of the tab control (CTabCtrl), the date-time
// picker (CDateTimeCtrl) and tooltips (CToolTipCtrl). Each is a CWnd whose
// calls are the control's messages.
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
// (the control headers lean on the kernel and user types above)
#include "platform/comctl/controls.h"
#include "platform/comctl/date_time.h"
#include "platform/comctl/init.h"
#include "platform/comctl/property_sheet.h"
#include "platform/comctl/tooltip.h"
#include "platform/mfc/ctime.h"
#include "platform/mfc/list_controls.h"
#include "platform/mfc/wnd.h"

class TAVISK_PLATFORM_API CTabCtrl : public CWnd {
public:
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
  int GetItemCount() const { return static_cast<int>(call(TCM_GETITEMCOUNT)); }
  LONG InsertItem(int nItem, TCITEM *pTabCtrlItem) {
    return static_cast<LONG>(call(TCM_INSERTITEM, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)));
  }
  LONG InsertItem(int nItem, LPCSTR lpszItem);
  LONG InsertItem(int nItem, LPCSTR lpszItem, int nImage);
  BOOL DeleteItem(int nItem) { return call(TCM_DELETEITEM, static_cast<WPARAM>(nItem)) != 0; }
  BOOL DeleteAllItems() { return call(TCM_DELETEALLITEMS) != 0; }
  BOOL GetItem(int nItem, TCITEM *pTabCtrlItem) const {
    return call(TCM_GETITEM, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)) != 0;
  }
  BOOL SetItem(int nItem, TCITEM *pTabCtrlItem) {
    return call(TCM_SETITEM, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)) != 0;
  }
  int GetCurSel() const { return static_cast<int>(call(TCM_GETCURSEL)); }
  int SetCurSel(int nItem) { return static_cast<int>(call(TCM_SETCURSEL, static_cast<WPARAM>(nItem))); }
  int GetCurFocus() const { return static_cast<int>(call(TCM_GETCURFOCUS)); }
  void SetCurFocus(int nItem) { call(TCM_SETCURFOCUS, static_cast<WPARAM>(nItem)); }
  BOOL GetItemRect(int nItem, LPRECT lpRect) const {
    return call(TCM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)) != 0;
  }
  // bLarger: the window rectangle for a display area; else the display
  // area of a window rectangle.
  void AdjustRect(BOOL bLarger, LPRECT lpRect) { call(TCM_ADJUSTRECT, bLarger, reinterpret_cast<LPARAM>(lpRect)); }
  int HitTest(TCHITTESTINFO *pHitTestInfo) const {
    return static_cast<int>(call(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
  }
  int GetRowCount() const { return static_cast<int>(call(TCM_GETROWCOUNT)); }
  CImageList *GetImageList() const;
  CImageList *SetImageList(CImageList *pImageList);

private:
  LRESULT call(UINT Message, WPARAM W = 0, LPARAM L = 0) const { return ::SendMessage(m_hWnd, Message, W, L); }
};

class TAVISK_PLATFORM_API CDateTimeCtrl : public CWnd {
public:
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
  // GDT_VALID, GDT_NONE (no date: DTS_SHOWNONE unticked) or GDT_ERROR.
  DWORD GetTime(LPSYSTEMTIME pTimeDest) const {
    return static_cast<DWORD>(call(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(pTimeDest)));
  }
  DWORD GetTime(CTime &timeDest) const;
  // Null clears the date of a DTS_SHOWNONE picker. FALSE for a time the
  // picker refuses (invalid or outside its range).
  BOOL SetTime(const SYSTEMTIME *pTimeNew = nullptr);
  BOOL SetTime(const CTime *pTimeNew);
  BOOL SetTime(const CTime &timeNew) { return SetTime(&timeNew); }
  BOOL SetFormat(LPCSTR pstrFormat) { return call(DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>(pstrFormat)) != 0; }
  // GDTR_MIN and GDTR_MAX say which of the two are set.
  DWORD GetRange(LPSYSTEMTIME pArray) const {
    return static_cast<DWORD>(call(DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(pArray)));
  }
  BOOL SetRange(const CTime *pMinRange, const CTime *pMaxRange);

private:
  LRESULT call(UINT Message, WPARAM W = 0, LPARAM L = 0) const { return ::SendMessage(m_hWnd, Message, W, L); }
};

class TAVISK_PLATFORM_API CToolTipCtrl : public CWnd {
public:
  // A popup owned by pParentWnd.
  BOOL Create(CWnd *pParentWnd, DWORD dwStyle = 0);
  BOOL AddTool(CWnd *pWnd, LPCSTR lpszText = LPSTR_TEXTCALLBACK, LPCRECT lpRectTool = nullptr,
               UINT_PTR nIDTool = 0);
  // The text from a string resource of the program.
  BOOL AddTool(CWnd *pWnd, UINT nIDText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
  void DelTool(CWnd *pWnd, UINT_PTR nIDTool = 0);
  void UpdateTipText(LPCSTR lpszText, CWnd *pWnd, UINT_PTR nIDTool = 0);
  void GetText(CString &str, CWnd *pWnd, UINT_PTR nIDTool = 0) const;
  void SetToolRect(CWnd *pWnd, UINT_PTR nIDTool, LPCRECT lpRect);
  BOOL GetToolInfo(TOOLINFO &ToolInfo, CWnd *pWnd, UINT_PTR nIDTool = 0) const;
  void SetToolInfo(LPTOOLINFO lpToolInfo) { call(TTM_SETTOOLINFO, 0, reinterpret_cast<LPARAM>(lpToolInfo)); }
  int GetToolCount() const { return static_cast<int>(call(TTM_GETTOOLCOUNT)); }
  void Activate(BOOL bActivate) { call(TTM_ACTIVATE, bActivate); }
  void RelayEvent(LPMSG lpMsg) { call(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(lpMsg)); }
  void SetDelayTime(UINT nDelay) { call(TTM_SETDELAYTIME, TTDT_AUTOMATIC, static_cast<LPARAM>(nDelay)); }
  void SetDelayTime(DWORD dwDuration, int iTime) { call(TTM_SETDELAYTIME, dwDuration, iTime); }
  int GetDelayTime(DWORD dwDuration) const { return static_cast<int>(call(TTM_GETDELAYTIME, dwDuration)); }
  int SetMaxTipWidth(int iWidth) { return static_cast<int>(call(TTM_SETMAXTIPWIDTH, 0, iWidth)); }
  int GetMaxTipWidth() const { return static_cast<int>(call(TTM_GETMAXTIPWIDTH)); }
  void Pop() { call(TTM_POP); }
  void Update() { call(TTM_UPDATE); }

private:
  void fill(TOOLINFO &Info, CWnd *pWnd, UINT_PTR nIDTool) const;
  // Text from Strings' string table when Strings is set.
  BOOL addTool(CWnd *pWnd, HINSTANCE Strings, LPCSTR Text, LPCRECT Area, UINT_PTR nIDTool);
  LRESULT call(UINT Message, WPARAM W = 0, LPARAM L = 0) const { return ::SendMessage(m_hWnd, Message, W, L); }
};
