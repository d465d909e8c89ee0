// Macroblock layer: skip decisions, macroblock header, motion vectors and the
// blocks, with the predictors a standard decoder keeps.

#include "codec/common/mpeg12_tables.h"
#include "codec/mvenc/context.h"
#include "codec/mvenc/dct.h"
#include "codec/mvenc/stages.h"

namespace mvenc {

void resetCoderForPicture(Gv &G) { G.Coder.PrevType = 0; }

static void putMbType(BitWriter &W, int PictureType, uint8_t Flags) {
  const mpeg12::MbTypeCode *Table = mpeg12::kMbTypeI;
  int Count = 2;
  if (PictureType == kTypeP) {
    Table = mpeg12::kMbTypeP;
    Count = 7;
  } else if (PictureType == kTypeB) {
    Table = mpeg12::kMbTypeB;
    Count = 11;
  }
  for (int I = 0; I < Count; ++I)
    if (Table[I].Flags == Flags) {
      W.putBits(Table[I].Code, Table[I].Length);
      return;
    }
  // The decisions above only produce combinations the tables hold.
  raiseError(MVENC_E_VLC_REQUEST);
}

// The block's non-zero levels as a mask in scan order (bit k for scan
// position k), from the kernel table's scan mask.
static uint64_t scanOrderMask(const Gv &G, const int16_t *L) {
  if (G.Scan == ZigzagScanTransposed)
    return G.Dsp.ScanMask(L, false);
  if (G.Scan == AlternateScanTransposed)
    return G.Dsp.ScanMask(L, true);
  uint64_t Mask = 0;  // a scan of its own: look every position up
  for (int K = 0; K < 64; ++K)
    if (L[G.Scan[K]] != 0)
      Mask |= uint64_t(1) << K;
  return Mask;
}

static void codeBlock(Gv &G, const int16_t *L, int Block, bool Intra) {
  BitWriter &W = G.Bits;
  bool Mpeg1 = G.mpeg1();
  int Start = 0;
  if (Intra) {
    int Component = Block < 4 ? 0 : Block - 3;
    int Diff = L[0] - G.Coder.DcPred[Component];
    putDcDifferential(W, Diff, Component != 0);
    G.Coder.DcPred[Component] = L[0];
    Start = 1;
  }
  putBlockLevels(W, L, G.Scan, scanOrderMask(G, L) & (~uint64_t(0) << Start), Start, Mpeg1);
}

static void putVectors(Gv &G, const PicParam &P, const int32_t *Mv, int Dir, int Motion, int SelFirst,
                       int SelSecond) {
  BitWriter &W = G.Bits;
  int32_t(&Pmv)[2][2][2] = G.Coder.Pmv;
  int Fh = P[kPwFCode + 2 * Dir], Fv = P[kPwFCode + 2 * Dir + 1];
  if (Motion == 0) {
    putMotionVector(W, Mv[0] - Pmv[0][Dir][0], Fh);
    putMotionVector(W, Mv[1] - Pmv[0][Dir][1], Fv);
    Pmv[0][Dir][0] = Pmv[1][Dir][0] = Mv[0];
    Pmv[0][Dir][1] = Pmv[1][Dir][1] = Mv[1];
    return;
  }
  W.putBits((Motion & SelFirst) ? 0 : 1, 1);
  putMotionVector(W, Mv[0] - Pmv[0][Dir][0], Fh);
  putMotionVector(W, Mv[1] - (Pmv[0][Dir][1] >> 1), Fv);
  Pmv[0][Dir][0] = Mv[0];
  Pmv[0][Dir][1] = 2 * Mv[1];
  W.putBits((Motion & SelSecond) ? 0 : 1, 1);
  putMotionVector(W, Mv[2] - Pmv[1][Dir][0], Fh);
  putMotionVector(W, Mv[3] - (Pmv[1][Dir][1] >> 1), Fv);
  Pmv[1][Dir][0] = Mv[2];
  Pmv[1][Dir][1] = 2 * Mv[3];
}

static bool zeroDifference(const MbCoderState &S, const int32_t *Mv, int Dir) {
  return Mv[0] == S.Pmv[0][Dir][0] && Mv[1] == S.Pmv[0][Dir][1];
}

void codeMacroblock(Gv &G, const PicParam &P, const MbParam &Mb, int Col, int Row, int QCode) {
  MbCoderState &S = G.Coder;
  BitWriter &W = G.Bits;
  const int Addr = Row * G.MbCols + Col;
  const int E = Mb.MbType[Addr];
  const int Motion = Mb.MotionType[Addr];
  const int Cbp = Mb.Cbp[Addr];
  const int T = G.SliceTbl[Addr];
  const int PictureType = P[kPwType];
  const int32_t *MvF = Mb.MvFor + 4 * Addr;
  const int32_t *MvB = Mb.MvBak + 4 * Addr;

  bool Intra = E == kMbIntra;
  bool Forward = E == kMbForward || E == kMbInterpolated;
  bool Backward = E == kMbBackward || E == kMbInterpolated;
  bool Coded = Cbp != 0 && !Intra;
  // MPEG-1 has neither frame_motion_type nor dct_type.
  bool FieldSyntax = P[kPwFramePredFrameDct] == 0 && !G.mpeg1();

  if (T == 1)
    S.PrevAddress = Row * G.MbCols - 1;
  if (T == 1 || Intra)
    for (auto &A : S.Pmv)
      for (auto &B : A)
        B[0] = B[1] = 0;
  if (T == 1 || !Intra || Addr - S.PrevAddress > 1)
    S.DcPred[0] = S.DcPred[1] = S.DcPred[2] = 1 << (P[kPwDcPrecision] + 7);

  bool Skip = false;
  if (PictureType == kTypeP && E == kMbForward && Motion == 0 && MvF[0] == 0 && MvF[1] == 0) {
    if (Cbp != 0) {
      // Coded without motion compensation: a decoder resets its predictors.
      Forward = false;
      for (auto &A : S.Pmv)
        for (auto &B : A)
          B[0] = B[1] = 0;
    } else if (T == 0) {
      // Skipped: a decoder of a P-picture resets its predictors too.
      Skip = true;
      for (auto &A : S.Pmv)
        for (auto &B : A)
          B[0] = B[1] = 0;
    }
    // Otherwise the first or last macroblock of a slice is sent as forward
    // prediction; its zero vector is coded against the predictor the decoder
    // holds, which is not reset here.
  } else if (PictureType == kTypeB && T == 0 && Cbp == 0 && !Intra && Motion == 0 && E == S.PrevType &&
             S.PrevFrameMotion) {
    bool Same = (!Forward || zeroDifference(S, MvF, 0)) && (!Backward || zeroDifference(S, MvB, 1));
    Skip = Same;
  }
  S.PrevType = uint8_t(E);
  S.PrevFrameMotion = Motion == 0;
  if (Skip)
    return;

  bool Quant = QCode != S.LastQ && (Coded || Intra);
  putMbAddressIncrement(W, Addr - S.PrevAddress);
  S.PrevAddress = Addr;
  uint8_t Flags = uint8_t((Quant ? mpeg12::MbQuant : 0) | (Forward ? mpeg12::MbMotionForward : 0) |
                          (Backward ? mpeg12::MbMotionBackward : 0) | (Coded ? mpeg12::MbPattern : 0) |
                          (Intra ? mpeg12::MbIntra : 0));
  putMbType(W, PictureType, Flags);
  if (FieldSyntax && (Forward || Backward))
    W.putBits(Motion == 0 ? 2 : 1, 2);
  if (FieldSyntax && (Intra || Coded))
    W.putBits(Mb.DctType[Addr] & 1, 1);
  if (Quant) {
    W.putBits(uint32_t(QCode), 5);
    S.LastQ = QCode;
  }
  if (Forward)
    putVectors(G, P, MvF, 0, Motion, 0x80, 0x20);
  if (Backward)
    putVectors(G, P, MvB, 1, Motion, 0x08, 0x02);
  if (Coded) {
    const mpeg12::VlcCode &C = mpeg12::kCodedBlockPattern[Cbp];
    W.putBits(C.Code, C.Length);
  }
  int Pattern = Intra ? 63 : Cbp;
  for (int B = 0; B < 6; ++B)
    if (Pattern & (32 >> B))
      codeBlock(G, G.DctFrame + 64 * B, B, Intra);
}

}  // namespace mvenc
