// The tick on the real database with the test clock and a scripted
// recording object: overdue tasks one per tick, the recording-soon notice,
// tape deletions, starts that find a recording running, and clock jumps.
#include "schedmgr/res_text.h"
#include "schedmgr/sched/tests/sched_host.h"

#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

namespace schedmgr::test {
namespace {

// Each test moves time with setClock and then lets the scheduler act with tick. The times used
// below are the task offsets of a one-off reservation from S to E: kind 1 at S - 300, kind 2 at S
// - 180, kind 4 at S - 15, kind 5 at S - 10, kind 6 at S - 5 and kind 7 at E.
class SchedulerTest : public SchedHostTest {
protected:
  // The first tick initialises, the second rebuilds.
  void start() {
    // One tick only, so the task list is still to be built on return. A test that needs the list
    // before it moves the clock ticks once more.
    tick();
    ASSERT_TRUE(Sched->initialised());
  }
  DWORD statusOf(DWORD Id) {
    const CReserve *R = Tasks->findReserve(Id);
    // 0xFFFF lies outside the statuses the tests expect, so a reservation that has left the list
    // fails a comparison instead of passing as status 0.
    return R ? R->NowStatus : 0xFFFF;
  }
  // A cancelled reservation whose database entry was deleted.
  bool cancelledAndDeleted(DWORD Id) {
    const std::vector<DWORD> Left = reservationIDs();
    bool Cancelled = false;
    // The cancelled entry stays in memory with its ID overwritten, so it can be found only by the
    // marker and its state. Id itself must then be missing from the list, the tasks and the
    // database.
    for (const CReserve &R : Tasks->reserves())
      Cancelled |= R.dwReserveID == ReserveDeletedID && R.NowStatus == ReserveCancelled;
    return Cancelled && !Tasks->findReserve(Id) && tasksOf(Id).empty() &&
           std::count(Left.begin(), Left.end(), Id) == 0;
  }
  std::vector<std::string> takeCalls() {
    std::vector<std::string> Calls;
    // The swap leaves the recorder's log empty, so a later called() sees only what happened after
    // this point.
    Calls.swap(Rec.Calls);
    return Calls;
  }
};

TEST_F(SchedulerTest, NothingRunsBeforeTheRecordingThreadIsReady) {
  Rec.Ready = 0;
  tick(3);
  EXPECT_FALSE(Sched->initialised());
  EXPECT_TRUE(Services.Tray.empty());
  Rec.Ready = 1;
  tick();
  EXPECT_TRUE(Sched->initialised());
  ASSERT_EQ(Services.Tray.size(), 1u);
  EXPECT_EQ(Services.Tray[0], std::make_pair(IconNormal, resText(703)));
}

TEST_F(SchedulerTest, StartedTwoMinutesBeforeAReservation) {
  // With 120 seconds left, kinds 1 and 2 are both overdue while kind 4 is still 105 seconds away.
  // The two overdue ones therefore take a tick each, and then the scheduler must wait.
  const int64_t S = clock() + 120;
  const DWORD Id = reserve(S, S + 1800);
  start();
  takeCalls();
  tick(); // rebuild, then kind 1
  EXPECT_EQ(statusOf(Id), 1u);
  EXPECT_TRUE(Rec.called("NoticeReserveSoon"));
  EXPECT_EQ(Services.HaveReserve, 1u);
  EXPECT_EQ(Services.Armed, 1);
  tick(); // kind 2
  EXPECT_EQ(statusOf(Id), 2u);
  EXPECT_EQ(Rec.State, 0x22u);
  takeCalls();
  tick(3); // kind 4 is not due yet
  EXPECT_EQ(statusOf(Id), 2u);
  setClock(S - 15);
  tick();
  EXPECT_EQ(statusOf(Id), 4u);
  setClock(S - 10);
  tick();
  EXPECT_EQ(Rec.State, 0x24u);
  setClock(S - 5);
  tick();
  EXPECT_EQ(statusOf(Id), 6u);
  EXPECT_EQ(Rec.State, 0x28u);
  EXPECT_EQ(InjectedInput, std::vector<Injected>{Injected::F13});
  EXPECT_EQ(Sched->currentTask().Kind, 6u);
  setClock(S + 1800);
  tick();
  EXPECT_EQ(statusOf(Id), 7u);
  EXPECT_EQ(Rec.State, 0u);
  EXPECT_TRUE(Tasks->tasks().empty());
}

TEST_F(SchedulerTest, ALateReadRunsTheOverdueTasksOnePerTickInOrder) {
  const int64_t S = clock() + 420;
  const DWORD Id = reserve(S, S + 1800);
  start();
  // Kind 6 is due at S - 5, one second from now, so the last two of the six ticks must leave the
  // status at 5.
  setClock(S - 6); // kinds 1, 2, 4 and 5 are due
  std::vector<DWORD> Seen;
  for (int I = 0; I < 6; ++I) {
    tick();
    Seen.push_back(statusOf(Id));
  }
  EXPECT_EQ(Seen, (std::vector<DWORD>{1, 2, 4, 5, 5, 5}));
}

UINT DvdTold = 0;
LRESULT CALLBACK dvdProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  // The message number is assigned at run time, but the same string yields the same number
  // everywhere in the session, so looking it up by name matches what the sender uses.
  if (Message == RegisterWindowMessage("QvxRecordingStartMessage"))
    ++DvdTold;
  return DefWindowProc(Window, Message, W, L);
}

TEST_F(SchedulerTest, TheNoticeIsShownOnlyWhenNotTooLate) {
  // The outside DVD program's window, where it leaves it.
  WNDCLASS C{};
  C.lpfnWndProc = dvdProc;
  C.lpszClassName = "DvdStandIn";
  RegisterClass(&C);
  HWND Dvd = CreateWindowEx(0, C.lpszClassName, "dvd", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Pixgrove\\DVD", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  // Window handles carry only 32 significant bits, even in a 64-bit process, so a REG_DWORD holds
  // one without loss.
  const DWORD Handle = DWORD(reinterpret_cast<uintptr_t>(Dvd));
  RegSetValueEx(Key, "hwnd", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Handle), sizeof Handle);
  RegCloseKey(Key);

  const int64_t S = clock() + 600;
  reserve(S, S + 1800);
  start();
  tick();
  // This is S - 150: kind 1 is 150 seconds late and kind 2 is 30 seconds late. One tick runs only
  // kind 1, hence the state 0x21 below.
  setClock(S - 300 + 150); // the computer resumed late
  tick();
  EXPECT_TRUE(Rec.called("NoticeReserveSoon"));
  EXPECT_EQ(Rec.State, 0x21u);
  EXPECT_TRUE(Services.SoonShown.empty());
  MSG M;
  // A posted message reaches dvdProc only when this thread dispatches it, so the queue is emptied
  // before the count is checked.
  while (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE))
    DispatchMessage(&M);
  EXPECT_EQ(DvdTold, 1u) << "the DVD program is told all the same";
  DestroyWindow(Dvd);

  const int64_t S2 = S + 7200;
  reserve(S2, S2 + 600);
  // The second reservation was added after the list was built, so it needs a rebuild. Its kind 1
  // falls exactly at S2 - 300, so this time the notice is not late.
  Sched->requestRebuild();
  setClock(S2 - 300);
  Rec.State = 0;
  tick(2);
  ASSERT_EQ(Services.SoonShown.size(), 1u);
  EXPECT_EQ(Services.SoonShown[0], RECSOON_CHANNEL_FREE);
}

TEST_F(SchedulerTest, DeletionsDueTogetherTryStandbyOnce) {
  DWORD Cabinet = 0;
  KavoGetDefaultCabinet(Db, &Cabinet);
  const KavoDateParts When = datePartsOf(clock() + 3600);
  for (int I = 0; I < 3; ++I) {
    DWORD Tape = 0;
    ASSERT_EQ(KavoCreateTape(Db, &Tape, ("old " + std::to_string(I)).c_str(), Cabinet, "tests", 0, 1), 0u);
    ASSERT_EQ(KavoSetTapeDeleteDate(Db, Tape, When), 0u);
  }
  const size_t Before = tapeCount();
  start();
  tick();
  EXPECT_EQ(Services.Standby, 0);
  // One minute before the delete date, a single tick removes all three tapes. Unlike the tasks of
  // a reservation, they do not take a tick each, and standby is tried once for the group.
  setClock(clock() + 3600 - 60);
  tick();
  EXPECT_EQ(tapeCount(), Before - 3);
  EXPECT_EQ(Services.Standby, 1);
}

TEST_F(SchedulerTest, AStartWhileTheViewerRecordsWaitsAndItsEndIsRetired) {
  const int64_t S = clock() + 600;
  DWORD Tape = 0;
  const DWORD Id = reserve(S, S + 600, 0, 0, 0, &Tape);
  const DWORD Later = reserve(S + 1200, S + 1800);
  start();
  tick();
  Rec.State = 0x18; // the viewer's recording, which does not stop
  Rec.Stoppable = false;
  for (int64_t T : {S - 300, S - 180, S - 15, S - 10}) {
    setClock(T);
    tick();
  }
  EXPECT_EQ(Services.ErrorNotices, std::vector<UINT>{1016}) << "the prepare step finds the recording";
  EXPECT_TRUE(cancelledAndDeleted(Id));
  EXPECT_EQ(tape(Tape).Status, 9u);

  // Again, with the prepare step passing: kind 6 finds the recording.
  const int64_t S3 = S + 3600;
  const DWORD Third = reserve(S3, S3 + 600);
  Sched->requestRebuild();
  Rec.State = 0;
  // At S3 - 16 kind 4 is still one second away, so the three ticks cannot get past kind 2 while
  // the recorder is idle.
  setClock(S3 - 16);
  tick(3); // the rebuild, kinds 1 and 2
  for (int64_t T : {S3 - 15, S3 - 10, S3 - 5}) {
    setClock(T);
    if (T == S3 - 5)
      Rec.State = 0x18; // the viewer started recording meanwhile
    tick();
  }
  // The status tells which kind was carried out, not that it succeeded: it reaches 6 although no
  // recording was started.
  EXPECT_EQ(statusOf(Third), 6u);
  EXPECT_FALSE(Rec.called("StartReserveRecording"));
  // Its end is retired as a failed end; it does not hold back what follows.
  setClock(S3 + 600);
  tick();
  EXPECT_TRUE(cancelledAndDeleted(Third));
  // The log is not emptied in this test, so the count covers both reservations.
  EXPECT_EQ(std::count(Rec.Calls.begin(), Rec.Calls.end(), "StopRecording"), 2) << "the viewer's recording goes on";
  (void)Later;
}

TEST_F(SchedulerTest, TheClockJumpsOverAWholeReservation) {
  const int64_t S = clock() + 600;
  DWORD Tape = 0;
  const DWORD Id = reserve(S, S + 600, 0, 0, 0, &Tape);
  start();
  tick();
  // The reservation ended at S + 600, so none of its steps is worth running. One tick cancels it
  // without a notice or a start.
  setClock(S + 900);
  tick();
  EXPECT_TRUE(cancelledAndDeleted(Id));
  EXPECT_FALSE(Rec.called("NoticeReserveSoon"));
  EXPECT_FALSE(Rec.called("StartReserveRecording"));
  EXPECT_EQ(tape(Tape).Status, 9u);
  // rfind with position 0 can match only at the very beginning, so this checks that the memo
  // starts with the reason.
  EXPECT_EQ(tape(Tape).Memo.rfind(resText(2005), 0), 0u);
}

TEST_F(SchedulerTest, TheClockJumpsIntoAReservationWhichStartsLate) {
  const int64_t S = clock() + 600;
  const DWORD Id = reserve(S, S + 1800);
  start();
  tick();
  // Kinds 1 to 6 are all overdue, but the end is still 1200 seconds ahead, so the rest of the
  // programme is recorded.
  setClock(S + 600);
  tick(6); // kinds 1, 2, 4, 5, 6 and a quiet tick
  EXPECT_EQ(statusOf(Id), 6u);
  EXPECT_EQ(Rec.State, 0x28u);
}

TEST_F(SchedulerTest, ARecordingEndsByItsOwnLengthWhenTheClockGoesBack) {
  const int64_t S = clock() + 600;
  const DWORD Id = reserve(S, S + 600);
  start();
  tick();
  setClock(S - 5);
  tick(5);
  ASSERT_EQ(statusOf(Id), 6u);
  // By the clock the end is now 4200 seconds away, so only the recorder's elapsed time can finish
  // this recording. It may run 60 seconds over its 600: 659000 ms goes on, 660000 ms stops.
  setClock(S - 3600); // set back an hour
  Rec.ElapsedMs = 600 * 1000 + 59000;
  tick();
  EXPECT_EQ(statusOf(Id), 6u);
  Rec.ElapsedMs = 600 * 1000 + 60000;
  tick();
  EXPECT_EQ(statusOf(Id), 7u);
  EXPECT_EQ(Rec.State, 0u);
  // A task carried out never runs again.
  tick(3);
  EXPECT_EQ(std::count(Rec.Calls.begin(), Rec.Calls.end(), "StartReserveRecording"), 1);
}

TEST_F(SchedulerTest, KeepAwakePressesShiftFirstThenMovesTheMouse) {
  Sched->OnTimer(ID_TIMER_KEEPAWAKE); // idle: resets the flag
  Rec.State = 0x28;
  Sched->OnTimer(ID_TIMER_KEEPAWAKE);
  Sched->OnTimer(ID_TIMER_KEEPAWAKE);
  Rec.State = 0;
  Sched->OnTimer(ID_TIMER_KEEPAWAKE);
  // State 0x24, reached at kind 5 before the recording itself begins, is kept awake too. The idle
  // call before it injected nothing but made the sequence start again with Shift.
  Rec.State = 0x24;
  Sched->OnTimer(ID_TIMER_KEEPAWAKE);
  EXPECT_EQ(InjectedInput, (std::vector<Injected>{Injected::Shift, Injected::MouseMove, Injected::Shift}));
}

} // namespace
} // namespace schedmgr::test
