// A temporary machine root for tests: TAVISK_ROOT points at a fresh folder
// under the system's temporary folder for the object's life (child processes
// started meanwhile inherit it), and the folder with everything in it is
// removed at the end. The one fixture every test program of the suite builds
// its machine on; header-only, so any test program can use it as it is.
#pragma once

#include "platform/kernel/machine.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

namespace tavisk::kernel::test {

// Gives the machine root at Root no sound device: its "asoundrc", which
// the audio renderer lays over the host's ALSA configuration, names a card
// that no machine has. What a test plays then never reaches the host's
// speakers nor waits on them, whatever the host has; a test that listens
// writes an asoundrc of its own over this one.
inline void silenceSound(const std::string &Root) {
  std::ofstream(Root + "/asoundrc") << "pcm.!default { type hw card 99 }\n";
}

class TempRoot {
public:
  // Prefix names the folder ("<Prefix>-XXXXXX"), which tells whose it is.
  explicit TempRoot(std::string_view Prefix = "tavisk-root") {
    std::string Template =
        (std::filesystem::temp_directory_path() / (std::string(Prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(Template.data()))
      throw std::runtime_error("cannot make a temporary machine root");
    Path = Template;
    silenceSound(Path);
    if (const char *Old = std::getenv("TAVISK_ROOT")) {
      Previous = Old;
      HadPrevious = true;
    }
    ::setenv("TAVISK_ROOT", Path.c_str(), 1);
    resetMachineRootForTests();
  }
  ~TempRoot() {
    if (HadPrevious)
      ::setenv("TAVISK_ROOT", Previous.c_str(), 1);
    else
      ::unsetenv("TAVISK_ROOT");
    resetMachineRootForTests();
    std::error_code Ignored;
    std::filesystem::remove_all(Path, Ignored);
  }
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
// removed when the program ends: GoogleTest deletes its environments then.
// CTest runs each case in a process of its own, so each case still gets a
// root of its own. Returns the root's path.
inline const std::string &programTempRoot(std::string_view Prefix) {
  struct ProgramRoot : ::testing::Environment {
    explicit ProgramRoot(std::string_view Prefix) : Root(Prefix) {}
    TempRoot Root;
  };
  static ProgramRoot *Root =
      static_cast<ProgramRoot *>(::testing::AddGlobalTestEnvironment(new ProgramRoot(Prefix)));
  return Root->Root.path();
}

} // namespace tavisk::kernel::test
