// Creating an external tape: a number on the medium, its placeholder and
// the pending record that the creating process writes the tape from.
#include "vaultdb/catalogue/name_check.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/extmedia/ext_drive.h"
#include "vaultdb/extmedia/ext_library_file.h"
#include "vaultdb/extmedia/ext_library_ops.h"
#include "vaultdb/extmedia/ext_media_lock.h"
#include "vaultdb/extmedia/ext_pending.h"
#include "vaultdb/extmedia/ext_tape_files.h"
#include "vaultdb/extmedia/ext_tapes.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/vaultdb.h"

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

using namespace vaultdb;

namespace {

// Taken sends the search on to the next number; Failed ends it.
enum class Claim { Taken, Claimed, Failed };

// The numbers that have a record file: any "NNNN*.SDB" in the tape
// directory, read in one listing.
std::vector<bool> numbersWithRecordFiles(char Letter) {
  // One element more than there are numbers, so that a tape number is its own index; element 0
  // stays unused.
  std::vector<bool> Taken(KAVO_EXT_TAPES_PER_DRIVE + 1, false);
  WIN32_FIND_DATA Found;
  HANDLE Find = FindFirstFile((extTapeDirectory(Letter) + "\\*.SDB").c_str(), &Found);
  if (Find == INVALID_HANDLE_VALUE)
    return Taken;
  do {
    DWORD Number = 0;
    int Digits = 0;
    // Only the first four characters count: "0012 old.SDB" marks 12, while "12.SDB" stops after
    // two digits and marks nothing. A short name ends the loop at its terminator.
    for (; Digits < 4 && Found.cFileName[Digits] >= '0' && Found.cFileName[Digits] <= '9'; ++Digits)
      Number = Number * 10 + DWORD(Found.cFileName[Digits] - '0');
    // The upper bound keeps a file such as "9999.SDB" from indexing past the vector when the drive
    // holds fewer tapes.
    if (Digits == 4 && Number <= KAVO_EXT_TAPES_PER_DRIVE)
      Taken[Number] = true;
  } while (FindNextFile(Find, &Found));
  FindClose(Find);
  return Taken;
}

// Takes the number for a new tape: free when it has no record file, no
// pending record in any process and no placeholder; the placeholder is
// created only when it did not exist, so two creations never share one.
Claim claimNumber(char Letter, DWORD Number, const std::vector<bool> &HasRecordFile) {
  DWORD TapeID = extTapelibID(Letter) + Number;
  if (HasRecordFile[Number] || extPendingExists(TapeID))
    return Claim::Taken;
  std::string Placeholder = extTapeFilePath(Letter, Number, "SDL");
  // CREATE_NEW makes the test and the creation one step of the file system, so of two processes
  // trying the same number only one gets the file.
  HANDLE File = CreateFile(Placeholder.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE) {
    DWORD Error = GetLastError();
    // Only an existing file means the number is in use. Other errors, such as a write-protected
    // medium, would likely repeat for the next numbers, so they end the search.
    return Error == ERROR_FILE_EXISTS || Error == ERROR_ALREADY_EXISTS ? Claim::Taken : Claim::Failed;
  }
  CloseHandle(File);
  return Claim::Claimed;
}

void copyText(char *Field, size_t Size, const char *Text) {
  // Zeroing the field and copying at most Size - 1 characters leaves it terminated: the 67 bytes
  // of Creator hold up to 66 characters. A null text gives an empty field.
  std::memset(Field, 0, Size);
  if (Text)
    std::strncpy(Field, Text, Size - 1);
}

// The name and quality come from the caller, the cabinet from the target drive and the rest from
// the source tape. Texts are copied into the record, which therefore does not depend on Source
// after it is freed.
void fillPending(ExtPendingRecord &Pending, DWORD TapeID, const char *Name, DWORD Base, DWORD Quality,
                 const TapeInfo &Source) {
  std::memset(&Pending, 0, sizeof(Pending));
  Pending.TapeID = TapeID;
  copyText(Pending.Name, sizeof(Pending.Name), Name);
  copyText(Pending.Creator, sizeof(Pending.Creator), Source.Creator);
  Pending.Type = Source.Type;
  Pending.CabinetID = Base;
  Pending.BestIndex = Source.BestIndex;
  Pending.RecordDate = Source.RecordDate;
  Pending.Length = Source.Length;
  Pending.Quality = Quality;
  Pending.Channel = Source.Channel;
  copyText(Pending.Caption, sizeof(Pending.Caption), Source.Caption);
  copyText(Pending.Memo, sizeof(Pending.Memo), Source.Memo);
}

} // namespace

namespace vaultdb {

void deleteStalePlaceholders(char Letter) {
  // Paths are gathered first and removed after the search is closed, so the directory does not
  // change while it is being listed.
  std::vector<std::string> Stale;
  WIN32_FIND_DATA Found;
  HANDLE Find = FindFirstFile((extTapeDirectory(Letter) + "\\*.SDL").c_str(), &Found);
  if (Find == INVALID_HANDLE_VALUE)
    return;
  do {
    DWORD Number = 0;
    if (extTapeNumberOfName(Found.cFileName, Number) && Number <= KAVO_EXT_TAPES_PER_DRIVE &&
        !extPendingExists(extTapelibID(Letter) + Number))
      Stale.push_back(extTapeDirectory(Letter) + "\\" + Found.cFileName);
  } while (FindNextFile(Find, &Found));
  FindClose(Find);
  for (const std::string &Path : Stale)
    tableStore().remove(Path);
}

} // namespace vaultdb

// Checks the arguments and reads the source tape before taking the media lock, claims a number and
// makes the pending record under it, and broadcasts once it is released. *TapeID is 0 on the early
// failures and names the new tape on success. The tape's data files are made later, when it is
// opened for writing.
DWORD KavoCreateExternalTape(HWND Window, DWORD *TapeID, const char *Name, const char *Drive, DWORD Quality,
                             DWORD MovieLow, DWORD MovieHigh, DWORD IndexLow, DWORD IndexHigh,
                             DWORD SourceTapeID) {
  if (!TapeID)
    return KAVO_E_MISSING;
  *TapeID = 0;
  if (!Name)
    return KAVO_E_NAME_EMPTY;
  if (DWORD Result = checkName(Name, 256, false, 0))
    return Result;
  char Letter = extDriveLetter(Drive);
  // Covers a missing or invalid drive text, which gives 0, and the letters A and B.
  if (!Letter || Letter < 'C')
    return KAVO_E_BAD_DRIVE_LETTER;
  TapeInfo *Source = nullptr;
  char SourceLetter = 0;
  DWORD SourceNumber = 0;
  // The ID alone decides where the source is read from: an external tape from its medium, anything
  // else through readTapeInfo.
  DWORD Read = splitExtTapeID(SourceTapeID, SourceLetter, SourceNumber)
                   ? _KavoReadExtTapeInfo(Window, SourceTapeID, &Source)
                   : readTapeInfo(Window, SourceTapeID, TapeReadDepth::Full, &Source);
  if (Read != 0 || !Source)
    return KAVO_E_EXT_SOURCE_TAPE;
  // A high half other than 0 means a movie of 4 GiB or more. Source is freed here because this
  // return does not reach the common release below.
  if (MovieHigh != 0) {
    freeTapeInfo(Source);
    return KAVO_E_EXT_MOVIE_TOO_LARGE;
  }
  // The index size is widened before the shift so that its high half survives: MovieLow 1000,
  // IndexHigh 1 and IndexLow 5 give 1000 + 4294967301 = 4294968301 bytes.
  uint64_t Wanted = uint64_t(MovieLow) + (uint64_t(IndexHigh) << 32 | IndexLow);

  DWORD Result = withExtMediaTable(Window, [&](ExtMediaTableInfo *Table) -> DWORD {
    ExtMediaTableInfo Entry{};
    // The drive is read again first, so the mount and version checks below work on its present
    // state and not on an old entry.
    if (rehashExtDrive(Window, Table, Letter, &Entry, false))
      return KAVO_E_EXT_REHASH;
    if (!Entry.IsMounted)
      return KAVO_E_EXT_NOT_MOUNTED;
    if (compareExtVersion(Entry.Version, ExtLibraryVersion) != 0)
      return KAVO_E_EXT_VERSION;
    MediaInfo Space{};
    if (DWORD Spaced = readExtMediaSpace(Window, Table, Letter, Space))
      return Spaced;
    // A tape that would fill the medium to its last byte is refused too.
    if (Wanted >= uint64_t(Space.FreeBytes))
      return KAVO_E_EXT_NO_SPACE;

    // The search starts at a random number and goes round once, trying each number at most one
    // time. With 100 numbers and a start of 99 the order is 99, 100, 1, 2 and so on.
    std::mt19937 Random(uint32_t(std::chrono::system_clock::now().time_since_epoch().count()));
    DWORD Start = Random() % KAVO_EXT_TAPES_PER_DRIVE + 1;
    DWORD Number = 0;
    std::vector<bool> HasRecordFile = numbersWithRecordFiles(Letter);
    for (DWORD Step = 0; Step < KAVO_EXT_TAPES_PER_DRIVE && !Number; ++Step) {
      DWORD Candidate = (Start - 1 + Step) % KAVO_EXT_TAPES_PER_DRIVE + 1;
      Claim Got = claimNumber(Letter, Candidate, HasRecordFile);
      if (Got == Claim::Failed)
        return KAVO_E_EXT_PENDING;
      if (Got == Claim::Claimed)
        Number = Candidate;
    }
    if (!Number)
      return KAVO_E_EXT_NUMBERS_TAKEN;
    *TapeID = Entry.TapelibID + Number;
    ExtPendingRecord *Pending = createExtPending(*TapeID);
    if (!Pending) {
      // Without its pending record the placeholder would only block the number, so it is removed
      // before the failure is returned.
      tableStore().remove(extTapeFilePath(Letter, Number, "SDL"));
      *TapeID = 0;
      return KAVO_E_EXT_PENDING;
    }
    fillPending(*Pending, *TapeID, Name, Entry.TapelibID, Quality, *Source);
    return KAVO_OK;
  });
  // The operation above reads Source while filling the record, so it is released only now, whether
  // that succeeded or not.
  freeTapeInfo(Source);
  if (Result)
    return Result;
  if (DWORD Posted = _KavoBroadcast(Window, KAVO_BC_TAPE_CREATED, *TapeID)) {
    // Nobody may have heard of the tape: it goes again, number and all.
    releaseExtPending(*TapeID);
    // The number is local to the operation above and is worked out again as the ID less the
    // drive's base.
    tableStore().remove(extTapeFilePath(Letter, *TapeID - extTapelibID(Letter), "SDL"));
    return Posted;
  }
  return KAVO_OK;
}

// On success the caller owns *Info. The play counter is cut to its low byte, so 0x0103 is reported
// as 3.
DWORD KavoGetTapeInfoFromFile(HWND Window, const char *Path, TapeInfo **Info) {
  if (!Path || !Info)
    return KAVO_E_MISSING;
  *Info = nullptr;
  if (DWORD Result = _KavoReadTapeRecordFile(Window, Path, 0, Info))
    return Result;
  (*Info)->PlayCounter &= 0x00FF;
  return KAVO_OK;
}
