// Colour converters: the colour matrix, the row schemes, the row layout in
// the caller's buffer, and pictures of any even size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "vdec/kernels/kernels.h"

namespace {

struct Frame {
  int W, H;
  std::vector<uint8_t> Y, Cb, Cr;
  Frame(int Width, int Height, uint8_t Yv = 16, uint8_t Cbv = 128, uint8_t Crv = 128)
      : W(Width), H(Height), Y(size_t(Width) * Height, Yv), Cb(size_t(Width) * Height / 4, Cbv),
        Cr(size_t(Width) * Height / 4, Crv) {}
  void chromaRow(int K, uint8_t Cbv, uint8_t Crv) {
    std::fill_n(Cb.begin() + size_t(K) * (W / 2), W / 2, Cbv);
    std::fill_n(Cr.begin() + size_t(K) * (W / 2), W / 2, Crv);
  }
  void convert(vdec::Converter C, uint8_t *Dst, int Pitch) const {
    C(Y.data(), Cb.data(), Cr.data(), Dst, W, H, Pitch);
  }
};

struct MatrixCase {
  int Y, Cb, Cr;
  int B, G, R;
};

// Values fixed by the converters' fixed-point matrix.
TEST(ColourMatrix, Rgb24Values) {
  const MatrixCase Cases[] = {
      {16, 128, 128, 0, 0, 0},     {235, 128, 128, 255, 255, 255}, {255, 128, 128, 255, 255, 255},
      {5, 128, 128, 0, 0, 0},      {128, 128, 128, 130, 130, 130}, {81, 90, 240, 0, 0, 254},
      {235, 128, 240, 255, 164, 255},
  };
  for (const MatrixCase &C : Cases) {
    Frame F(16, 2, static_cast<uint8_t>(C.Y), static_cast<uint8_t>(C.Cb),
            static_cast<uint8_t>(C.Cr));
    std::vector<uint8_t> Out(16 * 2 * 3);
    F.convert(vdec::yuv420_rgb24_frame_progressive_exact, Out.data(), 48);
    // A flat picture: every pixel, including the last column, is the same.
    for (int X = 0; X < 32; ++X) {
      ASSERT_EQ(Out[3 * X], C.B) << C.Y << "," << C.Cb << "," << C.Cr;
      ASSERT_EQ(Out[3 * X + 1], C.G) << C.Y << "," << C.Cb << "," << C.Cr;
      ASSERT_EQ(Out[3 * X + 2], C.R) << C.Y << "," << C.Cb << "," << C.Cr;
    }
  }
}

TEST(ColourMatrix, SixteenBitWords) {
  Frame F(16, 2, 128, 128, 128);  // 130, 130, 130
  std::vector<uint8_t> Out(64);
  F.convert(vdec::yuv420_rgb555_frame_progressive, Out.data(), 32);
  EXPECT_EQ(Out[0] | Out[1] << 8, 0x4210);
  F.convert(vdec::yuv420_rgb565_frame_progressive, Out.data(), 32);
  EXPECT_EQ(Out[0] | Out[1] << 8, 0x8410);
}

TEST(Layout, RgbIsBottomUpAndLeavesRowPadding) {
  Frame F(16, 8);
  for (int R = 0; R < 8; ++R)
    std::fill_n(F.Y.begin() + R * 16, 16, static_cast<uint8_t>(16 + 20 * R));
  std::vector<uint8_t> Out(8 * 56, 0xEE);
  F.convert(vdec::yuv420_rgb24_frame_progressive_exact, Out.data(), 56);
  // Picture row 0 (black) at byte 392, row 7 at byte 0; 48 bytes each.
  EXPECT_EQ(Out[392], 0);
  EXPECT_GT(Out[0], 150);
  for (int Row = 0; Row < 8; ++Row)
    for (int I = 48; I < 56; ++I)
      ASSERT_EQ(Out[Row * 56 + I], 0xEE) << "padding of buffer row " << Row;
}

TEST(Layout, PackedYuvIsTopDown) {
  Frame F(16, 8);
  for (int R = 0; R < 8; ++R)
    std::fill_n(F.Y.begin() + R * 16, 16, static_cast<uint8_t>(R));
  std::vector<uint8_t> Out(8 * 40, 0xEE);
  F.convert(vdec::yuv420_yuy2_frame_progressive, Out.data(), 40);
  EXPECT_EQ(Out[0], 0);
  EXPECT_EQ(Out[280], 7);
  EXPECT_EQ(Out[280 + 30], 7);
  for (int Row = 0; Row < 8; ++Row)
    EXPECT_EQ(Out[Row * 40 + 32], 0xEE);
}

// Chroma of a packed YUV row: the Cb byte of its first pixel pair.
std::vector<int> yuy2ChromaRows(vdec::Converter C, int Rows) {
  Frame F(16, Rows);
  for (int K = 0; K < Rows / 2; ++K)
    F.chromaRow(K, static_cast<uint8_t>(10 * K), 0);
  std::vector<uint8_t> Out(size_t(32) * Rows);
  F.convert(C, Out.data(), 32);
  std::vector<int> Chroma;
  for (int R = 0; R < Rows; ++R)
    Chroma.push_back(Out[size_t(R) * 32 + 1]);
  return Chroma;
}

TEST(RowSchemes, PackedYuvRows) {
  // Chroma row k holds 10 k.
  EXPECT_EQ(yuy2ChromaRows(vdec::yuv420_yuy2_frame_progressive, 8),
            (std::vector<int>{0, 0, 10, 10, 20, 20, 30, 30}));
  // Field average: row 1 takes C1 alone, row 5 the average of C1 and C3,
  // row 6 C2 alone (the last top-field row).
  EXPECT_EQ(yuy2ChromaRows(vdec::yuv420_yuy2_frame_interlaced, 8),
            (std::vector<int>{0, 10, 10, 10, 20, 20, 20, 30}));
  // Top-field line doubling.
  EXPECT_EQ(yuy2ChromaRows(vdec::yuv420_yuy2_frame_de_interlaced, 8),
            (std::vector<int>{0, 0, 10, 10, 20, 20, 20, 20}));
}

// Blue of the first pixel of each picture row of an RGB picture whose
// chroma row k has Cb = Base + Step k, for Y 128.
std::vector<int> rgbBlueRows(vdec::Converter C, int Rows, int Base, int Step) {
  Frame F(16, Rows, 128);
  for (int K = 0; K < Rows / 2; ++K)
    F.chromaRow(K, static_cast<uint8_t>(Base + Step * K), 128);
  std::vector<uint8_t> Out(size_t(48) * Rows);
  F.convert(C, Out.data(), 48);
  std::vector<int> Blue;
  for (int R = 0; R < Rows; ++R)
    Blue.push_back(Out[size_t(Rows - 1 - R) * 48]);
  return Blue;
}

// Blue for Y 128 and a given Cb, by the studio-range formula.
int blueOf(double Cb) { return std::clamp(int(std::lround(1.164 * 112 + 2.018 * (Cb - 128))), 0, 255); }

TEST(RowSchemes, ExactInterpolation) {
  // Frame, 4 rows, C0 = 88, C1 = 168: rows 0 and 3 unblended, row 1 (3, 1)/4,
  // row 2 (1, 3)/4.
  std::vector<int> Frame4 = rgbBlueRows(vdec::yuv420_rgb24_frame_progressive_exact, 4, 88, 80);
  const double FrameCb[4] = {88, 108, 148, 168};
  for (int R = 0; R < 4; ++R)
    EXPECT_NEAR(Frame4[R], blueOf(FrameCb[R]), 2) << "row " << R;
  // Field, 8 rows, Cb = 80, 100, 120, 140: rows 2-5 blend within each field.
  std::vector<int> Field8 = rgbBlueRows(vdec::yuv420_rgb24_frame_interlaced_exact, 8, 80, 20);
  const double FieldCb[8] = {80,  100, (5 * 80 + 3 * 120) / 8.0, (7 * 100 + 140) / 8.0,
                             (80 + 7 * 120) / 8.0, (3 * 100 + 5 * 140) / 8.0, 120, 140};
  for (int R = 0; R < 8; ++R)
    EXPECT_NEAR(Field8[R], blueOf(FieldCb[R]), 2) << "row " << R;
}

TEST(RowSchemes, LastColumnRepeatsLastChroma) {
  Frame F(16, 2, 128);
  std::fill(F.Cb.begin(), F.Cb.end(), 128);
  F.Cb[7] = 200;  // last chroma sample of the row
  std::vector<uint8_t> Out(96);
  F.convert(vdec::yuv420_rgb24_frame_progressive_exact, Out.data(), 48);
  EXPECT_EQ(Out[3 * 15], Out[3 * 14]);                  // columns 14 and 15 both take c[7]
  EXPECT_NEAR(Out[3 * 13], blueOf((128 + 200) / 2.0), 2);  // column 13 blends c[6], c[7]
}

TEST(RowSchemes, DeInterlacingShowsOnlyTheTopField) {
  Frame F(16, 8);
  for (int R = 0; R < 8; ++R)
    std::fill_n(F.Y.begin() + R * 16, 16, static_cast<uint8_t>(R % 2 ? 200 : 60));
  std::vector<uint8_t> Out(8 * 32);
  F.convert(vdec::yuv420_yuy2_frame_de_interlaced, Out.data(), 32);
  for (int R = 0; R < 8; ++R)
    EXPECT_EQ(Out[R * 32], 60) << R;
}

// Any even size converts without writing outside the rows, for every
// converter (odd widths of chroma, row counts not a multiple of 4).
TEST(RowSchemes, AnyEvenSizeStaysInsideRows) {
  const vdec::Converter All[] = {
      vdec::yuv420_rgb24_frame_progressive_exact, vdec::yuv420_rgb24_frame_interlaced_exact,
      vdec::yuv420_rgb24_frame_de_interlaced,     vdec::yuv420_rgb565_frame_progressive,
      vdec::yuv420_rgb565_frame_interlaced,       vdec::yuv420_rgb565_frame_de_interlaced,
      vdec::yuv420_rgb555_frame_progressive,      vdec::yuv420_rgb555_frame_interlaced,
      vdec::yuv420_rgb555_frame_de_interlaced,    vdec::yuv420_yuy2_frame_progressive,
      vdec::yuv420_yuy2_frame_interlaced,         vdec::yuv420_yuy2_frame_de_interlaced};
  const int Bytes[] = {3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  const int Sizes[][2] = {{2, 2}, {18, 6}, {6, 10}, {34, 2}, {10, 14}};
  for (int C = 0; C < 12; ++C)
    for (const auto &S : Sizes) {
      Frame F(S[0], S[1], 100, 90, 200);
      int Row = S[0] * Bytes[C], Pitch = Row + 5;
      std::vector<uint8_t> Out(size_t(Pitch) * S[1] + 16, 0xEE);
      F.convert(All[C], Out.data(), Pitch);
      for (int R = 0; R < S[1]; ++R)
        for (int I = Row; I < Pitch; ++I)
          ASSERT_EQ(Out[size_t(R) * Pitch + I], 0xEE) << C << " " << S[0] << "x" << S[1];
      for (size_t I = size_t(Pitch) * S[1]; I < Out.size(); ++I)
        ASSERT_EQ(Out[I], 0xEE);
    }
}

}  // namespace
