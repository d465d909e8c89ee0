// The numbered table locks: named mutexes shared by every process of the
// machine, one per table, taken around every read-change-write of a table so
// that two processes never interleave their writes; and the in-process
// critical sections that guard the library's in-memory copies.
//
// Lock order: the set-up lock (0) is taken first and only by the set-up,
// which takes the client lock and then 3, 7, 1 and 2 one after the other
// inside it. A table mutex is always taken before a critical section.
#pragma once

#include "vaultdb/core/kavo_sync.h"

namespace vaultdb {

enum TableLockIndex : DWORD {
  LockInitialize = 0, // the set-up of KavoDBInitialize
  LockTape = 1,       // the tape table
  LockTapelib = 2,    // the cabinet tables
  LockMedia = 3,      // the media list
  LockTapeExt = 6,    // has a mutex, but guards nothing: taking it does nothing
  LockDrive = 7,      // the drive table
  LockFolder = 8,     // the folder table
};

inline constexpr DWORD TableLockWaitMs = 15000;
inline constexpr DWORD SetupLockWaitMs = 60000;
// Type-11 clients give up on a busy set-up quickly.
inline constexpr DWORD SetupLockWaitMsType11 = 5000;
inline constexpr DWORD AnyClientType = 0xFFFF;
inline constexpr int CapsuleListMutexCount = 8;

// The mutex name of a table lock index, or null for an index without one.
const char *tableLockName(DWORD Index);

// How long taking Index waits; 0 for an index that takes nothing (no mutex,
// or the TapeExt lock).
DWORD tableLockWait(DWORD Index, DWORD ClientType);

// Creates, once per process, the table mutexes and the eight capsule-list
// mutexes, not owned, with everyone access. False when one could not be made
// (those made are kept; a later call tries the others again).
bool createTableLocks();

// True once this process made the mutex of table lock Index.
bool tableLockCreated(DWORD Index);

// The capsule-list mutex of a folder index 0 to 7 ("Global\VAULTDBVideoCapsuleList%d").
CKavoMutex *capsuleListMutex(int FolderIndex);

// The in-process critical sections, one process-wide object each.
CKavoSyncLock &clientListSection();
CKavoSyncLock &tapeHeaderSection();
CKavoSyncLock &driveHeaderSection();
CKavoSyncLock &folderHeaderSection();
CKavoSyncLock &capsuleListHeaderSection();
CKavoSyncLock &mediaListSection();

// Holds a table lock for its lifetime; Result() is what _KavoLockTable gave.
class TableLockGuard {
public:
  TableLockGuard(DWORD Index, DWORD ClientType = AnyClientType);
  ~TableLockGuard();
  TableLockGuard(const TableLockGuard &) = delete;
  TableLockGuard &operator=(const TableLockGuard &) = delete;
  DWORD Result() const { return m_Result; }
  bool Taken() const { return m_Result == 0; }

private:
  DWORD m_Index;
  DWORD m_Result;
};

// A mutex opened by name for one use (the client lock "Global\VAULTDBClient"
// and the external-media lock): created or opened with everyone access,
// waited for 15000 ms, released and closed at the end of the scope.
class NamedMutexUse {
public:
  explicit NamedMutexUse(const char *Name);
  ~NamedMutexUse();
  NamedMutexUse(const NamedMutexUse &) = delete;
  NamedMutexUse &operator=(const NamedMutexUse &) = delete;
  // 0, or 9001 when the mutex could not be opened or the wait timed out.
  DWORD Result() const { return m_Result; }
  // Releases early; 9002 when the release failed.
  DWORD Release();

private:
  CKavoMutex m_Mutex;
  DWORD m_Result;
  bool m_bHeld = false;
};

inline constexpr const char *ClientMutexName = "Global\\VAULTDBClient";
inline constexpr const char *ExtMediaMutexName = "Global\\VAULTDBExtMedia";

} // namespace vaultdb

// 0 when taken or when the index has no mutex; 9001 when the wait timed out
// or the mutex does not exist. The client type matters only for index 0.
DWORD _KavoLockTable(HWND Window, DWORD Index, DWORD ClientType);
// Releases the mutex of 0, 1, 2, 3, 6, 7 or 8 (nothing for the others); 0.
DWORD _KavoUnlockTable(HWND Window, DWORD Index);
// Waits 15000 ms for Object; 9001 when not acquired.
DWORD _KavoLockSyncObject(HWND Window, CKavoSyncObject *Object);
// 9002 when the release fails.
DWORD _KavoUnlockSyncObject(HWND Window, CKavoSyncObject *Object);
