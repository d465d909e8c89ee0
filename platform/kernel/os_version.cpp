/*
 * Answers the version query with fixed values, those of a build 7601 workstation, once the
 * caller's size field has shown which of two record layouts was passed.
 */
#include "platform/kernel/os_version.h"

#include "platform/kernel/errors.h"

#include <cstring>

extern "C" BOOL GetVersionEx(LPOSVERSIONINFO Info) {
  if (!Info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD Size = Info->dwOSVersionInfoSize;
  if (Size != sizeof(OSVERSIONINFOA) && Size != sizeof(OSVERSIONINFOEXA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // This clears the size field too, which is why it was read first and is written back; extended
  // fields not set below stay zero.
  std::memset(Info, 0, Size);
  Info->dwOSVersionInfoSize = Size;
  Info->dwMajorVersion = 6;
  Info->dwMinorVersion = 1;
  Info->dwBuildNumber = 7601;
  Info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::strcpy(Info->szCSDVersion, "Service Pack 1");
  if (Size == sizeof(OSVERSIONINFOEXA)) {
    auto *Ex = reinterpret_cast<LPOSVERSIONINFOEXA>(Info);
    Ex->wServicePackMajor = 1;
    Ex->wProductType = 1; // a workstation
  }
  return TRUE;
}
