// The recording thread with its window, driven from this thread as the
// manager's UI thread drives it: the database set-up that waits for a
// refusing database, a reservation whose end the recording thread sends
// here while this thread may itself be sending to it, and a thousand rounds
// of tick-style calls racing recordings that start and end.
#include "schedmgr/rec_messages.h"
#include "schedmgr/rec_thread.h"
#include "schedmgr/rec_time.h"
#include "schedmgr/tests/rec_host.h"

#include "platform/kernel/testing.h"
#include "tools/testing/pump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace schedmgr::test {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> RefuseClientTable{false};
int (*RealOpen)(const char *, int, mode_t) = nullptr;

int refusingOpen(const char *Path, int Flags, mode_t Mode) {
  if (RefuseClientTable.load() && std::strstr(Path, "VAULTDBClient.TRN")) {
    errno = EACCES;
    return -1;
  }
  return RealOpen(Path, Flags, Mode);
}

class RecThreadTest : public RecHostTest {
protected:
  void SetUp() override {
    RecHostTest::SetUp();
    if (HasFatalFailure())
      return;
    NotifyBack = [this](DWORD Code) { Thread->NotifyViewerRecordingEnded(Code); };
    StopBack = [this] { Thread->StopRecording(); };
  }
  void TearDown() override {
    if (Thread) {
      Thread->CloseRecordingWindow();
      Thread->waitForEnd();
      Thread.reset();
    }
    tavisk::kernel::restoreHostCalls();
    RecHostTest::TearDown();
  }

  void startThread() {
    Thread = std::make_unique<CRecThread>(App);
    ASSERT_TRUE(Thread->start());
    ASSERT_TRUE(serveUntil([&] { return Thread->messageWindow() != nullptr; }, 10));
  }
  // Serves this thread's messages until Done answers true (false after
  // Seconds).
  bool serveUntil(const std::function<bool()> &Done, int Seconds) {
    return tavisk::testing::pumpUntil(DWORD(Seconds) * 1000, Done);
  }
  HWND recWindow() { return Thread->messageWindow(); }

  std::unique_ptr<CRecThread> Thread;
};

TEST_F(RecThreadTest, ARefusedRegistrationIsTriedAgainEachSecond) {
  RealOpen = tavisk::kernel::hostCalls().open;
  tavisk::kernel::hostCalls().open = refusingOpen;
  RefuseClientTable = true;
  startThread();
  // Two set-up rounds go by, refused, and requests are refused meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  EXPECT_EQ(Thread->IsReady(), 0);
  EXPECT_EQ(DWORD(SendMessage(recWindow(), WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0)), START_INIT_GRAPH);
  EXPECT_TRUE(fakeScript().Calls.empty());
  RefuseClientTable = false;
  EXPECT_TRUE(serveUntil([&] { return Thread->IsReady() == 1; }, 10));
  EXPECT_EQ(SendMessage(recWindow(), WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0), 0);
}

TEST_F(RecThreadTest, AReservationEndsThroughTheMainWindowWhileItSends) {
  startThread();
  ASSERT_TRUE(serveUntil([&] { return Thread->IsReady() == 1; }, 10));
  // The database is shared: this thread's helpers use the recording window.
  Wnd.reset();
  const int64_t Start = clock() + 300;
  DWORD ReservedTape = 0;
  DWORD Reservation = 0;
  {
    // Made through a registration of this thread's own.
    HWND Me = CreateWindowEx(0, "RecHostStandIn", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetProp(Me, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
    ASSERT_EQ(KavoDBInitialize(Me, 1), 0u);
    ASSERT_EQ(KavoCreateTape(Me, &ReservedTape, "reserved", 1, "tests", 0, 1), 0u);
    const SYSTEMTIME S = localTimeOf(Start), E = localTimeOf(Start + 1800);
    auto parts = [](const SYSTEMTIME &T) {
      return KavoDateParts{T.wYear, uint8_t(T.wMonth), uint8_t(T.wDay), uint8_t(T.wHour), uint8_t(T.wMinute), 0, 0};
    };
    ASSERT_EQ(KavoCreateReserve(Me, &Reservation, parts(S), parts(E), ReservedTape, 0, 0, Channel, "r", 1), 0u);
    KavoDBClose(Me);
    DestroyWindow(Me);
  }
  Thread->NoticeReserveSoon();
  setClock(Start - 170);
  Thread->WarnReserveSoon();
  EXPECT_EQ(Thread->IsReserveStarting(), 1);
  // Another process sees the recording mutex and both events set.
  auto peerSignals = [&] {
    const std::string Program = std::string("Z:") + TAVISK_TEST_DIR + "/schedmgr_peer";
    std::string Line = "schedmgr_peer signals";
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Peer{};
    if (!CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Peer))
      return DWORD(99);
    DWORD Code = 98;
    if (WaitForSingleObject(Peer.hProcess, 60000) == WAIT_OBJECT_0)
      GetExitCodeProcess(Peer.hProcess, &Code);
    else
      TerminateProcess(Peer.hProcess, 9);
    CloseHandle(Peer.hThread);
    CloseHandle(Peer.hProcess);
    return Code;
  };
  EXPECT_EQ(peerSignals(), 0u);
  setClock(Start - 30);
  EXPECT_EQ(Thread->PrepareReserveStart(), 1);
  setClock(Start);
  EXPECT_EQ(Thread->StartReserveRecording(), 1);
  PostMessage(recWindow(), WM_ENCODE_NOTIFY, 1, 0);
  ASSERT_TRUE(serveUntil([&] { return Thread->IsReserveRecording() == 1; }, 10));
  setClock(Start + 1800);
  takeHost();
  takeViewer();
  Thread->StopRecording();
  // This thread keeps sending tick calls while the recording thread sends
  // it the end: each waiting sender serves the other's message.
  ASSERT_TRUE(serveUntil(
      [&] {
        Thread->CheckRequestedEndTime();
        return Thread->IsRecording() == 0;
      },
      20));
  const auto Host = takeHost();
  EXPECT_TRUE(has(Host, WM_RESERVE_REC_ENDED, Reservation, 0));
  EXPECT_TRUE(has(takeViewer(), WM_REC_CONTROL, REC_CONTROL_RESERVE_ENDED, 0));
  EXPECT_EQ(Thread->MeasureTapeLength(ReservedTape), syntheticLength(300));
  EXPECT_EQ(peerSignals(), 3u) << "mutex gone, events reset";
}

// A thousand rounds of tick-style calls from this thread race recordings
// that a viewer thread starts and ends in every way a recording ends; every
// recording ends, and nothing waits for ever.
TEST_F(RecThreadTest, AThousandRoundsOfTicksRaceEndingRecordings) {
  fakeScript().BlocksToWrite = 0;
  startThread();
  ASSERT_TRUE(serveUntil([&] { return Thread->IsReady() == 1; }, 10));
  const HWND Rec = recWindow();
  std::atomic<int> Recordings{0};
  std::atomic<bool> Stop{false}, Failed{false};
  std::thread Viewer([&] {
    for (int Round = 0; !Stop && !Failed; ++Round) {
      const size_t Ends = fakeScript().count("StopCapture2ndStep");
      if (SendMessage(Rec, WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0) != 0) {
        Failed = true;
        break;
      }
      const DWORD Tape = fakeScript().RecordingTapeID;
      PostMessage(Rec, WM_ENCODE_NOTIFY, 1, 0);
      switch (Round % 4) {
      case 0:
        PostMessage(Rec, WM_REC_CONTROL, REC_CONTROL_STOP, 0);
        break;
      case 1:
        PostMessage(Rec, WM_WRITER_NOTIFY, 2, 5);
        break;
      case 2:
        PostMessage(Rec, WM_ENCODE_NOTIFY, 4, 0);
        break;
      default:
        // Ends on the tick: the end time is already due.
        SendMessage(Rec, WM_REC_CONTROL, REC_CONTROL_SET_END, LPARAM(nowSeconds() + 1));
        setClock(nowSeconds() + 1);
        break;
      }
      const auto Limit = Clock::now() + std::chrono::seconds(30);
      while (fakeScript().count("StopCapture2ndStep") == Ends || Thread->IsRecording()) {
        if (Clock::now() > Limit) {
          Failed = true;
          break;
        }
        Sleep(0);
      }
      KavoDeleteTape(Rec, Tape, 1);
      ++Recordings;
    }
  });
  const auto Limit = Clock::now() + std::chrono::seconds(120);
  for (int Round = 0; (Round < 1000 || Recordings < 20) && !Failed; ++Round) {
    if (Clock::now() > Limit) {
      Failed = true;
      break;
    }
    Thread->CheckRequestedEndTime();
    Thread->GetElapsedMs();
    Thread->IsRecording();
    Thread->IsReserveStarting();
    MSG M;
    while (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE))
      DispatchMessage(&M);
  }
  Stop = true;
  Viewer.join();
  EXPECT_FALSE(Failed);
  EXPECT_GE(Recordings, 20);
  EXPECT_TRUE(serveUntil([&] { return Thread->IsRecording() == 0; }, 20));
  EXPECT_EQ(fakeScript().RecordingStatus, 0u);
}

} // namespace
} // namespace schedmgr::test
