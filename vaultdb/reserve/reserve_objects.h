// The process's reservation objects: the mutex of the shared table
// ("Global\VAULTDBReserve00"), the mutexes of the eight folders' reservation
// files ("Global\VAULTDBReserve01" to "08") and the shared table's mapping.
// They are made when the process first opens the table and live until the
// process ends.
//
// Lock order: the table mutex before a folder's mutex, and that before the
// tape-table lock. No path takes them the other way round.
#pragma once

#include "platform/kernel/types.h"

namespace vaultdb {

// Every wait for a reservation mutex lasts at most this long (then 4029).
inline constexpr DWORD ReserveLockWaitMs = 5000;

// Makes the mutexes once per process: 0, or 4028 when one cannot be made
// (a later call tries again).
DWORD createReserveMutexes();

// Holds the table mutex (Folder 0) or a folder's mutex (1 to 8) for its
// lifetime; Result() is 0, or 4029 when it was not had within 5 s (also for
// a folder outside 0 to 8, or before the mutexes were made).
class ReserveLock {
public:
  explicit ReserveLock(uint32_t Folder);
  ~ReserveLock();
  ReserveLock(const ReserveLock &) = delete;
  ReserveLock &operator=(const ReserveLock &) = delete;
  DWORD Result() const { return m_Result; }

private:
  HANDLE m_hMutex = nullptr;
  DWORD m_Result;
};

} // namespace vaultdb
