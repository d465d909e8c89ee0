// A machine of its own for each test: a temporary machine root, set up as
// tavisk-setup sets up a machine, removed after the test.
//
//   class MyTest : public tavisk::testing::TempMachineRoot {};
//   TEST_F(MyTest, Works) {
//     HMODULE Qualtab = LoadLibrary("qualtab.dll"); // finds the build's libraries
//     ...
//   }
//
// The root is made in SetUp, so a test loads the suite's libraries after it
// (LoadLibrary), not by linking them. Child processes started by the test
// inherit the root. CTest runs each test in a process of its own.
#pragma once

#include "platform/kernel/testing/temp_root.h"
#include "tools/setup/setup.h"

#include <gtest/gtest.h>
#include <optional>

#include <string>

namespace tavisk::testing {

class TempMachineRoot : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The host folder of the root.
  const std::string &rootHostPath() const { return RootPath; }
  // Where set-up put things (suite paths).
  const tavisk::setup::Installation &installation() const { return Where; }

  // Sets the machine up as a model of this hardware code and region (0
  // keeps the installed model's). Call it before SetUp, from the test's
  // constructor: the lookup tables read the model once per process.
  void useModel(int Hardware, int Region = 0) {
    ModelHardware = Hardware;
    ModelRegion = Region;
  }

private:
  int ModelHardware = 0, ModelRegion = 0;
  std::optional<tavisk::kernel::test::TempRoot> Root;
  std::string RootPath;
  tavisk::setup::Installation Where;
};

} // namespace tavisk::testing
