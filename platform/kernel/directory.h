// The current directory, full paths and the temporary folder.
#pragma once

#include "platform/kernel/types.h"

extern "C" {
// Buffer sizes are in bytes (UTF-8). On success each returns the length
// without the terminating NUL; when the buffer is too small, the size needed
// with it (and the buffer is left alone).
TAVISK_PLATFORM_API DWORD GetCurrentDirectory(DWORD nBufferLength, LPSTR lpBuffer);
TAVISK_PLATFORM_API BOOL SetCurrentDirectory(LPCSTR lpPathName);
TAVISK_PLATFORM_API DWORD GetFullPathName(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer,
                                          LPSTR *lpFilePart);
// The machine's temporary folder, "C:\Temp\" (created when missing).
TAVISK_PLATFORM_API DWORD GetTempPath(DWORD nBufferLength, LPSTR lpBuffer);
TAVISK_PLATFORM_API UINT GetTempFileName(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique,
                                         LPSTR lpTempFileName);
}

#define GetCurrentDirectoryA GetCurrentDirectory
#define SetCurrentDirectoryA SetCurrentDirectory
#define GetFullPathNameA GetFullPathName
#define GetTempPathA GetTempPath
#define GetTempFileNameA GetTempFileName
