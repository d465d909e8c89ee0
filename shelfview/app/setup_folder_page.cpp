/*
 * Edits the recording folders in a list control and writes the result to the library on apply.
 * Each row's item data links it to the library: fill stores the folder-list position there, while
 * AddChosenPath marks a row not yet registered with kNewFolder. OnRemove collects the positions of
 * removed rows in m_Pending, and label edits stay in the list. OnApply works through m_Pending and
 * then the rows, and ends with fill, which gives the rows fresh positions.
 */
#include "shelfview/app/setup_folder_page.h"

#include "shelfview/lib/explorer_messages.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/tape_api.h"
#include "shelfview/res/resource_ids.h"

#include "platform/shell/browse_folder.h"

#include <algorithm>
#include <cctype>

namespace shelfview {
namespace {

// With all bits set this cannot equal a position, since fill stores loop indexes counted from 0.
constexpr DWORD_PTR kNewFolder = DWORD_PTR(-1);

// The browser's OK only for a folder on a fixed drive.
int CALLBACK onlyFixedDrives(HWND Browser, UINT Message, LPARAM Param, LPARAM) {
  if (Message != BFFM_SELCHANGED)
    return 0;
  char Path[MAX_PATH] = "";
  // Items without a file-system path, such as the root of the drives, leave OK disabled.
  const bool Named = SHGetPathFromIDList(reinterpret_cast<PCIDLIST_ABSOLUTE>(Param), Path) && Path[0];
  bool Fixed = false;
  if (Named) {
    const char Root[4] = {Path[0], Path[1], Path[2], '\0'};
    Fixed = ::GetDriveType(Root) == DRIVE_FIXED;
  }
  ::SendMessage(Browser, BFFM_ENABLEOK, 0, Fixed ? 1 : 0);
  return 0;
}

// Ignores case byte by byte. The casts are needed because tolower is undefined for negative
// values, which bytes above 127 become where char is signed.
bool samePath(const std::string &A, const std::string &B) {
  if (A.size() != B.size())
    return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (std::tolower(static_cast<unsigned char>(A[I])) != std::tolower(static_cast<unsigned char>(B[I])))
      return false;
  return true;
}

} // namespace

BEGIN_MESSAGE_MAP(CSetupFolder, CPropertyPage)
ON_BN_CLICKED(ids::FolderAdd, &CSetupFolder::OnAdd)
ON_BN_CLICKED(ids::FolderAddCommand, &CSetupFolder::OnAdd)
ON_BN_CLICKED(ids::FolderRename, &CSetupFolder::OnRename)
ON_BN_CLICKED(ids::FolderRemove, &CSetupFolder::OnRemove)
ON_NOTIFY(NM_CLICK, ids::FolderList, &CSetupFolder::OnListClick)
ON_NOTIFY(LVN_BEGINLABELEDIT, ids::FolderList, &CSetupFolder::OnBeginLabelEdit)
ON_NOTIFY(LVN_ENDLABELEDIT, ids::FolderList, &CSetupFolder::OnEndLabelEdit)
END_MESSAGE_MAP()

CSetupFolder::CSetupFolder(CTapeApi *Api) : CPropertyPage(ids::SetupFolderPage), m_pApi(Api) {}
CSetupFolder::~CSetupFolder() = default;

void CSetupFolder::DoDataExchange(CDataExchange *pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, ids::FolderRemove, m_Remove);
  DDX_Control(pDX, ids::FolderRename, m_Rename);
  DDX_Control(pDX, ids::FolderAdd, m_Add);
  DDX_Control(pDX, ids::FolderList, m_List);
}

BOOL CSetupFolder::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  ::SetWindowContextHelpId(m_hWnd, ids::PreferencesHelp);
  m_List.SetExtendedStyle(m_List.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  CRect Client;
  m_List.GetClientRect(&Client);
  m_List.InsertColumn(0, resText(ids::FolderLabelColumn).c_str(), LVCFMT_LEFT, 100);
  // The path column gets what the 100 pixels of the label column leave, but never a negative
  // width.
  m_List.InsertColumn(1, resText(ids::FolderPathColumn).c_str(), LVCFMT_LEFT, std::max(0, int(Client.Width()) - 100));
  fill();
  m_Remove.EnableWindow(FALSE);
  m_Rename.EnableWindow(FALSE);
  return TRUE;
}

void CSetupFolder::fill() {
  m_List.DeleteAllItems();
  if (!m_pApi)
    return;
  const int Count = m_pApi->RebuildFolderList();
  for (int Position = 0; Position < Count; ++Position) {
    if (!m_pApi->IsFolderActiveAt(Position))
      continue;
    std::string Label, Path;
    m_pApi->GetFolderLabelAt(Position, Label);
    m_pApi->GetFolderPathAt(Position, Path);
    const int At = m_List.InsertItem(m_List.GetItemCount(), Label.c_str());
    m_List.SetItemText(At, 1, Path.c_str());
    // Skipped inactive folders make row and position differ: if position 1 is inactive, position 2
    // lands in row 1. Later library calls must therefore use this stored position, not the row
    // index.
    m_List.SetItemData(At, DWORD_PTR(Position));
  }
  settleAdd();
}

void CSetupFolder::settleAdd() { m_Add.EnableWindow(m_List.GetItemCount() < MaxFolders); }

int CSetupFolder::positionOf(int Item) const {
  const DWORD_PTR Data = m_List.GetItemData(Item);
  return Data == kNewFolder ? -1 : int(Data);
}

bool CSetupFolder::isReadOnlyItem(int Item) const {
  const int Position = positionOf(Item);
  // An unregistered row has position -1 and so counts as editable.
  return Position >= 0 && m_pApi && m_pApi->IsFolderReadOnlyAt(Position);
}

void CSetupFolder::OnListClick(NMHDR *, LRESULT *Result) {
  *Result = 0;
  const int Item = m_List.GetNextItem(-1, LVNI_SELECTED);
  if (Item < 0 || !m_pApi) {
    m_Remove.EnableWindow(FALSE);
    m_Rename.EnableWindow(FALSE);
    return;
  }
  const int Position = positionOf(Item);
  // An unregistered row exists only in this list and can go at once. For a registered one the
  // button stays disabled if the folder holds the default cabinet or is number one.
  const bool Removable =
      Position < 0 || (!m_pApi->FolderHoldsDefaultCabinet(Position) && !m_pApi->IsFolderNumberOne(Position));
  m_Remove.EnableWindow(Removable);
  m_Rename.EnableWindow(!isReadOnlyItem(Item));
}

void CSetupFolder::OnAdd() {
  // FolderAddCommand leads here as well, and settleAdd disables only the FolderAdd button, so the
  // limit is tested again.
  if (m_List.GetItemCount() >= MaxFolders)
    return;
  const std::string Title = resText(ids::FolderBrowseTitle);
  LPITEMIDLIST Root = nullptr;
  SHGetSpecialFolderLocation(m_hWnd, CSIDL_DRIVES, &Root);
  BROWSEINFO Info{};
  Info.hwndOwner = m_hWnd;
  Info.pidlRoot = Root;
  Info.lpszTitle = Title.c_str();
  Info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_NEWDIALOGSTYLE;
  Info.lpfn = onlyFixedDrives;
  LPITEMIDLIST Chosen = SHBrowseForFolder(&Info);
  // The shell allocates both item lists for the caller, so Root and Chosen are each freed here.
  if (Root)
    ILFree(Root);
  if (!Chosen)
    return;
  char Path[MAX_PATH] = "";
  const bool Named = SHGetPathFromIDList(Chosen, Path);
  ILFree(Chosen);
  if (Named && Path[0])
    AddChosenPath(Path);
}

void CSetupFolder::AddChosenPath(const std::string &Path) {
  // The search stops at the first match. A path already listed gets no second row, and its label
  // can be edited even when the list is full.
  int Item = -1;
  for (int I = 0; I < m_List.GetItemCount() && Item < 0; ++I)
    if (samePath(std::string(m_List.GetItemText(I, 1)), Path))
      Item = I;
  if (Item < 0) {
    if (m_List.GetItemCount() >= MaxFolders)
      return;
    // The library's label for the path comes first; the standard new label fills in when that is
    // empty or there is no library.
    std::string Label = m_pApi ? m_pApi->GetFolderLabelOfPath(Path) : std::string();
    if (Label.empty())
      Label = resText(ids::FolderNewLabel);
    Item = m_List.InsertItem(m_List.GetItemCount(), Label.c_str());
    m_List.SetItemText(Item, 1, Path.c_str());
    m_List.SetItemData(Item, kNewFolder);
  }
  // The list control must have the focus before EditLabel can open its edit box.
  m_List.SetFocus();
  m_List.EditLabel(Item);
  SetModified(TRUE);
  settleAdd();
}

void CSetupFolder::OnRename() {
  const int Item = m_List.GetNextItem(-1, LVNI_SELECTED);
  if (Item < 0)
    return;
  m_List.SetFocus();
  m_List.EditLabel(Item);
}

void CSetupFolder::OnBeginLabelEdit(NMHDR *Header, LRESULT *Result) {
  // TRUE forbids the edit, which also covers edits begun by clicking the label instead of the
  // Rename button.
  const auto *Info = reinterpret_cast<NMLVDISPINFO *>(Header);
  *Result = isReadOnlyItem(Info->item.iItem) ? TRUE : FALSE;
}

void CSetupFolder::OnEndLabelEdit(NMHDR *Header, LRESULT *Result) {
  // TRUE makes the control take the new text; the library gets it in OnApply.
  const auto *Info = reinterpret_cast<NMLVDISPINFO *>(Header);
  // A cancelled or emptied edit keeps the old label.
  const bool Taken = Info->item.pszText && Info->item.pszText[0];
  *Result = Taken ? TRUE : FALSE;
  if (Taken)
    SetModified(TRUE);
}

void CSetupFolder::OnRemove() {
  const int Item = m_List.GetNextItem(-1, LVNI_SELECTED);
  if (Item < 0 || !m_pApi)
    return;
  // The buttons are updated on mouse clicks only, so a selection moved by keyboard can arrive here
  // untested.
  const int Position = positionOf(Item);
  if (Position >= 0 && m_pApi->FolderHoldsDefaultCabinet(Position)) {
    AfxMessageBox(resText(ids::FolderHoldsDefault).c_str(), MB_OK);
    return;
  }
  // A row that was never registered has nothing to delete in the library and just leaves the list.
  if (Position >= 0)
    m_Pending.push_back(Position);
  m_List.DeleteItem(Item);
  SetModified(TRUE);
  m_Rename.EnableWindow(FALSE);
  m_Remove.EnableWindow(FALSE);
  settleAdd();
}

BOOL CSetupFolder::OnApply() {
  if (!m_pApi)
    return CPropertyPage::OnApply();
  // A refused step is shown by the library layer; the others still go in,
  // and the refill shows what the database holds.
  for (const int Position : m_Pending)
    m_pApi->DeleteFolderAt(Position);
  // Emptied so that a second apply does not delete by these positions again.
  m_Pending.clear();
  for (int I = 0; I < m_List.GetItemCount(); ++I) {
    const std::string Label(m_List.GetItemText(I, 0));
    const int Position = positionOf(I);
    if (Position < 0) {
      if (m_pApi->AddFolder(std::string(m_List.GetItemText(I, 1)), Label))
        m_bFolderAdded = true;
      continue;
    }
    // Only a label that differs from the stored one is written.
    std::string Stored;
    m_pApi->GetFolderLabelAt(Position, Stored);
    if (Label != Stored)
      m_pApi->SetFolderLabelAt(Position, Label);
  }
  // Must follow both loops, which use positions from the previous fill. It also replaces the
  // kNewFolder rows, which a second apply would otherwise add again.
  fill();
  if (CWnd *Main = AfxGetMainWnd())
    if (Main->GetSafeHwnd())
      ::PostMessage(Main->GetSafeHwnd(), explorerMessages()[19], 0, 0); // WmUpdateViewEx
  return CPropertyPage::OnApply();
}

} // namespace shelfview
