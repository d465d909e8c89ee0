// Motion estimation stage. It runs once per picture in display order. A
// B-picture waits for its later anchor; when an anchor arrives, it is
// searched against the anchor before it, and the waiting B-pictures against
// both anchors. Searches read source pictures, never reconstructions.
//
// Within a picture, 64x64 tiles are visited in serpentine order. Pictures at
// least 192 samples wide and high first find one offset per tile on reduced
// pictures; in MPEG-2 that offset carries from one picture to the next of a
// run (the B-pictures nearest first, the P-picture last), so the search
// follows motion that grows with the distance. The macroblocks of a tile are
// visited in a checkerboard order: the odd rows first (every second
// macroblock searched over a window around the tile's offset, the ones
// between from their left and right neighbours), then the even rows from the
// macroblocks above and below. Every neighbour a macroblock starts from has
// then been searched.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "codec/mvenc/context.h"
#include "codec/mvenc/motion_decide.h"
#include "codec/mvenc/motion_search.h"
#include "codec/mvenc/stages.h"

namespace mvenc {

namespace {

// Sums of one picture (the seven counters of its record).
struct Counters {
  int64_t PredCost = 0, PredPredCost = 0, IntraCost = 0, IntraIntraCost = 0;
  int32_t IntraCount = 0, OneWay = 0, TwoWay = 0;
};

// One search of a picture against one reference.
struct PictureSearch {
  PicParam *Pic;
  MbParam *Mb;
  const PicParam *Ref;
  int32_t *Records, *Costs;  // the direction searched now
  const int32_t *FwdRecords, *FwdCosts;  // the forward results, for decisions
  int Type;                  // kTypeP or kTypeB
  bool Decide, Intra;
  int32_t Position;  // place of a B-picture between its anchors (from 1)
};

}  // namespace

void initMotionEstimation(Gv &G) {
  MotionState &Me = G.Me;
  Me = MotionState{};
  const bool Mpeg1 = G.mpeg1();
  const int32_t W = G.Width, H = G.Height;
  Me.HLimit = Mpeg1 ? 63 : 1023;
  Me.VLimit = Mpeg1 ? 63 : 127;
  const int32_t TileH = Mpeg1 ? 15 : 255, TileV = Mpeg1 ? 15 : 31;
  Me.TileHLimit = TileH;
  Me.TileVLimit = TileV;
  Me.TileSearch = W >= 192 && H >= 192;
  Me.CarryOffset = !Mpeg1;
  int32_t *R = G.SearchRange;
  R[0] = std::min({R[0], TileH, W / 4});
  R[1] = std::min({R[1], TileV, H / 4});
  R[2] = std::min({R[2], W, Me.HLimit});
  R[3] = std::min({R[3], H, Me.VLimit});
  R[4] = std::min({R[4], W, Me.HLimit});
  R[5] = std::min({R[5], H, Me.HLimit});
  try {
    Me.PendingB.reserve(size_t(G.R));
    const size_t B = size_t(G.MbCount);
    // One forward set for each B-picture between two anchors and the P-picture.
    Me.RecFor.assign(size_t(G.M), std::vector<int32_t>(kRecordWords * B, 0));
    Me.CostFor.assign(size_t(G.M), std::vector<int32_t>(kCostWords * B, 0));
    Me.RecBak.assign(kRecordWords * B, 0);
    Me.CostBak.assign(kCostWords * B, 0);
    const size_t Tiles = size_t(std::max(1, W / 64)) * size_t(std::max(1, H / 64));
    Me.TileOffsets.assign(2 * Tiles, 0);
    if (Me.TileSearch) {
      const ptrdiff_t Ds = ((W / 4) + 31) & ~31, Cs = ((W / 8) + 31) & ~31;
      const size_t Size = size_t(Ds + Cs) * size_t(H / 4);
      Me.ReducedFrames.allocate(Size * G.FrameIndex.size());
      for (size_t I = 0; I < G.FrameIndex.size(); ++I) {
        uint8_t *Base = Me.ReducedFrames.Data + Size * I;
        Me.Reduced.push_back({Base, Ds, Base + Ds * (H / 4), Cs});
      }
    }
    // Wide ranges search a half-width copy of the pictures first.
    if (R[2] >= 5 || R[3] >= 5) {
      Me.HalfStride = ((W / 2) + 31) & ~31;
      const size_t Size = size_t(Me.HalfStride) * size_t(H);
      Me.HalfFrames.allocate(Size * G.FrameIndex.size());
      Me.HalfIndex.resize(G.FrameIndex.size());
      for (size_t I = 0; I < Me.HalfIndex.size(); ++I)
        Me.HalfIndex[I] = Me.HalfFrames.Data + Size * I;
    }
  } catch (const std::bad_alloc &) {
    raiseError(MVENC_E_ALLOC);
  }
}

void releaseMotionEstimation(Gv &G) { G.Me = MotionState{}; }

static const uint8_t *lumaOf(const Gv &G, const PicParam &P) { return G.FrameIndex[P[kPwSlot]]; }

static const uint8_t *halfOf(const Gv &G, const PicParam &P) {
  return G.Me.HalfIndex.empty() ? nullptr : G.Me.HalfIndex[P[kPwSlot]];
}

static void buildHalfWidth(Gv &G, const PicParam &P) {
  if (G.Me.HalfIndex.empty())
    return;
  const uint8_t *Y = lumaOf(G, P);
  uint8_t *Out = G.Me.HalfIndex[P[kPwSlot]];
  for (int32_t R = 0; R < G.Height; ++R)
    G.Dsp.HalveRow(Y + ptrdiff_t(R) * G.LumaStride, Out + ptrdiff_t(R) * G.Me.HalfStride, G.Width / 2);
}

static void buildReduced(Gv &G, const PicParam &P) {
  if (G.Me.Reduced.empty())
    return;
  buildReducedPicture(lumaOf(G, P), G.LumaStride, G.Width, G.Height, G.Me.Reduced[size_t(P[kPwSlot])],
                      G.Dsp.QuarterRow, G.Dsp.ReduceRow);
}

// f_codes for vectors over Distance pictures: Dir 0 forward, 1 backward.
static void setFCodes(Gv &G, PicParam &P, int Dir, int32_t Distance) {
  const int32_t *R = G.SearchRange;
  const bool Tile = G.Me.TileSearch;
  int32_t Fh, Fv;
  if (G.mpeg1() || P[kPwProgressiveFrame]) {
    Fh = selectFCode(false, searchReach(Tile, 2, Distance, R[0], R[2], 0));
    Fv = selectFCode(false, searchReach(Tile, 2, Distance, R[1], R[3], 0));
  } else {
    Fh = selectFCode(false, searchReach(Tile, 0, Distance, R[0], R[2], R[4]));
    Fv = selectFCode(true, searchReach(Tile, 1, Distance, R[1], R[3], R[5]));
  }
  if (Fh == 0 || Fv == 0) {
    std::snprintf(G.Message, sizeof G.Message, "f_code");
    raiseError(MVENC_E_SEARCH_RANGE);
  }
  if (G.mpeg1()) {
    Fh = Fv = std::min(std::max(Fh, Fv), 4);
  } else {
    Fh = std::min(Fh, 8);
    Fv = std::min(Fv, 5);
  }
  P[kPwFCode + 2 * Dir] = Fh;
  P[kPwFCode + 2 * Dir + 1] = Fv;
}

static void storeCounters(PicParam &P, const Counters &C, bool IntraSums, bool Decisions) {
  auto Clip = [](int64_t V) { return int32_t(std::min<int64_t>(V, INT32_MAX)); };
  if (IntraSums)
    P[kPwIntraCost] = Clip(C.IntraCost);
  if (!Decisions)
    return;
  P[kPwPredCost] = Clip(C.PredCost);
  P[kPwPredPredCost] = Clip(C.PredPredCost);
  P[kPwIntraIntraCost] = Clip(C.IntraIntraCost);
  P[kPwIntraCount] = C.IntraCount;
  P[kPwOneWayCount] = C.OneWay;
  P[kPwTwoWayCount] = C.TwoWay;
}

// The decision for one macroblock of a predicted picture: type, motion type,
// vectors and prediction cost, then intra when prediction is too costly.
static void decideMacroblock(Gv &G, const PictureSearch &S, bool Interlaced, int32_t A, int32_t Threshold,
                             Counters &C) {
  MbParam &Mb = *S.Mb;
  MotionState &Me = G.Me;
  int32_t *Fwd = Mb.MvFor + 4 * A, *Bwd = Mb.MvBak + 4 * A;
  const FieldResult F{S.FwdRecords + kRecordWords * A, S.FwdCosts + kCostWords * A};
  const FieldResult B{Me.RecBak.data() + kRecordWords * A, Me.CostBak.data() + kCostWords * A};
  if (Interlaced && S.Type == kTypeP) {
    decideFieldMotionP(Fwd, &Mb.Ad[A], &Mb.MbType[A], &Mb.MotionType[A], F);
  } else if (Interlaced) {
    decideFieldMotionB(Fwd, Bwd, &Mb.Ad[A], &Mb.MbType[A], &Mb.MotionType[A], F, B, S.Position, G.M);
  } else {
    Mb.MotionType[A] = 0;
    const int32_t FwdVec[4] = {F.Record[4], F.Record[5], 0, 0};
    std::copy(FwdVec, FwdVec + 4, Fwd);
    if (S.Type == kTypeP) {
      Mb.Ad[A] = F.Cost[2];
      Mb.MbType[A] = kMbForward;
    } else {
      const int32_t BwdVec[4] = {B.Record[4], B.Record[5], 0, 0};
      std::copy(BwdVec, BwdVec + 4, Bwd);
      const int32_t Mh = (std::abs(B.Record[4]) + std::abs(F.Record[4])) >> 2;
      const int32_t Mv = (std::abs(B.Record[5]) + std::abs(F.Record[5])) >> 2;
      Mb.MbType[A] = uint8_t(selectBDirection(Mh, Mv, F.Cost[2], B.Cost[2], S.Position, G.M));
      Mb.Ad[A] = std::min(F.Cost[2], B.Cost[2]);
    }
  }
  if (Mb.Ad[A] < Threshold) {
    (Mb.MbType[A] == kMbInterpolated ? C.TwoWay : C.OneWay) += 1;
    Mb.Ad[A] += 1;
    C.PredPredCost += Mb.Ad[A];
  } else {
    ++C.IntraCount;
    Mb.MbType[A] = kMbIntra;
    Mb.MotionType[A] = 0;
    C.IntraIntraCost += Mb.Mad[A];
  }
  C.PredCost += Mb.Ad[A];
}

// The macroblocks of one tile (first macroblock row R0, column C0, H rows
// and W columns) in checkerboard order.
template <typename Fn> static void forEachInTile(int32_t R0, int32_t C0, int32_t H, int32_t W, bool Rightward,
                                                 Fn &&Visit) {
  const int32_t S = Rightward ? 1 : 0;
  for (int32_t R = R0 + 1; R < R0 + H; R += 2) {
    for (int32_t C = C0 + S; C < C0 + W; C += 2)
      Visit(R, C, MeCategory::First);
    for (int32_t C = C0 + 1 - S; C < C0 + W; C += 2)
      Visit(R, C, MeCategory::Row);
  }
  for (int32_t R = R0; R < R0 + H; R += 2)
    for (int32_t C = C0; C < C0 + W; ++C)
      Visit(R, C, MeCategory::Column);
}

// Asks for the rows of the macroblock at (X, Y) in the current picture and
// in the reference, one macroblock ahead of its search: the checkerboard
// order jumps between rows of macroblocks in a way the processor's own
// prefetching does not foresee, and each first touch would otherwise wait.
static void prefetchMacroblock(const MeSearch &S, int32_t X, int32_t Y) {
  // A row of 16 samples lies within one 64-byte line: strides and macroblock
  // columns are multiples of 16.
  const ptrdiff_t O = ptrdiff_t(Y) * S.L + X;
  for (int R = 0; R < 16; ++R) {
    __builtin_prefetch(S.CurY + O + R * S.L);
    __builtin_prefetch(S.RefY + O + R * S.L);
  }
}

static void searchPicture(Gv &G, const PictureSearch &S) {
  MotionState &Me = G.Me;
  const PicParam &P = *S.Pic;
  MbParam &Mb = *S.Mb;
  const bool Interlaced = !G.mpeg1() && !P[kPwProgressiveFrame];
  MeSearch Ctx;
  Ctx.RefY = lumaOf(G, *S.Ref);
  Ctx.RefHalf = halfOf(G, *S.Ref);
  Ctx.CurY = lumaOf(G, P);
  Ctx.CurHalf = halfOf(G, P);
  Ctx.L = G.LumaStride;
  Ctx.Hs = Me.HalfStride;
  std::copy(G.SearchRange, G.SearchRange + 6, Ctx.Range);
  Ctx.MbCols = G.MbCols;
  Ctx.MbCount = G.MbCount;
  Ctx.Sad16 = G.Dsp.Sad16;
  Ctx.Sad8 = G.Dsp.Sad8;
  Ctx.Sad8Triple = G.Dsp.Sad8Triple;
  Ctx.Sad8Five = G.Dsp.Sad8Five;
  Ctx.Sad8Nine = G.Dsp.Sad8Nine;
  Ctx.Member = G.Dsp.Search;
  // Neighbours outside this search read as zero vectors, never as the
  // results of an earlier picture.
  std::fill_n(S.Records, kRecordWords * G.MbCount, 0);

  Counters C;
  int32_t Centre[2] = {0, 0};  // full-pel search centre of the tile
  auto Visit = [&](int32_t Row, int32_t Col, MeCategory Kind) {
    const int32_t A = Row * G.MbCols + Col, X = 16 * Col, Y = 16 * Row;
    if (Kind == MeCategory::First) {
      int32_t *Rec = S.Records + kRecordWords * A + (Interlaced ? 0 : 4);
      Rec[0] = Centre[0];
      Rec[1] = Centre[1];
    }
    Ctx.Top = std::max(0, Y - Me.VLimit - 1);
    Ctx.Bottom = std::min(G.Height - 16, Y + Me.VLimit);
    Ctx.FieldTop = (Ctx.Top + 1) >> 1;
    Ctx.FieldBottom = Ctx.Bottom >> 1;
    Ctx.Left = std::max(0, X - Me.HLimit - 1);
    Ctx.Right = std::min(G.Width - 16, X + Me.HLimit);
    if (S.Intra)
      C.IntraCost += Mb.Mad[A];
    const int32_t T = Interlaced ? searchFieldMacroblock(Ctx, Kind, S.Records, S.Costs, A, Mb.Mad[A], X, Y)
                                 : searchFrameMacroblock(Ctx, Kind, S.Records, S.Costs, A, Mb.Mad[A], X, Y);
    if (S.Decide)
      decideMacroblock(G, S, Interlaced, A, T, C);
  };

  // Tiles of 4x4 macroblocks; the last column and row take what is left.
  const int32_t Tx = std::max(1, (G.Width / 4) / 16), Ty = std::max(1, (G.Height / 4) / 16);
  const int32_t LastW = G.MbCols - 4 * (Tx - 1), LastH = G.MbRows - 4 * (Ty - 1);
  for (int32_t TileRow = 0; TileRow < Ty; ++TileRow) {
    const bool Rightward = TileRow % 2 == 0;
    const int32_t H = TileRow == Ty - 1 ? LastH : 4;
    for (int32_t K = 0; K < Tx; ++K) {
      const int32_t TileCol = Rightward ? K : Tx - 1 - K;
      const int32_t W = TileCol == Tx - 1 ? LastW : 4;
      if (Me.TileSearch) {
        // The offset of this tile, carried from the previous search of the
        // same run unless the syntax keeps every search on its own.
        const int32_t X = 16 * TileCol, Y = 16 * TileRow;
        int32_t *Offset = Me.TileOffsets.data() + 2 * (TileRow * Tx + TileCol);
        if (!Me.CarryOffset)
          Offset[0] = Offset[1] = 0;
        const TileWindow Win{std::max(0, X - Me.TileHLimit - 1), std::min(G.Width / 4 - 16, X + Me.TileHLimit),
                             std::max(0, Y - Me.TileVLimit - 1), std::min(G.Height / 4 - 16, Y + Me.TileVLimit)};
        searchTileOffset(Me.Reduced[size_t((*S.Ref)[kPwSlot])], Me.Reduced[size_t(P[kPwSlot])], Win,
                         G.SearchRange[0], G.SearchRange[1], X, Y, Offset, G.Dsp.Sad16, G.Dsp.Sad8,
                         G.Dsp.Sad8Triple);
        Centre[0] = 4 * Offset[0];
        Centre[1] = (Interlaced ? 2 : 4) * Offset[1];
      }
      // Searches run one macroblock behind the order, so that each
      // macroblock is prefetched while the one before it is searched.
      int32_t Behind[2] = {-1, 0};
      MeCategory BehindKind = MeCategory::First;
      forEachInTile(4 * TileRow, 4 * TileCol, H, W, Rightward, [&](int32_t R, int32_t C, MeCategory Kind) {
        prefetchMacroblock(Ctx, 16 * C, 16 * R);
        if (Behind[0] >= 0)
          Visit(Behind[0], Behind[1], BehindKind);
        Behind[0] = R;
        Behind[1] = C;
        BehindKind = Kind;
      });
      Visit(Behind[0], Behind[1], BehindKind);
    }
  }
  storeCounters(*S.Pic, C, S.Intra, S.Decide);
}

// The intra cost of every macroblock (plus one), taken when the picture
// arrives: it has just been read through for its reduced copies and is still
// in the cache, where the searches (which reach a B-picture only when its
// later anchor arrives) would wait on it again.
static void intraCosts(Gv &G, const PicParam &P, MbParam &Mb) {
  const uint8_t *Y = lumaOf(G, P);
  for (int32_t A = 0; A < G.MbCount; ++A) {
    const int32_t Row = A / G.MbCols, Col = A % G.MbCols;
    Mb.Mad[A] = G.Dsp.IntraCost(Y + ptrdiff_t(16 * Row) * G.LumaStride + 16 * Col, G.LumaStride) + 1;
  }
}

// Anchors coded without prediction: intra costs only.
static void intraAnchor(Gv &G, PicParam &P, MbParam &Mb) {
  Counters C;
  for (int32_t A = 0; A < G.MbCount; ++A) {
    Mb.Ad[A] = Mb.Mad[A];
    Mb.MbType[A] = kMbIntra;
    Mb.MotionType[A] = 0;
    C.IntraCost += Mb.Mad[A];
    C.PredCost += Mb.Ad[A];
    ++C.IntraCount;
  }
  C.IntraIntraCost = C.IntraCost;
  storeCounters(P, C, true, true);
}

void stageMotion(Gv &G, int32_t Index) {
  PicParam &P = G.Pic[Index];
  MbParam &Mb = G.Mb[Index];
  MotionState &Me = G.Me;
  if (G.IntraOnly) {
    intraOnlyPicture(G, P, Mb);
    return;
  }
  buildHalfWidth(G, P);
  buildReduced(G, P);
  intraCosts(G, P, Mb);
  const int32_t D = P[kPwDisplay];
  if (P[kPwType] == kTypeB) {
    Me.PendingB.push_back(D);
    return;
  }
  PicParam *Previous = Me.LastAnchor >= 0 ? &G.picOfDisplay(Me.LastAnchor) : nullptr;
  const int32_t A0 = Previous ? Me.LastAnchor : 0;
  const PicParam &Earlier = Previous ? *Previous : P;

  // The B-pictures between the two anchors; repeated ones are coded as
  // copies and need no search.
  int32_t Queued = 0;
  for (int32_t B : Me.PendingB) {
    PicParam &Q = G.picOfDisplay(B);
    if (Q.repeated())
      zeroVectorPicture(G, Q, G.Mb[B % G.R], lumaOf(G, Earlier), lumaOf(G, P));
    else
      Me.PendingB[size_t(Queued++)] = B;
  }
  if (Me.RecFor.size() < size_t(Queued) + 1) {
    Me.RecFor.resize(size_t(Queued) + 1, std::vector<int32_t>(kRecordWords * size_t(G.MbCount), 0));
    Me.CostFor.resize(size_t(Queued) + 1, std::vector<int32_t>(kCostWords * size_t(G.MbCount), 0));
  }

  // Forward searches against the earlier anchor, nearest first, the anchor
  // last: each tile's offset follows the motion from picture to picture.
  std::fill(Me.TileOffsets.begin(), Me.TileOffsets.end(), 0);
  for (int32_t I = 0; I < Queued; ++I) {
    const int32_t B = Me.PendingB[size_t(I)];
    PicParam &Q = G.picOfDisplay(B);
    setFCodes(G, Q, 0, B - A0);
    setFCodes(G, Q, 1, Queued - I);
    searchPicture(G, {&Q, &G.Mb[B % G.R], &Earlier, Me.RecFor[size_t(I)].data(), Me.CostFor[size_t(I)].data(),
                      nullptr, nullptr, kTypeB, false, true, I + 1});
  }
  setFCodes(G, P, 0, D - A0);
  P[kPwFCode + 2] = P[kPwFCode + 3] = 15;
  if (P[kPwType] == kTypeI || !Previous) {
    intraAnchor(G, P, Mb);
    for (int I = 0; I < 4; ++I)
      P[kPwFCode + I] = 15;
  } else {
    int32_t *Rec = Me.RecFor[size_t(Queued)].data(), *Cost = Me.CostFor[size_t(Queued)].data();
    searchPicture(G, {&P, &Mb, &Earlier, Rec, Cost, Rec, Cost, kTypeP, true, true, G.M});
  }

  // Backward searches against this anchor, nearest first, and the final
  // decisions of the B-pictures.
  std::fill(Me.TileOffsets.begin(), Me.TileOffsets.end(), 0);
  for (int32_t I = Queued - 1; I >= 0; --I) {
    const int32_t B = Me.PendingB[size_t(I)];
    searchPicture(G, {&G.picOfDisplay(B), &G.Mb[B % G.R], &P, Me.RecBak.data(), Me.CostBak.data(),
                      Me.RecFor[size_t(I)].data(), Me.CostFor[size_t(I)].data(), kTypeB, true, false, I + 1});
  }
  Me.PendingB.clear();
  Me.LastAnchor = D;
}

}  // namespace mvenc
