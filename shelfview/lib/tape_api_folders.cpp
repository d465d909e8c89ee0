// The list of recording folders the folder panes show.
#include "shelfview/lib/tape_api.h"

namespace shelfview {

int CTapeApi::RebuildFolderList() {
  Folders.clear();
  DWORD Id = 0;
  if (Db.FirstFolder(m_hWnd, &Id) != 0)
    return 0;
  while (Id != 0) {
    FolderInfo Info{};
    if (Db.GetFolderInfo(m_hWnd, Id, &Info) == 0) {
      DriveInfo Drive{};
      if (Db.GetDriveInfo(m_hWnd, Info.DriveID, &Drive) == 0) {
        FolderEntry Entry;
        Entry.Label = Info.FolderLabel ? Info.FolderLabel : "";
        Entry.FolderID = Info.FolderID;
        Entry.DriveID = Info.DriveID;
        Entry.Path = std::string(1, Drive.DriveName) + ":\\" + (Info.FolderName ? Info.FolderName : "");
        Entry.IsActive = Info.IsActive;
        Entry.IsReadOnly = Info.IsReadOnly;
        Folders.push_back(std::move(Entry));
      }
      Db.FreeFolder(m_hWnd, &Info);
    }
    const DWORD Previous = Id;
    Id = 0;
    if (Db.NextFolder(m_hWnd, &Id, Previous) != 0)
      break;
  }
  return int(Folders.size());
}

bool CTapeApi::GetFolderLabelAt(int Position, std::string &Label) const {
  if (Position < 0 || Position >= int(Folders.size()))
    return false;
  Label = Folders[size_t(Position)].Label;
  return true;
}

bool CTapeApi::GetFolderPathAt(int Position, std::string &Path) const {
  if (Position < 0 || Position >= int(Folders.size())) {
    Path.clear();
    return false;
  }
  Path = Folders[size_t(Position)].Path;
  return true;
}

int CTapeApi::GetFolderOfPosition(int Position) const {
  return Position >= 0 && Position < int(Folders.size()) ? int(Folders[size_t(Position)].FolderID) : -1;
}

bool CTapeApi::IsFolderActiveAt(int Position) const {
  return Position >= 0 && Position < int(Folders.size()) && Folders[size_t(Position)].IsActive != 0;
}

bool CTapeApi::IsFolderReadOnlyAt(int Position) const {
  return Position >= 0 && Position < int(Folders.size()) && Folders[size_t(Position)].IsReadOnly != 0;
}

bool CTapeApi::IsFolderNumberOne(int Position) const { return GetFolderOfPosition(Position) == 1; }

bool CTapeApi::SetFolderLabelAt(int Position, const std::string &Label) {
  const int Folder = GetFolderOfPosition(Position);
  if (Folder < 0 || Db.SetFolderLabel(m_hWnd, Label.c_str(), DWORD(Folder)) != 0)
    return false;
  Folders[size_t(Position)].Label = Label;
  return true;
}

} // namespace shelfview
