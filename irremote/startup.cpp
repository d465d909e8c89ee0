/*
 * Reads the start switch from the command line and settles which process carries on. The
 * constructor of InstanceTicket tries to create the named mutex, and claimStart goes by its
 * answer: a first copy continues unless told to quit, while a later one looks for the marked main
 * window, posts it the message that fits the switch and ends. The ticket has to exist before
 * claimStart is called.
 */
#include "irremote/startup.h"

#include "irremote/padmote_actions.h"
#include "platform/user/user.h"

#include <cctype>

namespace irremote {
namespace {

// An empty switch text matches nothing, so an empty command line gives None. The casts keep
// tolower defined for bytes above 127.
bool sameSwitch(std::string_view A, const std::string &B) {
  if (A.size() != B.size() || B.empty())
    return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (std::tolower(static_cast<unsigned char>(A[I])) != std::tolower(static_cast<unsigned char>(B[I])))
      return false;
  return true;
}

} // namespace

StartSwitch parseStartSwitch(std::string_view CommandLine, const SwitchTexts &Texts) {
  size_t Start = 0;
  while (Start < CommandLine.size() && std::isspace(static_cast<unsigned char>(CommandLine[Start])))
    ++Start;
  // For " /QUIT now" Start is 1 and End is 6, so the token is "/QUIT", which matches "/quit".
  size_t End = CommandLine.find(' ', Start);
  if (End == std::string_view::npos)
    End = CommandLine.size();
  const std::string_view Token = CommandLine.substr(Start, End - Start);
  if (sameSwitch(Token, Texts.Quit))
    return StartSwitch::Quit;
  if (sameSwitch(Token, Texts.PadmoteSheet))
    return StartSwitch::PadmoteSheet;
  if (sameSwitch(Token, Texts.RemoconSheet))
    return StartSwitch::RemoconSheet;
  return StartSwitch::None;
}

InstanceTicket::InstanceTicket() {
  Mutex = CreateMutexA(nullptr, TRUE, "USB Rivac Mutex Ticket");
  // GetLastError has to be read straight after CreateMutexA, which returns a valid handle even
  // when the mutex already existed.
  AnotherCopy = Mutex && GetLastError() == ERROR_ALREADY_EXISTS;
}

InstanceTicket::~InstanceTicket() {
  if (Mutex)
    CloseHandle(Mutex);
}

HWND findRunningCopy() {
  for (HWND W = GetWindow(GetDesktopWindow(), GW_CHILD); W; W = GetWindow(W, GW_HWNDNEXT))
    if (GetPropA(W, MainWindowProperty))
      return W;
  return nullptr;
}

bool claimStart(std::string_view CommandLine, const SwitchTexts &Texts, InstanceTicket &Ticket) {
  const StartSwitch Switch = parseStartSwitch(CommandLine, Texts);
  if (Ticket.anotherCopyRuns()) {
    HWND Running = findRunningCopy();
    // The mutex can exist before its owner has a marked window; the request is then dropped and
    // this copy still ends.
    if (!Running)
      return false;
    switch (Switch) {
    case StartSwitch::Quit:
      PostMessageA(Running, WM_QUIT, 0, 0);
      break;
    case StartSwitch::PadmoteSheet:
      PostMessageA(Running, WM_COMMAND, OpenPadmoteSheetCommand, 0);
      break;
    case StartSwitch::RemoconSheet:
      PostMessageA(Running, WM_COMMAND, OpenRemoconSheetCommand, 0);
      break;
    case StartSwitch::None:
      break;
    }
    return false;
  }
  return Switch != StartSwitch::Quit;
}

} // namespace irremote
