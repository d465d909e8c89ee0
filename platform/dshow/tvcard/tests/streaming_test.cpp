// Capture through the card's graph: pictures and sound follow the wires,
// the routes and the tuning; samples are stamped on the card's clocks.
#include "card_fixture.h"

#include "platform/kernel/testing.h"
#include "platform/mm/mm.h"

#include <cstring>
#include <gtest/gtest.h>

namespace tavisk::tvcard::test {
namespace {

// Runs capture graphs into Grabber sinks and checks what arrives: the strip names a picture's
// station, input and frame, and tone levels show what each sound channel carries. Most tests build
// the graph, connect a sink with grab and call runUntil, which runs without a clock until the sink
// holds a given number of samples. They change tuning, routes or modes between such calls and look
// at samples far enough after the change, since the next one may still carry the old state. The
// clock and pause tests drive the graph themselves.
class TvCardStreaming : public TvCardTest {
protected:
  // A grabber on Pin, in the graph, kept by the fixture.
  Grabber *grab(IPin *Pin, const char *Name) {
    auto *G = new Grabber;
    IBaseFilter *Filter = nullptr;
    // The reference taken here belongs to the pointer handed to keep; the returned G is a plain
    // pointer that owns nothing.
    G->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(&Filter));
    keep(Filter, Name);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_EQ(Graph->Connect(Pin, pin(Filter, PINDIR_INPUT, 0)), S_OK);
    return G;
  }
  // Runs without a clock until Sink holds Count samples.
  void runUntil(Grabber *Sink, size_t Count) {
    OAFilterState State = State_Stopped;
    Control->GetState(0, &State);
    // Some tests call this again while the graph still runs. The clock was already removed by
    // their first call, so only a stopped graph has it set.
    if (State == State_Stopped) {
      ASSERT_EQ(GraphFilter->SetSyncSource(nullptr), S_OK);
    }
    // Count is the sink's total over all runs, not the number for this one, so callers pass
    // count() plus what they want. The limit is set before Run so that it is in place when the
    // first sample arrives.
    Sink->holdAt(Count);
    ASSERT_TRUE(SUCCEEDED(Control->Run()));
    // Gives up after 20000 sleeps of at least a millisecond each, so a stalled graph fails the
    // test instead of hanging it.
    for (int Wait = 0; Wait < 20000 && Sink->count() < Count; ++Wait)
      Sleep(1);
    ASSERT_GE(Sink->count(), Count);
  }
  // Takes YUY2 frames only. The code holds the frame number's low byte in bits 0 to 7, the input
  // in bits 8 to 15 and the station above them: station 2 on the tuner input at frame 3 is
  // 0x020103.
  static uint32_t stripOf(const Grabber::Sample &Frame, int Width, int Height) {
    std::vector<uint8_t> Luma = lumaOf(Frame.Data, PictureFormat::Yuy2, Width, Height);
    return readStrip(Luma.data(), Width, Width, Height);
  }
};

TEST_F(TvCardStreaming, PicturesFollowTheTuningAndTheRoutesOfBothVariants) {
  for (bool Chip : {false, true}) {
    SCOPED_TRACE(Chip ? "decoder chip" : "plain");
    setCardDword("Variant", Chip ? DecoderChipVariant : 0);
    setCardDword("External Sources", PluggedComposite);
    CardGraph Card = buildCardGraph(Chip);
    ASSERT_TRUE(Card.Capture);
    auto *Xbar = query<IAMCrossbar>(Card.Crossbar, IID_IAMCrossbar);
    // Output 0 of the crossbar carries the picture and input 0 is the tuner.
    ASSERT_EQ(Xbar->Route(0, 0), S_OK);
    tune(Card.Tuner, 4); // station 2
    Grabber *Sink = grab(pinOfCategory(Card.Capture, PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE), "Sink");
    runUntil(Sink, 3);
    tune(Card.Tuner, 6); // station 3
    // The count is taken after the change. Samples below it must show the old station, the next
    // two may show either, and those from Changed + 2 on must show the new one. Asking for three
    // more leaves at least one sample to check.
    size_t Changed = Sink->count();
    runUntil(Sink, Changed + 3);
    ASSERT_EQ(Xbar->Route(0, 1), S_OK); // the plugged composite source
    size_t Rerouted = Sink->count();
    runUntil(Sink, Rerouted + 3);
    ASSERT_EQ(Xbar->Route(0, 2), S_OK); // S-video: nothing plugged
    size_t Unplugged = Sink->count();
    runUntil(Sink, Unplugged + 3);
    Control->Stop();

    std::vector<Grabber::Sample> Frames = Sink->samples();
    for (size_t N = 0; N < Frames.size(); ++N) {
      // Multiplying before dividing keeps the fraction of the 333666.67 unit period: frames 1, 2
      // and 3 start at 333666, 667333 and 1001000. Each Stop equals the next Start, so the stamps
      // leave no gap.
      ASSERT_EQ(Frames[N].Start, REFERENCE_TIME(N) * 10010000 / 30) << N;
      ASSERT_EQ(Frames[N].Stop, REFERENCE_TIME(N + 1) * 10010000 / 30) << N;
      uint32_t Code = stripOf(Frames[N], 720, 480);
      EXPECT_EQ(Code & 0xFF, N & 0xFF) << N;
      uint32_t Station = Code >> 16, Input = (Code >> 8) & 0xFF;
      // Each change shows within two frames of being made.
      if (N < Changed) {
        EXPECT_EQ(Station, 2u) << N;
      } else if (N >= Changed + 2 && N < Rerouted) {
        EXPECT_EQ(Station, 3u) << N;
        EXPECT_EQ(Input, unsigned(PhysConn_Video_Tuner)) << N;
      } else if (N >= Rerouted + 2 && N < Unplugged) {
        // The composite source is no station, so the strip says 0 although there is a picture.
        EXPECT_EQ(Station, 0u) << N;
        EXPECT_EQ(Input, unsigned(PhysConn_Video_Composite)) << N;
      } else if (N >= Unplugged + 2) {
        // Comparing all bits above the frame byte checks two things at once: the input is S-video
        // and the station is 0.
        EXPECT_EQ(Code >> 8, unsigned(PhysConn_Video_SVideo)) << N;
        // Nothing plugged: a black picture.
        std::vector<uint8_t> Luma = lumaOf(Frames[N].Data, PictureFormat::Yuy2, 720, 480);
        // The strip's own rows are skipped, as its light cells would exceed the limit.
        EXPECT_LE(*std::max_element(Luma.begin() + 720 * stripBox(720, 480).Bottom, Luma.end()), 17) << N;
        EXPECT_LE(*std::max_element(Luma.begin(), Luma.begin() + 720 * stripBox(720, 480).Top), 17) << N;
      }
    }
    // Plugged composite: a picture, not black.
    std::vector<uint8_t> Luma = lumaOf(Frames[Rerouted + 2].Data, PictureFormat::Yuy2, 720, 480);
    // The strip names station 0 for plugged and unplugged inputs alike, so only the brightness
    // outside it tells them apart.
    EXPECT_GT(*std::max_element(Luma.begin() + 720 * stripBox(720, 480).Bottom, Luma.end()), 100);

    // The next round builds its own set of filters for the other variant, so this one's must leave
    // the graph first.
    for (IBaseFilter *F : {Card.Tuner, Card.TVAudio, Card.Crossbar, Card.Capture})
      Graph->RemoveFilter(F);
  }
}

TEST_F(TvCardStreaming, WithoutTheTunerWiredThereIsNoPicture) {
  CardGraph Card = buildCardGraph(false);
  tune(Card.Tuner, 2);
  Grabber *Sink = grab(pinOfCategory(Card.Capture, PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE), "Sink");
  // In DirectShow each end of a connection is disconnected separately, hence one call for the
  // tuner's output and one for the crossbar's input.
  ASSERT_EQ(Graph->Disconnect(pin(Card.Tuner, PINDIR_OUTPUT, 0)), S_OK);
  ASSERT_EQ(Graph->Disconnect(pin(Card.Crossbar, PINDIR_INPUT, 0)), S_OK);
  runUntil(Sink, 2);
  Control->Stop();
  // The strip still names the tuner input, since the route has not changed; only the station falls
  // to 0.
  EXPECT_EQ(stripOf(Sink->samples()[1], 720, 480), stripCode(0, PhysConn_Video_Tuner, 1));
}

TEST_F(TvCardStreaming, PalFramesAndDroppedFramesAreStampedByTheirNumbers) {
  // Commas and spaces both separate the numbers, so this drops frames 2, 3 and 7.
  setCardString("Drop Frames", "2, 3 7");
  CardGraph Card = buildCardGraph(false);
  auto *Decoder = query<IAMAnalogVideoDecoder>(Card.Capture, IID_IAMAnalogVideoDecoder);
  // The standard is set before the format is read: the pin's default type follows it, with 576
  // lines and 400000 units (1/25 s) a frame.
  ASSERT_EQ(Decoder->put_TVFormat(AnalogVideo_PAL_B), S_OK);
  IPin *Out = pinOfCategory(Card.Capture, PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE);
  auto *Config = query<IAMStreamConfig>(Out, IID_IAMStreamConfig);
  AM_MEDIA_TYPE *Type = nullptr;
  ASSERT_EQ(Config->GetFormat(&Type), S_OK);
  EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER *>(Type->pbFormat)->AvgTimePerFrame, 400000);
  EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER *>(Type->pbFormat)->bmiHeader.biHeight, 576);
  DeleteMediaType(Type);
  Grabber *Sink = grab(Out, "Sink");
  runUntil(Sink, 6);
  Control->Stop();
  std::vector<Grabber::Sample> Frames = Sink->samples();
  // The numbers left after the drops. A dropped frame still uses up its number and its time, so
  // the third sample is frame 4 and starts at 1600000.
  const int64_t Numbers[] = {0, 1, 4, 5, 6, 8};
  for (size_t I = 0; I < 6; ++I) {
    EXPECT_EQ(Frames[I].Start, Numbers[I] * 400000) << I;
    EXPECT_EQ(stripOf(Frames[I], 720, 576) & 0xFF, uint32_t(Numbers[I])) << I;
    // The first frame after a gap says so.
    EXPECT_EQ(Frames[I].Discontinuity, I == 2 || I == 5) << I;
  }
}

TEST_F(TvCardStreaming, SoundFollowsTheModeTheStationAndTheLineInput) {
  CardGraph Card = buildCardGraph(false);
  IBaseFilter *Audio = device(CLSID_AudioInputDeviceCategory, "Audio Capture");
  auto *TVAudio = query<IAMTVAudio>(Card.TVAudio, IID_IAMTVAudio);
  auto *Xbar = query<IAMCrossbar>(Card.Crossbar, IID_IAMCrossbar);
  IPin *Out = pinOfCategory(Audio, PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE);
  auto *Buffers = query<IAMBufferNegotiation>(Out, IID_IAMBufferNegotiation);
  // A value of -1 leaves that property to the filter. 38400 bytes are 9600 samples of four bytes,
  // and in 0.2 s each frequency measured below makes whole cycles (450 Hz makes 90, 825 Hz makes
  // 165), which keeps the tones from leaking into one another.
  ALLOCATOR_PROPERTIES Block = {-1, 48000 * 4 / 5, -1, -1}; // 200 ms
  // Suggested before grab connects the pin, because buffer sizes are settled during the
  // connection.
  ASSERT_EQ(Buffers->SuggestAllocatorProperties(&Block), S_OK);
  Grabber *Sink = grab(Out, "Sink");
  ALLOCATOR_PROPERTIES Actual{};
  ASSERT_EQ(Buffers->GetAllocatorProperties(&Actual), S_OK);
  EXPECT_EQ(Actual.cbBuffer, 48000 * 4 / 5);

  // Set-up's stations: channel 2 mono (station 1), 4 stereo (2), 6 bilingual (3).
  struct Case {
    long Channel;
    long Mode;
    long AudioRoute;
    double Left, Right; // 0: silence
  };
  // Stereo on the mono station falls back to one tone on both sides. No station is on channel 3,
  // so it is silent. The last row keeps a good station and mode but routes crossbar input 4 to the
  // sound output instead of input 3.
  const Case Cases[] = {
      {2, AMTVAUDIO_MODE_MONO, 3, 450, 450},   {2, AMTVAUDIO_MODE_STEREO, 3, 450, 450},
      {4, AMTVAUDIO_MODE_STEREO, 3, 500, 750}, {4, AMTVAUDIO_MODE_MONO, 3, 500, 500},
      {6, AMTVAUDIO_MODE_LANG_A, 3, 550, 550}, {6, AMTVAUDIO_MODE_LANG_B, 3, 825, 825},
      {3, AMTVAUDIO_MODE_MONO, 3, 0, 0},       {4, AMTVAUDIO_MODE_STEREO, 4, 0, 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(::testing::Message() << "channel " << C.Channel << " mode " << C.Mode << " route " << C.AudioRoute);
    tune(Card.Tuner, C.Channel);
    ASSERT_EQ(TVAudio->put_TVAudioMode(C.Mode), S_OK);
    ASSERT_EQ(Xbar->Route(1, C.AudioRoute), S_OK);
    size_t Before = Sink->count();
    runUntil(Sink, Before + 2);
    Control->Stop();
    // The second block was captured wholly after the change.
    std::vector<uint8_t> Pcm = Sink->samples()[Before + 1].Data;
    ASSERT_EQ(Pcm.size(), size_t(48000 * 4 / 5));
    for (int Channel = 0; Channel < 2; ++Channel) {
      double Want = Channel == 0 ? C.Left : C.Right;
      for (double Frequency : {450.0, 500.0, 550.0, 750.0, 825.0}) {
        double Level = toneLevel(Pcm, 2, Channel, 48000, Frequency);
        // A wanted value of 0 equals none of the five frequencies, so the silent rows require all
        // of them to be low.
        if (Frequency == Want)
          EXPECT_GT(Level, 15000) << Frequency << " on channel " << Channel;
        else
          EXPECT_LT(Level, 300) << Frequency << " on channel " << Channel;
      }
    }
  }
  long Modes = 0;
  tune(Card.Tuner, 6);
  ASSERT_EQ(TVAudio->GetAvailableTVAudioModes(&Modes), S_OK);
  EXPECT_EQ(Modes, AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_LANG_B);
  // 3 is MONO and STEREO together, which is refused as a combination. The next call succeeds
  // although the station offers neither LANG_C nor stereo: what is offered does not limit what may
  // be set.
  EXPECT_EQ(TVAudio->put_TVAudioMode(3), E_INVALIDARG);
  EXPECT_EQ(TVAudio->put_TVAudioMode(AMTVAUDIO_MODE_LANG_C | AMTVAUDIO_MODE_STEREO), S_OK);
}

// Selects the recording selector's item named Name.
void selectRecording(const char *Name) {
  // Without an object flag the mixer functions take this value as a device number, here the first
  // mixer, so no handle has to be opened or closed.
  HMIXEROBJ Device = reinterpret_cast<HMIXEROBJ>(0);
  MIXERLINE Line{};
  Line.cbStruct = sizeof Line;
  Line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
  ASSERT_EQ(mixerGetLineInfo(Device, &Line, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_NOERROR);
  MIXERCONTROL Mux{};
  // Asks for the single control of type MUX on the recording line; its item count sizes the arrays
  // below.
  MIXERLINECONTROLS Controls{sizeof Controls, Line.dwLineID, {MIXERCONTROL_CONTROLTYPE_MUX}, 1, sizeof Mux, &Mux};
  ASSERT_EQ(mixerGetLineControls(Device, &Controls, MIXER_GETLINECONTROLSF_ONEBYTYPE), MMSYSERR_NOERROR);
  std::vector<MIXERCONTROLDETAILS_LISTTEXT> Names(Mux.cMultipleItems);
  MIXERCONTROLDETAILS Details{};
  Details.cbStruct = sizeof Details;
  Details.dwControlID = Mux.dwControlID;
  // One channel means that the setting applies to the line as a whole, not to left and right
  // apart.
  Details.cChannels = 1;
  Details.cMultipleItems = Mux.cMultipleItems;
  // The size of one element, not of the array; the mixer multiplies it by the item count.
  Details.cbDetails = sizeof(MIXERCONTROLDETAILS_LISTTEXT);
  Details.paDetails = Names.data();
  ASSERT_EQ(mixerGetControlDetails(Device, &Details, MIXER_GETCONTROLDETAILSF_LISTTEXT), MMSYSERR_NOERROR);
  std::vector<DWORD> Chosen(Mux.cMultipleItems);
  // The mixer takes one value for every item, in the order of the names: 1 for the chosen one and
  // 0 for the rest. The match is exact, so a name not in the list would send all zeros.
  for (size_t I = 0; I < Chosen.size(); ++I)
    Chosen[I] = strcmp(Names[I].szName, Name) == 0;
  // The same structure is used again, now pointing at values instead of names, so size and pointer
  // must change together.
  Details.cbDetails = sizeof(DWORD);
  Details.paDetails = Chosen.data();
  ASSERT_EQ(mixerSetControlDetails(Device, &Details, MIXER_SETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
}

TEST_F(TvCardStreaming, OnlyTheLineInputCarriesTheCardsSound) {
  CardGraph Card = buildCardGraph(false);
  IBaseFilter *Audio = device(CLSID_AudioInputDeviceCategory, "Audio Capture");
  Grabber *Sink = grab(pinOfCategory(Audio, PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE), "Sink");
  tune(Card.Tuner, 2); // station 1: 450 Hz
  // The station stays tuned throughout, so silence on the first two inputs comes from the selector
  // and not from a missing tone.
  for (const char *Selected : {"CD Audio", "Microphone", "Line In"}) {
    SCOPED_TRACE(Selected);
    selectRecording(Selected);
    size_t Before = Sink->count();
    // Two more blocks are taken and the second is examined, as the first may have begun before the
    // selection changed.
    runUntil(Sink, Before + 2);
    Control->Stop();
    std::vector<uint8_t> Pcm = Sink->samples()[Before + 1].Data;
    bool Line = strcmp(Selected, "Line In") == 0;
    for (int Channel = 0; Channel < 2; ++Channel) {
      if (Line)
        EXPECT_GT(toneLevel(Pcm, 2, Channel, 48000, 450.0), 15000);
      else
        EXPECT_EQ(std::count(Pcm.begin(), Pcm.end(), 0), std::ptrdiff_t(Pcm.size()));
    }
  }
}

TEST_F(TvCardStreaming, ChipSoundReachesTheLineInputOnlyWithLoopBack) {
  setCardDword("Variant", DecoderChipVariant);
  CardGraph Card = buildCardGraph(true);
  IBaseFilter *Audio = device(CLSID_AudioInputDeviceCategory, "Audio Capture");
  auto *Chip = query<IKsPropertySet>(Card.Capture, IID_IKsPropertySet);
  Grabber *Sink = grab(pinOfCategory(Audio, PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE), "Sink");
  tune(Card.Tuner, 4); // station 2: 500 and 750 Hz
  struct Case {
    DWORD LoopBack, Channel;
    double Left, Right;
  };
  // The first row asks for stereo with loop-back off and must be silent. With it on, values 0 and
  // 1 give tone A on both sides, 2 gives tone B and 3 gives one tone to each.
  const Case Cases[] = {{0, 3, 0, 0}, {1, 0, 500, 500}, {1, 1, 500, 500}, {1, 2, 750, 750}, {1, 3, 500, 750}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(::testing::Message() << "loop-back " << C.LoopBack << " channel " << C.Channel);
    // Set takes a pointer that is not const, hence the cast on the constant table's value.
    ASSERT_EQ(Chip->Set(KSPROPSETID_Audio7134, KSPROPERTY_AUDIO7134_LOOPBACK, nullptr, 0,
                        const_cast<DWORD *>(&C.LoopBack), 4),
              S_OK);
    ASSERT_EQ(Chip->Set(KSPROPSETID_Audio7134, KSPROPERTY_AUDIO7134_CHANNEL, nullptr, 0,
                        const_cast<DWORD *>(&C.Channel), 4),
              S_OK);
    size_t Before = Sink->count();
    runUntil(Sink, Before + 2);
    Control->Stop();
    std::vector<uint8_t> Pcm = Sink->samples()[Before + 1].Data;
    for (int Channel = 0; Channel < 2; ++Channel) {
      double Want = Channel == 0 ? C.Left : C.Right;
      for (double Frequency : {500.0, 750.0}) {
        double Level = toneLevel(Pcm, 2, Channel, 48000, Frequency);
        if (Frequency == Want)
          EXPECT_GT(Level, 15000) << Frequency << " on channel " << Channel;
        else
          EXPECT_LT(Level, 300) << Frequency << " on channel " << Channel;
      }
    }
  }
}

TEST_F(TvCardStreaming, AudioStampsCountSamplesOffByTheSkew) {
  for (LONG Skew : {0L, 1000L, -500L}) {
    SCOPED_TRACE(Skew);
    // A negative skew is stored as its unsigned bit pattern, so -500 survives the cast to DWORD.
    setCardDword("Audio Skew", DWORD(Skew));
    setCardDword("Max Audio Rate", 44100);
    IBaseFilter *Audio = device(CLSID_AudioInputDeviceCategory, "Audio Capture");
    IPin *Out = pinOfCategory(Audio, PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE);
    // 4410 samples of four bytes; this counts on the pin's default format being 44.1 kHz stereo
    // once the rate is capped.
    ALLOCATOR_PROPERTIES Block = {-1, 4410 * 4, -1, -1};
    ASSERT_EQ(query<IAMBufferNegotiation>(Out, IID_IAMBufferNegotiation)->SuggestAllocatorProperties(&Block), S_OK);
    Grabber *Sink = grab(Out, "Sink");
    runUntil(Sink, 3);
    Control->Stop();
    std::vector<Grabber::Sample> Blocks = Sink->samples();
    for (size_t N = 0; N < 3; ++N) {
      // 4410 samples at 44.1 kHz are 0.1 s, shortened by a fast card clock.
      REFERENCE_TIME Want = REFERENCE_TIME(N) * 1000000 * 1000000 / (1000000 + Skew);
      // The skew is in parts per million. Block 1 starts at 1000000 units without skew, at 999000
      // with 1000 and at 1000500 with -500, each rounded down.
      EXPECT_EQ(Blocks[N].Start, Want) << N;
    }
    // Each round needs a newly made filter for its own skew, so the old one is taken out.
    Graph->RemoveFilter(Audio);
  }
}

TEST_F(TvCardStreaming, OnTheClockEveryFrameTheStreamTimeAllowsIsRendered) {
  CardGraph Card = buildCardGraph(false);
  tune(Card.Tuner, 2);
  IBaseFilter *Null = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void **>(&Null)),
            S_OK);
  // The graph keeps its clock in this test: runUntil, which would remove it, is not used.
  keep(Null, "Null");
  ASSERT_EQ(Graph->Connect(pinOfCategory(Card.Capture, PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE), pin(Null, PINDIR_INPUT, 0)),
            S_OK);
  auto *Probe = query<ITaviskRenderProbe>(Null, IID_ITaviskRenderProbe);
  // The whole machine's clocks run twenty times as fast: five seconds of
  // stream in a quarter of one.
  tavisk::kernel::setMonotonicClockRate(20.0);
  ASSERT_TRUE(SUCCEEDED(Control->Run()));
  FILTER_STATE State;
  EXPECT_EQ(Control->GetState(0, reinterpret_cast<OAFilterState *>(&State)), S_OK);
  Sleep(5000);
  // Pausing freezes the stream time; the renderer has then shown every
  // frame that began by it, give or take the one in flight.
  Control->Pause();
  LONG Rendered = 0;
  // Read while paused, before Stop, so that the count and the times belong to the same moment.
  Probe->GetRenderedCount(&Rendered);
  REFERENCE_TIME First = 0, Last = 0;
  Probe->GetFirstAndLastTime(&First, &Last);
  Control->Stop();
  // The clock rate applies to more than this graph, so it is put back before the checks.
  tavisk::kernel::clearTestMonotonicClock();
  EXPECT_EQ(First, 0);
  // Frame n starts at n x 1001/30000 s, rounded down to 100 ns.
  int64_t LastFrame = (Last * 30 + 5005000) / 10010000;
  // Half a frame is added before dividing because the stamps are rounded down: 333666 x 30 alone
  // would divide to 0, but with 5005000 added it gives frame 1. A count of last number plus one,
  // starting from 0, means that no frame was missed.
  EXPECT_EQ(Rendered, LastFrame + 1);
  EXPECT_GE(Last, 4 * 10000000LL) << "about five seconds of stream";
  EXPECT_LE(Last, 6 * 10000000LL);
}

TEST_F(TvCardStreaming, AFormatSetWhileConnectedReconnectsThePin) {
  CardGraph Card = buildCardGraph(false);
  tune(Card.Tuner, 4);
  IPin *Out = pinOfCategory(Card.Capture, PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE);
  Grabber *Sink = grab(Out, "Sink");
  auto *Config = query<IAMStreamConfig>(Out, IID_IAMStreamConfig);
  AM_MEDIA_TYPE *Type = nullptr;
  VIDEO_STREAM_CONFIG_CAPS Caps;
  // The media type is allocated for the caller, who edits it here and frees it with
  // DeleteMediaType after SetFormat.
  ASSERT_EQ(Config->GetStreamCaps(2, &Type, reinterpret_cast<BYTE *>(&Caps)), S_OK); // YV12
  auto *Info = reinterpret_cast<VIDEOINFOHEADER *>(Type->pbFormat);
  Info->bmiHeader.biWidth = 352;
  Info->bmiHeader.biHeight = 240;
  ASSERT_EQ(Config->SetFormat(Type), S_OK);
  DeleteMediaType(Type);
  // Read from the sink, not the card, to show that the other end of the connection took the new
  // type without the test reconnecting anything.
  CMediaType Connected = Sink->type();
  EXPECT_EQ(*Connected.Subtype(), MEDIASUBTYPE_YV12);
  EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER *>(Connected.Format())->bmiHeader.biWidth, 352);
  runUntil(Sink, 2);
  // Running, the format stays.
  ASSERT_EQ(Config->GetFormat(&Type), S_OK);
  // runUntil leaves the graph running, and even the format already in use is then refused.
  EXPECT_EQ(Config->SetFormat(Type), VFW_E_NOT_STOPPED);
  DeleteMediaType(Type);
  Control->Stop();
  std::vector<Grabber::Sample> Frames = Sink->samples();
  // YV12 takes one and a half bytes per pixel, so the sample is 352 x 240 x 3 / 2 = 126720 bytes.
  ASSERT_EQ(Frames[1].Data.size(), pictureBytes(PictureFormat::Yv12, 352, 240));
  std::vector<uint8_t> Luma = lumaOf(Frames[1].Data, PictureFormat::Yv12, 352, 240);
  // Channel 4 is station 2, and the second sample is frame 1.
  EXPECT_EQ(readStrip(Luma.data(), 352, 352, 240), stripCode(2, PhysConn_Video_Tuner, 1));
}

TEST_F(TvCardStreaming, PausedTheCardSendsNothingAndCannotCue) {
  CardGraph Card = buildCardGraph(false);
  Grabber *Sink = grab(pinOfCategory(Card.Capture, PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE), "Sink");
  // With no clock nothing paces the frames, so a card that did send while paused would reach the
  // sink at once.
  ASSERT_EQ(GraphFilter->SetSyncSource(nullptr), S_OK);
  Control->Pause();
  OAFilterState State;
  // A success code: the graph is paused, but as a live source the card has no first sample to
  // offer. The call waits up to 100 ms, which also gives a stray frame time to arrive before the
  // count below.
  EXPECT_EQ(Control->GetState(100, &State), VFW_S_CANT_CUE);
  EXPECT_EQ(State, State_Paused);
  EXPECT_EQ(Sink->count(), 0u);
}

} // namespace
} // namespace tavisk::tvcard::test
