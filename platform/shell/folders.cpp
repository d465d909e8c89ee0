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

// The profile folders of the one user of the machine, as an installed
// system lays them out on its first drive.
static const char *folderPath(int Folder) {
  switch (Folder) {
  case CSIDL_PERSONAL:
    return "C:\\Documents and Settings\\User\\My Documents";
  case CSIDL_APPDATA:
    return "C:\\Documents and Settings\\User\\Application Data";
  case CSIDL_LOCAL_APPDATA:
    return "C:\\Documents and Settings\\User\\Local Settings\\Application Data";
  case CSIDL_COMMON_APPDATA:
    return "C:\\Documents and Settings\\All Users\\Application Data";
  default:
    return nullptr;
  }
}

static bool isFolder(const std::string &Path) {
  DWORD A = GetFileAttributes(Path.c_str());
  return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY);
}

// Makes every missing component of Path, a drive path.
static bool makeFolders(const std::string &Path) {
  for (size_t Sep = Path.find('\\', 3); ; Sep = Path.find('\\', Sep + 1)) {
    const std::string Part = Path.substr(0, Sep);
    if (!isFolder(Part) && !CreateDirectory(Part.c_str(), nullptr) && !isFolder(Part))
      return false;
    if (Sep == std::string::npos)
      return true;
  }
}

// S_OK, S_FALSE (missing, not made) or a failure.
static HRESULT folder(int Csidl, LPSTR Path) {
  if (!Path)
    return E_INVALIDARG;
  const char *Where = folderPath(Csidl & ~CSIDL_FLAG_MASK);
  if (!Where)
    return E_INVALIDARG;
  copyOut(Where, Path, MAX_PATH);
  if (isFolder(Where))
    return S_OK;
  if (!(Csidl & CSIDL_FLAG_CREATE))
    return S_FALSE;
  return makeFolders(Where) ? S_OK : E_FAIL;
}

bool isShortcut(LPCSTR Path) {
  std::optional<std::string> Host = Path ? kernel::hostPathFromSuitePath(Path) : std::nullopt;
  struct stat St;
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
    ssize_t N = ::readlink(Host->c_str(), Link, sizeof Link - 1);
    if (N < 0) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return false;
    }
    Link[N] = 0;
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

extern "C" {

HRESULT SHGetFolderPath(HWND, int Folder, HANDLE, DWORD, LPSTR Path) {
  return folder(Folder, Path);
}

BOOL SHGetSpecialFolderPath(HWND, LPSTR Path, int Folder, BOOL Create) {
  return folder(Folder | (Create ? CSIDL_FLAG_CREATE : 0), Path) == S_OK;
}

} // extern "C"
