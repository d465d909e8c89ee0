// Files and folders on the suite's drives: CreateFile and its handle calls,
// name operations, attributes, times and folder listings. Paths are the
// suite's ("C:\Folder\file.ext", case-insensitive); see internal/paths.h for
// how they reach the host.
//
// Where this host cannot do what the original platform does:
// - Read-only is the host's owner write bit, checked by the kernel itself (so
//   it holds for the host's superuser too); hidden, system and archive are
//   accepted by SetFileAttributes and not kept. Files report
//   FILE_ATTRIBUTE_ARCHIVE, folders FILE_ATTRIBUTE_DIRECTORY.
// - DeleteFile on a file that other handles share delete access to removes
//   the name at once (the platform keeps it until the last handle closes).
// - Share modes bind handles of processes of the same machine root only;
//   folder handles (FILE_FLAG_BACKUP_SEMANTICS) take part in none.
// - The creation time is the host's birth time where its file system keeps
//   one, else the last write time; SetFileTime leaves it alone.
// - Folder listings carry no short (8.3) names: cAlternateFileName is empty,
//   and a pattern never matches through one. Names longer than MAX_PATH - 1
//   bytes are left out of listings.
// - FILE_FLAG_WRITE_THROUGH writes synchronously (O_DSYNC);
//   FILE_FLAG_NO_BUFFERING is accepted and changes nothing (no alignment
//   rules). MOVEFILE_DELAY_UNTIL_REBOOT is refused (ERROR_NOT_SUPPORTED).
#pragma once

#include "platform/kernel/types.h"

// Access rights.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define FILE_READ_DATA 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define FILE_READ_EA 0x0008u
#define FILE_WRITE_EA 0x0010u
#define FILE_EXECUTE 0x0020u
#define FILE_READ_ATTRIBUTES 0x0080u
#define FILE_WRITE_ATTRIBUTES 0x0100u
#define DELETE 0x00010000u
#define READ_CONTROL 0x00020000u
#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000u
#endif

// Share modes.
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

// Creation dispositions.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

// Attributes and flags.
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

// File pointer.
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

// MoveFileEx flags.
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004
#define MOVEFILE_WRITE_THROUGH 0x00000008

#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131L
#endif

typedef struct _OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  union {
    struct {
      DWORD Offset;
      DWORD OffsetHigh;
    };
    PVOID Pointer;
  };
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;

typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel } GET_FILEEX_INFO_LEVELS;

typedef struct _WIN32_FIND_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATA, *PWIN32_FIND_DATA, *LPWIN32_FIND_DATA, WIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

extern "C" {
TAVISK_PLATFORM_API HANDLE CreateFile(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                      LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                      DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
TAVISK_PLATFORM_API BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                  LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
TAVISK_PLATFORM_API BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                   LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
TAVISK_PLATFORM_API DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                         DWORD dwMoveMethod);
TAVISK_PLATFORM_API BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                                          PLARGE_INTEGER lpNewFilePointer, DWORD dwMoveMethod);
TAVISK_PLATFORM_API BOOL SetEndOfFile(HANDLE hFile);
TAVISK_PLATFORM_API DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
TAVISK_PLATFORM_API BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
TAVISK_PLATFORM_API BOOL FlushFileBuffers(HANDLE hFile);
TAVISK_PLATFORM_API BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                                     LPFILETIME lpLastWriteTime);
TAVISK_PLATFORM_API BOOL SetFileTime(HANDLE hFile, const FILETIME *lpCreationTime,
                                     const FILETIME *lpLastAccessTime, const FILETIME *lpLastWriteTime);

TAVISK_PLATFORM_API BOOL DeleteFile(LPCSTR lpFileName);
TAVISK_PLATFORM_API BOOL MoveFile(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
TAVISK_PLATFORM_API BOOL MoveFileEx(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
TAVISK_PLATFORM_API BOOL CopyFile(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
TAVISK_PLATFORM_API BOOL CreateDirectory(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
TAVISK_PLATFORM_API BOOL RemoveDirectory(LPCSTR lpPathName);
TAVISK_PLATFORM_API DWORD GetFileAttributes(LPCSTR lpFileName);
TAVISK_PLATFORM_API BOOL GetFileAttributesEx(LPCSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                             LPVOID lpFileInformation);
TAVISK_PLATFORM_API BOOL SetFileAttributes(LPCSTR lpFileName, DWORD dwFileAttributes);

TAVISK_PLATFORM_API HANDLE FindFirstFile(LPCSTR lpFileName, LPWIN32_FIND_DATA lpFindFileData);
TAVISK_PLATFORM_API BOOL FindNextFile(HANDLE hFindFile, LPWIN32_FIND_DATA lpFindFileData);
TAVISK_PLATFORM_API BOOL FindClose(HANDLE hFindFile);
}

#define CreateFileA CreateFile
#define DeleteFileA DeleteFile
#define MoveFileA MoveFile
#define MoveFileExA MoveFileEx
#define CopyFileA CopyFile
#define CreateDirectoryA CreateDirectory
#define RemoveDirectoryA RemoveDirectory
#define GetFileAttributesA GetFileAttributes
#define GetFileAttributesExA GetFileAttributesEx
#define SetFileAttributesA SetFileAttributes
#define FindFirstFileA FindFirstFile
#define FindNextFileA FindNextFile
