// Locks and events of the base classes: a recursive lock with its scoped
// holder, and a kernel event that can be waited on with others.
#pragma once

#include "platform/kernel/kernel.h"

#include <mutex>

class CCritSec {
public:
  CCritSec() = default;
  CCritSec(const CCritSec &) = delete;
  CCritSec &operator=(const CCritSec &) = delete;
  void Lock() { Mutex.lock(); }
  void Unlock() { Mutex.unlock(); }

private:
  std::recursive_mutex Mutex;
};

class CAutoLock {
public:
  explicit CAutoLock(CCritSec *Lock) : Held(Lock) { Held->Lock(); }
  ~CAutoLock() { Held->Unlock(); }
  CAutoLock(const CAutoLock &) = delete;
  CAutoLock &operator=(const CAutoLock &) = delete;

private:
  CCritSec *Held;
};

// A kernel event owned by the object.
class CAMEvent {
public:
  explicit CAMEvent(BOOL ManualReset = FALSE) : Event(CreateEvent(nullptr, ManualReset, FALSE, nullptr)) {}
  ~CAMEvent() {
    if (Event)
      CloseHandle(Event);
  }
  CAMEvent(const CAMEvent &) = delete;
  CAMEvent &operator=(const CAMEvent &) = delete;

  operator HANDLE() const { return Event; }
  void Set() { SetEvent(Event); }
  void Reset() { ResetEvent(Event); }
  BOOL Wait(DWORD Timeout = INFINITE) { return WaitForSingleObject(Event, Timeout) == WAIT_OBJECT_0; }
  BOOL Check() { return Wait(0); }

private:
  HANDLE Event;
};
