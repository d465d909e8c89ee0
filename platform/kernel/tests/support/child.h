// Child processes for multi-process tests: started through CreateProcess (so
// the tests exercise it too), always killed and reaped when the test ends.
#pragma once

#include "platform/kernel/kernel.h"

#include <string>
#include <vector>

namespace tavisk::kernel::test {

class Child {
public:
  // Starts helper program Helper (tests/helpers/Helper.cpp) with Args.
  Child(const std::string &Helper, const std::vector<std::string> &Args);
  ~Child();
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  bool started() const { return Info.hProcess != nullptr; }
  HANDLE process() const { return Info.hProcess; }
  // Waits up to TimeoutMs for the child to end; its exit code, or -1 when it
  // is still running then.
  long exitCode(DWORD TimeoutMs = 10000);
  void kill();

private:
  PROCESS_INFORMATION Info{};
};

} // namespace tavisk::kernel::test
