#include "tools/testing/temp_machine_root.h"

#include <cstdlib>

namespace tavisk::testing {

void TempMachineRoot::SetUp() {
  // The suite's libraries are found by name in the build's program folder.
  ::setenv("TAVISK_LIBRARY_PATH", TAVISK_BIN_DIR, 1);
  Root.emplace("tavisk-test");
  RootPath = Root->path();

  Where = tavisk::setup::defaultInstallation();
  Where.ModelHardware = ModelHardware;
  Where.ModelRegion = ModelRegion;
  std::string Error;
  ASSERT_TRUE(tavisk::setup::setUpMachine(Where, &Error)) << Error;
}

void TempMachineRoot::TearDown() { Root.reset(); }

} // namespace tavisk::testing
