// The decoder filter in a graph: the types it takes and offers, the frames
// it delivers and their stamps, channel modes, PES packets good and bad,
// resynchronising after a seek, the time scale, and its page.
#include "filter_fixture.h"

#include "filters/madecfilt/audio_page.h"

#include <algorithm>

namespace madecfilt::test {
namespace {

Bytes joined(std::initializer_list<Bytes> Parts) {
  Bytes All;
  for (const Bytes &P : Parts)
    All.insert(All.end(), P.begin(), P.end());
  return All;
}

// By default the left channel has 4-bit codes and the right is silent, so the two sides can be
// told apart in the output.
Bytes frames(int Count, int LeftAlloc = 3, int RightAlloc = 0) {
  Bytes All;
  for (int I = 0; I < Count; ++I) {
    const Bytes F = layer1Frame(LeftAlloc, RightAlloc);
    All.insert(All.end(), F.begin(), F.end());
  }
  return All;
}

bool hasAbort(const std::vector<LONG> &Codes) {
  return std::find(Codes.begin(), Codes.end(), EC_ERRORABORT) != Codes.end();
}

TEST_F(MadecFilterTest, InputTypes) {
  CMediaType Stream(&MEDIATYPE_Stream);
  Stream.SetSubtype(&MEDIASUBTYPE_MPEG1Audio);
  CMediaType Short = mpegAudioType(MEDIASUBTYPE_MPEG1Payload, 48000, 2);
  // 39 bytes, one less than the full MPEG-1 wave format.
  Short.ReallocFormatBuffer(sizeof(MPEG1WAVEFORMAT) - 1);
  CMediaType NotMpeg = mpegAudioType(MEDIASUBTYPE_MPEG1Payload, 48000, 2);
  reinterpret_cast<WAVEFORMATEX *>(NotMpeg.Format())->wFormatTag = WAVE_FORMAT_PCM;
  CMediaType Pcm = mpegAudioType(MEDIASUBTYPE_PCM, 48000, 2);
  struct Case {
    const char *What;
    // The braces that initialise the array extend the life of the temporary types bound here to
    // that of the array itself.
    const CMediaType &Type;
    HRESULT Answer;
  } Cases[] = {
      {"PES packets", mpegAudioType(MEDIASUBTYPE_MPEG1Packet, 48000, 2), S_OK},
      {"frames", mpegAudioType(MEDIASUBTYPE_MPEG1Payload, 44100, 1), S_OK},
      {"MPEG-2 audio", mpegAudioType(MEDIASUBTYPE_MPEG2_AUDIO, 48000, 2), S_OK},
      {"wave-format frames", mpegAudioType(MEDIASUBTYPE_MPEG1AudioPayload, 32000, 2, ACM_MPEG_LAYER1), S_OK},
      {"a bare stream", Stream, S_OK},
      {"Layer III", mpegAudioType(MEDIASUBTYPE_MPEG1Payload, 48000, 2, ACM_MPEG_LAYER3), E_INVALIDARG},
      {"a format one byte short", Short, E_INVALIDARG},
      {"another format tag", NotMpeg, E_INVALIDARG},
      {"PCM", Pcm, E_INVALIDARG},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(Filter->CheckInputType(&C.Type), C.Answer) << C.What;
}

TEST_F(MadecFilterTest, OutputTypeFollowsTheInputFormat) {
  for (int Channels : {1, 2}) {
    const CMediaType In = mpegAudioType(MEDIASUBTYPE_MPEG1Payload, 44100, Channels);
    ASSERT_EQ(Filter->SetMediaType(PINDIR_INPUT, &In), S_OK);
    CMediaType Out;
    ASSERT_EQ(Filter->GetMediaType(0, &Out), S_OK);
    EXPECT_EQ(*Out.Type(), MEDIATYPE_Audio);
    EXPECT_EQ(*Out.Subtype(), MEDIASUBTYPE_PCM);
    ASSERT_EQ(Out.FormatLength(), sizeof(WAVEFORMATEX));
    const auto *Wave = reinterpret_cast<const WAVEFORMATEX *>(Out.Format());
    EXPECT_EQ(Wave->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(Wave->nChannels, Channels);
    EXPECT_EQ(Wave->nSamplesPerSec, 44100u);
    EXPECT_EQ(Wave->nBlockAlign, 2 * Channels);
    EXPECT_EQ(Wave->nAvgBytesPerSec, 44100u * 2 * Channels);
    EXPECT_EQ(Wave->wBitsPerSample, 16);
    // Room for four Layer II frames of 1152 samples: 4 x 1152 x 2 bytes x 2 channels = 18432 for
    // stereo, 9216 for mono.
    EXPECT_EQ(Out.GetSampleSize(), 4u * 1152 * 2 * Channels);
    EXPECT_EQ(Filter->CheckTransform(&In, &Out), S_OK);
    ASSERT_EQ(Filter->SetMediaType(PINDIR_OUTPUT, &Out), S_OK);
    EXPECT_EQ(Filter->frameDuration(), 261224) << "1152 samples at 44.1 kHz, rounded";
    int Count = 0;
    Filter->GetOutputChannels(&Count);
    EXPECT_EQ(Count, Channels);
  }
  CMediaType Out;
  // One output type is offered, at index 0; an index past it ends the enumeration, while a
  // negative one is an error.
  EXPECT_EQ(Filter->GetMediaType(1, &Out), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(Filter->GetMediaType(-1, &Out), E_INVALIDARG);
  const CMediaType In = mpegAudioType(MEDIASUBTYPE_MPEG1Payload, 44100, 2);
  CMediaType OtherRate = mpegAudioType(MEDIASUBTYPE_PCM, 48000, 2);
  CMediaType Video(&MEDIATYPE_Video);
  CMediaType Unformatted(&MEDIATYPE_Audio);
  // S_FALSE is a success code, so a caller must compare with S_OK to see the refusal. An audio
  // type without a format block is accepted as a partial type.
  EXPECT_EQ(Filter->CheckTransform(&In, &OtherRate), S_FALSE);
  EXPECT_EQ(Filter->CheckTransform(&In, &Video), S_FALSE);
  EXPECT_EQ(Filter->CheckTransform(&In, &Unformatted), S_OK);

  // A bare stream brings no wave format: nothing describes the PCM yet.
  CMediaType Stream(&MEDIATYPE_Stream);
  Stream.SetSubtype(&MEDIASUBTYPE_MPEG1Audio);
  // The bare stream is accepted as input; its lack of a format shows when an output type is asked
  // for.
  ASSERT_EQ(Filter->SetMediaType(PINDIR_INPUT, &Stream), S_OK);
  EXPECT_EQ(Filter->GetMediaType(0, &Out), E_UNEXPECTED);
}

// Each frame is decoded once the next one's start is in: the last frame of
// the stream never is, and end of stream drops it.
TEST_F(MadecFilterTest, FramesAreStampedFromTheirSampleAndTheLastWaits) {
  connect(mpegAudioType(MEDIASUBTYPE_MPEG1Payload, 48000, 2, ACM_MPEG_LAYER1));
  pause();
  ASSERT_EQ(Source->push(frames(5), {.Start = 5000000, .Stop = 5400000}), S_OK);
  // Five frames go in and four come out, starting at 5000000, 5080000, 5160000 and 5240000. The
  // fifth waits for a following header.
  ASSERT_EQ(Sink->Samples.size(), 4u);
  for (size_t N = 0; N < 4; ++N) {
    EXPECT_TRUE(Sink->Samples[N].TimeValid);
    EXPECT_EQ(Sink->Samples[N].Start, 5000000 + REFERENCE_TIME(N) * kLayer1Duration) << N;
    EXPECT_EQ(Sink->Samples[N].Stop, 5000000 + REFERENCE_TIME(N + 1) * kLayer1Duration) << N;
    // 384 samples x 2 channels x 2 bytes = 1536 bytes per frame.
    EXPECT_EQ(Sink->Samples[N].Data.size(), 384u * 2 * 2);
  }
  // A sample that is not a sync point continues the stamps of the last.
  ASSERT_EQ(Source->push(frames(2), {.HasTime = false, .SyncPoint = false}), S_OK);
  // The fifth frame held from the first push plus the two new ones make three, of which the last
  // waits again: 4 + 2 = 6.
  ASSERT_EQ(Sink->Samples.size(), 6u);
  // The sixth frame starts at 5400000, counted on from the first push although this one brought no
  // time.
  EXPECT_EQ(Sink->Samples[5].Start, 5000000 + 5 * kLayer1Duration);
  // An empty sample, as a stream may carry, brings nothing and breaks nothing.
  ASSERT_EQ(Source->push({}, {.HasTime = false, .SyncPoint = false}), S_OK);
  EXPECT_EQ(Sink->Samples.size(), 6u);
  IPin *In = filters::test::pinOf(AsFilter, PINDIR_INPUT);
  EXPECT_EQ(In->EndOfStream(), S_OK);
  In->Release();
  // The seventh frame is still held at this point, and end of stream does not deliver it.
  EXPECT_EQ(Sink->Samples.size(), 6u);
  EXPECT_FALSE(hasAbort(events()));
}

TEST_F(MadecFilterTest, NothingIsDecodedBeforeASyncPoint) {
  connect(mpegAudioType(MEDIASUBTYPE_MPEG1Payload, 48000, 2, ACM_MPEG_LAYER1));
  pause();
  ASSERT_EQ(Source->push(frames(6), {.SyncPoint = false}), S_OK);
  EXPECT_TRUE(Sink->Samples.empty());
  ASSERT_EQ(Source->push(frames(6), {.Start = 0}), S_OK);
  // Five of the second six frames. Had the first push been kept in the work buffer, its frames
  // would raise this count.
  EXPECT_EQ(Sink->Samples.size(), 5u);
}

TEST_F(MadecFilterTest, ChannelModes) {
  connect(mpegAudioType(MEDIASUBTYPE_MPEG1Payload, 48000, 2, ACM_MPEG_LAYER1));
  pause();
  for (int Mode : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "mode " << Mode);
    // The mode is changed while the graph is paused and applies to the frames pushed next. The
    // discontinuity on the push keeps the frame held from the previous mode out of this round's
    // output.
    ASSERT_EQ(Filter->SetChannelMode(Mode), S_OK);
    Sink->Samples.clear();
    // Only the left channel carries sound.
    ASSERT_EQ(Source->push(frames(6, 3, 0), {.Start = 0, .Discontinuity = true}), S_OK);
    const std::vector<int16_t> Pcm = pcm();
    ASSERT_FALSE(Pcm.empty());
    size_t Loud = 0, Same = 0;
    // The samples are interleaved, so a step of two compares the left and right of the same
    // instant.
    for (size_t I = 0; I + 1 < Pcm.size(); I += 2) {
      Loud += Pcm[I] != 0 || Pcm[I + 1] != 0;
      Same += Pcm[I] == Pcm[I + 1];
    }
    const size_t Pairs = Pcm.size() / 2;
    // Mode 2 copies the silent right channel to both sides, so not one pair may be loud; it still
    // passes the equality check below, with zeros on both sides.
    if (Mode == 2) {
      EXPECT_EQ(Loud, 0u) << "the silent right on both sides";
    } else {
      EXPECT_GT(Loud, Pairs / 2);
    }
    if (Mode == 0)
      EXPECT_LT(Same, Pairs / 2) << "left and right as decoded";
    else
      EXPECT_EQ(Same, Pairs) << "one channel on both sides";
  }
}

TEST_F(MadecFilterTest, PesPacketsGoodAndBad) {
  connect(mpegAudioType(MEDIASUBTYPE_MPEG1Packet, 48000, 2, ACM_MPEG_LAYER1));
  pause();
  ASSERT_EQ(Source->push(pesPacket({0x40, 0x20, 0x0F}, frames(6)), {.Start = 0}), S_OK);
  // walkPesHeader skips the two-byte STD buffer field at offset 6, reads 0x0F as a header without
  // stamps and puts the payload at offset 9. The last of its six frames waits.
  EXPECT_EQ(Sink->Samples.size(), 5u);
  EXPECT_FALSE(hasAbort(events()));

  Bytes LengthPast = pesPacket({0x0F}, frames(1));
  // The length goes from 385 to 386 (0x81 to 0x82 in the low byte, no carry), so the packet would
  // end at byte 392 of a 391-byte sample.
  LengthPast[5] += 1;
  // These reach different exits of walkPesHeader. 0x10 is no known marker; the four stuffing bytes
  // leave nothing before the end at 10; and in the last packet the marker 0x31 at offset 7 asks
  // for ten bytes, which leads to 17, past the end at 10.
  struct Case {
    const char *What;
    Bytes Packet;
  } Bad[] = {
      {"marker 0x10", pesPacket({0x10}, frames(3))},
      {"a length past the sample", LengthPast},
      {"stuffing to its end", pesPacket({0xFF, 0xFF, 0xFF, 0xFF}, {})},
      {"a header past its end", pesPacket({0xFF, 0x31, 0x00, 0x01}, {})},
  };
  for (const Case &C : Bad) {
    SCOPED_TRACE(C.What);
    const size_t Before = Sink->Samples.size();
    EXPECT_EQ(Source->push(C.Packet, {.Start = 0}), S_OK) << "the packet is dropped, not refused";
    EXPECT_EQ(Sink->Samples.size(), Before);
    // Reading the events drains them, so an abort seen here was raised by this packet and not by
    // the one before.
    EXPECT_TRUE(hasAbort(events()));
  }
}

TEST_F(MadecFilterTest, BadFrameDataAborts) {
  connect(mpegAudioType(MEDIASUBTYPE_MPEG1Payload, 48000, 2, ACM_MPEG_LAYER1));
  pause();
  // Allocation 15 is forbidden, but the frame's header is sound and another follows 384 bytes
  // later. The frame search therefore accepts it and the error arises in decoding. The five good
  // frames behind it are not delivered either.
  ASSERT_EQ(Source->push(joined({frames(1, 15, 0), frames(5)}), {.Start = 0}), S_OK);
  EXPECT_TRUE(Sink->Samples.empty());
  EXPECT_TRUE(hasAbort(events()));
}

// After a seek the first sync word found may be a false one inside a frame:
// it is taken only when another header follows it a frame later.
TEST_F(MadecFilterTest, FalseSyncAfterASeekIsSkipped) {
  connect(mpegAudioType(MEDIASUBTYPE_MPEG1Payload, 48000, 2, ACM_MPEG_LAYER1));
  pause();
  ASSERT_EQ(Source->push(frames(3), {.Start = 0}), S_OK);
  Sink->Samples.clear();
  // The tail of some frame holding what looks like a Layer I header with a
  // forbidden allocation after it, then whole frames.
  const Bytes Tail = {0x12, 0xFF, 0xFF, 0xC4, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x34};
  // Counting from the start of Tail, the candidate at 1 implies 384 bytes, but byte 385 is zero
  // fill in the first whole frame, so it is rejected. Those at 5 and 6 have the forbidden rate
  // index 15. The one at 7 reads 0x34 as 96 kbit/s at 48 kHz, 96 bytes, and finds no header at
  // 103. The real frame at 10 is confirmed by the header at 394.
  ASSERT_EQ(Source->push(joined({Tail, frames(6)}), {.Start = 9000000, .Discontinuity = true}), S_OK);
  EXPECT_FALSE(hasAbort(events()));
  // Six whole frames less the waiting one. The frame held from before the seek is not among them,
  // and the tail does not shift the first stamp.
  ASSERT_EQ(Sink->Samples.size(), 5u);
  EXPECT_EQ(Sink->Samples[0].Start, 9000000);
}

TEST_F(MadecFilterTest, TimeScaleDividesStampsByTheSegmentRateForMpeg2Audio) {
  // The first case meets the three conditions together: MPEG-2 audio subtype, scale on and a rate
  // other than 1. Its second frame starts at (1000000 + 80000) / 2 = 540000. Each of the others
  // misses one condition and keeps 1080000.
  struct Case {
    const GUID *Subtype;
    int Scale;
    double Rate;
    REFERENCE_TIME SecondStart;
  } Cases[] = {
      {&MEDIASUBTYPE_MPEG2_AUDIO, 1, 2.0, (1000000 + kLayer1Duration) / 2},
      {&MEDIASUBTYPE_MPEG2_AUDIO, 0, 2.0, 1000000 + kLayer1Duration},
      {&MEDIASUBTYPE_MPEG1Payload, 1, 2.0, 1000000 + kLayer1Duration},
      {&MEDIASUBTYPE_MPEG2_AUDIO, 1, 1.0, 1000000 + kLayer1Duration},
  };
  for (const Case &C : Cases) {
    // The framework has already run SetUp once, so that graph is taken down first and each case
    // starts with a new filter and segment.
    TearDown();
    SetUp();
    connect(mpegAudioType(*C.Subtype, 48000, 2, ACM_MPEG_LAYER1));
    ASSERT_EQ(Filter->SetTimeScale(C.Scale), S_OK);
    int On = -1;
    Filter->GetTimeScale(&On);
    EXPECT_EQ(On, C.Scale);
    pause();
    IPin *In = filters::test::pinOf(AsFilter, PINDIR_INPUT);
    // The rate has to reach the input pin before the samples whose stamps it divides.
    In->NewSegment(0, MAX_TIME, C.Rate);
    In->Release();
    ASSERT_EQ(Source->push(frames(6), {.Start = 1000000}), S_OK);
    ASSERT_GE(Sink->Samples.size(), 2u);
    // The second frame is checked because its start includes a frame duration, which shows that
    // the duration is scaled along with the sample's own start.
    EXPECT_EQ(Sink->Samples[1].Start, C.SecondStart) << "scale " << C.Scale << " rate " << C.Rate;
    SourceFilter->Release();
    SinkFilter->Release();
    // TearDown releases non-null pointers without clearing them. Left set here, these two would be
    // released again by the next TearDown.
    SourceFilter = SinkFilter = nullptr;
  }
}

TEST_F(MadecFilterTest, PageSetsTheChannelOnApply) {
  HRESULT Result = S_OK;
  auto *Page = static_cast<AudioSelectorPage *>(AudioSelectorPage::CreateInstance(nullptr, &Result));
  // The new page starts without a reference; this one keeps it alive until the matching release
  // below.
  Page->NonDelegatingAddRef();
  IUnknown *Object = AsFilter;
  struct Case {
    int Mode, Shown;
  } Shown[] = {{0, kButtonStereo}, {1, kButtonLeft}, {2, kButtonRight}, {5, 0}};
  for (const Case &C : Shown) {
    Filter->SetChannelMode(C.Mode);
    ASSERT_EQ(Page->SetObjects(1, &Object), S_OK);
    // The message handler is called directly with a null window, so the page's logic runs without
    // a dialog on screen.
    EXPECT_TRUE(Page->OnReceiveMessage(nullptr, WM_INITDIALOG, 0, 0));
    EXPECT_EQ(Page->checkedButton(), C.Shown) << C.Mode;
    // Disconnects the page from the filter, so the next SetObjects starts afresh and reads the
    // mode again.
    ASSERT_EQ(Page->SetObjects(0, nullptr), S_OK);
  }
  Filter->SetChannelMode(0);
  ASSERT_EQ(Page->SetObjects(1, &Object), S_OK);
  // The low word of the command's first parameter is the button's identifier.
  EXPECT_TRUE(Page->OnReceiveMessage(nullptr, WM_COMMAND, kButtonRight, 0));
  int Mode = -1;
  Filter->GetChannelMode(&Mode);
  EXPECT_EQ(Mode, 0) << "a click changes only the page";
  EXPECT_EQ(Page->IsPageDirty(), S_OK);
  EXPECT_EQ(Page->Apply(), S_OK);
  Filter->GetChannelMode(&Mode);
  EXPECT_EQ(Mode, 2);
  // Apply has passed the choice to the filter and cleared the dirty state; S_FALSE here means
  // nothing is left to apply.
  EXPECT_EQ(Page->IsPageDirty(), S_FALSE);
  ASSERT_EQ(Page->SetObjects(0, nullptr), S_OK);
  Page->NonDelegatingRelease();

  CAUUID Pages{};
  ASSERT_EQ(Filter->GetPages(&Pages), S_OK);
  ASSERT_EQ(Pages.cElems, 1u);
  EXPECT_EQ(Pages.pElems[0], CLSID_AudioSelectorPage);
  // GetPages allocates the array of page identifiers and the caller has to free it.
  CoTaskMemFree(Pages.pElems);
}

}  // namespace
}  // namespace madecfilt::test
