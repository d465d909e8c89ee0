// CFrameWnd: a program's main window. LoadFrame makes it from one resource
// id: the title (the string of that id, up to its first line break), the
// icon, the menu bar and the accelerator table of the same id. Its client
// area holds one view, the child with id AFX_IDW_PANE_FIRST, which
// RecalcLayout keeps filling the client area.
//
// Commands reach the active view first, then the frame, then the
// application. Accelerators are translated before a key is dispatched. When
// a popup of the menu bar opens, the update handlers (ON_UPDATE_COMMAND_UI)
// enable, check and name its items; an item no handler serves is disabled
// while m_bAutoMenuEnable holds.
//
// Control bars (platform/mfc/control_bars.h) made as children of the frame
// are laid out along its edges by RecalcLayout, the view taking what is
// left; while a menu is open the status bar shows the selected item's
// prompt.
#pragma once

#include "platform/mfc/wnd.h"

#define FWS_ADDTOTITLE 0x00008000L
#define AFX_IDW_PANE_FIRST 0xE900
#define AFX_WS_DEFAULT_VIEW (WS_CHILD | WS_VISIBLE | WS_BORDER)

class TAVISK_PLATFORM_API CFrameWnd : public CWnd {
public:
  CFrameWnd();
  ~CFrameWnd() override;

  static const CRect rectDefault;

  // Style defaults to WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE. FALSE when the
  // window cannot be made.
  virtual BOOL LoadFrame(UINT nIDResource,
                         DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd *pParentWnd = nullptr, CCreateContext *pContext = nullptr);
  // lpszMenuName: a menu of the resource module, or null for none.
  virtual BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName,
                      DWORD dwStyle = WS_OVERLAPPEDWINDOW, const RECT &rect = rectDefault,
                      CWnd *pParentWnd = nullptr, LPCSTR lpszMenuName = nullptr,
                      DWORD dwExStyle = 0, CCreateContext *pContext = nullptr);

  // Places the control bars along the edges (top bars first, in the order
  // they were made) and the view over what is left.
  virtual void RecalcLayout(BOOL bNotify = TRUE);
  // The status bar (the child AFX_IDW_STATUS_BAR), or null.
  CWnd *GetMessageBar();
  // Shows a text, or the first line of a command's string, in the status
  // bar's first pane.
  void SetMessageText(LPCSTR lpszText);
  void SetMessageText(UINT nID);
  // The string the status bar shows while no menu is open:
  // AFX_IDS_IDLEMESSAGE of the program's resources, else "Ready".
  virtual void GetMessageString(UINT nID, CString &rMessage) const;
  // Shows the frame (nCmdShow -1: as it was asked to show) and brings it forward.
  virtual void ActivateFrame(int nCmdShow = -1);
  CWnd *GetActiveView() const;
  void SetActiveView(CWnd *pViewNew, BOOL bNotify = TRUE);

  BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;
  BOOL PreTranslateMessage(MSG *pMsg) override;
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;

  // The resource id the frame was loaded from (its help context is
  // HID_BASE_RESOURCE + this).
  UINT m_nIDHelp = 0;
  HACCEL m_hAccelTable = nullptr;
  // Menu items without any handler are disabled when their menu opens.
  BOOL m_bAutoMenuEnable = TRUE;

protected:
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnSetFocus(CWnd *pOldWnd);
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
  void OnNcDestroy() override;

  DECLARE_MESSAGE_MAP()

private:
  // Asks the update handlers about each item of a popup about to open.
  void updateMenuPopup(HMENU Popup);
  // WM_MENUSELECT: the prompt of the item, nothing for a popup or a
  // separator, the idle message when the menu closes.
  void showMenuPrompt(UINT Item, UINT Flags, HMENU Menu);
  // A toolbar button's tip from its command's string (TTN_GETDISPINFO).
  void tipOfCommand(struct tagNMTTDISPINFOA &Info);
  CWnd *m_pViewActive = nullptr;
};
