/*
 * Keeps a folder's capsule list as one fixed-size file, with a header block followed by equal
 * records, so that an ID leads straight to a file offset. The public calls resolve the folder to a
 * path first, then take that folder's mutex, and only then open the file; the static helpers below
 * them expect the mutex to be held already. Adding and removing read the header, change it in
 * memory and write it back under one hold of the mutex. Text from disk passes the same name check
 * on decoding as on encoding, because the names are later joined to paths. The tape functions at
 * the end join tape records to capsule entries and take the tape lock, or expect it, before any
 * list mutex.
 */
#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/catalogue/capsule_places.h"

#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/table_header.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/kavo_codes.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace vaultdb {

// ---------------------------------------------------------------------------
// Record and header formats
// ---------------------------------------------------------------------------

static const FieldSpec CapsuleFieldSpecs[] = {
    KAVO_FIELD(CapsuleEntry, CapsuleID, "VideoCapsuleID", 0, 4, Number, true),
    KAVO_FIELD(CapsuleEntry, FileName, "(sizeof)Filename", 5, 3, TextLength, true),
    KAVO_FIELD(CapsuleEntry, FileName, "Filename", 9, 256, Text, true),
    KAVO_FIELD(CapsuleEntry, ReferenceCount, "ReferenceCount", 266, 4, Number, true),
    KAVO_FIELD(CapsuleEntry, References, "References", 271, 1025, Text, true),
    KAVO_FIELD(CapsuleEntry, TrailerID, "VideoCapsuleID", 5114, 4, Number, false),
};

// 1297 and 5114 bound the '#' filler, which starts after the references (271 + 1025 = 1296, then
// one separator column) and ends where the repeated ID begins. That ID and the CR LF fill columns
// 5114 to 5119, which makes 5120 bytes.
static const RecordLayout CapsuleLayout = {"VideoCapsuleList", CapsuleRecordSize, 1297, 5114, CapsuleFieldSpecs};

const RecordLayout &capsuleRecordLayout() { return CapsuleLayout; }

// The line break is part of the key, so the index characters begin directly behind a match.
static constexpr std::string_view IndexKey = "VideoCapsuleIndex:\r\n";
static constexpr const char *FieldComment = "# VideoCapsuleID:(sizeof)Filename:Filename\r\n";

std::string buildCapsuleListHeader(const CapsuleListHeader &Header) {
  // An index of another length would move everything behind it, so it is refused before any text
  // is built. Callers detect the refusal by comparing the block's size with CapsuleListHeaderSize.
  if (Header.Index.size() != CapsuleSlotCount || Header.CurrentCount > CapsuleSlotCount ||
      Header.PrevCreated > CapsuleSlotCount)
    return {};
  HeaderBuilder Builder;
  Builder.line("# VAULTDBVideoCapsuleList")
      .line("# This file is used for Vidmora and will be modified automaticaly.")
      .line("# You CANNOT edit/remove/rename/move this file.")
      .fileVersion(CapsuleListVersion)
      .counter("CurrentNumVideoCapsule:", Header.CurrentCount, 2)
      .counter("PrevCreateVideoCapsule:", Header.PrevCreated, 2)
      .line("# '-': Not used(empty), 'U': Used")
      .index("VideoCapsuleIndex:", Header.Index);
  std::string Block;
  if (!Builder.finish(CapsuleListHeaderSize, '#', FieldComment, Block))
    return {};
  return Block;
}

// A decimal number of at most four digits after Key, no larger than Max.
static bool headerNumber(std::string_view Block, std::string_view Key, uint32_t Max, uint32_t &Value) {
  return readHeaderNumber(Block, Key, HeaderNumber::Whole, 4, Max, Value);
}

// Header is left untouched unless all three values are found, so a caller's defaults survive a
// damaged block. The index characters themselves are not checked; the code that reads them treats
// whatever is not '-' as used.
DWORD parseCapsuleListHeader(std::string_view Block, CapsuleListHeader &Header) {
  uint32_t Count = 0, Prev = 0;
  if (!headerNumber(Block, "CurrentNumVideoCapsule:", CapsuleSlotCount, Count) ||
      !headerNumber(Block, "PrevCreateVideoCapsule:", CapsuleSlotCount, Prev))
    return KAVO_E_CAPSULE_LIST_DAMAGED;
  size_t At = Block.find(IndexKey);
  // A match counts only at the start of the block or of a line. One in the middle of a line is
  // passed over and the search goes on one character later.
  while (At != std::string_view::npos && At != 0 && Block[At - 1] != '\n')
    At = Block.find(IndexKey, At + 1);
  // The npos test has to come first, as the subtraction is meaningful only for a real match. The
  // match lies wholly inside Block, so the unsigned difference cannot wrap.
  if (At == std::string_view::npos || Block.size() - (At + IndexKey.size()) < CapsuleSlotCount)
    return KAVO_E_CAPSULE_LIST_DAMAGED;
  Header.CurrentCount = Count;
  Header.PrevCreated = Prev;
  Header.Index.assign(Block.substr(At + IndexKey.size(), CapsuleSlotCount));
  return KAVO_OK;
}

// Splits the name into a stem and its last four characters: "0001.SVD" gives "0001" and ".SVD".
// The extension is compared without case, and an empty name fails on length, so callers that allow
// blank records test for emptiness themselves.
bool isCapsuleFileName(std::string_view Name) {
  // The list is a file anyone with the folder can edit, and the name is
  // joined to the folder's path to find, rewrite and delete files: a
  // separator, a drive or a dot-only stem would reach outside the folder.
  if (Name.size() <= 4 || Name.size() > CapsuleFileNameMax)
    return false;
  for (unsigned char C : Name)
    if (C < 0x20 || C == '\\' || C == '/' || C == ':')
      return false;
  std::string_view Stem = Name.substr(0, Name.size() - 4), Extension = Name.substr(Name.size() - 4);
  // "...SVD" splits into ".." and ".SVD"; a stem made of dots alone would name a directory once
  // the extension is exchanged or cut off.
  if (Stem.find_first_not_of('.') == std::string_view::npos)
    return false;
  static constexpr char Svd[] = ".svd";
  for (size_t I = 0; I < 4; ++I)
    if (std::tolower(static_cast<unsigned char>(Extension[I])) != Svd[I])
      return false;
  return true;
}

// A FileName or References array without a terminating NUL is refused as well: strnlen then
// returns the array size, which is one more than the permitted maximum.
bool encodeCapsuleRecord(const CapsuleEntry &Entry, std::string &Record) {
  // The codec would cut a long text at its width; a cut file name or
  // reference list names other files and capsules, so it is refused here.
  if (strnlen(Entry.FileName, sizeof Entry.FileName) > CapsuleFileNameMax ||
      (Entry.FileName[0] != '\0' && !isCapsuleFileName(Entry.FileName)) ||
      strnlen(Entry.References, sizeof Entry.References) > CapsuleReferenceMax)
    return false;
  // The ID is repeated at the end of the record from a copy, so the caller's TrailerID is neither
  // trusted nor changed.
  CapsuleEntry Copy = Entry;
  Copy.TrailerID = Entry.CapsuleID;
  // formatRecord writes through a bare pointer, so the buffer must have its full 5120 bytes
  // beforehand.
  Record.assign(CapsuleRecordSize, ' ');
  return formatRecord(CapsuleLayout, &Copy, Record.data());
}

// An empty file name is accepted, since that is how a blank record reads. Entry is assigned only
// when every check has passed, so on false the caller's value is as it was.
bool decodeCapsuleRecord(std::string_view Record, CapsuleEntry &Entry) {
  if (Record.size() != CapsuleRecordSize)
    return false;
  CapsuleEntry Decoded;
  if (!parseRecord(CapsuleLayout, Record, &Decoded))
    return false;
  if (Decoded.FileName[0] != '\0' && !isCapsuleFileName(Decoded.FileName))
    return false; // a damaged entry: its name is not a record file of the folder
  Entry = Decoded;
  return true;
}

// PrevCreated is an ID counted from 1 while positions count from 0, so using it as a position
// starts the search just behind the last slot given out. With "UU-UU", PrevCreated 4 and WrapFrom
// 0, position 4 is used, the second pass covers 0 to 3 and the result is 2, which is ID 3.
int searchFreeSlot(std::string_view Index, uint32_t PrevCreated, uint32_t WrapFrom) {
  size_t Start = PrevCreated < Index.size() ? PrevCreated : Index.size();
  size_t At = Index.find(CapsuleIndexFree, Start);
  if (At != std::string_view::npos)
    return int(At);
  // Nothing lies between the wrap point and the start, so the first pass has already seen all
  // there is. The test also keeps the length in the next step from wrapping below zero.
  if (WrapFrom >= Start)
    return -1;
  // The position found is relative to the cut piece, so WrapFrom is added back.
  At = Index.substr(WrapFrom, Start - WrapFrom).find(CapsuleIndexFree);
  return At == std::string_view::npos ? -1 : int(WrapFrom + At);
}

// ---------------------------------------------------------------------------
// Paths and the folder mutex
// ---------------------------------------------------------------------------

DWORD folderDirectory(uint32_t FolderID, std::string &Directory) {
  if (FolderID == 0) {
    Directory = dbPaths().Root;
    return Directory.empty() ? KAVO_E_DB_DIRECTORY : KAVO_OK;
  }
  if (FolderID > FolderSlotCount)
    return KAVO_E_BAD_FOLDER_ID;
  FolderRecord Record;
  if (DWORD Result = readFolderRecord(FolderID, Record))
    return Result;
  // A record can be read without error and still describe no folder; ID 0 marks that case.
  if (Record.FolderID == 0)
    return KAVO_E_BAD_FOLDER_ID;
  return folderPath(Record, Directory);
}

// The one place where the list's path is put together, so callers that start from a folder ID and
// those that bring a directory open the same file.
static std::string capsuleListIn(const std::string &Directory) {
  return Directory + "\\VAULTDB\\" + CapsuleListFileName;
}

DWORD capsuleListPath(uint32_t FolderID, std::string &Path) {
  std::string Directory;
  if (DWORD Result = folderDirectory(FolderID, Directory))
    return Result;
  Path = capsuleListIn(Directory);
  return KAVO_OK;
}

// Folders 0 and 1 both map to index 0 and folder 2 to index 1. The constructor does not throw on a
// timeout, so the caller must test Result() before it touches the list.
CapsuleListLock::CapsuleListLock(uint32_t FolderID) : m_Index(FolderID == 0 ? 0 : int(FolderID) - 1) {
  CKavoMutex *Mutex = capsuleListMutex(m_Index);
  if (!Mutex || !Mutex->IsCreated()) {
    // The set-up makes the mutexes; a caller that runs before it (or after
    // a failed one) makes them now.
    createTableLocks();
    Mutex = capsuleListMutex(m_Index);
  }
  // The order of the tests matters: Lock is called only on a mutex that exists and was created.
  // Any failure on the way, not just a timeout, ends in the same code.
  m_Result = Mutex && Mutex->IsCreated() && Mutex->Lock(TableLockWaitMs) ? DWORD(KAVO_OK) : DWORD(KAVO_E_LOCK_TIMEOUT);
}

CapsuleListLock::~CapsuleListLock() {
  // Only a lock that was really obtained is given back; releasing after a failed wait would
  // unbalance the mutex.
  if (m_Result == KAVO_OK)
    capsuleListMutex(m_Index)->Unlock();
}

// Slot counts from 0, so it is the capsule ID less one. Slot 999 starts at 4096 + 999 * 5120 =
// 5118976, and its end, 5124096, equals CapsuleListSize.
static uint64_t recordOffset(uint32_t Slot) { return CapsuleListHeaderSize + uint64_t(Slot) * CapsuleRecordSize; }

// ---------------------------------------------------------------------------
// Whole-list operations
// ---------------------------------------------------------------------------

static std::string blankRecord() {
  std::string Record;
  encodeCapsuleRecord(CapsuleEntry{}, Record);
  return Record;
}

// Writes the header and the 1000 blank records into an open file; the caller
// holds the folder's mutex.
static DWORD writeFreshList(TableFile &File) {
  // A default header has count 0, nothing handed out and 1000 free marks, so the first entry added
  // gets ID 1.
  std::string Header = buildCapsuleListHeader(CapsuleListHeader{});
  if (Header.size() != CapsuleListHeaderSize)
    return KAVO_E_CAPSULE_LIST_DAMAGED;
  // One write of the whole file, so that a reader never meets a list whose
  // records are not there yet.
  std::string Blank = blankRecord();
  std::string Whole;
  Whole.reserve(CapsuleListSize);
  Whole = Header;
  for (uint32_t Slot = 0; Slot < CapsuleSlotCount; ++Slot)
    Whole += Blank;
  return File.write(0, Whole.data(), uint32_t(Whole.size())) ? DWORD(KAVO_OK) : DWORD(KAVO_E_CAPSULE_LIST_WRITE);
}

// A list made anew replaces the old one in one step: a kill never leaves a
// folder with a half-written list, or none.
static DWORD createLocked(const std::string &Path) {
  FileReplacement Replacement(Path);
  if (!Replacement.opened())
    return KAVO_E_TABLE_CREATE;
  if (DWORD Result = writeFreshList(Replacement.file()))
    return Result;
  // The commit is reached only after the whole list has been written; each earlier failure returns
  // without it.
  return Replacement.commit() ? DWORD(KAVO_OK) : DWORD(KAVO_E_CAPSULE_LIST_WRITE);
}

DWORD createCapsuleList(uint32_t FolderID) {
  std::string Path;
  if (DWORD Result = capsuleListPath(FolderID, Path))
    return Result;
  // The path was resolved before this point, so the folder table is not read while the list mutex
  // is held. The other calls in this file that start from a folder ID keep the same order.
  CapsuleListLock Lock(FolderID);
  if (Lock.Result())
    return Lock.Result();
  return createLocked(Path);
}

// The caller holds the folder's mutex. The three failures stay apart: the list cannot be opened,
// it is too short or unreadable, or its text does not parse.
static DWORD readHeaderAt(const std::string &Path, CapsuleListHeader &Header) {
  auto File = openDbFile(Path, OpenRead);
  if (!File)
    return KAVO_E_CAPSULE_LIST_OPEN;
  std::string Block(CapsuleListHeaderSize, '\0');
  if (!File->readExact(0, Block.data(), CapsuleListHeaderSize))
    return KAVO_E_CAPSULE_LIST_READ;
  return parseCapsuleListHeader(Block, Header);
}

DWORD ensureCapsuleList(uint32_t FolderID, bool ReadHeader) {
  std::string Path;
  if (DWORD Result = capsuleListPath(FolderID, Path))
    return Result;
  CapsuleListLock Lock(FolderID);
  if (Lock.Result())
    return Lock.Result();
  // The check runs under the mutex, so two processes starting together do not both create the
  // list. An existing list whose header fails the check is reported and not made anew, which would
  // wipe its entries.
  if (openDbFile(Path, OpenRead)) {
    if (!ReadHeader)
      return KAVO_OK;
    CapsuleListHeader Header;
    return readHeaderAt(Path, Header);
  }
  // Cuts the file name off and leaves the "VAULTDB" directory; capsuleListIn puts backslashes into
  // every path, so rfind finds one.
  std::string Directory = Path.substr(0, Path.rfind('\\'));
  if (!tableStore().isDirectory(Directory))
    tableStore().createDirectory(Directory); // a failure shows when the list is created
  return createLocked(Path);
}

// The mutex is released on return, so the header is a snapshot. A caller that wants to change it
// must read and write under one hold, as addCapsuleEntry does.
DWORD readCapsuleListHeader(uint32_t FolderID, CapsuleListHeader &Header) {
  std::string Path;
  if (DWORD Result = capsuleListPath(FolderID, Path))
    return Result;
  CapsuleListLock Lock(FolderID);
  if (Lock.Result())
    return Lock.Result();
  return readHeaderAt(Path, Header);
}

// ---------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------

static DWORD readRecordAt(TableFile &File, uint32_t Slot, CapsuleEntry &Entry) {
  uint64_t Size = 0;
  // The size is compared first so that a list cut short is reported as damaged, while a failing
  // read of a present record keeps its own code.
  if (!File.size(Size) || Size < recordOffset(Slot) + CapsuleRecordSize)
    return KAVO_E_CAPSULE_LIST_DAMAGED;
  std::string Record(CapsuleRecordSize, '\0');
  if (!File.readExact(recordOffset(Slot), Record.data(), CapsuleRecordSize))
    return KAVO_E_CAPSULE_LIST_READ;
  return decodeCapsuleRecord(Record, Entry) ? DWORD(KAVO_OK) : DWORD(KAVO_E_CAPSULE_LIST_DAMAGED);
}

DWORD readCapsuleEntry(uint32_t FolderID, uint32_t CapsuleID, CapsuleEntry &Entry) {
  if (CapsuleID == 0 || CapsuleID > CapsuleSlotCount)
    return KAVO_E_BAD_CAPSULE_ID;
  std::string Directory;
  if (DWORD Result = folderDirectory(FolderID, Directory))
    return Result;
  return readCapsuleEntryIn(FolderID, Directory, CapsuleID, Entry);
}

// FolderID picks the mutex and Directory picks the file, so the two must belong together; a
// mismatch would read one folder's list under another folder's lock. The index is not consulted: a
// removed entry reads without error as a blank record with an empty name.
DWORD readCapsuleEntryIn(uint32_t FolderID, const std::string &Directory, uint32_t CapsuleID, CapsuleEntry &Entry) {
  if (CapsuleID == 0 || CapsuleID > CapsuleSlotCount)
    return KAVO_E_BAD_CAPSULE_ID;
  const std::string Path = capsuleListIn(Directory);
  CapsuleListLock Lock(FolderID);
  if (Lock.Result())
    return Lock.Result();
  auto File = openDbFile(Path, OpenRead);
  if (!File)
    return KAVO_E_CAPSULE_LIST_OPEN;
  return readRecordAt(*File, CapsuleID - 1, Entry);
}

static DWORD writeRecordAt(TableFile &File, uint32_t Slot, const CapsuleEntry &Entry) {
  if (Slot >= CapsuleSlotCount)
    return KAVO_E_CAPSULE_LIST_DAMAGED;
  std::string Record;
  // Encoding comes before the write, so an entry that does not fit leaves the record on disk
  // unchanged.
  if (!encodeCapsuleRecord(Entry, Record))
    return KAVO_E_TABLE_DAMAGED;
  return File.write(recordOffset(Slot), Record.data(), CapsuleRecordSize) ? DWORD(KAVO_OK) : DWORD(KAVO_E_CAPSULE_LIST_WRITE);
}

static DWORD writeHeaderTo(TableFile &File, const CapsuleListHeader &Header) {
  std::string Block = buildCapsuleListHeader(Header);
  // A block of any other size would leave part of the old header behind or run into the first
  // record.
  if (Block.size() != CapsuleListHeaderSize)
    return KAVO_E_CAPSULE_LIST_DAMAGED;
  return File.write(0, Block.data(), CapsuleListHeaderSize) ? DWORD(KAVO_OK) : DWORD(KAVO_E_CAPSULE_LIST_WRITE);
}

// Only the record is written. The index and count stay as they are, so writing into a free slot
// does not make it used; addCapsuleEntry does that.
DWORD writeCapsuleEntry(uint32_t FolderID, const CapsuleEntry &Entry) {
  if (Entry.CapsuleID <= 0 || uint32_t(Entry.CapsuleID) > CapsuleSlotCount)
    return KAVO_E_BAD_CAPSULE_ID;
  std::string Path;
  if (DWORD Result = capsuleListPath(FolderID, Path))
    return Result;
  CapsuleListLock Lock(FolderID);
  if (Lock.Result())
    return Lock.Result();
  auto File = openDbFile(Path, OpenReadWrite);
  if (!File)
    return KAVO_E_FOLDER_OPEN;
  return writeRecordAt(*File, uint32_t(Entry.CapsuleID) - 1, Entry);
}

// The slot the next entry takes, from a header already read.
static DWORD chooseSlot(const CapsuleListHeader &Header, uint32_t &Slot) {
  // Count and index are stored separately and may disagree, so both are consulted: a slot is given
  // only when the count is below 1000 and the index shows a free mark.
  if (Header.CurrentCount >= CapsuleSlotCount)
    return KAVO_E_NO_FREE_SLOT;
  int Found = searchFreeSlot(Header.Index, Header.PrevCreated, 0);
  if (Found < 0)
    return KAVO_E_NO_FREE_SLOT;
  Slot = uint32_t(Found);
  return KAVO_OK;
}

// Reserves nothing. CapsuleID is 0 on every failure, which is no valid ID.
DWORD nextCapsuleID(uint32_t FolderID, uint32_t &CapsuleID) {
  CapsuleID = 0;
  CapsuleListHeader Header;
  if (DWORD Result = readCapsuleListHeader(FolderID, Header))
    return Result;
  uint32_t Slot = 0;
  if (DWORD Result = chooseSlot(Header, Slot))
    return Result;
  CapsuleID = Slot + 1;
  return KAVO_OK;
}

// The file name and extension of a path, without its directory.
static std::string_view fileNameOf(std::string_view Path) {
  // The result is a view into Path and is valid only as long as that string. A path ending in a
  // separator gives an empty name.
  size_t Slash = Path.find_last_of("\\/");
  return Slash == std::string_view::npos ? Path : Path.substr(Slash + 1);
}

DWORD addCapsuleEntry(uint32_t FolderID, const std::string &RecordFilePath, uint32_t &CapsuleID) {
  CapsuleID = 0;
  std::string_view Name = fileNameOf(RecordFilePath);
  // This bound also protects the memcpy below: FileName has 257 zeroed bytes, so a name of 256
  // still ends in a NUL.
  if (Name.size() > CapsuleFileNameMax)
    return KAVO_E_NAME_TOO_LONG;
  std::string Path;
  if (DWORD Result = capsuleListPath(FolderID, Path))
    return Result;
  // The header is read and written under one hold of the mutex, so two
  // processes adding at once never hand out the same ID.
  CapsuleListLock Lock(FolderID);
  if (Lock.Result())
    return Lock.Result();
  CapsuleListHeader Header;
  if (DWORD Result = readHeaderAt(Path, Header))
    return Result;
  uint32_t Slot = 0;
  if (DWORD Result = chooseSlot(Header, Slot))
    return Result;
  uint32_t Id = Slot + 1;
  CapsuleEntry Entry;
  Entry.CapsuleID = int32_t(Id);
  std::memcpy(Entry.FileName, Name.data(), Name.size());
  Header.Index[Slot] = CapsuleIndexUsed;
  Header.CurrentCount += 1;
  // Stores where the next search begins. After ID 8 it starts at position 8, which is ID 9; after
  // ID 1000 it goes back to 0, so that freed slots at the front are used again.
  Header.PrevCreated = Id == CapsuleSlotCount ? 0 : Id;

  auto File = openDbFile(Path, OpenReadWrite);
  if (!File)
    return KAVO_E_FOLDER_OPEN;
  // The record before the index mark: a kill between the two leaves a
  // record in a slot still free, which the next entry simply overwrites.
  if (DWORD Result = writeRecordAt(*File, Slot, Entry))
    return Result;
  // A name that fails isCapsuleFileName has already stopped the call at the record write, so no
  // index mark is set for it.
  if (DWORD Result = writeHeaderTo(*File, Header))
    return Result;
  CapsuleID = Id;
  return KAVO_OK;
}

DWORD removeCapsuleEntry(uint32_t FolderID, uint32_t CapsuleID) {
  if (CapsuleID == 0 || CapsuleID > CapsuleSlotCount)
    return KAVO_E_BAD_CAPSULE_ID;
  std::string Path;
  if (DWORD Result = capsuleListPath(FolderID, Path))
    return Result;
  CapsuleListLock Lock(FolderID);
  if (Lock.Result())
    return Lock.Result();
  CapsuleListHeader Header;
  if (DWORD Result = readHeaderAt(Path, Header))
    return Result;
  // A second removal of the same entry must not lower the count again.
  if (Header.Index[CapsuleID - 1] != CapsuleIndexFree) {
    // PrevCreated is not moved back, so the freed ID is not favoured: if ID 8 was the last given
    // and ID 5 is removed, the next add still tries 9 and upwards first.
    Header.Index[CapsuleID - 1] = CapsuleIndexFree;
    // Parsing does not compare the count with the index, so a count of 0 beside a used mark is
    // possible; lowering it would wrap the unsigned value.
    if (Header.CurrentCount > 0)
      Header.CurrentCount -= 1;
  }
  auto File = openDbFile(Path, OpenReadWrite);
  if (!File)
    return KAVO_E_FOLDER_OPEN;
  // The header goes first here, the reverse of adding. A stop between the two writes leaves an old
  // record in a slot marked free, which a later add overwrites.
  if (DWORD Result = writeHeaderTo(*File, Header))
    return Result;
  return writeRecordAt(*File, CapsuleID - 1, CapsuleEntry{});
}

// A return of KAVO_OK alone does not mean a match; the caller has to look at Found.
DWORD findCapsuleEntry(uint32_t FolderID, const std::string &RecordFilePath, bool &Found, uint32_t &CapsuleID) {
  Found = false;
  CapsuleID = 0;
  std::string_view Name = fileNameOf(RecordFilePath);
  std::string Path;
  if (capsuleListPath(FolderID, Path) != KAVO_OK)
    return KAVO_OK; // no folder, no entry
  CapsuleListLock Lock(FolderID);
  if (Lock.Result())
    return Lock.Result();
  CapsuleListHeader Header;
  if (DWORD Result = readHeaderAt(Path, Header))
    return Result;
  auto File = openDbFile(Path, OpenRead);
  if (!File)
    return KAVO_E_CAPSULE_LIST_OPEN;
  for (uint32_t Slot = 0; Slot < CapsuleSlotCount; ++Slot) {
    if (Header.Index[Slot] == CapsuleIndexFree)
      continue;
    CapsuleEntry Entry;
    // A used record that cannot be read or decoded ends the search with its code, even if a later
    // entry would have matched.
    if (DWORD Result = readRecordAt(*File, Slot, Entry))
      return Result;
    // The comparison is case-sensitive, unlike the one in capsuleFilesShared. The ID comes from
    // the slot and not from the number stored in the record.
    if (Name == Entry.FileName) {
      Found = true;
      CapsuleID = Slot + 1;
      return KAVO_OK;
    }
  }
  return KAVO_OK;
}

DWORD capsuleFilePath(uint32_t FolderID, uint32_t CapsuleID, std::string_view Extension, std::string &Path) {
  if (CapsuleID == 0 || CapsuleID > CapsuleSlotCount)
    return KAVO_E_BAD_CAPSULE_ID;
  std::string Directory;
  CapsuleEntry Entry;
  if (DWORD Result = capsuleDirectoryAndEntry(FolderID, CapsuleID, Directory, Entry))
    return Result;
  return capsuleFilePathIn(Directory, Entry, Extension, Path);
}

// Tries the kept place first and reads the tables only on a miss. Directory and Entry are set only
// on success.
DWORD capsuleDirectoryAndEntry(uint32_t FolderID, uint32_t CapsuleID, std::string &Directory, CapsuleEntry &Entry) {
  if (CapsuleID == 0 || CapsuleID > CapsuleSlotCount)
    return KAVO_E_BAD_CAPSULE_ID;
  CapsulePlace Place;
  if (keptCapsulePlace(FolderID, CapsuleID, Place)) {
    Directory = std::move(Place.Directory);
    Entry = Place.Entry;
    return KAVO_OK;
  }
  WriteStamp Before;
  // The stamp is taken before the tables are read. Taken afterwards, it could already include a
  // write that the values read here had missed, and old values would pass as current.
  const bool Stamped = readWriteStamp(Before);
  if (DWORD Result = folderDirectory(FolderID, Place.Directory))
    return Result;
  if (DWORD Result = readCapsuleEntryIn(FolderID, Place.Directory, CapsuleID, Place.Entry))
    return Result;
  // Without a stamp the place cannot be tied to a state of the catalogue, so it is returned but
  // not kept. Keeping comes before the move below, which empties Place.Directory.
  if (Stamped)
    keepCapsulePlace(FolderID, CapsuleID, Place, Before);
  Directory = std::move(Place.Directory);
  Entry = Place.Entry;
  return KAVO_OK;
}

// Cuts the name at its last dot, so "cam.1.SVD" keeps the stem "cam.1". Extension is given without
// a dot, as one is added here.
DWORD capsuleFilePathIn(const std::string &Directory, const CapsuleEntry &Entry, std::string_view Extension,
                        std::string &Path) {
  std::string_view Stem = Entry.FileName;
  if (Stem.empty())
    return KAVO_E_BAD_CAPSULE_ID;
  size_t Dot = Stem.rfind('.');
  if (Dot != std::string_view::npos)
    Stem = Stem.substr(0, Dot);
  Path = Directory + "\\" + std::string(Stem) + "." + std::string(Extension);
  return KAVO_OK;
}

// ---------------------------------------------------------------------------
// Tapes and capsules
// ---------------------------------------------------------------------------

DWORD tapeOfCapsule(uint32_t FolderID, uint32_t CapsuleID, uint32_t &TapeID) {
  TapeID = 0;
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  TapeTableHeader Header;
  if (DWORD Result = readTapeTableHeader(Header))
    return Result;
  TapeID = 0;
  // The callback returns true to go on. TapeID serves as result and stop flag at once, so the
  // first matching tape wins, and a record that cannot be decoded is passed over.
  walkTapeRecords(Header, [&](uint32_t Id, const KavoTapeRecord &Raw) {
    TapeFields Tape;
    if (decodeRawTapeRecord(Raw, Tape) && uint32_t(Tape.FolderID) == FolderID &&
        uint32_t(Tape.VideoCapsuleID) == CapsuleID)
      TapeID = Id;
    return TapeID == 0;
  });
  return TapeID ? DWORD(KAVO_OK) : DWORD(KAVO_E_CAPSULE_NOT_FOUND);
}

// On a nonzero code Shared says nothing about the files, since the walk stopped early; a caller
// must test the code before it acts on false.
DWORD capsuleFilesShared(uint32_t FolderID, uint32_t CapsuleID, uint32_t TapeID, bool &Shared) {
  Shared = false;
  std::string Own;
  // Both sides are built with the same extension and directory, so comparing the paths amounts to
  // comparing the stems of the two entries.
  if (DWORD Result = capsuleFilePath(FolderID, CapsuleID, "SVD", Own))
    return Result;
  TapeTableHeader Header;
  if (DWORD Result = readTapeTableHeader(Header))
    return Result;
  DWORD Result = KAVO_OK;
  walkTapeRecords(Header, [&](uint32_t Id, const KavoTapeRecord &Raw) {
    TapeFields Tape;
    // Passed over are the tape being asked about, records that do not decode, tapes of other
    // folders and tapes without a capsule.
    if (Id == TapeID || !decodeRawTapeRecord(Raw, Tape) || uint32_t(Tape.FolderID) != FolderID ||
        Tape.VideoCapsuleID <= 0)
      return true;
    std::string Theirs;
    // The same ID settles the matter without a list read. Otherwise the other entry's path is
    // fetched, which may take the list mutex inside the tape lock, the order the locks require.
    if (uint32_t(Tape.VideoCapsuleID) == CapsuleID)
      Shared = true;
    else if (DWORD Read = capsuleFilePath(FolderID, uint32_t(Tape.VideoCapsuleID), "SVD", Theirs);
             Read == KAVO_OK)
      Shared = strcasecmp(Own.c_str(), Theirs.c_str()) == 0;
    else if (Read != KAVO_E_BAD_CAPSULE_ID && Read != KAVO_E_CAPSULE_LIST_DAMAGED)
      Result = Read; // an entry that names nothing, or nothing sound, claims no file
    // Stops at the first tape that shares the files, or at the first read failure that leaves the
    // question open.
    return !Shared && Result == KAVO_OK;
  });
  return Result;
}

DWORD capsuleOfTape(uint32_t TapeID, uint32_t &CapsuleID) {
  CapsuleID = 0;
  TapeFields Tape;
  if (DWORD Result = readTapeRecord(TapeID, Tape))
    return Result;
  CapsuleID = uint32_t(Tape.VideoCapsuleID);
  return KAVO_OK;
}

} // namespace vaultdb

using namespace vaultdb;

DWORD _KavoCheckCapsuleList(HWND, DWORD FirstClient) {
  FolderTableHeader Header;
  if (DWORD Result = readFolderHeader(Header))
    return Result;
  // Folder IDs count from 1 and index positions from 0. Folder 0, the database root, is not
  // visited.
  for (uint32_t Id = 1; Id <= FolderSlotCount; ++Id) {
    if (Header.Index[Id - 1] == '-')
      continue;
    FolderRecord Record;
    // A folder whose record is unreadable, empty or not active is skipped and does not fail the
    // start.
    if (readFolderRecord(Id, Record) != 0 || Record.FolderID == 0 || Record.IsActive != 1)
      continue;
    // A folder whose directory is gone (an unplugged disk) is no reason to
    // keep every client out; its list is made when the folder comes back.
    std::string Directory;
    if (folderPath(Record, Directory) != 0 || !tableStore().isDirectory(Directory))
      continue;
    // Unlike the skipped cases above, a failure for a reachable folder ends the check at once, and
    // later folders are not looked at.
    if (DWORD Result = ensureCapsuleList(Id, FirstClient != 0))
      return Result;
  }
  return KAVO_OK;
}
