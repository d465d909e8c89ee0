// File mappings: shared memory between the processes of a machine root,
// either on the "paging file" (a zero-filled backing file in the root's run/
// folder, removed when the last handle and view are gone) or on an open file.
#pragma once

#include "platform/kernel/types.h"

#define PAGE_NOACCESS 0x01u
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_WRITECOPY 0x08u
#define SEC_COMMIT 0x08000000u
#define SEC_RESERVE 0x04000000u

#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

// Views start at multiples of this.
#define TAVISK_ALLOCATION_GRANULARITY 65536u

extern "C" {

// File: INVALID_HANDLE_VALUE for a paging-file mapping (its size must not be
// 0), or a file handle (size 0: the file's size; a larger size grows a file
// opened for writing). A named mapping that exists already is returned with
// last error ERROR_ALREADY_EXISTS, whatever size was asked.
TAVISK_PLATFORM_API HANDLE CreateFileMapping(HANDLE File, LPSECURITY_ATTRIBUTES Attributes,
                                             DWORD Protect, DWORD MaximumSizeHigh,
                                             DWORD MaximumSizeLow, LPCSTR Name);
TAVISK_PLATFORM_API HANDLE OpenFileMapping(DWORD Access, BOOL InheritHandle, LPCSTR Name);
// Offset: a multiple of the allocation granularity (else ERROR_MAPPED_ALIGNMENT);
// Bytes 0: to the end of the mapping. A view keeps its mapping alive after the
// mapping's handle is closed.
TAVISK_PLATFORM_API LPVOID MapViewOfFile(HANDLE Mapping, DWORD Access, DWORD OffsetHigh,
                                         DWORD OffsetLow, SIZE_T Bytes);
TAVISK_PLATFORM_API BOOL UnmapViewOfFile(LPCVOID BaseAddress);
TAVISK_PLATFORM_API BOOL FlushViewOfFile(LPCVOID BaseAddress, SIZE_T Bytes);
}

#define CreateFileMappingA CreateFileMapping
#define OpenFileMappingA OpenFileMapping
