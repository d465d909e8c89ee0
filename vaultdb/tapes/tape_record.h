// A tape record of the tape table, decoded: numbers as numbers, texts as
// terminated texts. The columns are those of KavoTapeRecord.
#pragma once

#include "vaultdb/core/record_codec.h"
#include "vaultdb/kavo_records.h"

#include <cstdint>
#include <string_view>

namespace vaultdb {

struct TapeFields {
  int32_t TapeID = 0;
  char CreatorName[65] = {};
  int32_t Type = 0;
  int32_t TapelibID = 0;
  int32_t BestScene = 0;
  KavoDateParts RecDate = {};
  KavoDateParts DeleteDate = {};
  KavoDateParts LastModifiedDate = {};
  int64_t MovieSize = 0;
  int64_t IndexSize = 0;
  int32_t Length = 0;
  int32_t NotPlayed = 1;
  int32_t Quality = 1;
  char Caption[257] = {};
  int32_t Channel = 0;
  int32_t ReadOnly = 0;
  int32_t Status = 3;
  int32_t LastPlayed = 0;
  int32_t Bookmark = 0;
  int32_t Markvis = -1;
  int32_t Delete = 0;
  char TapeName[257] = {};
  int32_t PlayCounter = 0;
  int32_t ReadCounter = 0;
  KavoDateParts LastPlayedDate = {};
  char TapePassword[17] = {};
  int32_t FolderID = 0;
  int32_t CabinetID = 0;
  int32_t VideoCapsuleID = 0;
  char cStatus = ' ';
  int64_t AssignedTotalMovieSize = 0;
  int64_t AssignedTotalIndexInfoSize = 0;
  char UID[37] = {};
  int32_t GenreCode = 99999;
  int32_t SubgenreCode = 99999;
  int32_t TrailerID = 0;
};

// Tape statuses that the table itself acts on.
inline constexpr int32_t TapeStatusRecorded = 0;
inline constexpr int32_t TapeStatusWriting = 2;
inline constexpr int32_t TapeStatusNew = 3;
inline constexpr int32_t TapeStatusDamaged = 9;

const RecordLayout &tapeRecordLayout();

// A blank record: what a free slot and a new tape hold (TapeFields{}).
// Writes the 1024 bytes; false when a number does not fit its column.
bool encodeTapeRecord(const TapeFields &Fields, KavoTapeRecord &Record);
bool decodeTapeRecord(std::string_view Line, TapeFields &Fields);

} // namespace vaultdb
