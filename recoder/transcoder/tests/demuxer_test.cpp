// The program-stream demultiplexer on streams built byte by byte.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

#include "recoder/transcoder/demuxer.h"
#include "recoder/transcoder/stream_headers.h"
#include "recoder/transcoder/tests/ps_builder.h"

using namespace ps_test;

namespace {

// A video sink whose append takes a block whole or refuses it whole, so a refused append leaves
// Bytes_ as it was. Limit is the most bytes it will hold; a test lowers it to provoke an overflow
// and raises it again to let the same bytes through.
class VectorSink : public VideoPayloadSink {
public:
  bool append(const uint8_t *Bytes, size_t N) override {
    if (Bytes_.size() + N > Limit)
      return false;
    Bytes_.insert(Bytes_.end(), Bytes, Bytes + N);
    return true;
  }
  std::vector<uint8_t> Bytes_;
  size_t Limit = SIZE_MAX;
};

// The caller's stream tables, prepared as callers prepare them.
struct Tables {
  // Info points into this object's own Video and Audio arrays, so a copied Tables would still
  // point at the arrays of the object it came from. The memset has to come before the loops, or it
  // would wipe the pointers they set.
  Tables() {
    std::memset(&Info, 0, sizeof Info);
    for (int I = 0; I < kVideoSlots; ++I) {
      Video[I] = VideoStreamInfo{};
      Video[I].nStreamId = kFreeVideoSlot;
      Video[I].nFirstTimeStamp = kTimeStampUnknown;
      Info.pVideo[I] = &Video[I];
    }
    for (int I = 0; I < kAudioSlots; ++I) {
      Audio[I] = AudioStreamInfo{};
      Audio[I].nStreamId = kFreeAudioSlot;
      Audio[I].nFirstTimeStamp = kTimeStampUnknown;
      Info.pAudio[I] = &Audio[I];
    }
    // -1 names no slot, so neither sink receives payload until a test picks a slot index.
    Info.nSelectedVideo = Info.nSelectedAudio = -1;
  }
  SystemStreamInfo Info;
  std::array<VideoStreamInfo, kVideoSlots> Video;
  std::array<AudioStreamInfo, kAudioSlots> Audio;
};

// Demux holds the addresses of Sink and AudioQueue, so both are declared before it and a Harness
// must stay where it was built. Demux and T keep their state from one run to the next, which lets
// a test learn the streams in a first run and act on them in a second.
struct Harness {
  VectorSink Sink;
  ByteQueue AudioQueue{ProgramStreamDemuxer::kAudioQueueBytes};
  ProgramStreamDemuxer Demux{&Sink, &AudioQueue};
  Tables T;

  // Feeds Bytes in blocks cut at the given offsets, each naming the next as
  // its continuation; returns the result of every call.
  std::vector<int32_t> run(const std::vector<uint8_t> &Bytes, std::vector<size_t> Cuts = {}) {
    // The end of Bytes closes the last block: 100 bytes with a cut at 30 give blocks of 30 and 70.
    // Cuts must ascend and stay within Bytes, since the size subtraction below would wrap
    // otherwise.
    Cuts.push_back(Bytes.size());
    // Sized once here because the blocks store each other's addresses, and growing the vector
    // could move them.
    std::vector<TranscodeInBuffer> Blocks(Cuts.size());
    size_t From = 0;
    for (size_t I = 0; I < Cuts.size(); ++I) {
      Blocks[I] = TranscodeInBuffer{static_cast<uint32_t>(Cuts[I] - From), Bytes.data() + From,
                                    Bytes.data() + From, I + 1 < Cuts.size() ? &Blocks[I + 1] : nullptr, {}};
      From = Cuts[I];
    }
    std::vector<int32_t> Results;
    for (auto &B : Blocks)
      Results.push_back(Demux.demultiplex(T.Info, B));
    return Results;
  }
};

// Video starts 3003 ticks of the 90 kHz clock after audio, which is one frame at 29.97 Hz.
const uint64_t kVideoPts = 90000 + 3003, kAudioPts = 90000;

// The first pack carries stamped packets that open with the stream headers. The second carries
// short unstamped payloads without headers, so what the tables hold at the end was learned from
// the first.
std::vector<uint8_t> twoStreamSource(bool Mpeg2, const VideoHeaderSpec &V) {
  PsBuilder P(Mpeg2);
  P.pack().systemHeader(1, 1, {0xE0, 0xC0});
  P.packet(0xE0, videoHeaders(V), kVideoPts, true);
  P.packet(0xC0, audioPayload(), kAudioPts);
  P.pack().packet(0xE0, {1, 2, 3, 4}).packet(0xC0, {5, 6, 7}).end();
  return P.B;
}

TEST(DemuxInfo, Mpeg1AndMpeg2StreamsAreLearned) {
  for (bool Mpeg2 : {false, true}) {
    SCOPED_TRACE(Mpeg2 ? "MPEG-2 program stream" : "MPEG-1 system stream");
    VideoHeaderSpec V;
    V.Mpeg2 = Mpeg2;
    V.Width = Mpeg2 ? 720 : 352;
    V.Height = Mpeg2 ? 480 : 240;
    Harness H;
    EXPECT_EQ(H.run(twoStreamSource(Mpeg2, V)), std::vector<int32_t>{DEMUX_END_CODE});
    EXPECT_EQ(H.T.Info.nPackLayer, Mpeg2 ? 1u : 0u);
    EXPECT_EQ(H.T.Info.nVideoCount, 1);
    EXPECT_EQ(H.T.Info.nAudioCount, 1);
    EXPECT_EQ(H.T.Info.nStreamCount, 2);

    const VideoStreamInfo &E = H.T.Video[0];
    EXPECT_EQ(E.nStreamId, 0xE0);
    EXPECT_EQ(E.nFirstTimeStamp, kVideoPts);
    EXPECT_EQ(E.nKind, Mpeg2 ? 3 : 1);
    EXPECT_EQ(E.nDisplayWidth, V.Width);
    EXPECT_EQ(E.nDisplayHeight, V.Height);
    EXPECT_EQ(E.nCodedWidth, V.Width);
    EXPECT_EQ(E.nChromaWidth, V.Width / 2);
    EXPECT_EQ(E.nChromaHeight, V.Height / 2);
    EXPECT_EQ(E.nFrameRateCode, 4);
    // The header stores the rate in units of 400 bit/s and the buffer size in units of 2048 bytes:
    // 2878 becomes 1151200 bit/s and 20 becomes 40960 bytes.
    EXPECT_EQ(E.nBitRate, 2878 * 400);
    EXPECT_EQ(E.nVbvSize, 20 * 2048);
    EXPECT_EQ(E.nVbvDelay, 0x1234);

    const AudioStreamInfo &A = H.T.Audio[0];
    EXPECT_EQ(A.nStreamId, 0xC0);
    EXPECT_EQ(A.nFirstTimeStamp, kAudioPts);
    // Layer II is stored as 1, not 2. The next values come from header bytes 0xA4 0x40: rate index
    // 10 is 192 kbit/s, frequency index 1 is 48 kHz and mode 1 is joint stereo.
    EXPECT_EQ(A.nLayer, 1);
    EXPECT_EQ(A.nFrequencyIndex, 1);
    EXPECT_EQ(A.nMode, 1);
    EXPECT_EQ(A.dBitRate, 192000.0);
    // Audio minus video: 90000 - 93003 = -3003 ticks, about -33 ms.
    EXPECT_DOUBLE_EQ(audioStartOffsetSeconds(E, A), -3003.0 / 90000.0);
  }
}

TEST(DemuxInfo, SequenceHeaderCasesDecideWhetherAStreamBecomesKnown) {
  struct Case {
    const char *Name;
    VideoHeaderSpec Spec;
    bool Known;
    int CodedHeight;
  };
  // 470 lines are a little over 29 macroblock rows of 16, so the coded height becomes 30 x 16 =
  // 480.
  VideoHeaderSpec Odd;
  Odd.Width = 720;
  Odd.Height = 470;
  VideoHeaderSpec Matrix;
  Matrix.IntraMatrix = true;
  VideoHeaderSpec High;
  High.Mpeg2 = true;
  High.Level = 4;
  VideoHeaderSpec Progressive;
  Progressive.Mpeg2 = true;
  Progressive.Progressive = true;
  VideoHeaderSpec Simple;
  Simple.Mpeg2 = true;
  Simple.Profile = 5;
  Simple.Level = 10;
  VideoHeaderSpec NoRate;
  NoRate.FrameRateCode = 0;
  const Case Cases[] = {
      {"height rounded up to 480", Odd, true, 480},
      {"intra matrix stepped over", Matrix, true, 240},
      {"MPEG-2 progressive", Progressive, true, 240},
      {"MPEG-2 Simple profile, Low level", Simple, true, 240},
      {"MPEG-2 High level is refused", High, false, 0},
      {"frame rate code 0 is refused", NoRate, false, 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    Harness H;
    H.run(twoStreamSource(C.Spec.Mpeg2, C.Spec));
    // The video packet carries a stamp in each case, so one that is still unknown afterwards means
    // the sequence header was refused.
    EXPECT_EQ(H.T.Video[0].nFirstTimeStamp != kTimeStampUnknown, C.Known);
    if (C.Known) {
      EXPECT_EQ(H.T.Video[0].nCodedHeight, C.CodedHeight);
      // nKind is 1 for MPEG-1, 2 for progressive MPEG-2 and 3 for other MPEG-2.
      EXPECT_EQ(H.T.Video[0].nKind, !C.Spec.Mpeg2 ? 1 : (C.Spec.Progressive ? 2 : 3));
    }
  }
}

// The frame ring holds 352-pixel pictures of 240 or 288 lines: sources that
// scale to that are taken, any other size is refused before a decode.
TEST(DemuxInfo, SizesTheFrameRingCannotHoldAreRefused) {
  const struct {
    int Width, Height;
    bool Taken;
  } Cases[] = {
      {720, 480, true}, {720, 576, true}, {480, 480, true}, {352, 576, true}, {352, 240, true},
      {352, 288, true}, {704, 480, false}, {640, 480, false}, {352, 250, false}, {1920, 1088, false},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Width << "x" << C.Height);
    VideoHeaderSpec V;
    V.Mpeg2 = true;
    V.Width = C.Width;
    V.Height = C.Height;
    Harness H;
    const std::vector<int32_t> Results = H.run(twoStreamSource(true, V));
    EXPECT_EQ(Results.back(), C.Taken ? DEMUX_END_CODE : DEMUX_PARSE_FAILURE);
    EXPECT_EQ(H.T.Video[0].nFirstTimeStamp != kTimeStampUnknown, C.Taken);
  }
}

TEST(DemuxInfo, UnlistedStreamsTakeFreeSlotsInOrderOfArrival) {
  PsBuilder P(true);
  // The empty id list assigns no slots, so the packets claim them as they come: 0xC1 gets audio
  // slot 0 and 0xC0 slot 1, although its id is lower.
  P.pack().systemHeader(2, 1, {});
  P.packet(0xC1, audioPayload(), 1000).packet(0xE0, videoHeaders({}), 2000).packet(0xC0, audioPayload(), 3000);
  P.pack().systemHeader(2, 1, {0xC5}).packet(0xC1, audioPayload(), 4000);  // a second system header is stepped over
  Harness H;
  H.run(P.B);
  EXPECT_EQ(H.T.Info.nAudioCount, 2);
  EXPECT_EQ(H.T.Info.nVideoCount, 1);
  EXPECT_EQ(H.T.Audio[0].nStreamId, 0xC1);
  // Still 1000 after the later packet stamped 4000, because the first stamp is kept.
  EXPECT_EQ(H.T.Audio[0].nFirstTimeStamp, 1000u);
  EXPECT_EQ(H.T.Audio[1].nStreamId, 0xC0);
  EXPECT_EQ(H.T.Audio[1].nFirstTimeStamp, 3000u);
  // A free slot here shows that 0xC5 from the second system header was not entered.
  EXPECT_EQ(H.T.Audio[2].nStreamId, kFreeAudioSlot);
  EXPECT_EQ(H.T.Video[0].nStreamId, 0xE0);
  EXPECT_EQ(H.T.Video[0].nFirstTimeStamp, 2000u);
}

// A packet without a time stamp must not make its stream look known: the
// stamp stays unknown until a packet brings one, and an offset between two
// streams with any stamp unknown is 0.
TEST(DemuxInfo, PacketsWithoutTimeStampLeaveTheStampUnknown) {
  for (bool Mpeg2 : {false, true}) {
    SCOPED_TRACE(Mpeg2);
    PsBuilder P(Mpeg2);
    P.pack().systemHeader(1, 1, {0xE0, 0xC0});
    P.packet(0xE0, videoHeaders({})).packet(0xC0, audioPayload());
    Harness H;
    H.run(P.B);
    EXPECT_EQ(H.T.Video[0].nFirstTimeStamp, kTimeStampUnknown);
    EXPECT_EQ(H.T.Audio[0].nFirstTimeStamp, kTimeStampUnknown);
    EXPECT_EQ(H.T.Audio[0].nLayer, 1);  // the frame header was read all the same
    EXPECT_EQ(audioStartOffsetSeconds(H.T.Video[0], H.T.Audio[0]), 0.0);

    // Later packets with stamps make both known; the audio payload there
    // starts mid-frame and is not taken for a frame header.
    PsBuilder Q(Mpeg2);
    Q.pack().packet(0xE0, {9, 9, 9}, 7000).packet(0xC0, {1, 2, 3, 4, 5}, 6000).end();
    // The harness is reused, so the tables and the demultiplexer carry over what the first stream
    // taught them.
    H.run(Q.B);
    EXPECT_EQ(H.T.Video[0].nFirstTimeStamp, 7000u);
    EXPECT_EQ(H.T.Audio[0].nFirstTimeStamp, 6000u);
    EXPECT_DOUBLE_EQ(audioStartOffsetSeconds(H.T.Video[0], H.T.Audio[0]), -1000.0 / 90000.0);
  }
}

TEST(DemuxInfo, FirstAudioPacketThatIsNotLayer2FailsTheParse) {
  for (uint8_t LayerBits : {1, 3}) {  // Layer III, Layer I
    PsBuilder P(true);
    P.pack().systemHeader(1, 1, {0xE0, 0xC0}).packet(0xC0, audioPayload(LayerBits), 100).end();
    Harness H;
    EXPECT_EQ(H.run(P.B), std::vector<int32_t>{DEMUX_PARSE_FAILURE}) << int(LayerBits);
  }
}

// Selected streams' payload crosses block boundaries at every possible cut;
// what reaches the sinks is exactly the payload, in order.
TEST(DemuxRouting, SelectedPayloadArrivesWholeWhereverTheBlockEnds) {
  for (bool Mpeg2 : {false, true}) {
    std::vector<uint8_t> Video1(300), Video2(50), Audio1(200);
    for (size_t I = 0; I < Video1.size(); ++I)
      Video1[I] = static_cast<uint8_t>(I * 3);
    for (size_t I = 0; I < Video2.size(); ++I)
      Video2[I] = static_cast<uint8_t>(I + 100);
    // The first audio packet has to open with a Layer II frame header or the parse fails, so a
    // plain byte ramp would not do here.
    Audio1 = audioPayload();
    PsBuilder P(Mpeg2);
    P.pack().systemHeader(1, 2, {0xE0, 0xE1, 0xC0});
    // 0xE1 and, further down, 0xBD are not selected. The exact comparisons below would catch a
    // byte of theirs in a sink.
    P.packet(0xE0, Video1, 1).packet(0xE1, std::vector<uint8_t>(400, 0xAA), 2).packet(0xC0, Audio1, 3);
    P.pack().packet(0xBD, std::vector<uint8_t>(100, 0x55)).packet(0xE0, Video2).end();
    std::vector<uint8_t> WantVideo = Video1;
    WantVideo.insert(WantVideo.end(), Video2.begin(), Video2.end());

    // Cuts run from 1 to size - 1, so both blocks hold at least one byte, and the cut falls in
    // turn inside start codes, length fields, stamps and payload.
    for (size_t Cut = 1; Cut < P.B.size(); ++Cut) {
      SCOPED_TRACE(testing::Message() << (Mpeg2 ? "MPEG-2" : "MPEG-1") << " cut at " << Cut);
      Harness H;
      // Learn the streams first, then select them and go again, as callers do.
      H.run(P.B);
      // The first pass ran with nothing selected and left both sinks empty, so the sizes checked
      // below count the second pass alone. Slot 0 belongs to 0xE0 and 0xC0, the first ids of their
      // kind in the system header.
      H.T.Info.nSelectedVideo = 0;
      H.T.Info.nSelectedAudio = 0;
      H.Demux.rearm();
      const std::vector<int32_t> R = H.run(P.B, {Cut});
      EXPECT_EQ(R.back(), DEMUX_END_CODE);
      EXPECT_EQ(H.Sink.Bytes_.size(), WantVideo.size());
      EXPECT_EQ(H.Sink.Bytes_, WantVideo);
      // This has to stop the test on a mismatch, because the memcmp below reads Audio1.size()
      // bytes from the queue.
      ASSERT_EQ(H.AudioQueue.held(), Audio1.size());
      EXPECT_EQ(std::memcmp(H.AudioQueue.data(), Audio1.data(), Audio1.size()), 0);
    }
  }
}

TEST(DemuxRouting, VideoThatDoesNotFitIsLeftForTheNextCall) {
  std::vector<uint8_t> Payload(500, 0x42);
  PsBuilder P(true);
  P.pack().systemHeader(1, 1, {0xE0, 0xC0}).packet(0xE0, Payload, 10).end();
  Harness H;
  H.T.Info.nSelectedVideo = 0;
  H.Sink.Limit = 100;
  std::vector<uint8_t> Bytes = P.B;
  // Built by hand instead of through run, because the second call must go on with the same block
  // from the read position the first call left in it.
  TranscodeInBuffer B{static_cast<uint32_t>(Bytes.size()), Bytes.data(), Bytes.data(), nullptr, {}};
  EXPECT_EQ(H.Demux.demultiplex(H.T.Info, B), DEMUX_VIDEO_OVERFLOW);
  EXPECT_EQ(H.Demux.videoState(), DATA_OVERFLOW);
  EXPECT_TRUE(H.Sink.Bytes_.empty());
  H.Sink.Limit = SIZE_MAX;
  EXPECT_EQ(H.Demux.demultiplex(H.T.Info, B), DEMUX_END_CODE);
  // The payload arrives exactly once: the refused append lost nothing and the retry doubled
  // nothing.
  EXPECT_EQ(H.Sink.Bytes_, Payload);
}

TEST(DemuxRouting, AudioThatDoesNotFitEmptiesTheQueue) {
  PsBuilder P(false);
  P.pack().systemHeader(1, 1, {0xE0, 0xC0}).packet(0xC0, audioPayload(), 10).packet(0xC0, std::vector<uint8_t>(2000, 1));
  P.end();
  Harness H;
  H.T.Info.nSelectedAudio = 0;
  // Leaves room for 1000 bytes: the 64 of the first packet fit, the 2000 of the second exceed the
  // remaining 936.
  std::vector<uint8_t> Fill(ProgramStreamDemuxer::kAudioQueueBytes - 1000, 0);
  H.AudioQueue.append(Fill.data(), Fill.size());
  EXPECT_EQ(H.run(P.B), std::vector<int32_t>{DEMUX_AUDIO_OVERFLOW});
  // Video waits in its block for a retry, but here the whole queue is dropped, the fill and the
  // first packet included.
  EXPECT_EQ(H.AudioQueue.held(), 0u);
  EXPECT_EQ(H.Demux.audioState(), DATA_OVERFLOW);
}

TEST(DemuxRouting, NearlyFullAudioQueueAsksForOutputFirst) {
  PsBuilder P(false);
  P.pack().systemHeader(1, 1, {0xE0, 0xC0}).packet(0xC0, audioPayload(), 10);
  Harness H;
  H.T.Info.nSelectedAudio = 0;
  // Leaves exactly kAudioLowWater bytes free, which must give the request to take output rather
  // than the overflow of the test above.
  std::vector<uint8_t> Fill(ProgramStreamDemuxer::kAudioQueueBytes - ProgramStreamDemuxer::kAudioLowWater, 0);
  H.AudioQueue.append(Fill.data(), Fill.size());
  EXPECT_EQ(H.run(P.B), std::vector<int32_t>{DEMUX_AUDIO_FULL});
}

// Every prefix of a stream, alone in an exactly-sized block, is walked
// without reading outside it.
TEST(DemuxBounds, EveryPrefixStaysInsideItsBlock) {
  for (bool Mpeg2 : {false, true}) {
    VideoHeaderSpec V;
    V.Mpeg2 = Mpeg2;
    const std::vector<uint8_t> Full = twoStreamSource(Mpeg2, V);
    for (size_t Cut = 0; Cut <= Full.size(); ++Cut) {
      std::unique_ptr<uint8_t[]> Exact(new uint8_t[Cut + 1]);
      std::memcpy(Exact.get(), Full.data(), Cut);
      Harness H;
      // Both streams are selected so that payload copying is exercised as well as header parsing.
      H.T.Info.nSelectedVideo = 0;
      H.T.Info.nSelectedAudio = 0;
      TranscodeInBuffer B{static_cast<uint32_t>(Cut), Exact.get(), Exact.get(), nullptr, {}};
      H.Demux.demultiplex(H.T.Info, B);
      // pRead and nBytesLeft must move together: wherever the walk stops, their sum is still the
      // end of the block.
      EXPECT_EQ(B.pRead + B.nBytesLeft, Exact.get() + Cut);
      EXPECT_LE(H.Sink.Bytes_.size() + H.AudioQueue.held(), Cut);
    }
  }
}

}  // namespace
