// A machine set up as tavisk-setup sets up a real one, for the resident
// manager as a process: the manager and the network server registered, a
// channel table whose channel 4 carries a station of the synthetic card, the
// manager's log on, the machine root's wall clock in the test's hand, and the
// network server on a port of its own. Every process the test or the
// manager starts is ended when the test ends.
#pragma once

#include "tools/testing/pump.h"
#include "tools/testing/temp_machine_root.h"

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace schedmgr::test {

class ResidentMachine : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override;
  void TearDown() override;

  // The wall clock of every process of the root.
  static int64_t now();
  static void moveClockTo(int64_t Seconds);

  // Starts schedmgr with Arguments; its process handle (kept for the end).
  // With NoteMessages the message boxes it shows (written to its standard
  // error without a display) are kept for shownMessages().
  HANDLE startManager(const std::string &Arguments = "", bool NoteMessages = false);
  // The texts of the message boxes the managers started with NoteMessages
  // have shown so far.
  std::vector<std::string> shownMessages();
  // The top-level window titled Title of process Pid (other roots' windows
  // are visible too).
  static HWND windowOf(DWORD Pid, const char *Title);
  // Whether process Pid shows a dialog.
  static bool showsDialog(DWORD Pid);
  // The running manager's window, waited for up to Ms of real time.
  HWND waitForManager(DWORD Ms = 20000);
  // The viewer stand-in (client 1) tuned to the station; waits until ready.
  void startViewer();
  // Lines the viewer has written since the last take, once it has written
  // at least Count of them or Ms passed.
  std::vector<std::string> viewerLines(size_t Count, DWORD Ms);

  // Processes of the root's top-level windows other than this one.
  std::vector<DWORD> windowProcesses();
  // Managers running (windows titled "Rostrel").
  size_t managerCount();
  bool serverRuns();

  // The database client of the test (serves its window meanwhile).
  DWORD makeTape(const std::string &Name);
  DWORD reserve(DWORD Tape, int64_t Start, int64_t End);
  std::vector<DWORD> reservations();
  TapeInfo tapeInfo(DWORD Tape, bool &Found);
  std::string movieFile(DWORD Tape);
  // The tape as its record file beside the movie data tells it.
  TapeInfo recordFileOf(DWORD Tape, bool &Found);

  // "HaveReserve" of the manager's settings; -1 when missing.
  int64_t haveReserve();
  // The manager's log, line by line.
  std::vector<std::string> managerLog();
  // Dispatches this thread's messages for Ms of real time, or until Done.
  bool serveUntil(DWORD Ms, const std::function<bool()> &Done) { return tavisk::testing::pumpUntil(Ms, Done); }
  void serveFor(DWORD Ms) {
    serveUntil(Ms, [] { return false; });
  }

  // Whether SetUp looks up the station of channel 4 (a region-1 table).
  bool WithStation = true;
  HWND Client = nullptr;
  uint16_t Station = 0;
  HANDLE Manager = nullptr;
  PROCESS_INFORMATION Viewer{};
  std::string ViewerLog;
  size_t ViewerTaken = 0;
  std::vector<HANDLE> Started;
};

} // namespace schedmgr::test
