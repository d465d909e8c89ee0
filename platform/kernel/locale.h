// Languages and the shell's special folders.
#pragma once

#include "platform/kernel/types.h"

typedef WORD LANGID;

#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define LANG_JAPANESE 0x11
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(p, s) ((LANGID)((((WORD)(s)) << 10) | (WORD)(p)))
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)

// Special folders of SHGetFolderPath. Each lives on the C: drive of the
// machine root, so two roots never share one.
#define CSIDL_PERSONAL 0x0005
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_FLAG_CREATE 0x8000
#define SHGFP_TYPE_CURRENT 0

// Locales of the date and time formatting calls: the machine has one,
// English names of days and months.
typedef DWORD LCID;
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_USER_DEFAULT 0x0400

// Result codes live with the COM family; the kernel uses a few of them.
#include "platform/com/result.h"

extern "C" {
// The language of the host's locale (LC_ALL, LC_MESSAGES, LANG): Japanese
// for "ja...", English (United States) for everything else.
TAVISK_PLATFORM_API LANGID GetSystemDefaultLangID(void);
TAVISK_PLATFORM_API LANGID GetUserDefaultLangID(void);

// Writes the folder's suite path (MAX_PATH bytes at most, no trailing "\")
// into Path. With CSIDL_FLAG_CREATE the folder is made when missing; without
// it a missing folder is still reported, as the shell does for these folders.
// E_INVALIDARG for an unknown folder, E_FAIL when it cannot be made.
TAVISK_PLATFORM_API HRESULT SHGetFolderPath(HWND Owner, int Folder, HANDLE Token, DWORD Flags, LPSTR Path);

// A date (GetDateFormat: d dd ddd dddd M MM MMM MMMM y yy yyyy) or a time
// (GetTimeFormat: h hh H HH m mm s ss t tt) of Time formatted with Picture;
// text in single quotes ('' a quote) and every other character are copied.
// A null Time takes the local time now. Flags must be 0 and Picture given.
// The length with its terminating zero; with Size 0 only the length needed.
// 0 and ERROR_INSUFFICIENT_BUFFER when Buffer is too small,
// ERROR_INVALID_PARAMETER for a time outside its ranges.
TAVISK_PLATFORM_API int GetDateFormat(LCID Locale, DWORD Flags, const SYSTEMTIME *Time, LPCSTR Picture,
                                      LPSTR Buffer, int Size);
TAVISK_PLATFORM_API int GetTimeFormat(LCID Locale, DWORD Flags, const SYSTEMTIME *Time, LPCSTR Picture,
                                      LPSTR Buffer, int Size);
}
#define GetDateFormatA GetDateFormat
#define GetTimeFormatA GetTimeFormat
#define SHGetFolderPathA SHGetFolderPath
