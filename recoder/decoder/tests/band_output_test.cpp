// Conversion in bands gives the bytes of the conversion at once: the band
// routine against the frame and tail routines on random pictures, and the
// decoder's output with bands against its output converted after decoding,
// for held references, pictures shown as they decode, and slices that come
// out of order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "recoder/decoder/band_output.h"
#include "recoder/decoder/dsp.h"
#include "recoder/decoder/mpeg3dec.h"
#include "recoder/decoder/output_routines.h"
#include "recoder/decoder/tests/stream_builder.h"

namespace mvdec {
namespace {

// ---------------------------------------------------------------------------
// The band routine.

struct RoutineCase {
  OutputKind Kind;
  ScanMode Mode;
  FrameRoutine RoutineTable::*Frame;  // null: the interlaced packed-YUV routine
  int Bytes;
};

const RoutineCase kRoutines[] = {
    {OutputKind::Yuy2, ScanMode::Progressive, &RoutineTable::yuy2Progressive, 2},
    {OutputKind::Yuy2, ScanMode::Interlaced, nullptr, 2},
    {OutputKind::Yuy2, ScanMode::DeInterlaced, &RoutineTable::yuy2DeInterlaced, 2},
    {OutputKind::Rgb24, ScanMode::Progressive, &RoutineTable::rgb24ProgressiveExact, 3},
    {OutputKind::Rgb24, ScanMode::Interlaced, &RoutineTable::rgb24InterlacedExact, 3},
    {OutputKind::Rgb24, ScanMode::DeInterlaced, &RoutineTable::rgb24DeInterlaced, 3},
    {OutputKind::Rgb565, ScanMode::Progressive, &RoutineTable::rgb565Progressive, 2},
    {OutputKind::Rgb565, ScanMode::Interlaced, &RoutineTable::rgb565Interlaced, 2},
    {OutputKind::Rgb565, ScanMode::DeInterlaced, &RoutineTable::rgb565DeInterlaced, 2},
    {OutputKind::Rgb555, ScanMode::Progressive, &RoutineTable::rgb555Progressive, 2},
    {OutputKind::Rgb555, ScanMode::Interlaced, &RoutineTable::rgb555Interlaced, 2},
    {OutputKind::Rgb555, ScanMode::DeInterlaced, &RoutineTable::rgb555DeInterlaced, 2},
    {OutputKind::Rgb32, ScanMode::Progressive, &RoutineTable::rgb32ProgressiveExact, 4},
    {OutputKind::Rgb32R, ScanMode::Progressive, &RoutineTable::rgb32rProgressiveExact, 4},
};

// Rows cut at random places, the bands converted in random order, against
// the frame routine followed by the tail routine; guard rows around the
// picture show that neither writes outside it. Heights not a multiple of
// four (a half group for the tail), odd heights (the tail's extra chroma
// row) and widths below the planes' stride (a cropped picture) included.
TEST(BandConversion, BandsInAnyOrderEqualTheFrameAndTailRoutines) {
  std::mt19937 Rng(4242);
  struct Size {
    int W, H;
  };
  std::vector<const RoutineTable *> Tables;
  for (SimdLevel L : availableSimdLevels())
    for (RoutineSet S : {RoutineSet::Weighted, RoutineSet::ByteAverage})
      Tables.push_back(&routineSet(S, L));
  for (Size Sz : {Size{48, 32}, Size{40, 31}, Size{47, 34}, Size{720, 22}, Size{16, 486}}) {
    const int Stride = (Sz.W + 31) & ~15;  // the store's pitch, wider than the picture
    const int ChromaRows = (Sz.H + 1) / 2 + 1;
    std::vector<uint8_t> Y(size_t(Stride) * (Sz.H + 1)), Cb(size_t(Stride / 2) * ChromaRows),
        Cr(size_t(Stride / 2) * ChromaRows);
    for (auto *Plane : {&Y, &Cb, &Cr})
      for (uint8_t &V : *Plane)
        V = uint8_t(Rng());
    for (const RoutineTable *T : Tables)
      for (const RoutineCase &C : kRoutines)
        for (bool TopDown : {false, true}) {
          const BandRoutine Band = bandRoutine(*T);
          ASSERT_NE(Band, nullptr);
          const ptrdiff_t RowBytes = ptrdiff_t(Sz.W) * C.Bytes, Pitch = RowBytes + 5;
          const size_t Guard = size_t(2 * Pitch);
          std::vector<uint8_t> AtOnce(size_t(Pitch) * Sz.H + 2 * Guard, 0x5A), InBands = AtOnce;
          // Top-down output: the routines start at the last row and step back.
          const ptrdiff_t Step = TopDown ? -Pitch : Pitch;
          const size_t Start = Guard + (TopDown ? size_t(Pitch) * (Sz.H - 1) : 0);
          uint8_t *Whole = AtOnce.data() + Start;
          if (C.Frame)
            (T->*C.Frame)(Y.data(), Cb.data(), Cr.data(), Whole, Sz.W, Sz.H, Step, Stride);
          else
            T->yuy2Interlaced(Y.data(), Cb.data(), Cr.data(), Whole, Sz.W, Sz.H, Step, Stride, nullptr);
          T->convertTail(C.Kind, C.Mode, Y.data(), Cb.data(), Cr.data(), Whole, Sz.W, Sz.H, Step, Stride);

          std::vector<int> Cuts = {0, Sz.H};
          for (int I = 0; I < 4; ++I)
            Cuts.push_back(int(Rng() % unsigned(Sz.H + 1)));
          std::sort(Cuts.begin(), Cuts.end());
          std::vector<size_t> Order(Cuts.size() - 1);
          for (size_t I = 0; I < Order.size(); ++I)
            Order[I] = I;
          std::shuffle(Order.begin(), Order.end(), Rng);
          for (size_t I : Order)
            Band(C.Kind, C.Mode, Y.data(), Cb.data(), Cr.data(), InBands.data() + Start, Sz.W, Sz.H, Step, Stride,
                 Cuts[I], Cuts[I + 1]);
          ASSERT_EQ(AtOnce, InBands) << "kind " << int(C.Kind) << " mode " << int(C.Mode) << " size " << Sz.W << "x"
                                     << Sz.H << (TopDown ? " top-down" : "");
        }
  }
}

// ---------------------------------------------------------------------------
// The decoder, with bands and at once.

using testing::StreamBuilder;

struct StreamShape {
  const char *Name;
  int W, H;
  bool Progressive;
};

int macroblockRows(const StreamShape &S) { return S.Progressive ? (S.H + 15) / 16 : 2 * ((S.H + 31) / 32); }

void header(StreamBuilder &S, const StreamShape &Shape) {
  S.sequenceHeader(Shape.W, Shape.H);
  S.sequenceExtension(Shape.Progressive);
  S.gop(true);
}

void picture(StreamBuilder &S, const StreamShape &Shape, int TemporalRef, int Type) {
  S.picture(TemporalRef, Type);
  S.pictureCodingExtension(Shape.Progressive);
}

// An I picture whose macroblocks each have their own shade (Seed varies
// them between pictures); its slices in the order given (rows from 1).
void intraPicture(StreamBuilder &S, const StreamShape &Shape, int TemporalRef, int Seed, std::vector<int> Rows = {}) {
  picture(S, Shape, TemporalRef, 1);
  const int Cols = (Shape.W + 15) / 16;
  if (Rows.empty())
    for (int R = 1; R <= macroblockRows(Shape); ++R)
      Rows.push_back(R);
  for (int R : Rows) {
    S.slice(R, 8);
    for (int Col = 0; Col < Cols; ++Col)
      S.intraMacroblock(1, (Seed * 7 + R * 13 + Col * 29) % 61 - 30, (Seed * 11 + R * 5 + Col * 17) % 41 - 20);
  }
}

// A P or B picture of zero-vector predicted macroblocks: in every slice the
// first and the last, with those between skipped, in the rows given (all
// when empty); the other rows keep what the store held.
void predictedPicture(StreamBuilder &S, const StreamShape &Shape, int TemporalRef, int Type, std::vector<int> Rows = {}) {
  picture(S, Shape, TemporalRef, Type);
  const int Cols = (Shape.W + 15) / 16;
  if (Rows.empty())
    for (int R = 1; R <= macroblockRows(Shape); ++R)
      Rows.push_back(R);
  for (int R : Rows) {
    S.slice(R, 8);
    S.predictedMacroblock(1, Type);
    if (Cols > 1)
      S.predictedMacroblock(Cols - 1, Type);
  }
}

// Held references shown by the next reference's decoding (the I pictures
// with temporal references 1 and 3, the P picture with 5), B pictures shown
// as they decode (the first one not at all: it follows a discontinuity),
// and a picture with its slices out of order.
std::vector<uint8_t> reorderedStream(const StreamShape &Shape) {
  StreamBuilder S;
  header(S, Shape);
  const int Rows = macroblockRows(Shape);
  intraPicture(S, Shape, 1, 1);
  predictedPicture(S, Shape, 0, 3);
  intraPicture(S, Shape, 3, 2);
  predictedPicture(S, Shape, 2, 3);
  predictedPicture(S, Shape, 5, 2, {1, Rows});
  predictedPicture(S, Shape, 4, 3);
  std::vector<int> Backward;
  for (int R = Rows; R >= 1; --R)
    Backward.push_back(R);
  intraPicture(S, Shape, 6, 3, Backward);
  S.sequenceEnd();
  return S.Bytes;
}

// Every picture shown by the step that decodes it; the last one's slices
// go down, back up and down again.
std::vector<uint8_t> inOrderStream(const StreamShape &Shape) {
  StreamBuilder S;
  header(S, Shape);
  const int Rows = macroblockRows(Shape);
  intraPicture(S, Shape, 0, 4);
  predictedPicture(S, Shape, 1, 2, {1, 2, Rows});
  std::vector<int> Mixed;
  for (int R = 2; R <= Rows; ++R)
    Mixed.push_back(R);
  Mixed.push_back(1);
  intraPicture(S, Shape, 2, 5, Mixed);
  S.sequenceEnd();
  return S.Bytes;
}

// Each shown picture's buffer, guard bytes included.
std::vector<std::vector<uint8_t>> decodeAll(const std::vector<uint8_t> &Stream, const StreamShape &Shape, int Format,
                                            bool Deinterlace, bool AtOnce) {
  convertOutputAtOnce(AtOnce);
  const int Pitch = 4 * Shape.W + 12, Guard = 64;
  std::vector<uint8_t> Out(size_t(Pitch) * Shape.H + 2 * Guard);
  const uint8_t *Cur = Stream.data(), *End = Stream.data() + Stream.size();
  int32_t Bit = 0;
  DecoderInstance *D = nullptr;
  EXPECT_EQ(Mpeg3DecInit(&D, &Cur, &End, &Bit), 0);
  DecodeFrameDesc Desc{};
  Desc.decodeMask = 7;
  Desc.outputFormat = Format;
  Desc.outputPitch = Pitch;
  Desc.outputBuffer = Out.data() + Guard;
  Desc.progscan = Deinterlace;
  std::vector<std::vector<uint8_t>> Shown;
  for (int Step = 0; Step < 20; ++Step) {
    std::fill(Out.begin(), Out.end(), 0x5A);
    const int R = Mpeg3DecAFrame(D, &Desc);
    if (!Desc.skipped)
      Shown.push_back(Out);
    if (R != 0)
      break;
  }
  Mpeg3DecExit(D);
  convertOutputAtOnce(false);
  return Shown;
}

TEST(BandConversion, DecodedOutputEqualsTheConversionAfterDecoding) {
  const StreamShape Shapes[] = {
      {"progressive 48x32", 48, 32, true},
      {"interlaced 40x31, cropped", 40, 31, false},
      {"interlaced 48x486", 48, 486, false},
      {"progressive 32x66", 32, 66, true},
  };
  struct FormatCase {
    int Format;
    bool Deinterlace;
  };
  const FormatCase Formats[] = {
      {DOC_YUY2, false},   {DOC_YUY2, true},           {DOC_RGB24, false},          {DOC_RGB24, true},
      {DOC_RGB565, false}, {DOC_RGB565_TOPDOWN, true}, {DOC_RGB555, false},         {DOC_RGB24_TOPDOWN, false},
      {DOC_RGB32, false},  {DOC_RGB32R, true},         {DOC_RGB555_TOPDOWN, true},
  };
  for (const StreamShape &Shape : Shapes)
    for (const auto &Stream : {reorderedStream(Shape), inOrderStream(Shape)})
      for (const FormatCase &F : Formats) {
        const auto AtOnce = decodeAll(Stream, Shape, F.Format, F.Deinterlace, true);
        const auto InBands = decodeAll(Stream, Shape, F.Format, F.Deinterlace, false);
        ASSERT_GE(AtOnce.size(), 3u) << Shape.Name;
        ASSERT_EQ(AtOnce.size(), InBands.size()) << Shape.Name;
        for (size_t I = 0; I < AtOnce.size(); ++I)
          ASSERT_TRUE(AtOnce[I] == InBands[I])
              << Shape.Name << ", format " << F.Format << (F.Deinterlace ? " de-interlaced" : "") << ", picture " << I;
        // The first and the last shown differ, so a wrong picture in a band
        // would show.
        EXPECT_FALSE(AtOnce.front() == AtOnce.back()) << Shape.Name;
      }
}

}  // namespace
}  // namespace mvdec
