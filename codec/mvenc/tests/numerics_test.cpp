// Transforms, quantisers, thumbnails, rate-control constants and processor
// detection: values worked out by hand from their definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "codec/mvenc/codepath.h"
#include "codec/mvenc/dct.h"
#include "codec/mvenc/predict.h"
#include "codec/mvenc/quant.h"
#include "context_fixture.h"

using namespace mvenc;
using namespace mvenc_test;

namespace {

std::array<int16_t, 64> flat(int V) {
  std::array<int16_t, 64> B;
  B.fill(int16_t(V));
  return B;
}

std::array<int16_t, 64> forwardRef(const std::array<int16_t, 64> &Src) {
  std::array<int16_t, 64> Out;
  forwardDctBlockRef(Src.data(), 8, Out.data());
  return Out;
}

std::array<int16_t, 64> forwardFast(const std::array<int16_t, 64> &Src) {
  std::array<int16_t, 64> Out;
  forwardDctBlockFast(Src.data(), 8, Out.data());
  return Out;
}

bool onlyAt(const std::array<int16_t, 64> &B, std::initializer_list<std::pair<int, int>> Expected) {
  std::array<int16_t, 64> Want{};
  for (auto [I, V] : Expected)
    Want[size_t(I)] = int16_t(V);
  return B == Want;
}

}  // namespace

TEST(Dct, ProcessTables) {
  initDctMatrix();
  const int32_t Row1[8] = {5681, 4816, 3218, 1130, -1130, -3218, -4816, -5681};
  for (int X = 0; X < 8; ++X) {
    EXPECT_EQ(DctMatrix[0][X], 4096);
    EXPECT_EQ(DctMatrix[1][X], Row1[X]);
  }
  EXPECT_EQ(DctMatrix[2][0], 5352);
  EXPECT_EQ(DctMatrix[6][0], 2217);
  const FastDctConstants &K = DctFast;
  EXPECT_EQ(K.T1, 13036);
  EXPECT_EQ(K.T2, 27146);
  EXPECT_EQ(K.T3, -21746);
  EXPECT_EQ(K.C4, -19195);
  EXPECT_EQ(K.R2, 27146);
  EXPECT_EQ(K.K1, 26072);
  EXPECT_EQ(K.K2, -11243);
  EXPECT_EQ(K.K3, 22044);
  const uint8_t *Zig = scanTransposed(false), *Alt = scanTransposed(true);
  EXPECT_EQ(std::vector<int>(Zig, Zig + 8), (std::vector<int>{0, 8, 1, 2, 9, 16, 24, 17}));
  EXPECT_EQ(std::vector<int>(Alt, Alt + 8), (std::vector<int>{0, 1, 2, 3, 8, 9, 16, 17}));
}

TEST(Dct, ForwardTransformsOfKnownBlocks) {
  initDctMatrix();
  EXPECT_TRUE(onlyAt(forwardRef(flat(255)), {{0, 2040}}));
  EXPECT_TRUE(onlyAt(forwardFast(flat(255)), {{0, 32640}}));
  EXPECT_TRUE(onlyAt(forwardRef(flat(1)), {{0, 8}}));
  EXPECT_TRUE(onlyAt(forwardFast(flat(1)), {{0, 128}}));
  EXPECT_TRUE(onlyAt(forwardRef(flat(-255)), {{0, -2040}}));
  EXPECT_TRUE(onlyAt(forwardFast(flat(-255)), {{0, -32640}}));
  std::array<int16_t, 64> Ramp;
  for (int I = 0; I < 64; ++I)
    Ramp[size_t(I)] = int16_t(10 * (I % 8));
  EXPECT_TRUE(onlyAt(forwardRef(Ramp), {{0, 280}, {8, -182}, {24, -19}, {40, -6}, {56, -1}}));
}

TEST(Dct, ReferenceInverseOfKnownBlocks) {
  initDctMatrix();
  const int Wave[8] = {17, 15, 10, 3, -3, -10, -15, -17};
  std::array<int16_t, 64> In{}, Out{};
  In[8] = 100;  // horizontal frequency 1: every line the same wave
  inverseDctBlockRef(In.data(), Out.data(), 8);
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 8; ++X)
      EXPECT_EQ(Out[size_t(Y * 8 + X)], Wave[X]);
  In = {};
  In[1] = 100;  // vertical frequency 1: every column
  inverseDctBlockRef(In.data(), Out.data(), 8);
  for (int Y = 0; Y < 8; ++Y)
    EXPECT_EQ(Out[size_t(Y * 8 + 3)], Wave[Y]);
  for (auto [Dc, Sample] : {std::pair{2047, 256}, std::pair{-2048, -256}}) {
    In = {};
    In[0] = int16_t(Dc);
    inverseDctBlockRef(In.data(), Out.data(), 8);
    EXPECT_EQ(Out, flat(Sample)) << Dc;  // no clamping in the reference class
  }
}

TEST(Dct, FastInverseOfDcValues) {
  initDctMatrix();
  const std::pair<int, int> Cases[] = {{31, 0},   {32, 1},     {96, 2},      {800, 13},    {-32, -1},
                                       {-33, -1}, {-96, -2},   {16320, 255}, {16376, 255}, {-16384, -256},
                                       {32767, 255}, {-32768, -256}};
  for (auto [Dc, Sample] : Cases) {
    std::array<int16_t, 64> In{}, Out{};
    In[0] = int16_t(Dc);
    inverseDctBlockFast(In.data(), Out.data(), 8);
    EXPECT_EQ(Out, flat(Sample)) << Dc;
  }
}

// The fast class stores 8 / (v_u v_v) times the true coefficient; the scale
// table must undo exactly that, or the fast quantisers quantise garbage.
TEST(Dct, FastForwardMatchesTheReferenceAfterScaling) {
  Gv G;
  initFastDctTables(G.DctScaleTable);
  std::mt19937 Rng(20261216);
  std::uniform_int_distribution<int> Sample(-255, 255);
  for (int Trial = 0; Trial < 200; ++Trial) {
    std::array<int16_t, 64> Src;
    for (auto &V : Src)
      V = int16_t(Sample(Rng));
    auto Ref = forwardRef(Src), Fast = forwardFast(Src);
    for (int I = 0; I < 64; ++I)
      EXPECT_NEAR(Fast[size_t(I)] * G.DctScaleTable[I] / 8.0, Ref[size_t(I)], 2.0) << Trial << " " << I;
  }
}

TEST(Dct, FieldAddressingTakesAlternateLines) {
  Gv G;
  initDctMatrix();
  int16_t Diff[384] = {}, Coef[384], Back[384] = {};
  for (int Y = 0; Y < 16; ++Y)
    for (int X = 0; X < 16; ++X)
      Diff[Y * 16 + X] = int16_t(Y % 2 ? 0 : 100);
  forwardDctRef(G, Diff, Coef, 1);
  EXPECT_EQ(Coef[0], 800);    // Y0: even lines
  EXPECT_EQ(Coef[64], 800);   // Y1: even lines, right half
  EXPECT_EQ(Coef[128], 0);    // Y2: odd lines
  forwardDctRef(G, Diff, Coef, 0);
  EXPECT_EQ(Coef[0], 400);    // frame addressing mixes them
  forwardDctRef(G, Diff, Coef, 1);
  inverseDctRef(G, Coef, Back);
  EXPECT_EQ(std::memcmp(Back, Diff, 256 * sizeof(int16_t)), 0);
}

TEST(Quantiser, ReferenceValues) {
  EXPECT_EQ(quantIntraAc(100, 8, 16), 13);
  EXPECT_EQ(quantIntraAc(-100, 8, 16), -13);
  EXPECT_EQ(quantNonIntraValue(-100, 8, 16), -12);
  EXPECT_EQ(inverseQuantNonIntraValue(-12, 8, 16), -100);
  EXPECT_EQ(inverseQuantIntraAc(2000, 62, 83), 2047);
  EXPECT_EQ(inverseQuantIntraAc(-2000, 62, 83), -2048);
  EXPECT_EQ(inverseQuantNonIntraValue(0, 62, 83), 0);
  EXPECT_EQ(nonLinearCode(9), 9);
  EXPECT_EQ(nonLinearCode(105), 31);
  EXPECT_EQ(nonLinearCode(0), 1);
  EXPECT_EQ(nonLinearCode(11), 10);
  EXPECT_EQ(quantiserScale(9, 1), 10);
  EXPECT_EQ(quantiserScale(9, 0), 18);
}

class QuantBlocks : public ContextTest {};

TEST_F(QuantBlocks, IntraDcAndMatrices) {
  open(baseParam(352, 240, false, 4000000));
  PicParam Pic = {};
  int16_t Blocks[384] = {};
  Blocks[0] = 1023;
  Blocks[1] = 100;  // vertical frequency 1, intra weight 16
  quantIntraRef(g(), Blocks, 8, 4, Pic.W);
  EXPECT_EQ(Blocks[0], 128);
  EXPECT_EQ(Blocks[1], 13);
  inverseQuantIntraRef(g(), Blocks, 8, Pic.W);
  EXPECT_EQ(Blocks[0], 1024);
  Pic[kPwDcPrecision] = 4;
  EXPECT_THROW(quantIntraRef(g(), Blocks, 8, 4, Pic.W), EngineError);
}

// MPEG-1 escapes carry at most 255, MPEG-2 at most 2047: the quantiser
// clips, so the coded level and the reconstructed one agree.
TEST_F(QuantBlocks, LevelsClippedToWhatTheSyntaxCarries) {
  for (bool Mpeg1 : {true, false}) {
    open(baseParam(352, 240, Mpeg1, 1150000));
    PicParam Pic = {};
    int16_t Blocks[384] = {};
    Blocks[9] = 2040;
    Blocks[70] = -2040;
    int Cbp = quantNonIntraRef(g(), Blocks, 2, 1, Pic.W);
    EXPECT_EQ(Cbp, 0x30);
    EXPECT_EQ(Blocks[9], Mpeg1 ? 255 : 1020);
    EXPECT_EQ(Blocks[70], Mpeg1 ? -255 : -1020);
  }
}

// A decoder's inverse quantisation: MPEG-1 makes coefficients odd, MPEG-2
// toggles the last coefficient when a block's sum is even.
TEST_F(QuantBlocks, ReconstructionFollowsTheDecodersRules) {
  open(baseParam(352, 240, true, 1150000));
  PicParam Pic = {};
  int16_t Blocks[384] = {};
  Blocks[9] = 1;                       // intra: 2 * 1 * 2 * 16 / 32 = 2, made odd: 1
  inverseQuantIntraRef(g(), Blocks, 2, Pic.W);
  EXPECT_EQ(Blocks[9], 1);
  std::memset(Blocks, 0, sizeof Blocks);
  Blocks[9] = 2;                       // non-intra: 5 * 16 * 2 / 32 = 5, odd already
  inverseQuantNonIntraRef(g(), Blocks, 2, Pic.W);
  EXPECT_EQ(Blocks[9], 5);

  open(baseParam(352, 240, false, 4000000));
  std::memset(Blocks, 0, sizeof Blocks);
  Blocks[9] = 1;                       // non-intra: 3 * 16 * 8 / 32 = 12, even sum
  inverseQuantNonIntraRef(g(), Blocks, 8, Pic.W);
  EXPECT_EQ(Blocks[9], 12);
  EXPECT_EQ(Blocks[63], 1);
  EXPECT_EQ(Blocks[64 + 63], 0);       // uncoded blocks stay zero
}

// A predicted macroblock whose prediction equals its source skips the forward
// stages and is sent without levels: that holds only while a zero error gives
// no level in every class and twin, DCT type, matrix set and quantiser code.
TEST_F(QuantBlocks, ZeroErrorGivesNoLevels) {
  open(baseParam(352, 240, false, 4000000));
  initDctMatrix();
  struct Class {
    const char *Name;
    void (*Forward)(Gv &, const int16_t *, int16_t *, uint8_t);
    int (*Quant)(Gv &, int16_t *, int, int, const int32_t *);
    bool Runs;
  } Classes[] = {
      {"reference", forwardDctRef, quantNonIntraRef, true},
      {"fast", forwardDctFast, quantNonIntraFast, true},
#if defined(__x86_64__) || defined(__i386__)
      {"SSE2", forwardDctFastSse2, quantNonIntraFastSse2, (processorSimd() & kSimdSse2) != 0},
      {"AVX2", forwardDctFastAvx2, quantNonIntraFastAvx2, (processorSimd() & kSimdAvx2) != 0},
#endif
  };
  for (const Class &C : Classes) {
    if (!C.Runs)
      continue;
    for (uint8_t DctType : {0, 1})
      for (int32_t Set : {0, 1})
        for (int Code = 1; Code < 32; ++Code)
          for (int ScaleType : {0, 1}) {
            PicParam Pic = {};
            Pic[kPwMatrixSet + 1] = Pic[kPwMatrixSet + 3] = Set;
            const int16_t Diff[384] = {};
            int16_t Levels[384];
            std::fill(std::begin(Levels), std::end(Levels), int16_t(-1));
            C.Forward(g(), Diff, Levels, DctType);
            const int Cbp = C.Quant(g(), Levels, quantiserScale(Code, ScaleType), Code, Pic.W);
            EXPECT_EQ(Cbp, 0) << C.Name << " dct type " << int(DctType) << " set " << Set << " code " << Code;
            EXPECT_TRUE(std::all_of(std::begin(Levels), std::end(Levels), [](int16_t V) { return V == 0; }))
                << C.Name << " dct type " << int(DctType) << " set " << Set << " code " << Code;
          }
  }
}

// A predicted macroblock without levels is reconstructed from its prediction
// alone, without running the inverse stages: that holds only while zero
// levels give a zero residual in every class and twin, frame and field DCT.
TEST_F(QuantBlocks, NoLevelsGiveAZeroResidual) {
  open(baseParam(352, 240, false, 4000000));
  initDctMatrix();
  PicParam Pic = {};
  struct Class {
    const char *Name;
    void (*Forward)(Gv &, const int16_t *, int16_t *, uint8_t);
    void (*InverseQuant)(Gv &, int16_t *, int, const int32_t *);
    void (*Inverse)(Gv &, const int16_t *, int16_t *);
    bool Runs;
  } Classes[] = {
      {"reference", forwardDctRef, inverseQuantNonIntraRef, inverseDctRef, true},
      {"fast", forwardDctFast, inverseQuantNonIntraFast, inverseDctFast, true},
#if defined(__x86_64__) || defined(__i386__)
      {"SSE2", forwardDctFastSse2, inverseQuantNonIntraFastSse2, inverseDctFastSse2,
       (processorSimd() & kSimdSse2) != 0},
      {"AVX2", forwardDctFastAvx2, inverseQuantNonIntraFastSse2, inverseDctFastAvx2,
       (processorSimd() & kSimdAvx2) != 0},
#endif
  };
  for (const Class &C : Classes) {
    if (!C.Runs)
      continue;
    for (uint8_t DctType : {0, 1}) {
      int16_t Diff[384] = {}, Levels[384] = {}, Residual[384];
      C.Forward(g(), Diff, Levels, DctType);  // fixes the block addressing
      std::memset(Levels, 0, sizeof Levels);
      std::fill(std::begin(Residual), std::end(Residual), int16_t(-1));
      C.InverseQuant(g(), Levels, 31, Pic.W);
      C.Inverse(g(), Levels, Residual);
      EXPECT_TRUE(std::all_of(std::begin(Residual), std::end(Residual), [](int16_t V) { return V == 0; }))
          << C.Name << " dct type " << int(DctType);
    }
  }
}

// The fast class reaches the same levels as the reference class (to within
// the rounding of its 16-bit transform) once its tables fold in the scale.
TEST_F(QuantBlocks, FastQuantiserAgreesWithReference) {
  open(baseParam(352, 240, false, 4000000), 7);
  PicParam Pic = {};
  std::mt19937 Rng(7);
  std::uniform_int_distribution<int> Sample(-128, 127);
  int Off = 0, Total = 0;
  for (int Trial = 0; Trial < 50; ++Trial) {
    int16_t Diff[384], RefCoef[384], FastCoef[384];
    for (int16_t &V : Diff)
      V = int16_t(Sample(Rng));
    forwardDctRef(g(), Diff, RefCoef, 0);
    forwardDctFast(g(), Diff, FastCoef, 0);
    int CbpRef = quantNonIntraRef(g(), RefCoef, 8, 4, Pic.W);
    int CbpFast = quantNonIntraFast(g(), FastCoef, 8, 4, Pic.W);
    EXPECT_EQ(CbpRef, CbpFast);
    for (int I = 0; I < 384; ++I) {
      EXPECT_LE(std::abs(RefCoef[I] - FastCoef[I]), 1) << I;
      Off += RefCoef[I] != FastCoef[I];
      ++Total;
    }
  }
  EXPECT_LT(Off, Total / 10);
}

TEST(Thumbnail, UniformPicturesAndAcceptance) {
  struct Case {
    int Kind, Stride, Height, Y;
    uint8_t Expect;
  } Cases[] = {
      {MVENC_THUMB_RGB12, 352, 240, 16, 0x00},  {MVENC_THUMB_RGB12, 352, 240, 235, 0xFF},
      {MVENC_THUMB_RGB24, 352, 480, 235, 0xFF}, {MVENC_THUMB_RGB24, 352, 288, 235, 0x00},
      {MVENC_THUMB_RGB12, 352, 576, 235, 0xFF}, {MVENC_THUMB_RGB24, 736, 480, 235, 0x00},
      {MVENC_THUMB_RGB12, 704, 480, 235, 0x00},
  };
  for (const Case &C : Cases) {
    std::vector<uint8_t> Y(size_t(C.Stride) * C.Height, uint8_t(C.Y));
    std::vector<uint8_t> Chroma(size_t(C.Stride) * C.Height, 128);
    size_t Size = C.Kind == MVENC_THUMB_RGB24 ? 14400 : 7200;
    std::vector<uint8_t> Out(Size + 1, 0x5A);
    makeThumbnail(C.Kind, Out.data(), Y.data(), Chroma.data(), Chroma.data(), C.Stride, C.Height, C.Stride / 2);
    for (size_t I = 0; I < Size; ++I)
      ASSERT_EQ(Out[I], C.Expect) << C.Kind << " " << C.Stride << "x" << C.Height << " at " << I;
    EXPECT_EQ(Out[Size], 0x5A);  // nothing beyond one thumbnail
  }
}

TEST(Thumbnail, BottomRowFirstAndPixelLayout) {
  const int Stride = 352, H = 240;
  std::vector<uint8_t> Y(size_t(Stride) * H, 16), Cb(size_t(Stride / 2) * H / 2, 128), Cr = Cb;
  for (int C = 0; C < Stride; ++C)
    Y[size_t(C)] = 235;  // top line white: the last output row
  for (int R = 0; R < H / 2; ++R)
    Cb[size_t(R * Stride / 2 + 9)] = 255;  // pixel 0 gets a blue cast
  std::vector<uint8_t> Rgb24(14400), Rgb12(7200);
  makeThumbnail(MVENC_THUMB_RGB24, Rgb24.data(), Y.data(), Cb.data(), Cr.data(), Stride, H, Stride / 2);
  makeThumbnail(MVENC_THUMB_RGB12, Rgb12.data(), Y.data(), Cb.data(), Cr.data(), Stride, H, Stride / 2);
  EXPECT_EQ(Rgb24[59 * 240 + 3], 255);  // top line, pixel 1, blue
  EXPECT_EQ(Rgb24[0 * 240 + 3], 0);     // bottom line, pixel 1
  // Pixel 0 of a black row with Cb raised: B first in 24-bit form; the high
  // nibble of B then G in the first 12-bit byte.
  int B = Rgb24[0], G = Rgb24[1];
  EXPECT_GT(B, 0);
  EXPECT_EQ(G, 0);
  EXPECT_EQ(Rgb12[0], uint8_t((B & 0xF0) | (G >> 4)));
}

TEST(RateControlSetup, ClassesAndPictureBudgets) {
  struct Case {
    int W, H, Rate, Frc;
    int Class;
    double KI, KP;
    int64_t Bpp, Rem;
  } Cases[] = {
      {720, 480, 6000000, 4, 2, 1.3, 1.5, 200200, 0},
      {352, 240, 1150000, 4, 3, 1.2, 1.2, 38371, 20000},
      {720, 480, 4000000, 3, 2, 1.2, 1.4, 160000, 0},
      {720, 480, 5000000, 4, 2, 1.3, 1.5, 166833, 10000},
  };
  for (const Case &C : Cases) {
    HMVENC H = nullptr;
    ASSERT_EQ(iInitCorvaneMpegEncoderQvxo(0, &H), 0u);
    MvencParam P = baseParam(C.W, C.H, false, C.Rate);
    P.iFrameRateCode = C.Frc;
    ASSERT_EQ(iSetParamCorvaneMpegEncoderQvxo(&P, H), 0u);
    const RateControl &Rc = H->Rc;
    EXPECT_EQ(Rc.Class, C.Class) << C.W << " " << C.Rate;
    EXPECT_DOUBLE_EQ(Rc.KI, C.KI);
    EXPECT_DOUBLE_EQ(Rc.KP, C.KP);
    EXPECT_EQ(Rc.Bpp, C.Bpp);
    EXPECT_EQ(Rc.Rem, int64_t(Rc.Divisor) * C.Rate - int64_t(Rc.Dividend) * C.Bpp);
    if (C.Rem) {
      EXPECT_EQ(Rc.Rem, C.Rem);
    }
    EXPECT_EQ(H->TargetVbvDelay, 65534);  // 0 given
    iFinalizeCorvaneMpegEncoderQvxo(H);
    iExitCorvaneMpegEncoderQvxo(&H);
  }
}

class RateWarnings : public ContextTest {};

// Every picture that leaves the buffer below 256 bits warns; from the
// eleventh on the warning is the fatal one, and coding goes on.
TEST_F(RateWarnings, EleventhUnderflowIsFatal) {
  open(baseParam(352, 240, false, 4000000));
  PicParam &Pic = g().Pic[g().MoIndex[0]];
  Pic[kPwType] = kTypeP;
  Pic[kPwCodingNo] = 1;
  for (int I = 1; I <= 11; ++I) {
    g().Rc.F = 1000;
    g().Rc.PictureBits = 5000;
    g().Warning = 0;
    stageVbvUpdate(g(), 0);
    EXPECT_EQ(g().Warning, (I < 11 ? MVENC_W_VBV_UNDERFLOW : MVENC_W_VBV_FATAL_UNDERFLOW) | MVENC_SEVERITY_WARNING)
        << I;
  }
  EXPECT_EQ(g().Rc.Underflows, 11);
}

// Bits lost by truncating the bits per picture come back over one period of
// the rate fraction, so the stream carries the exact rate.
TEST_F(RateWarnings, FractionalBitsAddUpOverThePeriod) {
  MvencParam Param = baseParam(720, 480, false, 5000000);
  open(Param);
  PicParam &Pic = g().Pic[g().MoIndex[0]];
  Pic[kPwType] = kTypeB;
  Pic[kPwCodingNo] = 1;
  int64_t Sum = 0;
  for (int I = 0; I < 30000; ++I) {
    g().Rc.F = 100000;
    g().Rc.PictureBits = 0;
    stageVbvUpdate(g(), 0);
    Sum += g().Rc.Extra;
  }
  EXPECT_EQ(Sum, 10000);
}

// A predicted picture whose only intra macroblock is nearly free (intra cost
// 1) gets an intra share of 0. The intra macroblocks then take the coarsest
// quantiser, but the predicted ones keep their share of the picture's
// target: before, the whole picture was coded at the coarsest quantiser.
TEST_F(RateWarnings, OneCheapIntraMacroblockKeepsThePredictedShare) {
  for (int Type : {kTypeP, kTypeB}) {
    open(baseParam(720, 480, false, 4000000));
    g().RepeatDecision = 0;
    const int32_t MB = g().MbCount;
    PicParam &Pic = g().Pic[g().MoIndex[1]];
    Pic[kPwType] = Type;
    Pic[kPwCodingNo] = 1;
    Pic[kPwIntraCost] = 600000;
    Pic[kPwPredCost] = 200000;
    Pic[kPwIntraIntraCost] = 1;
    Pic[kPwPredPredCost] = 199999;
    Pic[kPwIntraCount] = 1;
    Pic[kPwOneWayCount] = MB - 1;
    Pic[kPwTwoWayCount] = 0;
    Pic[kPwShare] = 100000;
    RateControl &Rc = g().Rc;
    Rc.F = 900000;
    Rc.Pn = 10;
    Rc.O = 0;
    Rc.Carry = 0;
    Rc.X = 10 * 100000;
    const int64_t Planned = int64_t(100000.0 * double(Rc.Bpp * 10) * 0.97 / 1000000.0);
    stagePreparePicture(g(), 1);
    EXPECT_GE(Pic[kPwTarget], Planned) << "type " << Type;
    EXPECT_LT(Pic[kPwStartQ], 31) << "type " << Type;
    // The intra macroblock itself is coded at the coarsest quantiser.
    EXPECT_EQ(Rc.TI, 63) << "type " << Type;
  }
}

// After a picture, the quantiser model of its own type learns from its own
// bits and average quantiser; the other types' models stay. The intra model
// of a predicted picture moves by the picture's intra macroblocks against a
// full picture's weight of the old value.
TEST_F(RateWarnings, ModelsLearnFromThePictureJustCoded) {
  struct Case {
    int Type;
    double WantCI, WantCP, WantCB;
  } Cases[] = {
      // qe = ceil(12 * 100000 / (500000 * 90000 / 500000)) = 14, model
      // 14 * 100000 / 1000 = 1400; intra: (20 * 30000 + 2000 * 1350) / (50 + 1350).
      {kTypeP, (20.0 * 30000 + 2000.0 * 1350) / 1400, 1400, 800},
      {kTypeB, (20.0 * 30000 + 2000.0 * 1350) / 1400, 900, 1400},
  };
  for (const Case &C : Cases) {
    open(baseParam(720, 480, false, 4000000));
    ASSERT_EQ(g().MbCount, 1350);
    PicParam &Pic = g().Pic[g().MoIndex[1]];
    Pic[kPwType] = C.Type;
    Pic[kPwCodingNo] = 1;
    Pic[kPwAvgQNonIntra] = 12;
    Pic[kPwAvgQIntra] = 20;
    RateControl &Rc = g().Rc;
    Rc.F = Rc.U;  // no stuffing
    Rc.PictureBits = 130000;
    Rc.MbIntra = 50;
    Rc.BitsIntra = 30000;
    Rc.MbNonIntra = 1000;
    Rc.BitsNonIntra = 100000;
    Rc.WCountNonIntra = Rc.WN = 500000;
    Rc.TN = 90000;
    stageVbvUpdate(g(), 1);
    EXPECT_DOUBLE_EQ(Rc.CI, C.WantCI) << "type " << C.Type;
    EXPECT_DOUBLE_EQ(Rc.CP, C.WantCP) << "type " << C.Type;
    EXPECT_DOUBLE_EQ(Rc.CB, C.WantCB) << "type " << C.Type;
  }
  // An I-picture: qe = ceil(8 * 200000 / (1000000 * 150000 / 1000000)) = 11,
  // intra model 11 * 200000 / 1350; the predicted models keep their values.
  open(baseParam(720, 480, false, 4000000));
  PicParam &Pic = g().Pic[g().MoIndex[1]];
  Pic[kPwType] = kTypeI;
  Pic[kPwCodingNo] = 1;
  Pic[kPwAvgQIntra] = 8;
  RateControl &Rc = g().Rc;
  Rc.F = Rc.U;
  Rc.PictureBits = 200000;
  Rc.MbIntra = 1350;
  Rc.BitsIntra = 200000;
  Rc.WCountIntra = Rc.Wtot = 1000000;
  Rc.TI = 150000;
  stageVbvUpdate(g(), 1);
  EXPECT_DOUBLE_EQ(Rc.CI, 11.0 * 200000 / 1350);
  EXPECT_DOUBLE_EQ(Rc.CP, 900);
  EXPECT_DOUBLE_EQ(Rc.CB, 800);
}

// The first macroblock of a picture starts from the picture's buffer level
// v = sqrt(q) * r / 62: x = v * 62 / r + 0.5 and the scale x * x gives the
// linear code trunc((x * x + 0.5) / 2) or the smallest non-linear code whose
// scale reaches trunc(x * x), held between the class (2 here) and 31.
TEST_F(RateWarnings, VirtualBufferLevelToQuantiserCode) {
  struct Case {
    double Q;
    int WantLinear, WantNonLinear;
  } Cases[] = {
      {1, 2, 2},     // 2.25: linear 1 and non-linear 2, both held at the class
      {8, 5, 10},    // 11.08: linear 5, non-linear scale 12
      {30, 18, 19},  // 35.73: linear 18, non-linear scale 36
      {62, 31, 26},  // 70.12: linear 35 held at 31, non-linear scale 72
  };
  open(baseParam(720, 480, false, 4000000));
  ASSERT_EQ(g().Rc.Class, 2);
  PicParam &Pic = g().Pic[g().MoIndex[1]];
  Pic[kPwType] = kTypeI;
  Pic[kPwCodingNo] = 1;
  for (const Case &C : Cases)
    for (int NonLinear = 0; NonLinear < 2; ++NonLinear) {
      g().QScaleType = NonLinear;
      g().Rc.VI = std::sqrt(C.Q) * g().Rc.Rr / 62.0;
      EXPECT_EQ(macroblockQuantiser(g(), kMbIntra, 0, 0, Pic), NonLinear ? C.WantNonLinear : C.WantLinear)
          << "q " << C.Q << " non-linear " << NonLinear;
    }
}

// A GOP that the bookkeeping stage has entered but not finished is weighed
// by the pictures it has passed, and it passes them in coding order: the
// I-picture that opens an open GOP comes before the two B-pictures that are
// displayed ahead of it.
TEST_F(RateWarnings, UnfinishedGopIsWeighedInCodingOrder) {
  open(baseParam(720, 480, false, 4000000));  // kI 1.2, kP 1.4
  struct Picture {
    int32_t Coding, Display, Type, IntraCost, PredCost;
  } Pictures[] = {
      {15, 17, kTypeI, 600000, 600000},
      {16, 15, kTypeB, 900000, 200000},
      {17, 16, kTypeB, 900000, 210000},
      {18, 20, kTypeP, 900000, 300000},
  };
  for (const Picture &Q : Pictures) {
    const int32_t Slot = Q.Display % g().R;
    PicParam &P = g().Pic[Slot];
    P[kPwCodingNo] = Q.Coding;
    P[kPwDisplay] = Q.Display;
    P[kPwType] = Q.Type;
    P[kPwIntraCost] = Q.IntraCost;
    P[kPwPredCost] = Q.PredCost;
    g().MoIndex[Q.Coding % g().R] = Slot;
  }
  GopParam Rec{};
  Rec.iFirst = 15;
  Rec.iLast = 29;
  struct Case {
    int32_t Passed;  // the last coding number the bookkeeping stage passed
    int64_t Want;
  } Cases[] = {
      {15, 720000},                            // the I-picture alone, weighted by kI
      {17, 720000 + 200000 + 210000},          // then its B-pictures, unweighted
      {18, 720000 + 200000 + 210000 + 420000}, // a P-picture weighted by kP
      {19, 720000 + 200000 + 210000 + 420000}, // coding number 19 has no picture yet
  };
  for (const Case &C : Cases) {
    g().GopLast5 = C.Passed;
    EXPECT_EQ(gopComplexity(g(), Rec), C.Want) << "passed " << C.Passed;
  }
  // A finished GOP carries its own sum.
  Rec.iComplexity = 12345;
  EXPECT_EQ(gopComplexity(g(), Rec), 12345);
}

// Frame-line activity F compares lines 4g with 4g+1 and 4g+2 with 4g+3,
// field-line activity D lines 4g with 4g+2 and 4g+1 with 4g+3, on values
// halved by an arithmetic shift; F >= D chooses field DCT, so ties do too.
TEST(DctTypeDecision, LineActivityWithinGroupsOfFour) {
  struct Case {
    const char *Name;
    int (*Line)(int Y);  // the value of every sample of line Y
    int Want;
  } Cases[] = {
      {"flat", [](int) { return 7; }, 1},
      // 0,0,1,1 after halving: F 0 < D 2.
      {"rising one a line", [](int Y) { return Y; }, 0},
      // 0,1,1,2 after halving: F 2 = D 2; unhalved it would be F 2 < D 4.
      {"rising one a line, offset", [](int Y) { return Y + 1; }, 1},
      // 0,-1,-1,-2 after the arithmetic shift: a tie; halving toward zero
      // would give 0,0,-1,-1 and frame DCT.
      {"falling one a line", [](int Y) { return -Y; }, 1},
      // Each group flat, the groups apart: lines of different groups are
      // never compared, so nothing is measured.
      {"steps every four lines", [](int Y) { return 40 * (Y / 4); }, 1},
      {"interlaced stripes", [](int Y) { return Y % 2 ? 100 : -100; }, 1},
      {"stripes two lines high", [](int Y) { return (Y / 2) % 2 ? 100 : -100; }, 0},
  };
  for (const Case &C : Cases) {
    int16_t Diff[256];
    for (int Y = 0; Y < 16; ++Y)
      std::fill(Diff + 16 * Y, Diff + 16 * Y + 16, int16_t(C.Line(Y)));
    EXPECT_EQ(decideDctType(Diff), C.Want) << C.Name;
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(decideDctTypeSse2(Diff), C.Want) << C.Name;
#endif
  }
}

TEST(CodePaths, FeatureWordsOfMadeUpProcessors) {
  CpuidLeaves SseOnly;
  SseOnly.Present = true;
  SseOnly.MaxStandard = 1;
  SseOnly.Leaf1Edx = (1u << 4) | (1u << 23) | (1u << 15) | (1u << 25) | (1u << 12);
  uint32_t W = featuresFromCpuid(SseOnly);
  EXPECT_EQ(W, 0x1u | 0x2 | 0x10 | 0x20 | 0x40 | 0x200 | 0x400 | 0x1000);
  EXPECT_EQ(pathFromFeatures(W), 6);

  CpuidLeaves Amd;
  Amd.Present = true;
  Amd.MaxStandard = 1;
  std::strcpy(Amd.Vendor, "AuthenticAMD");
  Amd.Leaf1Eax = 0x58C;
  Amd.Leaf1Edx = (1u << 23);
  Amd.MaxExtended = 0x80000001u;
  Amd.Ext1Edx = (1u << 22) | (1u << 31);
  W = featuresFromCpuid(Amd);
  EXPECT_EQ(W & 0x200, 0x200u);
  EXPECT_EQ(W & 0x400, 0u);
  EXPECT_EQ(W & 0x880, 0x880u);
  EXPECT_EQ(pathFromFeatures(W), 6);

  CpuidLeaves Faulting = SseOnly;
  Faulting.SseRuns = false;
  W = featuresFromCpuid(Faulting);
  EXPECT_EQ(W & 0x600, 0x200u);
  EXPECT_EQ(pathFromFeatures(W), 6);

  EXPECT_EQ(featuresFromCpuid(CpuidLeaves{}), 0u);
  EXPECT_EQ(pathFromFeatures(0x2000 | 0x200 | 0x20), 7);
  EXPECT_EQ(pathFromFeatures(0x20), 4);
}

TEST(CodePaths, QuantisersFollowTheirTransformsClass) {
  // The transforms' paths choose the class (forward fast, inverse
  // reference), whatever the quantisers' own paths say.
  int32_t Paths[10] = {4, 4, 0, 4, 0, 4, 4, 4, 4, 4};
  Kernels K = makeKernels(Paths, true);
  EXPECT_EQ(K.ForwardDct, &forwardDctFast);
  EXPECT_EQ(K.QuantNonIntra, &quantNonIntraFast);
  EXPECT_EQ(K.InverseDct, &inverseDctRef);
  EXPECT_EQ(K.InverseQuantNonIntra, &inverseQuantNonIntraRef);
  // Within its class a kernel takes the processor's twin, even on the
  // quantiser path 0 (the transcoder's paths never ask for it).
  K = makeKernels(Paths);
#if defined(__SSE2__)
  if (processorSimd() & kSimdSse2) {
    EXPECT_EQ(K.ForwardDct, processorSimd() & kSimdAvx2 ? &forwardDctFastAvx2 : &forwardDctFastSse2);
    EXPECT_EQ(K.QuantNonIntra, processorSimd() & kSimdAvx2 ? &quantNonIntraFastAvx2 : &quantNonIntraFastSse2);
  }
#endif
  EXPECT_EQ(K.InverseDct, &inverseDctRef);
  EXPECT_EQ(K.InverseQuantNonIntra, &inverseQuantNonIntraRef);
}

// Half-sample positions use a decoder's interpolation; at the diagonal the
// four-sample mean, so the encoder's references are a decoder's.
TEST(Prediction, HalfSampleInterpolation) {
  // a b / a' b' = 0 0 / 0 1: the four-sample mean rounds to 0, a mean of
  // two vertical means would give 1.
  const uint8_t Ref[4 * 4] = {0, 0, 9, 9, 0, 1, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  uint8_t Out = 0xFF;
  predictBlock(Ref, 4, 1, 1, 1, 1, 1, &Out, 1);
  EXPECT_EQ(Out, 0);
  predictBlock(Ref + 1, 4, 1, 0, 1, 1, 1, &Out, 1);  // vertical half: (0 + 1 + 1) >> 1
  EXPECT_EQ(Out, 1);
  predictBlock(Ref + 4, 4, 1, 1, 0, 1, 1, &Out, 1);  // horizontal half
  EXPECT_EQ(Out, 1);
  predictBlock(Ref, 4, 1, 2, 2, 1, 1, &Out, 1);      // whole samples: one down, one right
  EXPECT_EQ(Out, 1);
  // One field of a frame: rows two lines apart, the half sample between
  // lines of the same field.
  uint8_t Field[2] = {};
  const uint8_t Lines[5 * 1] = {10, 200, 20, 200, 40};
  predictBlock(Lines, 1, 2, 0, 1, 1, 2, Field, 1);
  EXPECT_EQ(Field[0], 15);
  EXPECT_EQ(Field[1], 30);
}

TEST(Prediction, ReconstructionLimitsSamples) {
  struct Case {
    int R, P;
    bool Intra;
    int Want;
  } Cases[] = {{-300, 100, false, 0}, {200, 100, false, 255}, {-5, 5, false, 0},
               {20, 100, false, 120}, {300, 0, true, 255},    {-1, 77, true, 0}, {17, 200, true, 17}};
  for (const Case &C : Cases) {
    int16_t R = int16_t(C.R), P = int16_t(C.P);
    uint8_t Out = 0x5A;
    reconstructBlock(&R, 1, &P, 1, C.Intra, &Out, 1, 1, 1);
    EXPECT_EQ(Out, C.Want) << C.R << " + " << C.P;
  }
  int16_t Diff[256];
  for (int I = 0; I < 256; ++I)
    Diff[I] = int16_t(I % 2 ? -20000 : 20000);  // wraps in the 16-bit sum
  EXPECT_EQ(sumAbsLumaError(Diff), int16_t(uint16_t(256 * 20000)));
  int16_t Flat[256];
  std::fill(std::begin(Flat), std::end(Flat), int16_t(7));
  EXPECT_EQ(decideDctType(Flat), 1);  // no activity either way: field DCT
  for (int Y = 0; Y < 16; ++Y)
    for (int X = 0; X < 16; ++X)
      Flat[Y * 16 + X] = int16_t(Y % 2 ? 100 : -100);  // interlaced stripes
  EXPECT_EQ(decideDctType(Flat), 1);
  for (int Y = 0; Y < 16; ++Y)
    for (int X = 0; X < 16; ++X)
      Flat[Y * 16 + X] = int16_t((Y / 2) % 2 ? 100 : -100);  // stripes two lines high
  EXPECT_EQ(decideDctType(Flat), 0);
}
