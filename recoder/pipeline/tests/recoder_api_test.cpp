// The transcoder library's calls and set-up without outside tools: the
// version and the do-nothing exports, error reports, the encoder's parameter
// record and target entry for each target, the refusal of pictures the
// frame ring cannot hold, the per-side calls, and the decoder input buffer's
// bookkeeping.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "recoder/pipeline/recoder.h"
#include "recoder/pipeline/tests/transcode_driver.h"
#include "recoder/pipeline/transcode_handle.h"
#include "recoder/transcoder/tests/ps_builder.h"

namespace {

using recoder_testing::StreamTables;

// Reads the record as 32-bit words counted from 0, for checks by position instead of by field
// name. Word 8, for example, is bytes 32 to 35; memcpy avoids aliasing the record as another type.
int32_t word(const MvencParam &P, int Word) {
  int32_t V;
  std::memcpy(&V, reinterpret_cast<const uint8_t *>(&P) + Word * 4, sizeof V);
  return V;
}

TEST(RecoderApi, VersionAndDoNothingExports) {
  int32_t Version = 0;
  // Success is 1 for this call, where the other set-up calls return 0.
  EXPECT_EQ(TranscoderGetVersion(&Version), 1);
  EXPECT_EQ(Version, 2);
  for (int32_t (*Stub)() : {SystemTranscodeFine, AudioGetInfo, AudioTranscodeExit, AudioTranscodeInput,
                            AudioTranscodeOutput, VideoGetInfo, VideoSceneChangeInfo, VideoTranscodeExit,
                            VideoTranscodeInput})
    EXPECT_EQ(Stub(), 0);
}

TEST(RecoderApi, NothingPendingAndNothingMultiplexedYet) {
  TranscodeHandle *H = nullptr;
  ASSERT_EQ(SystemTranscodeInit(&H), 0);
  // Marker values show whether the call writes. With no pending error it returns 0 before touching
  // either pointer.
  int32_t Category = 1234, Position = 5678;
  EXPECT_EQ(SystemGetErrorInfo(&Category, &Position, H), 0);
  EXPECT_EQ(Category, 1234);
  uint32_t *Entries = nullptr, PackBytes = 0;
  // Without a multiplexer the count is 0 and neither out pointer is written.
  EXPECT_EQ(SystemSceneChangeInfo(&Entries, &PackBytes, H), 0);
  TranscodeOutBuffer Out{};
  // No input yet: the pipeline opens nothing and hands out nothing.
  EXPECT_EQ(SystemTranscodeOutput(&Out, H), TRANSCODE_CALL_AGAIN);
  // The output record is copied out even while the stages are still opening, with its byte count
  // cleared at the start of the call.
  EXPECT_EQ(Out.nBytes, 0u);
  EXPECT_EQ(SystemTranscodeExit(H), 0);
}

// The parameter record and the target entry for the VideoCD method.
TEST(RecoderSetup, VideoCdTargetsFixSizeRateAndBuffer) {
  // WantGop is a multiple of the picture distance iGopM, 3, and at most 15: a request of 13
  // becomes 12, 18 becomes 15, and 0 gives 15. Line standards 1 and 3 share the 288-line size, and
  // 2 has 240 lines.
  const struct {
    int32_t LineStandard, Gop, WantGop, Height, Aspect, RateCode;
  } Cases[] = {
      {2, 0, 15, 240, 12, 4}, {2, 18, 15, 240, 12, 4}, {2, 12, 12, 240, 12, 4},
      {2, 13, 12, 240, 12, 4}, {1, 0, 15, 288, 8, 3},  {3, 9, 9, 288, 8, 3},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(testing::Message() << "line standard " << C.LineStandard << ", GOP " << C.Gop);
    VideoSide V;
    // A level set beforehand is used as it is, so the result does not depend on the machine
    // running the test.
    V.ProcessorLevel = 3;
    VideoStreamInfo Source{}, Target{};
    // Rate code 1 differs from the target code in each row, so the last check of the loop can only
    // pass if the source entry was overwritten.
    Source.nFrameRateCode = 1;
    Target.nKind = 0;
    Target.nLineStandard = C.LineStandard;
    Target.nFrameRateCode = C.RateCode;
    Target.nGopLength = C.Gop;
    setVideoMethod(V, Source, Target);
    const MvencParam &P = V.Param;
    EXPECT_EQ(P.iFormat, 7);
    EXPECT_EQ(P.iWidth, 352);
    EXPECT_EQ(P.iHeight, C.Height);
    EXPECT_EQ(P.iChromaWidth, 176);
    EXPECT_EQ(P.iChromaHeight, C.Height / 2);
    EXPECT_EQ(P.iDisplayWidth, 352);
    EXPECT_EQ(P.iDisplayHeight, C.Height);
    EXPECT_EQ(P.iGopN, C.WantGop);
    EXPECT_EQ(P.iGopM, 3);
    // The requested length is kept here unrounded, even where iGopN differs: 18 stays 18 beside an
    // iGopN of 15.
    EXPECT_EQ(P.iMaxGopN, C.Gop);
    EXPECT_EQ(P.iAspectRatio, C.Aspect);
    EXPECT_EQ(P.iFrameRateCode, C.RateCode);
    EXPECT_EQ(P.iBitRate, 1151929);
    EXPECT_EQ(P.iVbvBufferSize, 327680);
    EXPECT_EQ(P.iSequenceUserData, 0);
    EXPECT_EQ(P.iStartVbvDelay, 20481);
    EXPECT_EQ(word(P, 8), C.LineStandard);
    EXPECT_EQ(P.iUseCodePaths, 1);
    for (int I = 0; I < 6; ++I)
      EXPECT_EQ(P.iSearchRange[I], -1);

    // The method also writes the sizes back into the caller's target entry. openVideoInput later
    // compares the ring picture with these very fields, so they must be filled before the first
    // input.
    EXPECT_EQ(Target.nCodedWidth, 352);
    EXPECT_EQ(Target.nCodedHeight, C.Height);
    EXPECT_EQ(Target.nChromaHeight, C.Height / 2);
    EXPECT_EQ(Target.nDisplayHeight, C.Height);
    EXPECT_EQ(Target.nVbvSize, 327680);
    EXPECT_EQ(Target.nVbvDelay, 20481);
    EXPECT_EQ(Source.nFrameRateCode, C.RateCode) << "the target's rate is the source's from here on";
  }
}

TEST(RecoderSetup, CodePathsFollowTheProcessorLevel) {
  const struct {
    int32_t Level;
    // Path51 is the expectation for families 4 and 9, which stay at 4 when level 3 raises the
    // others to 6. At levels 0 to 2 both columns agree.
    int32_t Path, Path51;
  } Cases[] = {{0, 0, 0}, {1, 4, 4}, {2, 4, 4}, {3, 6, 4}};
  for (const auto &C : Cases) {
    VideoSide V;
    V.ProcessorLevel = C.Level;
    VideoStreamInfo Source{}, Target{};
    Target.nLineStandard = 2;
    setVideoMethod(V, Source, Target);
    for (int Family = 0; Family < MVENC_NUM_CODE_PATHS; ++Family)
      EXPECT_EQ(V.Param.iCodePath[Family], Family == 4 || Family == 9 ? C.Path51 : C.Path)
          << "level " << C.Level << " family " << Family;
  }
}

TEST(RecoderSetup, OtherTargetKindsChooseTheEncoderType) {
  const struct {
    int32_t Kind, Type;
  } Cases[] = {{0, 7}, {1, 3}, {2, 1}, {3, 0}};
  for (const auto &C : Cases) {
    VideoSide V;
    VideoStreamInfo Source{}, Target{};
    Target.nKind = C.Kind;
    Target.nCodedWidth = 720;
    Target.nCodedHeight = 480;
    setVideoMethod(V, Source, Target);
    EXPECT_EQ(V.Param.iFormat, C.Type);
    // Kind 0 overrides the coded width given in the target entry with 352; the other kinds keep
    // the caller's 720.
    EXPECT_EQ(V.Param.iWidth, C.Kind == 0 ? 352 : 720);
  }
}

// A 720x576 source cannot fill the 352x240 slots of a 525-line target: the
// first input is refused before anything reaches the decoder.
TEST(RecoderApi, PictureThatDoesNotFitTheTargetIsRefusedAtFirstInput) {
  // The match must be exact in both directions: 720x480 fits the 240-line target but not the
  // 288-line one, and 704x480 is refused although its height equals that of an accepted source.
  const struct {
    int32_t Width, Height, LineStandard;
    int32_t Result;
  } Cases[] = {
      {720, 576, 2, DEMUX_PARSE_FAILURE},
      {720, 480, 1, DEMUX_PARSE_FAILURE},
      {704, 480, 2, DEMUX_PARSE_FAILURE},
      {720, 480, 2, 0},
      {352, 288, 1, 0},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Width << "x" << C.Height << " to line standard " << C.LineStandard);
    StreamTables Source, Target;
    Source.Video[0].nStreamId = 0xE0;
    Source.Video[0].nCodedWidth = C.Width;
    Source.Video[0].nCodedHeight = C.Height;
    Source.Video[0].nVbvSize = 112 * 2048;
    Source.Audio[0].nStreamId = 0xC0;
    // Both tables need a valid selection, because SystemSetTranscodeMethod returns -1 when any of
    // the four entries cannot be found.
    Source.Info.nSelectedVideo = Source.Info.nSelectedAudio = 0;
    Target.Video[0].nLineStandard = C.LineStandard;
    Target.Video[0].nFrameRateCode = C.LineStandard == 2 ? 4 : 3;
    Target.Info.nSelectedVideo = Target.Info.nSelectedAudio = 0;
    TranscodeHandle *H = nullptr;
    ASSERT_EQ(SystemTranscodeInit(&H), 0);
    // Has to come before the input call: it binds the video side's target, without which
    // openVideoInput returns -1 instead of judging the size.
    ASSERT_EQ(SystemSetTranscodeMethod(&Source.Info, &Target.Info, nullptr, H), 0);
    std::vector<uint8_t> Empty(16, 0);
    // A block with no bytes left skips the demultiplexer, so the result comes from opening the
    // video input alone. For an accepted size the final test, room below 0 bytes, is false and
    // gives 0.
    TranscodeInBuffer Block{0, Empty.data(), Empty.data(), nullptr, {}};
    EXPECT_EQ(SystemTranscodeInput(&Block, &Source.Info, H), C.Result);
    SystemTranscodeExit(H);
  }
}

TEST(RecoderSides, EveryPerSideCallRefusesAMissingSide) {
  EXPECT_EQ(AudioTranscodeInit(nullptr), -1);
  EXPECT_EQ(AudioTranscodeInitVal(nullptr), -1);
  // One entry can stand for both source and target, since the missing side is refused before
  // either is read.
  AudioStreamInfo A{};
  EXPECT_EQ(AudioSetTranscodeMethod(&A, &A, nullptr, nullptr), -1);
  EXPECT_EQ(AudioTranscodeLastInput(nullptr, nullptr), -1);
  EXPECT_EQ(AudioTranscodeFine(nullptr), -1);
  EXPECT_EQ(VideoTranscodeInit(nullptr), -1);
  EXPECT_EQ(VideoTranscodeInitVal(nullptr), -1);
  VideoStreamInfo V{};
  EXPECT_EQ(VideoSetTranscodeMethod(&V, &V, nullptr, nullptr), -1);
  EXPECT_EQ(VideoTranscodeOutput(nullptr, nullptr), -1);
  EXPECT_EQ(VideoTranscodeLastInput(nullptr, nullptr), -1);
  EXPECT_EQ(VideoTranscodeFine(nullptr), -1);
}

// A new audio side takes the old one's place in the handle, and the audio
// demultiplexed from then on goes to its queue.
TEST(RecoderSides, ANewAudioSideReceivesTheDemultiplexedAudio) {
  TranscodeHandle *H = nullptr;
  ASSERT_EQ(SystemTranscodeInit(&H), 0);
  const AudioSide *Old = H->Audio.get();
  ASSERT_EQ(AudioTranscodeInit(H), 0);
  // The new side is allocated while the old one still exists, so the addresses must differ. Old
  // dangles from here on and serves only for this comparison.
  ASSERT_NE(H->Audio.get(), Old);
  EXPECT_EQ(H->Audio->DataState, DATA_RESET);
  EXPECT_EQ(H->Audio->DecoderState, STAGE_CLOSED);
  EXPECT_EQ(H->Audio->EncoderState, STAGE_CLOSED);
  // -1 stands for a processor level not probed yet.
  EXPECT_EQ(H->Audio->ProcessorLevel, -1);

  ps_test::PsBuilder P(false);
  P.pack().systemHeader(1, 1, {0xE0, 0xC0}).packet(0xC0, ps_test::audioPayload(), 10);
  StreamTables T;
  T.Info.nSelectedAudio = 0;
  TranscodeInBuffer Block{uint32_t(P.B.size()), P.B.data(), P.B.data(), nullptr, {}};
  EXPECT_EQ(SystemGetInfo(&T.Info, &Block, H), 0);
  // Only the packet's payload reaches the queue; pack, system header and packet header are not
  // counted.
  EXPECT_EQ(H->Audio->Elementary.held(), ps_test::audioPayload().size());
  // The demultiplexer's state is copied to whichever side the handle holds now, so the new side
  // has to show it.
  EXPECT_EQ(H->Audio->DataState, DATA_HELD);
  EXPECT_EQ(SystemTranscodeExit(H), 0);
}

TEST(RecoderSides, AnAudioSideIsSetUpEndedReArmedAndFreed) {
  // Allocated with new because AudioTranscodeFine deletes it. AudioTranscodeInit would not do
  // here, as the side it makes belongs to a handle.
  auto *A = new AudioSide;
  AudioStreamInfo Source{}, Target{};
  // Index 1 in the source against the 0 expected from the encoder shows that the output frequency
  // is fixed, not taken over from the source.
  Source.nFrequencyIndex = 1;
  uint8_t Options[20];
  // Filled with a pattern that would upset the parameters if the call read its options.
  std::memset(Options, 0xA5, sizeof Options);
  ASSERT_EQ(AudioSetTranscodeMethod(&Source, &Target, Options, A), 0);
  EXPECT_EQ(A->pSource, &Source);
  EXPECT_EQ(A->pTarget, &Target);
  EXPECT_GE(A->ProcessorLevel, 0) << "probed";
  EXPECT_EQ(A->EncoderParams.nLayer, 2);
  EXPECT_EQ(A->EncoderParams.nFrequencyIndex, 0);
  EXPECT_EQ(A->EncoderParams.dBitRate, 224000.0);
  EXPECT_EQ(AudioTranscodeLastInput(nullptr, A), 0);
  EXPECT_EQ(A->DataState, DATA_LAST_INPUT);
  // Puts something into both queues, so that the re-arming below has data to drop.
  const uint8_t Bytes[3] = {1, 2, 3};
  A->Elementary.append(Bytes, sizeof Bytes);
  A->Pcm.append(Bytes, sizeof Bytes);
  EXPECT_EQ(AudioTranscodeInitVal(A), 0);
  EXPECT_EQ(A->Elementary.held(), 0u);
  EXPECT_EQ(A->Pcm.held(), 0u);
  EXPECT_EQ(A->DataState, DATA_RESET);
  // Back to unprobed, as on a newly reset side.
  EXPECT_EQ(A->ProcessorLevel, -1);
  EXPECT_EQ(AudioTranscodeFine(A), 0);
}

TEST(RecoderSides, AVideoSideOpensItsDecoderOnlyOnceItHoldsData) {
  VideoSide *V = nullptr;
  ASSERT_EQ(VideoTranscodeInit(&V), 0);
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(V->DataState, DATA_RESET);
  EXPECT_EQ(V->DecoderState, STAGE_CLOSED);
  EXPECT_EQ(V->EncoderState, STAGE_CLOSED);
  EXPECT_EQ(V->ProcessorLevel, -1);

  // Data but no method yet: nothing tells the decoder its picture size.
  EXPECT_EQ(VideoTranscodeLastInput(nullptr, V), 0);
  EXPECT_EQ(V->DataState, DATA_LAST_INPUT);
  // The last-input state counts as holding data, so the call gets past that check and fails on the
  // unbound source.
  EXPECT_EQ(VideoTranscodeOutput(nullptr, V), -1);
  EXPECT_EQ(VideoTranscodeInitVal(V), 0);
  EXPECT_EQ(V->DataState, DATA_RESET);

  VideoStreamInfo Source{}, Target{};
  Source.nCodedWidth = 720;
  Source.nCodedHeight = 480;
  Source.nVbvSize = 112 * 2048;
  Source.nFrameRateCode = 1;
  Target.nLineStandard = 2;
  Target.nFrameRateCode = 4;
  uint8_t Options[84];
  std::memset(Options, 0x5A, sizeof Options);
  ASSERT_EQ(VideoSetTranscodeMethod(&Source, &Target, Options, V), 0);
  EXPECT_GE(V->ProcessorLevel, 0) << "probed";
  EXPECT_EQ(V->Param.iWidth, 352);
  EXPECT_EQ(V->Param.iHeight, 240);
  EXPECT_EQ(Source.nFrameRateCode, 4) << "the target's rate is the source's from here on";

  // Without data the call succeeds early and leaves both stages closed, even though the method is
  // now set.
  EXPECT_EQ(VideoTranscodeOutput(nullptr, V), 0);
  EXPECT_EQ(V->DecoderState, STAGE_CLOSED) << "nothing held yet";
  EXPECT_EQ(V->EncoderState, STAGE_CLOSED);
  EXPECT_EQ(VideoTranscodeLastInput(nullptr, V), 0);
  EXPECT_EQ(VideoTranscodeOutput(nullptr, V), 0);
  EXPECT_EQ(V->DecoderState, STAGE_OPEN);
  EXPECT_NE(V->Wrapper, nullptr);
  // This call only marks the encoder stage open; it does not run openVideoEncoder.
  EXPECT_EQ(V->EncoderState, STAGE_OPEN);
  EXPECT_EQ(VideoTranscodeOutput(nullptr, V), 0) << "a second call opens nothing more";

  // A value other than 0 makes the reset visible.
  V->PictureNumber = 5;
  EXPECT_EQ(VideoTranscodeInitVal(V), 0);
  EXPECT_EQ(V->PictureNumber, 0);
  EXPECT_EQ(V->DataState, DATA_RESET);
  EXPECT_EQ(VideoTranscodeFine(V), 0);
}

// The input buffer counts the start codes that complete pictures, however
// the payload is cut, and keeps the sequence error guard after its data.
TEST(DecoderWrapper, CountsPicturesAcrossCutsAndClosesTheStreamOnce) {
  // Two picture start codes (00 01 00 after a zero) and the end code B7 make the expected count of
  // 3. The sequence header code B3 is not counted.
  const std::vector<uint8_t> Payload = {0, 0, 1, 0xB3, 9, 9, 0, 0, 1, 0, 7, 7, 0, 0, 1, 0, 5, 0, 0, 1, 0xB7};
  // Covers every split of the 21 bytes, including an empty first or second part. A cut at 8 leaves
  // 0 0 in one append and 1 0 in the next, so the code is found only if the scanner carries bytes
  // over.
  for (size_t Cut = 0; Cut <= Payload.size(); ++Cut) {
    auto W = DecoderWrapper::open(4096);
    ASSERT_TRUE(W);
    ASSERT_TRUE(W->append(Payload.data(), Cut));
    ASSERT_TRUE(W->append(Payload.data() + Cut, Payload.size() - Cut));
    EXPECT_EQ(W->held(), 3) << "cut at " << Cut;
    EXPECT_EQ(W->unread(), Payload.size());
    EXPECT_TRUE(W->endStream());
    EXPECT_EQ(W->held(), 3) << "a stream that ended with its end code gets no second one";
  }
  auto W = DecoderWrapper::open(64);
  ASSERT_TRUE(W);
  const std::vector<uint8_t> Open = {0, 0, 1, 0, 1, 2, 3};
  ASSERT_TRUE(W->append(Open.data(), Open.size()));
  EXPECT_TRUE(W->endStream());
  // One for the picture start code and one for the end code that endStream added.
  EXPECT_EQ(W->held(), 2);
  EXPECT_EQ(W->unread(), Open.size() + 4);
  // Guard bytes lie beyond the requested capacity and take nothing from it: 64 - 7 - 4 leaves 53.
  EXPECT_EQ(W->room(), 64 - Open.size() - 4);
  // One byte more than fits, 54 against 53. Nothing has been read yet, so moving the unread bytes
  // to the start cannot make room either.
  const std::vector<uint8_t> TooMuch(W->room() + 1, 0xAA);
  EXPECT_FALSE(W->append(TooMuch.data(), TooMuch.size()));
  EXPECT_EQ(W->unread(), Open.size() + 4) << "all or nothing";
}

}  // namespace
