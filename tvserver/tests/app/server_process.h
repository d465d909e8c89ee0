// A tvserver process in the test's machine root: the program copied into
// the root (its log file lands beside it), a free port of its own for the
// command listener and the browse responder, and stopped at the end
// whatever happened.
#pragma once

#include "tools/testing/temp_machine_root.h"

#include "platform/kernel/kernel.h"
#include "platform/net/net.h"
#include "platform/user/user.h"

#include <optional>
#include <string>
#include <vector>

namespace tvserver::test {

class ServerMachine : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override;
  void TearDown() override;

  // Starts tvserver with Arguments; Started receives the process handle
  // (closed at the end). The started process is stopped at TearDown. With
  // NoteMessages the message boxes it shows (written to its standard error
  // without a display) are kept for shownMessages().
  HANDLE start(const std::string &Arguments, bool NoteMessages = false);
  // The message boxes ("caption: text (answered N)") of the servers started
  // with NoteMessages so far.
  std::vector<std::string> shownMessages() const;
  // Waits for the process to end (false after Ms).
  static bool ended(HANDLE Process, DWORD Ms);
  // The running server's main window, found by its mark; null after Ms.
  static HWND waitForServerWindow(DWORD Ms);
  static std::vector<HWND> serverWindows();

  // The value Name of the suite key, the program's key and its profile.
  static void setSuiteText(const char *Name, const std::string &Value);
  static void setProgramText(const char *Name, const std::string &Value);
  static void setProfileNumber(const char *Name, DWORD Value);
  static void deleteSuiteValue(const char *Name);

  // Asks the server to quit (the quit question takes its default, Yes).
  void quit(HWND Window);

  // The lines of the log file the server wrote at its quit (without their
  // CR LF), or nothing when there is none.
  std::optional<std::vector<std::string>> logFile() const;

  // One datagram to the browse port from a socket of its own; the answer
  // that arrives within Ms, if any.
  std::optional<std::string> ask(const std::string &Question, DWORD Ms = 700) const;

  // Waits until the server holds the browse port (false after Ms).
  bool waitForBrowsePort(DWORD Ms) const;

  UINT port() const { return Port; }
  const std::string &programSuitePath() const { return ProgramSuitePath; }

private:
  std::string messagesFile() const;

  std::string ProgramHostPath;
  std::string ProgramSuitePath;
  UINT Port = 0;
  std::vector<HANDLE> Started;
};

} // namespace tvserver::test
