// GetCommandLine: the line our creator passed, when it is really ours.
#include "platform/kernel/process.h"

#include "platform/kernel/internal/cmdline.h"

#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tavisk::kernel;

static std::vector<std::string> hostArguments() {
  std::vector<std::string> Args;
  int Fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (Fd < 0)
    return Args;
  std::string Bytes;
  char Buf[4096];
  for (;;) {
    ssize_t Len = ::read(Fd, Buf, sizeof Buf);
    if (Len <= 0)
      break;
    Bytes.append(Buf, static_cast<size_t>(Len));
  }
  ::close(Fd);
  size_t Start = 0;
  while (Start < Bytes.size()) {
    size_t End = Bytes.find('\0', Start);
    if (End == std::string::npos)
      End = Bytes.size();
    Args.push_back(Bytes.substr(Start, End - Start));
    Start = End + 1;
  }
  return Args;
}

// CreateProcess hands the child its command line in TAVISK_CMDLINE. The
// variable is inherited further, by programs started some other way too, so
// it counts only when it splits into exactly our arguments.
static std::string computeCommandLine() {
  std::vector<std::string> Args = hostArguments();
  if (const char *Given = std::getenv("TAVISK_CMDLINE")) {
    std::vector<std::string> Split = splitCommandLine(Given);
    if (Split.size() == Args.size() &&
        std::equal(Split.begin() + (Split.empty() ? 0 : 1), Split.end(),
                   Args.begin() + (Args.empty() ? 0 : 1)))
      return Given;
  }
  return joinCommandLine(Args);
}

extern "C" LPSTR GetCommandLine(void) {
  static std::once_flag Once;
  static std::string *Line = nullptr;
  std::call_once(Once, [] { Line = new std::string(computeCommandLine()); });
  return Line->data();
}
