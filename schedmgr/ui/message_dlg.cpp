/*
 * Shows a notice unless the same text is already on screen, using the host's noticeWindows as the
 * shared list of shown texts. Create and DoModal set Modal first, and that flag later decides how
 * the dialog closes and who frees it. OnInitDialog lists the window and OnDestroy removes it,
 * after which the text can be shown again.
 */
#include "schedmgr/ui/message_dlg.h"

#include "schedmgr/res/resource_ids.h"
#include "schedmgr/res_text.h"

namespace schedmgr::ui {

CMessageDlg::CMessageDlg(RostrelHost &Host)
    : CDialog(res::MessageDialog), Host(Host), Text(resText(res::DefaultMessage)) {}

BOOL CMessageDlg::Create() {
  Modal = false;
  // Every message dialog is made on the manager window's thread, so the
  // comparison and the listing in OnInitDialog cannot be overtaken.
  if (Host.noticeWindows().showsText(Text, nullptr)) {
    // TRUE is returned although the object is gone, so callers must not use the pointer after
    // Create.
    delete this;
    return TRUE;
  }
  if (!CDialog::Create(res::MessageDialog, CWnd::FromHandle(Host.window()))) {
    delete this;
    return FALSE;
  }
  ShowWindow(SW_SHOWNOACTIVATE);
  return TRUE;
}

INT_PTR CMessageDlg::DoModal() {
  Modal = true;
  if (Host.noticeWindows().showsText(Text, nullptr))
    return IDCANCEL;
  m_pParentWnd = CWnd::FromHandle(Host.window());
  return CDialog::DoModal();
}

BOOL CMessageDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Host.noticeWindows().add(m_hWnd, Text);
  Listed = true;
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SendDlgItemMessage(res::MessageIconControl, STM_SETICON,
                     reinterpret_cast<WPARAM>(LoadIcon(nullptr, MAKEINTRESOURCE(Icon))));
  SetDlgItemText(res::MessageTextControl, Text.c_str());
  return TRUE;
}

void CMessageDlg::OnOK() {
  if (Modal)
    EndDialog(IDOK);
  else
    DestroyWindow();
}

void CMessageDlg::OnCancel() {
  // EndDialog finishes the loop inside DoModal; a modeless dialog has no such loop and must be
  // destroyed directly.
  if (Modal)
    EndDialog(IDCANCEL);
  else
    DestroyWindow();
}

void CMessageDlg::OnClose() { OnCancel(); }

void CMessageDlg::OnDestroy() {
  if (Listed)
    Host.noticeWindows().remove(m_hWnd);
  Listed = false;
  CDialog::OnDestroy();
}

void CMessageDlg::PostNcDestroy() {
  // A modal object still belongs to the caller of DoModal.
  if (!Modal)
    delete this;
}

} // namespace schedmgr::ui
