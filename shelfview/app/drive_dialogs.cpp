#include "shelfview/app/drive_dialogs.h"

#include "shelfview/app/view_common.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/tape_api.h"
#include "shelfview/res/resource_ids.h"

namespace shelfview {

namespace {

// The removable-library states of CTapeApi::RemovableLibraryState.
constexpr int LibraryNotMounted = 1, NoLibrary = 2;

// Fills the list with the drives D to Z in State, each item's data its letter.
// With RemovableOnly, fixed drives are left out whatever their state.
template <class Text>
void listDrives(CDialog &Dialog, CTapeApi &Api, int State, bool RemovableOnly, Text &&TextOf) {
  for (char Letter = 'D'; Letter <= 'Z'; ++Letter) {
    if (Api.RemovableLibraryState(Letter) != State)
      continue;
    const char Root[] = {Letter, ':', '\\', 0};
    if (RemovableOnly && GetDriveType(Root) != DRIVE_REMOVABLE)
      continue;
    const std::string Item = TextOf(Letter);
    const int At = int(Dialog.SendDlgItemMessage(ids::DriveList, LB_ADDSTRING, 0, LPARAM(Item.c_str())));
    if (At >= 0)
      Dialog.SendDlgItemMessage(ids::DriveList, LB_SETITEMDATA, WPARAM(At), LPARAM(Letter));
  }
}

// The letter of the selected drive, 0 when none is selected.
char selectedDrive(CDialog &Dialog) {
  const LRESULT At = Dialog.SendDlgItemMessage(ids::DriveList, LB_GETCURSEL, 0, 0);
  if (At == LB_ERR)
    return 0;
  return char(Dialog.SendDlgItemMessage(ids::DriveList, LB_GETITEMDATA, WPARAM(At), 0));
}

void enableOk(CDialog &Dialog) {
  if (CWnd *Ok = Dialog.GetDlgItem(IDOK))
    Ok->EnableWindow(selectedDrive(Dialog) != 0);
}

} // namespace

BEGIN_MESSAGE_MAP(CMountCabinetDlg, CDialog)
ON_LBN_SELCHANGE(ids::DriveList, &CMountCabinetDlg::OnSelChange)
ON_LBN_DBLCLK(ids::DriveList, &CMountCabinetDlg::OnDoubleClick)
END_MESSAGE_MAP()

CMountCabinetDlg::CMountCabinetDlg(CTapeApi &Api, CWnd *Parent) : CDialog(ids::MountCabinetDialog, Parent), m_Api(Api) {}

BOOL CMountCabinetDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_Api.RehashRemovableLibraries();
  listDrives(*this, m_Api, LibraryNotMounted, false, [&](char Letter) {
    std::string Label;
    m_Api.RemovableLibraryName(Letter, Label);
    return formatText("-- %c -- %s", {int(Letter), Label});
  });
  return TRUE;
}

void CMountCabinetDlg::OnSelChange() { enableOk(*this); }

void CMountCabinetDlg::OnDoubleClick() { PostMessage(WM_COMMAND, IDOK, 0); }

void CMountCabinetDlg::OnOK() {
  WaitCursor Wait;
  const char Letter = selectedDrive(*this);
  if (Letter && m_Api.MountRemovableLibrary(Letter))
    CDialog::OnOK();
}

BEGIN_MESSAGE_MAP(CInitExtLibraryDlg, CDialog)
ON_LBN_SELCHANGE(ids::DriveList, &CInitExtLibraryDlg::OnSelChange)
END_MESSAGE_MAP()

CInitExtLibraryDlg::CInitExtLibraryDlg(CTapeApi &Api, CWnd *Parent)
    : CDialog(ids::InitExtLibraryDialog, Parent), m_Api(Api) {}

BOOL CInitExtLibraryDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_Api.RehashRemovableLibraries();
  // A fixed drive also reads as holding no library; making one a library
  // would write the library's files into it, so only removable disks are
  // offered.
  listDrives(*this, m_Api, NoLibrary, true, [](char Letter) { return formatText("-- %c --", {int(Letter)}); });
  SetDlgItemText(ids::LibraryNameEdit, resText(851).c_str());
  enableOk(*this);
  return TRUE;
}

void CInitExtLibraryDlg::OnSelChange() { enableOk(*this); }

void CInitExtLibraryDlg::OnOK() {
  const char Letter = selectedDrive(*this);
  if (!Letter)
    return;
  CString Name;
  GetDlgItemText(ids::LibraryNameEdit, Name);
  WaitCursor Wait;
  if (m_Api.InitializeRemovableLibrary(Letter, Name.GetString()))
    CDialog::OnOK();
}

} // namespace shelfview
