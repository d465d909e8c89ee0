/*
 * The dialog asks for a cabinet name and a folder to hold it. fill() lists the usable folders,
 * choose() selects a row, and settleOk() allows OK once there is both a folder and a name. The
 * results stay in m_strName and m_nFolder, where m_nFolder is a position in the library layer's
 * folder list and not a row number.
 */
#include "shelfview/app/new_cabinet_dialog.h"

#include "shelfview/app/property_common.h"
#include "shelfview/app/setup_folder_page.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/tape_api.h"
#include "shelfview/res/resource_ids.h"

#include <algorithm>

namespace shelfview {

BEGIN_MESSAGE_MAP(CNewCabinetDialog, CDialog)
ON_EN_CHANGE(ids::NewCabinetName, &CNewCabinetDialog::OnNameChanged)
ON_NOTIFY(NM_CLICK, ids::FolderList, &CNewCabinetDialog::OnListClick)
ON_BN_CLICKED(ids::NewCabinetSetup, &CNewCabinetDialog::OnSetup)
END_MESSAGE_MAP()

CNewCabinetDialog::CNewCabinetDialog(CTapeApi *Api, CWnd *Parent)
    : CDialog(ids::NewCabinetDialog, Parent), m_pApi(Api) {}
CNewCabinetDialog::~CNewCabinetDialog() = default;

void CNewCabinetDialog::DoDataExchange(CDataExchange *pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, ids::NewCabinetName, m_Name);
  DDX_Control(pDX, ids::FolderList, m_List);
}

BOOL CNewCabinetDialog::OnInitDialog() {
  // The base call runs DoDataExchange, which attaches m_Name and m_List; they cannot be used
  // before it.
  CDialog::OnInitDialog();
  ::SetWindowContextHelpId(m_hWnd, ids::NewCabinetHelp);
  m_List.SetExtendedStyle(m_List.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  CRect Client;
  m_List.GetClientRect(&Client);
  m_List.InsertColumn(0, resText(ids::FolderLabelColumn).c_str(), LVCFMT_LEFT, 100);
  // The path column takes what the label column leaves: 300 wide gives 200. The lower bound
  // prevents a negative width.
  m_List.InsertColumn(1, resText(ids::FolderPathColumn).c_str(), LVCFMT_LEFT, std::max(0, int(Client.Width()) - 100));
  fill();
  choose(m_List.GetItemCount() > 0 ? 0 : -1);
  m_Name.SetWindowText(m_strName.c_str());
  settleOk();
  return TRUE;
}

void CNewCabinetDialog::fill() {
  m_List.DeleteAllItems();
  if (!m_pApi)
    return;
  // The list is rebuilt before it is read by position; without an Api the dialog shows no folders
  // and OK stays disabled.
  const int Count = m_pApi->RebuildFolderList();
  for (int Position = 0; Position < Count; ++Position) {
    if (!m_pApi->IsFolderActiveAt(Position) || m_pApi->IsFolderReadOnlyAt(Position))
      continue;
    std::string Label, Path;
    m_pApi->GetFolderLabelAt(Position, Label);
    m_pApi->GetFolderPathAt(Position, Path);
    const int At = m_List.InsertItem(m_List.GetItemCount(), Label.c_str());
    m_List.SetItemText(At, 1, Path.c_str());
    // Skipped folders make rows and positions differ: if position 1 of three is read-only, rows 0
    // and 1 carry positions 0 and 2.
    m_List.SetItemData(At, DWORD_PTR(Position));
  }
}

void CNewCabinetDialog::choose(int Item) {
  m_nFolder = Item >= 0 ? int(m_List.GetItemData(Item)) : -1;
  if (Item >= 0) {
    m_List.SetItemState(Item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_List.EnsureVisible(Item, FALSE);
  }
  settleOk();
}

void CNewCabinetDialog::settleOk() {
  if (CWnd *Ok = GetDlgItem(IDOK))
    Ok->EnableWindow(m_nFolder >= 0 && m_Name.GetWindowTextLength() > 0);
}

void CNewCabinetDialog::OnNameChanged() { settleOk(); }

void CNewCabinetDialog::OnListClick(NMHDR *, LRESULT *Result) {
  *Result = 0;
  const int Item = m_List.GetNextItem(-1, LVNI_SELECTED);
  // A click that leaves no row selected gives -1, which disables OK.
  m_nFolder = Item >= 0 ? int(m_List.GetItemData(Item)) : -1;
  settleOk();
}

void CNewCabinetDialog::OnSetup() {
  CSetupFolder Page(m_pApi);
  CPropertySheet Sheet(UINT(ids::PreferencesCaption), this);
  Sheet.AddPage(&Page);
  Sheet.DoModal();
  // The setup page may have changed the folders, so old positions no longer hold, even if the
  // sheet was cancelled. After an addition the last row is chosen, row 2 of three; otherwise the
  // first.
  fill();
  const int Count = m_List.GetItemCount();
  choose(Count == 0 ? -1 : Page.m_bFolderAdded ? Count - 1 : 0);
}

void CNewCabinetDialog::OnOK() {
  // The name is read while the edit control still exists.
  m_strName = windowTextOf(m_Name);
  CDialog::OnOK();
}

} // namespace shelfview
