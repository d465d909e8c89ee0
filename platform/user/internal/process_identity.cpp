#include "platform/user/internal/process_identity.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavisk::user {

// Field 22 of /proc/<pid>/stat; 0 when the process is gone. The command
// name (field 2) may hold spaces and parentheses, so fields are counted
// from its closing parenthesis.
static int64_t startTimeOf(int64_t Pid) {
  char Path[64];
  std::snprintf(Path, sizeof Path, "/proc/%lld/stat", static_cast<long long>(Pid));
  FILE *F = std::fopen(Path, "r");
  if (!F)
    return 0;
  char Line[1024];
  const size_t N = std::fread(Line, 1, sizeof Line - 1, F);
  std::fclose(F);
  Line[N] = 0;
  const char *P = std::strrchr(Line, ')');
  if (!P)
    return 0;
  // After ") " come fields 3, 4, ...; field 22 is the 20th of them.
  for (int Field = 2; Field < 22 && P; ++Field)
    P = std::strchr(P + 1, ' ');
  return P ? std::strtoll(P + 1, nullptr, 10) : 0;
}

Holder currentHolder() {
  static const int64_t Start = startTimeOf(::getpid());
  return {::getpid(), Start, static_cast<int64_t>(::syscall(SYS_gettid))};
}

bool holderAlive(const Holder &H) {
  return H.Pid > 0 && startTimeOf(H.Pid) == H.Start;
}

} // namespace tavisk::user
