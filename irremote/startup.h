// The start of the program: one copy per session, held by the mutex
// "USB Rivac Mutex Ticket". A second start hands its command-line switch to
// the running copy, whose main window carries the program's window property,
// and ends.
#pragma once

#include "platform/kernel/kernel.h"

#include <string>
#include <string_view>

namespace irremote {

enum class StartSwitch { None, Quit, PadmoteSheet, RemoconSheet };

// The texts of the three switches (resource strings 8009, 8018 and 8043).
struct SwitchTexts {
  std::string Quit = "/quit";
  std::string PadmoteSheet = "/padmote";
  std::string RemoconSheet = "/remocon";
};

// The first token of the command line (up to the first blank, leading white
// space skipped), compared without regard to case.
StartSwitch parseStartSwitch(std::string_view CommandLine, const SwitchTexts &Texts);

// The window property that marks the main window: the program's name.
inline constexpr const char *MainWindowProperty = "irremote";
inline constexpr WPARAM OpenRemoconSheetCommand = 35212;

class InstanceTicket {
public:
  InstanceTicket();
  ~InstanceTicket();
  InstanceTicket(const InstanceTicket &) = delete;
  InstanceTicket &operator=(const InstanceTicket &) = delete;
  // Another copy held the mutex first.
  bool anotherCopyRuns() const { return AnotherCopy; }

private:
  HANDLE Mutex = nullptr;
  bool AnotherCopy = false;
};

// The running copy's main window: the first top-level window with the
// property; none when no window has it.
HWND findRunningCopy();

// Steps 3 to 6 of the start: true when this process goes on to its main
// window. A second copy posts its request (WM_QUIT, or WM_COMMAND 35211 or
// 35212) to the running one and ends; the quit switch alone ends too. The
// ticket stays with the caller for the life of the process.
bool claimStart(std::string_view CommandLine, const SwitchTexts &Texts, InstanceTicket &Ticket);

} // namespace irremote
