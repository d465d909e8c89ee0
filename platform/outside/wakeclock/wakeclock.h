/* The wake-up library's records and entry points, as the timer recording
 * manager calls them. Every function uses the C calling convention and
 * answers 0 for success. Calendar values are local time. */
#pragma once

#include "platform/kernel/types.h"

#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct WakeclockTime {
  int32_t Year; /* calendar year such as 2004 */
  int32_t Month;
  int32_t Day;
  int32_t Hour;
  int32_t Minute;
  uint8_t Enable; /* 1: a wake time is set; 0: none, or clear it */
  uint8_t Padding[3];
} WakeclockTime;

typedef struct WakeclockTimeEx {
  int32_t StartYear, StartMonth, StartDay, StartHour, StartMinute;
  int32_t EndYear, EndMonth, EndDay, EndHour, EndMinute;
  int32_t ThirdHour, ThirdMinute;
  char Text1[25]; /* zero-terminated */
  char Text2[29]; /* zero-terminated */
  uint8_t Flag1;  /* both 1 */
  uint8_t Flag2;
} WakeclockTimeEx;

typedef int (*WakeclockOpenFn)(HWND Window, DWORD Value);
typedef int (*WakeclockCloseFn)(void);
typedef int (*WakeclockSetFn)(WakeclockTime Time);
typedef int (*WakeclockGetFn)(WakeclockTime *Time);
typedef int (*WakeclockGetBootReasonFn)(DWORD *ReasonA, DWORD *ReasonB);
typedef int (*WakeclockSetExFn)(WakeclockTimeEx Time);

} // extern "C"

static_assert(sizeof(WakeclockTime) == 24);
static_assert(offsetof(WakeclockTime, Enable) == 20);
static_assert(sizeof(WakeclockTimeEx) == 104);
static_assert(offsetof(WakeclockTimeEx, Text1) == 48);
static_assert(offsetof(WakeclockTimeEx, Text2) == 73);
static_assert(offsetof(WakeclockTimeEx, Flag1) == 102);
static_assert(offsetof(WakeclockTimeEx, Flag2) == 103);
