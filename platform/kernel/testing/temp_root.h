// A temporary machine root for tests: TAVISK_ROOT points at a fresh folder
// under the system's temporary folder for the object's life (child processes
// started meanwhile inherit it), and the folder with everything in it is
// removed at the end. The one fixture every test program of the suite builds
// its machine on (library tavisk_temp_root, test builds only).
#pragma once

#include <string>
#include <string_view>

namespace tavisk::kernel::test {

class TempRoot {
public:
  // Prefix names the folder ("<Prefix>-XXXXXX"), which tells whose it is.
  explicit TempRoot(std::string_view Prefix = "tavisk-root");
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

// One temporary root for a whole test program, made on the first call (call
// it during static initialisation, before anything of the platform runs) and
// removed when the program ends. CTest runs each case in a process of its
// own, so each case still gets a root of its own. Returns the root's path.
const std::string &programTempRoot(std::string_view Prefix);

} // namespace tavisk::kernel::test
