/*
 * Asks for confirmation of one deletion and records whether the entry is to be kept. The caller
 * sets the name and the offer before DoModal, since OnInitDialog reads them once, and reads
 * KeepEntry after IDOK.
 */
#include "shelfview/app/delete_confirm_dialog.h"

#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

#include "lookup/qualtab/qualtab.h"

namespace shelfview {

CDeleteConfirmDlg::CDeleteConfirmDlg(CWnd *Parent) : CDialog(ids::DeleteConfirmDialog, Parent) {}

BOOL CDeleteConfirmDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(resText(ids::DeleteConfirmTitle).c_str());
  CheckDlgButton(ids::DeleteConfirmOption, BST_UNCHECKED);
  if (!m_bOfferOption)
    if (CWnd *Option = GetDlgItem(ids::DeleteConfirmOption))
      Option->ShowWindow(SW_HIDE);
  SetDlgItemText(ids::DeleteConfirmText, resFormat(ids::DeleteConfirmQuestion, {m_strName}).c_str());
  return TRUE;
}

void CDeleteConfirmDlg::OnOK() {
  // Where the law asks for recordings to go whole, the entry never stays.
  const bool WholeOnly = QualtabGetCountryCode() == 1;
  // The box is read before CDialog::OnOK closes the dialog, and a box that was not offered counts
  // as unchecked.
  m_bKeepEntry = !WholeOnly && m_bOfferOption && IsDlgButtonChecked(ids::DeleteConfirmOption) == BST_CHECKED;
  CDialog::OnOK();
}

} // namespace shelfview
