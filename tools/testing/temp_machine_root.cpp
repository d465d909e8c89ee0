#include "tools/testing/temp_machine_root.h"

#include "platform/kernel/machine.h"

#include <cstdlib>
#include <filesystem>

namespace tavisk::testing {

void TempMachineRoot::SetUp() {
  namespace fs = std::filesystem;
  std::string Template = (fs::temp_directory_path() / "tavisk-test-XXXXXX").string();
  ASSERT_NE(::mkdtemp(Template.data()), nullptr) << "cannot make a temporary machine root";
  RootPath = Template;
  if (const char *Old = std::getenv("TAVISK_ROOT")) {
    PreviousRoot = Old;
    HadPreviousRoot = true;
  }
  ::setenv("TAVISK_ROOT", RootPath.c_str(), 1);
  // The suite's libraries are found by name in the build's program folder.
  ::setenv("TAVISK_LIBRARY_PATH", TAVISK_BIN_DIR, 1);
  tavisk::kernel::resetMachineRootForTests();

  Where = tavisk::setup::defaultInstallation();
  std::string Error;
  ASSERT_TRUE(tavisk::setup::setUpMachine(Where, &Error)) << Error;
}

void TempMachineRoot::TearDown() {
  if (HadPreviousRoot)
    ::setenv("TAVISK_ROOT", PreviousRoot.c_str(), 1);
  else
    ::unsetenv("TAVISK_ROOT");
  tavisk::kernel::resetMachineRootForTests();
  std::error_code Ignored;
  if (!RootPath.empty())
    std::filesystem::remove_all(RootPath, Ignored);
}

} // namespace tavisk::testing
