// The version of the system programs ask about. This platform answers as an
// NT 6.1 system: the suite's branches for the older systems are not built.
#pragma once

#include "platform/kernel/types.h"

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, OSVERSIONINFO, *LPOSVERSIONINFOA, *LPOSVERSIONINFO;

typedef struct _OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXA, OSVERSIONINFOEX, *LPOSVERSIONINFOEXA, *LPOSVERSIONINFOEX;

extern "C" {

// Fills either record, chosen by dwOSVersionInfoSize; any other size fails
// with ERROR_INSUFFICIENT_BUFFER.
TAVISK_PLATFORM_API BOOL GetVersionEx(LPOSVERSIONINFO Info);

} // extern "C"

#define GetVersionExA GetVersionEx
