// Drive letters of the machine: types, volumes and free space. The machine
// set-up command defines the drives (internal/drives.h).
#pragma once

#include "platform/kernel/types.h"

// The possible results of GetDriveType: single values to compare with, not bits to combine.
#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

// Bits that GetVolumeInformation combines in lpFileSystemFlags; test each with a mask.
#define FILE_CASE_SENSITIVE_SEARCH 0x00000001
#define FILE_CASE_PRESERVED_NAMES 0x00000002
#define FILE_UNICODE_ON_DISK 0x00000004
#define FILE_READ_ONLY_VOLUME 0x00080000

#ifndef ERROR_BAD_LENGTH
// Guarded, so a definition included earlier stands.
#define ERROR_BAD_LENGTH 24L
#endif

extern "C" {
TAVISK_PLATFORM_API UINT GetDriveType(LPCSTR lpRootPathName);
// One bit for each letter, A being bit 0: a machine with C and D gives 4 + 8 = 12.
TAVISK_PLATFORM_API DWORD GetLogicalDrives(void);
// The roots follow one another, each with its NUL, and one more NUL ends the list: "C:\" and "D:\"
// take 4 + 4 + 1 = 9 bytes.
TAVISK_PLATFORM_API DWORD GetLogicalDriveStrings(DWORD nBufferLength, LPSTR lpBuffer);
TAVISK_PLATFORM_API BOOL GetVolumeInformation(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer,
                                              DWORD nVolumeNameSize, LPDWORD lpVolumeSerialNumber,
                                              LPDWORD lpMaximumComponentLength, LPDWORD lpFileSystemFlags,
                                              LPSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize);
TAVISK_PLATFORM_API BOOL GetDiskFreeSpaceEx(LPCSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                            PULARGE_INTEGER lpTotalNumberOfBytes,
                                            PULARGE_INTEGER lpTotalNumberOfFreeBytes);
// Sizes come in clusters, so multiply in 64 bits: at 8 sectors of 512 bytes, 1048576 clusters are
// already 4 GiB, too much for a DWORD.
TAVISK_PLATFORM_API BOOL GetDiskFreeSpace(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster,
                                          LPDWORD lpBytesPerSector, LPDWORD lpNumberOfFreeClusters,
                                          LPDWORD lpTotalNumberOfClusters);
}

// Callers using the names with an A reach the same functions.
#define GetDriveTypeA GetDriveType
#define GetLogicalDriveStringsA GetLogicalDriveStrings
#define GetVolumeInformationA GetVolumeInformation
#define GetDiskFreeSpaceExA GetDiskFreeSpaceEx
#define GetDiskFreeSpaceA GetDiskFreeSpace
