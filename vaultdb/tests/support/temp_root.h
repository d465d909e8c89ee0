// A fresh machine root for one test process: TAVISK_ROOT points at a new
// temporary folder before the first platform call, and the folder is removed
// at the end, after the library closed what it keeps for the process (so a
// test program can run its cases one after another in one process). Child
// processes started meanwhile inherit it. The registry
// value "RESOURCEPATH" names the tests' resource library with every text.
#pragma once

#include "platform/kernel/testing/temp_root.h"

#include <string>

namespace vaultdb::test {

class TempRoot {
public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot &) = delete;
  TempRoot &operator=(const TempRoot &) = delete;
  const std::string &path() const { return Root.path(); }
  // Names the library at HostPath in "RESOURCEPATH".
  static void setResourceLibrary(const std::string &HostPath);

private:
  tavisk::kernel::test::TempRoot Root{"vaultdb-test"};
};

} // namespace vaultdb::test
