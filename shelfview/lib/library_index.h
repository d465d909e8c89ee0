// The entries of the explorer's in-memory library index: one TapeEntry per
// capsule, one CabinetEntry per cabinet, one ReserveEntry per timer
// recording bound to a capsule, and the bits of a capsule's state word.
#pragma once

#include "vaultdb/kavo_records.h"

#include <cstdint>
#include <string>

namespace shelfview {

// A date as the index keeps it; the database's fraction byte becomes the
// millisecond.
struct IndexDate {
  uint16_t Year = 0;
  uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  uint16_t Millisecond = 0;
  bool operator==(const IndexDate &) const = default;
};

struct TapeEntry {
  uint32_t CabinetID = 0;
  uint32_t TapeID = 0; // 0: an unused slot
  IndexDate RecordDate;
  IndexDate ModifiedDate;
  int64_t DeleteTime = 0; // file time, 0 for none
  std::string Caption;
  int32_t MarkvisCode = -1;
  uint32_t Status = 0;
  uint32_t LastPlayedPoint = 0;
  uint32_t Spare = 0;
  uint32_t Length = 0; // milliseconds
  uint64_t Size = 0;   // movie plus index bytes
  uint32_t Quality = 0;
  std::string Name;
  uint32_t ReserveID = 0;
  uint32_t DayField = 0;
  uint16_t OccurrenceYear = 0;
  uint8_t OccurrenceMonth = 0, OccurrenceDay = 0;
  uint32_t WriteProtected = 0;
  uint32_t StateWord = 0;
  int64_t LastPlayedTime = 0; // file time, 0 for never
  std::string Password;
};

struct CabinetEntry {
  uint32_t CabinetID = 0;
  std::string Name;
  uint64_t CreateTime = 0; // milliseconds since 1601
  uint32_t FolderID = 0;
  uint16_t ServerNumber = 0;
};

struct ReserveEntry {
  uint32_t ReserveID = 0;
  KavoDateParts StartDate{};
  KavoDateParts EndDate{};
  uint32_t TapeID = 0;
  uint32_t ReserveType = 0; // 0 once, else repeating
  uint32_t DayField = 0;
};

// State word bits.
enum : uint32_t {
  StateMovie = 0x0001,
  StateOccurrence = 0x0002,
  StateNoMovieData = 0x0004, // tape Status 5
  StatePlayed = 0x0010,
  StateRecording = 0x0020,   // tape Status 2
  StateNeverRead = 0x0100,
  StateProtected = 0x0200,
  StateDeleteDate = 0x0400,
  StateFailed = 0x8000,      // tape Status 9
};

// Database Status values the state word follows.
enum : uint32_t { TapeStatusRecording = 2, TapeStatusNew = 3, TapeStatusPreallocated = 4, TapeStatusMovieDeleted = 5, TapeStatusFailed = 9 };

// The state word of a freshly loaded capsule record.
uint32_t stateWordOf(const TapeInfo &Info);

// The kinds of state words.
bool isListState(uint32_t State);    // a list capsule, played or protected or not
bool isWaitingState(uint32_t State); // an occurrence of a timer recording still to come
bool isNoMovieState(uint32_t State); // Status 5 without anything else

// Milliseconds since 1601 of a date (as a system time).
uint64_t fileTimeMs(const IndexDate &Date);
IndexDate indexDateOf(const KavoDateParts &Parts);
// The file time of a date, 0 when it does not convert.
int64_t fileTimeOf(const IndexDate &Date);

} // namespace shelfview
