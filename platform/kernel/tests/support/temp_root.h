// A temporary machine root for one test: TAVISK_ROOT points at a fresh folder
// (created under the system's temporary folder) for the test's life, and
// child processes started meanwhile inherit it. The folder and everything in
// it are removed at the end.
#pragma once

#include <string>

namespace tavisk::kernel::test {

class TempRoot {
public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot &) = delete;
  TempRoot &operator=(const TempRoot &) = delete;

  // The host path of the root, without a trailing slash.
  const std::string &path() const { return Path; }

private:
  std::string Path;
  std::string Previous;
  bool HadPrevious = false;
};

// The host path of a helper program built from tests/helpers/NAME.cpp.
std::string helperPath(const std::string &Name);

} // namespace tavisk::kernel::test
