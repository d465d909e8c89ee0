/*
 * Resolves the program's /proc link; the folder is that path cut at its last slash.
 */
#include "platform/kernel/internal/self.h"

#include <climits>
#include <unistd.h>

namespace tavisk::kernel {

std::string hostProgramPath() {
  char Buf[PATH_MAX];
  ssize_t Len = ::readlink("/proc/self/exe", Buf, sizeof(Buf) - 1);
  if (Len <= 0)
    return {};
  // readlink adds no NUL, so Len bounds the string.
  return std::string(Buf, static_cast<size_t>(Len));
}

std::string hostProgramFolder() {
  std::string Path = hostProgramPath();
  size_t Slash = Path.rfind('/');
  // Also taken when readlink failed and Path is empty.
  if (Slash == std::string::npos)
    return ".";
  // "/app" gives "/", "/opt/app" gives "/opt".
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

} // namespace tavisk::kernel
