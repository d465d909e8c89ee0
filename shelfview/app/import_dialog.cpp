/*
 * The dialog passes two edit fields, the movie path and the new name, to the library layer, and
 * OnFieldChange ties the OK button to both.
 */
#include "shelfview/app/import_dialog.h"

#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/tape_api.h"
#include "shelfview/res/resource_ids.h"

#include "platform/mfc/file_dialog.h"

namespace shelfview {

BEGIN_MESSAGE_MAP(CImportCapsuleDlg, CDialog)
ON_EN_CHANGE(ids::ImportPathEdit, &CImportCapsuleDlg::OnFieldChange)
ON_EN_CHANGE(ids::ImportNameEdit, &CImportCapsuleDlg::OnFieldChange)
ON_BN_CLICKED(ids::ImportBrowse, &CImportCapsuleDlg::OnBrowse)
END_MESSAGE_MAP()

CImportCapsuleDlg::CImportCapsuleDlg(CTapeApi &Api, CWnd *Parent) : CDialog(ids::ImportDialog, Parent), m_Api(Api) {}

BOOL CImportCapsuleDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // No change notice has come yet, so this call sets OK's first state.
  OnFieldChange();
  return TRUE;
}

void CImportCapsuleDlg::OnFieldChange() {
  CString Path, Name;
  GetDlgItemText(ids::ImportPathEdit, Path);
  GetDlgItemText(ids::ImportNameEdit, Name);
  if (CWnd *Ok = GetDlgItem(IDOK))
    Ok->EnableWindow(!Path.IsEmpty() && !Name.IsEmpty());
}

void CImportCapsuleDlg::OnBrowse() {
  const std::string Filter = resText(ids::ImportFilter);
  CFileDialog Pick(TRUE, "mpg", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, Filter.c_str(), this);
  if (Pick.DoModal() != IDOK)
    return;
  // Setting the text raises the field's change notice, so OnFieldChange runs and OK follows a
  // browsed path as it does a typed one.
  SetDlgItemText(ids::ImportPathEdit, Pick.GetPathName());
}

void CImportCapsuleDlg::OnOK() {
  CString Path, Name;
  GetDlgItemText(ids::ImportPathEdit, Path);
  GetDlgItemText(ids::ImportNameEdit, Name);
  if (Path.IsEmpty() || Name.IsEmpty())
    return;
  // The dialog closes only through the base OnOK, so a failed import keeps both texts for another
  // try.
  if (m_Api.ImportCapsuleFiles(Path.GetString(), Name.GetString()))
    CDialog::OnOK();
}

} // namespace shelfview
