// Picture types, repeated pictures, coding order, scene changes and the
// sequence-level headers ahead of a picture.
#include <algorithm>
#include <cstdlib>

#include "codec/mvenc/context.h"
#include "codec/mvenc/stages.h"

namespace mvenc {

// Extrapolates the newest level by its trend: 1.1 times the difference between the mean of entries
// 0 to 6 and that of entries 1 to 7. With 80 followed by seven 10s the means are 20 and 10, so X =
// 80 + 11 = 91. Levels up to 4 return 0 whatever the history says.
int repeatLevelCheck(const Gv &G) {
  const int32_t *H = G.LevelHistory;
  int32_t A0 = 0, A1 = 0;
  for (int I = 0; I < 7; ++I) {
    A0 += H[I];
    A1 += H[I + 1];
  }
  A0 /= 7;
  A1 /= 7;
  if (H[0] <= 4)
    return 0;
  int32_t X = H[0] + ((A0 - A1) * 11) / 10;
  return X > G.RepeatT2 ? 2 : X > G.RepeatT1 ? 1 : 0;
}

// Runs for B-pictures only. A check of 2 asks for one extra copy; otherwise a picture already
// marked as repeated gets two. The toggle puts the copies before the picture once an unrepeated
// B-picture has set it, and after it until then; the next reference picture resets it.
static void adaptiveRepeat(Gv &G, PicParam &P) {
  int Check = repeatLevelCheck(G);
  if (Check == 2) {
    P[kPwRepeatBefore] = G.RepeatToggle ? 1 : 0;
    P[kPwRepeatAfter] = G.RepeatToggle ? 0 : 1;
    return;
  }
  if (!P.repeated()) {
    G.RepeatToggle = 1;
    return;
  }
  P[kPwRepeatBefore] = G.RepeatToggle ? 2 : 0;
  P[kPwRepeatAfter] = G.RepeatToggle ? 0 : 2;
}

void stagePictureType(Gv &G, int32_t Index) {
  PicParam &P = G.Pic[Index];
  // The shift must precede the store into entry 0, and it runs for every picture so that the
  // history has no gaps when a decision is needed.
  std::copy_backward(G.LevelHistory, G.LevelHistory + 7, G.LevelHistory + 8);
  G.LevelHistory[0] = G.CurrentLevel;
  const bool Closed = G.Closed != 0;
  auto Reference = [&](int32_t Type) {
    P[kPwType] = Type;
    G.K = 1;
    G.RepeatToggle = 0;
  };
  switch (P[kPwStatus]) {
  case kStatusFirst:
    P[kPwRepeatBefore] = P[kPwRepeatAfter] = 0;
    P[kPwSeqHeader] = P[kPwGopHeader] = P[kPwClosedGop] = 1;
    G.G = 1;
    P[kPwType] = kTypeI;
    G.K = 1;
    break;
  case kStatusLast:
    // The last picture has to be a reference, because a B-picture would wait for a later one that
    // never comes.
    if (!Closed || G.G < G.N) {
      Reference(kTypeP);
      ++G.G;
      P[kPwRepeatBefore] = P[kPwRepeatAfter] = 0;
    } else {
      Reference(kTypeI);
      G.G = 1;
    }
    break;
  case kStatusOrdinary:
    if (Closed && G.G == G.N - 1) {
      Reference(kTypeP);
      ++G.G;
    } else if (!Closed || G.G < G.N) {
      ++G.G;
      if (G.K < G.M || P.repeated()) {
        P[kPwType] = kTypeB;
        ++G.K;
        if (G.RepeatDecision)
          adaptiveRepeat(G, P);
      } else {
        Reference(kTypeP);
      }
    } else {
      Reference(kTypeI);
      G.G = 1;
    }
    break;
  default:
    raiseError(MVENC_E_SC_FLAG);
  }
  // Overrides the type only after the counters have advanced, so they run as they would without
  // this option.
  if (G.IntraOnly)
    P[kPwType] = kTypeI;
}

void stageCodingOrder(Gv &G, int32_t Index) {
  PicParam &P = G.Pic[Index];
  const int32_t D = P[kPwDisplay];
  switch (P[kPwType]) {
  case kTypeI:
  case kTypeP:
    // A reference takes the first free coding number and each B-picture its display number plus 1.
    // For I0 B1 B2 P3 the numbers are 0, 2, 3, 1, so P3 is coded before the two pictures that need
    // it.
    P[kPwCodingNo] = G.NextCodingNo;
    G.MoIndex[G.NextCodingNo % G.R] = Index;
    // The B-pictures were numbered before their later reference was known; this loop fills in the
    // link they left at -1.
    for (int32_t B = D - 1; B >= G.NextCodingNo; --B)
      G.picOfDisplay(B)[kPwNextRef] = D;
    P[kPwNextRef] = -1;
    P[kPwPrevRef] = G.LastRef;
    G.LastRef = D;
    G.NextCodingNo = D + 1;
    break;
  case kTypeB:
    P[kPwCodingNo] = D + 1;
    G.MoIndex[(D + 1) % G.R] = Index;
    P[kPwNextRef] = -1;
    P[kPwPrevRef] = G.LastRef;
    break;
  case kTypeD:
    raiseError(MVENC_E_D_PICTURE);
  default:
    raiseError(MVENC_E_PICTURE_TYPE);
  }
}

void stageSceneChange(Gv &G, int32_t Index) {
  PicParam &P = G.Pic[Index];
  if (P[kPwType] == kTypeB)
    return;
  const int64_t C = P[kPwPredCost];
  const int64_t Floor = 512LL * G.MbCount;
  const int32_t D = P[kPwDisplay];
  if (D == 0) {
    std::fill(std::begin(G.SceneHistory), std::end(G.SceneHistory), 0);
    G.SceneHistoryPos = 0;
    G.SceneLast = 0;
    G.SceneRef = 512;
  }
  int32_t Result = P[kPwStatus];
  if (G.SceneDetect) {
    G.SceneHistory[G.SceneHistoryPos] = int32_t(C);
    G.SceneHistoryPos = (G.SceneHistoryPos + 1) % 3;
    int64_t Avg = (int64_t(G.SceneHistory[0]) + G.SceneHistory[1] + G.SceneHistory[2]) / 3;
    int64_t Ref = G.SceneRef;
    if (Result == kStatusFirst || Result == kStatusLast) {
      Ref = std::max(Floor, C);
      G.SceneLast = D;
    } else if (D < G.M + 1) {
      Ref = std::max(Floor, C);
      G.SceneLast = 0;
    } else if (!G.Closed && D < G.SceneLast + 1 + G.M) {
      // Too soon after a change to report another, so only the reference cost follows the picture.
      if (C > Floor)
        Ref = C;
    } else if ((C <= Floor || C <= 3 * Ref) && P[kPwIntraCount] < (7 * G.MbCount) / 10) {
      if (C > Floor)
        Ref = C;
      if (std::llabs(C - Avg) < C / 10)
        Ref = std::max(Floor, Avg);
    } else {
      G.SceneLast = D;
      Result = kStatusSceneChange;
      if (std::llabs(C - Avg) < C / 10)
        Ref = Avg;
    }
    G.SceneRef = int32_t(std::min<int64_t>(Ref, INT32_MAX));
  }
  P[kPwStatus] = Result;
  if (Result == kStatusSceneChange) {
    P[kPwType] = kTypeI;
    for (int I = 0; I < 4; ++I)
      P[kPwFCode + I] = 15;
    markAllIntra(G, G.Mb[Index].MbType);
  }
}

void stageBeforeCoding(Gv &G, int32_t Index) {
  PicParam &P = G.Pic[G.MoIndex[Index]];
  if (P[kPwType] == kTypeI || P[kPwType] == kTypeP) {
    P[kPwRecon] = G.RefToggle;
    G.RefToggle ^= 1;
    // Equals the number of B-pictures coded after this reference and shown before it: display 3
    // with coding number 1 gives 2. Each one counts it down, and stageFinish acts on zero.
    G.BCount = P[kPwDisplay] - P[kPwCodingNo];
  } else {
    P[kPwRecon] = 2;
    --G.BCount;
  }
  if (!P[kPwSeqHeader])
    return;
  if (G.mpeg1()) {
    putSequenceHeaderMpeg1(G);
    return;
  }
  putSequenceHeader(G);
  putSequenceExtension(G);
  if (G.DisplayExtension)
    putExtensionAndUserData(G, 0);
}

}  // namespace mvenc
