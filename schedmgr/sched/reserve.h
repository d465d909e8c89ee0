// The scheduler's records: one reservation as the manager keeps it in memory
// and one timed task of the list the tick works through.
#pragma once

#include "platform/kernel/types.h"

#include <cstdint>
#include <string>

namespace schedmgr {

// What a task does when the tick carries it out; a reservation's progress
// (NowStatus) is the kind of the last task carried out for it.
enum TaskKind : DWORD {
  TASK_NONE = 0,
  TASK_NOTICE_300 = 1, // start - 300: recording-soon notice
  TASK_WARN_180 = 2,   // start - 180: a viewer's recording is stopped
  TASK_RENEW = 3,      // start - lead: the repeating reservation's next occurrence
  TASK_STOP_ANY = 4,   // start - 15: whatever records is stopped
  TASK_PREPARE = 5,    // start - 10: state "starting"
  TASK_START = 6,      // start - 5: the recording starts
  TASK_END = 7,        // end: the recording stops
  TASK_DELETE_TAPE = 8 // delete date - 60
};

// NowStatus of a reservation whose recording failed or was given up.
inline constexpr DWORD ReserveCancelled = 255;
// dwReserveID of an entry whose database reservation was deleted.
inline constexpr DWORD ReserveDeletedID = 999;

enum RepeatMode : DWORD { REPEAT_ONCE = 0, REPEAT_DAILY = 1, REPEAT_WEEKDAYS = 2 };

struct CReserve {
  DWORD NowStatus = 0;
  DWORD dwReserveID = 0;
  DWORD TapeID = 0;
  // Seconds since 1970 of the local start and end (database seconds dropped).
  int64_t Start = 0;
  int64_t End = 0;
  std::string Caption;
  uint16_t Channel = 0;
  DWORD Quality = 0;
  DWORD Repeat = REPEAT_ONCE;
  // Bit 0 Monday ... bit 6 Sunday.
  DWORD WeekdayMask = 0;
  // Seconds before the start at which the renewal runs (0 to 60).
  uint16_t Lead = 0;
  std::string CabinetName, TapeName, Memo;
  // The reservation's recording folder (its file holds at most 100).
  DWORD FolderID = 0;
};

struct TaskEntry {
  DWORD Kind = TASK_NONE;
  int64_t Time = 0;
  DWORD ReserveID = 0; // 0 for a tape deletion
  DWORD TapeID = 0;    // only for a tape deletion
  DWORD Repeat = REPEAT_ONCE;
  bool operator==(const TaskEntry &) const = default;
};

} // namespace schedmgr
