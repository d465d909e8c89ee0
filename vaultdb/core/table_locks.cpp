#include "vaultdb/core/table_locks.h"

#include "vaultdb/core/process_objects.h"
#include "vaultdb/kavo_codes.h"

#include <cstdio>
#include <mutex>

namespace vaultdb {

struct TableLockSpec {
  DWORD Index;
  const char *Name;
};

// The table mutexes in the order the set-up creates them.
static constexpr TableLockSpec TableLocks[] = {
    {LockInitialize, "Global\\VAULTDBInitialize"}, {LockTape, "Global\\VAULTDBTape"},
    {LockTapelib, "Global\\VAULTDBTapelib"},       {LockTapeExt, "Global\\VAULTDBTapeExt"},
    {LockMedia, "Global\\VAULTDBMedia"},           {LockDrive, "Global\\VAULTDBDrive"},
    {LockFolder, "Global\\VAULTDBFolder"},
};
static constexpr DWORD TableLockSlots = 9;
static constexpr const char *CapsuleListMutexStem = "Global\\VAULTDBVideoCapsuleList";

struct LockObjects {
  std::mutex CreateMutex; // serialises createTableLocks between threads
  CKavoMutex Table[TableLockSlots];
  CKavoMutex CapsuleList[CapsuleListMutexCount];
};

// Kept for the life of the process, never destroyed: the platform closes
// what a process holds when it ends, and closing here during exit could come
// after the machine root's objects are already gone.
static void closeTableLocks();
static LockObjects &lockObjects() {
  static LockObjects *Objects = [] {
    keepsProcessObjects(closeTableLocks);
    return new LockObjects;
  }();
  return *Objects;
}

const char *tableLockName(DWORD Index) {
  for (const TableLockSpec &Spec : TableLocks)
    if (Spec.Index == Index)
      return Spec.Name;
  return nullptr;
}

DWORD tableLockWait(DWORD Index, DWORD ClientType) {
  switch (Index) {
  case LockInitialize:
    return ClientType == 11 ? SetupLockWaitMsType11 : SetupLockWaitMs;
  case LockTape:
  case LockTapelib:
  case LockMedia:
  case LockDrive:
  case LockFolder:
    return TableLockWaitMs;
  }
  return 0;
}

bool createTableLocks() {
  LockObjects &Objects = lockObjects();
  std::lock_guard<std::mutex> Guard(Objects.CreateMutex);
  CKavoSecurityAttributes Everyone(KavoMutexAccessMask);
  bool AllMade = true;
  for (const TableLockSpec &Spec : TableLocks) {
    CKavoMutex &Mutex = Objects.Table[Spec.Index];
    if (!Mutex.IsCreated() && !Mutex.Create(FALSE, Spec.Name, Everyone.Get()))
      AllMade = false;
  }
  for (int I = 0; I < CapsuleListMutexCount; ++I) {
    CKavoMutex &Mutex = Objects.CapsuleList[I];
    char Name[64];
    std::snprintf(Name, sizeof(Name), "%s%d", CapsuleListMutexStem, I);
    if (!Mutex.IsCreated() && !Mutex.Create(FALSE, Name, Everyone.Get()))
      AllMade = false;
  }
  return AllMade;
}

static void closeTableLocks() {
  LockObjects &Objects = lockObjects();
  std::lock_guard<std::mutex> Guard(Objects.CreateMutex);
  for (CKavoMutex &Mutex : Objects.Table)
    Mutex.Close();
  for (CKavoMutex &Mutex : Objects.CapsuleList)
    Mutex.Close();
}

bool tableLockCreated(DWORD Index) {
  if (Index >= std::size(lockObjects().Table))
    return false;
  return lockObjects().Table[Index].IsCreated();
}

CKavoMutex *capsuleListMutex(int FolderIndex) {
  if (FolderIndex < 0 || FolderIndex >= CapsuleListMutexCount)
    return nullptr;
  return &lockObjects().CapsuleList[FolderIndex];
}

CKavoSyncLock &clientListSection() {
  static CKavoSyncLock Section;
  return Section;
}
CKavoSyncLock &tapeHeaderSection() {
  static CKavoSyncLock Section;
  return Section;
}
CKavoSyncLock &driveHeaderSection() {
  static CKavoSyncLock Section;
  return Section;
}
CKavoSyncLock &folderHeaderSection() {
  static CKavoSyncLock Section;
  return Section;
}
CKavoSyncLock &capsuleListHeaderSection() {
  static CKavoSyncLock Section;
  return Section;
}
CKavoSyncLock &mediaListSection() {
  static CKavoSyncLock Section;
  return Section;
}

TableLockGuard::TableLockGuard(DWORD Index, DWORD ClientType)
    : m_Index(Index), m_Result(_KavoLockTable(nullptr, Index, ClientType)) {}

TableLockGuard::~TableLockGuard() {
  if (m_Result == 0)
    _KavoUnlockTable(nullptr, m_Index);
}

NamedMutexUse::NamedMutexUse(const char *Name) : m_Result(KAVO_E_LOCK_TIMEOUT) {
  CKavoSecurityAttributes Everyone(KavoMutexAccessMask);
  if (!m_Mutex.Create(FALSE, Name, Everyone.Get()))
    return;
  m_Result = _KavoLockSyncObject(nullptr, &m_Mutex);
  m_bHeld = m_Result == 0;
}

DWORD NamedMutexUse::Release() {
  if (!m_bHeld)
    return 0;
  m_bHeld = false;
  return _KavoUnlockSyncObject(nullptr, &m_Mutex);
}

NamedMutexUse::~NamedMutexUse() { Release(); }

} // namespace vaultdb

DWORD _KavoLockTable(HWND, DWORD Index, DWORD ClientType) {
  DWORD Wait = vaultdb::tableLockWait(Index, ClientType);
  if (Wait == 0)
    return 0;
  CKavoMutex &Mutex = vaultdb::lockObjects().Table[Index];
  // A mutex that was never created (no KavoDBInitialize in this process)
  // cannot be waited for: Lock gives 0 and that counts as a time-out.
  return Mutex.Lock(Wait) ? DWORD(0) : DWORD(KAVO_E_LOCK_TIMEOUT);
}

DWORD _KavoUnlockTable(HWND, DWORD Index) {
  switch (Index) {
  case vaultdb::LockInitialize:
  case vaultdb::LockTape:
  case vaultdb::LockTapelib:
  case vaultdb::LockMedia:
  case vaultdb::LockDrive:
  case vaultdb::LockFolder:
    // Releasing a mutex this thread does not hold fails harmlessly; the
    // result is not reported, as callers release on every path.
    vaultdb::lockObjects().Table[Index].Unlock();
    break;
  case vaultdb::LockTapeExt:
    // Taking it did nothing, so there is nothing to release.
    break;
  }
  return 0;
}

DWORD _KavoLockSyncObject(HWND, CKavoSyncObject *Object) {
  if (!Object || !Object->Lock(vaultdb::TableLockWaitMs))
    return KAVO_E_LOCK_TIMEOUT;
  return 0;
}

DWORD _KavoUnlockSyncObject(HWND, CKavoSyncObject *Object) {
  if (!Object || !Object->Unlock())
    return KAVO_E_LOCK_RELEASE;
  return 0;
}
