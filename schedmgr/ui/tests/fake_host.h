// A stand-in for the Rostrel window: a real hidden window that records the
// messages the dialogs send or post to it, scripted task-list and recording
// state, and stand-ins for the wizard and the viewer that record their
// arguments. Also the fixture every dialog test runs in: a machine root of
// its own with the manager's resource library as the resource module.
#pragma once

#include "schedmgr/ui/host.h"

#include "tools/testing/temp_machine_root.h"

#include <string>
#include <vector>

namespace schedmgr::ui::test {

struct HostMessage {
  UINT Message;
  WPARAM W;
  LPARAM L;
};

struct WizardCall {
  HWND Dialog;
  std::string Mode;
  std::string Arg; // "(null)" for a null argument
};

class FakeHost : public RostrelHost {
public:
  FakeHost();
  ~FakeHost() override;

  HWND window() override { return Window; }
  NoticeWindowList &noticeWindows() override { return Notices; }
  std::vector<CReserve> reservations() override { return Reserves; }
  bool findReservation(DWORD ReserveID, CReserve &Out) override;
  DWORD recheckArea(DWORD ReserveID) override;
  bool isReserveRecording() override { return Recording; }
  DWORD elapsedMs() override { return ElapsedMs; }
  bool powerActionAllowed() override { return PowerAllowed; }
  bool mayQuit() override { return QuitAllowed; }
  void userPresent() override { Calls.push_back("userPresent"); }
  void closeMainDialog() override;
  void closeRecordingSoon() override;
  void setPowerMode(int Mode) override { PowerMode = Mode; }
  int powerMode() override { return PowerMode; }
  bool wakeLibraryPresent() override { return WakeLibrary; }
  void setStandbyDialogOn(bool On) override { StandbyDialogOn = On ? 1 : 0; }
  int startWizard(HWND Dialog, const char *Mode, const char *Arg) override;
  bool startViewer(HWND Dialog, DWORD TapeID) override;
  void ensureChannelTable() override { Calls.push_back("ensureChannelTable"); }
  void callUiHelper(HWND) override { Calls.push_back("callUiHelper"); }

  // Messages that reached the window (sent, or posted and pumped).
  std::vector<HostMessage> takeMessages();
  // WM_COMMAND ids among them.
  std::vector<UINT> takeCommands();

  std::vector<CReserve> Reserves;
  bool Recording = false;
  DWORD ElapsedMs = 0;
  bool PowerAllowed = true;
  bool QuitAllowed = true;
  int PowerMode = -1;
  bool WakeLibrary = false;
  int StandbyDialogOn = -1;
  DWORD RecheckAnswer = 0;
  std::vector<std::string> Calls;
  std::vector<WizardCall> Wizard;
  std::vector<DWORD> Viewer;
  // What the window would destroy on closeMainDialog / closeRecordingSoon.
  class CRWMainDlg *MainDialog = nullptr;
  class CRecSoonDlg *RecSoon = nullptr;

private:
  HWND Window = nullptr;
  NoticeWindowList Notices;
};

// A reservation as the task list keeps it.
CReserve reservation(DWORD ReserveID, DWORD Stage, int64_t Start, const std::string &Caption);

// Handles what is queued for this thread.
void pump();

class DialogTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override;
  void TearDown() override;
};

} // namespace schedmgr::ui::test
