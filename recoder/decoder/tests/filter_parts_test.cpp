// What the decoder filter relies on of the core, for both routine sets and
// every kernel level: the prediction primitives, blanking of new stores,
// the colour examples and where the sets differ, the vertical row and chroma
// maps of the conversions, post-processing switched by standard and by the
// stream's record, and the temporal and edge filters' worked values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recoder/decoder/colour_kernels.h"
#include "recoder/decoder/instance.h"
#include "recoder/decoder/mpeg3dec.h"
#include "recoder/decoder/output_routines.h"
#include "recoder/decoder/tests/stream_builder.h"

namespace mvdec {
namespace {

std::vector<SimdLevel> levels() { return availableSimdLevels(); }

// ---------------------------------------------------------------------------
// Prediction and frame stores.

TEST(FilterCore, HalfSampleAndAveragePrimitives) {
  for (SimdLevel L : levels()) {
    PixelDsp Dsp = makePixelDsp(L);
    // (1, 1) over 0 1 / 1 2 is (0 + 1 + 1 + 2 + 2) / 4 = 1, where two rounded
    // averages in a row would give 2.
    uint8_t Src[17 * 17] = {};
    Src[0] = 0;
    Src[1] = 1;
    Src[17] = 1;
    Src[18] = 2;
    uint8_t Out[16 * 16];
    Dsp.predict[0][3](Out, 16, Src, 17, 16);
    EXPECT_EQ(Out[0], 1);
    Dsp.predict[1][3](Out, 8, Src, 17, 8);
    EXPECT_EQ(Out[0], 1);
    struct Avg {
      uint8_t A, B, Want;
    };
    for (Avg C : {Avg{0, 1, 1}, Avg{254, 255, 255}, Avg{255, 255, 255}, Avg{0, 0, 0}}) {
      uint8_t A[kPredBytes], B[kPredBytes];
      std::memset(A, C.A, sizeof A);
      std::memset(B, C.B, sizeof B);
      Dsp.mccomb(A, B);
      EXPECT_EQ(A[0], C.Want);
      EXPECT_EQ(A[kPredBytes - 1], C.Want);
      EXPECT_EQ(B[0], C.B) << "the source stays";
    }
  }
}

TEST(FilterCore, NewStoresAreBlankAndSameSizeKeepsTheContent) {
  FrameStore S;
  ASSERT_TRUE(S.allocate(32, 16));
  for (int I = 0; I < 32 * 16; ++I)
    ASSERT_EQ(S.Y[I], 0);
  for (int I = 0; I < 16 * 8; ++I)
    ASSERT_TRUE(S.Cb[I] == 128 && S.Cr[I] == 128);
  S.Y[5] = 77;
  ASSERT_TRUE(S.allocate(32, 16));
  EXPECT_EQ(S.Y[5], 77);
  ASSERT_TRUE(S.allocate(48, 16));
  EXPECT_EQ(S.Y[5], 0);
}

// ---------------------------------------------------------------------------
// Colour conversion.

TEST(FilterCore, ColourExamples) {
  struct Case {
    int Y, Cb, Cr, R, G, B;
  };
  for (Case C : {Case{100, 90, 200, 213, 54, 21}, Case{126, 128, 128, 128, 128, 128},
                 Case{235, 240, 240, 255, 120, 255}, Case{16, 128, 128, 0, 0, 0}, Case{235, 128, 128, 255, 255, 255},
                 Case{0, 128, 128, 0, 0, 0}, Case{255, 128, 128, 255, 255, 255}}) {
    Rgb P = convertPixel(C.Y, C.Cb, C.Cr);
    EXPECT_EQ(int(P.R), C.R) << C.Y << "," << C.Cb << "," << C.Cr;
    EXPECT_EQ(int(P.G), C.G) << C.Y << "," << C.Cb << "," << C.Cr;
    EXPECT_EQ(int(P.B), C.B) << C.Y << "," << C.Cb << "," << C.Cr;
  }
  // Packing drops the low bits.
  uint8_t W[2];
  Pack565::put(W, 255, 3, 7);
  EXPECT_EQ(W[0] | W[1] << 8, 0xF800);
  Pack565::put(W, 255, 255, 255);
  EXPECT_EQ(W[0] | W[1] << 8, 0xFFFF);
  Pack555::put(W, 255, 255, 255);
  EXPECT_EQ(W[0] | W[1] << 8, 0x7FFF);
}

// Planes of W x H with the luma of row r and the chroma of row k given.
struct Planes {
  int W, H;
  std::vector<uint8_t> Y, Cb, Cr;
  Planes(int W, int H) : W(W), H(H), Y(size_t(W) * H), Cb(size_t(W / 2) * (H / 2)), Cr(size_t(W / 2) * (H / 2)) {
    for (int R = 0; R < H; ++R)
      std::memset(&Y[size_t(R) * W], 20 + 10 * R, size_t(W));
    for (int K = 0; K < H / 2; ++K) {
      std::memset(&Cb[size_t(K) * (W / 2)], 40 + 16 * K, size_t(W / 2));
      std::memset(&Cr[size_t(K) * (W / 2)], 200 - 12 * K, size_t(W / 2));
    }
  }
  int cb(int K) const { return Cb[size_t(K) * (W / 2)]; }
  int cr(int K) const { return Cr[size_t(K) * (W / 2)]; }
  int y(int R) const { return Y[size_t(R) * W]; }
};

int avg(int A, int B) { return (A + B + 1) >> 1; }

// A row's expected source: luma value and chroma rows (B < 0: A alone).
struct RowMap {
  int LumaA, LumaB;  // LumaB < 0: LumaA alone
  int ChromaA, ChromaB;
};

struct MapCase {
  const char *Name;
  bool Rgb565;
  ScanMode Mode;
  int Height;
  std::vector<RowMap> Rows;
};

class RowMaps : public ::testing::TestWithParam<MapCase> {};

// Flat chroma rows make every pixel of a row alike, and the two-row mix of
// flat rows is their rounded average in both sets; each output row must be
// the pixel of its mapped luma and chroma.
TEST_P(RowMaps, EveryRowShowsItsMappedRows) {
  const MapCase &C = GetParam();
  const int W = 16;
  Planes P(W, C.Height);
  for (SimdLevel L : levels())
    for (RoutineSet S : {RoutineSet::Weighted, RoutineSet::ByteAverage}) {
      const RoutineTable &T = routineSet(S, L);
      const int Bytes = 2;
      const ptrdiff_t Pitch = W * Bytes;
      std::vector<uint8_t> Out(size_t(Pitch) * C.Height, 0xEE), Scratch(2 * W);
      if (!C.Rgb565) {
        if (C.Mode == ScanMode::Interlaced)
          T.yuy2Interlaced(P.Y.data(), P.Cb.data(), P.Cr.data(), Out.data(), W, C.Height, Pitch, W, Scratch.data());
        else
          (C.Mode == ScanMode::Progressive ? T.yuy2Progressive : T.yuy2DeInterlaced)(
              P.Y.data(), P.Cb.data(), P.Cr.data(), Out.data(), W, C.Height, Pitch, W);
      } else {
        FrameRoutine R = C.Mode == ScanMode::Progressive   ? T.rgb565Progressive
                         : C.Mode == ScanMode::Interlaced ? T.rgb565Interlaced
                                                          : T.rgb565DeInterlaced;
        R(P.Y.data(), P.Cb.data(), P.Cr.data(), Out.data(), W, C.Height, Pitch, W);
      }
      for (int Row = 0; Row < C.Height; ++Row) {
        const RowMap &M = C.Rows[size_t(Row)];
        const int Luma = M.LumaB < 0 ? P.y(M.LumaA) : avg(P.y(M.LumaA), P.y(M.LumaB));
        const int Cb = M.ChromaB < 0 ? P.cb(M.ChromaA) : avg(P.cb(M.ChromaA), P.cb(M.ChromaB));
        const int Cr = M.ChromaB < 0 ? P.cr(M.ChromaA) : avg(P.cr(M.ChromaA), P.cr(M.ChromaB));
        const std::string Where = std::string(C.Name) + " row " + std::to_string(Row);
        if (!C.Rgb565) {
          const uint8_t *O = &Out[size_t(Row) * Pitch];
          ASSERT_EQ(O[0], Luma) << Where;
          ASSERT_EQ(O[1], Cb) << Where;
          ASSERT_EQ(O[3], Cr) << Where;
        } else {
          const uint8_t *O = &Out[size_t(C.Height - 1 - Row) * Pitch];  // bottom-up
          Rgb Px = convertPixel(Luma, Cb, Cr);
          uint8_t Want[2];
          Pack565::put(Want, Px.R, Px.G, Px.B);
          ASSERT_EQ(O[0], Want[0]) << Where;
          ASSERT_EQ(O[1], Want[1]) << Where;
          ASSERT_EQ(O[Pitch - 1], Want[1]) << Where << " last pixel";
        }
      }
    }
}

RowMap one(int Luma, int Chroma) { return RowMap{Luma, -1, Chroma, -1}; }
RowMap mix(int Luma, int A, int B) { return RowMap{Luma, -1, A, B}; }

INSTANTIATE_TEST_SUITE_P(
    Conversions, RowMaps,
    ::testing::Values(
        MapCase{"Yuy2Progressive", false, ScanMode::Progressive, 4, {one(0, 0), one(1, 0), one(2, 1), one(3, 1)}},
        MapCase{"Yuy2Interlaced8",
                false,
                ScanMode::Interlaced,
                8,
                {one(0, 0), one(1, 1), mix(2, 0, 2), one(3, 1), one(4, 2), mix(5, 1, 3), one(6, 2), one(7, 3)}},
        MapCase{"Yuy2Interlaced4", false, ScanMode::Interlaced, 4, {one(0, 0), one(1, 1), one(2, 0), one(3, 1)}},
        MapCase{"Yuy2DeInterlaced4",
                false,
                ScanMode::DeInterlaced,
                4,
                {one(0, 0), RowMap{0, 2, 0, -1}, one(2, 0), one(2, 0)}},
        MapCase{"Rgb565Interlaced16",
                true,
                ScanMode::Interlaced,
                16,
                {one(0, 0), one(1, 1), mix(2, 0, 2), one(3, 1), one(4, 2), mix(5, 1, 3), mix(6, 2, 4), one(7, 3),
                 one(8, 4), mix(9, 3, 5), mix(10, 4, 6), one(11, 5), one(12, 6), mix(13, 5, 7), one(14, 6),
                 one(15, 7)}},
        MapCase{"Rgb565DeInterlaced16",
                true,
                ScanMode::DeInterlaced,
                16,
                {one(0, 0), RowMap{0, 2, 0, -1}, mix(2, 0, 2), RowMap{2, 4, 0, 2}, one(4, 2), RowMap{4, 6, 2, -1},
                 mix(6, 2, 4), RowMap{6, 8, 2, 4}, one(8, 4), RowMap{8, 10, 4, -1}, mix(10, 4, 6),
                 RowMap{10, 12, 4, 6}, one(12, 6), RowMap{12, 14, 6, -1}, one(14, 6), one(14, 6)}}),
    [](const ::testing::TestParamInfo<MapCase> &I) { return std::string(I.param.Name); });

// Where the sets differ: the odd pixel of a row that mixes two chroma rows
// (rounded twice upward in the byte-average set, once in the weighted set),
// and the weighted lines of the exact RGB routines.
TEST(FilterCore, SetsDifferWhereTheyShould) {
  struct Case {
    const char *Name;
    FrameRoutine RoutineTable::*Slot;
    int Height, Row, Pixel;
    std::vector<std::pair<int, std::vector<uint8_t>>> CbRows;  // row, samples
    int ByteAverage, Weighted;
  };
  const Case Cases[] = {
      {"odd pixel of a mixed row 10 11 / 10 10", &RoutineTable::rgb24DeInterlaced, 8, 2, 1,
       {{0, {10, 11, 10, 11}}, {2, {10, 10, 10, 10}}}, 11, 10},
      {"odd pixel of a mixed row 1 2 / 1 2", &RoutineTable::rgb24DeInterlaced, 8, 2, 1,
       {{0, {1, 2, 1, 2}}, {2, {1, 2, 1, 2}}}, 2, 2},
      {"3:1 line of 0 and 1", &RoutineTable::rgb24ProgressiveExact, 4, 1, 0, {{0, {0, 0, 0, 0}}, {1, {1, 1, 1, 1}}},
       1, 0},
      {"7:1 line of 0 and 3", &RoutineTable::rgb24InterlacedExact, 8, 3, 0, {{1, {0, 0, 0, 0}}, {3, {3, 3, 3, 3}}},
       1, 0},
  };
  for (const Case &C : Cases)
    for (SimdLevel L : levels())
      for (RoutineSet S : {RoutineSet::Weighted, RoutineSet::ByteAverage}) {
        Planes P(8, C.Height);
        std::memset(P.Y.data(), 128, P.Y.size());
        std::memset(P.Cr.data(), 128, P.Cr.size());
        for (const auto &[Row, Samples] : C.CbRows)
          std::memcpy(&P.Cb[size_t(Row) * 4], Samples.data(), 4);
        std::vector<uint8_t> Out(size_t(24) * C.Height);
        (routineSet(S, L).*C.Slot)(P.Y.data(), P.Cb.data(), P.Cr.data(), Out.data(), 8, C.Height, 24, 8);
        const int Want = S == RoutineSet::ByteAverage ? C.ByteAverage : C.Weighted;
        const uint8_t *Px = &Out[size_t(C.Height - 1 - C.Row) * 24 + 3 * C.Pixel];
        EXPECT_EQ(Px[0], convertPixel(128, Want, 128).B) << C.Name << (S == RoutineSet::Weighted ? " weighted" : " byte-average");
      }
}

// ---------------------------------------------------------------------------
// Post-processing chosen by the stream's standard and by its record.

struct PostStream {
  bool Mpeg2 = false;
  // The record: absent, or with the post-processing switch and its end byte.
  bool Record = false, RecordOn = false, RecordEnds = true;
  // A second record after the first picture.
  bool SecondRecord = false, SecondEnds = true;
};

std::vector<uint8_t> postStream(const PostStream &P) {
  testing::StreamBuilder S;
  auto record = [&](bool On, bool Ends) {
    S.startCode(0xB2);
    S.bits(0x03001D0D, 32);
    S.bits(0, 1);  // de-interlace
    S.bits(On, 1);
    if (On)
      S.bits(0, 3);  // no temporal filter, no deblocking either way
    S.bits(Ends ? 0x50 : 0x51, 8);
  };
  S.sequenceHeader(16, 16);
  if (P.Mpeg2)
    S.sequenceExtension(true);
  S.gop(true);
  if (P.Record)
    record(P.RecordOn, P.RecordEnds);
  for (int T = 0; T < 2; ++T) {
    S.picture(T, 1);
    if (P.Mpeg2)
      S.pictureCodingExtension(true);
    if (T == 1 && P.SecondRecord)
      record(true, P.SecondEnds);
    S.slice(1, 8);
    S.intraMacroblock(1, -120, 0);  // luma 8, below the studio range
  }
  S.sequenceEnd();
  return S.Bytes;
}

// The luma of the first and the second picture shown, in planar output.
std::pair<int, int> shownLuma(const PostStream &P, int Switch1, int Switch2) {
  const std::vector<uint8_t> Stream = postStream(P);
  const uint8_t *Cur = Stream.data(), *End = Stream.data() + Stream.size();
  int32_t Bit = 0;
  DecoderInstance *D = nullptr;
  EXPECT_EQ(Mpeg3DecInit(&D, &Cur, &End, &Bit), 0);
  std::vector<uint8_t> Out(16 * 16 * 2, 0xEE);
  DecodeFrameDesc Desc{};
  Desc.decodeMask = 7;
  Desc.outputFormat = DOC_PLANAR;
  Desc.outputBuffer = Out.data();
  Desc.MPEGpostSwitch = Switch1;
  Desc.MPEGpostSwitch2 = Switch2;
  Desc.DBmode = 1;
  std::vector<int> Shown;
  for (int Step = 0; Step < 8 && Mpeg3DecAFrame(D, &Desc) == 0; ++Step)
    if (!Desc.skipped)
      Shown.push_back(Out[0]);
  Mpeg3DecExit(D);
  EXPECT_EQ(Shown.size(), 2u);
  Shown.resize(2, -1);
  return {Shown[0], Shown[1]};
}

TEST(FilterCore, PostProcessingBySwitchOfTheStandardAndByTheRecord) {
  struct Case {
    const char *Name;
    PostStream Stream;
    int Switch1, Switch2;
    int First, Second;  // 16: post-processed (clamped), 8: as decoded
  };
  const Case Cases[] = {
      {"MPEG-1 takes the first switch", {}, 1, 0, 16, 16},
      {"MPEG-1 ignores the second switch", {}, 0, 1, 8, 8},
      {"MPEG-2 takes the second switch", {.Mpeg2 = true}, 0, 1, 16, 16},
      {"MPEG-2 ignores the first switch", {.Mpeg2 = true}, 1, 0, 8, 8},
      {"a record turns it on", {.Record = true, .RecordOn = true}, 0, 0, 16, 16},
      {"a record turns it off", {.Record = true, .RecordOn = false}, 1, 0, 8, 8},
      {"a record without its end byte is not valid", {.Record = true, .RecordOn = true, .RecordEnds = false}, 0, 0,
       8, 8},
      {"a later record without its end byte cancels the earlier one",
       {.Record = true, .RecordOn = false, .SecondRecord = true, .SecondEnds = false}, 1, 0, 8, 16},
  };
  for (const Case &C : Cases) {
    auto [First, Second] = shownLuma(C.Stream, C.Switch1, C.Switch2);
    EXPECT_EQ(First, C.First) << C.Name;
    EXPECT_EQ(Second, C.Second) << C.Name;
  }
}

// ---------------------------------------------------------------------------
// Temporal filter and edge kernel.

TEST(FilterCore, TemporalFilterTables) {
  struct Case {
    int Mode, D, Step;  // D = previous - current; Step the change of the current sample
  };
  const Case Cases[] = {
      {0, 0, 0},   {1, 0, 0},    {2, 0, 0},    {3, 0, 0},    {0, 1, 1},    {1, -1, -1}, {2, 1, 1},
      {0, 5, 2},   {1, 5, 2},    {2, 5, 3},    {0, 13, 0},   {1, -13, 0},  {2, 40, 0},  {1, 10, 0},
      {1, -10, 0}, {2, 11, 1},   {2, -11, -1}, {0, 12, 0},   {3, 16, 15},  {3, -16, -15}, {3, -8, -7},
      {3, 8, 8},   {3, 100, 94}, {3, 200, 113}, {3, -200, -112},
      // Above 3 acts as 3; below 0 no table applies and the step is skipped.
      {7, 16, 15}, {-1, 5, 0},   {-1, -1, 0},
  };
  for (const Case &C : Cases) {
    FrameStore Cur, Prev;
    ASSERT_TRUE(Cur.allocate(16, 16) && Prev.allocate(16, 16));
    const int Current = C.D >= 0 ? 30 : 230;
    std::memset(Cur.Y, Current, 256);
    std::memset(Prev.Y, Current + C.D, 256);
    PostParams P;
    P.On = 1;
    P.TemporalIIR = 1;
    P.IIRMode = C.Mode;
    P.DBmode = 1;
    std::vector<uint8_t> Work;
    postprocessLuma(P, Cur, Prev, Work);
    EXPECT_EQ(Prev.Y[17] - Current, C.Step) << "mode " << C.Mode << " D " << C.D;
  }
}

TEST(FilterCore, EdgeKernelWorkedLines) {
  struct Case {
    const char *Name;
    int DBmode, StepLimit, Threshold;
    std::vector<int> Line, Want;  // p4 p3 p2 p1 p0 | q0 q1 q2 q3 q4
  };
  const std::vector<int> Step = {100, 100, 100, 100, 100, 120, 120, 120, 120, 120};
  const Case Cases[] = {
      {"strong", 1, 30, 255, Step, {100, 101, 102, 105, 110, 110, 115, 118, 119, 120}},
      {"medium below its threshold", 2, 30, 255, Step, {100, 101, 102, 105, 110, 110, 115, 118, 119, 120}},
      {"medium at its threshold", 2, 30, 20, Step, {100, 100, 101, 102, 105, 115, 118, 119, 120, 120}},
      {"weak", 3, 30, 0, Step, {100, 100, 101, 102, 105, 115, 118, 119, 120, 120}},
      {"a step equal to the limit stays", 1, 20, 255, Step, Step},
      {"falling step", 3, 30, 0, {120, 120, 120, 120, 120, 100, 100, 100, 100, 100},
       {120, 119, 118, 117, 115, 105, 103, 102, 101, 100}},
      // k = -3: -2 at p1 and q1, -1 at p2, q2, p3 and q3 (shifts toward minus infinity).
      {"negative correction of 3", 3, 30, 0, {110, 110, 110, 110, 110, 100, 100, 100, 100, 100},
       {110, 109, 109, 108, 107, 103, 102, 101, 101, 100}},
      // A strength outside 1-3 deblocks nothing (the store's clamp still runs).
      {"strength 0", 0, 30, 255, Step, Step},
      {"strength 4", 4, 30, 255, Step, Step},
      {"texture beside the edge stays", 1, 60, 255, {100, 100, 100, 100, 100, 120, 150, 150, 150, 150},
       {100, 100, 100, 100, 100, 120, 150, 150, 150, 150}},
  };
  for (const Case &C : Cases) {
    FrameStore Cur, Prev;
    ASSERT_TRUE(Cur.allocate(16, 16) && Prev.allocate(16, 16));
    for (int R = 0; R < 16; ++R)
      for (int X = 0; X < 16; ++X)
        Cur.Y[16 * R + X] = uint8_t(X >= 3 && X < 13 ? C.Line[size_t(X - 3)] : C.Line[X < 3 ? 0 : 9]);
    PostParams P;
    P.On = 1;
    P.HorizontalDeblock = 1;
    P.DBmode = C.DBmode;
    P.Divisor = C.StepLimit;
    P.Threshold = C.Threshold;
    std::vector<uint8_t> Work;
    postprocessLuma(P, Cur, Prev, Work);
    for (int I = 0; I < 10; ++I)
      EXPECT_EQ(Prev.Y[16 * 4 + 3 + I], C.Want[size_t(I)]) << C.Name << " sample " << I;
  }
}

}  // namespace
}  // namespace mvdec
