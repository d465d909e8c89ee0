/*
 * Recognises symbolic links as shortcuts, finds the path they lead to, and answers special-folder
 * queries through SHGetFolderPath. Suite paths are turned into host paths for the file system
 * calls, and a link's target is turned back into a suite path before it is returned.
 */
#include "platform/shell/shell_exec.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"
#include "platform/shell/internal/text.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tavisk::shell {

bool isShortcut(LPCSTR Path) {
  std::optional<std::string> Host = Path ? kernel::hostPathFromSuitePath(Path) : std::nullopt;
  struct stat St;
  // lstat examines the link itself; stat would follow it and never report a link.
  return Host && ::lstat(Host->c_str(), &St) == 0 && S_ISLNK(St.st_mode);
}

bool resolveShortcut(LPCSTR Path, LPSTR Target, size_t Size) {
  std::optional<std::string> Host = Path ? kernel::hostPathFromSuitePath(Path) : std::nullopt;
  struct stat St;
  if (!Host || ::lstat(Host->c_str(), &St) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  if (!S_ISLNK(St.st_mode)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  // The target as the link names it, made absolute from the link's folder;
  // a chain of links is followed to its end. A target that no longer
  // exists still resolves to the path it names.
  char Resolved[PATH_MAX];
  std::string Absolute;
  if (::realpath(Host->c_str(), Resolved)) {
    Absolute = Resolved;
  } else {
    char Link[PATH_MAX];
    // readlink writes no NUL, so one byte is held back for the one added below.
    ssize_t N = ::readlink(Host->c_str(), Link, sizeof Link - 1);
    if (N < 0) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return false;
    }
    Link[N] = 0;
    // This branch reads one link only and leaves dots in place: /a/b/link naming ../c becomes
    // /a/b/../c.
    Absolute = Link[0] == '/' ? std::string(Link)
                              : Host->substr(0, Host->rfind('/') + 1) + Link;
  }
  const std::string Suite = kernel::suitePathFromHostPath(Absolute);
  if (Suite.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (!copyOut(Suite, Target, Size)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  return true;
}

} // namespace tavisk::shell

using namespace tavisk::shell;

extern "C" BOOL SHGetSpecialFolderPath(HWND Owner, LPSTR Path, int Folder, BOOL Create) {
  if (FAILED(SHGetFolderPath(Owner, Folder | (Create ? CSIDL_FLAG_CREATE : 0), nullptr,
                             SHGFP_TYPE_CURRENT, Path)))
    return FALSE;
  // A path alone is not success: the folder must exist as a directory, so without Create a missing
  // one gives FALSE.
  const DWORD A = GetFileAttributes(Path);
  return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY);
}
