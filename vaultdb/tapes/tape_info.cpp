/*
 * Converts stored tape records into heap-allocated TapeInfo records and back, and frees them. The
 * exported readers go through lockedRead, which holds the tape lock while readTapeInfo works and
 * releases it before checking for a dead writer. readTapeInfo routes by ID: server and
 * removable-medium tapes go to their own readers, while a local tape is decoded from the table
 * into a blank record. Only a full read adds the memo and the reference list. Each TapeInfo owns
 * its texts, file chains and handles, so it must end in freeTapeInfo.
 */
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_writers.h"

#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/core/kavo_ids.h"
#include "vaultdb/core/platform.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/data_files.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_forward.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/vaultdb.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace vaultdb {

// The open-state times are whole seconds since 1970.
uint32_t nowSeconds() { return uint32_t(tavisk::kernel::unixSecondsNow()); }

char *dupTapeText(std::string_view Text) {
  // The length comes from the view, so Text needs no terminator of its own. The extra byte holds
  // the one added below.
  char *Copy = static_cast<char *>(std::malloc(Text.size() + 1));
  if (!Copy)
    return nullptr;
  std::memcpy(Copy, Text.data(), Text.size());
  Copy[Text.size()] = '\0';
  return Copy;
}

// The new copy is made before the old text is freed. A failed allocation therefore leaves Slot as
// it was, and Text may even point into the old text.
bool setTapeText(char *&Slot, std::string_view Text) {
  char *Copy = dupTapeText(Text);
  if (!Copy)
    return false;
  std::free(Slot);
  Slot = Copy;
  return true;
}

static constexpr KavoVersionInfo TapeInfoVersion = {2, 0, 0, "199909101"};

TapeInfo *newBlankTapeInfo() {
  // Zeroed memory makes every pointer null, so freeTapeInfo can release the record however little
  // of it has been filled.
  TapeInfo *Info = static_cast<TapeInfo *>(std::calloc(1, sizeof(TapeInfo)));
  if (!Info)
    return nullptr;
  Info->IsNeverRead = 1;
  Info->Status = TapeStatusNew;
  Info->Markvis = -1;
  Info->cStatus = '-';
  Info->Version = TapeInfoVersion;
  // The clock is read once, so the three open times start out equal.
  uint32_t Now = nowSeconds();
  Info->OpenTime = Info->LastFlushTime = Info->OpenCheckTime = Now;
  Info->IsLocal = 1;
  Info->OpenFlag = 1;
  Info->Genre = Info->Subgenre = 99999;
  return Info;
}

DWORD tapeInfoFromFields(const TapeFields &F, TapeInfo &Info) {
  Info.ID = uint32_t(F.TapeID);
  Info.Type = uint32_t(F.Type);
  Info.libID = uint32_t(F.TapelibID);
  Info.BestIndex = uint32_t(F.BestScene);
  Info.RecordDate = F.RecDate;
  Info.DeleteDate = F.DeleteDate;
  Info.LastModifiedDate = F.LastModifiedDate;
  Info.MovieSize = F.MovieSize;
  Info.IndexInfoSize = F.IndexSize;
  Info.Length = uint32_t(F.Length);
  // This count is not taken from the tape record; it starts at 0 here, and tapeFieldsFromInfo does
  // not write it back.
  Info.ReadLockClients = 0;
  Info.IsNeverRead = uint32_t(F.NotPlayed);
  Info.Quality = uint32_t(F.Quality);
  Info.Channel = uint16_t(F.Channel);
  Info.WriteProtected = uint32_t(F.ReadOnly);
  Info.Status = uint32_t(F.Status);
  Info.LastPlayedPoint = uint32_t(F.LastPlayed);
  Info.Bookmark = uint32_t(F.Bookmark);
  Info.Markvis = F.Markvis;
  Info.IsDeleteAfterPlayed = uint32_t(F.Delete);
  Info.PlayCounter = uint16_t(F.PlayCounter);
  Info.ReadCounter = uint16_t(F.ReadCounter);
  Info.assignedTotalMovieSize = F.AssignedTotalMovieSize;
  Info.assignedTotalIndexInfoSize = F.AssignedTotalIndexInfoSize;
  Info.cStatus = F.cStatus;
  Info.LastPlayedDate = F.LastPlayedDate;
  Info.FolderID = uint32_t(F.FolderID);
  Info.CabinetID = uint32_t(F.CabinetID);
  Info.VideoCapsuleID = uint32_t(F.VideoCapsuleID);
  // The copy takes as many bytes as Info.UID holds, so F.UID must be at least that large. The last
  // byte is then forced to zero, which ends the text even if the stored field was full.
  std::memcpy(Info.UID, F.UID, sizeof Info.UID);
  Info.UID[sizeof Info.UID - 1] = '\0';
  Info.Genre = F.GenreCode;
  Info.Subgenre = F.SubgenreCode;
  // The chain stops at the first text that cannot be allocated. Info is then partly filled but
  // still valid to free, which tapeInfoFromRecord relies on.
  if (!setTapeText(Info.Name, F.TapeName) || !setTapeText(Info.Creator, F.CreatorName) ||
      !setTapeText(Info.Caption, F.Caption) || !setTapeText(Info.Password, F.TapePassword))
    return KAVO_E_NO_MEMORY;
  return KAVO_OK;
}

// N is the size of the target array, so at most N - 1 characters are kept: with N = 8,
// "ABCDEFGHIJ" becomes "ABCDEFG" and a terminator. A null text is stored as an empty one. Bytes
// after the terminator keep their old content.
template <size_t N> static void copyText(char (&To)[N], const char *From) {
  std::string_view Text = From ? From : "";
  size_t Length = Text.size() < N - 1 ? Text.size() : N - 1;
  std::memcpy(To, Text.data(), Length);
  To[Length] = '\0';
}

// The memo and the reference lists are not carried over, since they live outside the tape record.
// Texts longer than their field are cut by copyText.
void tapeFieldsFromInfo(const TapeInfo &Info, TapeFields &F) {
  F.TapeID = int32_t(Info.ID);
  copyText(F.CreatorName, Info.Creator);
  F.Type = int32_t(Info.Type);
  F.TapelibID = int32_t(Info.libID);
  F.BestScene = int32_t(Info.BestIndex);
  F.RecDate = Info.RecordDate;
  F.DeleteDate = Info.DeleteDate;
  F.LastModifiedDate = Info.LastModifiedDate;
  F.MovieSize = Info.MovieSize;
  F.IndexSize = Info.IndexInfoSize;
  F.Length = int32_t(Info.Length);
  F.NotPlayed = int32_t(Info.IsNeverRead);
  F.Quality = int32_t(Info.Quality);
  copyText(F.Caption, Info.Caption);
  F.Channel = int32_t(Info.Channel);
  F.ReadOnly = int32_t(Info.WriteProtected);
  F.Status = int32_t(Info.Status);
  F.LastPlayed = int32_t(Info.LastPlayedPoint);
  F.Bookmark = int32_t(Info.Bookmark);
  F.Markvis = Info.Markvis;
  F.Delete = int32_t(Info.IsDeleteAfterPlayed);
  copyText(F.TapeName, Info.Name);
  F.PlayCounter = int32_t(Info.PlayCounter);
  F.ReadCounter = int32_t(Info.ReadCounter);
  F.LastPlayedDate = Info.LastPlayedDate;
  copyText(F.TapePassword, Info.Password);
  F.FolderID = int32_t(Info.FolderID);
  F.CabinetID = int32_t(Info.CabinetID);
  F.VideoCapsuleID = int32_t(Info.VideoCapsuleID);
  F.cStatus = Info.cStatus;
  F.AssignedTotalMovieSize = Info.assignedTotalMovieSize;
  F.AssignedTotalIndexInfoSize = Info.assignedTotalIndexInfoSize;
  copyText(F.UID, Info.UID);
  F.GenreCode = Info.Genre;
  F.SubgenreCode = Info.Subgenre;
}

// Walks the Next chain in a loop. CurrentMovieFile and CurrentIndexFile are not freed here,
// because they point into the two file chains.
void freeTapeInfo(TapeInfo *Info) {
  while (Info) {
    freeDataFileChain(Info->MovieFiles);
    freeDataFileChain(Info->IndexFiles);
    for (char *Text : {Info->Name, Info->Creator, Info->ListTapeFileName, Info->Caption, Info->Memo,
                       Info->NormalTapeIDList, Info->ListTapeIDList, Info->Password})
      std::free(Text);
    // Both null (never opened) and INVALID_HANDLE_VALUE (a failed open) mean there is nothing to
    // close.
    if (Info->OpenHandle && Info->OpenHandle != INVALID_HANDLE_VALUE)
      CloseHandle(Info->OpenHandle);
    for (KavoMappedView *Mapping : {&Info->PendingMapping, &Info->PlayingMapping}) {
      if (Mapping->View)
        UnmapViewOfFile(Mapping->View);
      if (Mapping->Mapping && Mapping->Mapping != INVALID_HANDLE_VALUE)
        CloseHandle(Mapping->Mapping);
    }
    // Next must be read before the record holding it is freed.
    TapeInfo *Next = Info->Next;
    std::free(Info);
    Info = Next;
  }
}

DWORD tapeInfoFromRecord(const TapeFields &Fields, TapeInfo **Out) {
  TapeInfo *Info = newBlankTapeInfo();
  if (!Info)
    return KAVO_E_NO_MEMORY;
  if (DWORD Result = tapeInfoFromFields(Fields, *Info)) {
    // Frees the texts already copied as well as the record; Out stays untouched.
    freeTapeInfo(Info);
    return Result;
  }
  *Out = Info;
  return KAVO_OK;
}

// The first Count entries ("n:") of a stored reference text: what follows
// them is not a reference, whatever it reads.
static std::string countedEntries(const char *Stored, int32_t Count) {
  std::string Text(Stored);
  // End is the offset just past the last counted entry. For "12:7:junk" with a count of 2 it moves
  // from 0 to 3 and then 5, giving "12:7:". A count of 0 or less gives an empty text.
  size_t End = 0;
  for (int32_t N = 0; N < Count && End < Text.size(); ++N) {
    // A leading colon does not end an entry, so the first search skips it: ":5:9:" with a count of
    // 1 gives ":5:".
    const size_t Colon = Text.find(':', End == 0 && !Text.empty() && Text[0] == ':' ? 1 : End);
    // The last entry may lack its colon: "4:5" with a count of 2 comes back whole.
    if (Colon == std::string::npos)
      return Text;
    End = Colon + 1;
  }
  return Text.substr(0, End);
}

// The memo from the record file and the reference list from the capsule-list
// entry; the counted capsule numbers are turned into tape IDs. When one of
// them names no tape of the folder the list is handed out empty with a count
// of 0: capsule numbers read as tape IDs would name other tapes. The folder's
// directory and the capsule entry are read once for both: each read opens
// a table file, and opening one costs more than reading it.
static DWORD readFullParts(TapeInfo &Info) {
  // The capsule ID is checked before it is used to look up an entry.
  if (Info.VideoCapsuleID == 0 || Info.VideoCapsuleID > CapsuleSlotCount)
    return KAVO_E_BAD_CAPSULE_ID;
  std::string Directory;
  CapsuleEntry Entry;
  if (DWORD Result = capsuleDirectoryAndEntry(Info.FolderID, Info.VideoCapsuleID, Directory, Entry))
    return Result;
  std::string RecordPath;
  if (DWORD Result = capsuleFilePathIn(Directory, Entry, "SVD", RecordPath))
    return Result;
  RecordFileContent Content;
  if (DWORD Result = readRecordFile(RecordPath, Content))
    return Result;
  std::string &Memo = Content.Memo;
  if (Memo.size() > 4096)
    Memo.resize(4096);
  if (!setTapeText(Info.Memo, Memo))
    return KAVO_E_NO_MEMORY;
  // The conversion below works on this copy.
  std::string List = countedEntries(Entry.References, Entry.ReferenceCount);
  uint16_t Count = uint16_t(Entry.ReferenceCount);
  if (capsuleIDsToTapeIDs(List, Info.FolderID) != 0) {
    List.clear();
    Count = 0;
  }
  // A tape of type 0 gets the IDs of list tapes, any other type those of normal tapes. The counter
  // below must follow the same choice, or it would describe the wrong list.
  char *&Text = Info.Type == 0 ? Info.ListTapeIDList : Info.NormalTapeIDList;
  if (!setTapeText(Text, List))
    return KAVO_E_NO_MEMORY;
  (Info.Type == 0 ? Info.ListTapeIDListCounter : Info.NormalTapeIDListCounter) = Count;
  return KAVO_OK;
}

DWORD readTapeInfo(HWND Window, DWORD TapeID, TapeReadDepth Depth, TapeInfo **Out) {
  if (!Out)
    return KAVO_E_MISSING;
  // The server test must come first: 0x00020005 belongs to server 2 and must not be taken for a
  // local or removable-medium ID.
  if (serverNumberOf(TapeID) != 0)
    return readRemoteTapeInfo(Window, TapeID, Depth == TapeReadDepth::Full, Out);
  if (TapeID == 0 || TapeID > KAVO_LOCAL_TAPE_ID_MAX) {
    char Letter = 0;
    // Outside the local range, an ID is valid only if it maps to a drive. The letter itself is not
    // needed further.
    if (!_KavoTapeIDToDrive(TapeID, &Letter))
      return KAVO_E_BAD_TAPE_ID;
    return readExternalTapeInfo(Window, TapeID, Out);
  }
  TapeFields Fields;
  if (DWORD Result = Depth == TapeReadDepth::Location ? readTapeFields(TapeID, Fields)
                                                       : readUsedTapeFields(TapeID, Fields))
    return Result;
  TapeInfo *Info = nullptr;
  if (DWORD Result = tapeInfoFromRecord(Fields, &Info))
    return Result;
  if (Depth == TapeReadDepth::Full) {
    if (DWORD Result = readFullParts(*Info)) {
      // A failed full read gives back nothing, not even the part that was read.
      freeTapeInfo(Info);
      return Result;
    }
  }
  *Out = Info;
  return KAVO_OK;
}

} // namespace vaultdb

using namespace vaultdb;

static DWORD lockedRead(HWND Window, DWORD TapeID, TapeReadDepth Depth, TapeInfo **Out) {
  if (!Out)
    return KAVO_E_MISSING;
  TapeInfo *Info = nullptr;
  {
    // The block ends the lock before the repair check, which _KavoOpenTapeCore also calls without
    // holding it.
    TableLockGuard Lock(LockTape);
    if (!Lock.Taken())
      return KAVO_E_TAPE_LOCK_TIMEOUT;
    if (DWORD Result = readTapeInfo(Window, TapeID, Depth, &Info))
      return Result;
  }
  // Whoever follows a recording asks for its record: a writer that died is
  // found out here, and the record read again once its tape is repaired.
  if (int64_t(Info->Status) == TapeStatusWriting && serverNumberOf(TapeID) == 0 &&
      repairIfWriterGone(Window, TapeID)) {
    // This record shows the state before the repair, so it is dropped and the read starts over,
    // taking the lock again. It repeats only while repairIfWriterGone reports true.
    freeTapeInfo(Info);
    return lockedRead(Window, TapeID, Depth, Out);
  }
  // Three read handles, two of them players, are stored as 3 * 256 + 2 = 770; the caller sees 2.
  Info->PlayCounter = playersOnly(Info->PlayCounter);
  *Out = Info;
  return KAVO_OK;
}

DWORD KavoGetTapeInfo(HWND Window, DWORD TapeID, TapeInfo **Info) {
  // For a local tape this also needs a valid capsule entry and a readable record file, so it can
  // fail where the light read succeeds.
  return lockedRead(Window, TapeID, TapeReadDepth::Full, Info);
}

DWORD KavoGetTapeInfoLight(HWND Window, DWORD TapeID, TapeInfo **Info) {
  // For a local tape, Memo and both reference lists stay null.
  return lockedRead(Window, TapeID, TapeReadDepth::Light, Info);
}

DWORD KavoFreeTape(HWND, TapeInfo *Info) {
  // Records chained through Next are freed too, so the caller must not free them separately.
  freeTapeInfo(Info);
  return KAVO_OK;
}

// Kept for callers of an older interface: they do nothing.
DWORD KavoCleanUpTape(HWND, ...) { return KAVO_OK; }
DWORD KavoGetTapeArea(HWND, ...) { return KAVO_OK; }
DWORD KavoGetTapeArea2(HWND, ...) { return KAVO_OK; }
DWORD KavoSetTapeDeleteAfterPlayed(HWND, ...) { return KAVO_OK; }
