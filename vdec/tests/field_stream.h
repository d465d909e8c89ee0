// Writes interlaced MPEG-2 streams of field pictures (mixed with frame
// pictures, either field first) bit by bit, since ffmpeg's encoder writes
// frame pictures only. The same writer makes the frame-coded counterpart of
// a stream for comparisons. Pictures are built from flat intra blocks and
// predictions that stay inside their references (what lies outside is not
// defined alike by every decoder): field, 16 x 8 and dual-prime prediction,
// from either field and, in the second field of a frame, from the first;
// skipped macroblocks; and optionally a residual of +-1 at the DC of coded
// blocks (which mismatch control makes inexact in the transform).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/common/mpeg12_tables.h"
#include "recoder/decoder/tests/stream_builder.h"

namespace vdec::testing {

struct FieldStreamOptions {
  int Width = 64, Height = 64;
  int Frames = 7;          // in display order; a group I P B B P B B ..., Frames % 3 == 1
  bool FieldPictures = true;
  bool TopFieldFirst = true;
  int FrameEvery = 0;      // with field pictures: every Nth coded frame a frame picture
  bool Residual = false;
  uint32_t Seed = 1;
};

class FieldStreamWriter : public mvdec::testing::StreamBuilder {
public:
  explicit FieldStreamWriter(const FieldStreamOptions &O) : Opt(O), State(O.Seed) {}

  std::vector<uint8_t> build() {
    sequenceHeader(Opt.Width, Opt.Height);
    sequenceExtension(false);
    gop(true);
    // Coded order: I0, then each P with the two B pictures before it.
    int Coded = 0;
    writeFrame(0, 1, Coded++);
    for (int Anchor = 3; Anchor < Opt.Frames; Anchor += 3) {
      writeFrame(Anchor, 2, Coded++);
      writeFrame(Anchor - 2, 3, Coded++);
      writeFrame(Anchor - 1, 3, Coded++);
    }
    sequenceEnd();
    return Bytes;
  }

private:
  enum Kind { Frame, Field, Half, Dual };
  struct Vec {
    int X = 0, Y = 0;
  };
  struct Mb {
    int Flags = 0;  // mpeg12::MbFlag
    Kind K = Frame;
    int Select[2][2] = {};  // [r][s]
    Vec V[2][2];            // [r][s]
    int Dm[2] = {};
  };

  void writeFrame(int Tr, int Type, int Coded) {
    CodedFrame = Coded;
    const bool Frame = !Opt.FieldPictures || (Opt.FrameEvery && Coded % Opt.FrameEvery == Opt.FrameEvery - 1);
    if (Frame) {
      picture(Tr, Type, 3);
      Structure = 3;
      writePicture(Type);
      return;
    }
    const int FirstStructure = Opt.TopFieldFirst ? 1 : 2;
    for (int F = 0; F < 2; ++F) {
      Structure = F == 0 ? FirstStructure : 3 - FirstStructure;
      // The second field of an I frame is a P field predicted from the first.
      const int FieldType = Type == 1 && F == 1 ? 2 : Type;
      picture(Tr, FieldType, Structure);
      SecondOfI = Type == 1 && F == 1;
      writePicture(FieldType);
    }
    SecondOfI = false;
  }

  void picture(int Tr, int Type, int Struct) {
    startCode(0x00);
    bits(Tr, 10);
    bits(Type, 3);
    bits(0xFFFF, 16);
    if (Type >= 2)
      bits(0x7, 4);
    if (Type == 3)
      bits(0x7, 4);
    bits(0, 1);
    startCode(0xB5);
    bits(8, 4);
    bits(Type >= 2 ? 1 : 15, 4);
    bits(Type >= 2 ? 1 : 15, 4);
    bits(Type == 3 ? 1 : 15, 4);
    bits(Type == 3 ? 1 : 15, 4);
    bits(0, 2);                                     // intra_dc_precision: 8 bits
    bits(Struct, 2);
    bits(Struct == 3 ? Opt.TopFieldFirst : 0, 1);  // top_field_first
    bits(0, 1);                                     // frame_pred_frame_dct
    bits(0, 6);
    bits(0, 1);                                     // progressive_frame
    bits(0, 1);
  }

  int next(int Range) {
    State = State * 1103515245u + 12345u;
    return int((State >> 16) % unsigned(2 * Range + 1)) - Range;
  }
  int chance(int Percent) { return next(49) + 50 < Percent; }

  bool fieldPicture() const { return Structure != 3; }
  int parity() const { return Structure == 2 ? 1 : 0; }

  // A luma area Rows high at (X, Y) of a reference Lines high.
  bool fits(int X, int Y, Vec V, int Rows, int Lines) const {
    const int Sx = X + (V.X >> 1), Sy = Y + (V.Y >> 1);
    return Sx >= 0 && Sx + 16 + (V.X & 1) <= Opt.Width && Sy >= 0 && Sy + Rows + (V.Y & 1) <= Lines;
  }
  static Vec opposite(Vec V, int M, int Correction, int DmX, int DmY) {
    return {((V.X * M + (V.X > 0)) >> 1) + DmX, ((V.Y * M + (V.Y > 0)) >> 1) + Correction + DmY};
  }
  // Whether Mb's prediction at (X, Y) (Y in the picture's own rows) stays inside.
  bool inside(const Mb &M, int S, int X, int Y) const {
    const int FieldLines = Opt.Height / 2;
    switch (M.K) {
    case Frame: return fits(X, Y, M.V[0][S], 16, Opt.Height);
    case Field:
      if (fieldPicture())
        return fits(X, Y, M.V[0][S], 16, FieldLines);
      return fits(X, Y / 2, M.V[0][S], 8, FieldLines) && fits(X, Y / 2, M.V[1][S], 8, FieldLines);
    case Half: return fits(X, Y, M.V[0][S], 8, FieldLines) && fits(X, Y + 8, M.V[1][S], 8, FieldLines);
    case Dual:
      if (fieldPicture())
        return fits(X, Y, M.V[0][S], 16, FieldLines) &&
               fits(X, Y, opposite(M.V[0][S], 1, parity() ? 1 : -1, M.Dm[0], M.Dm[1]), 16, FieldLines);
      for (int Mult : {1, 3})
        for (int Corr : {-1, 1})
          if (!fits(X, Y / 2, opposite(M.V[0][S], Mult, Corr, M.Dm[0], M.Dm[1]), 8, FieldLines))
            return false;
      return fits(X, Y / 2, M.V[0][S], 8, FieldLines);
    }
    return false;
  }

  // Chooses vectors (and selects) for direction S until they fit.
  bool chooseVectors(Mb &M, int S, int X, int Y) {
    for (int Try = 0; Try < 60; ++Try) {
      for (int R = 0; R < 2; ++R) {
        M.V[R][S] = {next(9), next(7)};
        M.Select[R][S] = next(1) != 0 ? 1 : 0;
        if (SecondOfI)
          M.Select[R][S] = 1 - parity();  // only the first field is there to predict from
      }
      M.Dm[0] = next(1);
      M.Dm[1] = next(1);
      if (inside(M, S, X, Y))
        return true;
    }
    return false;
  }

  // The vector predictors, as a decoder keeps them, so that the written
  // deltas decode to the chosen vectors.
  static int wrap(int V) { return ((V + 16) & 31) - 16; }
  void component(int Delta) {
    Delta = wrap(Delta);
    code(mpeg12::kMotionCode[Delta < 0 ? -Delta : Delta]);
    if (Delta)
      bits(Delta < 0, 1);
  }
  void writeVectors(const Mb &M, int S) {
    auto &P = Pmv;
    const bool FieldPic = fieldPicture();
    switch (M.K) {
    case Frame:
      component(M.V[0][S].X - P[0][S][0]);
      component(M.V[0][S].Y - P[0][S][1]);
      P[0][S][0] = P[1][S][0] = M.V[0][S].X;
      P[0][S][1] = P[1][S][1] = M.V[0][S].Y;
      return;
    case Field:
      if (FieldPic) {
        bits(M.Select[0][S], 1);
        component(M.V[0][S].X - P[0][S][0]);
        component(M.V[0][S].Y - P[0][S][1]);
        P[0][S][0] = P[1][S][0] = M.V[0][S].X;
        P[0][S][1] = P[1][S][1] = M.V[0][S].Y;
        return;
      }
      for (int R = 0; R < 2; ++R) {
        bits(M.Select[R][S], 1);
        component(M.V[R][S].X - P[R][S][0]);
        component(M.V[R][S].Y - (P[R][S][1] >> 1));
        P[R][S][0] = M.V[R][S].X;
        P[R][S][1] = M.V[R][S].Y * 2;
      }
      return;
    case Half:
      for (int R = 0; R < 2; ++R) {
        bits(M.Select[R][S], 1);
        component(M.V[R][S].X - P[R][S][0]);
        component(M.V[R][S].Y - P[R][S][1]);
        P[R][S][0] = M.V[R][S].X;
        P[R][S][1] = M.V[R][S].Y;
      }
      return;
    case Dual: {
      const int Pred = FieldPic ? P[0][S][1] : P[0][S][1] >> 1;
      component(M.V[0][S].X - P[0][S][0]);
      code(mpeg12::kDmVector[M.Dm[0] + 1]);
      component(M.V[0][S].Y - Pred);
      code(mpeg12::kDmVector[M.Dm[1] + 1]);
      P[0][S][0] = P[1][S][0] = M.V[0][S].X;
      P[0][S][1] = P[1][S][1] = FieldPic ? M.V[0][S].Y : M.V[0][S].Y * 2;
      return;
    }
    }
  }

  void macroblockType(int PictureType, int Flags) {
    const mpeg12::MbTypeCode *Table = PictureType == 2 ? mpeg12::kMbTypeP : mpeg12::kMbTypeB;
    const int Count = PictureType == 2 ? 7 : 11;
    for (int I = 0; I < Count; ++I)
      if (Table[I].Flags == Flags) {
        code({Table[I].Code, Table[I].Length});
        return;
      }
  }

  // Levels change slowly across the picture, and alike in both fields, as
  // in real pictures: predictions from shifted or other-parity lines then
  // differ from the truth by little (which the half-size build, whose rows
  // each stand for both fields, relies on).
  void intraBlocks(int Row, int Col) {
    const int FrameRow = fieldPicture() ? 32 * Row : 16 * Row;
    const int Base = 40 + (3 * Col + FrameRow / 8 + 5 * CodedFrame) % 150;
    const int Levels[6] = {Base, Base + 2 + next(1), Base + 1 + next(1), Base + 3 + next(1),
                           110 + Col % 40 + next(1), 130 + FrameRow / 16 + next(1)};
    if (!PrevIntra)
      Dc[0] = Dc[1] = Dc[2] = 128;
    for (int B = 0; B < 6; ++B) {
      const int Cc = B < 4 ? 0 : B - 3;
      int Level = Levels[B] < 1 ? 1 : (Levels[B] > 254 ? 254 : Levels[B]);
      const int Diff = Level - Dc[Cc];
      Dc[Cc] = Level;
      int Size = 0;
      for (int A = Diff < 0 ? -Diff : Diff; A; A >>= 1)
        ++Size;
      code(Cc == 0 ? mpeg12::kDcSizeLuma[Size] : mpeg12::kDcSizeChroma[Size]);
      if (Size)
        bits(Diff > 0 ? Diff : Diff + (1 << Size) - 1, Size);
      code(mpeg12::kEndOfBlockZero);
    }
  }

  void writePicture(int Type) {
    const int Rows = fieldPicture() ? Opt.Height / 32 : Opt.Height / 16;
    const int Cols = Opt.Width / 16;
    for (int Row = 0; Row < Rows; ++Row) {
      slice(Row + 1, 4);
      std::memset(Pmv, 0, sizeof Pmv);
      PrevIntra = false;
      Mb Prev;
      bool HavePrev = false;
      int Increment = 1;
      for (int Col = 0; Col < Cols; ++Col) {
        const int X = 16 * Col, Y = 16 * Row;
        // Both fields of a frame make the same choices at the same place,
        // so that they show nearly the same picture, as real fields do.
        State = Opt.Seed * 2654435761u ^ uint32_t(CodedFrame * 7919 + Row * 131 + Col) * 40503u;
        // Skipped macroblocks: never a slice's first or last.
        if (Type != 1 && Col > 0 && Col + 1 < Cols && HavePrev && chance(20) && skippable(Type, Prev, X, Y)) {
          ++Increment;
          if (Type == 2)
            Pmv[0][0][0] = Pmv[0][0][1] = Pmv[1][0][0] = Pmv[1][0][1] = 0;
          PrevIntra = false;
          continue;
        }
        addressIncrement(Increment);
        Increment = 1;
        Mb M = chooseMacroblock(Type, X, Y);
        writeMacroblock(Type, M, Row, Col);
        Prev = M;
        HavePrev = !(M.Flags & mpeg12::MbIntra);
        PrevIntra = (M.Flags & mpeg12::MbIntra) != 0;
      }
    }
  }

  bool skippable(int Type, const Mb &Prev, int X, int Y) const {
    if (SecondOfI)
      return false;  // a skipped P macroblock predicts from its own parity
    if (Type == 2)
      return true;
    // B: the directions of the macroblock before, its vectors, a frame (or
    // own-parity field) prediction.
    const Kind Plain = fieldPicture() ? Field : Frame;
    if (Prev.K != Plain)
      return false;
    for (int S = 0; S < 2; ++S) {
      if (!(Prev.Flags & (S == 0 ? mpeg12::MbMotionForward : mpeg12::MbMotionBackward)))
        continue;
      if (fieldPicture() && Prev.Select[0][S] != parity())
        return false;
      if (!inside(Prev, S, X, Y))
        return false;
    }
    return true;
  }

  Mb chooseMacroblock(int Type, int X, int Y) {
    Mb M;
    if (Type == 1 || chance(8)) {
      M.Flags = mpeg12::MbIntra;
      return M;
    }
    const bool FieldPic = fieldPicture();
    if (Type == 2) {
      M.Flags = mpeg12::MbMotionForward;
      if (Opt.Residual && !SecondOfI && chance(10)) {
        M.Flags = mpeg12::MbPattern;  // no vectors: zero, own parity
        return M;
      }
    } else {
      const int D = next(1);
      M.Flags = D < 0 ? mpeg12::MbMotionForward : D > 0 ? mpeg12::MbMotionBackward
                                                        : mpeg12::MbMotionForward | mpeg12::MbMotionBackward;
    }
    if (Opt.Residual && chance(50))
      M.Flags |= mpeg12::MbPattern;
    const int Pick = next(1) + 1;  // 0, 1, 2
    const Kind Kinds[3] = {FieldPic ? Field : Frame, FieldPic ? Half : Field,
                           Type == 2 && !SecondOfI ? Dual : (FieldPic ? Field : Frame)};
    M.K = Kinds[Pick];
    for (int S = 0; S < 2; ++S) {
      if (!(M.Flags & (S == 0 ? mpeg12::MbMotionForward : mpeg12::MbMotionBackward)))
        continue;
      if (!chooseVectors(M, S, X, Y)) {
        // Fall back to a zero vector from the reference's own lines.
        M.K = FieldPic ? Field : Frame;
        for (int S2 = 0; S2 < 2; ++S2) {
          M.V[0][S2] = M.V[1][S2] = Vec{};
          M.Select[0][S2] = SecondOfI ? 1 - parity() : parity();
          M.Select[1][S2] = 1;
        }
      }
    }
    if (M.K == Dual)
      for (int R = 0; R < 2; ++R)
        M.Select[R][0] = parity();
    return M;
  }

  void writeMacroblock(int Type, const Mb &M, int Row, int Col) {
    if (M.Flags & mpeg12::MbIntra) {
      if (Type == 1)
        bits(1, 1);
      else
        macroblockType(Type, mpeg12::MbIntra);
      if (!fieldPicture())
        bits(0, 1);  // dct_type: frame
      std::memset(Pmv, 0, sizeof Pmv);
      intraBlocks(Row, Col);
      return;
    }
    macroblockType(Type, M.Flags);
    const bool Motion = M.Flags & (mpeg12::MbMotionForward | mpeg12::MbMotionBackward);
    if (Motion) {
      static const int FrameCode[4] = {2, 1, 0, 3};  // Frame, Field, -, Dual
      static const int FieldCode[4] = {0, 1, 2, 3};  // -, Field, Half, Dual
      bits(fieldPicture() ? FieldCode[M.K] : FrameCode[M.K], 2);
    }
    if (!fieldPicture() && (M.Flags & mpeg12::MbPattern))
      bits(0, 1);  // dct_type: frame
    if (M.Flags & mpeg12::MbMotionForward)
      writeVectors(M, 0);
    if (M.Flags & mpeg12::MbMotionBackward)
      writeVectors(M, 1);
    if (Type == 2 && !Motion)
      Pmv[0][0][0] = Pmv[0][0][1] = Pmv[1][0][0] = Pmv[1][0][1] = 0;
    if (M.Flags & mpeg12::MbPattern) {
      const int Pattern = 1 + (next(31) + 31) % 63;
      code(mpeg12::kCodedBlockPattern[Pattern]);
      for (int B = 0; B < 6; ++B)
        if (Pattern & (32 >> B)) {
          bits(next(1) > 0 ? 3 : 2, 2);  // a level of +-1 first
          code(mpeg12::kEndOfBlockZero);
        }
    }
  }

  FieldStreamOptions Opt;
  uint32_t State;
  int Structure = 3;
  bool SecondOfI = false;
  int CodedFrame = 0;
  int Pmv[2][2][2] = {};
  int Dc[3] = {128, 128, 128};
  bool PrevIntra = false;
};

inline std::vector<uint8_t> makeFieldStream(const FieldStreamOptions &O) { return FieldStreamWriter(O).build(); }

}  // namespace vdec::testing
