/*
 * Checks RGB and YUY2 to planar YCbCr conversion by running a converter over small synthetic
 * pictures and reading samples back from a target prefilled with a marker byte. One helper calls
 * every operation through a member pointer, so the plain and the MMX class take the same path from
 * packed source to planes. The plain class is held to worked values for colour, chroma siting,
 * line order and written extent. The MMX class is then compared with it byte for byte, so the last
 * test leans on the earlier ones for correctness.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "codec/psmux/picture_converter.h"

using psmux::MmxPictureConverter;
using psmux::PictureConverter;

namespace {

// A planar target with a border value, so untouched samples show.
struct Planes {
  // Both strides are 8 bytes wider than the picture, so a converter that confuses width with
  // stride, or writes past a row's end, disturbs marker bytes. For 16x4 the strides are 24 and 16:
  // luma takes 96 bytes, Cb starts at 96, Cr at 128, and 64 spare bytes follow from 160.
  Planes(int W, int H, uint8_t Fill = 0xEE) : W(W), H(H), YStride(W + 8), CStride(W / 2 + 8) {
    Data.assign(size_t(YStride) * H + size_t(CStride) * (H / 2) * 2 + 64, Fill);
  }
  uint8_t *y() { return Data.data(); }
  uint8_t *cb() { return Data.data() + size_t(YStride) * H; }
  // Cr starts right after the H / 2 rows of Cb, so one range starting at cb() can cover both
  // chroma planes.
  uint8_t *cr() { return cb() + size_t(CStride) * (H / 2); }
  // The accessors check no bounds: X at or beyond the plane's width reads the gap between rows,
  // and a Cb row of H / 2 or more lands in Cr.
  uint8_t Y(int X, int L) { return y()[L * YStride + X]; }
  uint8_t Cb(int X, int R) { return cb()[R * CStride + X]; }
  uint8_t Cr(int X, int R) { return cr()[R * CStride + X]; }
  int W, H, YStride, CStride;
  std::vector<uint8_t> Data;
};

using Op = void (PictureConverter::*)(const uint8_t *, int, int, int, uint8_t *, int, uint8_t *, int, uint8_t *, int);

// The source stride is P.W * Bpp, so Src must be tightly packed, have the target's width and
// height, and use the pixel size that F expects. The picture size comes from P alone; nothing
// compares it with Src.size().
void run(PictureConverter &C, Op F, const std::vector<uint8_t> &Src, int Bpp, Planes &P) {
  (C.*F)(Src.data(), P.W * Bpp, P.W, P.H, P.y(), P.YStride, P.cb(), P.CStride, P.cr(), P.CStride);
}

std::vector<uint8_t> solidRgb24(int W, int H, uint8_t R, uint8_t G, uint8_t B) {
  std::vector<uint8_t> S(size_t(W) * H * 3);
  for (size_t I = 0; I < S.size(); I += 3) {
    // Bytes are stored in the order blue, green, red, which is why later tests reach red at offset
    // 2 and blue at offset 0.
    S[I] = B;
    S[I + 1] = G;
    S[I + 2] = R;
  }
  return S;
}

TEST(PictureConverter, Bt601Colours) {
  // Mode 1 spans 0..255 and mode 2 puts luma in 16..235. Red in mode 1 gives 0.299 x 255 = 76.2,
  // so 76; in mode 2 it gives 16 + 65.5, cut to 81. Greys must give 128 for both chroma values in
  // either mode.
  const struct {
    uint8_t R, G, B;
    int Mode;
    uint8_t Y, Cb, Cr;
  } Cases[] = {
      {0, 0, 0, 1, 0, 128, 128},       {0, 0, 0, 2, 16, 128, 128},
      {255, 255, 255, 1, 255, 128, 128}, {255, 255, 255, 2, 235, 128, 128},
      {255, 0, 0, 1, 76, 85, 255},     {255, 0, 0, 2, 81, 90, 240},
      {0, 0, 255, 1, 29, 255, 107},    {0, 0, 255, 2, 41, 240, 110},
      {0, 255, 0, 1, 150, 44, 21},     {0, 255, 0, 2, 144, 54, 34},
      {128, 128, 128, 1, 128, 128, 128}, {128, 128, 128, 2, 126, 128, 128},
  };
  for (const auto &K : Cases) {
    for (int Simd = 0; Simd < 2; ++Simd) {
      PictureConverter Plain;
      MmxPictureConverter Mmx;
      // A reference of the base type lets one member pointer and one set of checks serve both
      // classes.
      PictureConverter &C = Simd ? static_cast<PictureConverter &>(Mmx) : Plain;
      C.SetCoefficients(K.Mode, 0);
      Planes P(16, 4);
      run(C, &PictureConverter::ConvertRgb24Frame, solidRgb24(16, 4, K.R, K.G, K.B), 3, P);
      const std::string What = std::to_string(K.R) + "," + std::to_string(K.G) + "," + std::to_string(K.B) +
                               " mode " + std::to_string(K.Mode) + (Simd ? " simd" : " plain");
      // The samples lie on the last luma line and the last chroma row, so a conversion that stops
      // early leaves 0xEE there and fails.
      EXPECT_EQ(P.Y(5, 3), K.Y) << What;
      EXPECT_EQ(P.Cb(3, 1), K.Cb) << What;
      EXPECT_EQ(P.Cr(3, 1), K.Cr) << What;
    }
  }
}

TEST(PictureConverter, OddColumnsFeedOnlyLuma) {
  std::vector<uint8_t> S = solidRgb24(16, 4, 50, 60, 70);
  Planes A(16, 4), B(16, 4);
  PictureConverter C;
  run(C, &PictureConverter::ConvertRgb24Frame, S, 3, A);
  S[3 * 3 + 2] = 250;  // red of pixel 3, line 0
  run(C, &PictureConverter::ConvertRgb24Frame, S, 3, B);
  // Shows that the edit did reach the converter; without it, the equal chroma below could merely
  // mean that the changed byte was never read.
  EXPECT_NE(A.Y(3, 0), B.Y(3, 0));
  // Four rows of CStride bytes are the two Cb rows plus the two Cr rows, gaps included.
  EXPECT_EQ(std::vector<uint8_t>(A.cb(), A.cb() + A.CStride * 4), std::vector<uint8_t>(B.cb(), B.cb() + B.CStride * 4));
}

// Chroma weights: frame lines 0 and 1 count alike; field line 0 three times
// line 2, and chroma row 1 takes lines 3 (x3) and 1.
TEST(PictureConverter, ChromaSitingWeights) {
  // Returns how far one blue line moves Cb in chroma rows 0 and 1. Black gives 128, so what is
  // left after subtracting it is that line's own contribution, and zero means the line does not
  // feed the row.
  auto cbAfterChange = [](Op F, int Line) {
    std::vector<uint8_t> S = solidRgb24(16, 8, 0, 0, 0);
    for (int X = 0; X < 16; ++X)
      S[size_t(Line) * 48 + X * 3] = 160;  // blue on one line
    Planes P(16, 8);
    PictureConverter C;
    run(C, F, S, 3, P);
    return std::pair<int, int>(P.Cb(0, 0) - 128, P.Cb(0, 1) - 128);
  };
  const auto F0 = cbAfterChange(&PictureConverter::ConvertRgb24Frame, 0);
  const auto F1 = cbAfterChange(&PictureConverter::ConvertRgb24Frame, 1);
  EXPECT_EQ(F0.first, F1.first);
  EXPECT_GT(F0.first, 0);
  const auto L0 = cbAfterChange(&PictureConverter::ConvertRgb24Field, 0);
  const auto L2 = cbAfterChange(&PictureConverter::ConvertRgb24Field, 2);
  const auto L1 = cbAfterChange(&PictureConverter::ConvertRgb24Field, 1);
  const auto L3 = cbAfterChange(&PictureConverter::ConvertRgb24Field, 3);
  // Each result is rounded separately, so the 3:1 ratio holds only to within 1. With a full-range
  // blue weight of one half, 160 adds about 80 in total, split into roughly 60 and 20.
  EXPECT_NEAR(L0.first, 3 * L2.first, 1);
  EXPECT_EQ(L0.second, 0);
  EXPECT_NEAR(L3.second, 3 * L1.second, 1);
  EXPECT_EQ(L1.first, 0);
}

// Line k of a picture whose every line has its own grey value k x 20.
std::vector<uint8_t> greyLines(int W, int H, bool BottomUp) {
  std::vector<uint8_t> S(size_t(W) * H * 3);
  for (int L = 0; L < H; ++L) {
    // Stored line L holds picture line H - 1 - L when bottom-up, so with H = 8 the first stored
    // line is grey 140 and the last is 0. H must stay at 13 or less, or Picture * 20 no longer
    // fits a byte.
    const int Picture = BottomUp ? H - 1 - L : L;
    std::fill(S.begin() + long(L) * W * 3, S.begin() + long(L + 1) * W * 3, uint8_t(Picture * 20));
  }
  return S;
}

TEST(PictureConverter, LineOrderAndShift) {
  PictureConverter C;
  Planes Down(16, 8), Up(16, 8), Shift(16, 8);
  run(C, &PictureConverter::ConvertRgb24Frame, greyLines(16, 8, false), 3, Down);
  run(C, &PictureConverter::ConvertRgb24FrameBottomUp, greyLines(16, 8, true), 3, Up);
  run(C, &PictureConverter::ConvertRgb24FieldShifted, greyLines(16, 8, false), 3, Shift);
  for (int L = 0; L < 8; ++L)
    EXPECT_EQ(Down.Y(0, L), Up.Y(0, L)) << L;  // the last stored line is output line 0
  // 7 x 20 arrives unchanged, so a default-constructed converter uses full-range luma; mode 2
  // scaling would give about 136. It also proves the lines differ, which the equality loop alone
  // would not.
  EXPECT_EQ(Down.Y(0, 7), 140);
  EXPECT_EQ(Shift.Y(0, 0), Shift.Y(0, 1));
  for (int L = 1; L < 8; ++L)
    EXPECT_EQ(Shift.Y(0, L), Down.Y(0, L - 1)) << L;  // picture line 7 is gone
}

TEST(PictureConverter, Yuy2CopiesLumaAndAveragesChroma) {
  const int W = 16, H = 4;
  std::vector<uint8_t> S(size_t(W) * H * 2);
  for (int L = 0; L < H; ++L)
    for (int G = 0; G < W / 2; ++G) {
      uint8_t *P = &S[size_t(L) * W * 2 + G * 4];
      // Luma is L * 16 + X, at most 63, so every sample is distinct and a swapped or misplaced
      // pixel shows.
      P[0] = uint8_t(L * 16 + 2 * G);
      P[2] = uint8_t(L * 16 + 2 * G + 1);
      P[1] = L % 2 ? 101 : 100;  // U: 100 on even lines, 101 on odd ones
      P[3] = uint8_t(L == 0 ? 10 : L == 2 ? 20 : 0);
    }
  PictureConverter C;
  Planes F(W, H), D(W, H);
  run(C, &PictureConverter::ConvertYuy2Frame, S, 2, F);
  run(C, &PictureConverter::ConvertYuy2Field, S, 2, D);
  for (int L = 0; L < H; ++L)
    for (int X = 0; X < W; ++X)
      EXPECT_EQ(F.Y(X, L), L * 16 + X);
  EXPECT_EQ(F.Cb(0, 0), 101);                 // (100 + 101 + 1) >> 1
  EXPECT_EQ(D.Cb(0, 0), 100);                 // (3 x 100 + 100 + 2) >> 2: lines 0 and 2
  EXPECT_EQ(D.Cb(0, 1), 101);                 // lines 3 and 1
  EXPECT_EQ(D.Cr(0, 0), (3 * 10 + 20 + 2) >> 2);
}

TEST(PictureConverter, ExtentOfFieldAndWidth) {
  PictureConverter Plain;
  MmxPictureConverter Mmx;
  Planes P(16, 6);
  // Six lines hold one whole group of four, and the field conversion leaves the two remaining
  // lines and their chroma row untouched. Grey 9 cannot produce 0xEE, so the marker reliably means
  // "not written".
  run(Plain, &PictureConverter::ConvertRgb24Field, solidRgb24(16, 6, 9, 9, 9), 3, P);
  EXPECT_NE(P.Y(0, 3), 0xEE);
  EXPECT_EQ(P.Y(0, 4), 0xEE);
  EXPECT_EQ(P.Y(0, 5), 0xEE);
  EXPECT_NE(P.Cb(0, 1), 0xEE);
  EXPECT_EQ(P.Cb(0, 2), 0xEE);
  // Width 18 is two more than a multiple of 16. The plain class converts all 18 columns, whereas
  // the MMX class stops after 16 luma and 8 chroma columns, so its callers must handle the
  // remainder.
  Planes A(18, 2), B(18, 2);
  run(Plain, &PictureConverter::ConvertRgb24Frame, solidRgb24(18, 2, 9, 9, 9), 3, A);
  run(Mmx, &PictureConverter::ConvertRgb24Frame, solidRgb24(18, 2, 9, 9, 9), 3, B);
  EXPECT_NE(A.Y(17, 1), 0xEE);
  EXPECT_NE(B.Y(15, 1), 0xEE);
  EXPECT_EQ(B.Y(16, 1), 0xEE);
  EXPECT_EQ(B.Cb(8, 0), 0xEE);
  EXPECT_NE(A.Cb(8, 0), 0xEE);
}

// The SIMD class gives the plain class's bytes, for every operation, both
// modes and a luma offset that wraps in 16 bits, on seeded random pictures
// and on all-0 and all-255 ones.
TEST(PictureConverter, SimdEqualsPlain) {
  const struct {
    Op F;
    int Bpp;
    const char *Name;
  } Ops[] = {
      {&PictureConverter::ConvertRgb32Frame, 4, "Rgb32Frame"},
      {&PictureConverter::ConvertRgb32FrameBottomUp, 4, "Rgb32FrameBottomUp"},
      {&PictureConverter::ConvertRgb32Field, 4, "Rgb32Field"},
      {&PictureConverter::ConvertRgb32FieldBottomUp, 4, "Rgb32FieldBottomUp"},
      {&PictureConverter::ConvertRgb32FieldShifted, 4, "Rgb32FieldShifted"},
      {&PictureConverter::ConvertRgb32FieldShiftedBottomUp, 4, "Rgb32FieldShiftedBottomUp"},
      {&PictureConverter::ConvertRgb24Frame, 3, "Rgb24Frame"},
      {&PictureConverter::ConvertRgb24FrameBottomUp, 3, "Rgb24FrameBottomUp"},
      {&PictureConverter::ConvertRgb24Field, 3, "Rgb24Field"},
      {&PictureConverter::ConvertRgb24FieldBottomUp, 3, "Rgb24FieldBottomUp"},
      {&PictureConverter::ConvertRgb24FieldShifted, 3, "Rgb24FieldShifted"},
      {&PictureConverter::ConvertRgb24FieldShiftedBottomUp, 3, "Rgb24FieldShiftedBottomUp"},
      {&PictureConverter::ConvertYuy2Frame, 2, "Yuy2Frame"},
      {&PictureConverter::ConvertYuy2Field, 2, "Yuy2Field"},
      {&PictureConverter::ConvertYuy2FieldShifted, 2, "Yuy2FieldShifted"},
  };
  // A fixed seed makes failures repeatable. One generator runs through all the loops, so each
  // combination gets different bytes, and adding or reordering an operation or setting changes the
  // pictures that follow it.
  const unsigned Seed = 20261216;
  std::mt19937 Rng(Seed);
  SCOPED_TRACE("seed " + std::to_string(Seed));
  const struct {
    int Mode, Value;
  } Settings[] = {{1, 0}, {2, 0}, {1, 40000}, {1, -20}};
  for (int Content = 0; Content < 3; ++Content) {
    for (const auto &S : Settings) {
      for (const auto &O : Ops) {
        // 48 is a multiple of 16 and 20 a multiple of 4, so neither the MMX width limit nor a
        // leftover field group makes the outputs differ.
        const int W = 48, H = 20;
        std::vector<uint8_t> Src(size_t(W) * H * O.Bpp);
        for (uint8_t &B : Src)
          B = Content == 0 ? uint8_t(Rng()) : Content == 1 ? 0 : 255;
        PictureConverter Plain(S.Mode, S.Value);
        MmxPictureConverter Mmx(S.Mode, S.Value);
        Planes A(W, H), B(W, H);
        run(Plain, O.F, Src, O.Bpp, A);
        run(Mmx, O.F, Src, O.Bpp, B);
        // Comparing the whole buffer also covers row gaps and the spare tail, so a stray write by
        // just one class fails too.
        EXPECT_EQ(A.Data, B.Data) << O.Name << " mode " << S.Mode << " value " << S.Value << " content " << Content;
      }
    }
  }
}

} // namespace
