// Private-profile (INI) files, addressed by suite paths. A name without a
// folder ("app.ini") lives in the machine's system folder, C:\WINDOWS.
// Section and key names compare without regard to case; a missing file or
// section reads as empty. Buffer sizes are in bytes.
#pragma once

#include "platform/kernel/types.h"

extern "C" {
TAVISK_PLATFORM_API UINT GetPrivateProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
TAVISK_PLATFORM_API DWORD GetPrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                                  LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
TAVISK_PLATFORM_API DWORD GetPrivateProfileSection(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                                                   LPCSTR lpFileName);
TAVISK_PLATFORM_API DWORD GetPrivateProfileSectionNames(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName);
TAVISK_PLATFORM_API BOOL WritePrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                                   LPCSTR lpFileName);
TAVISK_PLATFORM_API BOOL WritePrivateProfileSection(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName);
}

#define GetPrivateProfileIntA GetPrivateProfileInt
#define GetPrivateProfileStringA GetPrivateProfileString
#define GetPrivateProfileSectionA GetPrivateProfileSection
#define GetPrivateProfileSectionNamesA GetPrivateProfileSectionNames
#define WritePrivateProfileStringA WritePrivateProfileString
#define WritePrivateProfileSectionA WritePrivateProfileSection
