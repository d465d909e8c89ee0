/*
 * Makes a fresh folder under the system's temporary folder and points TAVISK_ROOT at it for as
 * long as the object lives. The constructor remembers the earlier value and the destructor puts it
 * back, or unsets the variable if there was none; both call resetMachineRootForTests only after
 * the variable has changed. programTempRoot keeps one such object in a GoogleTest environment, so
 * later calls return the same path.
 */
#include "platform/kernel/testing/temp_root.h"

#include "platform/kernel/machine.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

namespace tavisk::kernel::test {

TempRoot::TempRoot(std::string_view Prefix) {
  // mkdtemp writes the folder's real name over the X's, so it needs a string it can change.
  std::string Template =
      (std::filesystem::temp_directory_path() / (std::string(Prefix) + "-XXXXXX")).string();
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

namespace {
// GoogleTest deletes its environments when the program ends.
class ProgramRoot : public ::testing::Environment {
public:
  explicit ProgramRoot(std::string_view Prefix) : Root(Prefix) {}
  TempRoot Root;
};
} // namespace

const std::string &programTempRoot(std::string_view Prefix) {
  static ProgramRoot *Root =
      static_cast<ProgramRoot *>(::testing::AddGlobalTestEnvironment(new ProgramRoot(Prefix)));
  return Root->Root.path();
}

} // namespace tavisk::kernel::test
