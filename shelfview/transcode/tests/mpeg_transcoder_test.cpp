// The conversion wrapper over a stand-in transcoder that records what it is
// handed and answers as a test tells it: which blocks reach the transcoder
// and with which continuation, the target and options it is set up with,
// the scene-change marks and error reports it turns out, the version check,
// and the calls it refuses out of order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing.h"
#include "shelfview/transcode/mpeg_transcoder.h"
#include "tools/testing/temp_machine_root.h"

namespace shelfview {
namespace {

// What the stand-in was handed and what it answers next.
struct Fake {
  // The defaults describe a transcoder that works: the version check accepts 2, the start succeeds
  // and one look makes the streams known. A test then changes only the answers it is about.
  int32_t Version = 2;
  int32_t InitResult = 0;
  int InitCalls = 0, InitValCalls = 0, ExitCalls = 0, FineCalls = 0;
  // GetInfo: after this many calls the streams become known; its result.
  int KnownAfter = 1;
  int32_t InfoResult = 0;
  std::vector<std::string> InfoBlocks;         // first bytes of each block given
  std::vector<std::string> InfoContinuations;  // first bytes of its continuation
  // SetMethod: copies of what it was given.
  int MethodCalls = 0;
  VideoStreamInfo TargetVideo{};
  AudioStreamInfo TargetAudio{};
  // No valid selection is -1, so a later check for index 0 also shows that SetMethod ran.
  int32_t TargetSelectedVideo = -1, TargetSelectedAudio = -1;
  int32_t SourceSelectedVideo = -1, SourceSelectedAudio = -1;
  // All 21 words are copied from the options, so a test can also check the ones that must stay
  // zero.
  uint32_t VideoOptions[21]{};
  uint32_t AudioOptions[5]{};
  // Input and LastInput.
  std::vector<std::string> InputBlocks, InputContinuations;
  std::vector<uint32_t> InputCounts;
  int32_t InputResult = 0;
  int LastInputCalls = 0;
  // Starts at all ones so that a recorded 0, an empty last block, differs from no call at all.
  uint32_t LastInputCount = 0xFFFFFFFF;
  // Output: the next result, bytes and scene-change list.
  int OutputCalls = 0;
  int32_t OutputResult = 2;
  std::vector<uint8_t> OutputBytes;
  std::vector<uint32_t> Scenes;
  int32_t ErrorCategory = 32, ErrorPosition = 77;
  int ErrorInfoCalls = 0;
};
// The lambdas in kFakeCalls capture nothing, so they reach the running test's state through this
// pointer. SetUp and TearDown set and clear it, so a wrapper must not outlive the test body:
// closing its handle goes through F.
Fake *F = nullptr;
TranscodeHandle *const kFakeHandle = reinterpret_cast<TranscodeHandle *>(0x1000);

// Returns up to 8 bytes from the read position, just the length of a name such as "blk00012". A
// null buffer and an empty one both give "", so a test cannot tell a missing continuation from an
// empty one.
std::string head(const TranscodeInBuffer *B) {
  if (!B || !B->nBytesLeft)
    return "";
  return std::string(reinterpret_cast<const char *>(B->pRead), std::min<uint32_t>(B->nBytesLeft, 8));
}

// Marks the whole block as used by moving the read pointer to its end. Names and counts must be
// recorded before this runs, since head would find no bytes afterwards.
void consume(TranscodeInBuffer *B) {
  B->pRead += B->nBytesLeft;
  B->nBytesLeft = 0;
}

// The entries are matched to the fields of TranscoderCalls by position, so their order must follow
// that struct.
const TranscoderCalls kFakeCalls{
    [](int32_t *V) { *V = F->Version; return 1; },
    [](TranscodeHandle **Out) {
      ++F->InitCalls;
      // The handle is written only on success; a failed start leaves the caller's pointer as it
      // was.
      if (F->InitResult == 0)
        *Out = kFakeHandle;
      return F->InitResult;
    },
    [](TranscodeHandle *) { ++F->InitValCalls; return 0; },
    [](SystemStreamInfo *Info, TranscodeInBuffer *B, TranscodeHandle *) {
      F->InfoBlocks.push_back(head(B));
      F->InfoContinuations.push_back(head(B->pContinuation));
      consume(B);
      // The block just recorded counts too. With KnownAfter = 3 the third look finds the streams,
      // which is the fourth Init call, because each block waits for its successor.
      if (int(F->InfoBlocks.size()) >= F->KnownAfter) {
        Info->nStreamCount = 2;
        Info->nVideoCount = Info->nAudioCount = 1;
        // The caller provides the entries that pVideo[0] and pAudio[0] point to; this call only
        // fills them in.
        Info->pVideo[0]->nFirstTimeStamp = 3600;
        Info->pAudio[0]->nFirstTimeStamp = 3000;
      }
      return F->InfoResult;
    },
    [](SystemStreamInfo *Source, TranscodeTarget *Target, TranscodeOptions *O, TranscodeHandle *) {
      ++F->MethodCalls;
      // Copied by value at the selected index, so the test can look at the target after the call
      // without relying on how long the wrapper keeps it. The index must already be valid here.
      F->TargetVideo = *Target->pVideo[Target->nSelectedVideo];
      F->TargetAudio = *Target->pAudio[Target->nSelectedAudio];
      F->TargetSelectedVideo = Target->nSelectedVideo;
      F->TargetSelectedAudio = Target->nSelectedAudio;
      F->SourceSelectedVideo = Source->nSelectedVideo;
      F->SourceSelectedAudio = Source->nSelectedAudio;
      std::memcpy(F->VideoOptions, O->pVideo, sizeof F->VideoOptions);
      std::memcpy(F->AudioOptions, O->pAudio, sizeof F->AudioOptions);
      return 0;
    },
    [](TranscodeInBuffer *B, SystemStreamInfo *, TranscodeHandle *) {
      F->InputBlocks.push_back(head(B));
      F->InputContinuations.push_back(head(B->pContinuation));
      F->InputCounts.push_back(B->nBytesLeft);
      consume(B);
      return F->InputResult;
    },
    [](TranscodeInBuffer *B, SystemStreamInfo *, TranscodeHandle *) {
      ++F->LastInputCalls;
      F->LastInputCount = B->nBytesLeft;
      return 0;
    },
    [](TranscodeOutBuffer *Out, TranscodeHandle *) {
      ++F->OutputCalls;
      // Static because the caller reads the bytes through pStart after this function has returned.
      // They last until the next Output call replaces them.
      static std::vector<uint8_t> Held;
      Held = F->OutputBytes;
      Out->pStart = Out->pWrite = Held.data();
      Out->nBytes = uint32_t(Held.size());
      return F->OutputResult;
    },
    [](uint32_t **Entries, uint32_t *PackBytes, TranscodeHandle *) {
      // Without scenes both outputs stay unwritten and the count is 0. Otherwise the list is given
      // on every call until the test changes it, even when the call has no bytes.
      if (F->Scenes.empty())
        return 0;
      *Entries = F->Scenes.data();
      *PackBytes = kTranscodePackBytes;
      return int32_t(F->Scenes.size());
    },
    [](int32_t *Category, int32_t *Position, TranscodeHandle *) {
      ++F->ErrorInfoCalls;
      *Category = F->ErrorCategory;
      *Position = F->ErrorPosition;
      return 1;
    },
    [](TranscodeHandle *) { ++F->ExitCalls; return 0; },
    [] { ++F->FineCalls; return 0; },
};

// A block whose first bytes name it ("blk00001" ...).
std::vector<uint8_t> block(int N, size_t Size = 2048) {
  // Every byte is N cut to 8 bits, then the name overwrites the first 8, or fewer in a smaller
  // block. The terminator that snprintf adds is not copied.
  std::vector<uint8_t> B(Size, uint8_t(N));
  char Name[16];
  std::snprintf(Name, sizeof Name, "blk%05d", N);
  std::memcpy(B.data(), Name, std::min<size_t>(8, Size));
  return B;
}

// Gives each test its own Fake and a 64 KiB output buffer, and drops message boxes left by earlier
// tests, since the decode error test counts them.
class MpegTranscoderTest : public ::testing::Test {
protected:
  void SetUp() override {
    F = &State;
    tavisk::kernel::resetMessageBoxes();
  }
  void TearDown() override { F = nullptr; }

  // The settings are functions, and each lambda holds its own copy of the value, so they stay
  // valid after this method returns.
  TranscoderSettings settings(std::string GopText = "", bool Show = false) {
    TranscoderSettings S;
    S.GopLimitText = [GopText] { return GopText; };
    S.ShowErrorInfo = [Show] { return Show; };
    return S;
  }
  // Probes with two blocks (streams known after the second Init call).
  void setUp(CMpegTranscoder &T, uint32_t Lines625 = 0) {
    // The block is a temporary that is gone after this statement, yet it is looked at only in the
    // next call, so this relies on the wrapper keeping its own copy. A failed ASSERT leaves just
    // this helper, not the test that called it.
    ASSERT_EQ(T.Init(block(1).data(), 2048, Lines625), 0);
    ASSERT_EQ(T.Init(block(2).data(), 2048, Lines625), 1);
  }

  Fake State;
  std::vector<uint8_t> Buffer = std::vector<uint8_t>(65536);
};

// Three looks take four blocks, as each is handed over only together with its successor: 1 with 2,
// 2 with 3, 3 with 4. The handle is made once, and the target has been set by the time Init
// returns 1. Block 3 has the full 64 KiB, so sizes are mixed as well.
TEST_F(MpegTranscoderTest, ProbingLooksAtEachBlockOnceItsSuccessorIsStored) {
  State.KnownAfter = 3;
  CMpegTranscoder T(settings(), kFakeCalls);
  EXPECT_EQ(T.Init(block(1).data(), 2048, 0), 0);
  EXPECT_TRUE(State.InfoBlocks.empty()) << "the first block is only stored";
  EXPECT_EQ(T.Init(block(2).data(), 2048, 0), 0);
  EXPECT_EQ(T.Init(block(3, 65536).data(), 65536, 0), 0);
  EXPECT_EQ(T.Init(block(4).data(), 2048, 0), 1);
  EXPECT_EQ(State.InitCalls, 1);
  EXPECT_EQ(State.InfoBlocks, (std::vector<std::string>{"blk00001", "blk00002", "blk00003"}));
  EXPECT_EQ(State.InfoContinuations, (std::vector<std::string>{"blk00002", "blk00003", "blk00004"}));
  EXPECT_EQ(State.InitValCalls, 1);
  EXPECT_EQ(State.MethodCalls, 1);
  EXPECT_EQ(State.SourceSelectedVideo, 0);
  EXPECT_EQ(State.SourceSelectedAudio, 0);
  EXPECT_EQ(T.lastError(), "");
}

// A source that ends before its streams are known can be flushed with an
// empty block: the last real block is then looked at.
TEST_F(MpegTranscoderTest, AnEmptyBlockLetsTheLastBlockBeLookedAt) {
  CMpegTranscoder T(settings(), kFakeCalls);
  EXPECT_EQ(T.Init(block(1).data(), 2048, 0), 0);
  // The empty block counts as the successor of block 1, which can then be looked at; with
  // KnownAfter at 1 that is enough to finish the set-up.
  EXPECT_EQ(T.Init(nullptr, 0, 0), 1);
  EXPECT_EQ(State.InfoBlocks, (std::vector<std::string>{"blk00001"}));
}

// The first three fields are what the wrapper is given, the rest what the target and options must
// then hold. The cases fill them by position.
struct TargetCase {
  uint32_t Lines625;
  const char *GopText;
  uint32_t Width;
  int32_t Gop, LineStandard, RateCode, OptionA, OptionB;
};

TEST_F(MpegTranscoderTest, TheTargetFollowsLinesWidthAndGroupLengthText) {
  const TargetCase Cases[] = {
      {1, "", 720, 15, 1, 3, 2, 1},    // 625 lines: 15 pictures, rate code 3
      {0, "", 720, 18, 2, 4, 2, 1},    // 525 lines: 18 pictures, rate code 4
      {0, "12", 720, 12, 2, 4, 2, 1},  // the setting's number replaces the default
      {1, "abc", 720, 0, 1, 3, 2, 1},  // no number: 0, the transcoder's default
      {0, "", 480, 18, 2, 4, 4, 3},    // another width changes the option pair
      {1, "", 352, 15, 1, 3, 4, 3},
  };
  for (const TargetCase &C : Cases) {
    SCOPED_TRACE(std::string("lines625 ") + std::to_string(C.Lines625) + " gop '" + C.GopText + "' width " +
                 std::to_string(C.Width));
    // Assigning in place clears the counts and copies of the previous case while F keeps pointing
    // at the same object.
    State = Fake{};
    CMpegTranscoder T(settings(C.GopText), kFakeCalls);
    // The width must be set before the probing, because SetMethod already runs inside setUp, in
    // the Init call that finds the streams.
    T.SetSourceWidth(C.Width);
    setUp(T, C.Lines625);
    const VideoStreamInfo &V = State.TargetVideo;
    EXPECT_EQ(V.nStreamId, 0xE0);
    EXPECT_EQ(V.nKind, 0);
    EXPECT_EQ(V.nGopLength, C.Gop);
    EXPECT_EQ(V.nLineStandard, C.LineStandard);
    EXPECT_EQ(V.nFrameRateCode, C.RateCode);
    const AudioStreamInfo &A = State.TargetAudio;
    EXPECT_EQ(A.nStreamId, 0xC0);
    EXPECT_EQ(A.nLayer, 1);
    EXPECT_EQ(A.nFrequencyIndex, 0);
    EXPECT_EQ(A.nMode, 2);
    EXPECT_EQ(State.TargetSelectedVideo, 0);
    EXPECT_EQ(State.TargetSelectedAudio, 0);
    // Words 7 and 8 hold the pair that depends on the width: 2 and 1 for 720, 4 and 3 for 480 and
    // 352. Words 9 and 10 are the same in all cases, and the ten not listed are zero by aggregate
    // initialisation.
    const uint32_t Words[21] = {0, 0, 0, 0, 0, 0, 0, uint32_t(C.OptionA), uint32_t(C.OptionB), 2, 1};
    EXPECT_EQ(std::memcmp(State.VideoOptions, Words, sizeof Words), 0);
    const uint32_t NoWords[5] = {};
    EXPECT_EQ(std::memcmp(State.AudioOptions, NoWords, sizeof NoWords), 0);
  }
}

TEST_F(MpegTranscoderTest, EachInputBlockReachesTheTranscoderWithItsSuccessorAsContinuation) {
  CMpegTranscoder T(settings(), kFakeCalls);
  setUp(T);
  EXPECT_EQ(T.Input(block(11, 65536).data(), 65536), CMpegTranscoder::Stored);
  EXPECT_TRUE(State.InputBlocks.empty());
  // Set before block 12 is given, since that call hands over block 11 and returns the result for
  // it. Input therefore always answers for the block before the one it receives.
  State.InputResult = 1;
  EXPECT_EQ(T.Input(block(12, 65536).data(), 65536), 1);
  State.InputResult = 0;
  // The vector has 2048 bytes but only 100 are declared, and this is the count that LastInput must
  // hand over below.
  EXPECT_EQ(T.Input(block(13).data(), 100), 0);
  EXPECT_EQ(State.InputBlocks, (std::vector<std::string>{"blk00011", "blk00012"}));
  EXPECT_EQ(State.InputContinuations, (std::vector<std::string>{"blk00012", "blk00013"}));
  EXPECT_EQ(State.InputCounts, (std::vector<uint32_t>{65536, 65536}));
  EXPECT_EQ(T.LastInput(), 0);
  EXPECT_EQ(State.LastInputCount, 100u) << "the block stored last";
}

// Right after set-up no block of the conversion is stored yet; the blocks
// still hold probing data, which must not be converted.
TEST_F(MpegTranscoderTest, LastInputRightAfterSetUpHandsAnEmptyBlock) {
  State.KnownAfter = 2;
  CMpegTranscoder T(settings(), kFakeCalls);
  EXPECT_EQ(T.Init(block(1).data(), 2048, 0), 0);
  EXPECT_EQ(T.Init(block(2).data(), 2048, 0), 0);
  EXPECT_EQ(T.Init(block(3).data(), 2048, 0), 1);  // block 3 stored, never looked at
  // Block 3 is still stored with its 2048 bytes, so that count would mean probing data went into
  // the conversion. As the recorded count starts at all ones, 0 shows that the call was made with
  // an empty block.
  EXPECT_EQ(T.LastInput(), 0);
  EXPECT_EQ(State.LastInputCount, 0u);
}

TEST_F(MpegTranscoderTest, OutputCopiesTheBytesAndMarksTheFirstSceneChange) {
  CMpegTranscoder T(settings(), kFakeCalls);
  setUp(T);
  State.OutputBytes.assign(3 * kTranscodePackBytes, 0x5A);
  // Scene entries are pack numbers counted over the whole output, not within one call: 31 gives
  // byte 31 * 2324 = 72044, although this call hands out only 6972 bytes. The second entry, 33, is
  // not reported.
  State.Scenes = {31, 33};
  int32_t Length = 65536;
  // Filled with values that do not belong to the result, so the checks show that Output overwrites
  // both fields.
  SceneChangeMark Mark{7, 7};
  EXPECT_EQ(T.Output(Buffer.data(), &Length, &Mark), 2);
  EXPECT_EQ(Length, int32_t(3 * kTranscodePackBytes));
  EXPECT_EQ(Buffer[0], 0x5A);
  EXPECT_EQ(Buffer[Length - 1], 0x5A);
  EXPECT_EQ(Mark.bSceneChange, 1);
  EXPECT_EQ(Mark.nPosition, 31u * 2324u);

  // A list past 32 bits of position keeps its 64-bit product.
  State.Scenes = {2000000};
  // Length carries the room in and the byte count out, so it is set back before each call; the
  // 6972 left from the last one would be refused as too small.
  EXPECT_EQ(T.Output(Buffer.data(), &(Length = 65536), &Mark), 2);
  // The product is 4648000000, above the 4294967295 that 32 bits can hold; cut to 32 bits it would
  // come out as 353032704.
  EXPECT_EQ(Mark.nPosition, 2000000ull * 2324ull);

  State.Scenes.clear();
  EXPECT_EQ(T.Output(Buffer.data(), &(Length = 65536), &Mark), 2);
  EXPECT_EQ(Mark.bSceneChange, 0);
}

// The transcoder keeps its list until it hands out bytes again; a call that
// hands out none must not mark the same scene change a second time.
TEST_F(MpegTranscoderTest, ACallWithoutBytesMarksNoSceneChange) {
  CMpegTranscoder T(settings(), kFakeCalls);
  setUp(T);
  State.OutputBytes.assign(kTranscodePackBytes, 1);
  State.Scenes = {5};
  int32_t Length = 65536;
  SceneChangeMark Mark{};
  EXPECT_EQ(T.Output(Buffer.data(), &Length, &Mark), 2);
  EXPECT_EQ(Mark.bSceneChange, 1);
  // Only the bytes are taken away. The list still holds 5, so the cleared mark must come from the
  // wrapper noticing that the call gave no bytes.
  State.OutputBytes.clear();
  State.OutputResult = 0;
  EXPECT_EQ(T.Output(Buffer.data(), &(Length = 65536), &Mark), 0);
  EXPECT_EQ(Length, 0);
  EXPECT_EQ(Mark.bSceneChange, 0);
}

TEST_F(MpegTranscoderTest, ABufferUnder64KiBIsRefusedWithoutCallingTheTranscoder) {
  CMpegTranscoder T(settings(), kFakeCalls);
  setUp(T);
  int32_t Length = 65535;
  SceneChangeMark Mark{};
  EXPECT_EQ(T.Output(Buffer.data(), &Length, &Mark), CMpegTranscoder::SmallBuffer);
  EXPECT_EQ(Length, 0);
  EXPECT_EQ(State.OutputCalls, 0);
}

// A decode error is returned as 1 with its bytes, and the conversion may go on. The error details
// are fetched in every case, also when no box is to be shown; the setting decides only about the
// box.
TEST_F(MpegTranscoderTest, ADecodeErrorGoesOnAndIsShownOnlyWhenAsked) {
  struct Case {
    int32_t Category;
    bool Show;
    const char *Text;  // nullptr: no box
  };
  const Case Cases[] = {
      {32, false, nullptr},
      {16, true, "Detect Syntax Error:Audio decode(pos:77)"},
      {32, true, "Detect Syntax Error:Video decode(pos:77)"},
      {48, true, "Detect Syntax Error:System demultiplex(pos:77)"},
      {64, true, "Detect Syntax Error:Audio encode(pos:77)"},
      {80, true, "Detect Syntax Error:Video encode(pos:77)"},
      {96, true, "Detect Syntax Error:System multiplex(pos:77)"},
      {40, true, "Detect Syntax Error:\?\?\?(pos:77)"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Category);
    State = Fake{};
    State.OutputResult = TRANSCODE_DECODE_ERROR;
    State.ErrorCategory = C.Category;
    State.OutputBytes.assign(kTranscodePackBytes, 3);
    CMpegTranscoder T(settings("", C.Show), kFakeCalls);
    setUp(T);
    int32_t Length = 65536;
    SceneChangeMark Mark{};
    EXPECT_EQ(T.Output(Buffer.data(), &Length, &Mark), 1);
    EXPECT_EQ(Length, int32_t(kTranscodePackBytes)) << "the bytes of the call are kept";
    EXPECT_EQ(State.ErrorInfoCalls, 1);
    // Taking the boxes must also empty the list, since each later case expects exactly one.
    const auto Shown = tavisk::kernel::takeShownMessageBoxes();
    if (!C.Text) {
      EXPECT_TRUE(Shown.empty());
      continue;
    }
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Text, C.Text);
    // The type holds the buttons and the icon in separate bit groups, so each is masked out and
    // compared by itself.
    EXPECT_EQ(Shown[0].Type & MB_TYPEMASK, MB_OK);
    EXPECT_EQ(Shown[0].Type & MB_ICONMASK, MB_ICONINFORMATION);
  }
}

TEST_F(MpegTranscoderTest, TheVersionCheckRefusesAnyVersionButTwo) {
  for (int32_t Version : {0, 1, 3}) {
    State.Version = Version;
    EXPECT_FALSE(CheckTranscoderVersion(kFakeCalls)) << Version;
  }
  State.Version = 2;
  EXPECT_TRUE(CheckTranscoderVersion(kFakeCalls));
  // Called without a table, the check asks the library that is linked in, so this line does not
  // depend on State.
  EXPECT_TRUE(CheckTranscoderVersion()) << "the suite's own transcoder";
}

// Each wrapper has its own scope so that its destructor has run before the counts are read. The
// first never calls Init and has no handle to close; for the second, one Init call that merely
// stores a block is enough to make the handle.
TEST_F(MpegTranscoderTest, TheHandleIsClosedOnceAndOnlyWhenItWasMade) {
  {
    CMpegTranscoder T(settings(), kFakeCalls);
  }
  EXPECT_EQ(State.ExitCalls, 0);
  {
    CMpegTranscoder T(settings(), kFakeCalls);
    EXPECT_EQ(T.Init(block(1).data(), 2048, 0), 0);
  }
  EXPECT_EQ(State.ExitCalls, 1);
  EXPECT_EQ(State.FineCalls, 1);
}

// A failed start is not turned into Refused on the second try: a caller that asks again still gets
// -1, and the reason stays readable in lastError.
TEST_F(MpegTranscoderTest, ATranscoderThatCannotStartGivesMinusOneEveryTime) {
  State.InitResult = -1;
  CMpegTranscoder T(settings(), kFakeCalls);
  EXPECT_EQ(T.Init(block(1).data(), 2048, 0), -1);
  EXPECT_EQ(T.Init(block(1).data(), 2048, 0), -1);
  EXPECT_FALSE(T.lastError().empty());
  int32_t Length = 65536;
  // The mark may be null; the refusal must not write through it.
  EXPECT_EQ(T.Output(Buffer.data(), &Length, nullptr), CMpegTranscoder::Refused);
}

// A source the transcoder cannot parse ends the probing at once, instead of
// asking for the whole source.
TEST_F(MpegTranscoderTest, AnUnreadableSourceEndsTheProbing) {
  // With 100 looks needed the streams stay unknown, so the end of the probing can come only from
  // the non-zero result of GetInfo.
  State.KnownAfter = 100;
  State.InfoResult = 4;
  CMpegTranscoder T(settings(), kFakeCalls);
  EXPECT_EQ(T.Init(block(1).data(), 2048, 0), 0);
  EXPECT_EQ(T.Init(block(2).data(), 2048, 0), CMpegTranscoder::NoTranscoder);
  EXPECT_NE(T.lastError().find("cannot read"), std::string::npos) << T.lastError();
  // After the failure a further block is refused without another look, which is why the count of
  // looks stays at 1.
  EXPECT_EQ(T.Init(block(3).data(), 2048, 0), CMpegTranscoder::Refused);
  EXPECT_EQ(State.InfoBlocks.size(), 1u);
}

// Calls out of order are refused with a reason and reach no transcoder call
// that would work on a missing handle or on data that is no longer wanted.
TEST_F(MpegTranscoderTest, CallsOutOfOrderAreRefusedWithAReason) {
  int32_t Length = 65536;
  // Both values are non-zero on purpose, as is Length, to show that a refused Output clears them
  // instead of leaving old results for the caller.
  SceneChangeMark Mark{1, 9};
  {
    CMpegTranscoder T(settings(), kFakeCalls);
    EXPECT_EQ(T.Output(Buffer.data(), &Length, &Mark), CMpegTranscoder::Refused) << "output without set-up";
    EXPECT_EQ(Length, 0);
    EXPECT_EQ(Mark.bSceneChange, 0);
    EXPECT_NE(T.lastError().find("before the transcoder is set up"), std::string::npos);
    EXPECT_EQ(T.Input(block(1).data(), 10), CMpegTranscoder::Refused);
    EXPECT_EQ(T.LastInput(), CMpegTranscoder::Refused);
    // The length is one over the limit, while the vector behind it has only 2048 bytes, so the
    // refusal must come before anything is copied. It also comes before the handle is made, as the
    // InitCalls check shows.
    EXPECT_EQ(T.Init(block(1).data(), 65537, 0), CMpegTranscoder::Refused) << "a block over 64 KiB";
    EXPECT_EQ(State.InitCalls, 0);
  }
  {
    CMpegTranscoder T(settings(), kFakeCalls);
    setUp(T);
    EXPECT_EQ(T.Init(block(3).data(), 10, 0), CMpegTranscoder::Refused) << "set-up twice";
    EXPECT_EQ(T.Input(block(3).data(), 65537), CMpegTranscoder::Refused);
    // The two refusals above leave the wrapper usable: this block is stored as the first of the
    // conversion.
    EXPECT_EQ(T.Input(block(3).data(), 10), CMpegTranscoder::Stored);
    EXPECT_EQ(T.LastInput(), 0);
    EXPECT_EQ(T.Input(block(4).data(), 10), CMpegTranscoder::Refused) << "input after the last input";
    EXPECT_NE(T.lastError().find("after the last input"), std::string::npos);
    EXPECT_EQ(T.LastInput(), CMpegTranscoder::Refused);
    EXPECT_EQ(State.LastInputCalls, 1);
    // The only stored block went out through LastInput, so the ordinary Input call was never
    // reached.
    EXPECT_TRUE(State.InputBlocks.empty());
    // Output after the last input is the normal ending.
    State.OutputResult = TRANSCODE_FINISHED;
    EXPECT_EQ(T.Output(Buffer.data(), &(Length = 65536), &Mark), TRANSCODE_FINISHED);
  }
  {
    // A failed conversion hands nothing more to the transcoder.
    State = Fake{};
    CMpegTranscoder T(settings(), kFakeCalls);
    setUp(T);
    State.OutputResult = TRANSCODE_FAILED;
    EXPECT_EQ(T.Output(Buffer.data(), &(Length = 65536), &Mark), TRANSCODE_FAILED);
    EXPECT_EQ(T.Input(block(3).data(), 10), CMpegTranscoder::Refused);
    EXPECT_EQ(T.Output(Buffer.data(), &(Length = 65536), &Mark), CMpegTranscoder::Refused);
    EXPECT_EQ(State.OutputCalls, 1);
  }
}

TEST_F(MpegTranscoderTest, MoreBytesThanTheBufferHoldsFailInsteadOfOverrunningIt) {
  CMpegTranscoder T(settings(), kFakeCalls);
  setUp(T);
  State.OutputBytes.assign(65537, 1);
  int32_t Length = 65536;
  EXPECT_EQ(T.Output(Buffer.data(), &Length, nullptr), TRANSCODE_FAILED);
  EXPECT_EQ(Length, 0);
}

class ExplorerTranscoderSettings : public tavisk::testing::TempMachineRoot {};

// The settings object is made before the registry value exists and still returns "12" afterwards,
// so the text must be read at each call and not kept from the start.
TEST_F(ExplorerTranscoderSettings, TheSuitesGroupLengthValueIsRead) {
  TranscoderSettings S = explorerTranscoderSettings();
  EXPECT_EQ(S.GopLimitText(), "") << "no value";
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk\\Transcoder", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  const char Value[] = "12";
  // The size is 3, two digits and the terminating null, since the size of REG_SZ data includes the
  // terminator.
  RegSetValueEx(Key, "GOPLimit", 0, REG_SZ, reinterpret_cast<const BYTE *>(Value), sizeof Value);
  RegCloseKey(Key);
  EXPECT_EQ(S.GopLimitText(), "12");
  EXPECT_FALSE(S.ShowErrorInfo()) << "no application, no profile";
  EXPECT_EQ(defaultTranscoderSettings().GopLimitText(), "") << "the converter's setting is always empty";
}

} // namespace
} // namespace shelfview
