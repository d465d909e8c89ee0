// The server's application object: the session ticket, taken when the
// object is made, and the start-up sequence that runs the main window.
#pragma once

#include "common/session_ticket.h"

#include <string>
#include <string_view>

namespace tvserver {

class CSrvApp {
public:
  CSrvApp() = default;
  CSrvApp(const CSrvApp &) = delete;
  CSrvApp &operator=(const CSrvApp &) = delete;

  // The start-up sequence: every way it ends early, then the main window
  // until it has ended. SecondInstance: another instance made the
  // single-instance mutex first.
  void InitInstance(std::string_view CommandLine, bool SecondInstance);
  // Frees the resource library, unless a connection thread may still use
  // it.
  void ExitInstance();

  // Set when the main window ended for a password change: the program then
  // starts itself again (the saved path) once it has let go of its mutex.
  bool restartAtExit() const { return m_bRestartAtExit; }
  const std::string &restartPath() const { return m_RestartPath; }

private:
  CSrvTicket m_Ticket;
  bool m_bRestartAtExit = false;
  bool m_bConnectionsEnded = true; // every connection thread ended at the window's end
  std::string m_RestartPath;
};

// Starts the program at Path again without arguments, in a process group of
// its own, and waits (30 s at most) until the new instance serves; false
// when it could not be started or ended before.
bool restartProgram(const std::string &Path);

} // namespace tvserver
