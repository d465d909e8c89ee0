// Shell verbs on files and addresses, the special folders, and shortcuts.
//
// ShellExecute(Ex) is recorded (testing.h). With a display attached, "open"
// (or the default verb) of an address or of an existing document is handed
// to the host's opener, started directly with the target as its one
// argument, never through a command interpreter; without a display nothing
// is started. Programs are never started this way.
#pragma once

#include "platform/com/result.h"
#include "platform/kernel/locale.h"
#include "platform/kernel/types.h"
#include "platform/user/user.h"

#define SEE_MASK_DEFAULT 0x00000000u
#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_FLAG_DDEWAIT 0x00000100u
#define SEE_MASK_FLAG_NO_UI 0x00000400u
#define SEE_MASK_NOASYNC 0x00000100u

// ShellExecute's results at or below 32 are errors.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

typedef struct _SHELLEXECUTEINFO {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCSTR lpVerb;
  LPCSTR lpFile;
  LPCSTR lpParameters;
  LPCSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void *lpIDList;
  LPCSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
} SHELLEXECUTEINFO, *LPSHELLEXECUTEINFO;

// The special folders (CSIDL_) and SHGetFolderPath are the kernel family's
// (platform/kernel/locale.h).
#define SHGFP_TYPE_DEFAULT 1

extern "C" {

// Greater than 32 on success, else an SE_ERR_ code.
TAVISK_PLATFORM_API HINSTANCE ShellExecute(HWND Owner, LPCSTR Verb, LPCSTR File,
                                           LPCSTR Parameters, LPCSTR Directory, int Show);
TAVISK_PLATFORM_API BOOL ShellExecuteEx(LPSHELLEXECUTEINFO Info);

// The folder's path (MAX_PATH characters) as SHGetFolderPath gives it;
// TRUE when the folder exists, after making it when Create is set.
TAVISK_PLATFORM_API BOOL SHGetSpecialFolderPath(HWND Owner, LPSTR Path, int Folder, BOOL Create);

} // extern "C"

#define ShellExecuteA ShellExecute
#define ShellExecuteExA ShellExecuteEx
#define SHELLEXECUTEINFOA SHELLEXECUTEINFO
#define SHGetSpecialFolderPathA SHGetSpecialFolderPath

namespace tavisk::shell {

// Shortcuts are symbolic links here. resolveShortcut gives the suite path of
// the link's target in Target (at most Size bytes with its NUL); false for
// any other file (ERROR_NOT_SUPPORTED), a missing one (ERROR_FILE_NOT_FOUND)
// and a target too long for Size (ERROR_INSUFFICIENT_BUFFER).
TAVISK_PLATFORM_API bool resolveShortcut(LPCSTR Path, LPSTR Target, size_t Size);
TAVISK_PLATFORM_API bool isShortcut(LPCSTR Path);

} // namespace tavisk::shell
