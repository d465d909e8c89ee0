/*
 * Carries a search text and a memo flag from two members into the controls when the dialog opens
 * and back again on OK, leaving the members unchanged on cancel.
 */
#include "shelfview/app/find_dialog.h"

#include "shelfview/app/property_common.h"
#include "shelfview/res/resource_ids.h"

namespace shelfview {

BEGIN_MESSAGE_MAP(CFindDialog, CDialog)
ON_EN_CHANGE(ids::FindText, &CFindDialog::OnTextChanged)
END_MESSAGE_MAP()

CFindDialog::CFindDialog(CWnd *Parent) : CDialog(ids::FindDialog, Parent) {}
CFindDialog::~CFindDialog() = default;

BOOL CFindDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  ::SetWindowContextHelpId(m_hWnd, ids::FindHelp);
  SetDlgItemText(ids::FindText, m_strText.c_str());
  CheckDlgButton(ids::FindWithMemo, m_bWithMemo ? BST_CHECKED : BST_UNCHECKED);
  // Must follow SetDlgItemText: filling the edit control raises EN_CHANGE, and OnTextChanged would
  // enable the button again.
  if (CWnd *Ok = GetDlgItem(IDOK))
    Ok->EnableWindow(FALSE);
  return TRUE;
}

// Once changed, the text may be emptied again: OK then hands on the empty
// text.
void CFindDialog::OnTextChanged() {
  if (CWnd *Ok = GetDlgItem(IDOK))
    Ok->EnableWindow(TRUE);
}

void CFindDialog::OnOK() {
  // Copied now because the controls no longer exist once DoModal has returned.
  if (CWnd *Text = GetDlgItem(ids::FindText))
    m_strText = windowTextOf(*Text);
  m_bWithMemo = IsDlgButtonChecked(ids::FindWithMemo) == BST_CHECKED;
  CDialog::OnOK();
}

} // namespace shelfview
