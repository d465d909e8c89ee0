// CDialog: a dialog from a template of the resource module, modal (DoModal)
// or modeless (Create). The object is bound to the dialog before
// WM_INITDIALOG, so its message map sees every message from then on;
// OnInitDialog fills the controls from the members (UpdateData(FALSE)),
// OnOK reads them back and checks them (UpdateData(TRUE)) before the dialog
// ends with IDOK, OnCancel ends it with IDCANCEL.
#pragma once

#include "platform/mfc/wnd.h"

class TAVISK_PLATFORM_API CDialog : public CWnd {
public:
  CDialog();
  explicit CDialog(UINT nIDTemplate, CWnd *pParentWnd = nullptr);
  explicit CDialog(LPCSTR lpszTemplateName, CWnd *pParentWnd = nullptr);
  ~CDialog() override;

  // Runs the dialog until EndDialog; returns its result, or -1 when it
  // could not be made (no template: 1814). The owner is the parent given,
  // else the main window.
  virtual INT_PTR DoModal();
  // A modeless dialog; FALSE when it could not be made.
  virtual BOOL Create(UINT nIDTemplate, CWnd *pParentWnd = nullptr);
  virtual BOOL Create(LPCSTR lpszTemplateName, CWnd *pParentWnd = nullptr);
  BOOL CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd *pParentWnd = nullptr);

  // Ends the dialog with nResult (a modeless one is hidden).
  void EndDialog(int nResult);
  // Focus to the next or previous control in tab order, or to a given one.
  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void GotoDlgCtrl(CWnd *pWndCtrl);
  void SetDefID(UINT nID);
  DWORD GetDefID() const;

  // The dialog's keys (Tab, arrows, Enter, Esc) for a modeless dialog.
  BOOL PreTranslateMessage(MSG *pMsg) override;
  // A command (or its update request) the dialog does not handle goes on
  // to the thread's application object, as a frame's would; system
  // commands and control notifications stop here.
  BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;

  // TRUE gives the focus to the first control; FALSE says the handler set it.
  virtual BOOL OnInitDialog();

  LPCSTR m_lpszTemplateName = nullptr;
  UINT m_nIDHelp = 0;
  CWnd *m_pParentWnd = nullptr;

protected:
  virtual void OnOK();
  virtual void OnCancel();

  DECLARE_MESSAGE_MAP()

private:
  HWND ownerWindow() const;
  bool m_bModal = false;
};
