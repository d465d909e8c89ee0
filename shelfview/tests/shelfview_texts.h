// The explorer's resource library as the process's resource handle, as the
// program makes it at its start, with a machine root of the test's own.
#pragma once

#include "tools/testing/temp_machine_root.h"

#include "platform/kernel/testing.h"
#include "platform/mfc/mfc.h"

#include <gtest/gtest.h>

namespace shelfview::test {

class ExplorerTexts : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    if (HasFatalFailure())
      return;
    Resources = LoadLibrary("shelfres.dll");
    ASSERT_NE(Resources, nullptr);
    Previous = AfxGetResourceHandle();
    AfxSetResourceHandle(Resources);
    tavisk::kernel::resetMessageBoxes();
  }
  void TearDown() override {
    tavisk::kernel::resetMessageBoxes();
    AfxSetResourceHandle(Previous);
    if (Resources)
      FreeLibrary(Resources);
    TempMachineRoot::TearDown();
  }

private:
  HMODULE Resources = nullptr;
  HINSTANCE Previous = nullptr;
};

} // namespace shelfview::test
