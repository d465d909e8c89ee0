// A recording end to end on the synthetic TV card: its tuner, TV audio,
// crossbar, video capture and audio capture devices found through the system
// device enumerator and set up as the capture component sets them up, a
// stereo station tuned, "ENCMUX" and "Capsule Writer" recording 30 s of
// stream time into a tape. The whole process's clocks run fast, so the
// 30 s of stream take less time on the wall.
#include "filters/encmux/tests/card_capture.h"
#include "filters/encmux/tests/recording_fixture.h"

#include "platform/kernel/testing.h"

namespace {

using namespace encmux::test;

// Antenna channel 4 in region 1 carries the set-up's stereo station.
constexpr long StereoChannel = 4;
constexpr long StereoMode = 2;
// The index's audio kind of a block recorded in stereo.
constexpr uint8_t StereoKind = 1;
// Stream time runs this many times as fast as the host's clock.
constexpr double ClockRate = 3.0;

struct Faults {
  const char *Name;
  CardFaults Card;
};

class CardRecording : public RecordingTest, public ::testing::WithParamInterface<Faults> {
protected:
  void TearDown() override {
    tavisk::kernel::clearTestMonotonicClock();
    RecordingTest::TearDown();
  }
};

TEST_P(CardRecording, ThirtySecondsFromTheCardBecomeAWholeCapsule) {
  std::string Error;
  ASSERT_TRUE(setCardFaults(GetParam().Card, &Error)) << Error;
  DWORD TapeID = createTape();
  ASSERT_NE(TapeID, 0u);

  Ref<IGraphBuilder> Graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, Graph.out()), S_OK);
  {
    CardCapture Card;
    std::string Step;
    ASSERT_EQ(Card.build(Graph.P, StereoChannel, StereoMode, &Step), S_OK) << Step;
    tavisk::kernel::setMonotonicClockRate(ClockRate);
    record(Graph.P, Card.VideoOut, Card.AudioOut, Card.TvAudio, TapeID, 30);
    tavisk::kernel::clearTestMonotonicClock();
  }
  if (HasFatalFailure())
    return;
  // Every sound block came with the TV audio filter's stereo mode.
  checkCapsule(TapeID, StereoKind, 30);
}

INSTANTIATE_TEST_SUITE_P(Card, CardRecording,
                         ::testing::Values(Faults{"InStep", {}},
                                           Faults{"SoundClock1000PpmFast", {1000, 0, 0}},
                                           Faults{"EveryFiftiethPictureLost", {0, 50, 2000}}),
                         [](const ::testing::TestParamInfo<Faults> &Info) { return std::string(Info.param.Name); });

} // namespace
