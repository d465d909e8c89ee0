#include "platform/user/internal/owner.h"

#include "platform/kernel/internal/clock.h"
#include "platform/kernel/internal/root.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace tavisk::user {

// Reads a /proc stat file; false when it is missing. The command name (field
// 2) may hold spaces and parentheses, so fields are counted after the last ')'.
static bool readStat(const char *Path, char &State, uint64_t &Start) {
  int Fd = ::open(Path, O_RDONLY | O_CLOEXEC);
  if (Fd < 0)
    return false;
  char Buf[1024];
  ssize_t Len = ::read(Fd, Buf, sizeof(Buf) - 1);
  ::close(Fd);
  if (Len <= 0)
    return false;
  Buf[Len] = 0;
  const char *P = std::strrchr(Buf, ')');
  if (!P || P[1] != ' ')
    return false;
  P += 2;
  State = *P;
  // P is at field 3 (state); the start time is field 22.
  for (int Field = 3; Field < 22 && *P; ++Field) {
    while (*P && *P != ' ')
      ++P;
    while (*P == ' ')
      ++P;
  }
  Start = std::strtoull(P, nullptr, 10);
  return true;
}

static uint64_t startOf(int32_t Pid) {
  char Path[64];
  std::snprintf(Path, sizeof(Path), "/proc/%d/stat", Pid);
  char State = 0;
  uint64_t Start = 0;
  return readStat(Path, State, Start) ? Start : 0;
}

const OwnerKey &selfOwner() {
  // Computed again in a forked child, which is another process.
  static thread_local OwnerKey Cached;
  int32_t Pid = static_cast<int32_t>(::getpid());
  if (Cached.Pid != Pid) {
    Cached.Pid = Pid;
    Cached.Start = startOf(Pid);
  }
  return Cached;
}

int32_t currentTid() {
  static thread_local int32_t Tid = 0;
  if (!Tid)
    Tid = static_cast<int32_t>(::gettid());
  return Tid;
}

bool ownerAlive(const OwnerKey &Key) {
  if (Key.Pid <= 0)
    return false;
  if (Key == selfOwner())
    return true;
  char Path[64];
  std::snprintf(Path, sizeof(Path), "/proc/%d/stat", Key.Pid);
  char State = 0;
  uint64_t Start = 0;
  if (!readStat(Path, State, Start))
    return false;
  return State != 'Z' && State != 'X' && Start == Key.Start;
}

OwnerKey ownerOfThread(int32_t Tid) {
  OwnerKey Key;
  if (Tid <= 0)
    return Key;
  char Path[64];
  std::snprintf(Path, sizeof(Path), "/proc/%d/status", Tid);
  FILE *F = std::fopen(Path, "re");
  if (!F)
    return Key;
  char Line[256];
  int32_t Tgid = 0;
  while (std::fgets(Line, sizeof(Line), F)) {
    if (std::strncmp(Line, "Tgid:", 5) == 0) {
      Tgid = static_cast<int32_t>(std::strtol(Line + 5, nullptr, 10));
      break;
    }
  }
  std::fclose(F);
  if (Tgid <= 0)
    return Key;
  Key.Pid = Tgid;
  Key.Start = startOf(Tgid);
  if (!ownerAlive(Key))
    return OwnerKey{};
  return Key;
}

const std::string &windowsRunDir() {
  static std::once_flag Once;
  static std::string *Dir = nullptr;
  std::call_once(Once, [] {
    Dir = new std::string(kernel::machineRunDir() + "/windows");
    ::mkdir(Dir->c_str(), 0700);
  });
  return *Dir;
}

std::string socketPathOf(const OwnerKey &Key) {
  char Name[64];
  std::snprintf(Name, sizeof(Name), "/%d-%llu.sock", Key.Pid,
                static_cast<unsigned long long>(Key.Start));
  return windowsRunDir() + Name;
}

uint64_t tickMs() { return static_cast<uint64_t>(kernel::monotonicNs() / 1000000); }

} // namespace tavisk::user
