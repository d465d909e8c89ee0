// The exports: states and result words, what set-param derives, the
// pipeline's timing, picture types and GOPs, the picture-info rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "codec/mvenc/context.h"
#include "codec/mvenc/stages.h"
#include "harness.h"

using namespace mvenc;
using namespace mvenc_test;

namespace {

// Drives the encoder through its exported calls and checks result words, derived values, picture
// order and the bytes of the stream. Some tests hold an Encoder, feed it picture by picture and
// look into the context behind the handle; others run a whole encode through the harness and
// examine the stream and its picture rows. The calls depend on each other: set-param supplies the
// ring and the size of the output buffer that feeding needs, and finalise has to come before exit.
// Tests create their own encoders, so none relies on what another left behind.
constexpr uint32_t kStateError = MVENC_E_STATE | MVENC_SEVERITY_ERROR;  // 65637

// Owns one encoder handle together with its parameter record and output buffer, and takes the
// handle down in whichever state a test leaves it.
struct Encoder {
  HMVENC H = nullptr;
  MvencParam P = {};
  std::vector<uint8_t> Out;
  // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be used
  // in a constructor.
  explicit Encoder(int CodePath = 0) { EXPECT_EQ(iInitCorvaneMpegEncoderQvxo(CodePath, &H), 0u); }
  // State 1 is a handle without parameters set, which can exit at once; from any other state
  // finalise must run first, as exit refuses. A test that has ended the handle itself sets H to
  // null.
  ~Encoder() {
    if (!H)
      return;
    if (H->State != 1)
      iFinalizeCorvaneMpegEncoderQvxo(H);
    iExitCorvaneMpegEncoderQvxo(&H);
  }
  // Works on a copy of the record, since the call writes its out fields there and feed reads them
  // later. The buffer is sized only if the call did not fail; a mere warning still counts as set
  // up.
  uint32_t set(const MvencParam &Param) {
    P = Param;
    uint32_t R = iSetParamCorvaneMpegEncoderQvxo(&P, H);
    if (!(R & MVENC_SEVERITY_ERROR))
      Out.assign(size_t(P.iOutBufferSize) + 64, 0);
    return R;
  }
  // Writes picture N of the moving pattern into its ring slot and makes one encode call. Only luma
  // is copied, row by row, because the ring's stride can be wider than the picture: 736 against
  // 720. It needs a set call that succeeded.
  uint32_t feed(int N, bool Last = false, int32_t *Bytes = nullptr) {
    int32_t Count = 0;
    Picture Src = movingPattern(P.iWidth, P.iHeight, N);
    MvencFrameSlot &S = *P.pprFrameRing[N % P.iNumOfFrames];
    for (int R = 0; R < P.iHeight; ++R)
      std::memcpy(S.pucFrame + R * P.iLumaStride, Src.Data.data() + R * P.iWidth, size_t(P.iWidth));
    uint32_t Result = Last ? iLastEncodeCorvaneMpegEncoderQvxo(Out.data(), N, &Count, H)
                           : iEncodeCorvaneMpegEncoderQvxo(Out.data(), N, &Count, H);
    if (Bytes)
      *Bytes = Count;
    return Result;
  }
};

}  // namespace

// Walks one handle through its whole life and tries the calls that do not belong to each state. A
// refused call must leave the state alone, as the accepted calls after it show.
TEST(Lifecycle, CallsOutOfStateAreRefused) {
  Encoder E;
  int32_t Bytes;
  uint8_t Buf[16];
  EXPECT_EQ(iEncodeCorvaneMpegEncoderQvxo(Buf, 0, &Bytes, E.H), kStateError);
  EXPECT_EQ(iFinalizeCorvaneMpegEncoderQvxo(E.H), kStateError);
  EXPECT_EQ(iSetThumbnailBufferQvxo(Buf, E.H), kStateError);
  ASSERT_EQ(E.set(baseParam(352, 240, true, 1150000)), 0u);
  EXPECT_EQ(iSetParamCorvaneMpegEncoderQvxo(&E.P, E.H), kStateError);
  // Exit clears the handle it is given, so a copy shows both outcomes: kept when refused, null
  // when done.
  HMVENC Copy = E.H;
  EXPECT_EQ(iExitCorvaneMpegEncoderQvxo(&Copy), kStateError);  // state 2: kept
  EXPECT_EQ(Copy, E.H);
  EXPECT_EQ(E.feed(0, true), 0u);
  EXPECT_EQ(E.feed(1), kStateError);  // after the last picture
  EXPECT_EQ(iFinalizeCorvaneMpegEncoderQvxo(E.H), 0u);
  EXPECT_EQ(iExitCorvaneMpegEncoderQvxo(&Copy), 0u);
  EXPECT_EQ(Copy, nullptr);
  // The context is gone through the copy. Without this the destructor would finalise and exit it a
  // second time.
  E.H = nullptr;
  // A null handle gives finalise the allocation error, 65536 + 20101, while exit below accepts a
  // handle that is already null.
  EXPECT_EQ(iFinalizeCorvaneMpegEncoderQvxo(nullptr), MVENC_E_ALLOC | MVENC_SEVERITY_ERROR);  // 85637
  HMVENC Null = nullptr;
  EXPECT_EQ(iExitCorvaneMpegEncoderQvxo(&Null), 0u);
}

TEST(Lifecycle, FailedSetParamLeavesStateTwoAndFinaliseRecovers) {
  Encoder E;
  MvencParam Bad = baseParam(720, 488, false, 6000000);
  Bad.iFormat = 0;
  // Format 0 needs a height divisible by 32, and 488 leaves 8.
  EXPECT_EQ(E.set(Bad), MVENC_E_PICTURE_SIZE | MVENC_SEVERITY_ERROR);
  EXPECT_EQ(E.H->State, 2);
  // Nothing was built to encode with: encoding is refused, not attempted.
  std::vector<uint8_t> Out(4096);
  int32_t Bytes = -1;
  EXPECT_EQ(iEncodeCorvaneMpegEncoderQvxo(Out.data(), 0, &Bytes, E.H), kStateError);
  EXPECT_EQ(iLastEncodeCorvaneMpegEncoderQvxo(Out.data(), 0, &Bytes, E.H), kStateError);
  EXPECT_EQ(E.H->State, 2);
  EXPECT_EQ(iFinalizeCorvaneMpegEncoderQvxo(E.H), 0u);
  // Set-param after finalise builds everything again for another size.
  EXPECT_EQ(E.set(baseParam(720, 480, false, 6000000)), 0u);
  // Only 19 pictures of 720x480 fit the 10000000 bytes, fewer than the 15 + 12 set aside, so the
  // depth falls back to N: 15 + 12 + 15 = 42.
  EXPECT_EQ(E.P.iNumOfFrames, 42);
  EXPECT_EQ(iFinalizeCorvaneMpegEncoderQvxo(E.H), 0u);
  EXPECT_EQ(E.set(baseParam(352, 240, false, 4000000)), 0u);
  EXPECT_EQ(E.P.iNumOfFrames, 78);
}

// Calls the adjustment directly, without an encoder. The format value 8 carries the long-GOP flag
// and 0 does not. In the fourth row the maximum starts at 21 and goes down to 19, N goes up to 16,
// and as closed GOPs have one fixed length the maximum ends at 16 too.
TEST(SetParam, GopAdjustment) {
  struct Case {
    int N, M, MaxN;
    bool Closed;
    int Frc, Format;
    int WantN, WantMaxN, WantL;
  } Cases[] = {
      {15, 3, 0, false, 3, 8, 15, 15, 6}, {15, 3, 0, false, 3, 0, 15, 21, 6},
      {15, 3, 0, true, 3, 8, 13, 13, 7},  {15, 3, 0, true, 3, 0, 16, 16, 7},
      {12, 3, 0, false, 4, 0, 12, 18, 6}, {0, 1, 0, false, 4, 0, 15, 21, 6},
      {15, 3, 40, false, 4, 0, 15, 18, 6},
  };
  for (const Case &C : Cases) {
    GopShape S = adjustGop(C.N, C.M, C.MaxN, C.Closed, C.Frc, C.Format);
    EXPECT_EQ(S.N, C.WantN) << C.N << "/" << C.M << " closed " << C.Closed << " format " << C.Format;
    EXPECT_EQ(S.MaxN, C.WantMaxN) << C.N << "/" << C.M << " closed " << C.Closed << " format " << C.Format;
    EXPECT_EQ(S.L, C.WantL);
  }
}

// Each row edits a valid 352x240 MPEG-1 record or replaces it, and names the expected code. A 0
// means exactly 0, so a warning fails the row as well.
TEST(SetParam, ChecksAndDerivedValues) {
  struct Case {
    const char *What;
    void (*Edit)(MvencParam &);
    uint32_t Result;
  } Cases[] = {
      {"720x480 interlaced", [](MvencParam &P) { P = baseParam(720, 480, false, 6000000); }, 0},
      {"720x488 interlaced", [](MvencParam &P) { P = baseParam(720, 488, false, 6000000); P.iFormat = 0; },
       MVENC_E_PICTURE_SIZE},
      {"MPEG-1 width not /16", [](MvencParam &P) { P = baseParam(360, 240, true, 1150000); }, MVENC_E_PICTURE_SIZE},
      {"drop frame 00:01:00:00", [](MvencParam &P) { P.iTcDropFrame = 1; P.iTcMinute = 1; }, MVENC_E_TIMECODE},
      {"drop frame 00:10:00:00", [](MvencParam &P) { P.iTcDropFrame = 1; P.iTcMinute = 10; }, 0},
      {"picture 30 at 29.97", [](MvencParam &P) { P.iTcPicture = 30; }, MVENC_E_TIMECODE},
      {"hour 24", [](MvencParam &P) { P.iTcHour = 24; }, MVENC_E_TIMECODE},
      {"closed GOPs with M 1", [](MvencParam &P) { P.iGopM = 1; P.iGopFlags = MVENC_GOP_CLOSED; }, MVENC_E_GOP},
      {"M 0", [](MvencParam &P) { P.iGopM = 0; }, MVENC_E_GOP},
      {"four matrix sets", [](MvencParam &P) { P.iNumOfQmatrix = 4; }, MVENC_E_QMATRIX_SETS},
      {"intra Y set 2 of 2", [](MvencParam &P) { P.iIntraYQmatrix = 2; }, MVENC_E_QMATRIX_SETS},
      {"non-intra Y set 3 of 3", [](MvencParam &P) { P.iNumOfQmatrix = 3; P.iNonIntraYQmatrix = 3; },
       MVENC_E_QMATRIX_SETS},
      {"intra C set 1000", [](MvencParam &P) { P.iIntraCQmatrix = 1000; }, MVENC_E_QMATRIX_SETS},
      {"non-intra C set -1", [](MvencParam &P) { P.iNonIntraCQmatrix = -1; }, MVENC_E_QMATRIX_SETS},
      {"intra Y set 2 of 3", [](MvencParam &P) { P.iNumOfQmatrix = 3; P.iIntraYQmatrix = 2; }, 0},
      {"frame rate code 9", [](MvencParam &P) { P.iFrameRateCode = 9; }, MVENC_E_PARAMETER_SYNTAX},
      {"bit rate 0", [](MvencParam &P) { P.iBitRate = 0; }, MVENC_E_PARAMETER_SYNTAX},
  };
  for (const Case &C : Cases) {
    // A new encoder for each row: a failed set-param leaves state 2, in which the next set-param
    // would be refused for its state and not for its values.
    Encoder E;
    MvencParam P = baseParam(352, 240, true, 1150000);
    C.Edit(P);
    uint32_t R = E.set(P);
    EXPECT_EQ(R, C.Result ? (C.Result | MVENC_SEVERITY_ERROR) : 0u) << C.What;
  }
  // Beyond the code, a refused matrix value leaves its field name and number in the context's
  // message.
  Encoder E;
  MvencParam P = baseParam(352, 240, true, 1150000);
  P.iNumOfQmatrix = 4;
  E.set(P);
  EXPECT_STREQ(E.H->Message, "iNumOfQmatrix = 4\n");
  Encoder F;
  P = baseParam(352, 240, true, 1150000);
  P.iNonIntraYQmatrix = 7;
  F.set(P);
  EXPECT_STREQ(F.H->Message, "iNonIntraYQmatrix = 7\n");
}

TEST(SetParam, OutFieldsAndSequenceValues) {
  Encoder E;
  MvencParam P = baseParam(720, 480, false, 6000000);
  // Rate and buffer size are fixed here because the expected output size depends on both, as well
  // as on the bit rate and the ring.
  P.iFrameRateCode = 3;
  P.iVbvBufferSize = 1835008;
  ASSERT_EQ(E.set(P), 0u);
  EXPECT_EQ(E.P.iNumOfFrames, 42);
  EXPECT_EQ(E.P.iOutBufferSize, 4468128);
  // 720 rounded up to a multiple of 32; the chrominance width 360 becomes 384 in the same way.
  EXPECT_EQ(E.P.iLumaStride, 736);
  EXPECT_EQ(E.P.iChromaStride, 384);
  EXPECT_EQ(E.P.prPictureInfo->iVbvBufferSize, 1835008);
  for (int I = 0; I < E.P.iNumOfFrames; ++I)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(E.P.pprFrameRing[I]->pucFrame) % 32, 0u);
  EXPECT_EQ(E.H->ConstrainedParameters, 0);

  Encoder Small;
  ASSERT_EQ(Small.set(baseParam(352, 240, true, 1150000)), 0u);
  EXPECT_EQ(Small.H->ConstrainedParameters, 1);
  EXPECT_EQ(Small.P.iNumOfFrames, 78);
  // The comparison holds, so 7 is expected. That is the default for MPEG-1 pictures with both
  // sides at least 192, and it does not depend on the size.
  EXPECT_EQ(Small.H->SearchRange[2], 352 / 14 + 8 > 0 ? 7 : 0);
}

// Stages 6-10 first run on tick R - C + 1 and then code one picture a tick;
// the last encode call codes everything still in the pipeline.
TEST(Pipeline, PicturesComeOutAfterTheFixedDelay) {
  Encoder E;
  ASSERT_EQ(E.set(baseParam(352, 240, true, 1150000)), 0u);
  // With a ring of 78 and M 3, First is 66 and Total 71. Calls 0 to 65 give no picture and calls
  // 66 to 69 one each, so the last call has to deliver the remaining 67.
  const int R = E.P.iNumOfFrames, C = 3 + 9, First = R - C;
  const int Total = First + 5;
  for (int N = 0; N < Total; ++N) {
    ASSERT_EQ(E.feed(N, N == Total - 1) & MVENC_SEVERITY_ERROR, 0u);
    int Got = E.P.prPictureInfo->iNumOfPictures;
    if (N < First)
      EXPECT_EQ(Got, 0) << N;
    else if (N < Total - 1)
      EXPECT_EQ(Got, 1) << N;
    else
      EXPECT_EQ(Got, Total - (Total - 1 - First)) << N;  // everything still in flight
  }
}

// A copy count makes one call enter several pictures. Two copies after picture 0 bring the input
// count to 3, and the copies carry the number of repeats still to come, 2 and then 1.
TEST(Pipeline, RepeatCountsFeedCopiesAndAreBounded) {
  Encoder E;
  ASSERT_EQ(E.set(baseParam(352, 240, true, 1150000)), 0u);
  E.P.pprFrameRing[0]->iCopiesAfter = 2;
  ASSERT_EQ(E.feed(0), 0u);
  EXPECT_EQ(E.H->InputCount, 3);
  EXPECT_EQ(E.H->Pic[1][kPwRepeatAfter], 2);
  EXPECT_EQ(E.H->Pic[2][kPwRepeatAfter], 1);
  EXPECT_EQ(E.H->Pic[1][kPwType], kTypeB);
  E.P.pprFrameRing[1]->iCopiesBefore = 5;
  E.P.pprFrameRing[1]->iCopiesAfter = 5;  // 10 > 3M
  EXPECT_EQ(E.feed(1), MVENC_E_COPIES | MVENC_SEVERITY_ERROR);
  // The count has not moved: the excessive request is refused before any of its pictures enters.
  EXPECT_EQ(E.H->InputCount, 3);
}

namespace {

// Codes the pictures in one run and returns one letter per picture, in display order, so position
// 18 of the string is display picture 18.
std::string typesOf(MvencParam P, int Frames) {
  EncodeResult R = encode(P, Frames, 0, 2, false);
  return displayTypes(R.Entries);
}

}  // namespace

TEST(PictureTypes, GopStructures) {
  // The last picture has no later anchor to refer to, so it becomes one itself: 36 pictures end in
  // PBP, with one B where two would normally stand.
  MvencParam Open = baseParam(352, 240, true, 1150000);
  // Open GOPs, maximum N + 6: the second GOP opens at display 18 (the P
  // after the first GOP's planned end becomes its I); the short stretch
  // before the last picture joins it instead of opening a third.
  EXPECT_EQ(typesOf(Open, 36), "IBBPBBPBBPBBPBBPBBIBBPBBPBBPBBPBBPBP");
  // Maximum N (25 pictures/s caps it at 15): the P at display 15 opens the
  // second GOP, the P at 30 the third.
  MvencParam Long = Open;
  Long.iFormat = 3 | MVENC_FORMAT_LONG_GOP;
  Long.iFrameRateCode = 3;
  EXPECT_EQ(typesOf(Long, 32), "IBBPBBPBBPBBPBBIBBPBBPBBPBBPBBIP");
  // Closed GOPs of 13: each ends with a P.
  MvencParam Closed = Open;
  Closed.iGopN = 13;
  Closed.iGopFlags = MVENC_GOP_CLOSED;
  Closed.iFormat = 3 | MVENC_FORMAT_LONG_GOP;
  EXPECT_EQ(typesOf(Closed, 28), "IBBPBBPBBPBBPIBBPBBPBBPBBPIP");
  MvencParam NoB = Open;
  NoB.iGopM = 1;
  EXPECT_EQ(typesOf(NoB, 8), "IPPPPPPP");
  MvencParam Intra = Open;
  Intra.iIntraOnly = 1;
  EXPECT_EQ(typesOf(Intra, 6), "IIIIII");
}

// Adds up the byte counts of the rows and checks that, put one after another, they cover the
// stream exactly. Offsets in a row count from the start of its own bytes, and a negative one means
// that the header is absent.
TEST(PictureInfo, RowsAccountForEveryByte) {
  MvencParam P = baseParam(352, 240, false, 4000000);
  P.iFormat = 1 | 4;  // sequence header before every GOP
  EncodeResult R = encode(P, 40, 0, 2, false);
  ASSERT_EQ(R.Entries.size(), 40u);
  int64_t Sum = 0;
  int Sequences = 0, Gops = 0;
  for (const MvencPictureEntry &E : R.Entries) {
    ASSERT_GE(E.iPictureHeaderOffset, 0);
    if (E.iGopHeaderOffset >= 0) {
      ++Gops;
      EXPECT_LT(E.iGopHeaderOffset, E.iPictureHeaderOffset);
      EXPECT_EQ(E.iPictureType, MVENC_PICTURE_I);
    }
    if (E.iSeqHeaderOffset >= 0) {
      ++Sequences;
      EXPECT_EQ(E.iSeqHeaderOffset, 0);
      EXPECT_GT(E.iGopHeaderOffset, 0);
    }
    // Every row starts where the previous one ended.
    const uint8_t *Start = R.Stream.data() + Sum;
    // The first header present in the row, as a sequence header precedes a GOP header and that one
    // the picture header.
    int Header = E.iSeqHeaderOffset >= 0 ? E.iSeqHeaderOffset
                 : E.iGopHeaderOffset >= 0 ? E.iGopHeaderOffset
                                           : E.iPictureHeaderOffset;
    // A start code is 00 00 01 and a fourth byte telling its kind: B3 for a sequence, B8 for a
    // GOP, 00 for a picture.
    EXPECT_EQ(Start[Header + 3], E.iSeqHeaderOffset >= 0 ? 0xB3 : E.iGopHeaderOffset >= 0 ? 0xB8 : 0x00);
    Sum += E.iBytes;
  }
  EXPECT_EQ(Gops, 3);
  EXPECT_EQ(Sequences, Gops);
  EXPECT_EQ(R.Stream.size(), size_t(Sum) + 4);  // and the sequence end code
  EXPECT_EQ(R.Entries.front().iStatus, MVENC_STATUS_FIRST);
  // Rows come in coding order, so the first and last pictures are recognised by display index and
  // not by their place in the list.
  for (const MvencPictureEntry &E : R.Entries)
    EXPECT_EQ(E.iStatus, E.iDisplayIndex == 39 ? MVENC_STATUS_LAST : E.iDisplayIndex == 0 ? MVENC_STATUS_FIRST : 0);
  const uint8_t *End = R.Stream.data() + R.Stream.size() - 4;
  EXPECT_EQ(std::vector<uint8_t>(End, End + 4), (std::vector<uint8_t>{0, 0, 1, 0xB7}));
}

TEST(Thumbnails, WrittenForFirstAndLastPicture) {
  MvencParam P = baseParam(352, 240, true, 1150000);
  P.iOptions |= MVENC_THUMB_RGB12 << MVENC_OPT_THUMB_SHIFT;
  Encoder E;
  ASSERT_EQ(E.set(P), 0u);
  // Room for three thumbnails of 7200 bytes, filled with a marker. The third place must still hold
  // it at the end, which shows that just two were written.
  std::vector<uint8_t> Thumbs(3 * 7200, 0xAA);
  const int Frames = 4;
  for (int N = 0; N < Frames; ++N) {
    // Each call starts again at the front of the buffer. The last call writes both thumbnails one
    // behind the other and leaves the pointer two thumbnails further on.
    ASSERT_EQ(iSetThumbnailBufferQvxo(Thumbs.data(), E.H), 0u);
    ASSERT_EQ(E.feed(N, N == Frames - 1) & MVENC_SEVERITY_ERROR, 0u);
  }
  // Every picture is still in the pipeline until the last call, which codes
  // them all: the first picture's thumbnail, then the last one's; nothing
  // for the pictures between.
  EXPECT_NE(Thumbs[0], 0xAA);
  EXPECT_NE(Thumbs[7200 + 7199], 0xAA);
  EXPECT_EQ(Thumbs[2 * 7200], 0xAA);
  EXPECT_EQ(E.H->ThumbPtr, Thumbs.data() + 2 * 7200);
}

// Code paths belong to the encoder: a second encoder set up with another
// path must not change the first one's stream.
TEST(CodePaths, TwoEncodersInOneProcessKeepTheirOwnPaths) {
  MvencParam P = baseParam(352, 240, false, 4000000);
  EncodeResult Alone = encode(P, 6, 0, 2, false);
  // Stays alive, set up with path 7, while the first encode is repeated on path 0; a path kept in
  // shared state would show up as a different stream.
  Encoder Other(7);
  ASSERT_EQ(Other.set(P), 0u);
  EncodeResult Again = encode(P, 6, 0, 2, false);
  EXPECT_EQ(Alone.Stream, Again.Stream);
  EncodeResult Fast = encode(P, 6, 7, 2, false);
  // Shows that the two paths do give different streams; otherwise the equality above would prove
  // nothing.
  EXPECT_NE(Alone.Stream, Fast.Stream);
}

// A cut turns the next anchor into an I-picture with the scene-change status
// (which also asks for a thumbnail); without a cut the P-pictures stay.
// (Still background: with zero vectors a fast pan looks like a cut.)
TEST(PictureTypes, SceneChangeStartsAnIPicture) {
  MvencParam P = baseParam(352, 240, true, 1150000);
  // Clearing the options removes the flag that switches detection off, along with all the others.
  P.iOptions = 0;  // scene-change detection on
  EncodeResult Calm = encode(P, 30, 0, 0, false);
  EXPECT_EQ(displayTypes(Calm.Entries), "IBBPBBPBBPBBPBBPBBIBBPBBPBBPBP");
  // The cut comes at picture 10, a B-picture. Anchors stand at multiples of 3, so the next one,
  // 12, must turn from P to I; the 13 letters compared below end with it.
  EncodeResult Cut = encode(P, 30, 0, 0, false, 10);
  std::string Types = displayTypes(Cut.Entries);
  EXPECT_EQ(Types.substr(0, 13), "IBBPBBPBBPBBI") << Types;
  int SceneChanges = 0;
  for (const MvencPictureEntry &E : Cut.Entries)
    if (E.iStatus == MVENC_STATUS_SCENE_CHANGE) {
      EXPECT_EQ(E.iDisplayIndex, 12);
      ++SceneChanges;
    }
  // Exactly one: pictures after the cut must not report it again.
  EXPECT_EQ(SceneChanges, 1);
}

// Any parameter record either sets up or is refused with an error word, and
// a set-up encoder codes a few pictures without faults (the sanitizer build
// runs this too).
TEST(Robustness, RandomParameterRecords) {
  // The fixed seed repeats the same trials in every run of one build. Another compiler may draw
  // other records, as the order in which the arguments of a call are evaluated is left open.
  std::mt19937 Rng(424242);
  auto Pick = [&](int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(Rng); };
  int Accepted = 0;
  for (int Trial = 0; Trial < 150; ++Trial) {
    MvencParam P = baseParam(16 * Pick(1, 4), 16 * Pick(1, 4), Pick(0, 1) == 1, Pick(1, 4) * 500000);
    P.iFormat = Pick(0, 31);
    // Several ranges reach past what is valid on purpose: M 0, frame rate codes 0 and 9, four
    // matrix sets, minutes 60 and 61. Refusal is an expected outcome here.
    P.iGopN = Pick(-2, 30);
    P.iGopM = Pick(0, 4);
    P.iMaxGopN = Pick(-1, 25);
    P.iGopFlags = Pick(0, 1) ? MVENC_GOP_CLOSED : 0;
    P.iFrameRateCode = Pick(0, 9);
    P.iNumOfQmatrix = Pick(1, 4);
    // Kept below the number of sets, so that the matrix choice alone does not refuse most of the
    // records.
    P.iIntraYQmatrix = Pick(0, 2) % std::max(1, P.iNumOfQmatrix);
    P.iNonIntraYQmatrix = Pick(0, 2) % std::max(1, P.iNumOfQmatrix);
    P.iQScaleType = Pick(0, 1);
    P.iAlternateScan = Pick(0, 1);
    P.iIntraOnly = Pick(0, 1);
    P.iOptions = Pick(0, 15) | (Pick(0, 3) << 8);
    P.iTargetVbvDelay = Pick(-1, 70000);
    P.iStartVbvDelay = Pick(0, 40000);
    P.iSequenceUserData = Pick(0, 1);
    P.iPictureUserData = Pick(0, 1);
    P.iTcDropFrame = Pick(0, 1);
    P.iTcMinute = Pick(0, 61);
    Encoder E(Pick(0, 1) ? 0 : 7);
    uint32_t R = E.set(P);
    if (R & MVENC_SEVERITY_ERROR) {
      // A refusal must have severity 1 and nothing else. The destructor then finalises the
      // half-built encoder, which exercises that route too.
      EXPECT_EQ(MVENC_RESULT_SEVERITY(R), 1u);
      continue;
    }
    ++Accepted;
    // Enough for a 14400-byte thumbnail from every picture of the ring, more than the at most 12
    // calls can feed even with a copy each.
    std::vector<uint8_t> Thumbs(size_t(E.P.iNumOfFrames) * 14400);
    std::vector<uint8_t> Cc(6, 0x80);
    const int Frames = Pick(1, 12);
    for (int N = 0; N < Frames; ++N) {
      E.P.pprFrameRing[N % E.P.iNumOfFrames]->pucCcData = Cc.data();
      E.P.pprFrameRing[N % E.P.iNumOfFrames]->iCopiesAfter = Pick(0, 1);
      iSetThumbnailBufferQvxo(Thumbs.data(), E.H);
      uint32_t Result = E.feed(N, N == Frames - 1);
      // Warnings are tolerated, since random rates and buffer sizes may well upset the buffer
      // model; only errors end the test.
      ASSERT_NE(MVENC_RESULT_SEVERITY(Result), 1u) << std::hex << Result << " trial " << Trial;
    }
  }
  // Guards the test itself: if nearly all 150 records were refused, hardly any coding would have
  // been tried.
  EXPECT_GT(Accepted, 20);
}
