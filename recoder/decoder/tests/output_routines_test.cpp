/*
 * Checks the colour conversion and row scaling routines from the smallest unit upward.
 * Hand-computed values pin convertPixel; its results and flat one-colour pictures then serve as
 * the reference for the whole-frame routines, and these in turn for the macroblock routines. The
 * SIMD levels must match the plain kernels byte for byte. Output buffers are mostly prefilled with
 * a marker byte where a test cares which bytes stay unwritten. RGB output is bottom-up for a
 * positive pitch, so picture row R of H is looked up at buffer row H - 1 - R, while packed YUV is
 * read top-down.
 */
#include "recoder/decoder/output_routines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace mvdec {
namespace {

TEST(ColourConversion, WorkedValues) {
  struct Case {
    int Y, Cb, Cr;
    int R, G, B;
  };
  // Grey shows the luma scale: 16..235 is stretched to 0..255, so 128 gives (128 - 16) * 255 / 219
  // = 130.4, stored as 130. Luma 0 and 255 lie outside that range and must clamp to 0 and 255
  // instead of wrapping. The rows with chroma 0 or 255 drive single channels past both ends in the
  // same way.
  const Case Cases[] = {
      {16, 128, 128, 0, 0, 0},       {0, 128, 128, 0, 0, 0},     {235, 128, 128, 255, 255, 255},
      {255, 128, 128, 255, 255, 255}, {128, 128, 128, 130, 130, 130}, {81, 90, 240, 254, 0, 0},
      {145, 54, 34, 0, 255, 1},      {41, 240, 110, 0, 0, 255},   {128, 0, 255, 255, 77, 0},
      {128, 255, 0, 0, 185, 255},
  };
  for (const Case &C : Cases) {
    Rgb P = convertPixel(C.Y, C.Cb, C.Cr);
    EXPECT_EQ(P.R, C.R) << C.Y << "," << C.Cb << "," << C.Cr;
    EXPECT_EQ(P.G, C.G) << C.Y << "," << C.Cb << "," << C.Cr;
    EXPECT_EQ(P.B, C.B) << C.Y << "," << C.Cb << "," << C.Cr;
  }
}

// A picture of one colour in planes of exactly the needed size.
struct Picture {
  int W, H;
  std::vector<uint8_t> Y, Cb, Cr;
  // W and H must be even, as the chroma planes get W / 2 by H / 2 samples with no padding. The
  // exact size matters: a routine that reads beyond a plane leaves the allocation, which a memory
  // checker can report.
  Picture(int W, int H, int Yv = 128, int Cbv = 128, int Crv = 128)
      : W(W), H(H), Y(size_t(W) * H, uint8_t(Yv)), Cb(size_t(W / 2) * (H / 2), uint8_t(Cbv)),
        Cr(size_t(W / 2) * (H / 2), uint8_t(Crv)) {}
  // W is passed twice, as the picture width and as the step between luma rows, because the planes
  // have no gap between rows. Rows may be smaller than H to convert only the top part.
  // yuy2Interlaced needs a scratch row as an extra argument, so it does not fit FrameRoutine and
  // the tests call it directly.
  void convert(FrameRoutine R, uint8_t *Dst, int Rows, ptrdiff_t Pitch) const {
    R(Y.data(), Cb.data(), Cr.data(), Dst, W, Rows, Pitch, W);
  }
};

TEST(ColourConversion, PixelFormatsPackTheWorkedRed) {
  Picture P(8, 2, 81, 90, 240);
  const RoutineTable &T = routineSet(RoutineSet::Weighted);
  struct Case {
    const char *Name;
    FrameRoutine R;
    int Bytes;
    std::vector<uint8_t> Pixel;
  };
  // The colour is the worked red (254, 0, 0). In 565 its top five bits, 31, go to bit 11: 31 << 11
  // = 0xF800, stored low byte first as 00 F8. In 555 they go to bit 10: 0x7C00, stored as 00 7C.
  // The 24 and 32 layouts keep red in the third byte, 32r in the second.
  const Case Cases[] = {
      {"565", T.rgb565Progressive, 2, {0x00, 0xF8}}, {"555", T.rgb555Progressive, 2, {0x00, 0x7C}},
      {"24", T.rgb24ProgressiveExact, 3, {0x00, 0x00, 0xFE}}, {"32", T.rgb32ProgressiveExact, 4, {0x00, 0x00, 0xFE, 0x00}},
      {"32r", T.rgb32rProgressiveExact, 4, {0x00, 0xFE, 0x00, 0x00}},
  };
  for (const Case &C : Cases) {
    std::vector<uint8_t> Out(size_t(C.Bytes) * 8 * 2);
    P.convert(C.R, Out.data(), 2, C.Bytes * 8);
    // Both rows are the same flat colour, so every pixel can be compared without regard to row
    // order.
    for (size_t I = 0; I < Out.size(); I += C.Bytes)
      EXPECT_EQ(std::vector<uint8_t>(Out.begin() + I, Out.begin() + I + C.Bytes), C.Pixel) << C.Name;
  }
}

TEST(ColourConversion, RgbRowsAreBottomUpForAPositivePitch) {
  Picture P(16, 4);
  for (int R = 0; R < 4; ++R)
    std::memset(P.Y.data() + 16 * R, 40 + 50 * R, 16);
  const RoutineTable &T = routineSet(RoutineSet::Weighted);
  std::vector<uint8_t> Up(16 * 3 * 4), Down(16 * 3 * 4);
  P.convert(T.rgb24ProgressiveExact, Up.data(), 4, 48);
  // The same call with a negative pitch starts at the last buffer row. A routine puts picture row
  // 0 at Dst + (Rows - 1) * Pitch: with pitch 48 that is buffer row 3, and here it is 3 * 48 - 3 *
  // 48 = 0, so the picture comes out top-down. The two buffers must therefore be mirror images.
  P.convert(T.rgb24ProgressiveExact, Down.data() + 3 * 48, 4, -48);
  EXPECT_EQ(Up[3 * 48], convertPixel(40, 128, 128).B) << "first picture row in the last buffer row";
  for (int R = 0; R < 4; ++R)
    EXPECT_EQ(std::memcmp(Up.data() + 48 * R, Down.data() + 48 * (3 - R), 48), 0);
}

TEST(ColourConversion, SetsDifferOnlyWhereTheyBlendTwoChromaRows) {
  // Interlaced exact, row 2: field row 1 of the top field blends C0 and C2
  // 5:3. The row must equal a flat picture of the blended chroma.
  struct Case {
    int C0, C2, Weighted, ByteAverage;
  };
  // For 80 and 144 the blend is exact, (5 * 80 + 3 * 144) / 8 = 104, and both sets agree. For 0
  // and 1 it is 3/8: weighted rounding gives 0, while averages that each round up turn any mix of
  // 0 and 1 into 1. The second pair is what tells the sets apart.
  const Case Cases[] = {{80, 144, 104, 104}, {0, 1, 0, 1}};
  for (const Case &C : Cases) {
    Picture Q(8, 8);
    // Chroma rows 0 and 2 are the first two rows of the top field. Rows 1 and 3 stay at 128, so a
    // routine that took chroma from the other field would miss the expected colour.
    std::memset(Q.Cb.data() + 0 * 4, C.C0, 4);
    std::memset(Q.Cb.data() + 2 * 4, C.C2, 4);
    for (RoutineSet S : {RoutineSet::Weighted, RoutineSet::ByteAverage}) {
      std::vector<uint8_t> Out(8 * 3 * 8), Want(8 * 3 * 2);
      Q.convert(routineSet(S).rgb24InterlacedExact, Out.data(), 8, 24);
      Picture Flat(8, 2, 128, S == RoutineSet::Weighted ? C.Weighted : C.ByteAverage, 128);
      Flat.convert(routineSet(S).rgb24ProgressiveExact, Want.data(), 2, 24);
      // Picture row 2 of 8 lies in buffer row 5. Either row of the flat picture would do as the
      // reference, since they are equal.
      EXPECT_EQ(std::memcmp(Out.data() + 24 * (7 - 2), Want.data(), 24), 0) << C.C0 << "/" << C.C2;
    }
  }
}

TEST(ColourConversion, ProgressiveExactRowOneDiffersBetweenSets) {
  // 3:1 of 100 and 101: (300 + 101 + 2) / 4 = 100 exactly weighted; chained
  // averages give A(100, A(100, 101)) = 101. Packed YUV would not show it, so
  // read it back through a one-pixel-wide comparison with a flat picture.
  for (auto [Set, Want] : {std::pair{RoutineSet::Weighted, 100}, std::pair{RoutineSet::ByteAverage, 101}}) {
    Picture P(8, 4, 128, 0, 128);
    std::memset(P.Cb.data(), 100, 4);
    std::memset(P.Cb.data() + 4, 101, 4);
    std::vector<uint8_t> Out(8 * 4 * 4), Flat(8 * 4 * 2);
    P.convert(routineSet(Set).rgb32ProgressiveExact, Out.data(), 4, 32);
    Picture F(8, 2, 128, Want, 128);
    F.convert(routineSet(Set).rgb32ProgressiveExact, Flat.data(), 2, 32);
    // Picture row 1 of 4 is buffer row 2, counted from the bottom.
    EXPECT_EQ(std::memcmp(Out.data() + 32 * 2, Flat.data(), 32), 0) << "row 1";
  }
}

TEST(ColourConversion, DeInterlacedRowsComeFromTheTopField) {
  std::mt19937 Rng(7);
  Picture P(16, 8);
  for (uint8_t &V : P.Y) V = static_cast<uint8_t>(Rng());
  for (uint8_t &V : P.Cb) V = static_cast<uint8_t>(Rng());
  for (uint8_t &V : P.Cr) V = static_cast<uint8_t>(Rng());
  const RoutineTable &T = routineSet(RoutineSet::Weighted);
  std::vector<uint8_t> A(32 * 8);
  P.convert(T.yuy2DeInterlaced, A.data(), 8, 32);
  // Only the odd rows are interpolated, each as the rounded-up average of the even rows around it.
  // Row 7 has no row 8 below it, so it repeats row 6; averaging there would read past the luma
  // plane. Luma sits in the even bytes of packed YUV, hence 2 * X.
  for (int R = 1; R < 8; R += 2)
    for (int X = 0; X < 16; ++X) {
      int Want = R == 7 ? P.Y[16 * 6 + X] : (P.Y[16 * (R - 1) + X] + P.Y[16 * (R + 1) + X] + 1) >> 1;
      ASSERT_EQ(A[32 * R + 2 * X], Want) << "row " << R;
    }
  // The bottom field (odd luma and chroma rows) changes nothing.
  Picture Q = P;
  for (int R = 1; R < 8; R += 2) std::memset(Q.Y.data() + 16 * R, 0, 16);
  for (int R = 1; R < 4; R += 2) {
    std::memset(Q.Cb.data() + 8 * R, 0, 8);
    std::memset(Q.Cr.data() + 8 * R, 255, 8);
  }
  std::vector<uint8_t> B(32 * 8);
  Q.convert(T.yuy2DeInterlaced, B.data(), 8, 32);
  // Compares whole buffers, so it covers the chroma bytes and the even rows, which the loop above
  // does not look at.
  EXPECT_EQ(A, B);
}

TEST(ColourConversion, RowsAfterTheLastCompleteGroupAreLeftAlone) {
  const RoutineTable &T = routineSet(RoutineSet::Weighted);
  Picture P(16, 8, 200);
  std::vector<uint8_t> Out(32 * 7, 0xEE);
  // Seven rows make three pairs: rows 0 to 5 are written and row 6 keeps the marker. The source
  // has eight rows, so the limit comes from the row count passed in and not from missing input.
  P.convert(T.yuy2Progressive, Out.data(), 7, 32);
  EXPECT_EQ(Out[32 * 5], 200);
  EXPECT_EQ(Out[32 * 6], 0xEE) << "a progressive routine converts rows in pairs";
  std::vector<uint8_t> Scratch(32);
  std::fill(Out.begin(), Out.end(), 0xEE);
  // Six rows hold one complete group of four, so rows 4 and 5 must keep the marker.
  T.yuy2Interlaced(P.Y.data(), P.Cb.data(), P.Cr.data(), Out.data(), 16, 6, 32, 16, Scratch.data());
  EXPECT_EQ(Out[32 * 3], 200);
  EXPECT_EQ(Out[32 * 4], 0xEE) << "an interlaced routine converts rows in fours";
  EXPECT_EQ(Out[32 * 5], 0xEE);
}

TEST(ColourConversion, LastOddPixelRepeatsTheLastChromaSample) {
  // Chroma planes exactly one row of 4 samples: a read past them would be
  // caught by the address sanitizer.
  Picture P(8, 2, 128, 0, 128);
  P.Cb = {0, 0, 0, 200};
  for (RoutineSet S : {RoutineSet::Weighted, RoutineSet::ByteAverage}) {
    std::vector<uint8_t> Out(8 * 4 * 2);
    P.convert(routineSet(S).rgb32ProgressiveExact, Out.data(), 2, 32);
    // Pixel 6 sits on chroma sample 3 (200). Pixel 7 would average samples 3 and 4, but there is
    // no sample 4, so 200 is repeated. Pixel 5 averages samples 2 and 3: (0 + 200) / 2 = 100.
    // Buffer row 0 holds picture row 1, which has no further chroma row to blend with either, so
    // the values stay undiluted.
    EXPECT_EQ(Out[4 * 7], convertPixel(128, 200, 128).B);
    EXPECT_EQ(Out[4 * 6], convertPixel(128, 200, 128).B);
    EXPECT_EQ(Out[4 * 5], convertPixel(128, 100, 128).B);
  }
}

TEST(ColourConversion, MacroblockRoutinesEqualTheFrameRoutines) {
  std::mt19937 Rng(99);
  const int W = 48, H = 64;
  Picture P(W, H);
  for (uint8_t &V : P.Y) V = static_cast<uint8_t>(Rng());
  for (uint8_t &V : P.Cb) V = static_cast<uint8_t>(Rng());
  for (uint8_t &V : P.Cr) V = static_cast<uint8_t>(Rng());
  const ptrdiff_t Pitch = 2 * W;
  std::vector<uint8_t> Scratch(2 * W);
  struct Case {
    const char *Name;
    int Mode;  // 0 progressive, 1 interlaced, 2 de-interlaced
  };
  // The sets as returned without a level come first, then both sets at each level this machine
  // offers, so the equality is checked within each table and never across two sets.
  std::vector<const RoutineTable *> Tables = {&routineSet(RoutineSet::ByteAverage), &routineSet(RoutineSet::Weighted)};
for (SimdLevel L : availableSimdLevels()) {
    Tables.push_back(&routineSet(RoutineSet::ByteAverage, L));
    Tables.push_back(&routineSet(RoutineSet::Weighted, L));
  }
  for (const RoutineTable *Table : Tables)
  for (const Case &C : {Case{"progressive", 0}, Case{"interlaced", 1}, Case{"de-interlaced", 2}}) {
    const RoutineTable &T = *Table;
    // Line is shared by all macroblocks of one picture and must outlive the loop over rows. It
    // starts as 0xAB so that contents used before they are written would show up as a difference.
    std::vector<uint8_t> Frame(size_t(Pitch) * H, 0), ByMb(size_t(Pitch) * H, 0), Line(3 * W, 0xAB);
    if (C.Mode == 0)
      P.convert(T.yuy2Progressive, Frame.data(), H, Pitch);
    else if (C.Mode == 2)
      P.convert(T.yuy2DeInterlaced, Frame.data(), H, Pitch);
    else
      T.yuy2Interlaced(P.Y.data(), P.Cb.data(), P.Cr.data(), Frame.data(), W, H, Pitch, W, Scratch.data());
    // Macroblock rows go from top to bottom. A de-interlaced row 15 is the average of rows 14 and
    // 16, and row 16 belongs to the macroblock below, which the call for the upper one does not
    // receive. The boundary can only be completed once the next row arrives. H - 16 is the My of
    // the last macroblock row, which has nothing below it.
    for (int My = 0; My < H; My += 16)
      for (int Mx = W - 16; Mx >= 0; Mx -= 16) {  // any order within a row
        uint8_t Y[256], Cb[64], Cr[64];
        // Each macroblock is copied into tight 16 x 16 and 8 x 8 blocks, so the routines get no
        // neighbouring samples and cannot match the frame version by reading across a block edge.
        for (int R = 0; R < 16; ++R) std::memcpy(Y + 16 * R, &P.Y[size_t(My + R) * W + Mx], 16);
        for (int R = 0; R < 8; ++R) {
          std::memcpy(Cb + 8 * R, &P.Cb[size_t(My / 2 + R) * (W / 2) + Mx / 2], 8);
          std::memcpy(Cr + 8 * R, &P.Cr[size_t(My / 2 + R) * (W / 2) + Mx / 2], 8);
        }
        uint8_t *Dst = ByMb.data() + My * Pitch + 2 * Mx;
        if (C.Mode == 0)
          T.yuy2Progressive16x16(Dst, Y, Cb, Cr, Pitch);
        else if (C.Mode == 1)
          T.yuy2Interlaced16x16(Dst, Y, Cb, Cr, Pitch, Mx, My, Line.data(), H - 16);
        else
          T.yuy2DeInterlaced16x16(Dst, Y, Cb, Cr, Pitch, Mx, My, Line.data(), H - 16);
      }
    EXPECT_EQ(Frame, ByMb) << C.Name;
  }
}

TEST(RowScalers, WorkedValuesAndExactLength) {
  uint8_t Src[32], Dst[40];
  Src[0] = 0;
  Src[1] = 1;
  // (0 + 1 + 1) >> 1 = 1: the average of two neighbours rounds up.
  scale_row_2to1(Dst, Src, 1);
  EXPECT_EQ(Dst[0], 1);
  const uint8_t Group[4] = {0, 255, 255, 0};
  for (int I = 0; I < 32; ++I) Src[I] = Group[I % 4];
  std::memset(Dst, 0xEE, sizeof(Dst));
  // Each four source bytes give three. Sixteen is not a multiple of three: five groups fill bytes
  // 0 to 14, and byte 15 is the first byte of a sixth group, equal to Dst[0]. The 84 pins the
  // rounding, as an exact third of 255 would be 85.
  scale_row_4to3(Dst, Src, 16);
  EXPECT_EQ(Dst[0], 0);
  EXPECT_EQ(Dst[1], 255);
  EXPECT_EQ(Dst[2], 84);
  EXPECT_EQ(Dst[15], 0);
  EXPECT_EQ(Dst[16], 0xEE) << "asked for 16 bytes it writes exactly 16";
  // A count of zero must write nothing; byte 20 still holds the marker from the memset.
  scale_row_4to3(Dst + 20, Src, 0);
  EXPECT_EQ(Dst[20], 0xEE);
}

// Each level's 2:1 scaler against the plain one: random rows of every width
// up to a few SIMD steps and the widths the transcoder uses, from unaligned
// sources, writing exactly Count bytes.
TEST(RowScalers, SimdTwoToOneMatchesPlain) {
  std::mt19937 Rng(4511);
  std::vector<int> Counts;
  // Every count from 0 to 100 covers each possible remainder after the SIMD steps, including rows
  // too short for a single step.
  for (int C = 0; C <= 100; ++C) Counts.push_back(C);
  for (int C : {127, 128, 129, 176, 352, 360, 704, 1023}) Counts.push_back(C);
  for (SimdLevel Level : availableSimdLevels())
  for (int Count : Counts) {
    const int Offset = static_cast<int>(Rng() % 16);
    // The source ends exactly at the last byte needed, so a vector load that runs over the end
    // leaves the allocation. The eight marker bytes behind each destination catch a store that is
    // too wide.
    std::vector<uint8_t> Src(size_t(2 * Count + Offset));
    // About a third of the samples are forced to 0 or 255, where rounding and overflow errors are
    // most likely to show.
    for (uint8_t &V : Src) V = static_cast<uint8_t>(Rng() % 3 == 0 ? (Rng() & 1) * 255 : Rng());
    std::vector<uint8_t> Want(size_t(Count) + 8, 0xEE), Got(size_t(Count) + 8, 0xEE);
    scale_row_2to1(Want.data(), Src.data() + Offset, Count);
    routineSet(RoutineSet::Weighted, Level).scaleRow2to1(Got.data(), Src.data() + Offset, Count);
    ASSERT_EQ(Want, Got) << "level " << int(Level) << " count " << Count << " offset " << Offset;
    // The sets differ in how they blend chroma rows, which scaling does not involve, so both must
    // hold the same scaler at a given level.
    EXPECT_EQ(routineSet(RoutineSet::ByteAverage, Level).scaleRow2to1,
              routineSet(RoutineSet::Weighted, Level).scaleRow2to1);
  }
}

TEST(RoutineTable, EveryInitStoresTheSameSet) {
  // The comparisons are on addresses: selecting a set again must yield the same table object, not
  // an equal copy. First stays usable after the switch to the other set, since selection changes
  // which table routineTable returns and leaves the tables themselves alone.
  fillRoutineTable(0x200);
  const RoutineTable *First = routineTable();
  EXPECT_EQ(First, &routineSet(RoutineSet::ByteAverage));
  for (int I = 0; I < 10; ++I) fillRoutineTable(0x200);
  EXPECT_EQ(routineTable(), First);
  fillRoutineTable(0x20);
  EXPECT_EQ(routineTable(), &routineSet(RoutineSet::Weighted));
  EXPECT_EQ(First->unused6, nullptr);
  EXPECT_EQ(First->unused14, nullptr);
}

}  // namespace
}  // namespace mvdec

namespace mvdec {
namespace {

// Every frame routine of both sets: SIMD row kernels against the plain ones,
// on random pictures of awkward widths, heights and pitches.
TEST(ColourConversion, SimdKernelsMatchPlain) {
#if defined(__x86_64__)
  const unsigned Seed = 31337;
  std::mt19937 Rng(Seed);
  using Slot = FrameRoutine RoutineTable::*;
  // Pointers to members let one loop pick the same routine from the plain and the SIMD table.
  // yuy2Interlaced has a different signature and is compared separately below.
  const Slot Slots[] = {&RoutineTable::yuy2DeInterlaced,     &RoutineTable::yuy2Progressive,
                        &RoutineTable::rgb32rProgressiveExact, &RoutineTable::rgb24ProgressiveExact,
                        &RoutineTable::rgb24DeInterlaced,    &RoutineTable::rgb555Progressive,
                        &RoutineTable::rgb555DeInterlaced,   &RoutineTable::rgb565Interlaced,
                        &RoutineTable::rgb555Interlaced,     &RoutineTable::rgb565Progressive,
                        &RoutineTable::rgb565DeInterlaced,   &RoutineTable::rgb24InterlacedExact,
                        &RoutineTable::rgb32ProgressiveExact};
  struct Size {
    int W, H;
  };
  // The widths mix multiples of 16 with ones that leave a tail, such as 66 and 2050. Heights 6 and
  // 10 are not multiples of four, so the interlaced routines stop two rows early, and both levels
  // must stop at the same row.
  for (Size Sz : {Size{8, 4}, Size{16, 6}, Size{40, 10}, Size{64, 8}, Size{66, 8}, Size{2050, 8}, Size{720, 12}}) {
    Picture P(Sz.W, Sz.H);
    for (uint8_t &V : P.Y) V = static_cast<uint8_t>(Rng() % 4 == 0 ? (Rng() & 1) * 255 : Rng());
    for (uint8_t &V : P.Cb) V = static_cast<uint8_t>(Rng());
    for (uint8_t &V : P.Cr) V = static_cast<uint8_t>(Rng());
    // Room for four bytes a pixel plus three spare: the odd pitch puts successive rows at changing
    // alignments. The narrower formats leave more of each row unwritten, and as the whole buffers
    // are compared, a stray store there fails too.
    const ptrdiff_t Pitch = 4 * Sz.W + 3;
    for (RoutineSet S : {RoutineSet::Weighted, RoutineSet::ByteAverage})
    for (SimdLevel Level : availableSimdLevels()) {
      const RoutineTable &Plain = routineSet(S, SimdLevel::Plain), &Fast = routineSet(S, Level);
      for (Slot Sl : Slots) {
        std::vector<uint8_t> A(size_t(Pitch) * Sz.H, 0x5A), B(size_t(Pitch) * Sz.H, 0x5A);
        P.convert(Plain.*Sl, A.data(), Sz.H, Pitch);
        P.convert(Fast.*Sl, B.data(), Sz.H, Pitch);
        // The slot printed is the distance from yuy2DeInterlaced within the table, not the
        // position in Slots.
        ASSERT_EQ(A, B) << "level " << int(Level) << " seed " << Seed << " width " << Sz.W << " slot " << (&(Plain.*Sl) - &Plain.yuy2DeInterlaced);
      }
      std::vector<uint8_t> A(size_t(Pitch) * Sz.H, 0x5A), B(size_t(Pitch) * Sz.H, 0x5A), Scratch(2 * Sz.W);
      Plain.yuy2Interlaced(P.Y.data(), P.Cb.data(), P.Cr.data(), A.data(), Sz.W, Sz.H, Pitch, Sz.W, Scratch.data());
      Fast.yuy2Interlaced(P.Y.data(), P.Cb.data(), P.Cr.data(), B.data(), Sz.W, Sz.H, Pitch, Sz.W, Scratch.data());
      ASSERT_EQ(A, B) << "interlaced packed YUV, width " << Sz.W;
    }
  }
#else
  GTEST_SKIP() << "no SSE2 variant in this build";
#endif
}

}  // namespace
}  // namespace mvdec
