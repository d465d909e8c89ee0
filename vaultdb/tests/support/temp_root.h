// A fresh machine root for one test process: TAVISK_ROOT points at a new
// temporary folder before the first platform call, and the folder is removed
// at the end. Child processes started meanwhile inherit it.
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

private:
  std::string Path;
};

} // namespace vaultdb::test
