// Critical sections: recursive locks private to one process.
#pragma once

#include "platform/kernel/types.h"

// Opaque storage for a recursive host mutex, the size of the platform's
// structure on 64-bit builds.
typedef struct _CRITICAL_SECTION {
  alignas(8) unsigned char Opaque[40];
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION;

extern "C" {
TAVISK_PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION Section);
TAVISK_PLATFORM_API BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION Section,
                                                               DWORD SpinCount);
TAVISK_PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION Section);
TAVISK_PLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION Section);
TAVISK_PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION Section);
TAVISK_PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION Section);
}
