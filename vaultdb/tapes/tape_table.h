// The tape table "VAULTDBVideoCapsule.TRN": a 28096-byte header (counters,
// the default tape quality and the index of used IDs) and 8000 records of
// 1024 bytes, the record of tape ID n at 28096 + (n - 1) * 1024.
#pragma once

#include "vaultdb/core/table_store.h"
#include "vaultdb/tapes/tape_record.h"

#include "platform/kernel/types.h"

#include <functional>
#include <string>

namespace vaultdb {

inline constexpr uint32_t TapeHeaderSize = 28096;
inline constexpr uint32_t TapeSlotCount = 8000;
inline constexpr uint64_t TapeTableSize = TapeHeaderSize + uint64_t(TapeSlotCount) * sizeof(KavoTapeRecord);
inline constexpr const char *TapeTableVersion = "01.01.00.991001";

// Index characters: free, a movie tape, a list tape.
inline constexpr char TapeIndexFree = '-';
inline constexpr char TapeIndexMovie = 'N';
inline constexpr char TapeIndexList = 'L';

struct TapeTableHeader {
  uint16_t CurrentCount = 0;
  uint32_t DefaultQuality = 1;
  uint16_t PrevCreated = 1;
  std::string Index; // TapeSlotCount characters, character k for ID k + 1
};

// The header block for these values (an empty index: all free).
std::string buildTapeTableHeader(const TapeTableHeader &Header);
// Parses a header block; 7014 when a key or the index is missing.
DWORD parseTapeTableHeader(std::string_view Block, TapeTableHeader &Header);

// Reads the header from the table file: 0, 7001, 7009, 7014.
DWORD readTapeTableHeader(TapeTableHeader &Header);
DWORD writeTapeTableHeader(TableFile &File, const TapeTableHeader &Header);

// Reads tape ID's record (1 to 8000): 0, 7001, 7014 (bad ID or damaged
// record), 7009.
DWORD readTapeRecord(uint32_t TapeID, TapeFields &Fields);
// The record of a used tape as readTapeFields gives it, with the header's
// index checked first, through one opening of the table: the codes of
// readTapeTableHeader, then 1009 when the slot is free, then those of
// readTapeFields.
DWORD readUsedTapeFields(uint32_t TapeID, TapeFields &Fields);
DWORD writeTapeRecord(TableFile &File, uint32_t TapeID, const TapeFields &Fields);
// Tape ID's raw record from an open table: 0, 7014 (bad ID or a table too
// short to hold it), 7009.
DWORD readRawTapeRecord(TableFile &File, uint32_t TapeID, KavoTapeRecord &Record);

// A walk over the used records of the table, in ID order: the table is
// opened once and read in blocks of records, not once per record. Visit
// gets each used slot's raw record and returns false to end the walk.
// Records past the end of a short table are not visited. 0, 7001, 7009.
using TapeRecordVisitor = std::function<bool(uint32_t TapeID, const KavoTapeRecord &Raw)>;
DWORD walkTapeRecords(const TapeTableHeader &Header, const TapeRecordVisitor &Visit);
// A raw record's fields, as readTapeRecord gives them.
bool decodeRawTapeRecord(const KavoTapeRecord &Raw, TapeFields &Fields);
// The same with the genre columns of tables written before they existed
// read as "none", as readTapeFields gives them.
bool decodeRawTapeFields(const KavoTapeRecord &Raw, TapeFields &Fields);

} // namespace vaultdb

// The suite's internal tape-table operations.
DWORD _KavoCreateTapeTable(DWORD Quality);
DWORD _KavoUpgradeTapeTable(HWND Window, DWORD Convert);
DWORD _KavoCheckTapeTableOnStart(HWND Window, DWORD FirstClient);
// The raw 1024 bytes of a record, terminated (Record holds 1025 bytes).
DWORD _KavoReadTapeRecord(DWORD TapeID, char *Record);
