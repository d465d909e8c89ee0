// What the benchmarks that run the suite on a machine of their own share: a
// fresh machine root set up as the suite's set-up command sets one up and
// removed again, a window the database takes as a client, the thread's
// messages run, and the best of timed runs.
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/user/user.h"
#include "tools/setup/setup.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace tavisk::bench {

// A machine root made under Base (the system's temporary folder when empty),
// named Prefix-XXXXXX, made this process's root and set up with the suite;
// the suite's modules are looked for in LibraryDir when one is given.
// Removed with everything in it when this goes.
class BenchMachine {
public:
  explicit BenchMachine(const char *Prefix, const std::string &Base = {}, const char *LibraryDir = nullptr) {
    const std::filesystem::path Folder = Base.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(Base);
    Path = (Folder / (std::string(Prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(Path.data())) {
      Path.clear();
      Error = "cannot make a machine root";
      return;
    }
    ::setenv("TAVISK_ROOT", Path.c_str(), 1);
    if (LibraryDir)
      ::setenv("TAVISK_LIBRARY_PATH", LibraryDir, 1);
    tavisk::kernel::resetMachineRootForTests();
    if (!tavisk::setup::setUpMachine(tavisk::setup::defaultInstallation(), &Error) && Error.empty())
      Error = "machine set-up failed";
  }
  ~BenchMachine() {
    std::error_code Ignored;
    if (!Path.empty())
      std::filesystem::remove_all(Path, Ignored);
  }
  BenchMachine(const BenchMachine &) = delete;
  BenchMachine &operator=(const BenchMachine &) = delete;

  bool ok() const { return !Path.empty() && Error.empty(); }
  const std::string &error() const { return Error; }
  const std::string &path() const { return Path; }

private:
  std::string Path;
  std::string Error;
};

// A hidden window marked as a database client, titled Title.
inline HWND databaseClientWindow(const char *Title) {
  HWND Window = CreateWindowEx(0, "STATIC", Title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  return Window;
}

// Dispatches every message waiting for this thread (the database's notices).
inline void pumpMessages() {
  MSG Message;
  while (PeekMessage(&Message, nullptr, 0, 0, PM_REMOVE))
    DispatchMessage(&Message);
}

// The shortest of Runs timed runs of Body, in seconds.
template <class Run> double bestSeconds(int Runs, Run &&Body) {
  double Best = 1e30;
  for (int I = 0; I < Runs; ++I) {
    const auto Start = std::chrono::steady_clock::now();
    Body();
    Best = std::min(Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  }
  return Best;
}

} // namespace tavisk::bench
