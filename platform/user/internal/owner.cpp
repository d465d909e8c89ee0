#include "platform/user/internal/owner.h"

#include "platform/kernel/internal/clock.h"
#include "platform/kernel/internal/root.h"
#include "platform/kernel/internal/shared_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

const OwnerKey &selfOwner() {
  // Computed again in a forked child, which is another process.
  static thread_local OwnerKey Cached;
  kernel::ProcessKey Self = kernel::currentProcessKey();
  if (Cached.Pid != Self.Pid)
    Cached = OwnerKey{Self.Pid, Self.Start};
  return Cached;
}

int32_t currentTid() { return kernel::currentThreadId(); }

bool ownerAlive(const OwnerKey &Key) { return kernel::processAlive(kernelKey(Key)); }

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
