/*
 * Runs two modal dialogs whose OK button starts disabled and is enabled by the edit field's change
 * notification. One hands the typed password to the library layer and closes only on success; the
 * other leaves its answers in public members for the caller to read after DoModal.
 */
#include "shelfview/app/capsule_small_dialogs.h"

#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

namespace shelfview {

BEGIN_MESSAGE_MAP(CRemovePasswordDlg, CDialog)
ON_EN_CHANGE(ids::PasswordEdit, &CRemovePasswordDlg::OnTextChanged)
END_MESSAGE_MAP()

CRemovePasswordDlg::CRemovePasswordDlg(CTapeApi &Api, DWORD Capsule, CWnd *Parent)
    : CDialog(ids::RemovePasswordDialog, Parent), m_api(Api), m_nCapsule(Capsule) {}

BOOL CRemovePasswordDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  GetDlgItem(IDOK)->EnableWindow(FALSE);
  return TRUE;
}

void CRemovePasswordDlg::OnTextChanged() {
  // Emptying the field disables OK again, unlike in the find dialog.
  GetDlgItem(IDOK)->EnableWindow(GetDlgItem(ids::PasswordEdit)->GetWindowTextLength() > 0);
}

void CRemovePasswordDlg::OnOK() {
  CString Typed;
  GetDlgItemText(ids::PasswordEdit, Typed);
  // The base OnOK ends the dialog, so it runs only after success; the failure path returns without
  // it and the dialog stays open.
  if (m_api.ClearTapePassword(m_nCapsule, static_cast<LPCSTR>(Typed))) {
    CDialog::OnOK();
    return;
  }
  AfxMessageBox(resText(ids::PasswordWrong).c_str(), MB_OK | MB_ICONEXCLAMATION);
  CWnd *Edit = GetDlgItem(ids::PasswordEdit);
  Edit->SetFocus();
  Edit->SendMessage(EM_SETSEL, 0, -1);
}

BEGIN_MESSAGE_MAP(CFindDlg, CDialog)
ON_EN_CHANGE(ids::FindText, &CFindDlg::OnTextChanged)
END_MESSAGE_MAP()

CFindDlg::CFindDlg(CWnd *Parent) : CDialog(ids::FindDialog, Parent) {}

BOOL CFindDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  GetDlgItem(IDOK)->EnableWindow(FALSE);
  return TRUE;
}

// Once there was a text to look for, OK stays on.
void CFindDlg::OnTextChanged() { GetDlgItem(IDOK)->EnableWindow(TRUE); }

void CFindDlg::OnOK() {
  CString Text;
  GetDlgItemText(ids::FindText, Text);
  // The answers are copied out here because the controls no longer exist once DoModal returns.
  m_strText = static_cast<LPCSTR>(Text);
  m_bMemo = IsDlgButtonChecked(ids::FindMemo) == BST_CHECKED;
  CDialog::OnOK();
}

} // namespace shelfview
