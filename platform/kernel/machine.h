// The machine the suite runs in, as the machine set-up command and tests see
// it: the machine root folder, its drive letters, and the translation between
// the suite's paths and host paths. Programs of the suite never need these:
// they use drive paths, which the kernel family translates.
#pragma once

#include "platform/kernel/drives.h"
#include "platform/kernel/types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavisk::kernel {

// ---- The machine root ------------------------------------------------------
// The host folder that holds this machine's registry, drives and named
// objects. Every process of the suite works inside one; two roots never see
// each other's state, which is how tests run side by side.

// The host path of the machine root, without a trailing slash: $TAVISK_ROOT,
// else $XDG_DATA_HOME/tavisk, else ~/.local/share/tavisk. Created on first use.
TAVISK_PLATFORM_API const std::string &machineRoot();

// <root>/run: sockets and shared-memory files of named objects and windows.
TAVISK_PLATFORM_API const std::string &machineRunDir();

// Forgets the cached root so the next call reads TAVISK_ROOT again. Only for
// tests that switch roots inside one process. A handle of a named object
// still open then keeps naming its object in the root it was made in.
TAVISK_PLATFORM_API void resetMachineRootForTests();

// ---- Drive letters -----------------------------------------------------------
// The table lives in <root>/drives/drives.ini (internal/drives.h).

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

// ---- The system language -----------------------------------------------------
// A machine root may fix the language GetSystemDefaultLangID answers
// (0x0409, 0x0411, 0x0809, ...), kept in <root>/language, so that a machine
// is set up for a country and tests switch the suite's locale branches per
// root. Without the setting the host's locale decides.

// 0 removes the setting. False when the file cannot be written.
TAVISK_PLATFORM_API bool setMachineLanguage(WORD Language);
// The root's setting, 0 when it has none.
TAVISK_PLATFORM_API WORD machineLanguage();

// ---- Paths -------------------------------------------------------------------

// The host path of a suite path: a drive-letter path, or a relative one taken
// from the current directory. Each existing component is matched without
// regard to case; components that do not exist yet keep the caller's spelling.
// Empty when the drive is not defined (last error ERROR_PATH_NOT_FOUND).
TAVISK_PLATFORM_API std::optional<std::string> hostPathFromSuitePath(std::string_view SuitePath);

// The suite path of a host path, through the drive whose host folder is the
// longest prefix of it (Z: maps "/" by default, so there is usually one).
// A relative host path is taken from the host's working folder. Empty when no
// drive holds the path.
TAVISK_PLATFORM_API std::string suitePathFromHostPath(std::string_view HostPath);

} // namespace tavisk::kernel
