// Translation between the suite's paths ("C:\Folder\file.ext", case-insensitive,
// backslashes) and host paths. Only the kernel family translates; everything
// above it keeps the suite's form, in memory and in stored files.
//
// Rules: forward slashes are taken as backslashes; repeated separators
// collapse; "." and ".." are resolved (never above the drive's root); a path
// without a drive is taken from the current directory ("\x" from its drive's
// root); "X:name" is relative to the current directory when that is on X:,
// else to X:'s root; trailing dots and blanks of the last name are dropped;
// "\\?\" is skipped. Network paths ("\\server\share") are not supported.
#pragma once

#include "platform/kernel/internal/drives.h"
#include "platform/kernel/types.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace tavisk::kernel {

// A full suite path, split: drive letter and the names below its root.
struct SuitePath {
  char Letter = 0;
  std::vector<std::string> Names;
  bool TrailingSeparator = false; // the caller's path ended with '\'
  std::string text() const;       // "C:\a\b" ("C:\" for the root)
};

// The full form of a suite path, without checking that anything exists.
// Nullopt with last error ERROR_INVALID_NAME / ERROR_BAD_PATHNAME for a path
// that cannot be a suite path (empty, network path, bad drive spelling).
TAVISK_PLATFORM_API std::optional<SuitePath> fullSuitePath(std::string_view Path);

// A suite path matched against the host's files.
struct ResolvedPath {
  SuitePath Suite;
  Drive OnDrive;
  std::string Host;            // host path; existing names in their host spelling
  bool Exists = false;         // the whole path exists
  bool ParentExists = false;   // the folder that would hold the last name exists
  struct stat Stat = {};       // valid when Exists
  bool isRoot() const { return Suite.Names.empty(); }
  bool isDirectory() const { return Exists && S_ISDIR(Stat.st_mode); }
  // The error a call that needs the path to exist reports: ERROR_FILE_NOT_FOUND
  // when only the last name is missing, else ERROR_PATH_NOT_FOUND.
  DWORD missingError() const;
};

// Resolves a suite path. Nullopt with last error set when the path is not a
// suite path, names an undefined drive (ERROR_PATH_NOT_FOUND) or holds a
// character no file name may contain (ERROR_INVALID_NAME).
TAVISK_PLATFORM_API std::optional<ResolvedPath> resolveSuitePath(std::string_view Path);


// The process's current directory as a full suite path ("C:\Work"), first
// taken from the host working folder.
TAVISK_PLATFORM_API std::string currentSuiteDirectory();

// True for names the platform's file systems refuse (<>:"|?* and controls).
bool hasInvalidNameCharacter(std::string_view Name);

// ASCII case-insensitive less-than, the order in which folders list.
bool lessNoCase(std::string_view A, std::string_view B);

} // namespace tavisk::kernel

namespace tavisk::kernel {
// Makes Dir (an existing folder) the current directory, and the host's working
// folder too, so child processes start there.
bool setCurrentSuiteDirectory(const ResolvedPath &Dir);
} // namespace tavisk::kernel
