// Another manager process keeps the tape table locked for 3 s: the task
// list waits, logs each lock time-out and calls again until it gets through.
// The monotonic clock runs ten times as fast here, so the database's 15 s
// lock wait times out in 1.5 s of real time.
#include "schedmgr/log_file.h"
#include "schedmgr/res_text.h"
#include "schedmgr/sched/tests/sched_host.h"

#include "platform/kernel/testing.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

namespace schedmgr::test {
namespace {

class BusyTest : public SchedHostTest {
protected:
  // The clock rate and log mode outlive the fixture object, so they are reset here for the tests
  // that follow.
  void TearDown() override {
    tavisk::kernel::clearTestMonotonicClock();
    CLogFile::SetLogMode(0);
    SchedHostTest::TearDown();
  }
  std::string logText() {
    CLogFile Log;
    // Sharing for writing lets the open succeed while a logger still has the file open.
    HANDLE File = CreateFile(Log.path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (File == INVALID_HANDLE_VALUE)
      return {};
    // Reads at most 1 MiB; text beyond that is not searched.
    std::string Text(1 << 20, '\0');
    DWORD Read = 0;
    ReadFile(File, Text.data(), DWORD(Text.size()), &Read, nullptr);
    CloseHandle(File);
    Text.resize(Read);
    return Text;
  }
};

size_t count(const std::string &Text, const std::string &What) {
  size_t N = 0;
  for (size_t At = Text.find(What); At != std::string::npos; At = Text.find(What, At + 1))
    ++N;
  return N;
}

TEST_F(BusyTest, ALockedTableIsWaitedForAndEveryReservationKeepsItsTasks) {
  CLogFile::SetLogMode(1);
  const int64_t S = clock() + 3600;
  DWORD Tape = 0;
  const DWORD First = reserve(S, S + 600, 0, 0, 0, &Tape);
  const DWORD Second = reserve(S + 3600, S + 4200);

  const std::string Program = std::string("Z:") + TAVISK_TEST_DIR + "/schedmgr_peer";
  std::string Line = "schedmgr_peer hold Global\\VAULTDBTape 3000 Global\\SchedBusyReady";
  // Created before the peer starts, so the name exists by the time the peer signals it.
  HANDLE Ready = CreateEvent(nullptr, TRUE, FALSE, "Global\\SchedBusyReady");
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Peer{};
  ASSERT_TRUE(CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                            &Peer));
  // The clock is sped up only after this wait, so the 10 s for the peer's start are not shortened.
  const bool Held = WaitForSingleObject(Ready, 10000) == WAIT_OBJECT_0;
  tavisk::kernel::setMonotonicClockRate(10);
  // Held is not asserted here, because a fatal failure would leave the test with the peer running
  // and its handles open.
  if (Held) {
    // The peer's 3 s outlast one wait of 1.5 s, so at least one time-out must be logged before a
    // call succeeds.
    Tasks->MarkTapeNotRecorded(Tape, "busy");
    Tasks->RebuildTaskList(true);
  }
  tavisk::kernel::clearTestMonotonicClock();
  // A peer that hangs is ended with code 1, which fails the exit check below.
  if (WaitForSingleObject(Peer.hProcess, 20000) != WAIT_OBJECT_0)
    TerminateProcess(Peer.hProcess, 1);
  DWORD Exit = 1;
  GetExitCodeProcess(Peer.hProcess, &Exit);
  CloseHandle(Peer.hThread);
  CloseHandle(Peer.hProcess);
  CloseHandle(Ready);
  ASSERT_TRUE(Held);
  EXPECT_EQ(Exit, 0u);

  EXPECT_EQ(tape(Tape).Status, 9u);
  EXPECT_EQ(tape(Tape).Memo.rfind("busy", 0), 0u);
  EXPECT_EQ(tasksOf(First).size(), 6u);
  EXPECT_EQ(tasksOf(Second).size(), 6u);
  EXPECT_GE(count(logText(), resText(6094)), 1u) << "each time-out is logged before the next call";
}

} // namespace
} // namespace schedmgr::test
