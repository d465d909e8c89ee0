/*
 * Starts a helper program by its host path, rewritten as a backslashed path on drive Z:, and ends
 * it on destruction. Every later call works on the handles kept in Info, which stay null when the
 * start fails.
 */
#include "support/child.h"

#include "platform/kernel/internal/cmdline.h"
#include "support/temp_root.h"

namespace tavisk::kernel::test {

Child::Child(const std::string &Helper, const std::vector<std::string> &Args) {
  std::string Line = quoteArgument(Helper);
  for (const std::string &Arg : Args)
    Line += " " + quoteArgument(Arg);
  std::string Program = "Z:" + helperPath(Helper);
  for (char &C : Program)
    if (C == '/')
      C = '\\';
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  // The command line parameter is a writable buffer, hence Line.data() and not c_str().
  if (!CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &Startup, &Info))
    Info = PROCESS_INFORMATION{};
}

Child::~Child() {
  if (!started())
    return;
  // This must come before the handles are closed, since kill() reaches the process through
  // hProcess.
  kill();
  CloseHandle(Info.hThread);
  CloseHandle(Info.hProcess);
}

long Child::exitCode(DWORD TimeoutMs) {
  if (WaitForSingleObject(Info.hProcess, TimeoutMs) != WAIT_OBJECT_0)
    return -1;
  DWORD Code = 0;
  GetExitCodeProcess(Info.hProcess, &Code);
  return static_cast<long>(Code);
}

void Child::kill() {
  DWORD Code = 0;
  if (GetExitCodeProcess(Info.hProcess, &Code) && Code == STILL_ACTIVE)
    TerminateProcess(Info.hProcess, 1);
}

} // namespace tavisk::kernel::test
