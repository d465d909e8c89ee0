// A machine set up as tavisk-setup sets one up, with a channel table, for the
// viewer as a process: starts tvdeck with an argument vector and its message
// boxes (written to its standard error without a display) kept, finds the
// running viewer's frame by its property, and ends every process it started
// when the test ends.
#pragma once

#include "tools/testing/temp_machine_root.h"

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace tvdeck::test {

class DeckMachine : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override;
  void TearDown() override;

  struct Run {
    bool Ended = false;
    int ExitCode = -1;
    std::vector<std::string> Messages; // texts of the message boxes shown
  };
  // Starts tvdeck with Arguments; its process id.
  pid_t start(const std::vector<std::string> &Arguments);
  // Starts the program at the host path Program.
  pid_t startProgram(const std::string &Program, const std::vector<std::string> &Arguments);
  // Starts tvdeck and waits up to Ms of real time for its end.
  Run run(const std::vector<std::string> &Arguments, int Ms = 30000);
  // The message boxes process Pid has shown so far.
  std::vector<std::string> messagesOf(pid_t Pid);
  bool runs(pid_t Pid);
  // Ends a process the test started, and waits for it.
  void end(pid_t Pid);

  // The first top-level window carrying the property "tvdeck", waited for up
  // to Ms of real time (0: not waited for).
  static HWND viewerFrame(int Ms = 0);
  // Top-level windows of process Pid.
  static int windowsOf(pid_t Pid);
  // String Id of the viewer's resource library.
  static std::string text(UINT Id);

  // Removes the channel table, as on a machine that was never set up for TV.
  void forgetChannelTable();
  void setRegion(int Region);
  void setModelClass(const char *ClassText);

private:
  std::vector<pid_t> Started;
};

} // namespace tvdeck::test
