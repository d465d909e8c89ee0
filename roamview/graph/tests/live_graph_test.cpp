// Live TV through the playback graph: ffmpeg sends an MPEG-2 program stream
// in real time over TCP on the loopback, as a live encoder on the network
// would; the graph connects to it (source kind 4), is placed at the live
// clock as the player places it, and draws the pictures that arrive.
#include "roamview/graph/playback_graph.h"

#include "platform/com/com.h"
#include "platform/dshow/dshow.h"
#include "platform/kernel/kernel.h"
#include "platform/net/net.h"
#include "tools/testing/temp_machine_root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace roamview {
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

// ffmpeg sending twenty seconds of 720x480 MPEG-2 with sound at the pace of
// its clock, at mux rate 20,000 as stream type 4 expects, to the first peer
// that connects to Port. Stopped and reaped on destruction.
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

class LiveGraphTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    Graph.TearDown();
    CoFreeUnusedLibraries();
    CoUninitialize();
    TempMachineRoot::TearDown();
  }
  CPlaybackGraph Graph;
};

TEST_F(LiveGraphTest, ALiveStreamPlaysFromItsClock) {
  if (!haveFfmpeg())
    GTEST_SKIP() << "ffmpeg is not installed";
  // ffmpeg needs a moment to listen; a port taken in between makes it end,
  // and another port is tried.
  std::unique_ptr<FfmpegSender> Sender;
  bool Open = false;
  for (int Attempt = 0; Attempt < 5 && !Open; ++Attempt) {
    const unsigned Port = freePort();
    Sender = std::make_unique<FfmpegSender>(Port);
    for (int Try = 0; Try < 100 && !Open && Sender->running(); ++Try) {
      Graph.SetSource(4, 4);
      Open = Graph.Open("127.0.0.1:" + std::to_string(Port)) == 1;
      if (!Open)
        Sleep(50);
    }
  }
  ASSERT_TRUE(Open) << "ffmpeg did not listen; last error " << Graph.ErrorCode();
  // The live source's assumed length, 13 hours at mux rate 20,000.
  EXPECT_NEAR(Graph.Duration(), 46800000000.0 / 50 / 20000, 60.0);
  Graph.Hide(1, 1);
  // Some of the stream arrives.
  int64_t Buffered = 0;
  double BufferedSeconds = 0;
  for (int Wait = 0; Wait < 1000 && Buffered == 0; ++Wait) {
    EXPECT_EQ(Graph.LiveBuffered(Buffered, BufferedSeconds), 1);
    Sleep(10);
  }
  EXPECT_GT(Buffered, 0);
  int64_t Bytes = -1;
  double Seconds = -1;
  ASSERT_EQ(Graph.LiveClock(Bytes, Seconds), 1);
  EXPECT_EQ(Bytes % 2048, 0);
  EXPECT_NEAR(Seconds, double(Bytes / 50) / 20000.0, 1e-9);
  ASSERT_EQ(Graph.SeekAndRun(Seconds, 0), 1);
  for (int Wait = 0; Wait < 1000 && Graph.Statistics().FramesDrawn < 30; ++Wait)
    Sleep(10);
  EXPECT_GE(Graph.Statistics().FramesDrawn, 30);
  EXPECT_GE(Graph.Position(), Seconds);
  EXPECT_EQ(Graph.Hold(1), 1);
  EXPECT_EQ(Graph.Hold(0), 1);
}

} // namespace
} // namespace roamview
