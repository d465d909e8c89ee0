// Wall clock, calendar conversions, tick counts and Sleep.
#include "platform/kernel/systime.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/calendar.h"
#include "platform/kernel/internal/clock.h"
#include "platform/kernel/internal/wait.h"

#include <cerrno>
#include <ctime>
#include <sched.h>
#include <unistd.h>

using namespace tavisk::kernel;

// Converts between FILETIME halves, signed 64-bit tick counts and calendar fields, and reads the
// clocks. The wall-clock calls start from currentFileTime, and local times add the host offset in
// force at that instant. Tick counts, the performance counter and Sleep use monotonicNs instead.
static int64_t fromFileTime(const FILETIME &Ft) {
  return static_cast<int64_t>((static_cast<uint64_t>(Ft.dwHighDateTime) << 32) | Ft.dwLowDateTime);
}

static FILETIME toFileTime(int64_t Value) {
  FILETIME Ft;
  Ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(Value));
  Ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(Value) >> 32);
  return Ft;
}

extern "C" {

void GetSystemTime(LPSYSTEMTIME SystemTime) { fieldsFromFileTime(currentFileTime(), *SystemTime); }

void GetLocalTime(LPSYSTEMTIME SystemTime) {
  int64_t Now = currentFileTime();
  fieldsFromFileTime(Now + hostOffsetAt(Now) * TicksPerSecond, *SystemTime);
}

void GetSystemTimeAsFileTime(LPFILETIME FileTime) { *FileTime = toFileTime(currentFileTime()); }

BOOL SystemTimeToFileTime(const SYSTEMTIME *SystemTime, LPFILETIME FileTime) {
  int64_t Value;
  // The null checks must come first, as the conversion dereferences SystemTime; on failure
  // FileTime is left untouched.
  if (!SystemTime || !FileTime || !fileTimeFromFields(*SystemTime, Value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *FileTime = toFileTime(Value);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME *FileTime, LPSYSTEMTIME SystemTime) {
  if (!FileTime || !SystemTime || !fieldsFromFileTime(fromFileTime(*FileTime), *SystemTime)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME *FileTime, LPFILETIME LocalFileTime) {
  if (!FileTime || !LocalFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t Utc = fromFileTime(*FileTime);
  *LocalFileTime = toFileTime(Utc + hostOffsetAt(Utc) * TicksPerSecond);
  return TRUE;
}

// The offset depends on the UTC instant, which is not known yet, so this cannot simply subtract
// hostOffsetAt of the local value.
BOOL LocalFileTimeToFileTime(const FILETIME *LocalFileTime, LPFILETIME FileTime) {
  if (!FileTime || !LocalFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *FileTime = toFileTime(utcFromHostLocal(fromFileTime(*LocalFileTime)));
  return TRUE;
}

LONG CompareFileTime(const FILETIME *A, const FILETIME *B) {
  // Compared unsigned, so a value with the top bit set sorts last instead of as a negative number.
  uint64_t X = static_cast<uint64_t>(fromFileTime(*A));
  uint64_t Y = static_cast<uint64_t>(fromFileTime(*B));
  return X < Y ? -1 : X > Y ? 1 : 0;
}

// The cast keeps the low 32 bits, so the count wraps to 0 after 2^32 ms, about 49.7 days.
DWORD GetTickCount(void) { return static_cast<DWORD>(monotonicNs() / 1000000); }

ULONGLONG GetTickCount64(void) { return static_cast<ULONGLONG>(monotonicNs() / 1000000); }

// 10 MHz: fine enough for the suite's measurements, and products with it stay
// far from overflow.
BOOL QueryPerformanceFrequency(LARGE_INTEGER *Frequency) {
  Frequency->QuadPart = 10000000;
  return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER *Count) {
  // Must match the frequency above: one second is 1,000,000,000 ns, giving 10,000,000 counts.
  Count->QuadPart = monotonicNs() / 100;
  return TRUE;
}

void Sleep(DWORD Milliseconds) {
  tavisk::kernel::beforeYield();
  if (Milliseconds == 0) {
    ::sched_yield();
    return;
  }
  // Taken before the deadline is computed, which would turn INFINITE into a finite sleep. pause
  // returns after a signal handler, hence the loop.
  if (Milliseconds == INFINITE) {
    for (;;)
      ::pause();
  }
  // On the monotonic clock, so a test that runs it faster or steps it
  // shortens the sleep.
  const int64_t Deadline = monotonicNs() + static_cast<int64_t>(Milliseconds) * 1000000;
  const WakeRef Clock = monotonicClockWord();
  for (;;) {
    // Read before the clock, so a step landing between the check and the sleep leaves Seen
    // outdated instead of going unnoticed.
    uint32_t Seen = wakeValue(Clock);
    if (monotonicNs() >= Deadline)
      return;
    // The host deadline is worked out anew on each pass, and an early wake just measures again.
    sleepOnWords(&Clock, &Seen, 1, hostDeadlineFor(Deadline));
  }
}
}
