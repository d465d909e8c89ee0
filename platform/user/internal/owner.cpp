#include "platform/user/internal/owner.h"

#include "platform/kernel/internal/clock.h"
#include "platform/kernel/internal/root.h"
#include "platform/kernel/internal/shared_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <atomic>
#include <map>
#include <pthread.h>
#include <mutex>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <sys/stat.h>

namespace tavisk::user {

// Process identity and liveness are the kernel family's: its named-object
// table sweeps dead holders by the same key.
static kernel::ProcessKey kernelKey(const OwnerKey &Key) {
  kernel::ProcessKey K;
  K.Pid = Key.Pid;
  K.Start = Key.Start;
  return K;
}

namespace {
// Bumped in the child of every fork: a thread's cached key from before the
// fork names the parent. Asking the host for the pid on every call would
// cost a system call per question about an own window.
std::atomic<uint32_t> ForkGeneration{1};

void noteFork() { ForkGeneration.fetch_add(1, std::memory_order_relaxed); }

struct CachedSelf {
  uint32_t Generation = 0;
  OwnerKey Key;
};
} // namespace

OwnerKey selfOwner() {
  static const bool Registered = [] { return ::pthread_atfork(nullptr, nullptr, noteFork) == 0; }();
  static thread_local CachedSelf Cached;
  const uint32_t Now = ForkGeneration.load(std::memory_order_relaxed);
  if (Cached.Generation != Now || !Registered) {
    kernel::ProcessKey Self = kernel::currentProcessKey();
    Cached.Key = OwnerKey{Self.Pid, Self.Start};
    Cached.Generation = Now;
  }
  return Cached.Key;
}

int32_t currentTid() { return kernel::currentThreadId(); }

namespace {
// A process descriptor (pidfd) per process asked about. Once opened and
// checked against the start time, it tells of the process's end with one
// poll, where the check by /proc reads two files: every post and lookup of
// another process's window asks.
struct LiveOwners {
  std::mutex Lock;
  std::map<OwnerKey, int> Fds;
  bool Unsupported = false;
};

LiveOwners &liveOwners() {
  static LiveOwners *L = new LiveOwners;
  return *L;
}
} // namespace

static bool ended(int Fd) {
  struct pollfd P = {Fd, POLLIN, 0};
  return ::poll(&P, 1, 0) != 0;
}

bool ownerAlive(const OwnerKey &Key) {
  if (Key.Pid <= 0)
    return false;
  if (Key == selfOwner())
    return true;
  LiveOwners &L = liveOwners();
  std::lock_guard<std::mutex> Guard(L.Lock);
  if (auto It = L.Fds.find(Key); It != L.Fds.end()) {
    if (!ended(It->second))
      return true;
    ::close(It->second);
    L.Fds.erase(It);
    return false;
  }
  if (L.Unsupported)
    return kernel::processAlive(kernelKey(Key));
  int Fd = static_cast<int>(::syscall(SYS_pidfd_open, Key.Pid, 0));
  if (Fd < 0) {
    if (errno == ENOSYS) {
      L.Unsupported = true;
      return kernel::processAlive(kernelKey(Key));
    }
    return false;
  }
  // The descriptor names whatever process has the pid now: it is ours only
  // when the start time matches (checked after opening, so a pid reused in
  // between is caught).
  if (!kernel::processAlive(kernelKey(Key))) {
    ::close(Fd);
    return false;
  }
  if (L.Fds.size() >= 256)
    std::erase_if(L.Fds, [](const auto &E) {
      if (!ended(E.second))
        return false;
      ::close(E.second);
      return true;
    });
  L.Fds[Key] = Fd; // pidfd_open makes it close-on-exec
  return true;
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
  Key.Start = kernel::processStartTime(Tgid);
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
