// A recording end to end on clocked test sources: a YUY2 source and a PCM
// source that send on the graph's clock, "ENCMUX" with the real psmux,
// "Capsule Writer" into a tape of the database, in a graph of the platform's
// graph manager.
#include "filters/encmux/tests/clocked_source.h"
#include "filters/encmux/tests/recording_fixture.h"

namespace {

using namespace encmux::test;

// How the capture devices misbehave.
struct Devices {
  const char *Name;
  int AudioPpm;       // the sound card's clock runs this much fast
  int VideoSkipEvery; // the card loses every n-th picture
};

class Recording : public RecordingTest, public ::testing::WithParamInterface<Devices> {};

TEST_P(Recording, ThirtySecondsOnTheClockBecomeAWholeCapsule) {
  const Devices D = GetParam();
  DWORD TapeID = createTape();
  ASSERT_NE(TapeID, 0u);

  Ref<IGraphBuilder> Graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, Graph.out()), S_OK);
  auto *VideoSource = new ClockedSource(true, 0, D.VideoSkipEvery);
  auto *AudioSource = new ClockedSource(false, D.AudioPpm);
  Ref<IBaseFilter> Video, Audio;
  VideoSource->NonDelegatingQueryInterface(IID_IBaseFilter, Video.out());
  AudioSource->NonDelegatingQueryInterface(IID_IBaseFilter, Audio.out());
  ASSERT_EQ(Graph->AddFilter(Video.P, "Video capture"), S_OK);
  ASSERT_EQ(Graph->AddFilter(Audio.P, "Audio capture"), S_OK);
  Ref<IPin> VideoOut, AudioOut;
  ASSERT_EQ(Video->FindPin("Capture", &VideoOut.P), S_OK);
  ASSERT_EQ(Audio->FindPin("Capture", &AudioOut.P), S_OK);

  // Without a TV audio control every sound block is mono: index records of
  // audio kind 0.
  record(Graph.P, VideoOut.P, AudioOut.P, nullptr, TapeID, 30);
  if (HasFatalFailure())
    return;
  checkCapsule(TapeID, 0, 30);
}

INSTANTIATE_TEST_SUITE_P(Devices, Recording,
                         ::testing::Values(Devices{"InStep", 0, 0}, Devices{"SoundClock1000PpmFast", 1000, 0},
                                           Devices{"EveryFiftiethPictureLost", 0, 50}),
                         [](const ::testing::TestParamInfo<Devices> &Info) { return std::string(Info.param.Name); });

} // namespace
