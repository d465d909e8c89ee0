// What the target actions share: the main window, the log and the list box,
// the message boxes of the resource library, the key table in force and the
// results of the target set-up. Owned by the main window.
#pragma once

#include "irremote/irremote_log.h"
#include "irremote/key_table.h"
#include "irremote/target_setup.h"
#include "platform/kernel/kernel.h"

#include <functional>
#include <optional>
#include <string>

namespace irremote {

// Message-box string ids of the resource library.
inline constexpr unsigned MsgNoProgramKey = 8004;
inline constexpr unsigned MsgNoProgramPath = 8005;
inline constexpr unsigned MsgNoProgramFile = 8007;
inline constexpr unsigned MsgViewerNotStarted = 8008;
inline constexpr unsigned MsgDvdNotStarted = 8042;
inline constexpr unsigned MsgJukeboxNotStarted = 8044;
inline constexpr unsigned MsgMediaNotStarted = 8045; // formatted with the application name

inline constexpr WPARAM AppExitCommand = 57665;
inline constexpr DWORD InputIdleWaitMs = 10000;
inline constexpr DWORD PowerKeyDebounceMs = 2000;

struct ActionContext {
  HWND MainWindow = nullptr;
  IrremoteLog *Log = nullptr;
  // A line at the end of the main window's list box (no time stamp).
  std::function<void(const std::string &)> ListLine;
  // A plain message box with a string of the resource library; Argument
  // fills a format string.
  std::function<void(unsigned StringId, const std::string &Argument)> ShowMessage;
  const RemoteKeyTable *Table = nullptr;
  TargetFlags Targets;
  std::string ViewerWindowTitle;

  void log(const std::string &Line) const {
    if (Log)
      Log->write(Line);
  }
  void list(const std::string &Line) const {
    if (ListLine)
      ListLine(Line);
  }
  void message(unsigned Id, const std::string &Argument = {}) const {
    if (ShowMessage)
      ShowMessage(Id, Argument);
  }
  std::optional<int> row(int Key) const {
    return Table ? findKeyRow(*Table, static_cast<uint16_t>(Key)) : std::nullopt;
  }
};

// Makes Window the foreground window, attached to the input of the current
// foreground window's thread meanwhile.
void forceForeground(HWND Window);

// Starts Path with an argument vector of the path alone, in a process group
// of its own; waits up to WaitMs for its input idle (0: no wait). False when
// the process cannot be created.
bool startProgram(const std::string &Path, DWORD WaitMs);

// Whether a file of a suite path exists.
bool programFileExists(const std::string &Path);

// The probe of a named mutex that a running program holds: created with an
// access list open to everyone, not owned, and closed again at once; true
// when it existed already.
bool namedMutexExists(const char *Name);

// A window handle kept in a 32-bit registry value, or none.
HWND windowFromRegistry(HKEY Root, const char *Key, const char *Name);

} // namespace irremote
