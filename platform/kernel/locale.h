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
}
#define SHGetFolderPathA SHGetFolderPath
