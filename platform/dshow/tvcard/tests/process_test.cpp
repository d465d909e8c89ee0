// Two processes streaming from the one card: the card's tuning is the
// machine's, and a process that dies takes nothing from the other.
#include "card_fixture.h"

#include <fstream>
#include <gtest/gtest.h>

namespace tavisk::tvcard::test {
namespace {

class TvCardProcesses : public TvCardTest {
protected:
  void TearDown() override {
    for (HANDLE Process : Started) {
      TerminateProcess(Process, 1);
      WaitForSingleObject(Process, 10000);
      CloseHandle(Process);
    }
    TvCardTest::TearDown();
  }
  // A peer streaming for at most Seconds into its own file.
  HANDLE startPeer(const std::string &File, int Seconds) {
    std::string Program = std::string("Z:") + TVCARD_HELPER_DIR + "/tvcard_peer";
    std::string Line = "tvcard_peer stream \"" + File + "\" " + std::to_string(Seconds);
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Process{};
    EXPECT_TRUE(CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                              &Process));
    CloseHandle(Process.hThread);
    Started.push_back(Process.hProcess);
    return Process.hProcess;
  }
  // The stations of the frames a peer wrote, in order.
  static std::vector<uint32_t> stationsIn(const std::string &File) {
    std::ifstream In(File);
    std::vector<uint32_t> Stations;
    uint32_t Frame, Station;
    while (In >> Frame >> Station)
      Stations.push_back(Station);
    return Stations;
  }
  // Waits (bounded) until Ready holds.
  template <class Fn> static bool eventually(Fn Ready) {
    for (int Tries = 0; Tries < 400; ++Tries) {
      if (Ready())
        return true;
      Sleep(25);
    }
    return false;
  }

  std::vector<HANDLE> Started;
};

TEST_F(TvCardProcesses, AChannelSetInOneProcessShowsInTheOthersFramesAndAKillStopsOnlyOne) {
  std::string File = rootHostPath() + "/peer-frames.txt";
  startPeer(File, 20);
  // This process streams too, on the clock.
  CardGraph Card = buildCardGraph(false);
  auto *Sink = new Grabber;
  IBaseFilter *SinkFilter = nullptr;
  Sink->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(&SinkFilter));
  keep(SinkFilter, "Sink");
  ASSERT_EQ(Graph->Connect(pinOfCategory(Card.Capture, PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE),
                           pin(SinkFilter, PINDIR_INPUT, 0)),
            S_OK);
  tune(Card.Tuner, 2);
  ASSERT_TRUE(SUCCEEDED(Control->Run()));
  ASSERT_TRUE(eventually([&] {
    std::vector<uint32_t> Seen = stationsIn(File);
    return !Seen.empty() && Seen.back() == 1;
  })) << "the peer streams station 1";

  tune(Card.Tuner, 6);
  ASSERT_TRUE(eventually([&] {
    std::vector<uint32_t> Seen = stationsIn(File);
    return !Seen.empty() && Seen.back() == 3;
  })) << "the peer sees the channel this process set";

  // Kill the peer: this process's stream goes on, on the card's state.
  TerminateProcess(Started[0], 9);
  ASSERT_EQ(WaitForSingleObject(Started[0], 10000), WAIT_OBJECT_0);
  size_t AtKill = Sink->count();
  tune(Card.Tuner, 4);
  ASSERT_TRUE(eventually([&] { return Sink->count() > AtKill + 10; })) << "this process still captures";
  std::vector<Grabber::Sample> Frames = Sink->samples();
  std::vector<uint8_t> Luma = lumaOf(Frames.back().Data, PictureFormat::Yuy2, 720, 480);
  EXPECT_EQ(readStrip(Luma.data(), 720, 720, 480) >> 16, 2u);

  // And a new peer finds the card as this process left it.
  std::string Second = rootHostPath() + "/second-frames.txt";
  startPeer(Second, 20);
  EXPECT_TRUE(eventually([&] {
    std::vector<uint32_t> Seen = stationsIn(Second);
    return !Seen.empty() && Seen.back() == 2;
  }));
  Control->Stop();
}

} // namespace
} // namespace tavisk::tvcard::test
