/*
 * Resolves a tape or cabinet ID to what is stored about it elsewhere: folder, capsule, file name
 * or path. The tape lookups read the tape record first and use its folder and capsule IDs as the
 * key for the folder table or the capsule list. Reference lists are split into numbers, converted
 * in a local vector and joined again, so a failed conversion leaves the caller's text as it was.
 * Some lookups hold a table lock while they read; the path and file lookups take none here.
 * Results are passed back as codes, with 0 for success.
 */
#include "vaultdb/catalogue/tape_locations.h"

#include "vaultdb/catalogue/cabinet_table.h"
#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/vaultdb.h"
#include "vaultdb/kavo_codes.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>
#include <vector>

namespace vaultdb {

// Tape IDs count from 1 and the index from 0, so ID 1 is looked up in entry 0. The range check has
// to come first because the ID becomes the subscript.
DWORD tapeSlotUsed(uint32_t TapeID) {
  if (TapeID == 0 || TapeID > TapeSlotCount)
    return KAVO_E_BAD_TAPE_ID;
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  TapeTableHeader Header;
  if (DWORD Result = readTapeTableHeader(Header))
    return Result;
  return Header.Index[TapeID - 1] == TapeIndexFree ? KAVO_E_TAPE_UNUSED : KAVO_OK;
}

// Both outputs are set only after the tape and the folder have been read, so a failure leaves them
// unchanged.
DWORD tapeFolderFlags(uint32_t TapeID, uint32_t &Status, uint32_t &IsReadOnly) {
  TapeFields Tape;
  if (DWORD Result = readTapeRecord(TapeID, Tape))
    return Result;
  FolderRecord Folder;
  if (DWORD Result = readFolderRecord(uint32_t(Tape.FolderID), Folder))
    return Result;
  Status = uint32_t(Folder.Status);
  IsReadOnly = uint32_t(Folder.IsReadOnly);
  return KAVO_OK;
}

bool isDatabaseFile(const std::string &Path) {
  size_t Dot = Path.rfind('.');
  // A backslash behind the last dot means the dot belongs to a directory: "D:\a.svd\tape" has no
  // extension and gives false.
  if (Dot == std::string::npos || Path.find('\\', Dot) != std::string::npos)
    return false;
  const char *Extension = Path.c_str() + Dot + 1;
  return strcasecmp(Extension, "SVD") == 0 || strcasecmp(Extension, "SDB") == 0;
}

bool isValidGenreCode(uint32_t Code) { return Code <= 0x10000 || Code == 99999; }

DWORD cabinetFolder(uint32_t CentralID, uint32_t &FolderID) {
  TableLockGuard Lock(LockTapelib);
  if (!Lock.Taken())
    return KAVO_E_LOCK_TIMEOUT;
  CabinetRecord Record;
  if (DWORD Result = readCentralCabinet(CentralID, Record))
    return Result;
  FolderID = uint32_t(Record.FolderID);
  return KAVO_OK;
}

DWORD cabinetNumber(uint32_t CentralID, uint32_t &Number) {
  TableLockGuard Lock(LockTapelib);
  if (!Lock.Taken())
    return KAVO_E_LOCK_TIMEOUT;
  CabinetRecord Record;
  if (DWORD Result = readCentralCabinet(CentralID, Record))
    return Result;
  Number = uint32_t(Record.Number);
  return KAVO_OK;
}

static constexpr size_t ReferenceListMax = 1024;

// The numbers of a list up to its end or its first 0; a leading ':' is
// passed over. False when a piece is not a number.
static bool splitList(const std::string &List, std::vector<uint32_t> &Numbers) {
  // With "12:7:" and blank fill, the first pass stores 12 and moves From to 3, the second stores 7
  // and moves it to 5, and the blank piece then ends the loop. An empty piece, as in "12::7", ends
  // the list in the same way.
  Numbers.clear();
  std::string_view Text(List.data(), std::min(List.size(), ReferenceListMax));
  size_t From = !Text.empty() && Text[0] == ':' ? 1 : 0;
  while (From < Text.size()) {
    size_t End = Text.find(':', From);
    if (End == std::string_view::npos)
      End = Text.size();
    std::string_view Piece = Text.substr(From, End - From);
    size_t Last = Piece.find_last_not_of(' ');
    if (Last == std::string_view::npos)
      break; // the blank fill after the list
    Piece = Piece.substr(0, Last + 1);
    uint32_t Value = 0;
    auto [Ptr, Error] = std::from_chars(Piece.data(), Piece.data() + Piece.size(), Value);
    // from_chars stops quietly at the first character that is no digit, so "12x" would pass as 12
    // without the pointer comparison. A value too large for 32 bits is reported through Error.
    if (Error != std::errc() || Ptr != Piece.data() + Piece.size())
      return false;
    if (Value == 0)
      break;
    Numbers.push_back(Value);
    From = End + 1;
  }
  return true;
}

static DWORD joinList(const std::vector<uint32_t> &Numbers, std::string &List) {
  std::string Joined;
  for (uint32_t N : Numbers)
    Joined += std::to_string(N) + ":";
  // IDs can gain digits in the conversion, so a list that fitted before may not fit now. This must
  // be tested before the resize, which would cut the text silently. The numbers 12 and 7 give
  // "12:7:" and 1019 blanks.
  if (Joined.size() > ReferenceListMax)
    return KAVO_E_TABLE_DAMAGED;
  Joined.resize(ReferenceListMax, ' ');
  List = std::move(Joined);
  return KAVO_OK;
}

DWORD tapeIDsToCapsuleIDs(std::string &List) {
  std::vector<uint32_t> Numbers;
  if (!splitList(List, Numbers))
    return KAVO_E_TABLE_DAMAGED;
  for (uint32_t &N : Numbers) {
    TapeFields Tape;
    if (DWORD Result = readTapeRecord(N, Tape))
      return Result;
    N = uint32_t(Tape.VideoCapsuleID);
  }
  return joinList(Numbers, List);
}

DWORD capsuleIDsToTapeIDs(std::string &List, uint32_t FolderID) {
  std::vector<uint32_t> Numbers;
  if (!splitList(List, Numbers))
    return KAVO_E_TABLE_DAMAGED;
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  // An empty list needs no walk, but it still comes back as 1024 blanks.
  if (Numbers.empty())
    return joinList(Numbers, List);
  TapeTableHeader Header;
  if (DWORD Result = readTapeTableHeader(Header))
    return Result;
  // One walk finds the tape of every capsule of the folder; the first tape
  // of a capsule counts.
  std::map<uint32_t, uint32_t> TapeOfCapsule;
  // The map is keyed by capsule ID alone, so tapes of other folders must be filtered out or one
  // with the same capsule number could take the entry. emplace keeps an existing entry, which is
  // what makes the first tape count.
  if (DWORD Result = walkTapeRecords(Header, [&](uint32_t Id, const KavoTapeRecord &Raw) {
        TapeFields Tape;
        if (decodeRawTapeRecord(Raw, Tape) && uint32_t(Tape.FolderID) == FolderID)
          TapeOfCapsule.emplace(uint32_t(Tape.VideoCapsuleID), Id);
        return true;
      }))
    return Result;
  for (uint32_t &N : Numbers) {
    auto Found = TapeOfCapsule.find(N);
    if (Found == TapeOfCapsule.end())
      return KAVO_E_TAPE_UNUSED;
    N = Found->second;
  }
  return joinList(Numbers, List);
}

DWORD tapeFilePath(uint32_t TapeID, std::string_view Extension, std::string &Path) {
  TapeFields Tape;
  if (DWORD Result = readTapeRecord(TapeID, Tape))
    return Result;
  return capsuleFilePath(uint32_t(Tape.FolderID), uint32_t(Tape.VideoCapsuleID), Extension, Path);
}

DWORD tapeCapsuleFileName(uint32_t TapeID, std::string &Name, uint16_t &ReferenceCount) {
  TapeFields Tape;
  if (DWORD Result = readTapeRecord(TapeID, Tape))
    return Result;
  CapsuleEntry Entry;
  if (DWORD Result = readCapsuleEntry(uint32_t(Tape.FolderID), uint32_t(Tape.VideoCapsuleID), Entry))
    return Result;
  Name = Entry.FileName;
  ReferenceCount = uint16_t(Entry.ReferenceCount);
  return KAVO_OK;
}

DWORD tapeRecordFileCopy(uint32_t TapeID, std::string &Text) {
  std::string Path;
  if (DWORD Result = tapeRecordFilePath(TapeID, Path))
    return Result;
  std::string Block;
  if (DWORD Result = readRecordBlock(Path, Block))
    return Result;
  // The block begins with the tape record. substr throws if the block is shorter than that record,
  // so this relies on the length readRecordBlock delivers.
  Text = Block.substr(sizeof(KavoTapeRecord));
  return KAVO_OK;
}

bool listDataHeadFlagged(uint32_t TapeID) {
  std::string Path;
  if (tapeFilePath(TapeID, "SPB", Path) != 0)
    return true;
  auto File = openDbFile(Path, OpenRead);
  uint8_t Head[16];
  if (!File || !File->readExact(0, Head, sizeof Head))
    return true;
  // Both values are stored low byte first: 02 00 in bytes 4 and 5 with 00 00 in bytes 6 and 7
  // gives true.
  uint16_t Kind = uint16_t(Head[4] | Head[5] << 8), Beside = uint16_t(Head[6] | Head[7] << 8);
  return Kind == 2 && Beside == 0;
}

// A malformed list gives the same code as a list without a match, and TapeID is then 0.
DWORD firstListDataTape(const std::string &List, uint32_t &TapeID) {
  TapeID = 0;
  std::vector<uint32_t> Numbers;
  if (!splitList(List, Numbers))
    return KAVO_E_NO_LIST_DATA_TAPE;
  for (uint32_t Id : Numbers) {
    TapeFields Tape;
    // An unreadable tape is passed over instead of ending the search. The type is tested before
    // the head, so files are opened for list data tapes only.
    if (readTapeRecord(Id, Tape) != 0 || Tape.Type != 1 || listDataHeadFlagged(Id))
      continue;
    TapeID = Id;
    return KAVO_OK;
  }
  return KAVO_E_NO_LIST_DATA_TAPE;
}

} // namespace vaultdb

using namespace vaultdb;

DWORD _KavoReadTapeExtData(HWND, DWORD TapeID, std::string &Memo, std::string &FileName, uint16_t &ReferenceCount) {
  if (DWORD Result = readTapeMemo(TapeID, Memo))
    return Result;
  if (DWORD Result = tapeCapsuleFileName(TapeID, FileName, ReferenceCount))
    return Result;
  if (FileName.size() > 1026)
    FileName.resize(1026);
  return KAVO_OK;
}

DWORD KavoGetMovieFilePath(HWND, DWORD TapeID, char **Path) {
  if (!Path)
    return KAVO_E_MISSING;
  if (DWORD Result = tapeSlotUsed(TapeID))
    return Result;
  TapeFields Tape;
  if (DWORD Result = readTapeRecord(TapeID, Tape))
    return Result;
  if (Tape.Type != 0 && Tape.Type != 1)
    return KAVO_E_BAD_TAPE_TYPE;
  std::string Text;
  if (DWORD Result = capsuleFilePath(uint32_t(Tape.FolderID), uint32_t(Tape.VideoCapsuleID),
                                     Tape.Type == 0 ? "MPG" : "SPB", Text))
    return Result;
  // The caller owns this copy and returns it through KavoFreeMovieFilePath, which uses free, so it
  // must come from malloc. The extra byte holds the terminating zero.
  char *Copy = static_cast<char *>(std::malloc(Text.size() + 1));
  if (!Copy)
    return KAVO_E_NO_MEMORY;
  std::memcpy(Copy, Text.c_str(), Text.size() + 1);
  *Path = Copy;
  return KAVO_OK;
}

// A null Path is accepted, since free ignores it.
DWORD KavoFreeMovieFilePath(HWND, char *Path) {
  std::free(Path);
  return KAVO_OK;
}
