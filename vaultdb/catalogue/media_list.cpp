// The media list "VAULTDBMedia.SVD": the drives whose free space counts for
// recordings. A 4096-byte header, then one line per drive letter from byte
// 4096; lines of one blank are free. Every operation rereads the file, so a
// drive another process listed is seen at once.
#include "vaultdb/catalogue/name_check.h"
#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/db_session.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/table_header.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/vaultdb.h"

#include "platform/kernel/drives.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vaultdb;

namespace {

// The letter lines start right after this many bytes, so loadList refuses a shorter file and both
// writers put out a header of exactly this size, even for an empty list.
constexpr uint32_t MediaHeaderSize = 4096;
constexpr uint64_t ReserveOnC = 1073741824ull;  // the system drive keeps 1 GiB
constexpr uint64_t ReserveElsewhere = 104857600ull; // other drives 100 MiB

char upper(char C) { return C >= 'a' && C <= 'z' ? char(C - 'a' + 'A') : C; }

// Count goes into the header text only. loadList skips the header and goes by the lines, so
// saveList rebuilds the header from the list it writes to keep the two in step.
std::string mediaHeader(uint32_t Count) {
  HeaderBuilder Builder;
  Builder.line("# VAULTDBMedia")
      .line("# This file is used for Vidmora.")
      .line("# You CANNOT edit/remove/rename/move this file.")
      .fileVersion("01.00.00.990402")
      .counter("CurrentNumMedia:", Count, 0);
  std::string Block;
  Builder.finish(MediaHeaderSize, '#', "", Block);
  return Block;
}

DWORD loadList(std::vector<std::string> &Names) {
  auto File = openDbFile(dbPaths().MediaList, OpenRead);
  if (!File)
    return KAVO_E_FILE_OPEN;
  uint64_t Size = 0;
  if (!File->size(Size) || Size < MediaHeaderSize)
    return KAVO_E_FILE_STATUS;
  std::string Body(size_t(Size - MediaHeaderSize), '\0');
  if (!File->readExact(MediaHeaderSize, Body.data(), uint32_t(Body.size())))
    return KAVO_E_FILE_STATUS;
  Names.clear();
  size_t From = 0;
  while (From < Body.size()) {
    size_t End = Body.find('\n', From);
    if (End == std::string::npos)
      End = Body.size();
    std::string_view Line(Body.data() + From, End - From);
    // Only the first character that is not blank counts: "D\r" gives "D", while a freed line " \r"
    // gives nothing. Every name in the list is therefore exactly one character, which lets the
    // other functions read N[0] unchecked.
    size_t First = Line.find_first_not_of(" \t\r");
    if (First != std::string_view::npos)
      Names.emplace_back(1, Line[First]);
    From = End + 1;
  }
  return KAVO_OK;
}

DWORD saveList(const std::vector<std::string> &Names) {
  auto File = openDbFile(dbPaths().MediaList, OpenReadWrite);
  if (!File)
    return KAVO_E_FILE_OPEN;
  uint64_t Size = 0;
  if (!File->size(Size))
    return KAVO_E_FILE_STATUS;
  std::string Body;
  for (const std::string &Name : Names)
    Body += Name + "\r\n";
  // A shorter list leaves no stale letters behind.
  while (MediaHeaderSize + Body.size() + 3 <= Size)
    Body += " \r\n";
  std::string Header = mediaHeader(uint32_t(Names.size()));
  if (!File->write(0, Header.data(), MediaHeaderSize) ||
      !File->write(MediaHeaderSize, Body.data(), uint32_t(Body.size())))
    return KAVO_E_FILE_WRITE;
  return KAVO_OK;
}

// Null is answered here, so callers must run this check before they touch Letter[0].
DWORD checkLetter(const char *Letter) {
  if (!Letter)
    return KAVO_E_MISSING;
  return checkName(Letter, 1, false, DWORD(NameKind::DriveName));
}

std::vector<std::string>::iterator findName(std::vector<std::string> &Names, char Letter) {
  return std::find_if(Names.begin(), Names.end(), [&](const std::string &N) { return upper(N[0]) == upper(Letter); });
}

// Runs Use on the media list, read under the media table lock and the
// in-process section, both held until Use returns (so a change it saves is
// never lost to another writer).
template <class UseList> DWORD withMediaList(UseList Use) {
  TableLockGuard Lock(LockMedia);
  if (!Lock.Taken())
    return KAVO_E_LOCK_TIMEOUT;
  CKavoCriticalSectionLock Section(&mediaListSection().Section());
  std::vector<std::string> Names;
  if (DWORD Result = loadList(Names))
    return Result;
  // Names is a private copy of the file's list. A change lasts only if Use calls saveList itself,
  // and Use's result goes back to the caller unchanged.
  return Use(Names);
}

// A negative After takes the lowest letter, otherwise the first one strictly above After. With C,
// D and F listed, D leads to F, and so does E, so a walk survives the deletion of its current
// letter. Past F the result is KAVO_OK with *Letter left at 0, which marks the end.
DWORD walkMedia(char *Letter, int After) {
  if (!Letter)
    return KAVO_E_MISSING;
  *Letter = 0;
  return withMediaList([&](std::vector<std::string> &Names) -> DWORD {
    // Sorts the copy in memory only; the order of lines in the file stays as it is.
    std::sort(Names.begin(), Names.end(), [](const std::string &A, const std::string &B) { return upper(A[0]) < upper(B[0]); });
    for (const std::string &Name : Names)
      if (After < 0 || upper(Name[0]) > upper(char(After))) {
        *Letter = Name[0];
        break;
      }
    return KAVO_OK;
  });
}

} // namespace

DWORD _KavoEnsureMediaTable(HWND Window) {
  if (openDbFile(dbPaths().MediaList, OpenRead))
    return KAVO_OK;
  auto File = openDbFile(dbPaths().MediaList, CreateWrite9);
  if (!File)
    return KAVO_E_FILE_OPEN;
  std::string Header = mediaHeader(0);
  if (!File->write(0, Header.data(), MediaHeaderSize))
    return KAVO_E_FILE_WRITE;
  // Closes the new file before KavoAppendMedia opens it again to read and rewrite the list.
  File.reset();
  std::string Letter = sessionSettings().RootDriveLetter;
  if (Letter.empty())
    return KAVO_OK;
  DWORD Result = KavoAppendMedia(Window, Letter.c_str());
  // A root drive that is already listed is the state wanted here, so it counts as success.
  return Result == KAVO_E_MEDIA_LISTED ? KAVO_OK : Result;
}

DWORD KavoAppendMedia(HWND Window, const char *Letter) {
  if (DWORD Result = checkLetter(Letter))
    return Result;
  char Upper = upper(Letter[0]);
  if (Upper == 'A' || Upper == 'B')
    return KAVO_E_MEDIA_BAD_DRIVE;
  std::string Root = std::string(1, Letter[0]) + ":\\";
  UINT Kind = GetDriveType(Root.c_str());
  // Local fixed disks and network drives qualify; removable, optical and RAM drives and letters
  // without a volume are refused.
  if (Kind != DRIVE_FIXED && Kind != DRIVE_REMOTE)
    return KAVO_E_MEDIA_BAD_DRIVE;
  DWORD Result = withMediaList([&](std::vector<std::string> &Names) -> DWORD {
    if (findName(Names, Letter[0]) != Names.end())
      return KAVO_E_MEDIA_LISTED;
    // Inserts before the first higher letter: d into C, F gives C, d, F. If none is higher, or the
    // list is empty, the letter goes at the end. It keeps the case the caller gave.
    auto At = std::find_if(Names.begin(), Names.end(), [&](const std::string &N) { return upper(N[0]) > Upper; });
    Names.insert(At, std::string(1, Letter[0]));
    return saveList(Names);
  });
  if (Result)
    return Result;
  // Sent after the locks are released and the list is saved, so an error returned from here does
  // not mean that the letter was left out.
  return _KavoBroadcast(Window, KAVO_BC_MEDIA_APPENDED, DWORD(uint8_t(Letter[0])));
}

DWORD KavoDeleteMedia(HWND Window, const char *Letter) {
  if (DWORD Result = checkLetter(Letter))
    return Result;
  std::string RootDrive = sessionSettings().RootDrive;
  for (char &C : RootDrive)
    C = upper(C);
  // The drive holding the database must stay listed; the test ignores case and comes before the
  // list is read.
  if (RootDrive.find(upper(Letter[0])) != std::string::npos)
    return KAVO_E_MEDIA_DB_DRIVE;
  DWORD Result = withMediaList([&](std::vector<std::string> &Names) -> DWORD {
    auto Found = findName(Names, Letter[0]);
    if (Found == Names.end())
      return KAVO_E_MEDIA_NOT_LISTED;
    Names.erase(Found);
    return saveList(Names);
  });
  if (Result)
    return Result;
  return _KavoBroadcast(Window, KAVO_BC_MEDIA_DELETED, DWORD(uint8_t(Letter[0])));
}

DWORD KavoGetMediaInfo(HWND, char Letter, MediaInfo **Info) {
  if (!Info)
    return KAVO_E_MISSING;
  return withMediaList([&](std::vector<std::string> &Names) -> DWORD {
    if (findName(Names, Letter) == Names.end())
      return KAVO_E_MEDIA_NOT_LISTED;
    std::string Root = std::string(1, Letter) + ":\\";
    ULARGE_INTEGER Available, Total, Free;
    // A listed drive that cannot be queried gets the same code as one not listed.
    if (!GetDiskFreeSpaceEx(Root.c_str(), &Available, &Total, &Free))
      return KAVO_E_MEDIA_NOT_LISTED;
    uint64_t Reserve = upper(Letter) == 'C' ? ReserveOnC : ReserveElsewhere;
    auto *Out = static_cast<MediaInfo *>(std::calloc(1, sizeof(MediaInfo)));
    if (!Out)
      return KAVO_E_NO_MEMORY;
    Out->DriveLetter = Letter;
    Out->TotalBytes = int64_t(Total.QuadPart);
    // Compared before subtracting because the unsigned difference would wrap. 500 MiB free on D
    // reports 400 MiB; 800 MiB free on C is below its reserve and reports 0. TotalBytes is not
    // reduced.
    Out->FreeBytes = Free.QuadPart > Reserve ? int64_t(Free.QuadPart - Reserve) : 0;
    *Info = Out;
    return KAVO_OK;
  });
}

DWORD KavoFreeMediaInfo(HWND, MediaInfo *Info) {
  std::free(Info);
  return KAVO_OK;
}

DWORD KavoFirstMedia(HWND, char *Letter) { return walkMedia(Letter, -1); }
// Callers pass each returned letter back as Current until they receive 0.
DWORD KavoNextMedia(HWND, char *Letter, char Current) { return walkMedia(Letter, uint8_t(Current)); }
