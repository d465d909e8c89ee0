// tavisk-session: plays the system's part in power, session, device and
// display events, for the top-level windows of the machine root.
//
//   tavisk-session suspend       asks every window (PBT_APMQUERYSUSPEND); a
//                                refusal is printed, PBT_APMQUERYSUSPENDFAILED
//                                follows and nothing is suspended (exit 1);
//                                else PBT_APMSUSPEND, then the resume notices
//   tavisk-session resume        PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND
//   tavisk-session endsession    WM_QUERYENDSESSION; a refusal is printed and
//                                WM_ENDSESSION(FALSE) follows (exit 1); else
//                                WM_ENDSESSION(TRUE)
//   tavisk-session lock | unlock | connect | disconnect
//                                WM_WTSSESSION_CHANGE, to registered windows only
//   tavisk-session devicechange [EVENT]   WM_DEVICECHANGE (DBT_DEVNODES_CHANGED)
//   tavisk-session displaychange          WM_DISPLAYCHANGE with the screen size
//   tavisk-session trayrestart   the tray host starts again ("TaskbarCreated")
//
// Each window is sent the message in turn and may take up to five seconds
// to answer; a window that does not answer is named and counts as agreeing,
// so one hung program cannot hold the machine awake.
#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UINT AnswerTimeoutMs = 5000;

std::vector<HWND> topLevelWindows() {
  std::vector<HWND> Out;
  EnumWindows(
      [](HWND W, LPARAM P) -> BOOL {
        reinterpret_cast<std::vector<HWND> *>(P)->push_back(W);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Out));
  return Out;
}

bool registeredForSessionNotices(HWND W) {
  return GetProp(W, tavisk::shell::SessionNotifyProperty) != nullptr;
}

std::string describe(HWND W) {
  char Title[256] = {}, Class[256] = {};
  GetWindowText(W, Title, sizeof Title);
  GetClassName(W, Class, sizeof Class);
  DWORD Pid = 0;
  GetWindowThreadProcessId(W, &Pid);
  char Line[700];
  std::snprintf(Line, sizeof Line, "window 0x%08lx \"%s\" (class %s, process %lu)",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(W)), Title, Class,
                static_cast<unsigned long>(Pid));
  return Line;
}

// Sends to one window; false when it gave no answer.
bool ask(HWND W, UINT Message, WPARAM Wp, LPARAM Lp, DWORD_PTR &Answer) {
  Answer = 0;
  if (SendMessageTimeout(W, Message, Wp, Lp, SMTO_ABORTIFHUNG, AnswerTimeoutMs, &Answer))
    return true;
  std::printf("no answer from %s\n", describe(W).c_str());
  return false;
}

int tell(const std::vector<HWND> &Windows, UINT Message, WPARAM Wp, LPARAM Lp, const char *What) {
  int Told = 0;
  for (HWND W : Windows) {
    DWORD_PTR Ignored;
    Told += ask(W, Message, Wp, Lp, Ignored);
  }
  std::printf("%s: %d window(s)\n", What, Told);
  return Told;
}

int resume(const std::vector<HWND> &Windows) {
  tell(Windows, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0, "PBT_APMRESUMEAUTOMATIC");
  tell(Windows, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0, "PBT_APMRESUMESUSPEND");
  return 0;
}

int suspend() {
  const std::vector<HWND> Windows = topLevelWindows();
  bool Refused = false;
  for (HWND W : Windows) {
    DWORD_PTR Answer;
    if (ask(W, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, PBTF_APMRESUMEFROMFAILURE, Answer) &&
        Answer == BROADCAST_QUERY_DENY) {
      std::printf("suspend refused by %s\n", describe(W).c_str());
      Refused = true;
    }
  }
  if (Refused) {
    tell(Windows, WM_POWERBROADCAST, PBT_APMQUERYSUSPENDFAILED, 0, "PBT_APMQUERYSUSPENDFAILED");
    return 1;
  }
  tell(Windows, WM_POWERBROADCAST, PBT_APMSUSPEND, 0, "PBT_APMSUSPEND");
  // The machine sleeps no time at all here; the windows hear it wake.
  return resume(topLevelWindows());
}

int endSession() {
  const std::vector<HWND> Windows = topLevelWindows();
  bool Refused = false;
  for (HWND W : Windows) {
    DWORD_PTR Answer;
    if (ask(W, WM_QUERYENDSESSION, 0, 0, Answer) && Answer == FALSE) {
      std::printf("end of session refused by %s\n", describe(W).c_str());
      Refused = true;
    }
  }
  tell(Windows, WM_ENDSESSION, Refused ? FALSE : TRUE, 0,
       Refused ? "WM_ENDSESSION(FALSE)" : "WM_ENDSESSION(TRUE)");
  return Refused ? 1 : 0;
}

int sessionChange(WPARAM Event, const char *What) {
  std::vector<HWND> Registered;
  for (HWND W : topLevelWindows())
    if (registeredForSessionNotices(W))
      Registered.push_back(W);
  // The console is the session the tool runs in (session.h).
  DWORD Console = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &Console);
  tell(Registered, WM_WTSSESSION_CHANGE, Event, LPARAM(Console), What);
  return 0;
}

int usage() {
  std::fprintf(stderr, "usage: tavisk-session suspend|resume|endsession|lock|unlock|connect|"
                       "disconnect|devicechange [EVENT]|displaychange|trayrestart\n");
  return 2;
}

} // namespace

int main(int Argc, char **Argv) {
  if (Argc < 2)
    return usage();
  const std::string Command = Argv[1];
  if (Command == "suspend")
    return suspend();
  if (Command == "resume")
    return resume(topLevelWindows());
  if (Command == "endsession")
    return endSession();
  if (Command == "lock")
    return sessionChange(WTS_SESSION_LOCK, "WTS_SESSION_LOCK");
  if (Command == "unlock")
    return sessionChange(WTS_SESSION_UNLOCK, "WTS_SESSION_UNLOCK");
  if (Command == "connect")
    return sessionChange(WTS_CONSOLE_CONNECT, "WTS_CONSOLE_CONNECT");
  if (Command == "disconnect")
    return sessionChange(WTS_CONSOLE_DISCONNECT, "WTS_CONSOLE_DISCONNECT");
  if (Command == "devicechange") {
    const WPARAM Event = Argc > 2 ? std::strtoul(Argv[2], nullptr, 0) : DBT_DEVNODES_CHANGED;
    tell(topLevelWindows(), WM_DEVICECHANGE, Event, 0, "WM_DEVICECHANGE");
    return 0;
  }
  if (Command == "displaychange") {
    const LPARAM Size = MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    tell(topLevelWindows(), WM_DISPLAYCHANGE, 32, Size, "WM_DISPLAYCHANGE");
    return 0;
  }
  if (Command == "trayrestart") {
    std::printf("TaskbarCreated: %d window(s)\n", tavisk::shell::restartTrayHost());
    return 0;
  }
  return usage();
}
