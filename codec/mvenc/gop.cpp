// GOP records: where GOPs begin and end (stage 4, display order) and the
// per-GOP bookkeeping in coding order (stage 5).
#include <cstring>

#include "codec/mvenc/context.h"
#include "codec/mvenc/stages.h"

namespace mvenc {

// Plans GOP bounds ahead of coding in a ring of R records and corrects them as picture types
// become known. stageGopBoundary moves GopCur and settles where the current record ends;
// stageGopBookkeeping follows with GopCoded, prepares the picture that opens a record and sums the
// costs once its last one is reached. Bounds are compared with both the coding number K and the
// display index D, which for an anchor exceeds K by the number of B pictures shown before it but
// coded after it.
static GopParam &gop(Gv &G, int32_t I) { return G.Gop[((I % G.R) + G.R) % G.R]; }

static void plan(GopParam &X, int32_t First, int32_t Last) { X = {First, Last, 0, 0, 0}; }

void markAllIntra(Gv &G, uint8_t *MbTypes) { std::memset(MbTypes, kMbIntra, size_t(G.MbCount)); }

void initGopRecords(Gv &G) {
  G.GopCur = 0;
  G.GopPrev = -1;
  G.GopCoded = 0;
  G.GopLast5 = 0;
  G.Rc.GopRc = 0;
  G.Rc.SeenLast = 0;
  // With MaxN equal to N the first record ends M earlier: N = 15 and M = 3 give 0 to 12, then 13
  // to 27. Otherwise they are 0 to 15 and 16 to 30.
  const int32_t E = G.MaxN == G.N ? G.N - G.M : G.N;
  G.Gop[0] = {0, E, 1, 0, 0};
  G.Gop[1 % G.R] = {E + 1, G.N + E, 0, 0, 0};
}

static void advance(Gv &G) {
  G.GopPrev = G.GopCur;
  G.GopCur = (G.GopCur + 1) % G.R;
}

// Closes the current record at its last index and plans two more.
static void closeCurrent(Gv &G) {
  int32_t Last = gop(G, G.GopCur).iLast;
  advance(G);
  GopParam &A = gop(G, G.GopCur);
  plan(A, Last + 1, Last + G.N);
  plan(gop(G, G.GopCur + 1), Last + G.N + 1, A.iLast + G.N);
}

// A new record Q prepared after the current one replaces it or follows it:
// a short current record that was only planned merges into the one before.
static void placePrepared(Gv &G, GopParam Q, bool MarkPrevLast) {
  GopParam &Cur = gop(G, G.GopCur);
  // gop() would wrap -1 to the last slot, so a missing predecessor must be caught before the merge
  // test reads it.
  if (G.GopPrev == -1) {
    advance(G);
    gop(G, G.GopCur) = Q;
  } else if (Cur.iKind == 0 && Cur.iLast - gop(G, G.GopPrev).iFirst < G.MaxN) {
    GopParam &Prev = gop(G, G.GopPrev);
    Prev.iLast = Cur.iLast;
    if (MarkPrevLast)
      Prev.iKind = 5;
    Cur.iFirst = Q.iFirst;
    Cur.iLast = Q.iLast;
    Cur.iKind = Q.iKind;
    Cur.iComplexity = Cur.iOverhead = 0;
  } else {
    advance(G);
    gop(G, G.GopCur) = Q;
  }
  plan(gop(G, G.GopCur + 1), Q.iLast + 1, Q.iLast + G.N);
}

void stageGopBoundary(Gv &G, int32_t Index) {
  PicParam &P = G.Pic[Index];
  const int32_t K = P[kPwCodingNo], D = P[kPwDisplay];
  GopParam &Cur = gop(G, G.GopCur);
  const bool Closed = G.Closed != 0;

  if (G.IntraOnly) {
    if (Cur.iLast <= D) {
      Cur.iLast = D;
      advance(G);
      GopParam &A = gop(G, G.GopCur);
      plan(A, D + 1, D + G.N);
      plan(gop(G, G.GopCur + 1), D + G.N + 1, A.iLast + G.N);
    }
    return;
  }

  const int32_t Type = P[kPwType], Status = P[kPwStatus];
  if (Type == kTypeI) {
    if (K == Cur.iFirst) {
      if (K == D)
        P[kPwClosedGop] = 1;
      Cur.iLast = Cur.iFirst + (G.MaxN == G.N ? G.N - G.M : G.N);
      if (Cur.iKind == 0)
        Cur.iKind = 1;
      return;
    }
    // Merging is possible only while stage 5 has not reached the current record; after that the
    // record is closed as it stands.
    if (!Closed && K < Cur.iFirst + G.L && G.GopCur != G.GopCoded) {
      Cur.iLast = K - 1;
      GopParam Q = {K, Cur.iLast + G.N, 1, 0, 0};
      placePrepared(G, Q, false);
      return;
    }
    if (!Closed) {
      Cur.iLast = K - 1;
      advance(G);
      GopParam &A = gop(G, G.GopCur);
      A = {K, K - 1 + G.N, 1, 0, 0};
      plan(gop(G, G.GopCur + 1), A.iLast + 1, A.iLast + G.N);
      return;
    }
    if (Status == kStatusLast) {
      Cur.iKind = 5;
      Cur.iLast = D;
      advance(G);
      GopParam &A = gop(G, G.GopCur);
      A.iFirst = D + 1;
      A.iComplexity = A.iOverhead = 0;
      A.iLast += G.N;
      return;
    }
    if (Cur.iLast < D) {
      if (K <= Cur.iLast)
        Cur.iLast = D - Cur.iFirst < G.MaxN ? D : K - 1;
      closeCurrent(G);
    }
    return;
  }
  if (Type != kTypeP)
    return;

  if (Status != kStatusLast) {
    if (Cur.iLast < D) {
      // An anchor and its B pictures take coding numbers K to D and stay together. With iFirst 13,
      // iLast 25, MaxN 15, K 25 and D 27, the difference of 14 lets the record grow to 27; from 15
      // on it would end at K - 1.
      if (K <= Cur.iLast)
        Cur.iLast = D - Cur.iFirst < G.MaxN ? D : K - 1;
      closeCurrent(G);
    }
    return;
  }
  if (Cur.iFirst + G.MaxN <= D && Cur.iFirst < K) {
    Cur.iLast = K - 1;
    advance(G);
    GopParam &A = gop(G, G.GopCur);
    A.iKind = 5;
    A.iFirst = K;
    A.iComplexity = A.iOverhead = 0;
    A.iLast += G.N;
    return;
  }
  if (D < Cur.iFirst + G.L - 1 && G.GopCur != G.GopCoded) {
    Cur.iLast = D;
    GopParam Q = {D + 1, D + G.N, 0, 0, 0};
    placePrepared(G, Q, true);
    return;
  }
  Cur.iKind = 5;
  Cur.iLast = D;
  advance(G);
  GopParam &A = gop(G, G.GopCur);
  A.iFirst = D + 1;
  A.iComplexity = A.iOverhead = 0;
  A.iLast += G.N;
}

static int32_t overheadOf(const PicParam &P) {
  return 63 * P[kPwIntraCount] + 6 * P[kPwOneWayCount] + 8 * P[kPwTwoWayCount];
}

static void makeIntraPicture(Gv &G, PicParam &P) {
  P[kPwIntraIntraCost] = P[kPwIntraCost];
  P[kPwPredPredCost] = 0;
  // 15 is the MPEG-2 value for an f_code that is not used.
  for (int I = 0; I < 4; ++I)
    P[kPwFCode + I] = 15;
  P[kPwIntraCount] = G.MbCount;
  P[kPwOneWayCount] = P[kPwTwoWayCount] = 0;
}

void stageGopBookkeeping(Gv &G, int32_t Index) {
  const int32_t Slot = G.MoIndex[Index];
  PicParam &P = G.Pic[Slot];
  const int32_t K = P[kPwCodingNo];
  GopParam &Coded = gop(G, G.GopCoded);
  G.GopLast5 = K;
  if (P[kPwType] == kTypeI)
    makeIntraPicture(G, P);
  P[kPwOverhead] = (P[kPwRepeatBefore] && P[kPwRepeatAfter]) ? 160 : overheadOf(P);
  if (K == Coded.iFirst) {
    if (G.Format & MVENC_FORMAT_REPEAT_SEQ)
      P[kPwSeqHeader] = 1;
    P[kPwGopHeader] = 1;
    if (P[kPwType] == kTypeP) {
      P[kPwType] = kTypeI;
      markAllIntra(G, G.Mb[Slot].MbType);
      makeIntraPicture(G, P);
    }
    P[kPwOverhead] = overheadOf(P);
    return;
  }
  if (Coded.iLast <= K) {
    for (int32_t I = Coded.iFirst; I <= Coded.iLast; ++I) {
      const PicParam &Q = G.picOfDisplay(I);
      Coded.iComplexity += Q[kPwType] == kTypeI ? Q[kPwIntraCost] : Q[kPwPredCost];
      Coded.iOverhead += Q[kPwOverhead];
    }
    if (G.Captions) {
      // Caption bytes are stored in display order, but the range belongs to the picture coded
      // first. With CcLength 600 and a last position of 594, the end wraps to 0.
      PicParam &Opener = G.Pic[G.MoIndex[Coded.iFirst % G.R]];
      Opener[kPwCcStart] = G.picOfDisplay(Coded.iFirst)[kPwCcPos];
      Opener[kPwCcEnd] = (G.picOfDisplay(Coded.iLast)[kPwCcPos] + 6) % G.CcLength;
    }
    G.GopCoded = (G.GopCoded + 1) % G.R;
  }
}

}  // namespace mvenc
