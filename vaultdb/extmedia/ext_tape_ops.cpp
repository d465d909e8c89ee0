// Reading, opening, closing, deleting and changing the tapes of removable
// media.
#include "vaultdb/extmedia/ext_tapes.h"

#include "vaultdb/catalogue/name_check.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/extmedia/ext_cache.h"
#include "vaultdb/extmedia/ext_library_file.h"
#include "vaultdb/extmedia/ext_library_ops.h"
#include "vaultdb/extmedia/ext_media_lock.h"
#include "vaultdb/extmedia/ext_pending.h"
#include "vaultdb/extmedia/ext_tape_files.h"
#include "vaultdb/tapes/data_files.h"
#include "vaultdb/tapes/disk_space.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace vaultdb;

namespace {

// The one mode that writes; _KavoOpenExtTape treats every other value as reading.
constexpr DWORD OpenForWriting = 1;

DWORD libraryBase(char Letter) { return extTapelibID(Letter); }

// Stops at Max when the field has no terminator; the extra zeroed byte ends the copy. The caller
// owns the result, which is null when out of memory.
char *heapText(const char *Text, size_t Max) {
  size_t Length = strnlen(Text, Max);
  char *Copy = static_cast<char *>(std::calloc(Length + 1, 1));
  if (Copy)
    std::memcpy(Copy, Text, Length);
  return Copy;
}

// The drive's entry, read under the lock; 13016 when it is not mounted.
DWORD mountedEntry(HWND Window, char Letter, ExtMediaTableInfo &Entry) {
  return withExtMediaTable(Window, [&](ExtMediaTableInfo *Table) -> DWORD {
    // Copied out so that the caller can use it after the lock is released; the mount state may
    // change from then on.
    Entry = extEntry(Table, Letter);
    return Entry.IsMounted ? DWORD(KAVO_OK) : DWORD(KAVO_E_EXT_NOT_MOUNTED);
  });
}

// A cached index made for an earlier tape of the same number must never be
// read as this tape's.
void dropCachedIndex(char Letter, DWORD Number) {
  std::string CachePath;
  if (extCacheFilePath(Letter, Number, CachePath) == 0 && tableStore().exists(CachePath))
    tableStore().remove(CachePath);
}

// Turns the pending record made at creation into an open tape: takes the mapping, copies its
// fields, creates the data files and only then sets *Out. Any failure after the mapping was taken
// gives it back, so the opening can be tried again.
DWORD openForWriting(HWND Window, DWORD TapeID, char Letter, DWORD Number, TapeInfo **Out) {
  KavoMappedView Mapping{};
  // The placeholder is tested first, so a missing file leaves the mapping in the table instead of
  // taking it and losing it.
  if (!tableStore().exists(extTapeFilePath(Letter, Number, "SDL")) || !takeExtPending(TapeID, Mapping))
    return KAVO_E_EXT_PLACEHOLDER;
  // The reference points into the mapped view and is good only while Mapping stays mapped.
  const auto &Pending = *static_cast<const ExtPendingRecord *>(Mapping.View);
  TapeInfo *Tape = newBlankTapeInfo();
  if (!Tape) {
    returnExtPending(TapeID, Mapping);
    return KAVO_E_NO_MEMORY;
  }
  auto fail = [&](DWORD Result) {
    // The tape stays pending: the mapping goes back to the table, and the
    // files made so far go.
    Tape->PendingMapping = KavoMappedView{};
    // Files are closed before they are removed, and both happen before freeTapeInfo, which ends
    // the use of the entries and their paths.
    for (KavoDataFile *Head : {Tape->MovieFiles, Tape->IndexFiles})
      for (KavoDataFile *Entry = Head; Entry; Entry = Entry->Next) {
        closeDataFile(*Entry);
        tableStore().remove(Entry->Path);
      }
    freeTapeInfo(Tape);
    returnExtPending(TapeID, Mapping);
    return Result;
  };
  Tape->ID = TapeID;
  Tape->Name = heapText(Pending.Name, sizeof(Pending.Name));
  Tape->Creator = heapText(Pending.Creator, sizeof(Pending.Creator));
  Tape->Caption = heapText(Pending.Caption, sizeof(Pending.Caption));
  Tape->Memo = heapText(Pending.Memo, sizeof(Pending.Memo));
  // One test covers the four copies; the ones that did succeed are released with the tape.
  if (!Tape->Name || !Tape->Creator || !Tape->Caption || !Tape->Memo)
    return fail(KAVO_E_NO_MEMORY);
  Tape->Type = Pending.Type;
  Tape->libID = libraryBase(Letter);
  Tape->BestIndex = Pending.BestIndex;
  Tape->RecordDate = Pending.RecordDate;
  Tape->Length = Pending.Length;
  Tape->Quality = Pending.Quality;
  Tape->Channel = Pending.Channel;
  // The tape carries status 3 while it is being written; _KavoCloseExtTape sets it to 0 before the
  // record file is written.
  Tape->Status = 3;
  Tape->IsLocal = 0;
  // From here the tape holds the mapping, and freeTapeInfo would release it. That is why fail
  // clears this field before giving the mapping back to the table.
  Tape->PendingMapping = Mapping;
  if (Tape->Type != 0)
    return fail(KAVO_E_BAD_TAPE_TYPE);
  KavoDataFile *Entry = nullptr;
  if (DWORD Result = _KavoCreateTapeDataFile(Window, Tape, 3, &Entry))
    return fail(Result);
  // If this second file cannot be made, fail also removes the one created just before.
  if (DWORD Result = _KavoCreateTapeDataFile(Window, Tape, 4, &Entry))
    return fail(Result);
  dropCachedIndex(Letter, Number);
  Tape->OpenMode = OpenForWriting;
  Tape->CurrentMovieFile = Tape->MovieFiles;
  Tape->CurrentIndexFile = Tape->IndexFiles;
  Tape->OpenTime = Tape->LastFlushTime = Tape->OpenCheckTime = nowSeconds();
  // Free space that cannot be read does not stop the opening; MediumFree then keeps its initial
  // value.
  int64_t Free = 0;
  if (_KavoExtMediumFree(Window, Letter, Free) == 0)
    Tape->MediumFree = Free;
  *Out = Tape;
  return KAVO_OK;
}

// Chains the pieces, each with its size as its data.
bool chainPieces(const std::vector<ExtPiece> &Pieces, KavoDataFile *&Head, int64_t &Total) {
  // Total is the sum of the sizes, so pieces of 100 and 50 bytes give 150. When memory runs out
  // the entries chained so far stay in Head, and the caller frees them with the tape.
  Total = 0;
  for (const ExtPiece &Piece : Pieces) {
    KavoDataFile *Entry = newDataFile(Piece.Path);
    if (!Entry)
      return false;
    Entry->DataBytes = Entry->FileBytes = int64_t(Piece.Size);
    appendDataFile(Head, Entry);
    Total += int64_t(Piece.Size);
  }
  return true;
}

// Reads the record first, then settles the list of pieces, chains them and opens the first of each
// chain. The tape is freed on every failure, and *Out is set only at the end.
DWORD openForReading(HWND Window, DWORD TapeID, char Letter, DWORD Number, bool UseCache,
                     const ExtMediaTableInfo &Entry, TapeInfo **Out) {
  TapeInfo *Tape = nullptr;
  if (DWORD Result = _KavoReadExtTapeInfo(Window, TapeID, &Tape))
    return Result;
  auto fail = [&](DWORD Result) {
    freeTapeInfo(Tape);
    return Result;
  };
  // _KavoReadExtTapeInfo sets status 9 when the movie, index or companion file is missing, so such
  // a tape is refused here even if its index is in the cache.
  if (Tape->Status != 0)
    return fail(KAVO_E_TAPE_BAD_STATUS);
  // Only tests that the record file can still be opened; the file is not kept.
  if (!openDbFile(extTapeFilePath(Letter, Number, "SDB"), OpenRead))
    return fail(KAVO_E_RECORD_FILE_OPEN);
  if (UseCache) {
    DWORD Cached = withExtMediaTable(Window, [&](ExtMediaTableInfo *) { return buildExtIndexCache(Entry, Letter, Number); });
    // Other failures to build the cache are passed over, because gatherExtPieces falls back to the
    // index on the medium.
    if (Cached == KAVO_E_CACHE_DIRECTORY)
      return fail(Cached);
  }
  std::vector<ExtPiece> Movie, Index;
  if (DWORD Result = gatherExtPieces(Letter, Number, UseCache, Movie, Index))
    return fail(Result);
  if (!chainPieces(Movie, Tape->MovieFiles, Tape->assignedTotalMovieSize) ||
      !chainPieces(Index, Tape->IndexFiles, Tape->assignedTotalIndexInfoSize))
    return fail(KAVO_E_NO_MEMORY);
  // Just the first piece of each chain is opened, and an empty chain is allowed.
  for (KavoDataFile *First : {Tape->MovieFiles, Tape->IndexFiles})
    if (First && !openDataFileEntry(*First, DataOpen::Read))
      return fail(KAVO_E_DATA_FILE_OPEN);
  Tape->OpenMode = 0;
  Tape->CurrentMovieFile = Tape->MovieFiles;
  Tape->CurrentIndexFile = Tape->IndexFiles;
  Tape->OpenTime = Tape->LastFlushTime = Tape->OpenCheckTime = nowSeconds();
  *Out = Tape;
  return KAVO_OK;
}

// The checks every change of an external tape starts with: the tape's
// record file and its version.
DWORD changeableTape(HWND Window, DWORD TapeID, char &Letter, DWORD &Number) {
  if (!splitExtTapeID(TapeID, Letter, Number))
    return KAVO_E_BAD_TAPE_ID;
  TapeInfo *Tape = nullptr;
  if (DWORD Result = _KavoReadExtTapeInfo(Window, TapeID, &Tape))
    return Result;
  // The version is compared before the tape is freed, since it is part of it.
  bool Current = compareExtVersion(Tape->Version, ExtLibraryVersion) == 0;
  freeTapeInfo(Tape);
  return Current ? DWORD(KAVO_OK) : DWORD(KAVO_E_EXT_VERSION);
}

// Writes exactly Width characters: "ABC" in a width of 256 becomes three letters and 253 spaces,
// and longer text is cut. Block must already reach At + Width.
void putPadded(std::string &Block, size_t At, const std::string &Text, size_t Width) {
  std::memset(&Block[At], ' ', Width);
  std::memcpy(&Block[At], Text.data(), Text.size() < Width ? Text.size() : Width);
}

// Rewrites Block[At, At + Width) of the tape's record file with Edit.
template <typename EditFn> DWORD rewriteRecord(char Letter, DWORD Number, EditFn &&Edit) {
  std::string Path = extTapeFilePath(Letter, Number, "SDB");
  std::string Block;
  if (DWORD Result = readRecordBlock(Path, Block))
    return Result;
  // The edit overwrites columns of the block in memory; when the read failed, the file has not
  // been touched.
  Edit(Block);
  return writeRecordBlock(Path, Block);
}

} // namespace

DWORD _KavoReadExtTapeInfo(HWND Window, DWORD TapeID, TapeInfo **Out) {
  if (!Out)
    return KAVO_E_MISSING;
  *Out = nullptr;
  char Letter = 0;
  DWORD Number = 0;
  if (!splitExtTapeID(TapeID, Letter, Number))
    return KAVO_E_BAD_TAPE_ID;
  TapeInfo *Tape = nullptr;
  std::string RecordPath = extTapeFilePath(Letter, Number, "SDB");
  if (DWORD Result = _KavoReadTapeRecordFile(Window, RecordPath.c_str(), libraryBase(Letter), &Tape))
    return Result;
  // ID and library follow the drive the medium is in now, so the same medium under another letter
  // gives its tapes other IDs.
  Tape->ID = TapeID;
  Tape->libID = libraryBase(Letter);
  Tape->IsLocal = 0;
  // A missing file does not fail the call. The tape is returned with status 9, so it can still be
  // shown or deleted.
  for (const char *Extension : {"SCX", "SSX", "MPG"})
    if (!tableStore().exists(extTapeFilePath(Letter, Number, Extension)))
      Tape->Status = 9;
  *Out = Tape;
  return KAVO_OK;
}

// Checks the ID and that the drive is mounted, then hands over to the reading or writing path.
// CacheFlag matters only for reading. On success the caller owns the tape and ends it with
// _KavoCloseExtTape.
DWORD _KavoOpenExtTape(HWND Window, DWORD TapeID, DWORD Mode, DWORD CacheFlag, TapeInfo **Out) {
  if (!Out)
    return KAVO_E_MISSING;
  *Out = nullptr;
  char Letter = 0;
  DWORD Number = 0;
  if (!splitExtTapeID(TapeID, Letter, Number))
    return KAVO_E_BAD_TAPE_ID;
  ExtMediaTableInfo Entry{};
  if (DWORD Result = mountedEntry(Window, Letter, Entry))
    return Result;
  if (Mode == OpenForWriting)
    return openForWriting(Window, TapeID, Letter, Number, Out);
  return openForReading(Window, TapeID, Letter, Number, CacheFlag != 0, Entry, Out);
}

// Frees the tape on every path, also when it returns an error, so the caller must not use it
// afterwards.
DWORD _KavoCloseExtTape(HWND Window, TapeInfo *Tape) {
  if (!Tape)
    return KAVO_OK;
  if (Tape->OpenMode != OpenForWriting) {
    freeTapeInfo(Tape);
    return KAVO_OK;
  }
  char Letter = 0;
  DWORD Number = 0;
  if (Tape->Type != 0 || !splitExtTapeID(Tape->ID, Letter, Number)) {
    // The code is worked out before the tape is freed, because it depends on the tape's type.
    DWORD Result = Tape->Type != 0 ? DWORD(KAVO_E_BAD_TAPE_TYPE) : DWORD(KAVO_E_BAD_TAPE_ID);
    freeTapeInfo(Tape);
    return Result;
  }
  _KavoTruncateDataFile(Window, Tape->MovieFiles, 1);
  _KavoTruncateDataFile(Window, Tape->IndexFiles, 1);
  // Sizes and status have to be final before the record file is written, as that file is made from
  // the tape.
  Tape->MovieSize = Tape->MovieBytes;
  Tape->IndexInfoSize = Tape->IndexBytes;
  Tape->Status = 0;
  std::string RecordPath = extTapeFilePath(Letter, Number, "SDB");
  DWORD Result = _KavoWriteTapeRecordFile(Window, RecordPath.c_str(), Tape);
  // The placeholder goes only after the record file is in place, so the number is marked as taken
  // throughout. If the write failed the placeholder stays, and deleteStalePlaceholders can clear
  // it later.
  if (Result == 0 && !tableStore().remove(extTapeFilePath(Letter, Number, "SDL")))
    Result = KAVO_E_EXT_FILE_DELETE;
  freeTapeInfo(Tape); // releases the pending record
  return Result;
}

DWORD _KavoDeleteExtTape(HWND Window, DWORD TapeID) {
  char Letter = 0;
  DWORD Number = 0;
  if (DWORD Result = changeableTape(Window, TapeID, Letter, Number))
    return Result;
  // The record file goes first, because a tape exists exactly as long as it does. If it cannot be
  // removed, the other files are left alone and the tape stays whole.
  if (!tableStore().remove(extTapeFilePath(Letter, Number, "SDB")))
    return KAVO_E_EXT_FILE_DELETE;
  // Results are not looked at: some of these files may not exist, and without its record file the
  // tape is gone already.
  for (const char *Extension : {"SDL", "MPG", "SSX", "SCX"})
    tableStore().remove(extTapeFilePath(Letter, Number, Extension));
  releaseExtPending(TapeID);
  dropCachedIndex(Letter, Number);
  // An error from the broadcast is returned although the files are already deleted, so a result
  // other than 0 does not mean that the tape still exists.
  return _KavoBroadcast(Window, KAVO_BC_TAPE_DELETED, TapeID);
}

DWORD _KavoSetExtTapeName(HWND Window, DWORD TapeID, const char *Name) {
  if (!Name)
    return KAVO_E_NAME_EMPTY;
  char Letter = 0;
  DWORD Number = 0;
  if (DWORD Result = changeableTape(Window, TapeID, Letter, Number))
    return Result;
  if (DWORD Result = checkName(Name, 256, false, 0))
    return Result;
  std::string Text = Name;
  return rewriteRecord(Letter, Number, [&](std::string &Block) {
    char Length[8];
    // The length is stored as three digits without a terminator, so "Tape" gives "004" in front of
    // the padded name.
    std::snprintf(Length, sizeof(Length), "%03u", unsigned(Text.size()));
    std::memcpy(&Block[RecordFileColumn::TapeNameLength], Length, 3);
    putPadded(Block, RecordFileColumn::TapeName, Text, 256);
  });
}

DWORD _KavoSetExtTapeMemo(HWND Window, DWORD TapeID, const char *Memo) {
  // A null memo clears the stored one, just like an empty text.
  std::string Text = Memo ? Memo : "";
  char Letter = 0;
  DWORD Number = 0;
  if (DWORD Result = changeableTape(Window, TapeID, Letter, Number))
    return Result;
  // Tested before the rewrite, because putPadded would cut a longer text while the length field
  // still gave the full size.
  if (Text.size() > RecordFileMemoMax)
    return KAVO_E_EXT_MEMO_LONG;
  return rewriteRecord(Letter, Number, [&](std::string &Block) {
    char Length[8];
    // A memo of 12 characters is stored with the length "0012"; the count is in bytes, not in
    // displayed characters.
    std::snprintf(Length, sizeof(Length), "%04u", unsigned(Text.size()));
    std::memcpy(&Block[RecordFileColumn::MemoLength], Length, 4);
    Block[RecordFileColumn::MemoLength + 4] = ':';
    putPadded(Block, RecordFileColumn::Memo, Text, RecordFileMemoMax);
    // The separator after the memo and the line end are written again with it, so the tail of the
    // record has its fixed form whatever the block held before.
    Block[RecordFileColumn::MemoEnd] = ':';
    Block[RecordFileRecordSize - 2] = '\r';
    Block[RecordFileRecordSize - 1] = '\n';
  });
}

DWORD _KavoSetExtTapeLength(HWND Window, DWORD TapeID, DWORD Length) {
  char Letter = 0;
  DWORD Number = 0;
  if (DWORD Result = changeableTape(Window, TapeID, Letter, Number))
    return Result;
  return rewriteRecord(Letter, Number, [&](std::string &Block) {
    char Digits[16];
    // The remainder keeps the value within the nine columns: 90 becomes "000000090" and 1234567890
    // becomes "234567890".
    std::snprintf(Digits, sizeof(Digits), "%09u", unsigned(Length % 1000000000u));
    std::memcpy(&Block[RecordFileColumn::Length], Digits, 9);
  });
}

// Takes the media lock itself. FreeBytes is 0 when the lock or the table cannot be had, so the
// result must be checked before a 0 is read as a full medium.
DWORD _KavoExtMediumFree(HWND Window, char Letter, int64_t &FreeBytes) {
  FreeBytes = 0;
  return withExtMediaTable(Window, [&](ExtMediaTableInfo *Table) -> DWORD {
    MediaInfo Space{};
    DWORD Result = readExtMediaSpace(Window, Table, Letter, Space);
    FreeBytes = Space.FreeBytes;
    return Result;
  });
}
