// The live source against a sender on the loopback: the assumed length of
// its type, the live clock and the skip to it, refused positions, hold, and
// waits that end with a close.
#include "live_packs.h"
#include "netsrcfilt/live_source.h"
#include "netsrcfilt/source_waits.h"
#include "tools/testing/temp_machine_root.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace netsrc {
namespace {

// Sends MPEG-2 packs at mux rate 10,000 from clock Start on, PacksPerTurn
// packs every 10 ms, until Stop (or Quiet, which keeps the connection).
class LiveSender {
public:
  // Binds to port 0, so the system picks a free port and getsockname reads it back. The socket
  // listens before the constructor returns, so a source can connect at once. The thread starts
  // last, when Listener and Port are set.
  explicit LiveSender(uint64_t Start = 900000) : Clock(Start) {
    WSADATA Data;
    WSAStartup(MAKEWORD(2, 2), &Data);
    Listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(Listener, reinterpret_cast<sockaddr *>(&A), sizeof(A));
    listen(Listener, 1);
    int Length = sizeof(A);
    getsockname(Listener, reinterpret_cast<sockaddr *>(&A), &Length);
    Port = ntohs(A.sin_port);
    Thread = std::thread([this] { run(); });
  }
  ~LiveSender() {
    Stop = true;
    // run uses Listener, so the thread must end before the socket is closed.
    Thread.join();
    closesocket(Listener);
    WSACleanup();
  }
  unsigned Port = 0;
  std::atomic<bool> Stop{false}, Quiet{false};
  std::atomic<uint64_t> Sent{0};

private:
  void run() {
    u_long On = 1;
    // A blocking accept would not see Stop, and the join in the destructor would hang when nobody
    // connects, as with the fixture's own sender in TheTypeFixesTheAssumedLength.
    ioctlsocket(Listener, FIONBIO, &On);
    SOCKET Peer = INVALID_SOCKET;
    while (!Stop && Peer == INVALID_SOCKET) {
      Peer = accept(Listener, nullptr, nullptr);
      Sleep(1);
    }
    DWORD Timeout = 100;
    // Limits how long a send to a peer that does not read can keep the loop from seeing Stop.
    setsockopt(Peer, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char *>(&Timeout), sizeof(Timeout));
    while (!Stop) {
      if (!Quiet) {
        // A pack of 2048 bytes at 500,000 bytes a second lasts 368.64 ticks of 90 kHz, cut to 368.
        // The clock moves on even when a send fails.
        for (int I = 0; I < 4; ++I, Clock += 368) {
          const std::vector<uint8_t> Pack = pack2(Clock, 10000);
          if (send(Peer, reinterpret_cast<const char *>(Pack.data()), int(Pack.size()), 0) > 0)
            Sent += Pack.size();
        }
      }
      Sleep(10);
    }
    closesocket(Peer);
  }
  SOCKET Listener = INVALID_SOCKET;
  std::thread Thread;
  uint64_t Clock;
};

class LiveSourceTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    // Put back in TearDown, so the changed wait does not reach later tests.
    Saved = sourceWaits();
    sourceWaits().DataMs = 3000;
  }
  void TearDown() override {
    sourceWaits() = Saved;
    TempMachineRoot::TearDown();
  }
  std::string name() const { return "127.0.0.1:" + std::to_string(Sender.Port); }
  LiveSender Sender;
  SourceWaits Saved{};
};

// Each length is 46,800 seconds of stream: at mux rate 10,000 that is 500,000 * 46,800 =
// 23,400,000,000 bytes. Type 1 counts 2324 of every 2352 bytes, which gives 8,157,240,000. Type 9
// gets the length of type 2.
TEST_F(LiveSourceTest, TheTypeFixesTheAssumedLength) {
  const struct {
    LONG Type;
    int64_t Size;
  } Cases[] = {{1, int64_t(3528) * 2340000 / 2352 * 2324}, {2, 23400000000}, {4, 46800000000}, {9, 23400000000}};
  for (const auto &C : Cases) {
    // A sender accepts one peer only, so each case needs its own.
    LiveSender Own;
    LiveSocketSource Source;
    Source.SetStreamType(C.Type);
    EXPECT_EQ(Source.Size(), 0) << C.Type << ": nothing open";
    ASSERT_EQ(Source.Open(("127.0.0.1:" + std::to_string(Own.Port)).c_str()), 0);
    EXPECT_EQ(Source.Size(), C.Size) << C.Type;
  }
}

TEST_F(LiveSourceTest, ThePositionOfTheLiveClockReadsFromItsPack) {
  LiveSocketSource Source;
  Source.SetStreamType(2);
  ASSERT_EQ(Source.Open(name().c_str()), 0);
  Source.SetConnectPhase(0);
  LONGLONG Clock = 0;
  double Seconds = 0;
  ASSERT_TRUE(Source.GetLiveClock(&Clock, &Seconds));
  // Clock 900,000 and later at 500,000 bytes a second: ten seconds on.
  EXPECT_GE(Clock, 5000000);
  EXPECT_EQ(Clock % 2048, 0);
  // One unit of mux rate is 50 bytes a second: a clock of 5,001,216 gives 100,024 after the
  // integer division, then 10.0024 seconds.
  EXPECT_NEAR(Seconds, double(Clock / 50) / 10000.0, 1e-9);
  EXPECT_EQ(Source.SetPosition(Clock - 2048), 1) << "below the clock";
  ASSERT_EQ(Source.SetPosition(Clock), 0);
  std::vector<uint8_t> Got(2048);
  DWORD Actual = 0;
  ASSERT_EQ(Source.Read(Got.data(), 2048, FALSE, &Actual), 0);
  ASSERT_EQ(Actual, 2048u);
  EXPECT_EQ(std::vector<uint8_t>(Got.begin(), Got.begin() + 4), (std::vector<uint8_t>{0, 0, 1, 0xBA}));
  // The splitter then reads on: whole packs, one after the other.
  for (int I = 0; I < 20; ++I) {
    ASSERT_EQ(Source.Read(Got.data(), 2048, FALSE, &Actual), 0);
    EXPECT_EQ(Got[3], 0xBA) << I;
  }
  LONGLONG Buffered = 0;
  Source.GetLiveBuffered(&Buffered, &Seconds);
  EXPECT_GT(Buffered, 0);
  Source.Close();
}

TEST_F(LiveSourceTest, HoldFailsReadsAtOnceAndCloseEndsAWaitingRead) {
  LiveSocketSource Source;
  ASSERT_EQ(Source.Open(name().c_str()), 0);
  Source.SetConnectPhase(0);
  std::vector<uint8_t> Got(2048);
  DWORD Actual = 0;
  Source.SetHold(1);
  DWORD Start = GetTickCount();
  EXPECT_EQ(Source.Read(Got.data(), 2048, FALSE, &Actual), 1);
  EXPECT_LT(GetTickCount() - Start, 1000u);
  Source.SetHold(0);
  // Nothing more comes: a read waits until the close.
  Sender.Quiet = true;
  // Gives a sender turn that had already passed the Quiet check time to finish.
  Sleep(100);
  std::atomic<int> Result{-1};
  std::thread Reader([&] {
    DWORD Count = 0;
    std::vector<uint8_t> Big(LiveSocketSource::RingBytes - 1);
    Result = Source.Read(Big.data(), DWORD(Big.size()) - 1, FALSE, &Count);
  });
  Sleep(100);
  EXPECT_EQ(Result.load(), -1);
  Start = GetTickCount();
  // Must come before the join, which would otherwise wait on the read. Close follows once the
  // reader no longer uses Source.
  Source.BeginClose();
  Reader.join();
  EXPECT_EQ(Result.load(), 1);
  EXPECT_LT(GetTickCount() - Start, 1000u);
  Source.Close();
}

TEST_F(LiveSourceTest, NamesWithoutAPortOrNoOneListeningDoNotOpen) {
  // No port, an empty one, 0, one above 65535, then text around the digits. strtoul alone would
  // take the last three, as it stops at the x, skips a space and accepts a plus sign.
  for (const char *Name : {"127.0.0.1", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:80x",
                           "127.0.0.1: 80", "127.0.0.1:+80"}) {
    LiveSocketSource Source;
    EXPECT_EQ(Source.Open(Name), 1) << Name;
  }
}

} // namespace
} // namespace netsrc
