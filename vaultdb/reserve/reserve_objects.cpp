/*
 * Keeps nine named mutexes for the process and lends them out through ReserveLock.
 * createReserveMutexes must run first, since a lock on a mutex not yet made fails at once.
 */
#include "vaultdb/reserve/reserve_objects.h"

#include "vaultdb/core/kavo_sync.h"
#include "vaultdb/core/process_objects.h"
#include "vaultdb/kavo_codes.h"

#include <cstdio>
#include <mutex>

namespace vaultdb {

struct ReserveMutexes {
  std::mutex CreateMutex;
  CKavoMutex Mutex[9]; // 0 the table, 1 to 8 the folders' files
};

// Kept for the life of the process, never destroyed (as the table locks).
static void closeReserveMutexes();
static ReserveMutexes &reserveMutexes() {
  // The static initialiser runs once even when several threads arrive together, and registers the
  // closing function along with it.
  static ReserveMutexes *Objects = [] {
    keepsProcessObjects(closeReserveMutexes);
    return new ReserveMutexes;
  }();
  return *Objects;
}

static void closeReserveMutexes() {
  ReserveMutexes &Objects = reserveMutexes();
  std::lock_guard<std::mutex> Guard(Objects.CreateMutex);
  for (CKavoMutex &Mutex : Objects.Mutex)
    Mutex.Close();
}

DWORD createReserveMutexes() {
  ReserveMutexes &Objects = reserveMutexes();
  std::lock_guard<std::mutex> Guard(Objects.CreateMutex);
  CKavoSecurityAttributes Everyone(KavoMutexAccessMask);
  DWORD Result = 0;
  // A failure does not end the loop, and mutexes already made are skipped, so a later call tries
  // just the missing ones.
  for (int I = 0; I < 9; ++I) {
    if (Objects.Mutex[I].IsCreated())
      continue;
    char Name[32];
    std::snprintf(Name, sizeof Name, "Global\\VAULTDBReserve%02d", I);
    if (!Objects.Mutex[I].Create(FALSE, Name, Everyone.Get()))
      Result = KAVO_E_RESERVE_OBJECTS;
  }
  return Result;
}

// The result starts as a timeout, so each early return reports failure.
ReserveLock::ReserveLock(uint32_t Folder) : m_Result(KAVO_E_RESERVE_LOCK_TIMEOUT) {
  if (Folder > 8)
    return;
  CKavoMutex &Mutex = reserveMutexes().Mutex[Folder];
  if (!Mutex.IsCreated() || !Mutex.Lock(ReserveLockWaitMs))
    return;
  m_hMutex = Mutex.GetHandle();
  m_Result = 0;
}

ReserveLock::~ReserveLock() {
  // Null unless the lock was had.
  if (m_hMutex)
    ReleaseMutex(m_hMutex);
}

} // namespace vaultdb
