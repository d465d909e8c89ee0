// The main window's session services: console-session notices, which guard
// key handling; the window handle published in a 4-byte named mapping for
// the maker's panel library, withdrawn when the session may end; the
// Panelkit value lookup and the two switches of the machine key.
#pragma once

#include "irremote/irremote_log.h"
#include "platform/kernel/kernel.h"

#include <functional>
#include <optional>
#include <string>

namespace irremote {

// Registers Window for this session's console notices through the
// "wtsapi32" module; true also where the platform has no such module.
bool registerSessionNotification(HWND Window);

// Follows the console notices: keys are handled only while connected.
class ConsoleSession {
public:
  ConsoleSession(IrremoteLog &Log, std::function<void(const std::string &)> ListLine)
      : Log(Log), ListLine(std::move(ListLine)) {}
  void onSessionChange(WPARAM Code, LPARAM SessionId);
  bool connected() const { return Connected; }

private:
  IrremoteLog &Log;
  std::function<void(const std::string &)> ListLine;
  bool Connected = true;
};

// The text of a value of the Panelkit key, found by a case-blind name.
std::optional<std::string> panelkitHwndMapName(const char *ValueName);

// The switches "DisableOption1" and "DisableSFC" of the machine key: 1 when
// present and not 0.
int readDisableOption1();
int readDisableSFC();

// The main window's handle in the named mapping, while publishing is on.
class WindowHandlePublication {
public:
  WindowHandlePublication(HWND Window, std::string MapName, IrremoteLog &Log)
      : Window(Window), MapName(std::move(MapName)), Log(Log) {}
  ~WindowHandlePublication() { withdraw(); }
  WindowHandlePublication(const WindowHandlePublication &) = delete;
  WindowHandlePublication &operator=(const WindowHandlePublication &) = delete;

  void publish();
  // WM_QUERYENDSESSION: true allows the end, after the handle is withdrawn.
  bool onQueryEndSession();
  // WM_ENDSESSION: a session that goes on publishes again.
  void onEndSession(bool Ending);
  bool published() const { return View != nullptr; }

private:
  bool withdraw();

  HWND Window;
  std::string MapName;
  IrremoteLog &Log;
  HANDLE Mapping = nullptr;
  void *View = nullptr;
};

} // namespace irremote
