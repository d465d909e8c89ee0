// Basic types, constants and calling conventions of the platform the suite was
// written for. Text is UTF-8 bytes: there is one form of each function (no A/W
// pair); the -A spellings are provided as aliases where the suite uses them.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(TAVISK_BUILDING_PLATFORM)
// Keeps these functions exported even when the library is compiled with hidden visibility.
#define TAVISK_PLATFORM_API __attribute__((visibility("default")))
#else
#define TAVISK_PLATFORM_API
#endif

// Exports of the suite's own shared libraries and modules.
#define TAVISK_EXPORT extern "C" __attribute__((visibility("default")))

#define WINAPI
#define CALLBACK
#define APIENTRY
#define STDMETHODCALLTYPE
#define CDECL

typedef uint8_t BYTE;
typedef uint16_t WORD;
// DWORD, LONG and ULONG are fixed at 32 bits rather than built on long, which is 64 bits wide on
// 64-bit Linux and would change structure layouts.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
typedef int BOOL;
typedef uint8_t BOOLEAN;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
// The _PTR types and those built on them, including WPARAM and LPARAM, follow the pointer width,
// so they can carry a pointer without losing bits.
typedef ULONG_PTR SIZE_T;
typedef LONG_PTR SSIZE_T;
typedef void VOID;
typedef void *PVOID;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef char *LPTSTR;
typedef const char *LPCTSTR;
typedef char TCHAR;
typedef BYTE *LPBYTE;
typedef DWORD *LPDWORD;
typedef DWORD *PDWORD;
typedef LONG *PLONG;
typedef LONG *LPLONG;
typedef BOOL *LPBOOL;
typedef WORD *LPWORD;
typedef int32_t HRESULT;
typedef WORD ATOM;
typedef DWORD COLORREF;
typedef DWORD LCID;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

// Kernel handles are small 32-bit values carried in a pointer-sized type, as on
// the original platform; INVALID_HANDLE_VALUE is all ones.
typedef void *HANDLE;
typedef HANDLE *PHANDLE;
typedef HANDLE *LPHANDLE;
// Widening -1 to pointer size first sets every bit of the handle, not just the low 32.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

// Each name becomes a pointer to its own struct type, so the compiler rejects an HWND where an
// HKEY is expected. HMODULE is an alias of HINSTANCE, so those two do mix.
#define DECLARE_HANDLE(name) struct name##__ { int unused; }; typedef struct name##__ *name
DECLARE_HANDLE(HKEY);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HWND);
typedef HINSTANCE HMODULE;
typedef HKEY *PHKEY;
// In C++ the empty list means no parameters, so cast to the real signature before calling.
typedef int (*FARPROC)();

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define INFINITE 0xFFFFFFFFu
#define MAX_PATH 260

// The first argument is the low part: MAKEWORD(0x34, 0x12) is 0x1234. MAKELONG widens its high
// half to DWORD so that the shift by 16 is unsigned.
#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a) & 0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b) & 0xff))) << 8))
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a) & 0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b) & 0xffff))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
#define HIWORD(l) ((WORD)(((DWORD_PTR)(l) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)(((DWORD_PTR)(w) >> 8) & 0xff))

// LowPart comes first, so the halves line up with QuadPart on little-endian hosts only.
typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  struct {
    DWORD LowPart;
    DWORD HighPart;
  };
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

// Made of two DWORDs, so it may be aligned to only 4 bytes; join the halves by shifting rather
// than by casting the pointer to a 64-bit type.
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

// wDayOfWeek (0 is Sunday) sits between month and day, which matters for positional initialisers.
typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

// The fields add up to 4 + 2 + 2 + 8 = 16 bytes with no padding.
typedef struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID, UUID, CLSID, IID;
typedef const GUID &REFGUID;
typedef const CLSID &REFCLSID;
typedef const IID &REFIID;

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;
