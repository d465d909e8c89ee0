#include "platform/kernel/internal/root.h"

#include "platform/kernel/internal/root_clock.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <mutex>

namespace tavisk::kernel {

namespace {
struct RootState {
  std::mutex Lock;
  bool Known = false;
  std::string Root;
  std::string Run;
};
} // namespace

static RootState &state() {
  static RootState *State = new RootState;
  return *State;
}

static std::string chooseRoot() {
  if (const char *Env = std::getenv("TAVISK_ROOT"); Env && *Env)
    return Env;
  if (const char *Xdg = std::getenv("XDG_DATA_HOME"); Xdg && *Xdg)
    return std::string(Xdg) + "/tavisk";
  const char *Home = std::getenv("HOME");
  return std::string(Home && *Home ? Home : "/tmp") + "/.local/share/tavisk";
}

static void ensureKnown(RootState &S) {
  if (S.Known)
    return;
  std::string Root = chooseRoot();
  while (Root.size() > 1 && Root.back() == '/')
    Root.pop_back();
  // The root and its run folder are made private; the run folder, which
  // holds the locks, sockets and shared tables of this machine, is kept so
  // even when it was made otherwise.
  std::error_code Ignored;
  std::filesystem::create_directories(std::filesystem::path(Root).parent_path(), Ignored);
  ::mkdir(Root.c_str(), 0700);
  ::mkdir((Root + "/run").c_str(), 0700);
  ::chmod((Root + "/run").c_str(), 0700);
  S.Root = Root;
  S.Run = Root + "/run";
  S.Known = true;
}

const std::string &machineRoot() {
  RootState &S = state();
  std::lock_guard<std::mutex> Guard(S.Lock);
  ensureKnown(S);
  return S.Root;
}

const std::string &machineRunDir() {
  RootState &S = state();
  std::lock_guard<std::mutex> Guard(S.Lock);
  ensureKnown(S);
  return S.Run;
}

void resetMachineRootForTests() {
  forgetRootClock();
  RootState &S = state();
  std::lock_guard<std::mutex> Guard(S.Lock);
  S.Known = false;
}

} // namespace tavisk::kernel
