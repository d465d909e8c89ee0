// The kernels of vdecpen: inverse quantisation, the inverse DCT and its
// corner shortcut, half-sample prediction, and the plain colour
// conversions with their tables and row layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "vdec/kernels/plain/bytes.h"
#include "vdec/kernels/plain/plain.h"

namespace {

namespace plain = vdec::plain;
using vdec::CoefList;

// Entries {raster position, magnitude, sign} with weight 16 unless given.
CoefList listOf(std::initializer_list<std::array<int, 4>> Entries, int DcTimesEight = 0) {
  CoefList L{};
  for (const auto &E : Entries) {
    L.Positions[L.Count] = E[0];
    L.Levels[L.Count] = E[1] * 2 + E[2];
    L.Weights[L.Count] = E[3];
    ++L.Count;
  }
  L.Dc = DcTimesEight;
  return L;
}

struct DequantCase {
  const char *Name;
  void (*Kernel)(int32_t *, const CoefList &, int);
  CoefList List;
  int Quant;
  int Position, Expected;  // one coefficient to check
  int Corner;              // expected coefficient 63
};

TEST(PlainDequant, Rules) {
  const DequantCase Cases[] = {
      // W x Q x L = 15: below 16, so 0, never +-1.
      {"mpeg1 intra rounds to zero", plain::dequantIntraMpeg1, listOf({{1, 1, 0, 15}}), 1, 1, 0, 0},
      // 16 x 4 x 3 >> 4 = 12: even, made odd.
      {"mpeg1 intra oddified", plain::dequantIntraMpeg1, listOf({{2, 3, 1, 16}}), 4, 2, -11, 0},
      {"mpeg1 intra dc", plain::dequantIntraMpeg1, listOf({}, 8 * 128), 4, 0, 128, 0},
      // (2 x 2 + 1) x 16 x 8 >> 5 = 20, made odd.
      {"mpeg1 non-intra", plain::dequantNonIntraMpeg1, listOf({{9, 2, 0, 16}}), 8, 9, 19, 0},
      // 255 x 62 x 16 x 2 >> 5: saturated at 2047 for either sign.
      {"mpeg1 saturates", plain::dequantNonIntraMpeg1, listOf({{5, 255, 1, 16}}), 62, 5, -2047, 0},
      {"mpeg2 saturates", plain::dequantIntraMpeg2, listOf({{5, 2000, 1, 64}}, 8 * 8), 62, 5, -2047,
       0},
      // DC 1024 alone: even sum, so coefficient 63 becomes 1.
      {"mpeg2 intra mismatch", plain::dequantIntraMpeg2, listOf({}, 8 * 1024), 2, 0, 1024, 1},
      // 3 + (16 x 2 x 4 >> 4 = 8) is odd: nothing changes.
      {"mpeg2 intra odd sum", plain::dequantIntraMpeg2, listOf({{1, 4, 0, 16}}, 8 * 3), 2, 1, 8, 0},
      // (3 x 8 x 2) >> 5 = 1 twice, -1 at 63: an even sum, so -1 becomes -2.
      {"mpeg2 non-intra at 63", plain::dequantNonIntraMpeg2,
       listOf({{63, 1, 1, 8}, {0, 1, 0, 8}}), 2, 63, -2, -2},
      // A zero level (a forbidden escape) reconstructs to zero.
      {"mpeg2 zero level", plain::dequantNonIntraMpeg2, listOf({{7, 0, 0, 16}, {8, 1, 0, 32}}), 2, 7,
       0, 1},
  };
  for (const DequantCase &C : Cases) {
    int32_t Block[64] = {};
    C.Kernel(Block, C.List, C.Quant);
    EXPECT_EQ(Block[C.Position], C.Expected) << C.Name;
    EXPECT_EQ(Block[63], C.Corner) << C.Name;
  }
}

// The orthonormal 8 x 8 inverse DCT in double precision.
void referenceIdct(const double F[64], double Out[64]) {
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 8; ++X) {
      double Sum = 0;
      for (int V = 0; V < 8; ++V)
        for (int U = 0; U < 8; ++U) {
          double Cu = U ? 1.0 : std::sqrt(0.5), Cv = V ? 1.0 : std::sqrt(0.5);
          Sum += Cu * Cv * F[8 * V + U] * std::cos((2 * X + 1) * U * M_PI / 16) *
                 std::cos((2 * Y + 1) * V * M_PI / 16);
        }
      Out[8 * Y + X] = Sum / 4;
    }
}

// Random sparse and dense blocks, through all three output forms: every
// sample within 1 of the rounded exact transform.
TEST(PlainIdct, WithinOneOfDoublePrecision) {
  std::mt19937 Rng(2024);
  for (int Trial = 0; Trial < 3000; ++Trial) {
    double F[64] = {};
    int32_t Block[64] = {};
    const int Count = 1 + static_cast<int>(Rng() % (Trial % 3 == 0 ? 64 : 6));
    const int Range = Trial % 2 ? 300 : 40;
    for (int K = 0; K < Count; ++K) {
      const int P = static_cast<int>(Rng() % 64);
      Block[P] = static_cast<int32_t>(Rng() % (2 * Range + 1)) - Range;
      F[P] = Block[P];
    }
    Block[0] += 1024;  // keep samples mostly inside 0..255
    F[0] += 1024;
    if (Block[63] == 1)
      Block[63] = F[63] = 2;  // the corner shortcut has its own test
    double Ref[64];
    referenceIdct(F, Ref);
    uint8_t Pred[256];
    for (uint8_t &P : Pred)
      P = static_cast<uint8_t>(Rng() % 16);
    int32_t A[64], B[64];
    std::memcpy(A, Block, sizeof A);
    std::memcpy(B, Block, sizeof B);
    uint8_t Intra[64], Added[64], Field[64];
    plain::idctIntraStore(Block, Intra, 8);
    plain::idctAdd(A, Added, 8, Pred);
    plain::idctAddField(B, Field, 8, Pred);
    for (int Y = 0; Y < 8; ++Y)
      for (int X = 0; X < 8; ++X) {
        const double R = std::round(Ref[8 * Y + X]);
        const int FieldRow = 16 * (Y & 3) + 128 * (Y >> 2);
        ASSERT_NEAR(Intra[8 * Y + X], std::clamp(R, 0.0, 255.0), 1.0) << Trial;
        ASSERT_NEAR(Added[8 * Y + X], std::clamp(R + Pred[8 * Y + X], 0.0, 255.0), 1.0) << Trial;
        ASSERT_NEAR(Field[8 * Y + X], std::clamp(R + Pred[FieldRow + X], 0.0, 255.0), 1.0) << Trial;
      }
  }
}

// The lone +1 at position 63 that mismatch control leaves: each table entry
// rounds to nothing, so a flat block stays flat in every form.
TEST(PlainIdct, CornerShortcut) {
  for (const auto &Row : plain::kCornerTable)
    for (int8_t V : Row)
      EXPECT_EQ((V + 256) >> 9, 0);

  int32_t Lone[64] = {};
  Lone[63] = 1;
  uint8_t Out[8 * 10];
  std::fill(std::begin(Out), std::end(Out), 0xEE);
  plain::idctIntraStore(Lone, Out + 8, 8);  // writes rows 1-8 of Out only
  for (int I = 0; I < 80; ++I)
    EXPECT_EQ(Out[I], I < 8 || I >= 72 ? 0xEE : 0) << I;

  uint8_t Flat[64];
  std::fill(std::begin(Flat), std::end(Flat), 128);
  std::memset(Lone, 0, sizeof Lone);
  Lone[63] = 1;
  uint8_t Added[64];
  plain::idctAdd(Lone, Added, 8, Flat);
  for (uint8_t V : Added)
    EXPECT_EQ(V, 128);

  // An MPEG-2 intra block of DC 1024 alone: mismatch control adds the +1,
  // and every sample is 128.
  int32_t Block[64] = {};
  plain::dequantIntraMpeg2(Block, listOf({}, 8 * 1024), 2);
  ASSERT_EQ(Block[63], 1);
  uint8_t Intra[64];
  plain::idctIntraStore(Block, Intra, 8);
  for (uint8_t V : Intra)
    EXPECT_EQ(V, 128);
}

// A residual beyond -256..255 is limited before the prediction is added.
TEST(PlainIdct, ResidualLimitedBeforeTheAdd) {
  uint8_t Pred[64];
  std::fill(std::begin(Pred), std::end(Pred), 200);
  for (int Dc : {2047 * 8, -2047 * 8}) {
    int32_t Block[64] = {};
    Block[0] = Dc;  // far beyond any real block: a residual of about +-2047
    uint8_t Out[64];
    plain::idctAdd(Block, Out, 8, Pred);
    for (uint8_t V : Out)
      EXPECT_EQ(V, Dc > 0 ? 255 : 0);
  }
}

TEST(PlainPredict, HalfSampleFilters) {
  // A 17 x 9 source with distinct samples; blocks 8 and 16 wide, replacing
  // what the destination holds or averaged into it (rounding up).
  uint8_t Src[17 * 9];
  for (int I = 0; I < 17 * 9; ++I)
    Src[I] = static_cast<uint8_t>((I * 37) % 251);
  for (int W = 8; W <= 16; W += 8)
    for (int Average = 0; Average < 2; ++Average)
      for (int Hx = 0; Hx < 2; ++Hx)
        for (int Hy = 0; Hy < 2; ++Hy) {
          uint8_t Dst[16 * 8];
          for (int I = 0; I < 16 * 8; ++I)
            Dst[I] = static_cast<uint8_t>(I * 53 + 7);
          if (Average)
            plain::predictAverage(Src, 17, Hx, Hy, Dst, 16, W, 8);
          else
            plain::predict(Src, 17, Hx, Hy, Dst, 16, W, 8);
          for (int Y = 0; Y < 8; ++Y)
            for (int X = 0; X < W; ++X) {
              auto P = [&](int Dx, int Dy) { return int(Src[17 * (Y + Dy) + X + Dx]); };
              int E = P(0, 0);
              if (Hx && Hy)
                E = (P(0, 0) + P(1, 0) + P(0, 1) + P(1, 1) + 2) >> 2;
              else if (Hx)
                E = (P(0, 0) + P(1, 0) + 1) >> 1;
              else if (Hy)
                E = (P(0, 0) + P(0, 1) + 1) >> 1;
              if (Average)
                E = (static_cast<uint8_t>((16 * Y + X) * 53 + 7) + E + 1) >> 1;
              ASSERT_EQ(Dst[16 * Y + X], E)
                  << "W " << W << " average " << Average << " " << Hx << Hy << " at " << X << "," << Y;
            }
        }
  // Two equal predictions average to themselves; 0 and 255 to 128.
  uint8_t A[384], B[384];
  std::fill(std::begin(A), std::end(A), 0);
  std::fill(std::begin(B), std::end(B), 255);
  plain::averageBlocks(A, B, 384);
  EXPECT_EQ(std::count(std::begin(A), std::end(A), 128), 384);
  plain::averageBlocks(B, B, 384);
  EXPECT_EQ(std::count(std::begin(B), std::end(B), 255), 384);
}

TEST(PlainColour, TableCheckValues) {
  const plain::ColourTables &T = plain::kColourTables;
  EXPECT_EQ(T.Luma[17], 1220961);
  for (int I = 235; I < 256; ++I)
    EXPECT_EQ(T.Luma[I], 267390654) << I;
  for (int I = 0; I <= 16; ++I) {
    EXPECT_EQ(T.RedFromCr[I], -187505521) << I;
    EXPECT_EQ(T.Luma[I], 0) << I;
  }
  for (int I = 240; I < 256; ++I)
    EXPECT_EQ(T.RedFromCr[I], 187505521) << I;
  EXPECT_EQ(T.GreenFromCb[16], 46036680);
  EXPECT_EQ(T.GreenFromCr[16], 95502624);
  EXPECT_EQ(T.BlueFromCb[240], 237041929);
  EXPECT_EQ(T.RedFromCr[128] | T.GreenFromCb[128] | T.GreenFromCr[128] | T.BlueFromCb[128], 0);
}

// A flat picture of one colour, converted by Convert.
std::vector<uint8_t> convertFlat(vdec::Converter Convert, int Bytes, int Y, int Cb, int Cr,
                                 int W = 4, int H = 2) {
  std::vector<uint8_t> Yp(size_t(W) * H, uint8_t(Y));
  std::vector<uint8_t> Cbp(size_t((W + 1) / 2) * ((H + 1) / 2), uint8_t(Cb));
  std::vector<uint8_t> Crp(Cbp.size(), uint8_t(Cr));
  std::vector<uint8_t> Out(size_t(W) * H * Bytes);
  Convert(Yp.data(), Cbp.data(), Crp.data(), Out.data(), W, H, W * Bytes);
  return Out;
}

TEST(PlainColour, PixelValues) {
  struct Case {
    int Y, Cb, Cr, R, G, B;
  };
  const Case Cases[] = {
      {16, 128, 128, 0, 0, 0},      {235, 128, 128, 255, 255, 255}, {128, 128, 128, 130, 130, 130},
      {81, 90, 240, 254, 0, 0},     {0, 0, 0, 0, 134, 0},           {255, 255, 255, 255, 120, 255},
      {5, 128, 128, 0, 0, 0},       {250, 128, 128, 255, 255, 255},
  };
  for (const Case &C : Cases) {
    std::vector<uint8_t> P = convertFlat(plain::rgb24Progressive, 3, C.Y, C.Cb, C.Cr);
    EXPECT_EQ(P[0], C.B) << C.Y << "," << C.Cb << "," << C.Cr;
    EXPECT_EQ(P[1], C.G) << C.Y << "," << C.Cb << "," << C.Cr;
    EXPECT_EQ(P[2], C.R) << C.Y << "," << C.Cb << "," << C.Cr;
  }
  auto word = [](const std::vector<uint8_t> &P) { return P[0] | P[1] << 8; };
  EXPECT_EQ(word(convertFlat(plain::rgb565Progressive, 2, 235, 128, 128)), 0xFFFF);
  EXPECT_EQ(word(convertFlat(plain::rgb555Progressive, 2, 235, 128, 128)), 0x7FFF);
  // (81, 90, 240) is (254, 0, 0): red alone in either 16-bit layout.
  EXPECT_EQ(word(convertFlat(plain::rgb565Progressive, 2, 81, 90, 240)), 31 << 11);
  EXPECT_EQ(word(convertFlat(plain::rgb555Progressive, 2, 81, 90, 240)), 31 << 10);
  for (int V = 0; V < 256; V += 5)
    for (uint8_t B : {uint8_t(0), uint8_t(255)}) {
      std::vector<uint8_t> P = convertFlat(plain::rgb555Progressive, 2, V, B, 255 - B);
      EXPECT_EQ(P[1] & 0x80, 0);  // bit 15 stays clear
    }
}

// A picture whose chroma row k holds Cb = 10 k + 20 and Cr = 200 - 10 k.
struct RowPicture {
  int W, H;
  std::vector<uint8_t> Y, Cb, Cr;
  RowPicture(int Width, int Height) : W(Width), H(Height), Y(size_t(Width) * Height, 100) {
    const int Cw = (W + 1) / 2, Ch = (H + 1) / 2;
    for (int K = 0; K < Ch; ++K)
      for (int I = 0; I < Cw; ++I) {
        Cb.push_back(static_cast<uint8_t>(10 * K + 20));
        Cr.push_back(static_cast<uint8_t>(200 - 10 * K));
      }
  }
  std::vector<uint8_t> convert(vdec::Converter C, int Pitch) const {
    std::vector<uint8_t> Out(size_t(Pitch) * H, 0xEE);
    C(Y.data(), Cb.data(), Cr.data(), Out.data(), W, H, Pitch);
    return Out;
  }
};

// The Cb byte of every packed YUV row: which chroma row (or rounded blend
// of two) each vertical mode puts on each picture row.
TEST(PlainColour, VerticalModes) {
  const RowPicture P(8, 16);
  auto cbOf = [](int K) { return 10 * K + 20; };
  auto avg = [&](int A, int B) { return (cbOf(A) + cbOf(B) + 1) >> 1; };
  const int Progressive[16] = {cbOf(0), cbOf(0), cbOf(1), cbOf(1), cbOf(2), cbOf(2),
                               cbOf(3), cbOf(3), cbOf(4), cbOf(4), cbOf(5), cbOf(5),
                               cbOf(6), cbOf(6), cbOf(7), cbOf(7)};
  const int Interlaced[16] = {cbOf(0),   cbOf(1), avg(0, 2), cbOf(1), cbOf(2), avg(1, 3),
                              avg(2, 4), cbOf(3), cbOf(4),   avg(3, 5), avg(4, 6), cbOf(5),
                              cbOf(6),   avg(5, 7), cbOf(6), cbOf(7)};
  const int DeInterlaced[16] = {cbOf(0),   cbOf(0),   avg(0, 2), avg(0, 2), cbOf(2),   cbOf(2),
                                avg(2, 4), avg(2, 4), cbOf(4),   cbOf(4),   avg(4, 6), avg(4, 6),
                                cbOf(6),   cbOf(6),   cbOf(6),   cbOf(6)};
  struct Mode {
    const char *Name;
    vdec::Converter C;
    const int *Expected;
  };
  for (const Mode &M : {Mode{"progressive", plain::yuyvProgressive, Progressive},
                        Mode{"interlaced", plain::yuyvInterlaced, Interlaced},
                        Mode{"de-interlacing", plain::yuyvDeInterlaced, DeInterlaced}}) {
    std::vector<uint8_t> Out = P.convert(M.C, 16);
    for (int R = 0; R < 16; ++R)
      EXPECT_EQ(Out[size_t(R) * 16 + 1], M.Expected[R]) << M.Name << " row " << R;
  }
}

// The de-interlacing members read only the top field; every member writes
// every row.
TEST(PlainColour, FieldsAndRowCounts) {
  RowPicture P(8, 16);
  for (int R = 0; R < 16; ++R)
    std::fill_n(P.Y.begin() + R * 8, 8, static_cast<uint8_t>(R & 1 ? 30 : 40 + 8 * R));
  std::vector<uint8_t> Before = P.convert(plain::rgb24DeInterlaced, 24);
  RowPicture Q = P;
  for (int R = 1; R < 16; R += 2)
    std::fill_n(Q.Y.begin() + R * 8, 8, uint8_t(222));
  for (int K = 1; K < 8; K += 2) {
    std::fill_n(Q.Cb.begin() + K * 4, 4, uint8_t(0));
    std::fill_n(Q.Cr.begin() + K * 4, 4, uint8_t(255));
  }
  EXPECT_EQ(Q.convert(plain::rgb24DeInterlaced, 24), Before);

  // 18 rows (486 in a broadcast picture): every member writes every row.
  // The field modes follow their pattern of four down to row 16; the two
  // rows below take their own field's nearest chroma row (the top field's
  // when de-interlacing).
  const RowPicture Tall(8, 18);
  for (vdec::Converter C : {plain::rgb24Interlaced, plain::rgb565DeInterlaced,
                            plain::yuyvInterlaced, plain::rgb555Progressive,
                            plain::yuyvProgressive}) {
    const int Bytes = C == plain::rgb24Interlaced ? 3 : 2;
    std::vector<uint8_t> A(size_t(8) * Bytes * 18, 0x00), B(A.size(), 0xFF);
    C(Tall.Y.data(), Tall.Cb.data(), Tall.Cr.data(), A.data(), 8, 18, 8 * Bytes);
    C(Tall.Y.data(), Tall.Cb.data(), Tall.Cr.data(), B.data(), 8, 18, 8 * Bytes);
    EXPECT_EQ(A, B);  // no byte keeps what the buffer held
  }
  auto cbOf = [](int K) { return 10 * K + 20; };
  std::vector<uint8_t> Interlaced = Tall.convert(plain::yuyvInterlaced, 16);
  std::vector<uint8_t> DeInterlaced = Tall.convert(plain::yuyvDeInterlaced, 16);
  EXPECT_EQ(Interlaced[16 * 16 + 1], cbOf(8));
  EXPECT_EQ(Interlaced[17 * 16 + 1], cbOf(7));
  EXPECT_EQ(DeInterlaced[16 * 16 + 1], cbOf(8));
  EXPECT_EQ(DeInterlaced[17 * 16 + 1], cbOf(8));
  // Rows above the closing ones are as a 16-row picture has them.
  const RowPicture Short(8, 16);
  std::vector<uint8_t> Sixteen = Short.convert(plain::yuyvInterlaced, 16);
  for (int R = 0; R < 16; ++R)
    EXPECT_EQ(Interlaced[size_t(R) * 16 + 1], Sixteen[size_t(R) * 16 + 1]) << R;
}

// The last pixel of an RGB row takes its own pair's chroma; the pixels in
// between take the average of their neighbours' columns.
TEST(PlainColour, HorizontalChroma) {
  const int W = 6;
  std::vector<uint8_t> Y(W * 2, 128), Cb(3 * 1, 128), Cr = {16, 128, 240};
  std::vector<uint8_t> Out(W * 2 * 3);
  plain::rgb24Progressive(Y.data(), Cb.data(), Cr.data(), Out.data(), W, 2, W * 3);
  auto red = [&](int X) { return Out[3 * X + 2]; };
  std::vector<uint8_t> Expect(W);
  for (int X = 0; X < W; ++X) {
    int V = X == W - 1 ? Cr[2] : (X & 1 ? (Cr[X / 2] + Cr[X / 2 + 1] + 1) >> 1 : Cr[X / 2]);
    Expect[X] = convertFlat(plain::rgb24Progressive, 3, 128, 128, V)[2];
  }
  for (int X = 0; X < W; ++X)
    EXPECT_EQ(red(X), Expect[X]) << X;
}

// Any size (odd ones included) and a pitch longer than a row: the bytes
// between rows and after the picture keep their contents, and negative
// pitches write the same rows upwards.
TEST(PlainColour, AnySizeStaysInsideItsRows) {
  const vdec::ConverterRow *Rows[] = {plain::converters(1), plain::converters(3),
                                      plain::converters(5), plain::converters(7)};
  for (const vdec::ConverterRow *Row : Rows)
    for (vdec::Converter C : {Row->Progressive, Row->Interlaced, Row->DeInterlaced})
      for (int W : {1, 2, 3, 5, 8, 17})
        for (int H : {1, 2, 3, 7, 8, 13}) {
          const RowPicture P(W, H);
          const int Run = W * Row->Bytes, Pitch = Run + 3;
          std::vector<uint8_t> Out = P.convert(C, Pitch);
          for (int R = 0; R < H; ++R)
            for (int I = Run; I < Pitch; ++I)
              ASSERT_EQ(Out[size_t(R) * Pitch + I], 0xEE) << W << "x" << H;
          std::vector<uint8_t> Up(size_t(Pitch) * H, 0xEE);
          uint8_t *Bottom = Up.data() + size_t(Pitch) * (H - 1);
          C(P.Y.data(), P.Cb.data(), P.Cr.data(), Bottom, W, H, -Pitch);
          for (int R = 0; R < H; ++R)
            ASSERT_TRUE(std::equal(Out.begin() + R * Pitch, Out.begin() + R * Pitch + Pitch,
                                   Up.begin() + (H - 1 - R) * Pitch))
                << W << "x" << H;
        }
}

// A packed YUV row, in the wide steps the compiler makes of its loop with
// the chroma blend folded in, equals packing pixel by pixel, and so do two
// rows packed over one chroma row: every width (each kind of leftover after
// the wide steps, odd ones with their lone last pixel), both chroma forms,
// random samples and the extremes where a carry would show.
TEST(PlainColour, PackedYuvRowsEqualPixelByPixel) {
  std::mt19937 Rng(4506);
  auto bytes = [&](size_t N, int Fill) {
    std::vector<uint8_t> V(N);
    for (uint8_t &B : V)
      B = static_cast<uint8_t>(Fill >= 0 ? Fill : static_cast<int>(Rng() & 0xFF));
    return V;
  };
  std::vector<int> Widths = {720, 721, 2048};
  for (int W = 1; W <= 40; ++W)
    Widths.push_back(W);
  // Fill -1 is random; 0 and 255 put every sample at an end of its range;
  // -2 gives rows A all 255 and rows B all 0.
  for (int Fill : {-1, 0, 255, -2})
    for (int W : Widths)
      for (bool Blend : {false, true}) {
        const size_t Cw = size_t(W + 1) / 2;
        const int FillA = Fill == -2 ? 255 : Fill, FillB = Fill == -2 ? 0 : Fill;
        const std::vector<uint8_t> Y = bytes(size_t(W), FillA), CbA = bytes(Cw, FillA),
                                   CbB = bytes(Cw, FillB), CrA = bytes(Cw, FillA),
                                   CrB = bytes(Cw, FillB);
        std::vector<uint8_t> Expect(size_t(2 * W) + 4, 0xEE), Out(Expect);
        for (int X = 0; X < W; ++X) {
          const size_t J = size_t(X) / 2;
          Expect[2 * size_t(X)] = Y[size_t(X)];
          const uint8_t *A = X & 1 ? CrA.data() : CbA.data(), *B = X & 1 ? CrB.data() : CbB.data();
          Expect[2 * size_t(X) + 1] = static_cast<uint8_t>(Blend ? (A[J] + B[J] + 1) >> 1 : A[J]);
        }
        plain::packYuyvRow(Y.data(), CbA.data(), CbB.data(), CrA.data(), CrB.data(), Blend, W,
                           Out.data());
        ASSERT_EQ(Out, Expect) << "width " << W << (Blend ? " blended" : "") << " fill " << Fill;
        if (Blend)
          continue;
        // Two rows over one chroma row: the second row's luma (here the
        // first one's reversed) with the same chroma bytes.
        std::vector<uint8_t> Y2(Y.rbegin(), Y.rend()), Expect2(Expect), Pair(Expect.size(), 0xEE),
            Pair2(Pair);
        for (int X = 0; X < W; ++X)
          Expect2[2 * size_t(X)] = Y2[size_t(X)];
        plain::packYuyvRowPair(Y.data(), Y2.data(), CbA.data(), CrA.data(), W, Pair.data(),
                               Pair2.data());
        ASSERT_EQ(Pair, Expect) << "first of a pair, width " << W << " fill " << Fill;
        ASSERT_EQ(Pair2, Expect2) << "second of a pair, width " << W << " fill " << Fill;
      }
}

}  // namespace

namespace {

// The eight-at-a-time averages equal the per-sample rules for every pair of
// bytes, and for random quadruples.
TEST(PlainBytes, AveragesEqualThePerSampleRules) {
  for (int A = 0; A < 256; ++A)
    for (int B = 0; B < 256; B += 1) {
      const uint64_t X = 0x0101010101010101ull * uint64_t(A), Y = 0x0101010101010101ull * uint64_t(B);
      ASSERT_EQ(plain::averageUp(X, Y) & 0xFF, uint64_t((A + B + 1) >> 1)) << A << " " << B;
    }
  std::mt19937_64 Rng(4504);
  for (int Trial = 0; Trial < 200000; ++Trial) {
    const uint64_t W[4] = {Rng(), Rng(), Rng(), Rng()};
    const uint64_t Two = plain::averageUp(W[0], W[1]), Four = plain::average4(W[0], W[1], W[2], W[3]);
    for (int I = 0; I < 8; ++I) {
      auto byte = [&](uint64_t V) { return int((V >> (8 * I)) & 0xFF); };
      ASSERT_EQ(byte(Two), (byte(W[0]) + byte(W[1]) + 1) >> 1);
      ASSERT_EQ(byte(Four), (byte(W[0]) + byte(W[1]) + byte(W[2]) + byte(W[3]) + 2) >> 2);
    }
  }
}

// The transform as first written: every occupied column through the
// butterfly, then every occupied row; the shortcuts of the kernel (a column
// or row holding only its first value, DC-only blocks, the occupancy from
// the block layer) must give exactly its results.
namespace reference {

template <int Shift>
void pass(const int64_t X[8], int64_t Out[8]) {
  constexpr int64_t Round = int64_t{1} << (Shift - 1);
  const int64_t T3 = (5793 * X[3] + 2048) >> 12, T5 = (5793 * X[5] + 2048) >> 12;
  const int64_t E2 = (5352 * X[2] + 2217 * X[6] + Round) >> Shift;
  const int64_t E3 = (2217 * X[2] - 5351 * X[6] + Round) >> Shift;
  const int64_t A0 = X[0] + X[4] + E2, A3 = X[0] + X[4] - E2;
  const int64_t A1 = X[0] - X[4] + E3, A2 = X[0] - X[4] - E3;
  const int64_t P = X[1] + X[7], Q = X[1] - X[7];
  const int64_t A = P + T3, C = P - T3, B = Q + T5, D = Q - T5;
  const int64_t O0 = (3406 * (A + B) - 1130 * B + Round) >> Shift;
  const int64_t O3 = (3406 * (A + B) - 5681 * A + Round) >> Shift;
  const int64_t O1 = (4017 * (C + D) - 3218 * C + Round) >> Shift;
  const int64_t O2 = (4017 * (C + D) - 4816 * D + Round) >> Shift;
  const int64_t R[8] = {A0 + O0, A1 + O1, A2 + O2, A3 + O3, A3 - O3, A2 - O2, A1 - O1, A0 - O0};
  std::copy(R, R + 8, Out);
}

bool columnZero(const int32_t *B, int U) {
  for (int V = 0; V < 8; ++V)
    if (B[8 * V + U])
      return false;
  return true;
}

void columnPass(int32_t *B, int U) {
  int64_t X[8], Out[8];
  for (int V = 0; V < 8; ++V)
    X[V] = int64_t{B[8 * V + U]} * (V == 0 || V == 4 ? 64 : 16);
  pass<10>(X, Out);
  for (int V = 0; V < 8; ++V)
    B[8 * V + U] = int32_t(std::clamp<int64_t>(Out[V], INT32_MIN, INT32_MAX));
}

// The samples (before limiting) of every row, or no value for a zero row.
void transform(int32_t *B, int64_t Sums[8][8], bool RowWritten[8]) {
  for (int U = 0; U < 7; ++U)
    if (!columnZero(B, U))
      columnPass(B, U);
  const int32_t K = B[63];
  B[63] = 0;
  const bool Corner = K == 1 && columnZero(B, 7);
  if (!Corner) {
    B[63] = K;
    if (!columnZero(B, 7))
      columnPass(B, 7);
  }
  for (int V = 0; V < 8; ++V) {
    RowWritten[V] = false;
    for (int U = 0; U < 8; ++U)
      RowWritten[V] = RowWritten[V] || B[8 * V + U] != 0;
    if (!RowWritten[V])
      continue;
    int64_t X[8];
    for (int U = 0; U < 8; ++U)
      X[U] = B[8 * V + U];
    pass<12>(X, Sums[V]);
    if (Corner)
      for (int U = 0; U < 8; ++U)
        Sums[V][U] += plain::kCornerTable[V][U];
  }
}

}  // namespace reference

TEST(PlainIdct, ShortcutsEqualTheFullPasses) {
  std::mt19937 Rng(4505);
  for (int Trial = 0; Trial < 40000; ++Trial) {
    int32_t Block[64] = {};
    uint16_t Mask = 0;
    const int Kind = Trial % 6;
    auto put = [&](int Pos, int32_t V) {
      Block[Pos] = V;
      Mask |= plain::occupancyBits(Pos);
    };
    if (Kind == 0) {  // DC only, with or without mismatch control's +1
      put(0, int32_t(Rng() % 4095) - 2047);
      if (Rng() % 2)
        put(63, 1);
    } else if (Kind == 1) {  // the first row or column only
      for (int I = 0; I < 8; ++I)
        if (Rng() % 3 == 0)
          put(Trial % 2 ? I : 8 * I, int32_t(Rng() % 4095) - 2047);
    } else if (Kind == 4) {  // far outside what a stream gives
      for (int I = 0; I < 6; ++I)
        put(int(Rng() % 64), int32_t(Rng()));
    } else if (Kind == 5) {  // rows 0-3 or columns 0-3 only: the passes' folded halves
      const bool Rows = Trial % 4 < 2, Both = Trial % 3 == 0;
      for (int I = 0; I < 6; ++I) {
        int V = int(Rng() % 8), U = int(Rng() % 8);
        if (Rows || Both)
          V &= 3;
        if (!Rows || Both)
          U &= 3;
        put(8 * V + U, Rng() % 8 == 0 ? int32_t(Rng()) : int32_t(Rng() % 4095) - 2047);
      }
    } else {
      for (int I = 0; I < (Kind == 2 ? 4 : 40); ++I)
        put(int(Rng() % 64), int32_t(Rng() % 4095) - 2047);
    }
    if (Rng() % 4 == 0)
      Mask |= plain::occupancyBits(int(Rng() % 64));  // a superset is allowed
    // A +1 at position 63 alone in its column may leave the column out, as
    // mismatch control's does.
    bool Column7Above = false;
    for (int V = 0; V < 7; ++V)
      Column7Above = Column7Above || Block[8 * V + 7] != 0;
    if (Block[63] == 1 && !Column7Above && Rng() % 2)
      Mask &= 0x7FFF;
    int32_t Ref[64];
    std::copy(Block, Block + 64, Ref);
    int64_t Sums[8][8];
    bool Written[8];
    reference::transform(Ref, Sums, Written);
    const std::vector<uint8_t> Pred = [&] {
      std::vector<uint8_t> P(64);
      for (auto &B : P)
        B = uint8_t(Rng());
      return P;
    }();
    uint8_t Intra[64], Added[64], Expected[64], ExpectedAdd[64];
    for (int V = 0; V < 8; ++V)
      for (int U = 0; U < 8; ++U) {
        const int64_t S = Written[V] ? (Sums[V][U] + 256) >> 9 : 0;
        Expected[8 * V + U] = uint8_t(std::clamp<int64_t>(S, 0, 255));
        ExpectedAdd[8 * V + U] = uint8_t(
            std::clamp<int64_t>(Pred[8 * V + U] + std::clamp<int64_t>(S, -256, 255), 0, 255));
      }
    int32_t Copy[64];
    std::copy(Block, Block + 64, Copy);
    plain::idctIntraStore(Copy, Intra, 8, Mask);
    ASSERT_TRUE(std::all_of(Copy, Copy + 64, [](int32_t C) { return C == 0; })) << Trial;
    std::copy(Block, Block + 64, Copy);
    std::copy(Pred.begin(), Pred.end(), Added);
    plain::idctAddInPlace(Copy, Added, 8, Mask);
    ASSERT_EQ(0, std::memcmp(Intra, Expected, 64)) << "trial " << Trial;
    ASSERT_EQ(0, std::memcmp(Added, ExpectedAdd, 64)) << "trial " << Trial;
  }
}

}  // namespace
