// The scheduler's test host: a fresh machine root whose database is opened
// by a window of this thread, the test clock, a scripted recording object
// and a recorder of everything the scheduler shows or arms.
#pragma once

#include "schedmgr/sched/scheduler.h"
#include "schedmgr/sched/task_list.h"

#include "tools/testing/temp_machine_root.h"

#include <memory>
#include <string>
#include <vector>

namespace schedmgr::test {

// The recording object as a small state machine that logs each call.
class FakeRecorder : public IRecorder {
public:
  int IsReady() override { return Ready; }
  int IsRecording() override { return (State & 0x08) != 0; }
  int IsReserveRecording() override { return (State & 0x28) == 0x28; }
  int IsRequestedRecording() override { return (State & 0x18) == 0x18; }
  int IsReserveStarting() override { return State == 0x22 || State == 0x24; }
  DWORD GetElapsedMs() override { return ElapsedMs; }
  void CancelPreStart() override;
  void CheckRequestedEndTime() override { Calls.push_back("CheckRequestedEndTime"); }
  void NoticeReserveSoon() override;
  void WarnReserveSoon() override;
  void StopRecording() override;
  int PrepareReserveStart() override;
  int StartReserveRecording() override;
  DWORD GetFirstReserveChannel() override { return 1; }
  int IsChannelAvailable(DWORD) override { return ChannelFree; }

  bool called(const std::string &Name) const;
  std::vector<std::string> Calls;
  DWORD State = 0;
  int Ready = 1;
  int ChannelFree = 1;
  int StartAnswer = 1;
  // Whether StopRecording ends a running recording.
  bool Stoppable = true;
  DWORD ElapsedMs = 0;
};

class RecordingServices : public ManagerServices {
public:
  void showNotice(const std::string &Text) override { Notices.push_back(Text); }
  void showErrorNotice(UINT Id) override { ErrorNotices.push_back(Id); }
  bool recordingSoonOpen() override { return SoonOpen; }
  void showRecordingSoon(RecSoonKind Kind, int64_t) override {
    SoonOpen = true;
    SoonShown.push_back(Kind);
  }
  void setRecordingSoonDeadline(int64_t) override { ++SoonMoved; }
  void closeRecordingSoon() override { SoonOpen = false; }
  void showReservationCheck(DWORD Id) override { Checks.push_back(Id); }
  void setTrayIcon(UINT Icon, const std::string &Tip, bool) override { Tray.push_back({Icon, Tip}); }
  void addTrayIcon(UINT Icon, const std::string &Tip) override { Tray.push_back({Icon, Tip}); }
  void armWakeUp(int) override { ++Armed; }
  void refillMainList() override { ++Refilled; }
  void updateItemStage(DWORD Kind, DWORD Id) override { Stages.push_back({Kind, Id}); }
  void tryReturnToStandby() override { ++Standby; }
  void writeHaveReserve(DWORD Count) override { HaveReserve = Count; }

  std::vector<std::string> Notices;
  std::vector<UINT> ErrorNotices;
  bool SoonOpen = false;
  std::vector<RecSoonKind> SoonShown;
  int SoonMoved = 0;
  std::vector<DWORD> Checks;
  std::vector<std::pair<UINT, std::string>> Tray;
  int Armed = 0, Refilled = 0, Standby = 0;
  std::vector<std::pair<DWORD, DWORD>> Stages;
  DWORD HaveReserve = 0;
};

class SchedHostTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override;
  void TearDown() override;

  void setClock(int64_t Seconds);
  int64_t clock() const { return Now; }
  // Local seconds of a calendar time.
  static int64_t at(int Year, int Month, int Day, int Hour, int Minute, int Second = 0);

  // A new tape in Cabinet (0: the default) and a reservation of it.
  // ReserveType 2 repeats on DayField (Sunday in bit 0). Its ID, or 0.
  DWORD reserve(int64_t Start, int64_t End, DWORD ReserveType = 0, DWORD DayField = 0, DWORD Cabinet = 0,
                DWORD *Tape = nullptr, const std::string &Name = "");
  // A second recording folder and a cabinet in it.
  DWORD secondCabinet(const char *Path = "C:\\Second");
  struct TapeFacts {
    bool Exists = false;
    std::string Name, Memo;
    DWORD Status = 0, Cabinet = 0;
    KavoDateParts DeleteDate{};
  };
  TapeFacts tape(DWORD TapeID);
  size_t tapeCount();
  std::vector<DWORD> reservationIDs();
  // Tasks of one reservation as (kind, time) pairs.
  std::vector<std::pair<DWORD, int64_t>> tasksOf(DWORD ReserveID);
  // Runs the tick N times.
  void tick(int Times = 1);

  HWND Db = nullptr;
  int64_t Now = 0;
  FakeRecorder Rec;
  RecordingServices Services;
  std::unique_ptr<CTaskList> Tasks;
  std::unique_ptr<CScheduler> Sched;
  std::vector<Injected> InjectedInput;
  int TapeSerial = 0;
};

} // namespace schedmgr::test
