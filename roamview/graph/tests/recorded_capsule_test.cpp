// A capsule recorded through the capture component, as the timer recording
// manager records one from the stand-in TV card, played back through the
// player's playback graph as a local capsule (the source filter reads it
// through the database access server). Every picture the recording holds
// reaches the video renderer, in the order the card numbered them in their
// code strip, and the sound plays to its end. The playback runs without a
// clock.
#include "roamview/graph/playback_graph.h"

#include "capgraph/tests/recorder_fixture.h"
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/dshow/control.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/tvcard/picture.h"
#include "platform/kernel/testing.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/shown_station.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace roamview {
namespace {

using encmux::test::Ref;

constexpr uint16_t StereoChannel = 4; // antenna channel 4 of region 1 carries a station
constexpr uint8_t StereoKind = 1;     // the index's audio kind of stereo blocks
constexpr int Seconds = 3;
constexpr double ClockRate = 1.0;

std::string run(const std::string &Command) {
  std::string Out;
  FILE *P = popen(Command.c_str(), "r");
  if (!P)
    return Out;
  char Buffer[4096];
  size_t N;
  while ((N = fread(Buffer, 1, sizeof Buffer, P)) > 0)
    Out.append(Buffer, N);
  pclose(P);
  return Out;
}

class RecordedCapsuleTest : public capgraph::test::RecorderTest {
protected:
  void SetUp() override {
    RecorderTest::SetUp();
    if (HasFatalFailure())
      return;
    TaviskAttachLinkedLibraries();
  }
  void TearDown() override {
    Graph.TearDown();
    tavisk::kernel::clearTestMonotonicClock();
    RecorderTest::TearDown();
  }

  ITaviskRenderProbe *probe(const char *Name) {
    Ref<IBaseFilter> Renderer;
    ITaviskRenderProbe *Probe = nullptr;
    if (Graph.graph()->FindFilterByName(Name, &Renderer.P) == S_OK)
      Renderer->QueryInterface(IID_ITaviskRenderProbe, reinterpret_cast<void **>(&Probe));
    return Probe;
  }

  // The frame number in the code strip of the picture the renderer shows.
  bool shownFrame(ITaviskRenderProbe *Video, uint32_t &Frame) {
    const std::string Png = rootHostPath() + "/shown.png";
    if (Video->WriteLastFrame(("Z:" + Png).c_str()) != S_OK)
      return false;
    auto Picture = tavisk::testing::ui::loadPng(Png);
    if (!Picture)
      return false;
    Frame = tavisk::testing::ui::stripIn(*Picture) & 0xFF;
    return true;
  }

  CPlaybackGraph Graph;
};

TEST_F(RecordedCapsuleTest, EveryPictureInOrderWithItsSound) {
  const DWORD Quality = DWORD(QualtabGetDefaultTapeQuality());
  const DWORD TapeID = createTape();
  ASSERT_NE(TapeID, 0u);
  Ref<ICapgraph> Capgraph;
  Capgraph.P = createComponent();
  ASSERT_NE(Capgraph.P, nullptr);
  uint16_t Channel = 0;
  ASSERT_EQ(CHANDB_CHANDBtoKavo(StereoChannel, 0, &Channel), 0);
  recordThroughComponent(Capgraph.P, TapeID, Quality, Channel, Seconds, ClockRate);
  if (HasFatalFailure())
    return;
  checkCapsule(TapeID, StereoKind, Seconds, uint32_t(QualtabGetVideoBitrate(int(Quality))));
  if (HasFatalFailure())
    return;
  const long Recorded = std::atol(run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                      "stream=nb_read_frames -of default=nw=1:nk=1 '" +
                                      movieFile() + "'")
                                      .c_str());
  ASSERT_GT(Recorded, 0);

  Graph.SetSource(3, QualtabGetMPEGType(int(Quality)) == 1 ? 1 : 2);
  Graph.SetGrowing(0);
  ASSERT_EQ(Graph.Open(std::to_string(TapeID)), 1) << Graph.ErrorCode();
  Graph.Hide(1, 1);
  Ref<ITaviskRenderProbe> Video, Sound;
  Video.P = probe("Video Renderer");
  Sound.P = probe("Audio Renderer");
  ASSERT_TRUE(Video.P && Sound.P);

  // Without a clock the graph plays as fast as it decodes: a loaded machine
  // then drops no picture for lateness.
  Ref<IMediaFilter> Clockless;
  ASSERT_EQ(Graph.graph()->QueryInterface(IID_IMediaFilter, reinterpret_cast<void **>(&Clockless.P)), S_OK);
  Clockless->SetSyncSource(nullptr);
  ASSERT_EQ(Graph.SeekAndRun(0, 0), 1);
  std::vector<uint32_t> Frames;
  for (int Wait = 0; Wait < 6000 && !(Video->IsEndOfStream() == S_OK && Sound->IsEndOfStream() == S_OK); ++Wait) {
    uint32_t Frame = 0;
    if (shownFrame(Video.P, Frame) && (Frames.empty() || Frames.back() != Frame))
      Frames.push_back(Frame);
    Sleep(1);
  }
  EXPECT_EQ(Video->IsEndOfStream(), S_OK);
  EXPECT_EQ(Sound->IsEndOfStream(), S_OK);

  LONG Reached = 0;
  Video->GetRenderedCount(&Reached);
  EXPECT_EQ(Reached, Recorded);
  EXPECT_EQ(Graph.Statistics().FramesDrawn, Recorded);
  REFERENCE_TIME First = 0, Last = 0;
  ASSERT_EQ(Video->GetFirstAndLastTime(&First, &Last), S_OK);
  EXPECT_NEAR(double(Last - First), double(Recorded - 1) * 10000000.0 * 1001 / 30000, 1.0);

  // The pictures seen on the way come in the card's order (its counter
  // wraps at 256): each later than the one before, never back.
  ASSERT_GE(Frames.size(), 5u);
  for (size_t I = 1; I < Frames.size(); ++I) {
    const uint32_t Step = (Frames[I] - Frames[I - 1]) & 0xFF;
    EXPECT_TRUE(Step > 0 && Step < 128) << "picture " << Frames[I] << " after " << Frames[I - 1] << " of " << ::testing::PrintToString(Frames);
  }

  // The sound runs to the end of the recording.
  ASSERT_EQ(Sound->GetFirstAndLastTime(&First, &Last), S_OK);
  EXPECT_GT(double(Last), (Seconds - 0.2) * 10000000.0);
}

} // namespace
} // namespace roamview
