// Bit writer, headers, user data, time codes, element coders and the
// macroblock coder, checked against bit strings and bytes written by hand
// from the syntax.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "codec/mvenc/dct.h"
#include "context_fixture.h"

using namespace mvenc;
using namespace mvenc_test;

TEST(BitWriter, CompletesBytesAndCountsPendingBits) {
  std::vector<uint8_t> Buf(16, 0);
  BitWriter W;
  W.bind(Buf.data());
  W.putBits(0x55, 7);
  W.putBits(0xDEADBEEF, 32);
  EXPECT_EQ(W.byteCount(), 4);
  EXPECT_EQ(W.partialBits(), 7);
  EXPECT_EQ(W.Pending, 39);
  // 1010101 then DEADBEEF: 10101011 10111101 01011011 01111101 1101111
  EXPECT_EQ(Buf[0], 0xAB);
  EXPECT_EQ(Buf[1], 0xBD);
  EXPECT_EQ(Buf[2], 0x5B);
  EXPECT_EQ(Buf[3], 0x7D);
  EXPECT_EQ(W.alignBits(), 1);
  EXPECT_EQ(Buf[4], 0xDE);
  EXPECT_EQ(W.alignBits(), 0);  // already aligned: nothing written
  EXPECT_EQ(W.putZeroBits(70), 70);
  EXPECT_EQ(W.bytePosition(), 5 + 8);
}

TEST(ElementCoders, BitStrings) {
  struct Case {
    const char *What;
    std::string Got, Want;
  } Cases[] = {
      {"increment 1", bitString([](BitWriter &W) { putMbAddressIncrement(W, 1); }), "1"},
      {"increment 33", bitString([](BitWriter &W) { putMbAddressIncrement(W, 33); }), "00000011000"},
      {"increment 34", bitString([](BitWriter &W) { putMbAddressIncrement(W, 34); }), "00000001000" "1"},
      {"increment 67", bitString([](BitWriter &W) { putMbAddressIncrement(W, 67); }),
       "00000001000" "00000001000" "1"},
      {"mv 0", bitString([](BitWriter &W) { putMotionVector(W, 0, 1); }), "1"},
      {"mv -1 f1", bitString([](BitWriter &W) { putMotionVector(W, -1, 1); }), "011"},
      {"mv 16 f1 wraps to -16", bitString([](BitWriter &W) { putMotionVector(W, 16, 1); }), "0000001100" "1"},
      {"mv 3 f2", bitString([](BitWriter &W) { putMotionVector(W, 3, 2); }), "001" "0" "0"},
      {"mv -33 f2 wraps to +31", bitString([](BitWriter &W) { putMotionVector(W, -33, 2); }),
       "0000001100" "0" "0"},
      {"dc luma 0", bitString([](BitWriter &W) { putDcDifferential(W, 0, false); }), "100"},
      {"dc chroma 0", bitString([](BitWriter &W) { putDcDifferential(W, 0, true); }), "00"},
      {"dc luma -1", bitString([](BitWriter &W) { putDcDifferential(W, -1, false); }), "00" "0"},
      {"dc luma 255", bitString([](BitWriter &W) { putDcDifferential(W, 255, false); }), "1111110" "11111111"},
      {"dc chroma -255", bitString([](BitWriter &W) { putDcDifferential(W, -255, true); }),
       "11111110" "00000000"},
      {"first +1", bitString([](BitWriter &W) { putCoefficient(W, 0, 1, true, false); }), "10"},
      {"first -1", bitString([](BitWriter &W) { putCoefficient(W, 0, -1, true, false); }), "11"},
      {"later +1", bitString([](BitWriter &W) { putCoefficient(W, 0, 1, false, false); }), "110"},
      {"run 1 level 1", bitString([](BitWriter &W) { putCoefficient(W, 1, 1, false, false); }), "0110"},
      {"run 0 level 40", bitString([](BitWriter &W) { putCoefficient(W, 0, 40, false, false); }),
       "000000000010000" "0"},
      {"run 0 level 41 mpeg2", bitString([](BitWriter &W) { putCoefficient(W, 0, 41, false, false); }),
       "000001" "000000" "000000101001"},
      {"run 31 level 1", bitString([](BitWriter &W) { putCoefficient(W, 31, 1, false, false); }),
       "0000000000011011" "0"},
      {"run 32 level 1", bitString([](BitWriter &W) { putCoefficient(W, 32, -1, false, false); }),
       "000001" "100000" "111111111111"},
      {"mpeg1 level 100", bitString([](BitWriter &W) { putCoefficient(W, 2, 100, false, true); }),
       "000001" "000010" "01100100"},
      {"mpeg1 level 300", bitString([](BitWriter &W) { putCoefficient(W, 0, 300, false, true); }),
       "000001" "000000" "00000000" "11111111"},
      {"mpeg1 level -300", bitString([](BitWriter &W) { putCoefficient(W, 0, -300, false, true); }),
       "000001" "000000" "10000000" "00000001"},
      {"mpeg1 level -128", bitString([](BitWriter &W) { putCoefficient(W, 0, -128, false, true); }),
       "000001" "000000" "10000000" "10000000"},
      {"end of block", bitString([](BitWriter &W) { putEndOfBlock(W); }), "10"},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Got, C.Want) << C.What;
}

// A whole block's levels come out exactly as its pairs coded one by one and
// the end of block, whatever the writer's bit position: short codes, escapes
// of both syntaxes, the first-coefficient code, long runs and full blocks.
TEST(ElementCoders, BlockLevelsAreTheirPairsInScanOrder) {
  const uint8_t *Scan = ZigzagScanTransposed;
  std::mt19937 Rng(45);
  for (int Trial = 0; Trial < 200; ++Trial) {
    int16_t Levels[64] = {};
    const int Density = Trial % 4 == 0 ? 64 : 1 + Trial % 9;  // every position, or a few
    for (int I = 0; I < 64; ++I)
      if (int(Rng() % 64) < Density) {
        const int Magnitude = Trial % 3 == 0 ? 1 + int(Rng() % 300) : 1 + int(Rng() % 3);
        Levels[I] = int16_t(Rng() % 2 ? -Magnitude : Magnitude);
      }
    const int Start = Trial % 2;
    const bool Mpeg1 = Trial % 5 == 0;
    const int Prefix = Trial % 8;  // bits already in the writer
    uint64_t Mask = 0;
    for (int K = Start; K < 64; ++K)
      if (Levels[Scan[K]] != 0)
        Mask |= uint64_t(1) << K;
    const std::string Got = bitString([&](BitWriter &W) {
      W.putZeroBits(Prefix);
      putBlockLevels(W, Levels, Scan, Mask, Start, Mpeg1);
    });
    const std::string Want = bitString([&](BitWriter &W) {
      W.putZeroBits(Prefix);
      for (int K = Start, Previous = Start - 1; K < 64; ++K)
        if (Levels[Scan[K]] != 0) {
          putCoefficient(W, K - Previous - 1, Levels[Scan[K]], K == 0, Mpeg1);
          Previous = K;
        }
      putEndOfBlock(W);
    });
    EXPECT_EQ(Got, Want) << "trial " << Trial;
  }
}

TEST(TimeCodes, DropAndNonDropFrame) {
  struct Case {
    int32_t T, Rate;
    bool Drop;
    int H, M, S, P;
  } Cases[] = {
      {1800, 30, true, 0, 1, 0, 2},     {17982, 30, true, 0, 10, 0, 0},  {1799, 30, true, 0, 0, 59, 29},
      {90000, 25, false, 1, 0, 0, 0},   {2160000, 25, false, 0, 0, 0, 0}, {107892, 30, true, 1, 0, 0, 0},
  };
  for (const Case &C : Cases) {
    TimeCode Tc = timeCodeOf(C.T, C.Rate, C.Drop);
    EXPECT_EQ(Tc.Hours, C.H) << C.T;
    EXPECT_EQ(Tc.Minutes, C.M) << C.T;
    EXPECT_EQ(Tc.Seconds, C.S) << C.T;
    EXPECT_EQ(Tc.Pictures, C.P) << C.T;
  }
  // The start in pictures is the inverse of the time code.
  int32_t Start = timeCodeStart(0, 10, 0, 0, true, 30);
  EXPECT_EQ(Start, 17982);
}

TEST(VbvDelay, HeldToTheFieldRange) {
  EXPECT_EQ(vbvDelayFor(-5.0 * 1150000 / 90000, 1150000), 0);
  EXPECT_EQ(vbvDelayFor(70000.0 * 1150000 / 90000, 1150000), 0xFFFE);
  EXPECT_EQ(vbvDelayFor(1150000.0, 1150000), 90000 > 65534 ? 0xFFFE : 90000);
  EXPECT_EQ(vbvDelayFor(115000.0, 1150000), 9000);
}

class Headers : public ContextTest {};

TEST_F(Headers, Mpeg1SequenceHeaderBytes) {
  MvencParam Param = baseParam(352, 288, true, 1150000);
  Param.iFrameRateCode = 3;
  Param.iAspectRatio = 1;
  Param.iVbvBufferSize = 327680;
  open(Param);
  EXPECT_EQ(g().ConstrainedParameters, 1);
  putSequenceHeaderMpeg1(g());
  // 352 x 288, aspect 1, 25 Hz, bit_rate_value 2875, marker, vbv 20,
  // constrained, no matrices.
  std::vector<uint8_t> Want = {0x00, 0x00, 0x01, 0xB3, 0x16, 0x01, 0x20, 0x13, 0x02, 0xCE, 0xE0, 0xA4};
  EXPECT_EQ(bytes(), Want);
}

TEST_F(Headers, NonIntraMatrixOfSetOneIsLoaded) {
  MvencParam Param = baseParam(352, 240, false, 4000000);
  Param.iNonIntraYQmatrix = 1;
  open(Param);
  putSequenceHeader(g());
  std::vector<uint8_t> B = bytes();
  ASSERT_EQ(B.size(), 12u + 64u);
  EXPECT_EQ(B[11] & 3, 1);  // intra matrix not loaded, non-intra loaded
  // Zigzag order of the sloped matrix: 16, 17, 17, 18, 18, 18, 19, ...
  std::vector<uint8_t> Head(B.begin() + 12, B.begin() + 19);
  EXPECT_EQ(Head, (std::vector<uint8_t>{16, 17, 17, 18, 18, 18, 19}));
  EXPECT_EQ(B.back(), 33);
}

TEST_F(Headers, Mpeg2ExtensionsBytes) {
  MvencParam Param = baseParam(720, 480, false, 6000000);
  Param.iDisplayWidth = 704;
  Param.iDisplayHeight = 480;
  Param.ucVideoFormat = 2;
  Param.ucColourPrimaries = 6;
  Param.ucTransferCharacteristics = 6;
  Param.ucMatrixCoefficients = 6;
  open(Param);
  putSequenceExtension(g());
  // id 1, profile/level 0x48, interlaced, 4:2:0, no size extensions,
  // bit rate extension 0, marker, vbv extension 0, low_delay 0, rates 0.
  std::vector<uint8_t> Want = {0x00, 0x00, 0x01, 0xB5, 0x14, 0x82, 0x00, 0x01, 0x00, 0x00};
  EXPECT_EQ(bytes(), Want);
  rebind();
  putExtensionAndUserData(g(), 0);
  // id 2, video_format 2, colour description 6 6 6, 704, marker, 480.
  Want = {0x00, 0x00, 0x01, 0xB5, 0x25, 0x06, 0x06, 0x06, 0x0B, 0x02, 0x0F, 0x00};
  EXPECT_EQ(bytes(), Want);
}

TEST_F(Headers, SequenceUserDataOnceAfterTheFirstDisplayExtension) {
  MvencParam Param = baseParam(352, 240, false, 1150000);
  Param.iSequenceUserData = 1;
  Param.iStartVbvDelay = 9000;  // F = 115000 bits, D = -9000 ticks
  open(Param);
  putExtensionAndUserData(g(), 0);
  std::vector<uint8_t> B = bytes();
  // A display extension without colour description is 9 bytes.
  ASSERT_EQ(B.size(), 9u + 15u);
  std::vector<uint8_t> User(B.begin() + 9, B.end());
  // 1, 0 (rate >> 22), 1, 1150000 in 22 bits, 1, -9000 in 22 bits, 1.
  std::vector<uint8_t> Want = {0x00, 0x00, 0x01, 0xB2, 0x03, 0x19, 0x0C, 0x0B,
                               0x80, 0x51, 0x8C, 0x30, 0xFF, 0xB9, 0xB1};
  EXPECT_EQ(User, Want);
  rebind();
  putExtensionAndUserData(g(), 0);
  EXPECT_EQ(bytes().size(), 9u);  // written once per set-param
}

TEST_F(Headers, FixedAndCaptionUserData) {
  MvencParam Param = baseParam(352, 240, false, 4000000);
  Param.iPictureUserData = 1;
  open(Param);
  putExtensionAndUserData(g(), 1);
  EXPECT_EQ(bytes(), (std::vector<uint8_t>{0x00, 0x00, 0x01, 0xB2, 0x05, 0x0E, 0x07, 0x16}));

  Param.iOptions |= MVENC_OPT_CAPTIONS;
  open(Param);
  // Four pictures of captions make one block of 8 triplets.
  for (int I = 0; I < 4; ++I) {
    uint8_t Cc[6] = {uint8_t(I), 1, 2, 3, 4, 5};
    ASSERT_EQ(storeCaptionData(g(), Cc, I), 0);
  }
  g().CcRangeStart = 0;
  g().CcRangeEnd = 24;
  g().CcField = 1;
  putExtensionAndUserData(g(), 1);
  std::vector<uint8_t> B = bytes();
  ASSERT_EQ(B.size(), 33u);
  EXPECT_EQ(std::vector<uint8_t>(B.begin(), B.begin() + 9),
            (std::vector<uint8_t>{0x00, 0x00, 0x01, 0xB2, 0x43, 0x43, 0x01, 0xF8, 0x88}));
  EXPECT_EQ(B[9 + 18], 3);  // fourth picture's first byte
  EXPECT_EQ(g().CcConsumed, 24);
  // An empty range writes nothing, even with the fixed block switched on.
  rebind();
  g().CcRangeStart = g().CcRangeEnd = 24;
  putExtensionAndUserData(g(), 1);
  EXPECT_TRUE(bytes().empty());
}

TEST_F(Headers, CaptionRingReportsFull) {
  MvencParam Param = baseParam(352, 240, false, 4000000);
  Param.iOptions |= MVENC_OPT_CAPTIONS;
  open(Param);
  const int Slots = g().CcLength / 6;
  uint8_t Cc[6] = {};
  int Full = -1;
  for (int I = 0; I < Slots + 2 && Full < 0; ++I)
    if (storeCaptionData(g(), Cc, I) < 0)
      Full = I;
  EXPECT_EQ(Full, Slots - 1);
}

TEST_F(Headers, GopAndPictureHeaders) {
  MvencParam Param = baseParam(352, 240, true, 1150000);
  Param.iTcHour = 1;
  Param.iTcMinute = 2;
  Param.iTcSecond = 3;
  Param.iTcPicture = 4;
  open(Param);
  PicParam Pic = {};
  Pic[kPwCodingNo] = 0;
  Pic[kPwDisplay] = 2;
  Pic[kPwType] = kTypeB;
  Pic[kPwClosedGop] = 0;
  Pic[kPwFCode] = 1;
  Pic[kPwFCode + 2] = 2;
  putGopHeader(g(), Pic);
  // drop 0, 1 h, 2 min, marker, 3 s, 4 pictures, open, not broken.
  EXPECT_EQ(bits(), "00000000000000000000000110111000"
                    "0" "00001" "000010" "1" "000011" "000100" "0" "0" "00000");
  rebind();
  g().TemporalRefBase = 0;
  g().FirstPictureSeen = true;
  g().Rc.F = 115000 + 32;  // 9000 ticks once the start code is taken off
  putPictureHeaderMpeg1(g(), Pic);
  EXPECT_EQ(bits(), "00000000000000000000000100000000"
                    "0000000010" "011" "0010001100101000" "0" "001" "0" "010" "0" "00");
  EXPECT_EQ(g().VbvDelay, 9000);
}

TEST_F(Headers, PictureCodingExtensionAndSlice) {
  MvencParam Param = baseParam(720, 480, false, 6000000);
  Param.iQScaleType = 1;
  Param.iAlternateScan = 1;
  open(Param);
  PicParam Pic = {};
  int F[4] = {1, 2, 15, 15};
  for (int I = 0; I < 4; ++I)
    Pic[kPwFCode + I] = F[I];
  Pic[kPwPictureStructure] = 3;
  Pic[kPwTopFieldFirst] = 1;
  Pic[kPwQScaleType] = 1;
  Pic[kPwAlternateScan] = 1;
  putPictureCodingExtension(g(), Pic);
  EXPECT_EQ(bits(), "00000000000000000000000110110101"
                    "1000" "0001" "0010" "1111" "1111" "00" "11"
                    "1" "0" "0" "1" "0" "1" "0" "0" "0" "0" "000000");
  rebind();
  putSliceHeader(g(), 5, 17);
  g().Bits.alignBits();
  EXPECT_EQ(bits(), "00000000000000000000000100000101" "10001" "0" "00");
  EXPECT_EQ(g().Coder.LastQ, 17);
}

// --- the macroblock coder --------------------------------------------------

class Coder : public ContextTest {
protected:
  // A P-picture of a progressive MPEG-2 stream: one slice per row of 22.
  void setUpPicture(int Type) {
    open(baseParam(352, 240, false, 4000000));
    std::memset(Pic.W, 0, sizeof Pic.W);
    Pic[kPwType] = Type;
    for (int I = 0; I < 4; ++I)
      Pic[kPwFCode + I] = 1;
    Pic[kPwFramePredFrameDct] = 1;
    Mb = g().Mb[0];
    std::memset(g().DctFrame, 0, sizeof g().DctFrame);
    g().Coder.LastQ = 8;
  }
  void setMb(int Col, uint8_t Type, int X, int Y, uint8_t Cbp = 0) {
    Mb.MbType[Col] = Type;
    Mb.MotionType[Col] = 0;
    Mb.Cbp[Col] = Cbp;
    int32_t *Mv = (Type == kMbBackward ? Mb.MvBak : Mb.MvFor) + 4 * Col;
    Mv[0] = X;
    Mv[1] = Y;
  }
  std::string code(int Col) {
    rebind();
    codeMacroblock(g(), Pic, Mb, Col, 0, 8);
    int N = g().Bits.Pending;
    g().Bits.alignBits();
    return bits().substr(0, size_t(N));
  }
  PicParam Pic = {};
  MbParam Mb = {};
};

TEST_F(Coder, LastMacroblockOfSliceCodesAgainstTheDecodersPredictor) {
  setUpPicture(kTypeP);
  for (int Col = 0; Col < 21; ++Col)
    setMb(Col, kMbForward, 4, 2);
  setMb(21, kMbForward, 0, 0);
  for (int Col = 0; Col < 21; ++Col)
    code(Col);
  // Increment 1, "MC not coded" 001, then -4 and -2 against (4, 2).
  EXPECT_EQ(code(21), "1" "001" "000011" "1" "001" "1");
}

TEST_F(Coder, SkippedMacroblockResetsPredictorsInPPictures) {
  setUpPicture(kTypeP);
  setMb(0, kMbForward, 4, 2);
  setMb(1, kMbForward, 4, 2);
  setMb(2, kMbForward, 0, 0);  // skipped
  setMb(3, kMbForward, 4, 2);
  EXPECT_EQ(code(0), "1" "001" "000011" "0" "001" "0");
  EXPECT_EQ(code(1), "1" "001" "1" "1");
  EXPECT_EQ(code(2), "");
  // Increment 2, and the vector is sent in full again.
  EXPECT_EQ(code(3), "011" "001" "000011" "0" "001" "0");
}

TEST_F(Coder, NonIntraBlocksAndNoMotionCompensation) {
  setUpPicture(kTypeP);
  setMb(0, kMbForward, 0, 0, 0x20);
  g().DctFrame[0] = 1;  // level +1 at scan position 0
  // No MC, coded 01; cbp 32 = 1010; "1s" first form; end of block.
  EXPECT_EQ(code(0), "1" "01" "1010" "10" "10");
  setMb(1, kMbForward, 0, 0, 0x20);
  std::memset(g().DctFrame, 0, sizeof g().DctFrame);
  g().DctFrame[8] = 1;  // scan position 1: horizontal frequency 1
  EXPECT_EQ(code(1), "1" "01" "1010" "0110" "10");
}

TEST_F(Coder, IntraMacroblockWithQuantiserChange) {
  setUpPicture(kTypeI);
  setMb(0, kMbIntra, 0, 0, 63);
  for (int B = 0; B < 6; ++B)
    g().DctFrame[64 * B] = int16_t(B < 4 ? 129 : 127);  // DC differences 1, 0, 0, 0, -1, -1
  rebind();
  codeMacroblock(g(), Pic, Mb, 0, 0, 10);
  int N = g().Bits.Pending;
  g().Bits.alignBits();
  EXPECT_EQ(bits().substr(0, size_t(N)), "1" "01" "01010"
                                         "00" "1" "10" "100" "10" "100" "10" "100" "10"
                                         "01" "0" "10" "01" "0" "10");
  EXPECT_EQ(g().Coder.LastQ, 10);
}

TEST_F(Coder, BPictureSkipsOnlyRepeatsOfThePreviousMacroblock) {
  setUpPicture(kTypeB);
  setMb(0, kMbForward, 2, 0);
  setMb(1, kMbForward, 2, 0);   // same type, same vector: skipped
  setMb(2, kMbBackward, 0, 0);  // other type: coded
  setMb(3, kMbBackward, 0, 0);  // skipped
  EXPECT_EQ(code(0), "1" "0010" "0010" "1");
  EXPECT_EQ(code(1), "");
  EXPECT_EQ(code(2), "011" "010" "1" "1");
  EXPECT_EQ(code(3), "");
}

// Interpolated macroblocks skip only when both vectors repeat; an intra
// macroblock clears both predictors, and the last macroblock of a slice is
// coded even when it could be skipped.
TEST_F(Coder, BPictureInterpolatedSkipsAndPredictorResets) {
  setUpPicture(kTypeB);
  auto interpolated = [&](int Col, int Fx, int Bx) {
    setMb(Col, kMbInterpolated, Fx, 0);
    Mb.MvBak[4 * Col] = Bx;
    Mb.MvBak[4 * Col + 1] = 0;
  };
  interpolated(0, 2, -2);
  interpolated(1, 2, -2);
  interpolated(2, 2, -1);
  setMb(3, kMbIntra, 0, 0, 63);
  for (int Col = 4; Col < 22; ++Col)
    interpolated(Col, 2, -2);
  // Increment 1, "interpolated, not coded" 10, forward (+2, 0), backward (-2, 0).
  EXPECT_EQ(code(0), "1" "10" "0010" "1" "0011" "1");
  EXPECT_EQ(code(1), "");
  // The backward vector changed: coded, forward difference 0, backward +1.
  EXPECT_EQ(code(2), "011" "10" "1" "1" "010" "1");
  for (int B = 0; B < 6; ++B)
    g().DctFrame[64 * B] = 128;  // every DC equal to the reset predictor
  // Intra 00011; DC differences 0 (luma 100, chroma 00), end of block 10.
  EXPECT_EQ(code(3), "1" "00011" "10010" "10010" "10010" "10010" "0010" "0010");
  std::memset(g().DctFrame, 0, sizeof g().DctFrame);
  // After the intra macroblock both vectors are sent in full again.
  EXPECT_EQ(code(4), "1" "10" "0010" "1" "0011" "1");
  for (int Col = 5; Col < 21; ++Col)
    EXPECT_EQ(code(Col), "") << Col;
  // The slice's last macroblock: increment 17, zero differences.
  EXPECT_EQ(code(21), "0000010110" "10" "1" "1" "1" "1");
}

// The coder finds a block's levels in scan order from a storage-order mask
// for the two scans it knows; a scan table of its own is looked up position
// by position. Both must give the same bits, for either scan and for levels
// anywhere in the block.
TEST_F(Coder, BlocksFollowThePictureScan) {
  std::mt19937 Rng(17);
  for (bool Alternate : {false, true}) {
    const uint8_t *Known = scanTransposed(Alternate);
    uint8_t Copy[64];
    std::memcpy(Copy, Known, sizeof Copy);
    for (int Trial = 0; Trial < 40; ++Trial) {
      setUpPicture(kTypeI);
      setMb(0, kMbIntra, 0, 0, 63);
      std::memset(g().DctFrame, 0, sizeof g().DctFrame);
      const int Density = 1 + Trial % 16;
      for (int I = 0; I < 6 * 64; ++I)
        if (I % 64 == 0 || int(Rng() % 64) < Density)
          g().DctFrame[I] = int16_t(int(Rng() % 9) - 4);
      g().Scan = Known;
      const std::string Got = code(0);
      g().Scan = Copy;
      EXPECT_EQ(Got, code(0)) << (Alternate ? "alternate" : "zigzag") << " trial " << Trial;
    }
  }
}
