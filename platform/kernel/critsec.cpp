/*
 * Keeps a pthread mutex inside the caller's own structure, so nothing is allocated. A section must
 * be initialised before use, left once for each successful enter, and deleted only when no thread
 * holds it. It must stay at its address, as a mutex cannot be copied.
 */
#include "platform/kernel/critsec.h"

#include <pthread.h>

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::Opaque),
              "a host mutex must fit a CRITICAL_SECTION");
static_assert(alignof(pthread_mutex_t) <= 8, "a CRITICAL_SECTION is 8-byte aligned");

static pthread_mutex_t *hostMutex(LPCRITICAL_SECTION Section) {
  return reinterpret_cast<pthread_mutex_t *>(Section->Opaque);
}

extern "C" {

void InitializeCriticalSection(LPCRITICAL_SECTION Section) {
  pthread_mutexattr_t Attr;
  pthread_mutexattr_init(&Attr);
  // With the default type a thread entering a section it already holds could block itself.
  pthread_mutexattr_settype(&Attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(hostMutex(Section), &Attr);
  pthread_mutexattr_destroy(&Attr);
}

// The spin count is ignored.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION Section, DWORD) {
  InitializeCriticalSection(Section);
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION Section) { pthread_mutex_lock(hostMutex(Section)); }

// The owning thread gets TRUE again and owes one more leave.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION Section) {
  return pthread_mutex_trylock(hostMutex(Section)) == 0 ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION Section) { pthread_mutex_unlock(hostMutex(Section)); }

void DeleteCriticalSection(LPCRITICAL_SECTION Section) { pthread_mutex_destroy(hostMutex(Section)); }
}
