// The list of recording folders the folder panes show, and the folders
// added and deleted from them.
#include "shelfview/lib/tape_api.h"

#include "shelfview/lib/explorer_text.h"

#include "platform/kernel/kernel.h"
#include "platform/mfc/mfc.h"

namespace shelfview {

// Returns the number of entries. Folders whose record or drive cannot be read are left out, so a
// position here need not match the database's order. The methods taking a Position index this
// list, and positions are valid only until it changes.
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
      // Released after the entry has copied its strings, and also when the drive lookup failed.
      Db.FreeFolder(m_hWnd, &Info);
    }
    const DWORD Previous = Id;
    // Reset so that a NextFolder that succeeds without giving an ID ends the loop.
    Id = 0;
    if (Db.NextFolder(m_hWnd, &Id, Previous) != 0)
      break;
  }
  return int(Folders.size());
}

// Runs the scan at the lowest priority and puts the old one back afterwards.
void CTapeApi::RefreshLibrary(bool WithFolders) {
  const HANDLE Me = GetCurrentThread();
  const int Before = GetThreadPriority(Me);
  // The host may refuse (a lowering the thread could not undo): the scan
  // then runs at the thread's own priority.
  const bool Lowered = Before != THREAD_PRIORITY_LOWEST && Before != THREAD_PRIORITY_ERROR_RETURN &&
                       SetThreadPriority(Me, THREAD_PRIORITY_LOWEST);
  Db.RefreshServer(m_hWnd, 0);
  // The list is rebuilt after the server refresh and before the loop, because the loop takes its
  // folder IDs from it.
  RebuildFolderList();
  if (WithFolders)
    for (const FolderEntry &Folder : Folders)
      Db.RefreshFolder(m_hWnd, Folder.FolderID);
  // Restored only if this call lowered it; a thread already at the lowest priority is left alone.
  if (Lowered)
    SetThreadPriority(Me, Before);
}

// Label is left unchanged for a position out of range, whereas GetFolderPathAt clears its output.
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

// Gives the database ID, or -1 for a position out of range. Other methods use this as their range
// check.
int CTapeApi::GetFolderOfPosition(int Position) const {
  return Position >= 0 && Position < int(Folders.size()) ? int(Folders[size_t(Position)].FolderID) : -1;
}

bool CTapeApi::IsFolderActiveAt(int Position) const {
  return Position >= 0 && Position < int(Folders.size()) && Folders[size_t(Position)].IsActive != 0;
}

bool CTapeApi::IsFolderReadOnlyAt(int Position) const {
  return Position >= 0 && Position < int(Folders.size()) && Folders[size_t(Position)].IsReadOnly != 0;
}

// A position out of range gives -1, which cannot equal 1, so no separate check is needed.
bool CTapeApi::IsFolderNumberOne(int Position) const { return GetFolderOfPosition(Position) == 1; }

// The database is changed first and the list copy follows only on success, so a refusal leaves
// both with the old label. A non-negative folder also proves that Position is a valid index.
bool CTapeApi::SetFolderLabelAt(int Position, const std::string &Label) {
  const int Folder = GetFolderOfPosition(Position);
  if (Folder < 0 || Db.SetFolderLabel(m_hWnd, Label.c_str(), DWORD(Folder)) != 0)
    return false;
  Folders[size_t(Position)].Label = Label;
  return true;
}

namespace {

constexpr UINT NotNtfsText = 845, FolderRecordingText = 911;
constexpr DWORD FolderRecording = 14023;

// "X:\a\b" without its last name: "X:\a", and "X:\" for "X:\a".
std::string parentOf(const std::string &Path) {
  // "X:\" has its last backslash at index 2 and so returns itself, as does a path with no
  // backslash. IsOnNtfsVolume relies on this to know when to stop.
  const size_t Slash = Path.find_last_of('\\');
  if (Slash == std::string::npos)
    return Path;
  if (Slash <= 2)
    return Path.substr(0, Slash + 1);
  return Path.substr(0, Slash);
}

} // namespace

bool CTapeApi::IsOnNtfsVolume(const std::string &Path) {
  // Asked of the path, then of each folder above it while the answer fails
  // (a folder not made yet, or one that is no volume's root).
  std::string Asked = Path;
  for (;;) {
    char Name[32] = "";
    // The first path that answers decides, even if the answer is another file system. For
    // "D:\Rec\New" the paths asked are "D:\Rec\New", "D:\Rec" and "D:\".
    if (GetVolumeInformation(Asked.c_str(), nullptr, 0, nullptr, nullptr, nullptr, Name, sizeof Name))
      return std::string(Name) == "NTFS";
    const std::string Up = parentOf(Asked);
    // The parent equals the path itself, so there is nothing higher to ask and the volume counts
    // as not NTFS.
    if (Up == Asked)
      return false;
    Asked = Up;
  }
}

// Empty when the library is not open, the lookup fails or there is no label. The text is copied
// before the database's own string is freed.
std::string CTapeApi::GetFolderLabelOfPath(const std::string &Path) {
  char *Label = nullptr;
  if (!m_bOpen || Db.GetFolderLabel(m_hWnd, Path.c_str(), &Label) != 0 || !Label)
    return {};
  std::string Text = Label;
  Db.FreeFolderLabel(m_hWnd, Label);
  return Text;
}

// The volume is checked before the database is asked. Folders is not updated here, so the new
// folder has no position until RebuildFolderList runs.
bool CTapeApi::AddFolder(const std::string &Path, const std::string &Label) {
  if (!IsOnNtfsVolume(Path)) {
    AfxMessageBox(resText(NotNtfsText).c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
    return false;
  }
  DWORD Folder = 0;
  if (const DWORD Result = Db.AddFolder(m_hWnd, Path.c_str(), Label.c_str(), &Folder)) {
    ShowDatabaseError(int32_t(Result), Label.c_str(), Path.c_str());
    return false;
  }
  return true;
}

// Success removes the folder from the database but not from Folders, so positions do not shift
// here. The entry stays until the caller drops it or the list is rebuilt.
bool CTapeApi::DeleteFolderAt(int Position) {
  const int Folder = GetFolderOfPosition(Position);
  if (Folder < 0)
    return false;
  const DWORD Result = Db.DeleteFolder(m_hWnd, DWORD(Folder));
  if (Result == 0)
    return true;
  // A refused delete leaves the folder listed: the caller must not drop it.
  if (Result == FolderRecording)
    AfxMessageBox(resText(FolderRecordingText).c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
  else
    ShowDatabaseError(int32_t(Result), Folders[size_t(Position)].Label.c_str(), Folders[size_t(Position)].Path.c_str());
  return false;
}

// Goes from the default cabinet to its folder and compares that ID with the one at Position. A
// failed lookup reads as "no" without a message.
bool CTapeApi::FolderHoldsDefaultCabinet(int Position) {
  const int Folder = GetFolderOfPosition(Position);
  DWORD Default = 0, DefaultFolder = 0;
  if (Folder < 0 || Db.GetDefaultCabinet(m_hWnd, &Default) != 0 ||
      Db.TapelibID2FolderID(m_hWnd, Default, &DefaultFolder) != 0)
    return false;
  return DefaultFolder == DWORD(Folder);
}

} // namespace shelfview
