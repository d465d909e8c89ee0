// Rate control: a budget planned over the GOPs ahead, a target per picture,
// a virtual-buffer quantiser controller per macroblock and the VBV model.
#include <algorithm>
#include <cmath>

#include "codec/common/mpeg12_tables.h"
#include "codec/mvenc/context.h"
#include "codec/mvenc/stages.h"

namespace mvenc {

namespace {
// One row of controller constants per band of M. initRateControl takes the first row whose bound
// exceeds M, so the rows must stay in ascending order of Below.
struct ClassRow {
  double Below;  // m below this value
  // Lowest quantiser code allowed in the band: startCode and macroblockQuantiser both clamp to it,
  // and stageVbvUpdate holds its quantiser estimates above it.
  int32_t Class;
  // KI and KP weigh intra and predicted cost in the plan. A larger Divisor gives a smaller Rr and
  // so a stronger reaction to bit deviations. A larger Spread evens out the macroblock weights.
  double KI, KP, Divisor, ReserveAdd, Spread;
};
// By the bit rate per square root of the macroblock count.
const ClassRow kClassRows[] = {
    {16000, 6, 1.25, 0.8, 60000, 0.12, 3.0},   {32000, 4, 1.2, 1.2, 40000, 0.17, 2.0},
    {64000, 3, 1.2, 1.2, 31000, 0.2, 1.2},     {128000, 2, 1.2, 1.4, 25000, 0.18, 0.45},
    {256000, 2, 1.3, 1.5, 20000, 0.16, 0.25},  {1e300, 1, 1.1, 1.25, 16000, 0.2, 0.25},
};
}  // namespace

// The second addition of R folds negative numbers into the ring: with R = 10, I = -1 gives slot 9.
static GopParam &gopAt(Gv &G, int32_t I) { return G.Gop[((I % G.R) + G.R) % G.R]; }

// Unlike codedPicture, this does not check that the slot still holds CodingNo, so the caller must
// ask for a picture that is in the ring.
static PicParam &picOfCoding(Gv &G, int32_t CodingNo) { return G.Pic[G.MoIndex[CodingNo % G.R]]; }

void initRateControl(Gv &G) {
  RateControl &Rc = G.Rc;
  Rc = RateControl{};
  const double Mbs = G.MbCount;
  // Small search ranges enlarge the reserve: 4 and 2 give D = 10 and E = 6, so F = 0.05 + 0.05 and
  // T = 0.2. The clamp keeps T within 0.1 to 0.2.
  int32_t D = std::clamp(14 - G.SearchRange[2], 0, 10);
  int32_t E = std::max(8 - G.SearchRange[3], 0);
  double F = std::clamp(D / 200.0 + E / 120.0, 0.0, 0.1);
  double T = F + 0.1;
  double M = G.BitRate / std::sqrt(Mbs);
  const ClassRow *Row = kClassRows;
  // The 1e300 bound of the last row ends this search for every finite M. 4,000,000 bit/s with 1620
  // macroblocks gives M of about 99,400 and so the 128000 row.
  while (M >= Row->Below)
    ++Row;
  Rc.Class = Row->Class;
  Rc.KI = Row->KI;
  Rc.KP = Row->KP;
  Rc.ReserveFrac = T + Row->ReserveAdd;
  Rc.Spread = Row->Spread;
  // True only for the last row. It makes a P-picture that falls back to the coarsest quantiser
  // forget its cost history in nonIntraSide.
  Rc.DropPHistory = Row->Below > 1e299;
  Rc.S = std::sqrt(Mbs) / Row->Divisor;
  // Scale between virtual-buffer bits and quantisers: a quantiser q corresponds to sqrt(q) * Rr /
  // 62 bits, which macroblockQuantiser inverts.
  Rc.Rr = 62.0 * G.BitRate * Rc.S;
  // Starting models in quantiser times bits per macroblock. They serve until coded pictures
  // replace them in stageVbvUpdate.
  Rc.CI = 2000;
  Rc.CP = 900;
  Rc.CB = 800;
  const mpeg12::FrameRate &Fr = mpeg12::kFrameRates[G.FrameRateCode];
  Rc.Dividend = Fr.Numerator;
  Rc.Divisor = Fr.Denominator;
  Rc.ExactRate = double(Fr.Numerator) / double(Fr.Denominator);
  // Whole bits supplied per picture, truncated. 4,000,000 bit/s at 30000/1001 gives 133466 with
  // Rem = 20000, the bits that stageVbvUpdate hands out over 30000 pictures.
  Rc.Bpp = int64_t(G.BitRate) * Rc.Divisor / Rc.Dividend;
  Rc.BppD = double(G.BitRate) * double(Rc.Divisor) / double(Rc.Dividend);
  Rc.Rem = Rc.Divisor * G.BitRate - Rc.Dividend * Rc.Bpp;
  Rc.Carry = 0;
  Rc.H = 160;
  if (G.TargetVbvDelay < 1 || G.TargetVbvDelay > 65534)
    G.TargetVbvDelay = 65534;
  Rc.Fmax = G.MaxVbvFullness;
  Rc.F = G.StartVbvFullness;
  // Highest fullness allowed right after a picture is removed. One more picture's supply and a
  // margin of 256 bits must still fit under the smaller of the buffer size and the fullness that
  // TargetVbvDelay, in 1/90000 s, stands for.
  Rc.U = std::min<int64_t>(Rc.Fmax, int64_t(double(G.TargetVbvDelay) * G.BitRate / 90000)) - Rc.Bpp - 256;
  Rc.Lmin = 256;
  // Sixteen bits per macroblock, but never more than one picture's supply. Fullness below this
  // makes macroblockQuantiser turn to repeating.
  Rc.MinBits = std::min<int64_t>(16LL * G.MbCount, Rc.Bpp);
  Rc.Half = Rc.Fmax / 2;
  G.Bits.Pending = 0;
  Rc.PictureBits = 0;
  G.FirstPictureSeen = false;
  Rc.GopRc = 0;
  Rc.Level.assign(size_t(G.R) + 1, 0);
  Rc.Target.assign(size_t(G.R) + 1, 0);
  Rc.Minimum.assign(size_t(G.R) + 1, 0);
  Rc.Repeat.assign(size_t(G.R) + 1, 0);
}

// --- GOP complexities and overheads --------------------------------------

static int64_t weightedCost(const Gv &G, const PicParam &P) {
  switch (P[kPwType]) {
  case kTypeI:
    return int64_t(G.Rc.KI * P[kPwIntraCost]);
  case kTypeP:
    return int64_t(G.Rc.KP * P[kPwPredCost]);
  default:
    return P[kPwPredCost];
  }
}

// The picture that has coding number C, or null while no picture has it yet
// (or its ring slot went to a later picture). A GOP record's range is in
// coding numbers.
static const PicParam *codedPicture(const Gv &G, int32_t C) {
  // A negative C would give a negative remainder and index before the ring.
  if (C < 0)
    return nullptr;
  const PicParam &P = G.Pic[G.MoIndex[C % G.R]];
  return P[kPwCodingNo] == C ? &P : nullptr;
}

// A GOP that the bookkeeping stage has not summed yet: the weighted costs of
// the pictures it has passed, in coding order.
int64_t gopComplexity(Gv &G, const GopParam &Rec) {
  if (Rec.iComplexity > 0)
    return Rec.iComplexity;
  // If End lies before iFirst, the loop is empty and the sum 0; planGops raises its totals to at
  // least 1 before dividing by them.
  const int32_t End = G.GopLast5 < Rec.iLast ? G.GopLast5 : gopAt(G, G.GopCur).iLast;
  int64_t Sum = 0;
  for (int32_t C = Rec.iFirst; C <= End; ++C)
    if (const PicParam *P = codedPicture(G, C))
      Sum += weightedCost(G, *P);
  return Sum;
}

static int64_t gopOverhead(Gv &G, const GopParam &Rec) {
  // A stored overhead wins, and a GOP not yet fully passed reports its stored value even when that
  // is 0.
  if (Rec.iOverhead > 0 || G.GopLast5 < Rec.iLast)
    return Rec.iOverhead;
  const PicParam *P = codedPicture(G, gopAt(G, G.GopCur).iLast);
  if (!P)
    return Rec.iOverhead;
  return int64_t(G.MbCount) * (63 * (*P)[kPwIntraCount] + 6 * (*P)[kPwOneWayCount] + 8 * (*P)[kPwTwoWayCount]);
}

// Estimates a complete GOP from the pictures known so far, for planGops to repeat over the GOPs it
// cannot see yet. Pictures missing from the ring are skipped.
static int64_t fullGopComplexity(Gv &G, const GopParam &Rec) {
  int64_t B = 0, PI = 0, PP = 0;
  for (int32_t C = Rec.iFirst; C <= Rec.iLast; ++C) {
    const PicParam *P = codedPicture(G, C);
    if (!P)
      continue;
    if ((*P)[kPwType] == kTypeB) {
      // A halving average in which later pictures count more: costs 100 and 200 give 50, then 125.
      B = (B + (*P)[kPwPredCost]) / 2;
    } else if ((*P)[kPwType] == kTypeP) {
      // The latest P-picture's intra cost stands for the cost of the GOP's I-picture.
      PI = (*P)[kPwIntraCost];
      PP = (PP + (*P)[kPwPredCost]) / 2;
    }
  }
  // P-pictures per GOP. N = 12 and M = 3 give E = 3, leaving 8 B-pictures beside the one
  // I-picture.
  int64_t E = G.N / G.M - 1;
  return int64_t(double(B) * double(G.N - E - 1) + double(int64_t(double(PI) * G.Rc.KI)) +
                 double(PP) * double(E) * G.Rc.KP);
}

// Per macroblock 63 bits in the I-picture, 6 in each P and 8 in each B, summed in closed form. N =
// 12 and M = 3 give 63 + 18 + 64 = 145, the same as 96 - 8 + 57.
static int64_t fullGopOverhead(const Gv &G) {
  return int64_t(8 * G.N - 2 * (G.N / G.M) + 57) * G.MbCount;
}

// --- planning --------------------------------------------------------------

static void planGops(Gv &G) {
  RateControl &Rc = G.Rc;
  const int64_t Bpp = Rc.Bpp, F = Rc.F;
  int64_t X = 0, O = 0, Pn = 0, X1 = 0;
  for (int32_t J = 0; J < G.GopsAhead; ++J) {
    const GopParam &Rec = gopAt(G, Rc.GopRc + J);
    int64_t Cx = gopComplexity(G, Rec);
    X += Cx;
    O += gopOverhead(G, Rec);
    Pn += Rec.iLast - Rec.iFirst + 1;
    if (J == 0)
      X1 = Cx;
    // The walk ends at such a GOP, which then stands for all those left: with GopsAhead = 4 and J
    // = 1, two full GOPs are added.
    if (Rec.iKind == 5) {
      int64_t Remaining = G.GopsAhead - 1 - J;
      X += Remaining * fullGopComplexity(G, Rec);
      O += Remaining * fullGopOverhead(G);
      Pn += Remaining * G.N;
      break;
    }
  }
  // X, X1 and Pn are divisors below, so none may be 0.
  X = std::max<int64_t>(X, 1);
  X1 = std::max<int64_t>(X1, 1);
  Pn = std::max<int64_t>(Pn, 1);
  Rc.X = X;
  Rc.O = O;
  Rc.Pn = Pn;

  // The overhead comes off first, then a fraction is held back and returned evenly as Base, so
  // cheap pictures get something too. A budget of 1,000,000 with fraction 0.3 over 12 pictures
  // leaves 700,000 to share by complexity and a Base of 25,000.
  int64_t Budget = Pn * Bpp + Rc.Carry - O;
  int64_t Reserve = int64_t(double(Budget) * Rc.ReserveFrac);
  Budget -= Reserve;
  int64_t Base = Reserve / Pn;

  const GopParam &Gop = gopAt(G, Rc.GopRc);
  const int32_t First = Gop.iFirst;
  const int32_t N = std::min(Gop.iLast - First, G.R - 1);
  auto Pic = [&](int32_t I) -> PicParam & { return picOfCoding(G, First + I); };

  // With at most one bit per macroblock left, complexity is ignored: each picture gets its
  // overhead and a token share of 1.
  if (Budget <= int64_t(G.MbCount) * Pn) {
    for (int32_t I = 0; I <= N; ++I) {
      Rc.Minimum[I] = Rc.Target[I] = Pic(I)[kPwOverhead];
      Rc.Repeat[I] = Pic(I).repeated();
      Pic(I)[kPwShare] = 1;
    }
    return;
  }
  for (int32_t I = 0; I <= N; ++I) {
    PicParam &P = Pic(I);
    Rc.Repeat[I] = P.repeated();
    Rc.Minimum[I] = P[kPwOverhead];
    if (Rc.Repeat[I]) {
      Rc.Target[I] = P[kPwOverhead];
      continue;
    }
    // These must be the weights of weightedCost, because X is the sum of costs weighted that way.
    double W = P[kPwType] == kTypeI   ? P[kPwIntraCost] * Rc.KI
               : P[kPwType] == kTypeP ? P[kPwPredCost] * Rc.KP
                                      : double(P[kPwPredCost]);
    Rc.Target[I] = Base + P[kPwOverhead] + int64_t(W * double(Budget) / double(X));
  }
  // Targets into buffer levels after each picture.
  std::vector<int64_t> &L = Rc.Level;
  for (int32_t I = 0; I <= N; ++I)
    L[I] = (I == 0 ? F : L[I - 1] + Bpp) - Rc.Target[I];
  // If the GOP would end below half the buffer, the levels are raised. Sum accumulates, so each
  // coded picture gives up bits in proportion to its cost, while a repeated one just keeps the
  // raise gathered before it.
  int64_t Lift = Rc.Half - (Bpp + L[N]);
  if (Lift > 0) {
    int64_t Sum = 0;
    for (int32_t I = 0; I <= N; ++I) {
      const PicParam &P = Pic(I);
      if (!Rc.Repeat[I])
        Sum += int64_t(double(P[kPwType] == kTypeI ? P[kPwIntraCost] : P[kPwPredCost]) * double(Lift) / double(X1));
      L[I] += Sum;
    }
  }
  // Backwards, so a cut to a late level also lowers all earlier ones and the surplus is spent by
  // picture 0. With U = 1000, Bpp = 100 and levels 880 and 940, the second falls to 900 and the
  // first to 840; the second target stays 40.
  int64_t Acc = 0;
  for (int32_t I = N; I >= 0; --I) {
    int64_t Excess = std::max<int64_t>(Bpp + L[I] - Acc - Rc.U, 0);
    Acc += Excess;
    L[I] -= Acc;
  }
  // Finds the lowest level at or below 0, the first one on a tie; -1 means the plan needs no
  // compression.
  int32_t Low = -1;
  for (int32_t I = 0; I <= N; ++I)
    if (L[I] <= 0 && (Low < 0 || L[I] < L[Low]))
      Low = I;
  int32_t K = N;
  while (K > 0 && Rc.Repeat[K])
    --K;
  int64_t End = std::max(L[K], Bpp + Rc.Lmin);
  // Planned change in fullness from the GOP's start to the next one's. Repeated pictures at the
  // end take nothing from the levels, so each adds a whole Bpp.
  int64_t Rise = (N - K + 1) * Bpp + End - F;
  // Returns F - Bpp for picture 0, so that adding Bpp gives F, the fullness with nothing spent
  // yet.
  auto Previous = [&](int32_t I) { return I == 0 ? F - Bpp : L[I - 1]; };
  if (Low >= 0) {
    int64_t Mid = F + (Low * Rise) / (N + 1);
    // Pulls the levels toward the straight line from F to F + Rise until the lowest clears
    // MinBits. With Mid = 500, MinBits = 100 and a lowest level of -300, Ratio is 0.49 and the
    // level becomes 500 - 392 = 108.
    double Ratio = (double(Mid - Rc.MinBits) / double(Mid - L[Low])) * 0.98;
    // The order must ascend, since a repeated picture builds on the level just rewritten before
    // it. The last level is left alone.
    for (int32_t I = 0; I < N; ++I) {
      if (Rc.Repeat[I]) {
        L[I] = Previous(I) + Bpp;
      } else if (Ratio > 0) {
        int64_t Line = F + (I * Rise) / (N + 1);
        L[I] = Line - int64_t(double(Line - L[I]) * Ratio);
      } else if (L[I] < Rc.MinBits) {
        L[I] = Rc.MinBits;
      }
    }
  }
  // Turns the adjusted levels back into targets, the inverse of the step that built them.
  for (int32_t I = N; I >= 1; --I)
    Rc.Target[I] = Bpp + L[I - 1] - L[I];
  Rc.Target[0] = F - L[0];

  int64_t Total = Reserve + Budget;
  if (Total <= 0)
    Total = 1;
  // Replaces the first GOP's complexity with one in proportion to the bits the levels now spend,
  // (N + 1) * Bpp - Rise, so that shares and targets agree.
  Rc.X = X - X1 + int64_t(double(X) * double((N + 1) * Bpp - Rise) / double(Total));
  int64_t Xr = Rc.X;
  for (int32_t I = 0; I <= N; ++I) {
    PicParam &P = Pic(I);
    if (Rc.Repeat[I]) {
      P[kPwShare] = 1;
      continue;
    }
    // Share and D leave Xr and Total together, which keeps their ratio steady and carries rounding
    // forward. Xr = 1000, Total = 500 and D = 100 give a share of 200, leaving 800 and 400.
    int64_t D = Rc.Target[I] - Rc.Minimum[I];
    int64_t Share = Total > 0 ? int64_t(double(Xr) * double(D) / double(Total)) : 0;
    P[kPwShare] = int32_t(std::clamp<int64_t>(Share, INT32_MIN, INT32_MAX));
    Xr -= Share;
    Total -= D;
  }
}

// --- stage 7 ----------------------------------------------------------------

static int32_t startCode(const Gv &G, double Q) {
  // Q runs to 62, twice the linear code: 62 gives 31 and 9 gives 4.
  int32_t Code = G.QScaleType ? nonLinearCode(int32_t(Q)) : int32_t(Q) / 2;
  return std::clamp(Code, G.Rc.Class, 31);
}

// With no bits to divide by, the answer is 62, the coarsest quantiser.
static int64_t ceilDiv(double A, double B) { return B > 0 ? int64_t(std::ceil(A / B)) : 62; }

// The non-intra side of a P- or B-picture: its share of the target, its
// weights, the model update and the starting level of its virtual buffer.
static double nonIntraSide(Gv &G, const PicParam &P, int32_t MN, int64_t MinimumBits, double &Model,
                           int64_t &Avg, double &V, bool KeepHistoryInFallback) {
  RateControl &Rc = G.Rc;
  const MbParam &Mb = G.Mb[G.MoIndex[P[kPwCodingNo] % G.R]];
  // Without predicted macroblocks, the target, the model and the virtual buffer are all left
  // untouched.
  if (MN == 0)
    return 0;
  const int64_t W63 = P[kPwPredPredCost];
  if (MN < Rc.TN) {
    Rc.InterWeights = Mb.Ad;
    // AvgN is added to each macroblock's own weight, and WN is the total against which
    // macroblockQuantiser measures its running sum.
    Rc.AvgN = std::max<int64_t>(1, int64_t(double(W63) * Rc.Spread / MN));
    Rc.WN = Rc.AvgN * MN + W63;
    // Rescales the model by the change in cost per macroblock since the last such picture. This
    // must come before Avg is overwritten; an Avg of 0 means no history.
    if (Avg != 0)
      Model = Model * double(W63 + 31) / double(Avg * MN);
    Avg = W63 / MN + 31;
    // Taken from the share alone, before the minimum bits join TN. MN = 1500, Model = 900 and TN =
    // 150,000 give 9.
    int64_t Q = ceilDiv(double(MN) * Model, double(Rc.TN));
    Rc.TN += MinimumBits;
    V = std::sqrt(double(Q)) * Rc.Rr / 62.0;
    return double(Q);
  }
  // The share is at most one bit per macroblock, so only the minimum is granted and the quantiser
  // starts at 62.
  Rc.TN = MinimumBits;
  Rc.InterWeights = Mb.Ad;
  Rc.AvgN = std::max<int64_t>(1, W63 / MN);
  Rc.WN = Rc.AvgN * MN + W63;
  Avg = KeepHistoryInFallback ? W63 / MN + 31 : 0;
  V = double(MinimumBits) + std::sqrt(62.0) * Rc.Rr / 62.0;
  return 62;
}

static void updateAvgIntraFallback(Gv &G, const PicParam &P) {
  RateControl &Rc = G.Rc;
  int64_t PerMb = P[kPwIntraCost] / G.MbCount;
  Rc.AvgI = Rc.AvgI == 0 ? PerMb : (Rc.AvgI + PerMb) / 2;
  // Keeps AvgI above 0, which would read as no history; an average of 20 becomes 31.
  if (Rc.AvgI < 32)
    Rc.AvgI = 31;
}

// The intra side of a P- or B-picture. Returns the starting q.
static double intraSide(Gv &G, PicParam &P, int32_t MI) {
  RateControl &Rc = G.Rc;
  const MbParam &Mb = G.Mb[G.MoIndex[P[kPwCodingNo] % G.R]];
  const int64_t W62 = P[kPwIntraIntraCost];
  if (MI < 1)
    return 0;
  if (MI < Rc.TI) {
    Rc.IntraWeights = Mb.Mad;
    Rc.AvgW = std::max<int64_t>(1, int64_t(double(W62) * Rc.Spread / MI));
    Rc.Wtot = MI * Rc.AvgW + W62;
    if (Rc.AvgI == 0)
      Rc.AvgI = P[kPwIntraCost] / G.MbCount;
    // MI = 100, CI = 2000 and TI = 20,000 give 10; the 63 bits per macroblock are added to TI only
    // afterwards.
    int64_t Q = ceilDiv(double(MI) * Rc.CI, double(Rc.TI));
    Rc.TI += int64_t(MI) * 63;
    Rc.VI = std::sqrt(double(Q)) * Rc.Rr / 62.0;
    return double(Q);
  }
  // The intra share cannot pay for its macroblocks, so they take the coarsest
  // quantiser. The predicted macroblocks keep their own share: zeroing it
  // here, too, would code a whole picture at the coarsest quantiser because
  // of one cheap intra macroblock (an intra cost of 1 makes TI 0).
  Rc.TI = int64_t(MI) * 63;
  Rc.IntraWeights = Mb.Mad;
  Rc.AvgW = std::max<int64_t>(1, W62 / MI);
  Rc.Wtot = MI * Rc.AvgW + W62;
  updateAvgIntraFallback(G, P);
  Rc.VI = double(MI) * 63 + std::sqrt(62.0) * Rc.Rr / 62.0;
  return 62;
}

// Rules shared by P- and B-pictures.
static double predictedPictureTargets(Gv &G, PicParam &P, bool BPicture) {
  RateControl &Rc = G.Rc;
  const int32_t MB = G.MbCount;
  const int32_t MI = P[kPwIntraCount], MN = MB - MI;
  const int64_t W62 = P[kPwIntraIntraCost], W63 = P[kPwPredPredCost];
  // Splits T by cost: 1000 intra against 3000 predicted gives TI a quarter. TN is the remainder,
  // so rounding loses no bit, and with no cost at all it gets everything.
  Rc.TI = (W62 + W63) > 0 ? int64_t(double(W62) * double(Rc.T) / double(W63 + W62)) : 0;
  Rc.TN = Rc.T - Rc.TI;
  double Q = intraSide(G, P, MI);
  int64_t NonIntraMinimum = BPicture ? 6LL * P[kPwOneWayCount] + 8LL * P[kPwTwoWayCount] : 6LL * MN;
  double QN = BPicture ? nonIntraSide(G, P, MN, NonIntraMinimum, Rc.CB, Rc.AvgB, Rc.VB, true)
                       : nonIntraSide(G, P, MN, NonIntraMinimum, Rc.CP, Rc.AvgP, Rc.VP, !Rc.DropPHistory);
  // The predicted side decides the starting quantiser whenever it has a macroblock; the intra one
  // counts only in an all-intra picture.
  if (MN > 0)
    Q = QN;
  // Summed again because both sides have added their minimum bits or replaced their shares.
  Rc.T = Rc.TI + Rc.TN;
  return Q;
}

// Sets the target, the weights and the starting buffers that macroblockQuantiser then works from.
// stageVbvUpdate must have settled the previous picture first, since F, Carry and the models are
// read here.
void stagePreparePicture(Gv &G, int32_t Index) {
  RateControl &Rc = G.Rc;
  PicParam &P = G.Pic[G.MoIndex[Index]];
  const int32_t C = P[kPwCodingNo];
  const int32_t MB = G.MbCount;
  const int64_t Bpp = Rc.Bpp;

  // RMin is what must be spent to bring the fullness down to U, and RMax what can be spent while
  // keeping Lmin + H.
  const int64_t RMin = std::max<int64_t>(1, Rc.F - Rc.U);
  const int64_t RMax = std::max(RMin, Rc.F - (Rc.Lmin + Rc.H));
  // A new plan is made only at the first picture of a GOP; later pictures draw on the X, O and Pn
  // left over.
  if (C == gopAt(G, Rc.GopRc).iFirst)
    planGops(G);

  P[kPwCarry] = int32_t(std::clamp<int64_t>(Rc.Carry, INT32_MIN, INT32_MAX));
  int64_t Avail = std::max(Bpp * Rc.Pn + Rc.Carry - Rc.O, Rc.Pn);
  Rc.Pn = std::max<int64_t>(Rc.Pn - 1, 1);
  Rc.O -= P[kPwOverhead];
  // Turns the share into bits, keeping 3% back: a share of 200 out of X = 1000 with 1,000,000
  // available gives 194,000.
  int64_t T = Rc.X > 0 ? int64_t(double(P[kPwShare]) * double(Avail) * 0.97 / double(Rc.X)) : 0;
  // The min and max order the bounds, as RMax - Bpp can fall below RMin in a nearly empty buffer
  // and std::clamp needs Lo <= Hi.
  int64_t Lo = std::min(RMax - Bpp, std::min(RMin, RMax)), Hi = std::max(RMax - Bpp, std::min(RMin, RMax));
  Rc.T = std::clamp(T, Lo, Hi);

  Rc.MbIntra = Rc.MbNonIntra = 0;
  Rc.BitsIntra = Rc.BitsNonIntra = 0;
  Rc.WCountIntra = Rc.WCountNonIntra = 0;
  Rc.ExcessIntra = Rc.ExcessNonIntra = 0;
  Rc.HeaderBits = 0;
  Rc.LastMbIntra = true;
  Rc.IntraWeights = Rc.InterWeights = nullptr;
  Rc.Wtot = Rc.WN = Rc.AvgW = Rc.AvgN = 0;
  G.QSumIntra = G.QSumNonIntra = 0;
  const MbParam &Mb = G.Mb[G.MoIndex[Index]];

  double Q = 62;
  switch (P[kPwType]) {
  case kTypeI: {
    const int32_t MI = MB;
    const int64_t W62 = P[kPwIntraIntraCost];
    const int64_t PerMb = P[kPwIntraCost] / MB;
    Rc.IntraWeights = Mb.Mad;
    Rc.InterWeights = Mb.Ad;
    Rc.Emergency = false;
    if (Rc.T > MB) {
      Rc.TI = Rc.T;
      Rc.TN = 0;
      Rc.AvgW = std::max<int64_t>(1, int64_t(double(W62) * Rc.Spread / MI));
      Rc.Wtot = MI * Rc.AvgW + W62;
      if (Rc.AvgI <= 0 || PerMb * Rc.AvgI >= 3) {
        Rc.CI = 2000;
        Rc.AvgI = PerMb;
      } else {
        Rc.CI = Rc.CI * double(W62 + 31) / double(int64_t(MI) * Rc.AvgI);
        Rc.AvgI = (Rc.AvgI + PerMb) / 2;
      }
      if (Rc.AvgI < 32)
        Rc.AvgI = 31;
      // Computed before the 63 bits per macroblock are added to the target, so that overhead does
      // not make the quantiser finer.
      Q = double(ceilDiv(double(MI) * Rc.CI, double(Rc.TI)));
      Rc.TI = Rc.T = int64_t(MB) * 63 + Rc.TI;
      Rc.VI = std::sqrt(Q) * Rc.Rr / 62.0;
    } else {
      Rc.TI = int64_t(MB) * 63;
      Rc.T = 0;
      P[kPwTarget] = 0;
      Rc.AvgW = std::max<int64_t>(1, W62 / MI);
      Rc.Wtot = MI * Rc.AvgW + W62;
      updateAvgIntraFallback(G, P);
      Q = 62;
      Rc.VI = double(MB) * 63 + std::sqrt(62.0) * Rc.Rr / 62.0;
    }
    break;
  }
  case kTypeP:
    G.RepeatToggle = 0;
    // An emergency lasts until the fullness reaches twice MinBits; until then P-pictures are
    // repeated at the cost of their overhead. An I-picture ends it outright.
    if (Rc.Emergency) {
      if (Rc.F < 2 * Rc.MinBits) {
        P[kPwRepeatAfter] = 1;
        Rc.TI = 0;
        Rc.TN = Rc.T = P[kPwOverhead];
      } else {
        Rc.Emergency = false;
      }
    }
    if (P.repeated())
      Q = 31;
    else
      Q = predictedPictureTargets(G, P, false);
    break;
  default:
    if (G.RepeatDecision) {
      int Check = repeatLevelCheck(G);
      // A P-picture clears RepeatToggle and a coded B-picture sets it, so the flag chosen depends
      // on whether a B-picture has been coded since.
      if (Check == 1 || Check == 2)
        (G.RepeatToggle == 0 ? P[kPwRepeatAfter] : P[kPwRepeatBefore]) = 1;
    }
    if (Rc.Emergency)
      P[kPwRepeatAfter] = 1;
    if (P.repeated()) {
      Q = 31;
    } else {
      G.RepeatToggle = 1;
      Q = predictedPictureTargets(G, P, true);
    }
    break;
  }
  P[kPwTarget] = int32_t(std::clamp<int64_t>(Rc.T, INT32_MIN, INT32_MAX));
  // Removes this picture's share, as Pn and O were reduced above, so the next picture's share is
  // measured against what remains.
  Rc.X -= P[kPwShare];
  P[kPwStartQ] = startCode(G, Q);
}

// --- per macroblock ---------------------------------------------------------

int macroblockQuantiser(Gv &G, int Type, int32_t Bits, int32_t Address, PicParam &P) {
  // Bits are those spent since the previous call, so they are booked to the previous macroblock's
  // kind through LastMbIntra, not to Type.
  RateControl &Rc = G.Rc;
  const bool Intra = Type == kMbIntra;
  int Code;
  if (P.repeated()) {
    (Rc.LastMbIntra ? Rc.BitsIntra : Rc.BitsNonIntra) += Bits;
    Code = 31;
  } else {
    double D;
    if (Intra) {
      Rc.WCountIntra += (Rc.IntraWeights ? Rc.IntraWeights[Address] : 0) + Rc.AvgW;
      ++Rc.MbIntra;
      // At address 0 the bits so far are the picture header's. They come off T and do not count as
      // a deviation.
      if (Address == 0) {
        Rc.HeaderBits = Bits;
        Rc.T -= Bits;
        D = Rc.VI;
      } else {
        (Rc.LastMbIntra ? Rc.BitsIntra : Rc.BitsNonIntra) += Bits;
        // Bits spent minus the part of TI due for the weights passed so far. 250 of 1000 weights
        // with TI = 200,000 allow 50,000 bits, so 60,000 spent gives a deviation of 10,000.
        double Dev = double(Rc.BitsIntra) -
                     (Rc.Wtot > 0 ? double(Rc.WCountIntra) * double(Rc.TI) / double(Rc.Wtot) : 0.0);
        // An overspend beyond an eighth of the target also coarsens the other kind: a deviation of
        // 30,000 against TI = 200,000 passes on 5,000.
        Rc.ExcessIntra = std::max<int64_t>(0, int64_t(Dev) - Rc.TI / 8);
        D = double(Rc.ExcessNonIntra) + Dev + Rc.VI;
      }
    } else {
      Rc.WCountNonIntra += (Rc.InterWeights ? Rc.InterWeights[Address] : 0) + Rc.AvgN;
      ++Rc.MbNonIntra;
      const double Start = P[kPwType] == kTypeI ? Rc.VI : P[kPwType] == kTypeP ? Rc.VP : Rc.VB;
      if (Address == 0) {
        Rc.HeaderBits = Bits;
        Rc.T -= Bits;
        D = Start;
      } else {
        (Rc.LastMbIntra ? Rc.BitsIntra : Rc.BitsNonIntra) += Bits;
        double Dev = double(Rc.BitsNonIntra) -
                     (Rc.WN > 0 ? double(Rc.WCountNonIntra) * double(Rc.TN) / double(Rc.WN) : 0.0);
        Rc.ExcessNonIntra = std::max<int64_t>(0, int64_t(Dev) - Rc.TN / 8);
        D = double(Rc.ExcessIntra) + Dev + Start;
      }
    }
    // D = 3 * Rr / 62 gives X = 3.5, Q = 12.25 and linear code 6. Multiplying by the absolute
    // value keeps the sign, so an underspent buffer falls to the lowest code instead of rising
    // again.
    double X = D * 62.0 / Rc.Rr + 0.5;
    double Q = X * std::fabs(X);
    // Keeps Q within int32_t, as converting a larger double would be undefined.
    Q = std::min(Q, 1e9);
    Code = G.QScaleType ? nonLinearCode(int32_t(Q)) : int32_t((Q + 0.5) / 2);
    Code = std::clamp(Code, Rc.Class, 31);
  }
  // Budget exhausted: the rest of the picture repeats its past reference.
  const bool Check = !Intra || P[kPwType] != kTypeI;
  if (Check && Rc.F - Rc.BitsIntra - Rc.BitsNonIntra < Rc.MinBits) {
    Code = 31;
    P[kPwRepeatAfter] = 1;
    // An intra macroblock in a P- or B-picture still triggers the repeat but clears Emergency, so
    // the following pictures are not forced to repeat on its account.
    Rc.Emergency = !Intra;
  }
  // Set last, because the bookings above need the previous macroblock's kind.
  Rc.LastMbIntra = Intra;
  return Code;
}

// --- stage 9 ----------------------------------------------------------------

void checkOutputLimit(Gv &G) {
  if (G.Bits.byteCount() > G.OutputLimit)
    raiseError(MVENC_E_OUTPUT_LIMIT);
}

// Settles a finished picture: removes its bits from the buffer, adds the next supply and refits
// the models from what was really spent. It must follow the last macroblock and precede the next
// stagePreparePicture.
void stageVbvUpdate(Gv &G, int32_t Index) {
  RateControl &Rc = G.Rc;
  PicParam &P = G.Pic[G.MoIndex[Index]];
  // Spread the bits lost by truncating Bpp so that every `Dividend` pictures
  // carry exactly BitRate * Divisor bits.
  ++Rc.FracCount;
  // With Rem = 20000 and Dividend = 30000 the extra bits run 0, 1, 1, 0, 1, and so on; the last
  // picture of the cycle gets whatever is still owed.
  if (Rc.FracCount < Rc.Dividend) {
    Rc.Extra = Rc.FracCount * Rc.Rem / Rc.Dividend - Rc.FracGiven;
    Rc.FracGiven += Rc.Extra;
  } else {
    Rc.Extra = Rc.Rem - Rc.FracGiven;
    Rc.FracCount = Rc.FracGiven = 0;
  }
  Rc.F -= Rc.PictureBits;
  P[kPwBits] = int32_t(std::min<int64_t>(Rc.PictureBits, INT32_MAX));
  if (Rc.F < Rc.Lmin) {
    ++Rc.Underflows;
    // The first ten underflows raise the ordinary warning, later ones the fatal one.
    raiseWarning(G, Rc.Underflows < 11 ? MVENC_W_VBV_UNDERFLOW : MVENC_W_VBV_FATAL_UNDERFLOW);
    checkOutputLimit(G);
  }
  // A fullness above U would overflow with the next supply, so the excess is filled with zero
  // bits.
  if (Rc.F - Rc.U > 0) {
    G.Bits.putZeroBits(int(Rc.F - Rc.U + 64));
    G.Bits.alignBits();
  }
  // Bits supplied less bits used, carried into later budgets. This must precede the clearing of
  // PictureBits and Pending.
  Rc.Carry += Rc.Bpp + Rc.Extra - (G.Bits.Pending + Rc.PictureBits);
  Rc.PictureBits = 0;
  Rc.F = Rc.F - G.Bits.Pending + Rc.Bpp + Rc.Extra;
  G.Bits.Pending = 0;

  const int32_t Class = Rc.Class;
  auto Held = [Class](int64_t V) { return std::clamp<int64_t>(V, Class, 62); };
  if (P[kPwType] == kTypeI) {
    if (Rc.MbIntra > 0) {
      double Share = Rc.Wtot > 0 ? double(Rc.WCountIntra) * double(Rc.TI) / double(Rc.Wtot) : 0;
      // Corrects the average quantiser by bits spent over bits planned: 10 with 60,000 spent
      // against 50,000 gives 12, held between Class and 62.
      int64_t Qe = Share > 0 ? Held(int64_t(std::ceil(P[kPwAvgQIntra] * double(Rc.BitsIntra) / Share))) : Class;
      Rc.CI = double(Qe) * double(Rc.BitsIntra) / Rc.MbIntra;
    }
  } else {
    // The old model counts as MbCount macroblocks, so a few intra ones barely move it. CI = 1000
    // with 1620 macroblocks, of which 180 are intra with 36,000 bits at quantiser 10, gives 1100.
    if (Rc.MbIntra > 0)
      Rc.CI = (double(P[kPwAvgQIntra]) * double(Rc.BitsIntra) + Rc.CI * G.MbCount) / double(Rc.MbIntra + G.MbCount);
    if (Rc.MbNonIntra > 0) {
      double Share = Rc.WN > 0 ? double(Rc.WCountNonIntra) * double(Rc.TN) / double(Rc.WN) : 0;
      int64_t Qe =
          Share > 0 ? Held(int64_t(std::ceil(P[kPwAvgQNonIntra] * double(Rc.BitsNonIntra) / Share))) : Class;
      double Model = double(Qe) * double(Rc.BitsNonIntra) / Rc.MbNonIntra;
      (P[kPwType] == kTypeP ? Rc.CP : Rc.CB) = Model;
    }
  }
  // After the GOP's last picture in coding order, the next stagePreparePicture sees the new GOP's
  // first picture and plans again.
  if (P[kPwCodingNo] == gopAt(G, Rc.GopRc).iLast)
    Rc.GopRc = (Rc.GopRc + 1) % G.R;
}

}  // namespace mvenc
