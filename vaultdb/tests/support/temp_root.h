// A fresh machine root for one test process: TAVISK_ROOT points at a new
// temporary folder before the first platform call, and the folder is removed
// at the end. Child processes started meanwhile inherit it. The registry
// value "RESOURCEPATH" names the tests' resource library with every text.
#pragma once

#include <string>

namespace vaultdb::test {

class TempRoot {
public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot &) = delete;
  TempRoot &operator=(const TempRoot &) = delete;
  const std::string &path() const { return Path; }
  // Names the library at HostPath in "RESOURCEPATH".
  static void setResourceLibrary(const std::string &HostPath);

private:
  std::string Path;
};

} // namespace vaultdb::test
