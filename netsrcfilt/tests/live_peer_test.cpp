// The live source against ffmpeg sending an MPEG-2 program stream in real
// time over TCP on the loopback, ffmpeg listening and the source
// connecting as it would to an encoder on the network: the assumed length
// of type 4, the live clock and the skip to it, a position below it
// refused, hold, and a waiting read ended by the close.
#include "netsrcfilt/live_source.h"
#include "netsrcfilt/source_waits.h"
#include "tools/testing/temp_machine_root.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace netsrc {
namespace {

bool haveFfmpeg() { return std::system("ffmpeg -version > /dev/null 2>&1") == 0; }

// A loopback port nothing listened on a moment ago.
unsigned freePort() {
  WSADATA Data;
  WSAStartup(MAKEWORD(2, 2), &Data);
  SOCKET S = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(S, reinterpret_cast<sockaddr *>(&A), sizeof(A));
  int Length = sizeof(A);
  getsockname(S, reinterpret_cast<sockaddr *>(&A), &Length);
  closesocket(S);
  WSACleanup();
  return ntohs(A.sin_port);
}

// ffmpeg sending twenty seconds of 720x480 MPEG-2 with sound at the pace
// of its clock, at mux rate 20,000 (8,000,000 bit/s) as type 4 expects, to
// the first peer that connects to Port. Stopped and reaped on destruction.
class FfmpegSender {
public:
  explicit FfmpegSender(unsigned Port) {
    const std::string Url = "tcp://127.0.0.1:" + std::to_string(Port) + "?listen=1";
    std::vector<std::string> Args = {"ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                                     "testsrc=size=720x480:rate=30000/1001", "-f", "lavfi", "-i",
                                     "sine=frequency=1000:sample_rate=48000", "-t", "20", "-c:v", "mpeg2video",
                                     "-b:v", "4M", "-g", "15", "-c:a", "mp2", "-muxrate", "8000000", "-f", "vob",
                                     Url};
    std::vector<char *> Argv;
    for (std::string &A : Args)
      Argv.push_back(A.data());
    Argv.push_back(nullptr);
    if (::posix_spawnp(&Pid, "ffmpeg", nullptr, nullptr, Argv.data(), environ) != 0)
      Pid = -1;
  }
  ~FfmpegSender() {
    if (Pid <= 0)
      return;
    ::kill(Pid, SIGKILL);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
  }
  bool running() const {
    int Status = 0;
    return Pid > 0 && ::waitpid(Pid, &Status, WNOHANG) == 0;
  }

private:
  pid_t Pid = -1;
};

class LivePeerTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    Saved = sourceWaits();
    sourceWaits().DataMs = 8000;
  }
  void TearDown() override {
    sourceWaits() = Saved;
    TempMachineRoot::TearDown();
  }
  SourceWaits Saved{};
};

TEST_F(LivePeerTest, AStreamFfmpegSendsIsPlacedByItsClock) {
  if (!haveFfmpeg())
    GTEST_SKIP() << "ffmpeg is not installed";
  // ffmpeg needs a moment to listen; a port taken in between makes it end,
  // and another port is tried.
  std::unique_ptr<FfmpegSender> Sender;
  LiveSocketSource Source;
  Source.SetStreamType(4);
  bool Open = false;
  for (int Attempt = 0; Attempt < 5 && !Open; ++Attempt) {
    const unsigned Port = freePort();
    Sender = std::make_unique<FfmpegSender>(Port);
    const std::string Name = "127.0.0.1:" + std::to_string(Port);
    for (int Try = 0; Try < 100 && !Open && Sender->running(); ++Try) {
      Open = Source.Open(Name.c_str()) == 0;
      if (!Open)
        Sleep(50);
    }
  }
  ASSERT_TRUE(Open) << "ffmpeg did not listen";
  EXPECT_EQ(Source.Size(), 46800000000);
  Source.SetConnectPhase(0);

  LONGLONG Clock = 0;
  double Seconds = 0;
  ASSERT_TRUE(Source.GetLiveClock(&Clock, &Seconds));
  EXPECT_EQ(Clock % 2048, 0);
  EXPECT_NEAR(Seconds, double(Clock / 50) / 20000.0, 1e-9);
  EXPECT_EQ(Source.SetPosition(Clock - 2048), 1) << "below the clock";
  ASSERT_EQ(Source.SetPosition(Clock), 0);
  // The splitter reads on from a pack header, whole packs of 2048 bytes.
  std::vector<uint8_t> Got(2048);
  DWORD Actual = 0;
  for (int I = 0; I < 10; ++I) {
    ASSERT_EQ(Source.Read(Got.data(), 2048, FALSE, &Actual), 0) << I;
    ASSERT_EQ(Actual, 2048u);
    EXPECT_EQ(std::vector<uint8_t>(Got.begin(), Got.begin() + 4), (std::vector<uint8_t>{0, 0, 1, 0xBA})) << I;
  }

  Source.SetHold(1);
  DWORD Start = GetTickCount();
  EXPECT_EQ(Source.Read(Got.data(), 2048, FALSE, &Actual), 1);
  EXPECT_LT(GetTickCount() - Start, 1000u);
  Source.SetHold(0);

  // Nearly a whole ring takes ffmpeg seconds to send: the close ends the wait.
  std::atomic<int> Result{-1};
  std::thread Reader([&] {
    std::vector<uint8_t> Big(LiveSocketSource::RingBytes - 2);
    DWORD Count = 0;
    Result = Source.Read(Big.data(), DWORD(Big.size()), FALSE, &Count);
  });
  Sleep(200);
  EXPECT_EQ(Result.load(), -1);
  Start = GetTickCount();
  Source.BeginClose();
  Reader.join();
  EXPECT_EQ(Result.load(), 1);
  EXPECT_LT(GetTickCount() - Start, 1000u);
  Source.Close();
}

} // namespace
} // namespace netsrc
