// Removable libraries: a removable disk initialised as a library of its own
// becomes one cabinet while it is mounted; and the media list, the drives
// the user allows for recording.
#include "shelfview/lib/tape_api.h"

#include "shelfview/lib/explorer_text.h"

#include "platform/kernel/kernel.h"
#include "platform/mfc/mfc.h"

#include <cctype>

namespace shelfview {

namespace {

// The first and third codes are taken as success by mount and unmount, as the wanted state already
// holds. The other two are exchanged for the negative text numbers below before they are shown.
constexpr DWORD kAlreadyMounted = 13013, kLibraryNotWritten = 13010, kNotMounted = 13016, kPlayerCopyFailed = 10019;
constexpr int32_t kLibraryNotWrittenText = -1000, kPlayerCopyFailedText = -1005;
constexpr UINT kDefaultLibraryName = 851, kReplacePlayerQuestion = 359, kMediaListRefused = 828;

// Letter 'E' gives "E:\", the form in which the library calls here name a drive.
std::string driveRoot(char Letter) { return std::string{Letter, ':', '\\'}; }

} // namespace

// True means the library is mounted, whether by this call or before it.
bool CTapeApi::MountRemovableLibrary(char Letter) {
  CWaitCursor Wait;
  const DWORD Result = Db.MountExtMedia(m_hWnd, driveRoot(Letter).c_str());
  if (Result == 0 || Result == kAlreadyMounted)
    return true;
  ShowDatabaseError(int32_t(Result), nullptr, nullptr);
  return false;
}

// An empty Name selects the default from the resources. A successful initialisation goes straight
// on to mounting, so false can also mean that the library was written but could not be mounted.
bool CTapeApi::InitializeRemovableLibrary(char Letter, const std::string &Name) {
  const std::string Used = Name.empty() ? resText(kDefaultLibraryName) : Name;
  const DWORD Result = Db.InitializeExtMedia(m_hWnd, driveRoot(Letter).c_str(), Used.c_str());
  if (Result == 0)
    return MountRemovableLibrary(Letter);
  if (Result == kLibraryNotWritten) {
    // The message takes a C string, so the single letter needs its own terminator.
    const char Drive[] = {Letter, '\0'};
    ShowDatabaseError(kLibraryNotWrittenText, Used.c_str(), Drive);
  } else {
    ShowDatabaseError(int32_t(Result), nullptr, nullptr);
  }
  return false;
}

void CTapeApi::UnmountRemovableLibrary(DWORD CabinetID) {
  char Letter = 0;
  // A failed lookup is reported, while a lookup that succeeds with letter 0 means there is no
  // drive to unmount and ends silently.
  if (const DWORD R = Db.TapelibIDToDriveName(CabinetID, &Letter); R != 0 || Letter == 0) {
    if (R != 0)
      ShowDatabaseError(int32_t(R), nullptr, nullptr);
    return;
  }
  const DWORD Result = Db.UmountExtMedia(m_hWnd, driveRoot(Letter).c_str());
  if (Result != 0 && Result != kNotMounted)
    ShowDatabaseError(int32_t(Result), nullptr, nullptr);
}

// Network cabinets are answered first, which spares them the drive lookup and its error message.
bool CTapeApi::IsOnMountedRemovableLibrary(DWORD CabinetID) {
  if (IsNetworkCabinet(CabinetID))
    return false;
  char Letter = 0;
  if (const DWORD R = Db.TapelibIDToDriveName(CabinetID, &Letter)) {
    ShowDatabaseError(int32_t(R), nullptr, nullptr);
    return false;
  }
  // The letter test keeps a 0 or other non-letter from being made into a drive root. The cast is
  // needed because isalpha is undefined for negative char values.
  return std::isalpha(uint8_t(Letter)) && RemovableLibraryState(Letter) == 0;
}

// Returns 0 for mounted, 1 for mountable, 2 for neither, and -1 when the table gives no
// information or a drive type of 0. The tests run in order, so a drive type of 0 outranks the
// mounted flag, and mounted outranks mountable.
int CTapeApi::RemovableLibraryState(char Letter) {
  ExtMediaTableInfo *Info = nullptr;
  if (Db.GetExtMediaTableInfo(m_hWnd, driveRoot(Letter).c_str(), &Info) != 0 || !Info)
    return -1;
  int State = 2;
  if (Info->DriveType == 0)
    State = -1;
  else if (Info->IsMounted)
    State = 0;
  else if (Info->IsMountable)
    State = 1;
  Db.FreeExtMediaTableInfo(m_hWnd, Info);
  return State;
}

// Name keeps its old value on failure, so the caller should set it beforehand.
void CTapeApi::RemovableLibraryName(char Letter, std::string &Name) {
  ExtMediaTableInfo *Info = nullptr;
  if (const DWORD R = Db.GetExtMediaTableInfo(m_hWnd, driveRoot(Letter).c_str(), &Info); R != 0 || !Info) {
    ShowDatabaseError(int32_t(R), nullptr, nullptr);
    return;
  }
  // The length is capped at the array size, so a name that fills the array without a terminator is
  // still read within bounds.
  Name.assign(Info->ExtTapelibName, strnlen(Info->ExtTapelibName, sizeof Info->ExtTapelibName));
  Db.FreeExtMediaTableInfo(m_hWnd, Info);
}

DWORD CTapeApi::RehashRemovableLibraries() { return Db.RehashAllExtMediaTable(m_hWnd); }

// True means the caller may go on: the player was copied, the same version was already there, or
// the user chose to keep a different one.
bool CTapeApi::CopyPlayerToRemovableLibrary(const std::string &Root) {
  // Info starts zeroed, so if the query leaves it untouched it reads as "no player present" and
  // the copy is attempted.
  ExtToolInfo Info{};
  Db.GetExtToolInfo(m_hWnd, Root.c_str(), &Info);
  if (Info.IsPresent) {
    if (!Info.IsVersionDifferent)
      return true;
    if (AfxMessageBox(resText(kReplacePlayerQuestion).c_str(), MB_YESNO | MB_ICONQUESTION, 0) != IDYES)
      return true;
  }
  const DWORD Result = Db.CopyExtTool(m_hWnd, Root.c_str());
  if (Result == 0)
    return true;
  ShowDatabaseError(Result == kPlayerCopyFailed ? kPlayerCopyFailedText : int32_t(Result), nullptr, nullptr);
  return false;
}

// Walks the list by handing the previous letter back to NextMedia until a 0 letter or an error
// ends it. The comparison ignores case, so 'e' finds 'E'.
bool CTapeApi::IsInMediaList(char Letter) {
  const char Wanted = char(std::toupper(uint8_t(Letter)));
  char Current = 0;
  if (Db.FirstMedia(m_hWnd, &Current) != 0)
    return false;
  while (Current) {
    if (std::toupper(uint8_t(Current)) == Wanted)
      return true;
    const char Previous = Current;
    // Cleared first, so a call that succeeds without supplying a letter ends the loop instead of
    // repeating the last one.
    Current = 0;
    if (Db.NextMedia(m_hWnd, &Current, Previous) != 0)
      return false;
  }
  return false;
}

// A letter already listed counts as success and is not appended a second time.
bool CTapeApi::AddToMediaList(char Letter) {
  if (IsInMediaList(Letter))
    return true;
  const char Record[5] = {Letter, 0, 0, 0, 0};
  if (Db.AppendMedia(m_hWnd, Record) == 0)
    return true;
  AfxMessageBox(resFormat(kMediaListRefused, {int(std::toupper(uint8_t(Letter)))}).c_str(), MB_OK | MB_ICONEXCLAMATION,
                0);
  return false;
}

} // namespace shelfview
