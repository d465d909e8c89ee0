/*
 * Keeps cabinets in fixed-layout text tables and builds creation, lookup and member lists on top
 * of them. A CabinetTable holds a path and a slot count but no file contents, so its methods open
 * the file anew and write changes back before they return. The index alone decides whether a slot
 * is in use, because releasing a slot leaves its record text behind. A cabinet has one record in
 * its folder's table and one in the central table, joined by the folder ID and number that both
 * carry. Reading, changing and writing back are separate steps, which is why the lock must span a
 * whole operation.
 */
#include "vaultdb/catalogue/cabinet_table.h"

#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/catalogue/name_check.h"
#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/kavo_date.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/table_header.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/kavo_codes.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace vaultdb {

// Name is listed twice on purpose: one column carries its length and the next its text. Offsets
// count from the start of the record, and each field's one-byte separator fills the gap to the
// next, as in 48 + 256 = 304 for the ':' before FolderID at 305. Moving a column makes existing
// files unreadable.
static const FieldSpec CabinetFields[] = {
    KAVO_FIELD(CabinetRecord, ID, "TapelibID", 0, 3, LeftNumber, true),
    KAVO_FIELD(CabinetRecord, CreateDate, "CreateDate", 4, 17, Date, true),
    KAVO_FIELD(CabinetRecord, LastModifiedDate, "LastModifiedDate", 22, 17, Date, true),
    KAVO_FIELD(CabinetRecord, IsSystem, "IsSystemTapelib", 40, 1, LeftNumber, true),
    KAVO_FIELD(CabinetRecord, Reserved, "Reserved", 42, 1, Number, true),
    KAVO_FIELD(CabinetRecord, Name, "(sizeof)TapelibName", 44, 3, LeftTextLength, true),
    KAVO_FIELD(CabinetRecord, Name, "TapelibName", 48, 256, Text, true),
    KAVO_FIELD(CabinetRecord, FolderID, "FolderID", 305, 2, Number, true),
    KAVO_FIELD(CabinetRecord, Number, "CabinetID", 308, 3, Number, true),
};
static const RecordLayout CabinetLayout = {"Tapelib", CabinetRecordSize, 312, 312, CabinetFields};

const RecordLayout &cabinetRecordLayout() { return CabinetLayout; }

// The index is the last characters of the first 7294 bytes.
static constexpr uint32_t IndexEnd = CabinetHeaderSize - 2;
static constexpr std::string_view CountKey = "CurrentNumTapelib:";
static constexpr std::string_view KeyKey = "FolderKey:";

// Touches no file. The slot count passed here also tells the two kinds of table apart later, since
// header and writeIndex compare it with FolderCabinetSlots.
CabinetTable CabinetTable::central() { return CabinetTable(dbPaths().CabinetTable, CentralCabinetSlots); }

CabinetTable CabinetTable::atDirectory(const std::string &FolderDirectory) {
  return CabinetTable(FolderDirectory + "\\VAULTDB\\VAULTDBCabinet.SVD", FolderCabinetSlots);
}

// Table is assigned only on success, so on an error the caller's object still points to whatever
// it was built with.
DWORD CabinetTable::ofFolder(uint32_t FolderID, CabinetTable &Table) {
  if (FolderID == 0) {
    FolderTableHeader Header;
    if (DWORD Result = readFolderHeader(Header))
      return Result;
    FolderID = Header.DefaultFolder;
  }
  std::string Directory;
  if (DWORD Result = folderPath(FolderID, Directory))
    return Result;
  std::string Sub = Directory + "\\VAULTDB";
  if (!tableStore().isDirectory(Sub))
    tableStore().createDirectory(Sub);
  Table = atDirectory(Directory);
  return KAVO_OK;
}

// Tests only that the file can be opened for reading; its contents are not looked at.
bool CabinetTable::exists() const { return openDbFile(Path, OpenRead) != nullptr; }

// Builds the whole header block anew. The index has to end at byte 7294, so the text before it is
// brought to 7294 - 3200 = 4094 bytes in the central table and 7294 - 100 = 7194 in a folder's;
// index and CR LF then complete 7296.
std::string CabinetTable::header(const std::string &Index, uint32_t Count, const std::string &FolderKey) const {
  char Digits[8];
  // Keeps the count to three digits: 42 becomes "042" and 1234 becomes "234". It is informative
  // only, as slots are found through the index.
  std::snprintf(Digits, sizeof Digits, "%03u", Count % 1000);
  HeaderBuilder Builder;
  Builder.line("# VAULTDBTapelib")
      .line("# This file is used for Vidmora.")
      .line("# You CANNOT edit/remove/rename/move this file.")
      .fileVersion("01.00.00.990402")
      .text(CountKey, Digits);
  // Only folder tables carry a folder key; for the central table the argument is ignored.
  if (Slots == FolderCabinetSlots)
    Builder.text(KeyKey, FolderKey);
  std::string Block;
  Builder.finish(IndexEnd - Slots, '#', "", Block);
  Block += Index;
  Block += "\r\n";
  return Block;
}

DWORD CabinetTable::create(const std::string &FolderKey) const {
  std::string Bytes = header(std::string(Slots, '-'), 0, FolderKey);
  // Records and member lists are addressed by offsets from a 7296-byte header, so a header of
  // another length, for instance from an overlong folder key, would shift everything after it.
  if (Bytes.size() != CabinetHeaderSize)
    return KAVO_E_FILE_WRITE;
  Bytes.reserve(memberOffset() + Slots);
  std::string Blank(CabinetRecordSize - 2, ' ');
  Blank += "\r\n";
  for (uint32_t I = 0; I < Slots; ++I)
    Bytes += Blank;
  // One empty line per slot, so that readMembers finds its full number of lines in a new table. A
  // central table thus starts at 7296 + 3200 * 314 + 3200 = 1015296 bytes.
  Bytes.append(Slots, '\n');
  // A table made anew over a damaged one must never be left half written.
  FileReplacement Replacement(Path);
  if (!Replacement.opened())
    return KAVO_E_FILE_OPEN;
  if (!Replacement.file().write(0, Bytes.data(), uint32_t(Bytes.size())))
    return KAVO_E_FILE_WRITE;
  return Replacement.commit() ? KAVO_OK : KAVO_E_FILE_WRITE;
}

static DWORD readHeaderBlock(const std::string &Path, std::string &Block) {
  auto File = openDbFile(Path, OpenRead);
  if (!File)
    return KAVO_E_FILE_OPEN;
  Block.assign(CabinetHeaderSize, '\0');
  if (!File->readExact(0, Block.data(), CabinetHeaderSize))
    return KAVO_E_FILE_STATUS;
  return KAVO_OK;
}

// The whole value must be a decimal number; "12x" or an empty value is refused.
static bool parseCount(std::string_view Block, uint32_t &Count) {
  std::string_view Text;
  if (!findKeyValue(Block, CountKey, Text) || Text.empty())
    return false;
  auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Count);
  return Error == std::errc() && End == Text.data() + Text.size();
}

// On success Index has exactly slots() characters, so callers may use Index[Slot - 1] for any slot
// from 1 to slots() without a further length check.
DWORD CabinetTable::readIndex(std::string &Index, uint32_t &Count) const {
  std::string Block;
  if (DWORD Result = readHeaderBlock(Path, Block))
    return Result;
  if (!parseCount(Block, Count))
    Count = 0; // nothing decides on the count; a damaged one is rewritten
  Index = Block.substr(IndexEnd - Slots, Slots);
  return KAVO_OK;
}

// Index must have slots() characters, or the fresh header would no longer be 7296 bytes and would
// run into the first record or stop short of it. Unlike the member lists, the header has a fixed
// length and can be written in place.
DWORD CabinetTable::writeIndex(const std::string &Index, uint32_t Count) const {
  std::string Block;
  if (DWORD Result = readHeaderBlock(Path, Block))
    return Result;
  // The header is built from nothing, so the folder key has to be fetched from the old block first
  // or it would be lost with each index change.
  std::string Key;
  std::string_view Found;
  if (Slots == FolderCabinetSlots && findKeyValue(Block, KeyKey, Found))
    Key.assign(Found);
  std::string Fresh = header(Index, Count, Key);
  auto File = openDbFile(Path, OpenReadWrite);
  if (!File)
    return KAVO_E_FILE_OPEN;
  return File->write(0, Fresh.data(), uint32_t(Fresh.size())) ? KAVO_OK : KAVO_E_FILE_WRITE;
}

// Slots count from 1: slot 1 lies at byte 7296 and slot 2 at 7296 + 314 = 7610. The index is not
// consulted, so a free slot's leftover text can be returned too; callers who care check the index
// first.
DWORD CabinetTable::readRecord(uint32_t Slot, CabinetRecord &Record) const {
  if (Slot == 0 || Slot > Slots)
    return KAVO_E_BAD_TAPELIB_ID;
  auto File = openDbFile(Path, OpenRead);
  if (!File)
    return KAVO_E_FILE_OPEN;
  std::string Line(CabinetRecordSize, '\0');
  if (!File->readExact(CabinetHeaderSize + uint64_t(Slot - 1) * CabinetRecordSize, Line.data(), CabinetRecordSize))
    return KAVO_E_FILE_STATUS;
  // Parsed into a local so that a damaged line leaves the caller's Record unchanged.
  CabinetRecord Parsed;
  if (!parseRecord(CabinetLayout, Line, &Parsed))
    return KAVO_E_RECORD_DAMAGED;
  Record = Parsed;
  return KAVO_OK;
}

// Writes the record alone and does not mark the slot as used; add does that through the index.
DWORD CabinetTable::writeRecord(uint32_t Slot, const CabinetRecord &Record) const {
  if (Slot == 0 || Slot > Slots)
    return KAVO_E_BAD_TAPELIB_ID;
  std::string Line(CabinetRecordSize, ' ');
  if (!formatRecord(CabinetLayout, &Record, Line.data()))
    return KAVO_E_RECORD_DAMAGED;
  auto File = openDbFile(Path, OpenReadWrite);
  if (!File)
    return KAVO_E_FILE_OPEN;
  return File->write(CabinetHeaderSize + uint64_t(Slot - 1) * CabinetRecordSize, Line.data(), CabinetRecordSize)
             ? KAVO_OK
             : KAVO_E_FILE_WRITE;
}

DWORD CabinetTable::readMembers(std::vector<std::string> &Lines) const {
  auto File = openDbFile(Path, OpenRead);
  if (!File)
    return KAVO_E_FILE_OPEN;
  uint64_t Size = 0;
  // Checked before the subtraction below, which would wrap round to a huge size for a file that
  // ends inside its records.
  if (!File->size(Size) || Size < memberOffset())
    return KAVO_E_FILE_STATUS;
  std::string Region(size_t(Size - memberOffset()), '\0');
  if (!File->readExact(memberOffset(), Region.data(), uint32_t(Region.size())))
    return KAVO_E_FILE_STATUS;
  Lines.clear();
  size_t From = 0;
  // Stops after slots() lines, so bytes behind the last expected line end are ignored and are
  // dropped by the next writeMembers.
  while (Lines.size() < Slots) {
    size_t End = Region.find('\n', From);
    if (End == std::string::npos)
      return KAVO_E_FILE_STATUS; // a member-list line is missing
    Lines.push_back(Region.substr(From, End - From));
    From = End + 1;
  }
  return KAVO_OK;
}

// Missing entries at the end of Lines become empty lines and surplus ones are left out, which
// keeps the region at exactly slots() lines.
DWORD CabinetTable::writeMembers(const std::vector<std::string> &Lines) const {
  std::string Region;
  for (uint32_t I = 0; I < Slots; ++I) {
    if (I < Lines.size())
      Region += Lines[I];
    Region += '\n';
  }
  // The member lists vary in length: they are never rewritten in place,
  // where a kill could leave a list cut in the middle. The file is copied
  // up to them and replaced whole.
  std::string Bytes(memberOffset(), '\0');
  {
    auto File = openDbFile(Path, OpenRead);
    if (!File)
      return KAVO_E_FILE_OPEN;
    if (!File->readExact(0, Bytes.data(), uint32_t(Bytes.size())))
      return KAVO_E_FILE_STATUS;
  }
  Bytes += Region;
  FileReplacement Replacement(Path);
  if (!Replacement.opened())
    return KAVO_E_FILE_OPEN;
  if (!Replacement.file().write(0, Bytes.data(), uint32_t(Bytes.size())))
    return KAVO_E_FILE_WRITE;
  return Replacement.commit() ? KAVO_OK : KAVO_E_FILE_WRITE;
}

// Record.ID is overwritten with the chosen slot, even when a later step fails, while Slot stays 0
// until everything is written.
DWORD CabinetTable::add(CabinetRecord &Record, uint32_t &Slot) const {
  Slot = 0;
  std::string Index;
  uint32_t Count = 0;
  if (DWORD Result = readIndex(Index, Count))
    return Result;
  size_t Free = Index.find('-');
  if (Free == std::string::npos)
    return KAVO_E_TAPELIB_FULL;
  uint32_t NewSlot = uint32_t(Free) + 1;
  Record.ID = int32_t(NewSlot);
  // The record goes first and the index second. If the work stops between the two, the slot still
  // reads as free and the next add simply writes over it; the reverse order would list a slot
  // without a proper record.
  if (DWORD Result = writeRecord(NewSlot, Record))
    return Result;
  Index[Free] = 'W';
  if (DWORD Result = writeIndex(Index, Count + 1))
    return Result;
  Slot = NewSlot;
  return KAVO_OK;
}

DWORD CabinetTable::release(uint32_t Slot) const {
  std::string Index;
  uint32_t Count = 0;
  if (DWORD Result = readIndex(Index, Count))
    return Result;
  if (Slot == 0 || Slot > Slots || Index[Slot - 1] == '-')
    return KAVO_E_TAPELIB_NOT_FOUND;
  Index[Slot - 1] = '-';
  // The count may have been read as 0 from a damaged header, and lowering it then would wrap
  // round.
  return writeIndex(Index, Count > 0 ? Count - 1 : 0);
}

DWORD readCentralCabinet(uint32_t CentralID, CabinetRecord &Record) {
  if (CentralID == 0 || CentralID > CentralCabinetSlots)
    return KAVO_E_BAD_TAPELIB_ID;
  CabinetTable Table = CabinetTable::central();
  std::string Index;
  uint32_t Count = 0;
  if (DWORD Result = Table.readIndex(Index, Count))
    return Result;
  // Needed because a released cabinet's record still parses; without this test a deleted cabinet
  // would appear to exist.
  if (Index[CentralID - 1] == '-')
    return KAVO_E_TAPELIB_NOT_FOUND;
  return Table.readRecord(CentralID, Record);
}

// Walks the used central slots in ascending order and reads each record from the file. A record
// that cannot be read ends the search with its code, as the wanted cabinet might be that one.
DWORD cabinetByLocation(uint32_t FolderID, uint32_t Number, uint32_t &CentralID) {
  CentralID = 0;
  CabinetTable Table = CabinetTable::central();
  std::string Index;
  uint32_t Count = 0;
  if (DWORD Result = Table.readIndex(Index, Count))
    return Result;
  for (uint32_t Id = 1; Id <= Table.slots(); ++Id) {
    if (Index[Id - 1] != 'W')
      continue;
    // The folder and number are read from their own columns, so a ':' in
    // the cabinet's name cannot shift them.
    CabinetRecord Record;
    if (DWORD Result = Table.readRecord(Id, Record))
      return Result;
    if (uint32_t(Record.FolderID) == FolderID && uint32_t(Record.Number) == Number) {
      CentralID = Id;
      return KAVO_OK;
    }
  }
  return KAVO_E_TAPELIB_NOT_FOUND;
}

DWORD nextUsedCentral(uint32_t Current, uint32_t &CentralID) {
  CentralID = 0;
  std::string Index;
  uint32_t Count = 0;
  if (DWORD Result = CabinetTable::central().readIndex(Index, Count))
    return Result;
  // Current 0 starts at 2 and Current 5 at 6, so ID 1 is not returned; Current 3200 leaves nothing
  // to visit.
  for (uint32_t Id = std::max<uint32_t>(Current + 1, 2); Id <= CentralCabinetSlots; ++Id)
    if (Index[Id - 1] == 'W') {
      CentralID = Id;
      return KAVO_OK;
    }
  return KAVO_E_TAPELIB_NOT_FOUND;
}

DWORD createCabinet(HWND Window, uint32_t FolderID, const char *Name, bool IsSystem, uint32_t &CentralID) {
  CentralID = 0;
  if (!Name)
    return KAVO_E_MISSING;
  if (DWORD Result = checkName(Name, CabinetNameMax, false, DWORD(NameKind::Cabinet)))
    return Result;
  // Resolved here although ofFolder accepts 0 as well, because the real folder ID must be stored
  // in the record.
  if (FolderID == 0) {
    FolderTableHeader Header;
    if (DWORD Result = readFolderHeader(Header))
      return Result;
    FolderID = Header.DefaultFolder;
  }
  // Only a registered folder takes cabinets.
  FolderRecord Owner;
  if (DWORD Result = readFolderRecord(FolderID, Owner))
    return Result;
  if (Owner.FolderID == 0)
    return KAVO_E_BAD_FOLDER_ID;
  // The constructor is private and there is no empty table, so central() serves as a starting
  // value that ofFolder replaces.
  CabinetTable Folder = CabinetTable::central();
  if (DWORD Result = CabinetTable::ofFolder(FolderID, Folder))
    return Result;
  CabinetRecord Record;
  Record.CreateDate = Record.LastModifiedDate = nowDateParts();
  Record.IsSystem = IsSystem ? 1 : 0;
  std::snprintf(Record.Name, sizeof Record.Name, "%s", Name);
  Record.FolderID = int32_t(FolderID);
  uint32_t Number = 0;
  if (DWORD Result = Folder.add(Record, Number))
    return Result;
  // The number is known only once add has picked a slot, so the folder's record is written a
  // second time with it. The same Record then goes to the central table, where add changes just
  // its ID: number 7 with central ID 42 gives ID 7 in the folder's table, ID 42 in the central
  // one, and Number 7 in both.
  Record.Number = int32_t(Number);
  if (DWORD Result = Folder.writeRecord(Number, Record))
    return Result;
  _KavoBroadcast(Window, KAVO_BC_TAPELIB_CREATED, Number);

  CabinetTable Central = CabinetTable::central();
  if (!Central.exists())
    if (DWORD Result = Central.create())
      return Result;
  uint32_t Id = 0;
  if (DWORD Result = Central.add(Record, Id))
    return Result;
  _KavoBroadcast(Window, KAVO_BC_TAPELIB_CREATED, Id);
  CentralID = Id;
  return KAVO_OK;
}

// A piece counts only if all of it is a nonzero number: "12:x:15:" gives 12 and 15. A last piece
// without its ':' is accepted.
static std::vector<uint32_t> parseMembers(std::string_view Line) {
  std::vector<uint32_t> Tapes;
  size_t From = 0;
  while (From < Line.size()) {
    size_t End = Line.find(':', From);
    if (End == std::string_view::npos)
      End = Line.size();
    uint32_t Tape = 0;
    auto [Ptr, Error] = std::from_chars(Line.data() + From, Line.data() + End, Tape);
    if (Error == std::errc() && Ptr == Line.data() + End && Tape != 0)
      Tapes.push_back(Tape);
    From = End + 1;
  }
  return Tapes;
}

static std::string joinMembers(const std::vector<uint32_t> &Tapes) {
  std::string Line;
  for (uint32_t Tape : Tapes)
    Line += std::to_string(Tape) + ":";
  return Line;
}

// Does not ask whether the cabinet is in use. readMembers guarantees one line per slot, so the
// range check on CentralID is enough for the access to Lines.
DWORD readCabinetMembers(uint32_t CentralID, std::vector<uint32_t> &Tapes) {
  if (CentralID == 0 || CentralID > CentralCabinetSlots)
    return KAVO_E_BAD_TAPELIB_ID;
  std::vector<std::string> Lines;
  if (DWORD Result = CabinetTable::central().readMembers(Lines))
    return Result;
  Tapes = parseMembers(Lines[CentralID - 1]);
  return KAVO_OK;
}

// Replaces one cabinet's line but rewrites the whole file through writeMembers. The line is
// rebuilt from the parsed numbers, so pieces that parseMembers skipped disappear from it.
static DWORD changeMembers(uint32_t CentralID, uint32_t TapeID, bool Add) {
  if (CentralID == 0 || CentralID > CentralCabinetSlots)
    return KAVO_E_BAD_TAPELIB_ID;
  CabinetTable Central = CabinetTable::central();
  std::vector<std::string> Lines;
  if (DWORD Result = Central.readMembers(Lines))
    return Result;
  std::vector<uint32_t> Tapes = parseMembers(Lines[CentralID - 1]);
  auto Found = std::find(Tapes.begin(), Tapes.end(), TapeID);
  if (Add) {
    // A tape may stand in a list only once; otherwise a later removal would take out one entry and
    // leave the other.
    if (Found != Tapes.end())
      return KAVO_E_RECORD_DAMAGED;
    Tapes.push_back(TapeID);
  } else {
    if (Found == Tapes.end())
      return KAVO_E_TAPELIB_NOT_FOUND;
    Tapes.erase(Found);
  }
  Lines[CentralID - 1] = joinMembers(Tapes);
  return Central.writeMembers(Lines);
}

DWORD addCabinetMember(uint32_t CentralID, uint32_t TapeID) { return changeMembers(CentralID, TapeID, true); }
DWORD removeCabinetMember(uint32_t CentralID, uint32_t TapeID) { return changeMembers(CentralID, TapeID, false); }

} // namespace vaultdb

using namespace vaultdb;

// An existing file is left as it is, whatever its contents, so this can run at each set-up.
DWORD _KavoEnsureCabinetTable(HWND) {
  CabinetTable Central = CabinetTable::central();
  if (Central.exists())
    return KAVO_OK;
  return Central.create();
}
