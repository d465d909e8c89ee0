/*
 * Sets up and takes down the surroundings of the scheduler tests and gives them short ways to fill
 * and inspect the database. SetUp opens the database through a window, fixes the clock and then
 * builds the task list and the scheduler on top of it; TearDown goes the opposite way. The fake
 * recorder notes each call by name before changing its state, so a call without effect can still
 * be checked. The helpers go straight to the database, so tests compare what is stored with what
 * the scheduler did.
 */
#include "schedmgr/sched/tests/sched_host.h"

#include "schedmgr/rec_time.h"

#include "platform/kernel/testing.h"
#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>

namespace schedmgr::test {

namespace {

// From 1601 to 1970 in units of 100 ns, the epoch and unit of Windows file times.
constexpr int64_t EpochDifference = 11644473600LL * 10000000LL;

LRESULT CALLBACK dbProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  return DefWindowProc(Window, Message, W, L);
}

} // namespace

void FakeRecorder::CancelPreStart() {
  Calls.push_back("CancelPreStart");
  // Only the states before a start are cleared; a running recording has bit 0x08 set and is left
  // alone.
  if (State == 0x21 || State == 0x22 || State == 0x24)
    State = 0;
}

void FakeRecorder::NoticeReserveSoon() {
  Calls.push_back("NoticeReserveSoon");
  if (!IsRecording())
    State = 0x21;
}

void FakeRecorder::WarnReserveSoon() {
  Calls.push_back("WarnReserveSoon");
  if (!IsRecording())
    State = 0x22;
}

void FakeRecorder::StopRecording() {
  Calls.push_back("StopRecording");
  // With Stoppable off, the call is noted but the recording goes on, which lets a test play a
  // recorder that does not stop.
  if (IsRecording() && Stoppable)
    State = 0;
}

int FakeRecorder::PrepareReserveStart() {
  Calls.push_back("PrepareReserveStart");
  if (IsRecording())
    return 0;
  State = 0x24;
  return 1;
}

int FakeRecorder::StartReserveRecording() {
  Calls.push_back("StartReserveRecording");
  // 0x28 makes both IsRecording and IsReserveRecording true; a refused start falls back to idle.
  if (StartAnswer)
    State = 0x28;
  else
    State = 0;
  return StartAnswer;
}

bool FakeRecorder::called(const std::string &Name) const {
  return std::find(Calls.begin(), Calls.end(), Name) != Calls.end();
}

void SchedHostTest::SetUp() {
  TempMachineRoot::SetUp();
  // A fatal failure in the base SetUp only returns from that function, so it has to be checked for
  // here.
  if (HasFatalFailure())
    return;
  WNDCLASS C{};
  C.lpfnWndProc = dbProc;
  C.lpszClassName = "SchedDbWindow";
  RegisterClass(&C);
  Db = CreateWindowEx(0, C.lpszClassName, "sched", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(Db, nullptr);
  SetProp(Db, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  ASSERT_EQ(KavoDBInitialize(Db, 4), 0u);
  // The time is fixed before the two objects are built, so they never see the real clock.
  setClock(at(2026, 3, 2, 12, 0)); // a Monday
  Tasks = std::make_unique<CTaskList>(Db, Services);
  Sched = std::make_unique<CScheduler>(*Tasks, Rec, Services);
  Sched->Inject = [this](Injected What) { InjectedInput.push_back(What); };
}

void SchedHostTest::TearDown() {
  // The scheduler was built with a reference to the task list, so it has to go first.
  Sched.reset();
  Tasks.reset();
  // Db is still null if SetUp stopped before making the window.
  if (Db) {
    KavoDBClose(Db);
    DestroyWindow(Db);
  }
  tavisk::kernel::clearTestClock();
  TempMachineRoot::TearDown();
}

void SchedHostTest::setClock(int64_t Seconds) {
  Now = Seconds;
  // The clock stands still until the next call, so a test moves time only by setting it.
  tavisk::kernel::setTestClockFixed(Seconds * 10000000LL + EpochDifference);
}

int64_t SchedHostTest::at(int Year, int Month, int Day, int Hour, int Minute, int Second) {
  KavoDateParts P{};
  P.Year = uint16_t(Year);
  P.Month = uint8_t(Month);
  P.Day = uint8_t(Day);
  P.Hour = uint8_t(Hour);
  P.Minute = uint8_t(Minute);
  P.Second = uint8_t(Second);
  return localPartsToSeconds(P);
}

DWORD SchedHostTest::reserve(int64_t Start, int64_t End, DWORD ReserveType, DWORD DayField, DWORD Cabinet,
                             DWORD *TapeOut, const std::string &Name) {
  if (Cabinet == 0)
    KavoGetDefaultCabinet(Db, &Cabinet);
  // The running number keeps unnamed tapes of one test apart.
  const std::string TapeName = Name.empty() ? "tape " + std::to_string(++TapeSerial) : Name;
  DWORD Tape = 0;
  EXPECT_EQ(KavoCreateTape(Db, &Tape, TapeName.c_str(), Cabinet, "tests", 0, 1), 0u) << TapeName;
  DWORD Id = 0;
  const DWORD Code = KavoCreateReserve(Db, &Id, datePartsOf(Start), datePartsOf(End), Tape, ReserveType, DayField,
                                       1, "Channel 1", 1);
  // EXPECT, because the fatal form cannot be used in a function that returns a value. A refused
  // reservation gives 0, but its tape stays and is still handed out.
  EXPECT_EQ(Code, 0u) << "reservation of " << TapeName;
  if (TapeOut)
    *TapeOut = Tape;
  return Code == 0 ? Id : 0;
}

DWORD SchedHostTest::secondCabinet(const char *Path) {
  DWORD Folder = 0, Cabinet = 0;
  EXPECT_EQ(KavoAddFolder(Db, Path, "Second", &Folder), 0u);
  EXPECT_EQ(KavoAddCabinet(Db, &Cabinet, "Second", Folder), 0u);
  return Cabinet;
}

SchedHostTest::TapeFacts SchedHostTest::tape(DWORD TapeID) {
  TapeFacts F;
  TapeInfo *Info = nullptr;
  // A tape that cannot be read gives empty facts with Exists false.
  if (KavoGetTapeInfo(Db, TapeID, &Info) != 0)
    return F;
  F.Exists = true;
  // The texts are copied because Info is freed before returning.
  F.Name = Info->Name ? Info->Name : "";
  F.Memo = Info->Memo ? Info->Memo : "";
  F.Status = Info->Status;
  F.Cabinet = Info->libID;
  F.DeleteDate = Info->DeleteDate;
  KavoFreeTape(Db, Info);
  return F;
}

size_t SchedHostTest::tapeCount() {
  size_t Count = 0;
  DWORD Tape = 0;
  if (KavoFirstTape(Db, &Tape, 0) != 0)
    return 0;
  while (Tape != 0) {
    ++Count;
    const DWORD Was = Tape;
    // A failed step ends the count early, and the tapes found so far are returned.
    if (KavoNextTape(Db, &Tape, Was, 0) != 0)
      break;
  }
  return Count;
}

std::vector<DWORD> SchedHostTest::reservationIDs() {
  std::vector<DWORD> Ids;
  DWORD Id = 0;
  if (KavoFirstReserve(Db, &Id, nullptr) != 0)
    return Ids;
  while (Id != 0) {
    Ids.push_back(Id);
    const DWORD Was = Id;
    if (KavoNextReserve(Db, &Id, Was) != 0)
      break;
  }
  return Ids;
}

std::vector<std::pair<DWORD, int64_t>> SchedHostTest::tasksOf(DWORD ReserveID) {
  std::vector<std::pair<DWORD, int64_t>> Found;
  for (const TaskEntry &T : Tasks->tasks())
    if (T.ReserveID == ReserveID)
      Found.push_back({T.Kind, T.Time});
  return Found;
}

void SchedHostTest::tick(int Times) {
  for (int I = 0; I < Times; ++I)
    Sched->Tick();
}

} // namespace schedmgr::test
