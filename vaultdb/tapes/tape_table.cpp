/*
 * Keeps the tape table on disk: one header block with counters and a slot index, followed by
 * fixed-size records placed by tape ID. Readers open the file, take the header under the
 * tape-table section, let the index tell which slots are in use, and decode the record found at
 * the ID's offset. Writers pass in a file they have opened, and a new tape's record goes out
 * before the header that marks its slot used. The table is also created blank here, converted from
 * an older layout and, for the first client, cleared of what a crash left behind.
 */
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/tapes/recording_repair.h"

#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/kavo_version.h"
#include "vaultdb/core/table_header.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/tapes/tape_record_check.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/kavo_codes.h"
#include "lookup/qualtab/qualtab.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vaultdb {

static constexpr const char *FieldComment =
    "# TapeID:(sizeof)CreatorName:CreatorName:Type:TapelibID:BestScene:RecDate:DeleteDate:"
    "LastModifiedDate:MovieSize:IndexSize:Length:NotPlayed:Quality:(sizeof)Caption:Caption:Channel:"
    "ReadOnly:Status:LastPlayed:Bookmark:Markvis:Delete:(sizeof)TapeName:TapeName:TapePassword:"
    "FolderID:CabinetID:VideoCapsuleID\r\n";

// The line break belongs to the key, so that the index characters begin at the byte right after
// the match.
static constexpr std::string_view IndexKey = "TapeIndex:\r\n";

std::string buildTapeTableHeader(const TapeTableHeader &Header) {
  std::string Index = Header.Index;
  // An index of any other length is replaced by one with all slots free. Headers that came through
  // parseTapeTableHeader have the full length, so this concerns only headers filled in by hand.
  if (Index.size() != TapeSlotCount)
    Index.assign(TapeSlotCount, TapeIndexFree);
  HeaderBuilder Builder;
  Builder.line("# VAULTDBTape")
      .line("# This file is used for Vidmora and will be modified automaticaly.")
      .line("# You CANNOT edit/remove/rename/move this file.")
      .fileVersion(TapeTableVersion)
      .counter("CurrentNumTape:", Header.CurrentCount, 4)
      .counter("DefaultTapeQuality:", Header.DefaultQuality, 2)
      .counter("PrevCreateTape:", Header.PrevCreated, 4)
      .line("# '-': Not used(empty), 'I': Used but Idle, 'W': Writing, 'R': Reading")
      .index("TapeIndex:", Index);
  std::string Block;
  Builder.finish(TapeHeaderSize, '#', FieldComment, Block);
  return Block;
}

static bool keyNumber(std::string_view Block, std::string_view Key, uint32_t Max, uint32_t &Value) {
  return readHeaderNumber(Block, Key, HeaderNumber::Whole, 9, Max, Value);
}

// Header is changed only after every check has passed, so a damaged block leaves the caller's
// values alone. The upper limits also keep the counters within 16 bits: the largest count or ID is
// 8000.
DWORD parseTapeTableHeader(std::string_view Block, TapeTableHeader &Header) {
  uint32_t Count = 0, Quality = 0, Prev = 0;
  if (!keyNumber(Block, "CurrentNumTape:", TapeSlotCount, Count) ||
      !keyNumber(Block, "DefaultTapeQuality:", 99, Quality) ||
      !keyNumber(Block, "PrevCreateTape:", TapeSlotCount, Prev))
    return KAVO_E_TABLE_DAMAGED;
  size_t At = Block.find(IndexKey);
  if (At == std::string_view::npos || Block.size() - (At + IndexKey.size()) < TapeSlotCount)
    return KAVO_E_TABLE_DAMAGED;
  Header.CurrentCount = uint16_t(Count);
  Header.DefaultQuality = Quality;
  Header.PrevCreated = uint16_t(Prev);
  Header.Index.assign(Block.substr(At + IndexKey.size(), TapeSlotCount));
  return KAVO_OK;
}

static DWORD loadHeaderBlock(TableFile &File, std::string &Block) {
  Block.assign(TapeHeaderSize, '\0');
  if (!File.readExact(0, Block.data(), TapeHeaderSize))
    return KAVO_E_TABLE_READ;
  return KAVO_OK;
}

static DWORD loadHeaderBlock(std::string &Block) {
  auto File = openDbFile(dbPaths().TapeTable, OpenRead);
  if (!File)
    return KAVO_E_TABLE_OPEN;
  return loadHeaderBlock(*File, Block);
}

static DWORD readHeaderFrom(TableFile &File, TapeTableHeader &Header) {
  // The header is reread on every use, inside the tape-table section, so
  // that a process never acts on another process's stale counters.
  CKavoCriticalSectionLock Guard(&tapeHeaderSection().Section());
  std::string Block;
  if (DWORD Result = loadHeaderBlock(File, Block))
    return Result;
  return parseTapeTableHeader(Block, Header);
}

DWORD readTapeTableHeader(TapeTableHeader &Header) {
  auto File = openDbFile(dbPaths().TapeTable, OpenRead);
  if (!File)
    return KAVO_E_TABLE_OPEN;
  return readHeaderFrom(*File, Header);
}

DWORD writeTapeTableHeader(TableFile &File, const TapeTableHeader &Header) {
  std::string Block = buildTapeTableHeader(Header);
  // The records begin right behind the header, and the write below takes exactly TapeHeaderSize
  // bytes from Block, so a block of another size must not get that far.
  if (Block.size() != TapeHeaderSize)
    return KAVO_E_TABLE_DAMAGED;
  return File.write(0, Block.data(), TapeHeaderSize) ? KAVO_OK : KAVO_E_TABLE_WRITE;
}

// IDs count from 1 and records are 1 KB: ID 1 lies directly behind the header, ID 3 2048 bytes
// further on. ID 0 would wrap to a huge offset, so the range is checked before an ID from outside
// comes here.
static uint64_t recordOffset(uint32_t TapeID) {
  return TapeHeaderSize + uint64_t(TapeID - 1) * sizeof(KavoTapeRecord);
}

static DWORD readRawRecord(TableFile &File, uint32_t TapeID, KavoTapeRecord &Record) {
  if (TapeID == 0 || TapeID > TapeSlotCount)
    return KAVO_E_TABLE_DAMAGED;
  uint64_t Size = 0;
  // A file too short to hold the whole record counts as a damaged table; a read error is reported
  // only for bytes the file does have.
  if (!File.size(Size) || Size < recordOffset(TapeID) + sizeof Record)
    return KAVO_E_TABLE_DAMAGED;
  if (!File.readExact(recordOffset(TapeID), &Record, sizeof Record))
    return KAVO_E_TABLE_READ;
  return KAVO_OK;
}

bool decodeRawTapeRecord(const KavoTapeRecord &Raw, TapeFields &Fields) {
  TapeFields Decoded;
  if (!decodeTapeRecord(std::string_view(reinterpret_cast<const char *>(&Raw), sizeof Raw), Decoded))
    return false;
  Fields = Decoded;
  return true;
}

bool decodeRawTapeFields(const KavoTapeRecord &Raw, TapeFields &Fields) {
  // A '#' at the start of GenreCode sends the record through a copy in which the 12 bytes from
  // there on read as two numbers, 99999 and 99999, so that the rest can still be decoded. The
  // caller's record stays as it is. readTapeRecord makes no such allowance.
  if (Raw.GenreCode[0] != '#')
    return decodeRawTapeRecord(Raw, Fields);
  KavoTapeRecord Fixed = Raw;
  std::memcpy(Fixed.GenreCode, "99999:99999:", 12);
  return decodeRawTapeRecord(Fixed, Fields);
}

// Hands the raw record of each used slot to Visit in ID order, going by the index in the Header
// passed in. Visit ends the walk by returning false, which still counts as success; decoding is
// left to it.
DWORD walkTapeRecords(const TapeTableHeader &Header, const TapeRecordVisitor &Visit) {
  size_t First = Header.Index.find_first_not_of(TapeIndexFree);
  if (First == std::string::npos)
    return KAVO_OK;
  size_t Last = Header.Index.find_last_not_of(TapeIndexFree);
  auto File = openDbFile(dbPaths().TapeTable, OpenRead);
  if (!File)
    return KAVO_E_TABLE_OPEN;
  uint64_t Size = 0;
  if (!File->size(Size))
    return KAVO_E_TABLE_READ;
  // Records the file holds whole; a short table keeps its missing records
  // out of the walk, as reading each of them alone would.
  uint64_t Held = Size > TapeHeaderSize ? (Size - TapeHeaderSize) / sizeof(KavoTapeRecord) : 0;
  // With 300 whole records in the file and the last used slot at index 4999, Last becomes 299.
  // Held 0 is kept apart because Held - 1 would wrap.
  Last = std::min<size_t>(Last, Held == 0 ? 0 : size_t(Held - 1));
  if (Held == 0 || First > Last)
    return KAVO_OK;
  // 128 records (128 KB) a read: few calls, and a buffer that stays small.
  constexpr size_t PerBlock = 128;
  std::vector<KavoTapeRecord> Block(PerBlock);
  for (size_t Start = First; Start <= Last; Start += PerBlock) {
    // The last read may be shorter: slots 5 to 299 are read as 128 records from 5, 128 from 133
    // and 39 from 261, so nothing past Last is asked for.
    size_t Count = std::min(PerBlock, Last + 1 - Start);
    if (Header.Index.find_first_not_of(TapeIndexFree, Start) >= Start + Count)
      continue; // nothing used in this block
    if (!File->readExact(recordOffset(uint32_t(Start + 1)), Block.data(), uint32_t(Count * sizeof(KavoTapeRecord))))
      return KAVO_E_TABLE_READ;
    for (size_t I = 0; I < Count; ++I)
      if (Header.Index[Start + I] != TapeIndexFree && !Visit(uint32_t(Start + I + 1), Block[I]))
        return KAVO_OK;
  }
  return KAVO_OK;
}

// Goes by the ID alone and does not look at the index, so a slot marked free is read like any
// other; readUsedTapeFields is the one that tells them apart.
DWORD readTapeRecord(uint32_t TapeID, TapeFields &Fields) {
  auto File = openDbFile(dbPaths().TapeTable, OpenRead);
  if (!File)
    return KAVO_E_TABLE_OPEN;
  KavoTapeRecord Record;
  if (DWORD Result = readRawRecord(*File, TapeID, Record))
    return Result;
  TapeFields Decoded;
  if (!decodeTapeRecord(std::string_view(reinterpret_cast<const char *>(&Record), sizeof Record), Decoded))
    return KAVO_E_TABLE_DAMAGED;
  Fields = Decoded;
  return KAVO_OK;
}

DWORD readUsedTapeFields(uint32_t TapeID, TapeFields &Fields) {
  // Opening a table file costs more than reading both of its parts.
  auto File = openDbFile(dbPaths().TapeTable, OpenRead);
  if (!File)
    return KAVO_E_TABLE_OPEN;
  TapeTableHeader Header;
  if (DWORD Result = readHeaderFrom(*File, Header))
    return Result;
  if (TapeID == 0 || TapeID > Header.Index.size())
    return KAVO_E_TABLE_DAMAGED;
  // The index decides before the record is read: a free slot may hold blank or leftover fields
  // that would decode without complaint.
  if (Header.Index[TapeID - 1] == TapeIndexFree)
    return KAVO_E_TAPE_UNUSED;
  KavoTapeRecord Record;
  if (DWORD Result = readRawRecord(*File, TapeID, Record))
    return Result;
  return decodeRawTapeFields(Record, Fields) ? DWORD(KAVO_OK) : DWORD(KAVO_E_TABLE_DAMAGED);
}

DWORD writeTapeRecord(TableFile &File, uint32_t TapeID, const TapeFields &Fields) {
  if (TapeID == 0 || TapeID > TapeSlotCount)
    return KAVO_E_TABLE_DAMAGED;
  KavoTapeRecord Record;
  if (!encodeTapeRecord(Fields, Record))
    return KAVO_E_TABLE_DAMAGED;
  // The stamp goes on last, over the encoded record as it will be written; repairTornRecord later
  // relies on it to tell a torn record from a whole one.
  stampTapeRecordCheck(Record);
  return File.write(recordOffset(TapeID), &Record, sizeof Record) ? KAVO_OK : KAVO_E_TABLE_WRITE;
}

// A record that a power loss tore is rebuilt from its record file. One that
// cannot be read or placed stays as it is, for the checks after this one.
static DWORD repairTornRecord(TableFile &File, uint32_t TapeID) {
  KavoTapeRecord Raw;
  if (DWORD Result = readRawRecord(File, TapeID, Raw))
    return Result;
  if (tapeRecordCheck(Raw) != RecordCheck::Torn)
    return KAVO_OK;
  TapeFields Torn, Rebuilt;
  if (!decodeRawTapeFields(Raw, Torn) || rebuildTornTapeRecord(Torn, Rebuilt) != KAVO_OK)
    return KAVO_OK;
  // The ID is set from the slot being repaired, so that the record agrees with its place in the
  // table whatever the rebuild supplied.
  Rebuilt.TapeID = int32_t(TapeID);
  return writeTapeRecord(File, TapeID, Rebuilt);
}

// A new table is written in blocks of 1000 blank records (1 MB each).
static DWORD writeBlankRecords(TableFile &File) {
  constexpr uint32_t PerBlock = 1000;
  KavoTapeRecord Blank;
  if (!encodeTapeRecord(TapeFields{}, Blank))
    return KAVO_E_TABLE_DAMAGED;
  std::vector<KavoTapeRecord> Block(PerBlock, Blank);
  // Every pass writes a full block, so the slot count must be a multiple of PerBlock: 8000 slots
  // make eight writes.
  for (uint32_t First = 0; First < TapeSlotCount; First += PerBlock) {
    if (!File.write(TapeHeaderSize + uint64_t(First) * sizeof Blank, Block.data(),
                    uint32_t(PerBlock * sizeof Blank)))
      return KAVO_E_TABLE_WRITE;
  }
  return KAVO_OK;
}

static const KavoVersion &libraryTableVersion() {
  static const KavoVersion Version = [] {
    KavoVersion V{};
    // The line end is added as _KavoUpgradeTapeTable does for the version found in the file, so
    // both texts reach the parser in the same form.
    std::string Text = std::string(TapeTableVersion) + "\r\n";
    _KavoParseFileVersion(Text.c_str(), &V);
    return V;
  }();
  return Version;
}

// Writes the converted table beside the old one kept as ".OLD": the header
// with the old counters and index, then every record with its first 777
// bytes taken over and the fields from the password on blank.
static DWORD convertTapeTable(const TapeTableHeader &Header) {
  const std::string &Path = dbPaths().TapeTable;
  size_t Dot = Path.rfind('.');
  std::string OldPath = (Dot == std::string::npos ? Path : Path.substr(0, Dot)) + ".OLD";
  tableStore().remove(OldPath); // an older copy of an earlier conversion gives way
  if (!tableStore().rename(Path, OldPath))
    return KAVO_E_TABLE_DAMAGED;
  auto Fresh = openDbFile(Path, CreateWrite9);
  if (!Fresh)
    return KAVO_E_TABLE_CREATE;
  auto Old = openDbFile(OldPath, OpenRead);
  if (!Old)
    return KAVO_E_TABLE_OPEN;
  if (DWORD Result = writeTapeTableHeader(*Fresh, Header))
    return Result;
  KavoTapeRecord Blank;
  if (!encodeTapeRecord(TapeFields{}, Blank))
    return KAVO_E_TABLE_DAMAGED;
  // Records are 1024 bytes, so with 777 kept the remaining 247 come from the blank record. A field
  // moved across this boundary would change what a conversion carries over.
  constexpr size_t Kept = offsetof(KavoTapeRecord, TapePasswordLength);
  constexpr uint32_t PerBlock = 1000;
  uint64_t OldSize = 0;
  if (!Old->size(OldSize) || OldSize < TapeTableSize)
    return KAVO_E_TABLE_DAMAGED;
  std::vector<KavoTapeRecord> Block(PerBlock);
  // First is a tape ID here, not a slot index: the blocks begin at 1, 1001 and so on up to 7001,
  // as recordOffset expects.
  for (uint32_t First = 1; First <= TapeSlotCount; First += PerBlock) {
    uint32_t Bytes = uint32_t(PerBlock * sizeof(KavoTapeRecord));
    if (!Old->readExact(recordOffset(First), Block.data(), Bytes))
      return KAVO_E_TABLE_READ;
    for (KavoTapeRecord &Record : Block)
      std::memcpy(reinterpret_cast<char *>(&Record) + Kept, reinterpret_cast<const char *>(&Blank) + Kept,
                  sizeof Record - Kept);
    if (!Fresh->write(recordOffset(First), Block.data(), Bytes))
      return KAVO_E_TABLE_DAMAGED;
  }
  return KAVO_OK;
}

} // namespace vaultdb

using namespace vaultdb;

DWORD _KavoCreateTapeTable(DWORD Quality) {
  // Quality 3 asks for the model's own default, and 1 is used when the lookup answers with a
  // negative value. Any other quality goes into the header as given.
  if (Quality == 3) {
    QualtabResult ModelDefault = QualtabGetDefaultTapeQuality();
    Quality = ModelDefault < 0 ? 1 : DWORD(ModelDefault);
  }
  auto File = openDbFile(dbPaths().TapeTable, CreateWrite9);
  if (!File)
    return KAVO_E_TABLE_CREATE;
  TapeTableHeader Header;
  Header.DefaultQuality = Quality;
  if (DWORD Result = writeTapeTableHeader(*File, Header))
    return Result;
  return writeBlankRecords(*File);
}

DWORD _KavoUpgradeTapeTable(HWND, DWORD Convert) {
  if (!openDbFile(dbPaths().TapeTable, OpenRead))
    return _KavoCreateTapeTable(3);
  TapeTableHeader Header;
  std::string Block;
  {
    CKavoCriticalSectionLock Guard(&tapeHeaderSection().Section());
    if (DWORD Result = loadHeaderBlock(Block))
      return Result;
  }
  // A header without its keys cannot be compared or converted: it is left
  // as it is (7014), so the set-up fails and no record is lost.
  if (DWORD Result = parseTapeTableHeader(Block, Header))
    return Result;
  std::string_view Version;
  if (!findKeyValue(Block, "FileVersion:", Version))
    return KAVO_E_TABLE_DAMAGED;
  std::string VersionText = std::string(Version) + "\r\n";
  KavoVersion Found{};
  if (_KavoParseFileVersion(VersionText.c_str(), &Found) != 0)
    return KAVO_E_TABLE_DAMAGED;
  // A positive order means the file is newer than this library, and it is refused even with
  // Convert set. An older one is converted only on request; without Convert the call just reports
  // it and changes nothing.
  int Order = _KavoCompareVersion(Found, libraryTableVersion());
  if (Order == 0)
    return KAVO_OK;
  if (Order > 0)
    return KAVO_E_TABLE_NEWER;
  if (!Convert)
    return KAVO_E_TABLE_OLDER;
  return convertTapeTable(Header);
}

DWORD _KavoCheckTapeTableOnStart(HWND, DWORD FirstClient) {
  // Only the first client repairs and so needs to write; for later ones, being able to open the
  // table for reading is the whole check.
  auto File = openDbFile(dbPaths().TapeTable, FirstClient ? OpenReadWrite : OpenRead);
  if (!File)
    return KAVO_E_TABLE_DAMAGED;
  if (!FirstClient)
    return KAVO_OK;
  TapeTableHeader Header;
  if (DWORD Result = readTapeTableHeader(Header))
    return Result;
  // Nobody has a tape open before the first client of the machine: a tape
  // still being recorded was cut off by a crash, open counts are stale, and
  // a record may have been torn by a power loss.
  for (uint32_t Id = 1; Id <= TapeSlotCount; ++Id) {
    if (Header.Index[Id - 1] == TapeIndexFree)
      continue;
    // Must come before the fields are read, since a torn record may not decode and would end the
    // check with an error.
    if (DWORD Result = repairTornRecord(*File, Id))
      return Result;
    TapeFields Fields;
    if (DWORD Result = readTapeFields(Id, Fields))
      return Result;
    if (Fields.Type != 0 && Fields.Type != 1)
      return KAVO_E_TABLE_DAMAGED;
    // A recording cut off by a crash keeps everything of it that is whole:
    // its sizes are measured from its files.
    if (Fields.Status == TapeStatusWriting) {
      if (DWORD Result = repairCutRecording(Id))
        return Result;
      // The repair is given only the ID and works on the stored tape, so the fields are read
      // again; otherwise the write below could put the old sizes and status back over the repaired
      // ones.
      if (DWORD Result = readTapeFields(Id, Fields))
        return Result;
    }
    bool Changed = false;
    if (Fields.PlayCounter != 0 || Fields.ReadCounter != 0) {
      Fields.PlayCounter = Fields.ReadCounter = 0;
      Changed = true;
    }
    if (Fields.cStatus == 'W' || Fields.cStatus == 'R') {
      Fields.cStatus = ' ';
      Changed = true;
    }
    // Records that needed no reset are not written again, which spares a write for each tape in
    // good order.
    if (!Changed)
      continue;
    if (DWORD Result = writeTapeRecord(*File, Id, Fields))
      return Result;
  }
  return KAVO_OK;
}

DWORD vaultdb::readRawTapeRecord(TableFile &File, uint32_t TapeID, KavoTapeRecord &Record) {
  return readRawRecord(File, TapeID, Record);
}

DWORD _KavoReadTapeRecord(DWORD TapeID, char *Record) {
  auto File = openDbFile(dbPaths().TapeTable, OpenRead);
  if (!File)
    return KAVO_E_TABLE_OPEN;
  KavoTapeRecord Raw;
  if (DWORD Result = readRawRecord(*File, TapeID, Raw))
    return Result;
  std::memcpy(Record, &Raw, sizeof Raw);
  // Record must have room for one byte more than a table record, 1025 in all, because the
  // terminator goes behind the copied bytes.
  Record[sizeof Raw] = '\0';
  return KAVO_OK;
}
