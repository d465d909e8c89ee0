#include "support/temp_root.h"

#include "platform/kernel/internal/root.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace tavisk::kernel::test {

TempRoot::TempRoot() {
  std::string Template = (std::filesystem::temp_directory_path() / "tavisk-root-XXXXXX").string();
  if (!::mkdtemp(Template.data()))
    throw std::runtime_error("cannot make a temporary machine root");
  Path = Template;
  if (const char *Old = std::getenv("TAVISK_ROOT")) {
    Previous = Old;
    HadPrevious = true;
  }
  ::setenv("TAVISK_ROOT", Path.c_str(), 1);
  resetMachineRootForTests();
}

TempRoot::~TempRoot() {
  if (HadPrevious)
    ::setenv("TAVISK_ROOT", Previous.c_str(), 1);
  else
    ::unsetenv("TAVISK_ROOT");
  resetMachineRootForTests();
  std::error_code Ignored;
  std::filesystem::remove_all(Path, Ignored);
}

std::string helperPath(const std::string &Name) { return std::string(KERNEL_HELPER_DIR) + "/" + Name; }

} // namespace tavisk::kernel::test
