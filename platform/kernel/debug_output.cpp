#include "platform/kernel/debug_output.h"

#include "platform/kernel/machine.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace tavisk::kernel {

static std::string traceFolder() { return machineRoot() + "/debug-trace"; }

std::string debugTraceFile() { return traceFolder() + "/" + std::to_string(::getpid()) + ".log"; }

} // namespace tavisk::kernel

using namespace tavisk::kernel;

extern "C" void OutputDebugString(LPCSTR Text) {
  if (!Text || !*Text)
    return;
  // Opened for each line: the folder decides, so a trace can be switched on
  // and off while the process runs. O_APPEND writes of one line each keep
  // the lines of several threads whole.
  int File = ::open(debugTraceFile().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (File < 0)
    return;
  const size_t Length = std::strlen(Text);
  for (size_t Done = 0; Done < Length;) {
    const ssize_t Wrote = ::write(File, Text + Done, Length - Done);
    if (Wrote <= 0)
      break;
    Done += size_t(Wrote);
  }
  ::close(File);
}
