#include "platform/kernel/session.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/session.h"
#include "platform/kernel/process.h"
#include "platform/kernel/testing.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

namespace tavisk::kernel {

namespace {

constexpr std::string_view SessionVariable = "TAVISK_SESSION";

// A session number as the variable gives it; anything but decimal digits
// (or a number past 32 bits) is session 0, so a stray value never makes a
// program lose sight of the machine's other programs by accident.
DWORD sessionFromText(std::string_view Text) {
  if (Text.empty() || Text.size() > 10)
    return 0;
  uint64_t Value = 0;
  for (char C : Text) {
    if (C < '0' || C > '9')
      return 0;
    Value = Value * 10 + uint64_t(C - '0');
  }
  return Value > 0xFFFFFFFFu ? 0 : DWORD(Value);
}

DWORD startSession() {
  static const DWORD Session = [] {
    const char *Given = std::getenv(SessionVariable.data());
    return Given ? sessionFromText(Given) : 0;
  }();
  return Session;
}

// -1: no test session; otherwise the session a test moved this process to.
std::atomic<int64_t> TestSession{-1};

// The environment block another process started with; empty when it has
// none to show.
std::string environmentOf(DWORD Pid, bool &Exists) {
  std::ifstream In("/proc/" + std::to_string(Pid) + "/environ", std::ios::binary);
  Exists = bool(In);
  if (!In)
    return {};
  return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// The session another process started in, from the environment it was
// started with; nothing when the process is gone.
bool sessionOfOtherProcess(DWORD Pid, DWORD &Session) {
  // A process of the suite always has an environment (CreateProcess adds its
  // command line to it). An empty block is a process still inside its exec,
  // whose new environment the host publishes a moment after its parent goes
  // on, or one that has ended and not yet been reaped: wait a little for the
  // first, and take the second as gone.
  bool Exists = false;
  std::string Block = environmentOf(Pid, Exists);
  for (int Try = 0; Exists && Block.empty() && Try < 200; ++Try) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Block = environmentOf(Pid, Exists);
  }
  if (Block.empty())
    return false;
  Session = 0;
  for (size_t At = 0; At < Block.size();) {
    size_t End = Block.find('\0', At);
    if (End == std::string::npos)
      End = Block.size();
    const std::string_view Entry(Block.data() + At, End - At);
    if (Entry.size() > SessionVariable.size() && Entry.substr(0, SessionVariable.size()) == SessionVariable &&
        Entry[SessionVariable.size()] == '=')
      Session = sessionFromText(Entry.substr(SessionVariable.size() + 1));
    At = End + 1;
  }
  return true;
}

} // namespace

DWORD currentSession() {
  const int64_t Test = TestSession.load();
  return Test >= 0 ? DWORD(Test) : startSession();
}

void setTestSession(DWORD Session) { TestSession.store(Session); }
void clearTestSession() { TestSession.store(-1); }

} // namespace tavisk::kernel

using namespace tavisk::kernel;

extern "C" BOOL ProcessIdToSessionId(DWORD ProcessId, DWORD *SessionId) {
  if (!SessionId) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (ProcessId == GetCurrentProcessId()) {
    *SessionId = currentSession();
    return TRUE;
  }
  DWORD Session = 0;
  if (ProcessId == 0 || !sessionOfOtherProcess(ProcessId, Session)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *SessionId = Session;
  return TRUE;
}
