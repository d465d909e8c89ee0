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
// <root>/drives/C (created on first use) and Z: at the host's "/".
#pragma once

#include "platform/kernel/drives.h"
#include "platform/kernel/types.h"

#include <optional>
#include <string>
#include <vector>


namespace tavisk::kernel {

struct DriveDefinition {
  char Letter = 'C';          // 'A'..'Z'
  std::string HostFolder;     // absolute, or relative to the machine root
  UINT Type = DRIVE_FIXED;    // DRIVE_FIXED, DRIVE_REMOVABLE, DRIVE_CDROM, DRIVE_REMOTE
  std::string Label;          // volume label
  DWORD Serial = 0;           // 0: derived from the letter and the folder
  uint64_t Capacity = 0;      // bytes; 0 = no cap
};

// A drive as the kernel uses it: HostFolder made absolute, without a trailing
// slash (except "/").
struct Drive {
  char Letter = 0;
  std::string HostFolder;
  UINT Type = DRIVE_FIXED;
  std::string Label;
  DWORD Serial = 0;
  uint64_t Capacity = 0;
  bool readOnly() const { return Type == DRIVE_CDROM; }
};

// The drives of the machine root, in letter order. Re-reads the table when
// another process changed it.
TAVISK_PLATFORM_API std::vector<Drive> listDrives();
TAVISK_PLATFORM_API std::optional<Drive> findDrive(char Letter);

// Adds or replaces a drive (the first change writes out the defaults
// first, so C: and Z: stay unless removed). Creates the host folder of a
// fixed or removable drive when missing. Returns ERROR_SUCCESS or a platform
// error code (ERROR_INVALID_DRIVE for a bad letter, ERROR_INVALID_PARAMETER
// for a bad type, ERROR_PATH_NOT_FOUND when the folder cannot be made).
TAVISK_PLATFORM_API DWORD defineDrive(const DriveDefinition &Definition);
// Removes a drive; ERROR_INVALID_DRIVE when it was not defined.
TAVISK_PLATFORM_API DWORD removeDrive(char Letter);
// Writes the default table (C: at <root>/drives/C, Z: at "/"), replacing any
// table the root had, and creates the C: folder.
TAVISK_PLATFORM_API DWORD writeDefaultDrives();

// Bytes used under a drive's folder (the sum of file sizes), for the
// capacity cap.
uint64_t bytesUsedOnDrive(const Drive &D);
// Free bytes for the caller and total bytes, capacity applied; false with
// last error set when the host cannot tell.
bool driveSpace(const Drive &D, uint64_t &Free, uint64_t &Total);

} // namespace tavisk::kernel
