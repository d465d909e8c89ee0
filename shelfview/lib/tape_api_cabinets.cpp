// Cabinets: made, deleted, the default one, and what their folders are.
#include "shelfview/lib/tape_api.h"

#include "shelfview/lib/explorer_text.h"

#include <algorithm>

namespace shelfview {

namespace {

constexpr UINT NewCabinetText = 601;
// Bounds the naming loops of both create methods. The plain name uses the first pass, so 99 passes
// test the base name and then "(1)" to "(98)".
constexpr int NameForms = 99;
constexpr int32_t CabinetCannotChange = 3008;

std::string numberedName(const std::string &Base, int N) { return formatText("%s(%d)", {Base, N}); }

} // namespace

// Returns the new cabinet's ID, or 0 once the database error has been shown. The free name is
// looked up first, so CreateTapelib is called a single time.
DWORD CTapeApi::CreateDefaultCabinet() {
  const std::string Base = resText(NewCabinetText);
  // The first of the name and its numbered forms that no cabinet has.
  std::string Name = Base;
  for (int N = 1; N <= NameForms; ++N) {
    DWORD Holder = 0;
    // A name counts as free when the query succeeds and leaves Holder at 0. A failed query is
    // treated like a taken name and moves on to the next form.
    if (Db.QueryTapelibName(m_hWnd, Name.c_str(), &Holder) == 0 && Holder == 0)
      break;
    // For base "New" the third pass tests "New(2)". If pass 99 also finds its name taken,
    // "New(99)" goes to CreateTapelib untested, and a refusal there is reported below.
    Name = numberedName(Base, N);
  }
  DWORD Cabinet = 0;
  if (const DWORD Result = Db.CreateTapelib(m_hWnd, &Cabinet, Name.c_str())) {
    ShowDatabaseError(int32_t(Result), Name.c_str(), nullptr);
    return 0;
  }
  RebuildIndex();
  return Cabinet;
}

// A null Name selects the resource text. Unlike CreateDefaultCabinet, this does not ask for a free
// name: it lets AddCabinet refuse and retries with the next number, whatever the error was. After
// 99 refusals it returns 0 without a message, so the caller has to report the failure.
DWORD CTapeApi::CreateCabinet(DWORD FolderID, const char *Name) {
  const std::string Base = Name ? std::string(Name) : resText(NewCabinetText);
  std::string Tried = Base;
  for (int N = 1; N <= NameForms; ++N) {
    DWORD Cabinet = 0;
    if (Db.AddCabinet(m_hWnd, &Cabinet, Tried.c_str(), FolderID) == 0) {
      RebuildIndex();
      return Cabinet;
    }
    Tried = numberedName(Base, N);
  }
  return 0;
}

bool CTapeApi::DeleteCabinet(DWORD CabinetID) {
  // The name and the default state are read before the delete, because the error message below
  // needs both.
  const std::string Name = GetCabinetName(CabinetID, false);
  const bool WasDefault = IsDefaultCabinet(CabinetID);
  const DWORD Result = Db.DeleteTapelib(m_hWnd, CabinetID);
  if (Result == 0) {
    RebuildIndex();
    return true;
  }
  // For the default cabinet the database's own code is replaced by the fixed one, whatever the
  // reason for the refusal.
  ShowDatabaseError(WasDefault ? CabinetCannotChange : int32_t(Result), Name.c_str(), nullptr);
  return false;
}

// 0 means failure, and the error has then been shown. IsDefaultCabinet queries the database itself
// so that its failure stays silent and reads as "no".
DWORD CTapeApi::GetDefaultCabinet() {
  DWORD Cabinet = 0;
  if (const DWORD Result = Db.GetDefaultCabinet(m_hWnd, &Cabinet)) {
    ShowDatabaseError(int32_t(Result), nullptr, nullptr);
    return 0;
  }
  return Cabinet;
}

bool CTapeApi::IsDefaultCabinet(DWORD CabinetID) {
  DWORD Cabinet = 0;
  return Db.GetDefaultCabinet(m_hWnd, &Cabinet) == 0 && Cabinet == CabinetID;
}

bool CTapeApi::SetDefaultCabinet(DWORD CabinetID) { return Db.SetDefaultCabinet(m_hWnd, CabinetID) == 0; }

// With IsTape set, Id names a capsule and is first turned into its cabinet; a negative answer
// means there is none.
bool CTapeApi::IsLocalCabinet(DWORD Id, bool IsTape) {
  DWORD CabinetID = Id;
  if (IsTape) {
    const int Cabinet = GetCabinetOfCapsule(Id);
    if (Cabinet < 0)
      return false;
    CabinetID = DWORD(Cabinet);
  }
  CabinetEntry Entry;
  // The order matters: Entry is filled by FindCabinet, so ServerNumber may be read only after a
  // non-negative result.
  return FindCabinet(CabinetID, Entry) >= 0 && Entry.ServerNumber == 0 && !IsOnMountedMedium(CabinetID);
}

// The answer comes from the folder that holds the cabinet, so cabinets in one folder share it.
bool CTapeApi::IsDemoCabinet(DWORD CabinetID) {
  CabinetEntry Entry;
  return FindCabinet(CabinetID, Entry) >= 0 && IsFolderStatus2ByID(Entry.FolderID);
}

bool CTapeApi::IsReadOnlyCabinet(DWORD CabinetID) {
  CabinetEntry Entry;
  FolderInfo Info{};
  if (FindCabinet(CabinetID, Entry) < 0 || Db.GetFolderInfo(m_hWnd, Entry.FolderID, &Info) != 0)
    return false;
  // The flag is copied out before FreeFolder releases the record. When GetFolderInfo fails the
  // method has already left, and nothing is freed.
  const bool ReadOnly = Info.IsReadOnly != 0;
  Db.FreeFolder(m_hWnd, &Info);
  return ReadOnly;
}

std::string CTapeApi::GetFolderLabelOfCabinet(DWORD CabinetID) {
  CabinetEntry Entry;
  FolderInfo Info{};
  if (FindCabinet(CabinetID, Entry) < 0 || Db.GetFolderInfo(m_hWnd, Entry.FolderID, &Info) != 0)
    return {};
  std::string Label = Info.FolderLabel ? Info.FolderLabel : "";
  Db.FreeFolder(m_hWnd, &Info);
  return Label;
}

// Id is a folder ID when IsFolder is set, otherwise a cabinet ID that is resolved to its folder.
// An empty string means the lookup failed.
std::string CTapeApi::GetFolderPathOfCabinet(DWORD Id, bool IsFolder) {
  DWORD Folder = Id;
  if (!IsFolder) {
    CabinetEntry Entry;
    if (FindCabinet(Id, Entry) < 0)
      return {};
    Folder = Entry.FolderID;
  }
  FolderInfo Info{};
  if (Db.GetFolderInfo(m_hWnd, Folder, &Info) != 0)
    return {};
  std::string Path;
  // Drive D with folder name "Rec" gives "D:\Rec". If the drive lookup fails the path stays empty,
  // but the folder record must still be freed.
  DriveInfo Drive{};
  if (Db.GetDriveInfo(m_hWnd, Info.DriveID, &Drive) == 0)
    Path = std::string(1, Drive.DriveName) + ":\\" + (Info.FolderName ? Info.FolderName : "");
  Db.FreeFolder(m_hWnd, &Info);
  return Path;
}

} // namespace shelfview

namespace shelfview {

// A Selector of 0 or more is a quality and yields the time figure; -1 yields total bytes, -2 used
// bytes and -3 free bytes. CabinetID 0 asks for the overall totals, while another ID must pass
// IsLocalCabinet. On failure Out is 0.
bool CTapeApi::GetCabinetSpace(uint64_t &Out, DWORD CabinetID, int Selector) {
  Out = 0;
  // The selectors that ask for bytes take the time figure at the first
  // quality of the model, which they do not use.
  const DWORD Quality = DWORD(Selector >= 0 ? Selector : (m_anQuality[0] >= 0 ? m_anQuality[0] : 0));
  MediaInfo Info{};
  DWORD Time = 0;
  if (CabinetID != 0 && !IsLocalCabinet(CabinetID, false))
    return false;
  const DWORD Result = CabinetID == 0 ? Db.GetTotalMediaInfo4(m_hWnd, Quality, &Info, &Time)
                                      : Db.GetTotalMediaInfo3(m_hWnd, Quality, &Info, &Time, CabinetID);
  if (Result != 0)
    return false;
  // Negative figures are raised to 0 before the cast, since -1 would otherwise become a huge
  // unsigned number.
  const uint64_t Total = uint64_t(std::max<int64_t>(Info.TotalBytes, 0));
  const uint64_t Free = uint64_t(std::max<int64_t>(Info.FreeBytes, 0));
  switch (Selector) {
  case -1: Out = Total; break;
  case -2: Out = Total >= Free ? Total - Free : 0; break;
  case -3: Out = Free; break;
  default: Out = Time; break;
  }
  return true;
}

} // namespace shelfview
