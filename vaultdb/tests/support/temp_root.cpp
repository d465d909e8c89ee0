#include "temp_root.h"

#include "platform/kernel/internal/root.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace vaultdb::test {

TempRoot::TempRoot() {
  std::string Template = (std::filesystem::temp_directory_path() / "vaultdb-test-XXXXXX").string();
  if (!mkdtemp(Template.data()))
    throw std::runtime_error("cannot make a temporary machine root");
  Path = Template;
  setenv("TAVISK_ROOT", Path.c_str(), 1);
  tavisk::kernel::resetMachineRootForTests();
}

TempRoot::~TempRoot() {
  std::error_code Ignored;
  std::filesystem::remove_all(Path, Ignored);
}

} // namespace vaultdb::test
