// What the decoder filter relies on of the core's macroblock layer, from
// small hand-coded streams: the prediction guards at the picture's edges and
// the chroma vector's rounding, skipped macroblocks of P and B pictures, a
// damaged slice giving up only its own rest, and slice positions past 2800
// lines. Every stream decodes with the plain kernels and with the best SIMD
// level, to the same pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recoder/decoder/dsp.h"
#include "recoder/decoder/mpeg3dec.h"
#include "recoder/decoder/tests/stream_builder.h"

namespace mvdec {
namespace {

namespace tables = mpeg12;

struct Vec {
  int X = 0, Y = 0;
};

// Whole pictures of flat 8 x 8 blocks, with the DC and motion vector
// predictors tracked as the decoder tracks them, so a macroblock is written
// by the values it should show and the vectors it should use.
class MotionBuilder : public testing::StreamBuilder {
public:
  void sliceAt(int Position) {
    slice(Position, 8);
    resetSlice();
  }
  // A slice of a picture taller than 2800 lines: position and extension.
  void sliceExtended(int Position, int Extension) {
    startCode(uint8_t(Position));
    bits(Extension, 3);
    bits(8, 5);
    bits(0, 1);
    resetSlice();
  }

  // An intra macroblock of an I picture: four luma blocks, then Cb and Cr.
  void intra(int Increment, const int Luma[4], int Cb, int Cr) {
    addressIncrement(Increment);
    bits(1, 1);
    for (int B = 0; B < 4; ++B)
      dcBlock(tables::kDcSizeLuma, DcPred[0], Luma[B]);
    dcBlock(tables::kDcSizeChroma, DcPred[1], Cb);
    dcBlock(tables::kDcSizeChroma, DcPred[2], Cr);
    Fwd = Bwd = Vec{};
  }
  void intraFlat(int Increment, int Luma, int Cb, int Cr) {
    const int L[4] = {Luma, Luma, Luma, Luma};
    intra(Increment, L, Cb, Cr);
  }
  // An intra macroblock whose first block's coefficients are damaged.
  enum class Damage { RunPast64, UnknownCode };
  void damagedIntra(int Increment, int Luma, Damage How) {
    addressIncrement(Increment);
    bits(1, 1);
    writeDc(tables::kDcSizeLuma, Luma - DcPred[0]);
    DcPred[0] = Luma;
    if (How == Damage::RunPast64) {
      // Run 62 lands on the last coefficient; any further one passes it.
      escape(62, 1);
      escape(0, 1);
    } else {
      bits(1, 13);  // twelve zeros and a one: no coefficient code starts so
    }
    bits(0x2A, 8);
  }

  // A predicted macroblock without coefficients: Flags of the motion
  // directions (P pictures: forward only). Skipped macroblocks before it
  // come from Increment above 1.
  void predicted(int Increment, int PictureType, uint8_t Flags, Vec F, Vec B = {}) {
    addressIncrement(Increment);
    if (PictureType == 2 && Increment > 1 && !First)
      Fwd = Vec{};  // skipped P macroblocks reset the forward predictor
    First = false;
    code(typeCode(PictureType, Flags));
    if (Flags & tables::MbMotionForward)
      vector(Fwd, F);
    if (Flags & tables::MbMotionBackward)
      vector(Bwd, B);
  }

private:
  static tables::VlcCode typeCode(int PictureType, uint8_t Flags) {
    const tables::MbTypeCode *T = PictureType == 2 ? tables::kMbTypeP : tables::kMbTypeB;
    const int N = PictureType == 2 ? 7 : 11;
    for (int I = 0; I < N; ++I)
      if (T[I].Flags == Flags)
        return tables::VlcCode{T[I].Code, T[I].Length};
    ADD_FAILURE() << "no macroblock type with flags " << int(Flags);
    return {};
  }
  void resetSlice() {
    DcPred[0] = DcPred[1] = DcPred[2] = 128;
    Fwd = Bwd = Vec{};
    First = true;
  }
  void writeDc(const tables::VlcCode *Sizes, int Diff) {
    int Size = 0;
    for (int A = Diff < 0 ? -Diff : Diff; A; A >>= 1)
      ++Size;
    code(Sizes[Size]);
    if (Size)
      bits(Diff > 0 ? Diff : Diff + (1 << Size) - 1, Size);
  }
  void dcBlock(const tables::VlcCode *Sizes, int &Pred, int Value) {
    writeDc(Sizes, Value - Pred);
    Pred = Value;
    code(tables::kEndOfBlockZero);
  }
  void escape(int Run, int Level) {
    code(tables::kDctEscape);
    bits(Run, 6);
    bits(Level, 8);
  }
  // f_code 1: the difference from the predictor, wrapped into -16..15.
  void component(int &Pred, int Value) {
    int Delta = Value - Pred;
    if (Delta < -16)
      Delta += 32;
    else if (Delta > 15)
      Delta -= 32;
    code(tables::kMotionCode[Delta < 0 ? -Delta : Delta]);
    if (Delta)
      bits(Delta < 0, 1);
    Pred = Value;
  }
  void vector(Vec &Pred, Vec V) {
    component(Pred.X, V.X);
    component(Pred.Y, V.Y);
  }

  int DcPred[3] = {128, 128, 128};
  Vec Fwd, Bwd;
  bool First = true;
};

// A decoded 4:2:0 picture.
struct Picture {
  int W = 0, H = 0;
  std::vector<uint8_t> Bytes;
  const uint8_t *y() const { return Bytes.data(); }
  const uint8_t *cb() const { return Bytes.data() + W * H; }
  const uint8_t *cr() const { return Bytes.data() + W * H + (W / 2) * (H / 2); }
};

// Decodes a whole stream to planar pictures, in display order.
std::vector<Picture> decodeAll(const std::vector<uint8_t> &Stream, int W, int H) {
  const uint8_t *Cur = Stream.data(), *End = Stream.data() + Stream.size();
  int32_t Bit = 0;
  DecoderInstance *D = nullptr;
  std::vector<Picture> Shown;
  if (Mpeg3DecInit(&D, &Cur, &End, &Bit) != 0)
    return Shown;
  std::vector<uint8_t> Out(size_t(W) * H * 3 / 2);
  DecodeFrameDesc Desc{};
  Desc.decodeMask = 7;
  Desc.outputFormat = DOC_PLANAR;
  Desc.outputBuffer = Out.data();
  for (int Step = 0; Step < 16; ++Step) {
    int R = Mpeg3DecAFrame(D, &Desc);
    if (!Desc.skipped)
      Shown.push_back(Picture{W, H, Out});
    if (R != 0)
      break;
  }
  Mpeg3DecExit(D);
  return Shown;
}

// Decodes with the plain kernels and with the best level, which must agree.
std::vector<Picture> decodeBothLevels(const std::vector<uint8_t> &Stream, int W, int H) {
  forcePlainKernels(true);
  std::vector<Picture> Plain = decodeAll(Stream, W, H);
  forcePlainKernels(false);
  std::vector<Picture> Best = decodeAll(Stream, W, H);
  EXPECT_EQ(Plain.size(), Best.size());
  for (size_t I = 0; I < std::min(Plain.size(), Best.size()); ++I)
    EXPECT_EQ(Plain[I].Bytes, Best[I].Bytes) << "picture " << I << " differs between kernel levels";
  return Best;
}

// ---------------------------------------------------------------------------
// Reference pictures of 48 x 32: every luma block and every macroblock's
// chroma a different flat value, so a misplaced prediction shows.

constexpr int kW = 48, kH = 32, kCols = 3, kRows = 2;

int patternLuma(int Pattern, int Bx, int By) {
  int I = Bx + 6 * By;
  return Pattern == 0 ? 16 + 9 * I : 230 - 7 * I;
}
int patternCb(int Pattern, int Mb) { return Pattern == 0 ? 40 + 30 * Mb : 210 - 25 * Mb; }
int patternCr(int Pattern, int Mb) { return Pattern == 0 ? 220 - 30 * Mb : 50 + 27 * Mb; }

void patternPicture(MotionBuilder &S, int TemporalRef, int Pattern) {
  S.picture(TemporalRef, 1);
  for (int R = 0; R < kRows; ++R) {
    S.sliceAt(R + 1);
    for (int C = 0; C < kCols; ++C) {
      const int L[4] = {patternLuma(Pattern, 2 * C, 2 * R), patternLuma(Pattern, 2 * C + 1, 2 * R),
                        patternLuma(Pattern, 2 * C, 2 * R + 1), patternLuma(Pattern, 2 * C + 1, 2 * R + 1)};
      S.intra(1, L, patternCb(Pattern, C + kCols * R), patternCr(Pattern, C + kCols * R));
    }
  }
}

void flatPicture(MotionBuilder &S, int TemporalRef, int Luma, int Cb, int Cr) {
  S.picture(TemporalRef, 1);
  for (int R = 0; R < kRows; ++R) {
    S.sliceAt(R + 1);
    for (int C = 0; C < kCols; ++C)
      S.intraFlat(1, Luma, Cb, Cr);
  }
}

MotionBuilder startStream(int W = kW, int H = kH) {
  MotionBuilder S;
  S.sequenceHeader(W, H);
  S.gop(true);
  return S;
}

// One predicted macroblock: luma 16 x 16, then Cb 8 x 8, then Cr 8 x 8.
using Block = std::vector<uint8_t>;

// Where a prediction reads: linear start offsets (a block that starts left
// of the picture runs on from the line above) and half-sample phases.
struct Source {
  ptrdiff_t Luma, Chroma;
  int LumaPhaseX, LumaPhaseY, ChromaPhaseX, ChromaPhaseY;
};

int floorHalf(int V) { return V >> 1; }  // arithmetic shift: toward minus infinity

// The source of a macroblock at (Mbx, Mby) with the luma vector L and the
// chroma vector C that the decoder is expected to end up with.
Source sourceOf(int Mbx, int Mby, Vec L, Vec C) {
  const int X = 16 * Mbx, Y = 16 * Mby;
  return Source{ptrdiff_t(Y + floorHalf(L.Y)) * kW + X + floorHalf(L.X),
                ptrdiff_t(Y / 2 + floorHalf(C.Y)) * (kW / 2) + X / 2 + floorHalf(C.X),
                L.X & 1,
                L.Y & 1,
                C.X & 1,
                C.Y & 1};
}

void predictPlane(const uint8_t *Plane, int Pitch, ptrdiff_t Start, int PhaseX, int PhaseY, int Size, Block &Out) {
  for (int R = 0; R < Size; ++R)
    for (int C = 0; C < Size; ++C) {
      const uint8_t *P = Plane + Start + ptrdiff_t(R) * Pitch + C;
      int A = P[0], B = P[PhaseX], Cc = P[PhaseY * Pitch], D = P[PhaseY * Pitch + PhaseX];
      Out.push_back(uint8_t((A + B + Cc + D + 2) >> 2));
    }
}

Block predictFrom(const Picture &Ref, const Source &S) {
  Block Out;
  predictPlane(Ref.y(), kW, S.Luma, S.LumaPhaseX, S.LumaPhaseY, 16, Out);
  predictPlane(Ref.cb(), kW / 2, S.Chroma, S.ChromaPhaseX, S.ChromaPhaseY, 8, Out);
  predictPlane(Ref.cr(), kW / 2, S.Chroma, S.ChromaPhaseX, S.ChromaPhaseY, 8, Out);
  return Out;
}

// A prediction with both directions: the rounded average.
Block average(const Block &A, const Block &B) {
  Block Out(A.size());
  for (size_t I = 0; I < A.size(); ++I)
    Out[I] = uint8_t((A[I] + B[I] + 1) >> 1);
  return Out;
}

Block macroblockOf(const Picture &P, int Mbx, int Mby) {
  Block Out;
  for (int R = 0; R < 16; ++R)
    for (int C = 0; C < 16; ++C)
      Out.push_back(P.y()[(16 * Mby + R) * kW + 16 * Mbx + C]);
  for (const uint8_t *Plane : {P.cb(), P.cr()})
    for (int R = 0; R < 8; ++R)
      for (int C = 0; C < 8; ++C)
        Out.push_back(Plane[(8 * Mby + R) * (kW / 2) + 8 * Mbx + C]);
  return Out;
}

// ---------------------------------------------------------------------------
// Prediction guards and the chroma vector.

struct GuardCase {
  const char *Name;
  int Mbx, Mby;
  Vec Coded;           // the vector in the stream
  Vec Luma, Chroma;    // the vectors the prediction must use
  bool PlaneStart = false;  // luma from the plane's first sample, chroma from the macroblock's own place
};

TEST(FilterMacroblocks, PredictionGuardsAndChromaVector) {
  const GuardCase Cases[] = {
      {"inside: the vector as coded", 1, 0, {4, 2}, {4, 2}, {2, 1}},
      {"right edge: a positive horizontal vector becomes 0", 2, 0, {4, 2}, {0, 2}, {0, 1}},
      {"right edge: half a sample to the right is too far", 2, 1, {1, -2}, {0, -2}, {0, -1}},
      {"right edge: a negative horizontal vector stays", 2, 0, {-5, 0}, {-5, 0}, {-2, 0}},
      {"lower edge: a positive vertical vector becomes 0", 1, 1, {2, 2}, {2, 0}, {1, 0}},
      {"lower edge: half a sample down is too far", 0, 1, {3, 1}, {3, 0}, {1, 0}},
      {"lower edge: a negative vertical vector stays", 1, 1, {0, -4}, {0, -4}, {0, -2}},
      {"left of the picture reads the end of the line above", 0, 1, {-4, 0}, {-4, 0}, {-2, 0}},
      {"chroma starting before its plane reads the end of the plane before", 0, 0, {-4, 2}, {-4, 2}, {-2, 1}},
      {"before the plane's start: vector (0, 0)", 0, 0, {4, -2}, {0, 0}, {0, 0}, true},
      {"before the plane's start left of the first sample", 0, 0, {-2, 0}, {0, 0}, {0, 0}, true},
      {"before the plane's start later in the row", 1, 0, {0, -2}, {0, 0}, {0, 0}, true},
      {"chroma from -3 is -1, toward zero", 1, 1, {-3, -3}, {-3, -3}, {-1, -1}},
      {"chroma from +3 is +1", 1, 0, {3, 3}, {3, 3}, {1, 1}},
  };
  for (const GuardCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    MotionBuilder S = startStream();
    patternPicture(S, 0, 0);
    S.picture(1, 2);
    for (int R = 0; R < kRows; ++R) {
      S.sliceAt(R + 1);
      for (int Col = 0; Col < kCols; ++Col) {
        bool Target = Col == C.Mbx && R == C.Mby;
        S.predicted(1, 2, tables::MbMotionForward, Target ? C.Coded : Vec{});
      }
    }
    S.sequenceEnd();
    std::vector<Picture> Shown = decodeBothLevels(S.Bytes, kW, kH);
    ASSERT_EQ(Shown.size(), 2u);
    const Picture &Ref = Shown[0], &P = Shown[1];
    for (int R = 0; R < kRows; ++R)
      for (int Col = 0; Col < kCols; ++Col) {
        Source Src = sourceOf(Col, R, {}, {});
        if (Col == C.Mbx && R == C.Mby) {
          Src = sourceOf(Col, R, C.Luma, C.Chroma);
          if (C.PlaneStart)
            Src.Luma = 0;
        }
        EXPECT_EQ(macroblockOf(P, Col, R), predictFrom(Ref, Src)) << "macroblock " << Col << "," << R;
      }
  }
}

// ---------------------------------------------------------------------------
// Skipped macroblocks.

// One slice of a predicted picture, then what each macroblock of its row
// must show.
struct CodedMb {
  int Increment;
  uint8_t Flags;
  Vec F = {}, B = {};
};
enum class Shows { Kept, Forward, Backward, Both };
struct ExpectedMb {
  Shows What;
  Vec F = {}, B = {};
};
struct SkipCase {
  const char *Name;
  int PictureType;
  std::vector<CodedMb> Slice;  // row 1
  ExpectedMb Row[kCols];
};

constexpr uint8_t kF = tables::MbMotionForward, kB = tables::MbMotionBackward;

// The chroma vector of a luma vector: halved toward zero.
Vec chromaOf(Vec V) { return Vec{V.X / 2, V.Y / 2}; }

TEST(FilterMacroblocks, SkippedMacroblocks) {
  const SkipCase Cases[] = {
      {"P: a skipped macroblock copies the forward reference in place",
       2,
       {{1, kF, {4, 2}}, {2, kF, {-2, 2}}},
       {{Shows::Forward, {4, 2}}, {Shows::Forward, {}}, {Shows::Forward, {-2, 2}}}},
      {"P: skipped at the start of a slice is not reconstructed",
       2,
       {{2, kF, {-2, 0}}, {1, kF, {-2, 4}}},
       {{Shows::Kept}, {Shows::Forward, {-2, 0}}, {Shows::Forward, {-2, 4}}}},
      {"B: a skipped macroblock repeats the forward prediction before it",
       3,
       {{1, kF, {-4, 2}}, {2, kB, {}, {-2, 2}}},
       {{Shows::Forward, {-4, 2}}, {Shows::Forward, {-4, 2}}, {Shows::Backward, {}, {-2, 2}}}},
      {"B: a skipped macroblock repeats both directions before it",
       3,
       {{1, kF | kB, {2, 0}, {0, 2}}, {2, kB, {}, {-2, 2}}},
       {{Shows::Both, {2, 0}, {0, 2}}, {Shows::Both, {2, 0}, {0, 2}}, {Shows::Backward, {}, {-2, 2}}}},
      {"B: a skipped macroblock repeats the backward prediction before it",
       3,
       {{1, kB, {}, {3, 1}}, {2, kF, {-1, 1}}},
       {{Shows::Backward, {}, {3, 1}}, {Shows::Backward, {}, {3, 1}}, {Shows::Forward, {-1, 1}}}},
      {"B: skipped at the start of a slice is not reconstructed",
       3,
       {{3, kF | kB, {}, {}}},
       {{Shows::Kept}, {Shows::Kept}, {Shows::Both}}},
  };
  for (const SkipCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    // P: the store it fills held a flat picture, its reference is a
    // pattern. B: between two patterns, into a store that held nothing.
    MotionBuilder S = startStream();
    int Shown = 0;
    if (C.PictureType == 2) {
      flatPicture(S, 0, 90, 100, 150);
      patternPicture(S, 1, 0);
      S.picture(2, 2);
      Shown = 2;
    } else {
      patternPicture(S, 0, 0);
      patternPicture(S, 2, 1);
      S.picture(1, 3);
      Shown = 1;
    }
    S.sliceAt(1);
    for (const CodedMb &M : C.Slice)
      S.predicted(M.Increment, C.PictureType, M.Flags, M.F, M.B);
    S.sliceAt(2);  // row 2: all in place, forward only
    for (int Col = 0; Col < kCols; ++Col)
      S.predicted(1, C.PictureType, kF, {});
    S.sequenceEnd();
    std::vector<Picture> Pictures = decodeBothLevels(S.Bytes, kW, kH);
    ASSERT_EQ(Pictures.size(), 3u);
    const Picture &Forward = C.PictureType == 2 ? Pictures[1] : Pictures[0];
    const Picture &Backward = Pictures[2];
    const Picture &P = Pictures[Shown];
    for (int Col = 0; Col < kCols; ++Col) {
      const ExpectedMb &E = C.Row[Col];
      Block Want;
      switch (E.What) {
      case Shows::Kept:
        Want = C.PictureType == 2 ? macroblockOf(Pictures[0], Col, 0) : Block(256, 0);
        if (C.PictureType == 3)
          Want.resize(384, 128);
        break;
      case Shows::Forward: Want = predictFrom(Forward, sourceOf(Col, 0, E.F, chromaOf(E.F))); break;
      case Shows::Backward: Want = predictFrom(Backward, sourceOf(Col, 0, E.B, chromaOf(E.B))); break;
      case Shows::Both:
        Want = average(predictFrom(Forward, sourceOf(Col, 0, E.F, chromaOf(E.F))),
                       predictFrom(Backward, sourceOf(Col, 0, E.B, chromaOf(E.B))));
        break;
      }
      EXPECT_EQ(macroblockOf(P, Col, 0), Want) << "macroblock " << Col;
      EXPECT_EQ(macroblockOf(P, Col, 1), macroblockOf(Forward, Col, 1)) << "row 2, macroblock " << Col;
    }
  }
}


// ---------------------------------------------------------------------------
// A damaged slice, and slice positions of very tall pictures.

TEST(FilterMacroblocks, DamagedCoefficientsEndOnlyTheirSlice) {
  for (auto How : {MotionBuilder::Damage::RunPast64, MotionBuilder::Damage::UnknownCode}) {
    SCOPED_TRACE(How == MotionBuilder::Damage::RunPast64 ? "a run past the last coefficient" : "an unknown code");
    // The damaged picture goes to the store that held the first picture.
    MotionBuilder S = startStream();
    flatPicture(S, 0, 100, 100, 150);
    flatPicture(S, 1, 60, 90, 170);
    S.picture(2, 1);
    S.sliceAt(1);
    S.intraFlat(1, 30, 50, 60);
    S.damagedIntra(1, 70, How);
    S.intraFlat(1, 200, 30, 40);
    S.sliceAt(2);
    for (int Col = 0; Col < kCols; ++Col)
      S.intraFlat(1, 220, 120, 140);
    S.sequenceEnd();
    std::vector<Picture> Shown = decodeBothLevels(S.Bytes, kW, kH);
    ASSERT_EQ(Shown.size(), 3u);
    const Picture &P = Shown[2];
    auto flat = [](int L, int Cb, int Cr) {
      Block B(256, uint8_t(L));
      B.resize(320, uint8_t(Cb));
      B.resize(384, uint8_t(Cr));
      return B;
    };
    EXPECT_EQ(macroblockOf(P, 0, 0), flat(30, 50, 60)) << "before the damage";
    EXPECT_EQ(macroblockOf(P, 1, 0), macroblockOf(Shown[0], 1, 0)) << "the damaged macroblock keeps the store";
    EXPECT_EQ(macroblockOf(P, 2, 0), macroblockOf(Shown[0], 2, 0)) << "so does the rest of its slice";
    for (int Col = 0; Col < kCols; ++Col)
      EXPECT_EQ(macroblockOf(P, Col, 1), flat(220, 120, 140)) << "the next slice, macroblock " << Col;
  }
}

TEST(FilterMacroblocks, SlicePositionExtensionAbove2800Lines) {
  struct Slice {
    int Position, Extension;  // Extension < 0: none written
    int Luma;
  };
  struct Case {
    int Height;
    std::vector<Slice> Slices;
    std::vector<std::pair<int, int>> Rows;  // macroblock row, luma
  };
  const Case Cases[] = {
      {2800, {{1, -1, 40}, {150, -1, 200}}, {{0, 40}, {149, 200}}},
      {2816, {{1, 0, 40}, {22, 1, 200}, {48, 1, 120}}, {{0, 40}, {149, 200}, {175, 120}}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Height);
    MotionBuilder S;
    S.sequenceHeader(16, C.Height);
    S.sequenceExtension(true);
    S.gop(true);
    S.picture(0, 1);
    S.pictureCodingExtension(true);
    for (const Slice &Sl : C.Slices) {
      if (Sl.Extension < 0)
        S.sliceAt(Sl.Position);
      else
        S.sliceExtended(Sl.Position, Sl.Extension);
      S.intraFlat(1, Sl.Luma, 128, 128);
    }
    S.sequenceEnd();
    std::vector<Picture> Shown = decodeBothLevels(S.Bytes, 16, C.Height);
    ASSERT_EQ(Shown.size(), 1u);
    for (int Row = 0; Row < C.Height / 16; ++Row) {
      int Want = 0;  // rows without a slice stay blank
      for (auto [R, L] : C.Rows)
        if (R == Row)
          Want = L;
      ASSERT_EQ(Shown[0].y()[16 * 16 * Row + 5 * 16 + 3], Want) << "macroblock row " << Row;
    }
  }
}


// ---------------------------------------------------------------------------
// The output stage: crop to the coded size, history advanced by noOutput.

TEST(FilterOutput, ConvertsExactlyTheCodedSize) {
  // 40 x 24 is coded in 3 x 2 macroblocks; the stores are 48 x 32.
  constexpr int W = 40, H = 24;
  MotionBuilder S = startStream(W, H);
  patternPicture(S, 0, 0);
  S.sequenceEnd();
  for (int Format : {int(DOC_PLANAR), int(DOC_YUY2)}) {
    SCOPED_TRACE(Format);
    const uint8_t *Cur = S.Bytes.data(), *End = S.Bytes.data() + S.Bytes.size();
    int32_t Bit = 0;
    DecoderInstance *D = nullptr;
    ASSERT_EQ(Mpeg3DecInit(&D, &Cur, &End, &Bit), 0);
    const int Pitch = Format == DOC_YUY2 ? 2 * W + 16 : 0;  // YUY2: 16 spare bytes a row
    std::vector<uint8_t> Out(4 * 48 * 32, 0xEE);
    DecodeFrameDesc Desc{};
    Desc.decodeMask = 7;
    Desc.outputFormat = Format;
    Desc.outputPitch = Pitch;
    Desc.outputBuffer = Out.data();
    int Shown = 0;
    for (int Step = 0; Step < 4; ++Step) {
      int R = Mpeg3DecAFrame(D, &Desc);
      Shown += !Desc.skipped;
      if (R != 0)
        break;
    }
    Mpeg3DecExit(D);
    ASSERT_EQ(Shown, 1);
    size_t Written = Format == DOC_PLANAR ? size_t(W) * H * 3 / 2 : size_t(Pitch) * H;
    for (size_t I = Written; I < Out.size(); ++I)
      ASSERT_EQ(Out[I], 0xEE) << "byte " << I << " past the coded picture";
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        int Luma = Format == DOC_PLANAR ? Out[size_t(Y) * W + X] : Out[size_t(Y) * Pitch + 2 * X];
        ASSERT_EQ(Luma, patternLuma(0, X / 8, Y / 8)) << X << "," << Y;
      }
    if (Format == DOC_PLANAR) {
      const uint8_t *Cb = Out.data() + W * H;
      for (int Y = 0; Y < H / 2; ++Y)
        for (int X = 0; X < W / 2; ++X)
          ASSERT_EQ(Cb[Y * (W / 2) + X], patternCb(0, X / 8 + kCols * (Y / 8))) << X << "," << Y;
    } else {
      for (int Y = 0; Y < H; ++Y)
        for (int X = 2 * W; X < Pitch; ++X)
          ASSERT_EQ(Out[size_t(Y) * Pitch + X], 0xEE) << "spare byte " << X << " of row " << Y;
    }
  }
}

// The luma of the last picture shown, with the temporal filter on, for
// flat pictures of the given luma; the picture at NoOutputAt is decoded
// without conversion.
int lastFilteredLuma(const std::vector<int> &Lumas, int NoOutputAt) {
  MotionBuilder S = startStream();
  for (size_t T = 0; T < Lumas.size(); ++T)
    flatPicture(S, int(T), Lumas[T], 128, 128);
  S.sequenceEnd();
  const uint8_t *Cur = S.Bytes.data(), *End = S.Bytes.data() + S.Bytes.size();
  int32_t Bit = 0;
  DecoderInstance *D = nullptr;
  EXPECT_EQ(Mpeg3DecInit(&D, &Cur, &End, &Bit), 0);
  std::vector<uint8_t> Out(kW * kH * 3 / 2);
  DecodeFrameDesc Desc{};
  Desc.decodeMask = 7;
  Desc.outputFormat = DOC_PLANAR;
  Desc.outputBuffer = Out.data();
  Desc.MPEGpostSwitch = 1;
  Desc.TemporalIIR = 1;
  Desc.IIRMode = 1;
  Desc.DBmode = 1;
  int Last = -1, Shown = 0;
  for (int Step = 0; Step < 16; ++Step) {
    Desc.noOutput = Shown == NoOutputAt;
    int R = Mpeg3DecAFrame(D, &Desc);
    if (!Desc.skipped) {
      if (!Desc.noOutput)
        Last = Out[kW * 20 + 20];
      ++Shown;
    }
    if (R != 0)
      break;
  }
  Mpeg3DecExit(D);
  EXPECT_EQ(Shown, int(Lumas.size()));
  return Last;
}

TEST(FilterOutput, PicturesWithoutOutputAdvanceTheTemporalHistory) {
  const int Shown = lastFilteredLuma({60, 100, 104}, -1);
  EXPECT_NE(Shown, 104) << "the temporal filter must act for the test to mean anything";
  EXPECT_EQ(lastFilteredLuma({60, 100, 104}, 1), Shown) << "the middle picture still enters the history";
  EXPECT_NE(lastFilteredLuma({60, 104}, -1), Shown) << "a history without the middle picture differs";
}

}  // namespace
}  // namespace mvdec
