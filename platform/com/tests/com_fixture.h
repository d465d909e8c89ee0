// A temporary machine root per test, with COM initialised on the test's
// thread, and helpers to register the test modules.
#pragma once

#include "platform/com/com.h"

#include <gtest/gtest.h>
#include <string>

namespace tavisk::com::test {

class ComTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The suite path of a module built from tests/modules/NAME.cpp.
  static std::string modulePath(const char *Name);
  // Writes CLSID\{clsid}\InprocServer32 naming ServerPath, as a bare
  // registration script would.
  static void registerServerPath(REFCLSID Clsid, const std::string &ServerPath);
  // The string value Name (null: default) of HKEY_CLASSES_ROOT\Key, or
  // "<missing>".
  static std::string classesRootValue(const std::string &Key, const char *Name = nullptr);

private:
  std::string Root;
  long LiveAtStart = 0;
};

} // namespace tavisk::com::test
