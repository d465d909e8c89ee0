// Test support for the user family: a temporary machine root per test
// process, child processes that are always killed and reaped, and waiting
// helpers that pump the calling thread's messages.
#pragma once

#include "platform/user/user.h"
#include "tools/testing/pump.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tavisk::user::test {

// The machine root of this test process (made before the first test runs;
// CTest runs every case in its own process, so each case has its own root).
const std::string &testRoot();

// A helper program of tests/helpers, started with Args; killed and reaped
// when the object goes.
class Child {
public:
  // Environment entries ("NAME=value") are added to, or replace, ours.
  Child(const std::string &Helper, const std::vector<std::string> &Args,
        bool CaptureOutput = false, const std::vector<std::string> &Environment = {});
  ~Child();
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  pid_t pid() const { return Pid; }
  // Kills the child with SIGKILL. Reap waits for it to end.
  void kill();
  void reap();
  // Waits up to TimeoutMs for the child to end; its exit status or -1.
  int wait(int TimeoutMs);
  // Everything the child wrote to its standard output (after it ended).
  std::string output();

private:
  pid_t Pid = -1;
  int OutFd = -1;
  bool Reaped = false;
};

// Pumps this thread's messages until Done() is true or TimeoutMs passes.
inline bool pumpUntil(const std::function<bool()> &Done, int TimeoutMs = 10000) {
  return tavisk::testing::pumpUntil(static_cast<DWORD>(TimeoutMs), Done);
}

// Waits (pumping) until a top-level window of the class and title exists.
HWND waitForWindow(const char *ClassName, const char *Title, int TimeoutMs = 10000);

// Waits (pumping) until a top-level window of the class and title is shown,
// as a user at the desktop first meets it. Another process finds a window
// from the moment it is created, before a dialog's controls exist; a dialog
// is shown only once its controls are made and WM_INITDIALOG has returned.
HWND waitForShownWindow(const char *ClassName, const char *Title, int TimeoutMs = 10000);

} // namespace tavisk::user::test
