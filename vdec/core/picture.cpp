// The picture data layer: the slice loop, macroblock headers, motion
// vectors, skipped macroblocks and the forming of predictions.
//
// One slice decoder serves MPEG-1 and MPEG-2 frame pictures of every coding
// type; field pictures never reach it (the header layer refuses them).
#include "vdec/core/decoder_state.h"
#include "vdec/core/macroblock.h"

#include <algorithm>
#include <cstring>

namespace vdec {

namespace {

enum PredictionKind { KindFrame = 1, KindField = 2, KindDualPrime = 4 };

// Motion of one macroblock: per direction (0 forward, 1 backward) up to
// two vectors in half samples and their field selects.
struct Motion {
  int Kind = KindFrame;
  int Vector[2][2][2] = {};  // [r][s][t]
  int FieldSelect[2][2] = {};
  int Dmv[2] = {};
};

struct SliceState {
  SliceContext C;
  int Pmv[2][2][2] = {};  // [r][s][t]
  int PrevFlags = 0;
  Motion PrevMotion;
};

}  // namespace

static MacroblockBuffer gPred, gPred2;
static CoefBuffer gCoef;

static int decodeAddressIncrement(SliceContext &C) {
  int Sum = 0;
  for (;;) {
    mvdec::VlcEntry E = C.Vlc->MbAddress[C.Bits.peek(11)];
    if (E.Length == 0) {
      C.Error |= ErrAddress;
      return 0;
    }
    C.Bits.skip(E.Length);
    if (E.Value == mvdec::kMbaEscape) {
      Sum += 33;
    } else if (E.Value != mvdec::kMbaStuffing) {
      return Sum + E.Value;
    }
    if (C.Bits.atEnd()) {
      C.Error |= ErrAddress;
      return 0;
    }
  }
}

static int decodeMotionComponent(SliceContext &C, int RangeSize, int Predictor) {
  if (C.Bits.peek(1)) {
    C.Bits.skip(1);
    return Predictor;
  }
  mvdec::VlcEntry E = C.Vlc->MotionCode[C.Bits.peek(11)];
  if (E.Length == 0) {
    C.Error |= ErrMotion;
    return 0;
  }
  C.Bits.skip(E.Length);
  bool Negative = C.Bits.get(1);
  int Residual = RangeSize ? static_cast<int>(C.Bits.get(RangeSize)) : 0;
  int Delta = ((E.Value - 1) << RangeSize) + Residual + 1;
  if (Negative)
    Delta = -Delta;
  int F = 1 << RangeSize;
  int V = Predictor + Delta + 16 * F;
  V = ((V % (32 * F)) + 32 * F) % (32 * F);
  return V - 16 * F;
}

static int decodeDualPrimeDelta(SliceContext &C) {
  mvdec::VlcEntry E = C.Vlc->DmVector[C.Bits.peek(2)];
  C.Bits.skip(E.Length ? E.Length : 1);
  return E.Value;
}

// A direction whose f_code lies outside 1-9 cannot be decoded: the slice is
// abandoned, and the picture counts as damaged.
static bool rangeValid(int S) {
  const int *R = state().RangeSize;
  return R[2 * S] >= 0 && R[2 * S] <= 8 && R[2 * S + 1] >= 0 && R[2 * S + 1] <= 8;
}

static void decodeVectors(SliceState &St, Motion &M, int S, bool FullPel) {
  SliceContext &C = St.C;
  if (!rangeValid(S)) {
    C.Error |= ErrRange;
    return;
  }
  const int *R = state().RangeSize + 2 * S;
  auto &P = St.Pmv;
  switch (M.Kind) {
  case KindFrame:
    for (int T = 0; T < 2; ++T) {
      P[0][S][T] = decodeMotionComponent(C, R[T], P[0][S][T]);
      P[1][S][T] = P[0][S][T];
      M.Vector[0][S][T] = FullPel ? P[0][S][T] * 2 : P[0][S][T];
    }
    break;
  case KindField:
    for (int Rr = 0; Rr < 2; ++Rr) {
      M.FieldSelect[Rr][S] = static_cast<int>(C.Bits.get(1));
      P[Rr][S][0] = decodeMotionComponent(C, R[0], P[Rr][S][0]);
      int V = decodeMotionComponent(C, R[1], P[Rr][S][1] >> 1);
      P[Rr][S][1] = V * 2;
      M.Vector[Rr][S][0] = P[Rr][S][0];
      M.Vector[Rr][S][1] = V;
    }
    break;
  case KindDualPrime: {
    P[0][S][0] = decodeMotionComponent(C, R[0], P[0][S][0]);
    M.Dmv[0] = decodeDualPrimeDelta(C);
    int V = decodeMotionComponent(C, R[1], P[0][S][1] >> 1);
    M.Dmv[1] = decodeDualPrimeDelta(C);
    P[0][S][1] = V * 2;
    P[1][S][0] = P[0][S][0];
    P[1][S][1] = P[0][S][1];
    M.Vector[0][S][0] = P[0][S][0];
    M.Vector[0][S][1] = V;
    break;
  }
  default:
    break;
  }
}

// Keeps a source rectangle inside its plane. Conforming streams never
// point outside the reference, so this changes only damaged predictions.
static int clampOrigin(int Origin, int Step, int Span, int Limit) {
  // Rows Origin, Origin + Step, ..., Origin + Step * (Span - 1) must lie in
  // [0, Limit); Step 2 keeps the field parity.
  int Max = Limit - 1 - Step * (Span - 1);
  if (Origin > Max)
    Origin -= ((Origin - Max + Step - 1) / Step) * Step;
  if (Origin < 0)
    Origin += ((-Origin + Step - 1) / Step) * Step;
  return Origin;
}

// Predicts W x H samples from Plane with vector (Mx, My) in half samples
// relative to (X, Y); RowStep 2 reads one field (Y then counts frame lines
// of that field's first row).
static void predictArea(const Plane &Pl, int X, int Y, int Mx, int My, int RowStep, uint8_t *Dst,
                        ptrdiff_t DstStride, int W, int H) {
  int Hx = Mx & 1, Hy = My & 1;
  // In a picture one macroblock wide or high the half-sample neighbour of
  // a damaged vector may lie outside the plane whatever the origin: drop
  // the interpolation in that direction.
  if (W + Hx > Pl.Width)
    Hx = 0;
  if (RowStep * (H + Hy - 1) + 1 > Pl.Height)
    Hy = 0;
  int Ox = clampOrigin(X + (Mx >> 1), 1, W + Hx, Pl.Width);
  int Oy = clampOrigin(Y + RowStep * (My >> 1), RowStep, H + Hy, Pl.Height);
  const uint8_t *Src = Pl.Data + static_cast<ptrdiff_t>(Oy) * Pl.Width + Ox;
  InterpolateBlock(Src, static_cast<ptrdiff_t>(Pl.Width) * RowStep, Hx, Hy, Dst, DstStride, W, H);
}

static void predictFrame(MacroblockBuffer &B, int X, int Y, const FrameStore &Ref, int Mx, int My) {
  for (int Q = 0; Q < 4; ++Q)
    predictArea(Ref.P[0], X + 8 * (Q & 1), Y + 8 * (Q >> 1), Mx, My, 1, B.B + 64 * Q, 8, 8, 8);
  int Cx = Mx / 2, Cy = My / 2;
  predictArea(Ref.P[1], X / 2, Y / 2, Cx, Cy, 1, B.B + 256, 8, 8, 8);
  predictArea(Ref.P[2], X / 2, Y / 2, Cx, Cy, 1, B.B + 320, 8, 8, 8);
}

// One field (Parity 0 top, 1 bottom) of a frame macroblock from field
// Select of the reference; My counts field lines.
static void predictFieldOfFrame(MacroblockBuffer &B, int Parity, int X, int Y, const FrameStore &Ref,
                                int Mx, int My, int Select) {
  for (int Half = 0; Half < 2; ++Half)
    for (int Bx = 0; Bx < 2; ++Bx)
      predictArea(Ref.P[0], X + 8 * Bx, Y + Select + 8 * Half, Mx, My, 2,
                  B.B + 128 * Half + 64 * Bx + 8 * Parity, 16, 8, 4);
  int Cx = Mx / 2, Cy = My / 2;
  predictArea(Ref.P[1], X / 2, Y / 2 + Select, Cx, Cy, 2, B.B + 256 + 8 * Parity, 16, 8, 4);
  predictArea(Ref.P[2], X / 2, Y / 2 + Select, Cx, Cy, 2, B.B + 320 + 8 * Parity, 16, 8, 4);
}

static void predictDirection(MacroblockBuffer &B, const Motion &M, int S, int X, int Y,
                             const FrameStore &Ref) {
  DecoderState &St = state();
  switch (M.Kind) {
  case KindField:
    for (int R = 0; R < 2; ++R)
      predictFieldOfFrame(B, R, X, Y, Ref, M.Vector[R][S][0], M.Vector[R][S][1],
                          M.FieldSelect[R][S]);
    return;
  case KindDualPrime: {
    int Mx = M.Vector[0][S][0], My = M.Vector[0][S][1];
    for (int P = 0; P < 2; ++P)
      predictFieldOfFrame(B, P, X, Y, Ref, Mx, My, P);
    // The opposite-parity vectors, scaled by the field distance.
    int Tff = St.Coding.TopFieldFirst;
    for (int P = 0; P < 2; ++P) {
      int Mult = (P == 0) == (Tff != 0) ? 1 : 3;
      int Dx = ((Mx * Mult + (Mx > 0)) >> 1) + M.Dmv[0];
      int Dy = ((My * Mult + (My > 0)) >> 1) + M.Dmv[1] + (P == 0 ? -1 : 1);
      predictFieldOfFrame(gPred2, P, X, Y, Ref, Dx, Dy, 1 - P);
    }
    AverageBlocks(B.B, gPred2.B, 384);
    return;
  }
  default:
    predictFrame(B, X, Y, Ref, M.Vector[0][S][0], M.Vector[0][S][1]);
    return;
  }
}

// Forms the prediction of a non-intra macroblock into gPred.
static void formPrediction(int Flags, const Motion &M, int X, int Y) {
  DecoderState &S = state();
  const FrameStore &Older = S.Stores[S.OlderRef];
  const FrameStore &Newest = S.Stores[S.NewestRef];
  bool Forward = Flags & mvdec::MB_FORWARD, Backward = Flags & mvdec::MB_BACKWARD;
  // After begin picture the older reference is the forward reference of
  // P and B pictures alike; the newest one is the backward reference.
  if (Forward || !Backward)
    predictDirection(gPred, M, 0, X, Y, Older);
  if (Backward && !Forward) {
    predictDirection(gPred, M, 1, X, Y, Newest);
  } else if (Backward) {
    MacroblockBuffer Second;
    predictDirection(Second, M, 1, X, Y, Newest);
    AverageBlocks(gPred.B, Second.B, 384);
  }
}

// Decodes the macroblocks of one slice from address Prev + 1 on.
static void decodeSlice(SliceState &St, int Prev) {
  DecoderState &S = state();
  SliceContext &C = St.C;
  const bool FrameDctOnly = S.Coding.FramePredFrameDct != 0;
  const int TypeIndex = S.PictureType - 1;
  bool First = true;
  for (;;) {
    int Increment = decodeAddressIncrement(C);
    if (C.Error)
      return;
    int Address = Prev + Increment;
    if (Address >= S.MbPerPicture || Address < 0)
      return;  // outside the picture: abandon the slice

    if (!First && Increment > 1) {
      Motion Skip;
      int SkipFlags = mvdec::MB_FORWARD;
      if (S.PictureType == 2) {
        St.Pmv[0][0][0] = St.Pmv[0][0][1] = St.Pmv[1][0][0] = St.Pmv[1][0][1] = 0;
      } else {
        SkipFlags = St.PrevFlags & (mvdec::MB_FORWARD | mvdec::MB_BACKWARD);
        for (int Sd = 0; Sd < 2; ++Sd) {
          bool FullPel = Sd == 0 ? S.FullPelForward : S.FullPelBackward;
          for (int T = 0; T < 2; ++T)
            Skip.Vector[0][Sd][T] = FullPel ? St.Pmv[0][Sd][T] * 2 : St.Pmv[0][Sd][T];
        }
      }
      for (int A = Prev + 1; A < Address; ++A) {
        formPrediction(SkipFlags, Skip, S.MbOriginX[A], S.MbOriginY[A]);
        writeSkippedMacroblock(S.MbOriginX[A], S.MbOriginY[A], gPred);
      }
    }
    First = false;

    mvdec::VlcEntry TypeCode = C.Vlc->MbType[TypeIndex][C.Bits.peek(6)];
    if (TypeCode.Length == 0) {
      C.Error |= ErrAddress;
      return;
    }
    C.Bits.skip(TypeCode.Length);
    int Flags = TypeCode.Value;
    Motion M;
    if ((Flags & (mvdec::MB_FORWARD | mvdec::MB_BACKWARD)) && !FrameDctOnly) {
      static const int KindOf[4] = {0, KindField, KindFrame, KindDualPrime};
      M.Kind = KindOf[C.Bits.get(2)];
      if (M.Kind == 0 || (M.Kind == KindDualPrime && S.PictureType == 3)) {
        C.Error |= ErrMotion;  // reserved motion type
        return;
      }
    }
    int FieldDct = 0;
    if (!FrameDctOnly && (Flags & (mvdec::MB_INTRA | mvdec::MB_PATTERN)))
      FieldDct = static_cast<int>(C.Bits.get(1));
    if (Flags & mvdec::MB_QUANT) {
      int Code = static_cast<int>(C.Bits.get(5));
      C.Quant = S.Coding.QScaleType ? C.Vlc->NonLinearScale[Code] : 2 * Code;
    }
    std::memset(&gCoef, 0, sizeof gCoef);
    uint16_t Masks[6] = {};
    int X = S.MbOriginX[Address], Y = S.MbOriginY[Address];

    if (Flags & mvdec::MB_INTRA) {
      if (S.Coding.ConcealmentVectors) {
        Motion Concealment;
        decodeVectors(St, Concealment, 0, false);
        if (!C.Bits.get(1))
          C.Error |= ErrMarker;
      } else {
        std::memset(St.Pmv, 0, sizeof St.Pmv);
      }
      if (Increment > 1 || !(St.PrevFlags & mvdec::MB_INTRA))
        C.DcPred[0] = C.DcPred[1] = C.DcPred[2] = 8192;
      decodeIntraBlocks(C, gCoef, Masks);
      if (C.Error)
        return;
      writeIntraMacroblock(gCoef, Masks, X, Y, FieldDct);
    } else {
      if (Flags & mvdec::MB_FORWARD)
        decodeVectors(St, M, 0, S.FullPelForward);
      if (Flags & mvdec::MB_BACKWARD)
        decodeVectors(St, M, 1, S.FullPelBackward);
      if (!(Flags & (mvdec::MB_FORWARD | mvdec::MB_BACKWARD))) {
        // P macroblock without motion compensation: zero forward vector.
        St.Pmv[0][0][0] = St.Pmv[0][0][1] = St.Pmv[1][0][0] = St.Pmv[1][0][1] = 0;
        M = Motion{};
      }
      int Pattern = 0;
      if (Flags & mvdec::MB_PATTERN) {
        mvdec::VlcEntry E = C.Vlc->CodedBlockPattern[C.Bits.peek(9)];
        if (E.Length == 0) {
          C.Error |= ErrPattern;
          return;
        }
        C.Bits.skip(E.Length);
        Pattern = E.Value << 6;
      }
      decodeCodedBlocks(C, gCoef, Masks, Pattern);
      if (C.Error)
        return;
      formPrediction(Flags, M, X, Y);
      writeNonIntraMacroblock(gCoef, Masks, X, Y, FieldDct, Pattern, gPred);
    }
    St.PrevFlags = Flags;
    Prev = Address;
    if (C.Bits.peek(23) == 0 || C.Bits.atEnd())
      return;
  }
}

int decodePicture() {
  DecoderState &S = state();
  beginPicture();
  SliceState St;
  St.C.Vlc = &mvdec::vlcTables();
  BitWindow &B = St.C.Bits;
  B.load(*S.CurrentP, *S.EndP, *S.BitOffsetP);
  bool Damaged = false;
  const int Rows = S.MbHeight;
  for (int Code = B.nextStartCode(); Code >= 0x101 && Code <= 0x1AF; Code = B.nextStartCode()) {
    B.skip(32);
    int Row = Code & 0xFF;
    if (S.VerticalSize > 2800)
      Row += static_cast<int>(B.get(3)) << 7;
    int QCode = static_cast<int>(B.get(5));
    while (B.get(1) && !B.atEnd())
      B.skip(8);
    if (Row > Rows)
      continue;  // a slice below the picture is passed over
    St.C.Quant = S.Coding.QScaleType ? St.C.Vlc->NonLinearScale[QCode] : 2 * QCode;
    St.C.Error = 0;
    St.C.DcPred[0] = St.C.DcPred[1] = St.C.DcPred[2] = 8192;
    std::memset(St.Pmv, 0, sizeof St.Pmv);
    St.PrevFlags = 0;
    decodeSlice(St, (Row - 1) * S.MbWidth - 1);
    if (St.C.Error & ErrRange)
      Damaged = true;
  }
  if (Damaged)
    ++S.DamagedPictures;
  const uint8_t *Current = *S.CurrentP;
  B.store(Current, *S.BitOffsetP);
  *S.CurrentP = Current;
  return endPicture();
}

}  // namespace vdec
