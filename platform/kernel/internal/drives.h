// The machine's drive table: which letters exist, the host folder behind each,
// its type, volume label, serial number and optional capacity.
//
// The table is the private-profile file <root>/drives/drives.ini, one section
// per letter:
//
//   [C]
//   Path=drives/C          host folder; relative paths are inside the root
//   Type=fixed             fixed | removable | cdrom | remote
//   Label=                 volume label
//   Serial=5A1C0DE3        volume serial number, hexadecimal
//   Capacity=0             bytes; 0 = the host's own size and free space
//
// While the file does not exist the machine has the default drives: C: at
// <root>/drives/C (created on first use) and Z: at the host's "/". The calls
// that define and list drives are public (machine.h); here is what the
// kernel family alone uses.
#pragma once

#include "platform/kernel/drives.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/types.h"

#include <optional>
#include <string>
#include <vector>


namespace tavisk::kernel {


// The file system name a drive answers with: "CDFS" for a CD drive; else by
// the host file system under its folder: "FAT32" for vfat, "exFAT" for
// exfat, "NTFS" for every other (ext4, xfs, btrfs, tmpfs and the rest hold
// long names, large files and access rights as an NTFS volume does). False
// with last error set when the host cannot tell.
bool driveFileSystemName(const Drive &D, std::string &Name);
// The name for a host file system type number (statfs f_type).
TAVISK_PLATFORM_API const char *fileSystemNameOfType(long long Type);

// Bytes used under a drive's folder (the sum of file sizes), for the
// capacity cap.
uint64_t bytesUsedOnDrive(const Drive &D);
// Free bytes for the caller and total bytes, capacity applied; false with
// last error set when the host cannot tell.
bool driveSpace(const Drive &D, uint64_t &Free, uint64_t &Total);

} // namespace tavisk::kernel
