// Start failures only the database causes: one start call answers a chosen
// code, the others reach the real database. Which end code results, whether
// the new tape survives, what the main window and the viewer are told, and
// the busy-table loop that waits a second between tries.
#include "schedmgr/rec_messages.h"
#include "schedmgr/tests/rec_host.h"

#include "platform/kernel/testing.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace schedmgr::test {
namespace {

using Seen = std::vector<SeenMessage>;

// The real database, except that the call named Failing answers the queued
// codes first. With CallThrough the real call runs before the code is
// answered, so a tape it makes exists although the caller sees a failure.
class ScriptedDatabase final : public IRecTapeDatabase {
public:
  std::string Failing;
  std::deque<DWORD> Codes;
  bool CallThrough = false;
  // Tick counts at every call of the named one.
  std::vector<DWORD> Ticks;
  DWORD CreatedTape = 0;

  DWORD QueryTapeName(HWND W, DWORD *Tape, const char *Name, DWORD Cabinet) override {
    return answer("QueryTapeName", [&] { return Real->QueryTapeName(W, Tape, Name, Cabinet); });
  }
  DWORD GetTapeStandardInfo(HWND W, DWORD *Quality) override {
    return answer("GetTapeStandardInfo", [&] { return Real->GetTapeStandardInfo(W, Quality); });
  }
  DWORD CreateTape(HWND W, DWORD *Tape, const char *Name, DWORD Cabinet, const char *Creator, DWORD Type,
                   DWORD Quality) override {
    return answer("CreateTape", [&] {
      const DWORD Code = Real->CreateTape(W, Tape, Name, Cabinet, Creator, Type, Quality);
      CreatedTape = *Tape;
      return Code;
    });
  }
  DWORD SetTapeSource(HWND W, DWORD Tape, DWORD Channel, const char *Caption) override {
    return answer("SetTapeSource", [&] { return Real->SetTapeSource(W, Tape, Channel, Caption); });
  }
  DWORD GetTapeInfoLight(HWND W, DWORD Tape, TapeInfo **Info) override {
    return answer("GetTapeInfoLight", [&] { return Real->GetTapeInfoLight(W, Tape, Info); });
  }

private:
  template <class Call> DWORD answer(const char *Name, Call &&Do) {
    if (Failing != Name)
      return Do();
    Ticks.push_back(GetTickCount());
    if (Codes.empty())
      return Do();
    const DWORD Code = Codes.front();
    Codes.pop_front();
    if (CallThrough)
      Do();
    return Code;
  }

  IRecTapeDatabase *Real = &vaultRecTapeDatabase();
};

class RecTapeDatabaseTest : public RecHostTest {
protected:
  void SetUp() override {
    RecHostTest::SetUp();
    if (HasFatalFailure())
      return;
    makeWindow();
    tape().setStartDatabase(Db);
    fakeScript().HardwareValue1 = 1;
  }
  void TearDown() override {
    if (Wnd)
      tape().setStartDatabase(vaultRecTapeDatabase());
    tavisk::kernel::clearTestMonotonicClock();
    RecHostTest::TearDown();
  }

  ScriptedDatabase Db;
};

TEST_F(RecTapeDatabaseTest, FailedCallsEndTheStartWithTheirCode) {
  struct Row {
    const char *Call;
    DWORD Answer;
    bool CallThrough;
    DWORD Code;
    bool TapeKept; // left behind marked 9, for the start-up check
  };
  const Row Rows[] = {
      {"QueryTapeName", 9001, false, START_NAME_LOOKUP, false},
      {"GetTapeStandardInfo", 9001, false, START_NO_QUALITY, false},
      {"CreateTape", 1005, false, START_CREATE_TAPE, false},
      // The table took the tape before the call failed: it stays, marked.
      {"CreateTape", 14012, true, START_CREATE_TAPE, true},
      {"SetTapeSource", 9004, false, START_TAPE_SOURCE, false},
      {"GetTapeInfoLight", 1009, false, START_TAPE_INFO, false},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(std::string(R.Call) + (R.CallThrough ? " after the real call" : ""));
    Db = {};
    Db.Failing = R.Call;
    Db.Codes = {R.Answer};
    Db.CallThrough = R.CallThrough;
    takeHost();
    const size_t Before = tapeCount();
    fakeScript().Calls.clear();

    EXPECT_EQ(DWORD(send(WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0)), R.Code);
    EXPECT_EQ(tapeCount(), Before + (R.TapeKept ? 1 : 0));
    if (R.TapeKept) {
      ASSERT_NE(Db.CreatedTape, 0u);
      EXPECT_EQ(tapeFacts(Db.CreatedTape).Status, 9u);
    } else if (Db.CreatedTape != 0) {
      EXPECT_FALSE(tapeFacts(Db.CreatedTape).Exists) << "the new tape is deleted again";
    }
    EXPECT_TRUE(fakeScript().called("StopCapture2ndStep"));
    EXPECT_TRUE(fakeScript().called("ExitGraph"));
    EXPECT_EQ(tape().status(), DWORD(REC_IDLE));
    EXPECT_EQ(fakeScript().RecordingTapeID, 0u);
    EXPECT_FALSE(tape().recordingMutexHeld());
    const Seen Host = takeHost();
    EXPECT_TRUE(has(Host, WM_LOG_ERROR, R.Answer, 0)) << "the database's code goes to the main window";
    EXPECT_EQ(takeViewer(), (Seen{{WM_REC_CONTROL, REC_CONTROL_STARTED, 1}}));
    setClock(clock() + 60);
  }

  // After all of them the next request records.
  Db = {};
  startViewerRecording();
}

// A busy table is waited out a second at a time, however long it stays busy,
// and the recording then starts; nothing is reported meanwhile.
TEST_F(RecTapeDatabaseTest, ABusyTableIsTriedAgainEverySecond) {
  struct Row {
    const char *Call;
    int BusyAnswers;
  };
  const Row Rows[] = {
      {"QueryTapeName", 2}, {"GetTapeStandardInfo", 2}, {"CreateTape", 2},
      {"SetTapeSource", 2}, {"GetTapeInfoLight", 2},    {"GetTapeInfoLight", 30},
  };
  // A second of the monotonic clock passes in a millisecond.
  tavisk::kernel::setMonotonicClockRate(1000);
  for (const Row &R : Rows) {
    SCOPED_TRACE(std::string(R.Call) + " busy " + std::to_string(R.BusyAnswers) + " times");
    Db = {};
    Db.Failing = R.Call;
    Db.Codes.assign(size_t(R.BusyAnswers), DWORD(9003));
    takeHost();
    const size_t Before = tapeCount();

    const DWORD Tape = startViewerRecording();
    EXPECT_NE(Tape, 0u);
    EXPECT_EQ(tapeCount(), Before + 1);
    ASSERT_EQ(Db.Ticks.size(), size_t(R.BusyAnswers) + 1);
    for (size_t I = 1; I < Db.Ticks.size(); ++I)
      EXPECT_GE(Db.Ticks[I] - Db.Ticks[I - 1], 1000u) << "try " << I;
    EXPECT_FALSE(hasMessage(takeHost(), WM_LOG_ERROR));

    send(WM_REC_CONTROL, REC_CONTROL_STOP, 0);
    pump();
    EXPECT_EQ(tape().status(), DWORD(REC_IDLE));
    takeViewer();
    setClock(clock() + 60);
  }
}

} // namespace
} // namespace schedmgr::test
