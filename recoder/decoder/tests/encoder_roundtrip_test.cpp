// The suite's encoder against the suite's decoder: every picture the decoder
// outputs is compared with the encoder's own reconstruction of it, the
// picture the encoder predicted from. Where the two differ the encoder's
// references drift away from every decoder's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "codec/common/mpeg12_tables.h"
#include "codec/mvenc/context.h"
#include "codec/mvenc/dct.h"
#include "codec/mvenc/quant.h"
#include "codec/mvenc/tests/harness.h"
#include "recoder/decoder/dsp.h"
#include "recoder/decoder/idct_kernel.h"
#include "recoder/decoder/tests/peer_util.h"

namespace {

struct RoundtripCase {
  const char *Name;
  int Width, Height;
  bool Mpeg1, IntraOnly;
  int CodePath;  // 0: the reference integer kernels; -1: whatever the processor gets
  int BitRate;
  // Bounds on the difference to the decoder. On the reference path the
  // encoder reconstructs with the decoder's own arithmetic (the same exactly
  // rounded integer inverse transform, the reference dequantisers), so the
  // pictures must be equal. The fast class (processor default) dequantises
  // without oddification, mismatch control or clipping and transforms in
  // 16 bits with scaled coefficients; its bounds are from measurement. With
  // the decoder's transform and the reference dequantisers swapped into the
  // encoder's loop the two agree exactly on every path (second test below).
  int MaxAbs;
  double MaxShare;
  double MinPsnr;
};

// Frames per case: one GOP head of I B B P B B P B B P, enough for drift
// through three generations of prediction.
constexpr int kFrames = 10;

// clang-format off
const RoundtripCase kCases[] = {
  {"Mpeg1CifRefIntra",        352, 240, true,  true,   0, 1500000, 0, 0.0, 99},
  {"Mpeg1CifRefIpb",          352, 240, true,  false,  0, 1500000, 0, 0.0, 99},
  {"Mpeg1CifDefaultIntra",    352, 240, true,  true,  -1, 1500000, 6, 0.20, 53},
  {"Mpeg1CifDefaultIpb",      352, 240, true,  false, -1, 1500000, 10, 0.32, 50},
  {"Mpeg1D1RefIntra",         720, 480, true,  true,   0, 6000000, 0, 0.0, 99},
  {"Mpeg1D1RefIpb",           720, 480, true,  false,  0, 6000000, 0, 0.0, 99},
  {"Mpeg1D1DefaultIntra",     720, 480, true,  true,  -1, 6000000, 6, 0.20, 53},
  {"Mpeg1D1DefaultIpb",       720, 480, true,  false, -1, 6000000, 10, 0.32, 50},
  {"Mpeg2CifRefIntra",        352, 240, false, true,   0, 3000000, 0, 0.0, 99},
  {"Mpeg2CifRefIpb",          352, 240, false, false,  0, 3000000, 0, 0.0, 99},
  {"Mpeg2CifDefaultIntra",    352, 240, false, true,  -1, 3000000, 6, 0.20, 53},
  {"Mpeg2CifDefaultIpb",      352, 240, false, false, -1, 3000000, 10, 0.32, 50},
  {"Mpeg2D1RefIntra",         720, 480, false, true,   0, 6000000, 0, 0.0, 99},
  {"Mpeg2D1RefIpb",           720, 480, false, false,  0, 6000000, 0, 0.0, 99},
  {"Mpeg2D1DefaultIntra",     720, 480, false, true,  -1, 6000000, 6, 0.20, 53},
  {"Mpeg2D1DefaultIpb",       720, 480, false, false, -1, 6000000, 10, 0.32, 50},
};
// clang-format on

void PrintTo(const RoundtripCase &C, std::ostream *Os) { *Os << C.Name; }

struct Difference {
  int MaxAbs = 0;
  size_t Differing = 0, Samples = 0;
  double SquareSum = 0;
  double psnr() const {
    return SquareSum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(Samples) / SquareSum);
  }
  double share() const { return Samples ? double(Differing) / double(Samples) : 0.0; }
};

Difference compare(const std::vector<uint8_t> &A, const std::vector<uint8_t> &B) {
  Difference D;
  D.Samples = std::min(A.size(), B.size());
  for (size_t I = 0; I < D.Samples; ++I) {
    int E = std::abs(int(A[I]) - int(B[I]));
    D.MaxAbs = std::max(D.MaxAbs, E);
    D.Differing += E != 0;
    D.SquareSum += double(E) * E;
  }
  return D;
}

class EncoderRoundtrip : public ::testing::TestWithParam<RoundtripCase> {};

TEST_P(EncoderRoundtrip, DecodedPicturesStayCloseToTheEncodersReconstruction) {
  const RoundtripCase &C = GetParam();
  MvencParam P = mvenc_test::baseParam(C.Width, C.Height, C.Mpeg1, C.BitRate);
  P.iIntraOnly = C.IntraOnly ? 1 : 0;
  mvenc_test::EncodeResult R = mvenc_test::encode(P, kFrames, C.CodePath);
  ASSERT_EQ(R.SetParamResult, 0u);
  for (uint32_t Result : R.Results)
    ASSERT_EQ(Result & MVENC_SEVERITY_ERROR, 0u) << std::hex << Result;
  std::string Types = mvenc_test::displayTypes(R.Entries);
  ASSERT_EQ(Types.size(), size_t(kFrames));

  std::vector<mvdec::testing::DecodedPicture> Decoded = mvdec::testing::decodeStream(R.Stream);
  ASSERT_EQ(Decoded.size(), size_t(kFrames)) << "pictures output by the decoder";

  Difference Total;
  std::string PerPicture;
  for (int I = 0; I < kFrames; ++I) {
    ASSERT_TRUE(R.Reconstruction.count(I)) << "no reconstruction of picture " << I;
    const mvdec::testing::DecodedPicture &Out = Decoded[size_t(I)];
    ASSERT_EQ(Out.Width, C.Width);
    ASSERT_EQ(Out.Height, C.Height);
    // The reference held back to the end comes out with the sequence end
    // code, which reports no picture type.
    if (Out.Type != 0) {
      EXPECT_EQ(" IPB"[Out.Type & 3], Types[size_t(I)]) << "type of picture " << I;
    }
    Difference D = compare(R.Reconstruction[I].Data, Out.Bytes);
    Total.MaxAbs = std::max(Total.MaxAbs, D.MaxAbs);
    Total.Differing += D.Differing;
    Total.Samples += D.Samples;
    Total.SquareSum += D.SquareSum;
    char Line[96];
    std::snprintf(Line, sizeof Line, " %c%d:%d/%.3f%%", Types[size_t(I)], I, D.MaxAbs, 100.0 * D.share());
    PerPicture += Line;
  }
  std::printf("%s (%s): max |d| %d, %.4f%% samples differ, PSNR %.2f dB\n  per picture (max|d|/share):%s\n",
              C.Name, Types.c_str(), Total.MaxAbs, 100.0 * Total.share(), Total.psnr(), PerPicture.c_str());
  EXPECT_LE(Total.MaxAbs, C.MaxAbs);
  EXPECT_LE(Total.share(), C.MaxShare);
  EXPECT_GE(Total.psnr(), C.MinPsnr);
}

INSTANTIATE_TEST_SUITE_P(Streams, EncoderRoundtrip, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RoundtripCase> &I) { return std::string(I.param.Name); });

}  // namespace

// ---------------------------------------------------------------------------
// Where the difference comes from.
// ---------------------------------------------------------------------------

namespace {

// The decoder's inverse transform of one block of the encoder's layout
// (coefficient of vertical frequency V, horizontal U at 8 * U + V), as a
// residual. The decoder only hands out saturated sums with a prediction, so
// the residual is read back through predictions 0 and 255; outside -255..255
// it is clipped, which changes no sample of a reconstruction.
void decoderInverseDct(const int16_t Src[64], int16_t *Dst, int Pitch) {
  int16_t Block[2][64] = {};
  for (int U = 0; U < 8; ++U)
    for (int V = 0; V < 8; ++V)
      Block[0][mvdec::idctIndex(V, U)] = Block[1][mvdec::idctIndex(V, U)] = int16_t(Src[8 * U + V] * 8);
  uint8_t Black[64] = {}, White[64], Low[64], High[64];
  std::fill(std::begin(White), std::end(White), uint8_t(255));
  mvdec::idctAdd_c(Block[0], 0xFFFF, Black, 8, Low, 8);
  mvdec::idctAdd_c(Block[1], 0xFFFF, White, 8, High, 8);
  for (int I = 0; I < 64; ++I)
    Dst[(I / 8) * Pitch + I % 8] = int16_t(Low[I] ? Low[I] : High[I] - 255);
}

// Macroblock form for the encoder's kernel table, with the encoder's block
// addressing (frame or field blocks).
void decoderInverseDctMacroblock(Gv &G, const int16_t *Src, int16_t *Dst) {
  for (int K = 0; K < 4; ++K)
    decoderInverseDct(Src + 64 * K, Dst + (K % 2) * 8 + (K / 2) * G.DctLowerOffset, G.DctRowPitch);
  decoderInverseDct(Src + 256, Dst + 256, 8);
  decoderInverseDct(Src + 320, Dst + 320, 8);
}

struct Capture {
  std::map<int, std::vector<uint8_t>> Pictures;  // by display index
  // Predicted macroblocks, those with a non-zero vector and those with a
  // half-sample component: whether prediction rounding was exercised at all.
  int Predicted = 0, Moving = 0, HalfSample = 0, ChromaHalfSample = 0;
};

void onCoded(void *User, Gv &G, const mvenc::PicParam &P) {
  Capture &Cap = *static_cast<Capture *>(User);
  const mvenc::MbParam &Mb = G.Mb[size_t(P[mvenc::kPwSlot])];
  for (int A = 0; A < G.MbCount; ++A) {
    const int Type = Mb.MbType[A];
    if (P[mvenc::kPwType] == 1 || Type == mvenc::kMbIntra)
      continue;
    ++Cap.Predicted;
    bool Moving = false, Half = false, ChromaHalf = false;
    for (const int32_t *Mv : {Mb.MvFor + 4 * A, Mb.MvBak + 4 * A})
      for (int K = 0; K < 2; ++K) {
        Moving |= Mv[K] != 0;
        Half |= (Mv[K] & 1) != 0;
        ChromaHalf |= ((Mv[K] / 2) & 1) != 0;
      }
    Cap.Moving += Moving;
    Cap.HalfSample += Half;
    Cap.ChromaHalfSample += ChromaHalf;
  }
  std::vector<uint8_t> &Pic = Cap.Pictures[P[mvenc::kPwDisplay]];
  const uint8_t *Frame = G.LFrmIndex[P[mvenc::kPwRecon]];
  for (int R = 0; R < G.Height; ++R)
    Pic.insert(Pic.end(), Frame + R * G.LumaStride, Frame + R * G.LumaStride + G.Width);
  const uint8_t *Chroma = Frame + G.LumaStride * G.Height;
  for (int Plane = 0; Plane < 2; ++Plane)
    for (int R = 0; R < G.ChromaHeight; ++R) {
      const uint8_t *Row = Chroma + (Plane * G.ChromaHeight + R) * G.ChromaStride;
      Pic.insert(Pic.end(), Row, Row + G.ChromaWidth);
    }
}

// Encodes like the harness, but with the encoder's inverse quantisers set to
// the reference ones and its inverse transform replaced by the decoder's.
std::vector<uint8_t> encodeWithDecoderTransform(MvencParam P, int Count, int CodePath, Capture &Cap) {
  HMVENC H = nullptr;
  std::vector<uint8_t> Stream;
  if (iInitCorvaneMpegEncoderQvxo(CodePath, &H) != 0)
    return Stream;
  if (iSetParamCorvaneMpegEncoderQvxo(&P, H) & MVENC_SEVERITY_ERROR) {
    iExitCorvaneMpegEncoderQvxo(&H);
    return Stream;
  }
  H->Dsp.InverseQuantIntra = mvenc::inverseQuantIntraRef;
  H->Dsp.InverseQuantNonIntra = mvenc::inverseQuantNonIntraRef;
  H->Dsp.InverseDct = decoderInverseDctMacroblock;
  H->ReconstructAll = true;
  H->CodedHook = onCoded;
  H->CodedHookUser = &Cap;
  std::vector<uint8_t> Out(size_t(P.iOutBufferSize) + 64);
  std::vector<uint8_t> Thumbs(size_t(P.iNumOfFrames) * 14400);
  for (int N = 0; N < Count; ++N) {
    MvencFrameSlot &Slot = *P.pprFrameRing[N % P.iNumOfFrames];
    mvenc_test::Picture Src = mvenc_test::movingPattern(P.iWidth, P.iHeight, N);
    const int W = P.iWidth, Ht = P.iHeight;
    for (int R = 0; R < Ht; ++R)
      std::copy_n(Src.Data.data() + R * W, W, Slot.pucFrame + R * P.iLumaStride);
    for (int Plane = 0; Plane < 2; ++Plane)
      for (int R = 0; R < Ht / 2; ++R)
        std::copy_n(Src.Data.data() + W * Ht + (Plane * Ht / 2 + R) * (W / 2), W / 2,
                    Slot.pucFrame + P.iLumaStride * Ht + (Plane * P.iChromaHeight + R) * P.iChromaStride);
    Slot.iFilled = 1;
    Slot.iFrameNo = N;
    iSetThumbnailBufferQvxo(Thumbs.data(), H);
    int32_t Bytes = 0;
    uint32_t R = N == Count - 1 ? iLastEncodeCorvaneMpegEncoderQvxo(Out.data(), N, &Bytes, H)
                                : iEncodeCorvaneMpegEncoderQvxo(Out.data(), N, &Bytes, H);
    Stream.insert(Stream.end(), Out.begin(), Out.begin() + Bytes);
    if (R & MVENC_SEVERITY_ERROR)
      break;
  }
  iFinalizeCorvaneMpegEncoderQvxo(H);
  iExitCorvaneMpegEncoderQvxo(&H);
  return Stream;
}

}  // namespace

// With the decoder's inverse transform (and the reference inverse
// quantisers) in the encoder's reconstruction loop, every decoded picture is
// the encoder's reconstruction: the inverse transform (and, on the fast code
// paths, the inverse quantisers) are all that differ; prediction, half-sample
// rounding, oddification and mismatch control agree.
TEST_P(EncoderRoundtrip, WithTheDecodersTransformTheReconstructionIsExact) {
  const RoundtripCase &C = GetParam();
  MvencParam P = mvenc_test::baseParam(C.Width, C.Height, C.Mpeg1, C.BitRate);
  P.iIntraOnly = C.IntraOnly ? 1 : 0;
  Capture Cap;
  std::vector<uint8_t> Stream = encodeWithDecoderTransform(P, kFrames, C.CodePath, Cap);
  std::vector<mvdec::testing::DecodedPicture> Decoded = mvdec::testing::decodeStream(Stream);
  ASSERT_EQ(Decoded.size(), size_t(kFrames));
  for (int I = 0; I < kFrames; ++I) {
    ASSERT_TRUE(Cap.Pictures.count(I)) << I;
    Difference D = compare(Cap.Pictures[I], Decoded[size_t(I)].Bytes);
    EXPECT_EQ(D.Differing, 0u) << "picture " << I << ": max |d| " << D.MaxAbs;
  }
  std::printf("%s: %d predicted macroblocks, %d with a vector, %d with a half-sample luma vector, %d chroma\n",
              C.Name, Cap.Predicted, Cap.Moving, Cap.HalfSample, Cap.ChromaHalfSample);
}

namespace {

// The inverse transform in double precision, rounded: what both integer
// transforms approximate.
void exactInverseDct(const int16_t Src[64], int Out[64]) {
  const double Pi = 3.14159265358979323846;
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 8; ++X) {
      double Sum = 0;
      for (int V = 0; V < 8; ++V)
        for (int U = 0; U < 8; ++U) {
          double Cu = U ? 1.0 : std::sqrt(0.5), Cv = V ? 1.0 : std::sqrt(0.5);
          Sum += Cu * Cv * Src[8 * U + V] * std::cos((2 * X + 1) * U * Pi / 16) * std::cos((2 * Y + 1) * V * Pi / 16);
        }
      Out[8 * Y + X] = int(std::floor(Sum / 4 + 0.5));
    }
}

}  // namespace

// The decoder's transform is the encoder's reference one only while their
// matrices agree.
TEST(EncoderDecoderStages, TransformMatricesAgree) {
  mvenc::initDctMatrix();
  for (int U = 0; U < 8; ++U)
    for (int X = 0; X < 8; ++X)
      EXPECT_EQ(mvdec::kIdctMatrix[U][X], mvenc::DctMatrix[U][X]) << U << ", " << X;
}

// The two inverse transforms side by side on the intra blocks of one picture
// of the test pattern, quantised as the encoder quantises them (scale 8,
// default intra matrix): each is within one of the exact transform, and
// they agree sample for sample. Should they ever differ, the first block
// where they do is printed stage by stage.
TEST(EncoderDecoderStages, InverseTransformsAgree) {
  mvenc::initDctMatrix();
  mvenc_test::Picture Src = mvenc_test::movingPattern(352, 240, 0);
  int MaxEncoderError = 0, MaxDecoderError = 0, MaxApart = 0;
  size_t Apart = 0, Samples = 0, BlocksApart = 0, Blocks = 0, EncoderOff = 0, DecoderOff = 0;
  // Signed error per sample position, summed over the blocks: a transform
  // that leans one way at a position drifts the same way in every picture.
  double EncoderBias[64] = {}, DecoderBias[64] = {};
  bool Shown = false;
  for (int By = 0; By < 240; By += 8)
    for (int Bx = 0; Bx < 352; Bx += 8) {
      int16_t Samples8[64], Coef[64], Levels[64], Deq[64], Enc[64], Dec[64];
      int Exact[64];
      for (int I = 0; I < 64; ++I)
        Samples8[I] = Src.Data[size_t(By + I / 8) * 352 + size_t(Bx + I % 8)];
      mvenc::forwardDctBlockRef(Samples8, 8, Coef);
      const int Scale = 8;
      Levels[0] = int16_t((Coef[0] + 4) / 8);
      Deq[0] = int16_t(Levels[0] * 8);
      for (int I = 1; I < 64; ++I) {
        const int W = mpeg12::kDefaultIntraMatrix[(I % 8) * 8 + I / 8];  // storage is transposed
        Levels[I] = int16_t(mvenc::quantIntraAc(Coef[I], Scale, W));
        Deq[I] = int16_t(mvenc::inverseQuantIntraAc(Levels[I], Scale, W));
      }
      mvenc::inverseDctBlockRef(Deq, Enc, 8);
      decoderInverseDct(Deq, Dec, 8);
      exactInverseDct(Deq, Exact);
      bool Differs = false;
      for (int I = 0; I < 64; ++I) {
        // Compared where no clipping hides the transform.
        if (Exact[I] < -250 || Exact[I] > 250)
          continue;
        MaxEncoderError = std::max(MaxEncoderError, std::abs(Enc[I] - Exact[I]));
        MaxDecoderError = std::max(MaxDecoderError, std::abs(Dec[I] - Exact[I]));
        MaxApart = std::max(MaxApart, std::abs(Enc[I] - Dec[I]));
        Apart += Enc[I] != Dec[I];
        EncoderOff += Enc[I] != Exact[I];
        EncoderBias[I] += Enc[I] - Exact[I];
        DecoderBias[I] += Dec[I] - Exact[I];
        DecoderOff += Dec[I] != Exact[I];
        Differs |= Enc[I] != Dec[I];
        ++Samples;
      }
      BlocksApart += Differs;
      ++Blocks;
      if (Differs && !Shown) {
        Shown = true;
        std::printf("block at (%d, %d), quantiser scale %d:\n  levels (row-major):", Bx, By, Scale);
        for (int I = 0; I < 64; ++I)
          if (Levels[8 * (I % 8) + I / 8])
            std::printf(" [%d,%d]=%d", I / 8, I % 8, Levels[8 * (I % 8) + I / 8]);
        std::printf("\n  dequantised:");
        for (int I = 0; I < 64; ++I)
          if (Deq[8 * (I % 8) + I / 8])
            std::printf(" [%d,%d]=%d", I / 8, I % 8, Deq[8 * (I % 8) + I / 8]);
        std::printf("\n  samples where the transforms differ (row, col: encoder / decoder / exact, unrounded):\n");
        for (int I = 0; I < 64; ++I)
          if (Enc[I] != Dec[I]) {
            double Sum = 0;
            const double Pi = 3.14159265358979323846;
            for (int V = 0; V < 8; ++V)
              for (int U = 0; U < 8; ++U)
                Sum += (U ? 1.0 : std::sqrt(0.5)) * (V ? 1.0 : std::sqrt(0.5)) * Deq[8 * U + V] *
                       std::cos((2 * (I % 8) + 1) * U * Pi / 16) * std::cos((2 * (I / 8) + 1) * V * Pi / 16);
            std::printf("    %d,%d: %d / %d / %.4f\n", I / 8, I % 8, Enc[I], Dec[I], Sum / 4);
          }
      }
    }
  std::printf("%zu of %zu blocks differ, %.3f%% of samples; not the rounded exact value: encoder %.3f%%, "
              "decoder %.3f%%; max |encoder - exact| %d, max |decoder - exact| %d\n",
              BlocksApart, Blocks, 100.0 * double(Apart) / double(Samples), 100.0 * double(EncoderOff) / double(Samples),
              100.0 * double(DecoderOff) / double(Samples), MaxEncoderError, MaxDecoderError);
  double WorstEncoderBias = 0, WorstDecoderBias = 0;
  int WorstDecoderAt = 0;
  for (int I = 0; I < 64; ++I) {
    WorstEncoderBias = std::max(WorstEncoderBias, std::abs(EncoderBias[I]) / double(Blocks));
    if (std::abs(DecoderBias[I]) / double(Blocks) > WorstDecoderBias) {
      WorstDecoderBias = std::abs(DecoderBias[I]) / double(Blocks);
      WorstDecoderAt = I;
    }
  }
  std::printf("worst mean error at one position: encoder %.4f, decoder %+.4f at row %d, column %d\n",
              WorstEncoderBias, DecoderBias[WorstDecoderAt] / double(Blocks), WorstDecoderAt / 8,
              WorstDecoderAt % 8);
  EXPECT_LE(MaxEncoderError, 1);
  EXPECT_LE(MaxDecoderError, 1);
  EXPECT_EQ(MaxApart, 0);
  EXPECT_EQ(Apart, 0u);
}
