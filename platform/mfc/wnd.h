// CWnd: a C++ object bound to a window of this thread. The window's messages
// reach the object's virtual WindowProc, which looks them up in the object's
// message map (message_map.h); what no entry takes goes to the window's
// default handling (DefWindowProc, or the original procedure of a window
// the object subclassed). WM_COMMAND and WM_NOTIFY go through OnCommand and
// OnNotify, which route them through OnCmdMsg.
//
// Windows made by Create and CreateEx use the library's own window class
// ("TaviskWnd", registered on first use), whose procedure finds the object
// through a process-wide handle map. The object is bound from the very first
// message (WM_NCCREATE), so even the creation messages reach its map. An
// existing window (a dialog's control) is bound by SubclassWindow or
// SubclassDlgItem, and a handle can be wrapped without taking its messages
// by Attach (or by FromHandle, whose temporary objects last until the
// thread next idles).
//
// Lifetime: destroying the window (DestroyWindow, or WM_CLOSE, whose default
// handling destroys it) unbinds the object and then calls PostNcDestroy,
// which a self-owning window overrides with `delete this`. Destroying the
// object first destroys its window (unless it was only attached). When the
// destroyed window is the main window of the thread's CWinThread, the
// thread's message loop ends.
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/mfc/cmd_target.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/geometry.h"
#include "platform/mfc/message_map.h"
#include "platform/user/user.h"

#ifndef WM_SETICON
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define ICON_SMALL 0
#define ICON_BIG 1
#endif

class CDC;
class CFont;
class CMenu;
class CDataExchange;
class CFrameWnd;
struct CCreateContext;

// The window procedure of the library's class: routes a message to the bound
// object's WindowProc.
TAVISK_PLATFORM_API LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam,
                                                LPARAM lParam);

class TAVISK_PLATFORM_API CWnd : public CCmdTarget {
public:
  CWnd();
  ~CWnd() override;

  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }
  bool operator==(const CWnd &Other) const { return m_hWnd == Other.m_hWnd; }

  // ---- Creation and binding ----------------------------------------------------
  // ClassName null: the library's window class. A named class must have been
  // registered with AfxWndProc as its procedure (or the window is bound as
  // a subclass when it is made). Fails (FALSE) when the object already has
  // a window or the window cannot be made.
  virtual BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName,
                        DWORD dwStyle, int x, int y, int nWidth, int nHeight,
                        HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam = nullptr);
  BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                const RECT &rect, CWnd *pParentWnd, UINT nID, LPVOID lpParam = nullptr);
  // A child window (WS_CHILD added) with control id nID.
  virtual BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                      const RECT &rect, CWnd *pParentWnd, UINT nID,
                      CCreateContext *pContext = nullptr);
  virtual BOOL DestroyWindow();
  // Last chance to change the class, styles or place before the window is made.
  virtual BOOL PreCreateWindow(CREATESTRUCT &cs);

  // Wraps a window without taking its messages; Detach gives it back.
  BOOL Attach(HWND hWndNew);
  HWND Detach();
  // Takes the messages of an existing window of this thread; its original
  // procedure becomes the default handling.
  BOOL SubclassWindow(HWND hWnd);
  BOOL SubclassDlgItem(UINT nID, CWnd *pParent);
  HWND UnsubclassWindow();

  // The object bound to a window of this process, or null.
  static CWnd *FromHandlePermanent(HWND hWnd);
  // The bound object, or a temporary one that lasts until the thread next
  // idles (AfxDeleteTempObjects); null for a null handle.
  static CWnd *FromHandle(HWND hWnd);

  // ---- Messages ------------------------------------------------------------------
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                                BOOL bDeep = TRUE);
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr);
  BOOL KillTimer(UINT_PTR nIDEvent);
  // Called by the message loop before a message is dispatched; TRUE means
  // this window took it (an accelerator, a dialog key).
  virtual BOOL PreTranslateMessage(MSG *pMsg);

  // ---- State, text and styles -------------------------------------------------------
  BOOL ShowWindow(int nCmdShow);
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL bEnable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL IsIconic() const;
  BOOL IsZoomed() const;
  void SetWindowText(LPCSTR lpszString);
  int GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const;
  void GetWindowText(CString &rString) const;
  int GetWindowTextLength() const;
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  // Removes then adds styles; nFlags non-zero also applies the change to the frame.
  BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  int GetDlgCtrlID() const;
  int SetDlgCtrlID(int nID);
  HICON SetIcon(HICON hIcon, BOOL bBigIcon);
  HICON GetIcon(BOOL bBigIcon) const;
  void SetFont(CFont *pFont, BOOL bRedraw = TRUE);
  CFont *GetFont() const;
  DWORD GetWindowContextHelpId() const;
  BOOL SetWindowContextHelpId(DWORD dwContextHelpId);

  // ---- Relatives ---------------------------------------------------------------------
  CWnd *GetParent() const;
  CWnd *GetOwner() const;
  CWnd *GetTopLevelParent() const;
  CFrameWnd *GetParentFrame() const;
  CWnd *GetWindow(UINT nCmd) const;
  CWnd *GetNextWindow(UINT nFlag = GW_HWNDNEXT) const;
  CWnd *GetDescendantWindow(int nID, BOOL bOnlyPerm = FALSE) const;
  CWnd *ChildWindowFromPoint(POINT point) const;
  BOOL IsChild(const CWnd *pWnd) const;
  static CWnd *GetFocus();
  CWnd *SetFocus();
  static CWnd *GetForegroundWindow();
  BOOL SetForegroundWindow();
  CWnd *SetCapture();
  static CWnd *GetCapture();
  static CWnd *FindWindow(LPCSTR lpszClassName, LPCSTR lpszWindowName);
  static CWnd *WindowFromPoint(POINT point);

  // ---- Place and size ------------------------------------------------------------------
  void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
  void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
  BOOL SetWindowPos(const CWnd *pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
  void GetWindowRect(LPRECT lpRect) const;
  void GetClientRect(LPRECT lpRect) const;
  void ClientToScreen(LPPOINT lpPoint) const;
  void ClientToScreen(LPRECT lpRect) const;
  void ScreenToClient(LPPOINT lpPoint) const;
  void ScreenToClient(LPRECT lpRect) const;
  void MapWindowPoints(CWnd *pwndTo, LPPOINT lpPoint, UINT nCount) const;
  void MapWindowPoints(CWnd *pwndTo, LPRECT lpRect) const;
  // Over the owner (or the parent, or the screen's work area).
  void CenterWindow(CWnd *pAlternateOwner = nullptr);
  BOOL GetWindowPlacement(WINDOWPLACEMENT *lpwndpl) const;
  BOOL SetWindowPlacement(const WINDOWPLACEMENT *lpwndpl);

  // ---- Painting ---------------------------------------------------------------------------
  void Invalidate(BOOL bErase = TRUE);
  void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
  void ValidateRect(LPCRECT lpRect);
  void UpdateWindow();
  BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, HRGN hrgnUpdate = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  void SetRedraw(BOOL bRedraw = TRUE);
  // A DC of the client area (ReleaseDC gives it back) and of the whole window.
  CDC *GetDC();
  CDC *GetWindowDC();
  int ReleaseDC(CDC *pDC);

  // ---- Dialog items -----------------------------------------------------------------------
  CWnd *GetDlgItem(int nID) const;
  void SetDlgItemText(int nID, LPCSTR lpszString);
  int GetDlgItemText(int nID, LPSTR lpStr, int nMaxCount) const;
  int GetDlgItemText(int nID, CString &rString) const;
  void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE);
  UINT GetDlgItemInt(int nID, BOOL *lpTrans = nullptr, BOOL bSigned = TRUE) const;
  void CheckDlgButton(int nIDButton, UINT nCheck);
  UINT IsDlgButtonChecked(int nIDButton) const;
  void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
  // The checked radio button's id in [first, last], or 0.
  int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const;
  LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  CWnd *GetNextDlgTabItem(CWnd *pWndCtl, BOOL bPrevious = FALSE) const;
  CWnd *GetNextDlgGroupItem(CWnd *pWndCtl, BOOL bPrevious = FALSE) const;

  // Moves data between the controls and the members (DoDataExchange):
  // bSaveAndValidate TRUE reads the controls, FALSE fills them. FALSE when a
  // check failed (its message was shown and the control has the focus).
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  // A message box owned by this window; the caption defaults to the
  // application's name.
  int MessageBox(LPCSTR lpszText, LPCSTR lpszCaption = nullptr, UINT nType = MB_OK);

  // Offers a command to this window's map; CFrameWnd extends the route.
  BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;

protected:
  // Every message of the window: the message map first, then DefWindowProc.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Looks the message up; FALSE when nothing took it.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
  // WM_COMMAND: routes the command (TRUE when handled).
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // WM_NOTIFY: routes the notification (TRUE when handled, *pResult its answer).
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult);
  // A notification (WM_COMMAND or WM_NOTIFY) this control sent its parent,
  // offered back to it first; TRUE takes it from the parent. The default
  // runs the reflected entries of the message map (ReflectChildNotify).
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
  BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
  // The window's default handling: its original procedure when subclassed.
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The default handling of the message being handled now.
  LRESULT Default();
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);
  // After SubclassWindow binds the object.
  virtual void PreSubclassWindow();
  // Reads or writes the controls' data; the default does nothing.
  virtual void DoDataExchange(CDataExchange *pDX);

  // ---- Default handlers of the ON_WM_ entries ---------------------------------------
  // Each passes its message to the default handling. The first five are
  // virtual and mapped by CWnd itself, so an override needs no entry.
  virtual int OnCreate(LPCREATESTRUCT lpCreateStruct); // -1 refuses the creation
  virtual void OnTimer(UINT_PTR nIDEvent);
  virtual void OnClose(); // the default destroys the window
  virtual void OnDestroy();
  // Unbinds the object from its window, ends the thread's loop when this was
  // its main window, then calls PostNcDestroy.
  virtual void OnNcDestroy();
  // Called once the window is gone; self-owning windows delete themselves here.
  virtual void PostNcDestroy();

  afx_msg void OnPaint();
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnMove(int x, int y);
  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg BOOL OnQueryEndSession();
  afx_msg void OnEndSession(BOOL bEnding);
  afx_msg void OnEnable(BOOL bEnable);
  afx_msg BOOL OnNcActivate(BOOL bActive);
  afx_msg UINT OnPowerBroadcast(UINT nPowerEvent, LPARAM nEventData);
  afx_msg BOOL OnDeviceChange(UINT nEventType, LPARAM dwData);
  afx_msg BOOL OnHelpInfo(HELPINFO *pHelpInfo);
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnTimeChange();
  afx_msg HBRUSH OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor);
  afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
  afx_msg void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
  afx_msg BOOL OnEraseBkgnd(CDC *pDC);
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  afx_msg void OnActivate(UINT nState, CWnd *pWndOther, BOOL bMinimized);
  afx_msg void OnActivateApp(BOOL bActive, DWORD dwThreadID);
  afx_msg void OnSetFocus(CWnd *pOldWnd);
  afx_msg void OnKillFocus(CWnd *pNewWnd);
  afx_msg void OnCaptureChanged(CWnd *pWnd);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO *lpMMI);
  afx_msg void OnWindowPosChanging(WINDOWPOS *lpwndpos);
  afx_msg void OnWindowPosChanged(WINDOWPOS *lpwndpos);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnRButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnMButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnMButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
  afx_msg void OnNcLButtonUp(UINT nHitTest, CPoint point);
  afx_msg void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
  afx_msg void OnNcRButtonUp(UINT nHitTest, CPoint point);
  afx_msg void OnNcMouseMove(UINT nHitTest, CPoint point);
  afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnSysKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg BOOL OnSetCursor(CWnd *pWnd, UINT nHitTest, UINT message);
  afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar);
  afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar);
  afx_msg BOOL OnCopyData(CWnd *pWnd, COPYDATASTRUCT *pCopyDataStruct);
  afx_msg void OnContextMenu(CWnd *pWnd, CPoint pos);
  afx_msg void OnInitMenu(CMenu *pMenu);
  afx_msg void OnInitMenuPopup(CMenu *pPopupMenu, UINT nIndex, BOOL bSysMenu);
  afx_msg void OnSessionChange(UINT nSessionState, UINT nId);
  afx_msg void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu);

  // The original procedure of a subclassed window.
  WNDPROC m_pfnSuper = nullptr;

  friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  friend class CDialog;

  DECLARE_MESSAGE_MAP()

private:
  void detach();
  void bind(HWND hWnd);
  // Attached only: deleting the object leaves the window alone.
  bool m_bAttachedOnly = false;
};

// Deletes the thread's temporary window and DC objects (FromHandle); the
// message loop calls it when the thread idles.
TAVISK_PLATFORM_API void AfxDeleteTempObjects();
