// The folder browser and the item lists that name what it picked.
//
// An item list here holds one item: the suite path of a folder (empty for
// the computer itself, the root above every drive), in a block of the task
// allocator; free it with CoTaskMemFree, ILFree or the allocator that
// SHGetMalloc gives.
//
// Without a display the browser takes the next scripted answer (testing.h).
// It still runs its callback as a user's choice would: BFFM_INITIALIZED on
// its window first, then BFFM_SELCHANGED for the answer; the callback may
// send the window BFFM_SETSELECTION, BFFM_ENABLEOK and BFFM_SETSTATUSTEXT.
// An answer the OK button would not take (OK disabled by the callback, not a
// folder with BIF_RETURNONLYFSDIRS, outside the root) is passed over for
// the next one; with BIF_VALIDATE a path that is no folder goes to the
// callback as BFFM_VALIDATEFAILED, whose 0 ends the browser with no choice.
#pragma once

#include "platform/com/malloc.h"
#include "platform/kernel/types.h"
#include "platform/user/user.h"

#pragma pack(push, 1)
typedef struct _SHITEMID {
  USHORT cb; // the size of the item, cb included; 0 ends a list
  BYTE abID[1];
} SHITEMID;
typedef struct _ITEMIDLIST {
  SHITEMID mkid;
} ITEMIDLIST, *LPITEMIDLIST;
#pragma pack(pop)
typedef const ITEMIDLIST *LPCITEMIDLIST;
typedef LPITEMIDLIST PIDLIST_ABSOLUTE;
typedef LPCITEMIDLIST PCIDLIST_ABSOLUTE;

typedef int(CALLBACK *BFFCALLBACK)(HWND Window, UINT Message, LPARAM Param, LPARAM Data);

typedef struct _BROWSEINFO {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPSTR pszDisplayName; // MAX_PATH characters: the chosen item's name
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
} BROWSEINFO, *LPBROWSEINFO;

#define BIF_RETURNONLYFSDIRS 0x00000001u
#define BIF_DONTGOBELOWDOMAIN 0x00000002u
#define BIF_STATUSTEXT 0x00000004u
#define BIF_RETURNFSANCESTORS 0x00000008u
#define BIF_EDITBOX 0x00000010u
#define BIF_VALIDATE 0x00000020u
#define BIF_NEWDIALOGSTYLE 0x00000040u
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)
#define BIF_BROWSEINCLUDEURLS 0x00000080u
#define BIF_NONEWFOLDERBUTTON 0x00000200u
#define BIF_BROWSEFORCOMPUTER 0x00001000u
#define BIF_BROWSEFORPRINTER 0x00002000u
#define BIF_BROWSEINCLUDEFILES 0x00004000u
#define BIF_SHAREABLE 0x00008000u

// Callback messages.
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_VALIDATEFAILED 3
// Messages the callback sends the browser's window.
#define BFFM_SETSTATUSTEXT (WM_USER + 100)
#define BFFM_ENABLEOK (WM_USER + 101)
#define BFFM_SETSELECTION (WM_USER + 102)
#define BFFM_SETOKTEXT (WM_USER + 105)
#define BFFM_SETEXPANDED (WM_USER + 106)

// Folders that have no path of their own.
#define CSIDL_DESKTOP 0x0000
#define CSIDL_DRIVES 0x0011

extern "C" {

TAVISK_PLATFORM_API PIDLIST_ABSOLUTE SHBrowseForFolder(LPBROWSEINFO Info);
// Path takes MAX_PATH characters; FALSE for a list without a path (the
// computer) or one that is not a list of this family.
TAVISK_PLATFORM_API BOOL SHGetPathFromIDList(PCIDLIST_ABSOLUTE List, LPSTR Path);
TAVISK_PLATFORM_API HRESULT SHGetMalloc(LPMALLOC *Malloc);
TAVISK_PLATFORM_API void ILFree(LPITEMIDLIST List);
// The list of a special folder: the computer (CSIDL_DRIVES, CSIDL_DESKTOP)
// or a folder SHGetFolderPath knows.
TAVISK_PLATFORM_API HRESULT SHGetSpecialFolderLocation(HWND Owner, int Folder,
                                                       LPITEMIDLIST *List);

} // extern "C"

#define SHBrowseForFolderA SHBrowseForFolder
#define SHGetPathFromIDListA SHGetPathFromIDList
#define BROWSEINFOA BROWSEINFO
#define BFFM_SETSELECTIONA BFFM_SETSELECTION
#define BFFM_VALIDATEFAILEDA BFFM_VALIDATEFAILED
