// The file open and save dialogs.
//
// Without a display a dialog takes the next scripted answer (testing.h) as
// the path a user typed and confirmed. The dialog's own rules still hold: a
// name without an extension gets lpstrDefExt; an answer that breaks
// OFN_FILEMUSTEXIST or OFN_PATHMUSTEXIST is refused with the dialog's
// message box and the next answer is taken; with OFN_OVERWRITEPROMPT an
// existing file is confirmed through a message box (yes takes it, no goes
// on to the next answer). Every call is recorded with its title, folder,
// filter and name.
#pragma once

#include "platform/kernel/types.h"
#include "platform/user/user.h"

typedef UINT_PTR(CALLBACK *LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFN {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter; // pairs of description and pattern, each NUL-ended; a double NUL ends
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex; // 1-based
  LPSTR lpstrFile;    // in: the initial name; out: the chosen path
  DWORD nMaxFile;
  LPSTR lpstrFileTitle; // out: the chosen file's name
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  void *pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
} OPENFILENAME, *LPOPENFILENAME;

// The record's earlier form ended before pvReserved.
#define OPENFILENAME_SIZE_VERSION_400 offsetof(OPENFILENAME, pvReserved)

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_SHOWHELP 0x00000010u
#define OFN_ENABLEHOOK 0x00000020u
#define OFN_ENABLETEMPLATE 0x00000040u
#define OFN_NOVALIDATE 0x00000100u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_EXTENSIONDIFFERENT 0x00000400u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_CREATEPROMPT 0x00002000u
#define OFN_NOREADONLYRETURN 0x00008000u
#define OFN_NOTESTFILECREATE 0x00010000u
#define OFN_EXPLORER 0x00080000u
#define OFN_NODEREFERENCELINKS 0x00100000u
#define OFN_LONGNAMES 0x00200000u
#define OFN_ENABLESIZING 0x00800000u

// CommDlgExtendedError's answers.
#define CDERR_GENERALCODES 0x0000
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

extern "C" {

// TRUE with the path in lpstrFile; FALSE when cancelled (extended error 0)
// or on failure. A path longer than nMaxFile leaves its needed size (in
// bytes, with the NUL) in the first two bytes of lpstrFile and fails with
// FNERR_BUFFERTOOSMALL.
TAVISK_PLATFORM_API BOOL GetOpenFileName(LPOPENFILENAME Ofn);
TAVISK_PLATFORM_API BOOL GetSaveFileName(LPOPENFILENAME Ofn);
// The last common dialog error of the calling thread; 0 after a success or
// a cancel.
TAVISK_PLATFORM_API DWORD CommDlgExtendedError(void);

} // extern "C"

#define GetOpenFileNameA GetOpenFileName
#define GetSaveFileNameA GetSaveFileName
#define OPENFILENAMEA OPENFILENAME
