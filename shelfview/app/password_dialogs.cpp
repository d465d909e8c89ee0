/*
 * Sets or clears the password of one capsule through CTapeApi. Both dialogs keep OK disabled while
 * a field is empty, working that out again on each edit change, and close with OK only after the
 * API call reports success. On a failure they stay open with the password field selected.
 */
#include "shelfview/app/password_dialogs.h"

#include "shelfview/app/property_common.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/tape_api.h"
#include "shelfview/res/resource_ids.h"

namespace shelfview {
namespace {

void enableOk(CDialog &Dialog, bool Enable) {
  if (CWnd *Ok = Dialog.GetDlgItem(IDOK))
    Ok->EnableWindow(Enable);
}

void selectForRetyping(CEdit &Edit) {
  Edit.SetFocus();
  Edit.SetSel(0, -1);
}

} // namespace

// ---- Set password ------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSetPasswordDialog, CDialog)
ON_EN_CHANGE(ids::PasswordEdit, &CSetPasswordDialog::OnChanged)
ON_EN_CHANGE(ids::PasswordConfirm, &CSetPasswordDialog::OnChanged)
END_MESSAGE_MAP()

CSetPasswordDialog::CSetPasswordDialog(CTapeApi *Api, DWORD TapeID, CWnd *Parent)
    : CDialog(ids::SetPasswordDialog, Parent), m_pApi(Api), m_dwTapeID(TapeID) {}
CSetPasswordDialog::~CSetPasswordDialog() = default;

void CSetPasswordDialog::DoDataExchange(CDataExchange *pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, ids::PasswordEdit, m_Password);
  DDX_Control(pDX, ids::PasswordConfirm, m_Confirm);
}

BOOL CSetPasswordDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // Limits what the user can type or paste, not text set by the program.
  m_Password.LimitText(MaxPassword);
  m_Confirm.LimitText(MaxPassword);
  // The fields start empty and no change notice has come yet, so OK is disabled here.
  OnChanged();
  return TRUE;
}

void CSetPasswordDialog::OnChanged() {
  enableOk(*this, m_Password.GetWindowTextLength() > 0 && m_Confirm.GetWindowTextLength() > 0);
}

// The confirmation keeps its text; only the first field gets the focus and the selection.
void CSetPasswordDialog::retype() { selectForRetyping(m_Password); }

void CSetPasswordDialog::OnOK() {
  const std::string Password = windowTextOf(m_Password);
  // An exact comparison, so Abc and abc differ; a mismatch returns before the API is called.
  if (Password != windowTextOf(m_Confirm)) {
    AfxMessageBox(resText(ids::PasswordWrong).c_str(), MB_OK | MB_ICONEXCLAMATION);
    retype();
    return;
  }
  // A null API counts as a refusal. This path shows no message of its own.
  if (!m_pApi || !m_pApi->SetTapePassword(m_dwTapeID, Password)) {
    retype();
    return;
  }
  CDialog::OnOK();
}

// ---- Remove password ---------------------------------------------------------

BEGIN_MESSAGE_MAP(CRemovePasswordDialog, CDialog)
ON_EN_CHANGE(ids::PasswordEdit, &CRemovePasswordDialog::OnChanged)
END_MESSAGE_MAP()

CRemovePasswordDialog::CRemovePasswordDialog(CTapeApi *Api, DWORD TapeID, CWnd *Parent)
    : CDialog(ids::RemovePasswordDialog, Parent), m_pApi(Api), m_dwTapeID(TapeID) {}
CRemovePasswordDialog::~CRemovePasswordDialog() = default;

void CRemovePasswordDialog::DoDataExchange(CDataExchange *pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, ids::PasswordEdit, m_Password);
}

BOOL CRemovePasswordDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  OnChanged();
  return TRUE;
}

void CRemovePasswordDialog::OnChanged() { enableOk(*this, m_Password.GetWindowTextLength() > 0); }

void CRemovePasswordDialog::OnOK() {
  // A null API and a refused call end in the same message.
  if (!m_pApi || !m_pApi->ClearTapePassword(m_dwTapeID, windowTextOf(m_Password))) {
    AfxMessageBox(resText(ids::PasswordWrong).c_str(), MB_OK | MB_ICONEXCLAMATION);
    selectForRetyping(m_Password);
    return;
  }
  CDialog::OnOK();
}

} // namespace shelfview
