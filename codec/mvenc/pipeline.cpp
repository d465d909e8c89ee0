// The stage pipeline: each picture passes eleven stages, each with a fixed
// delay, so that the later stages see enough of the future.
#include <algorithm>
#include <cstring>

#include "codec/mvenc/context.h"
#include "codec/mvenc/stages.h"

namespace mvenc {

using StageFunction = void (*)(Gv &, int32_t);

// The order must match the delays in buildStageTable, and stages with equal delay depend on it,
// since each uses what the ones before it stored.
static const StageFunction kStages[kNumStages] = {
    stagePictureType,    stageCodingOrder,   stageMotion,          stageSceneChange,
    stageGopBoundary,    stageGopBookkeeping, stageBeforeCoding,   stagePreparePicture,
    stageEncodePicture,  stageVbvUpdate,     stageFinish,
};

void buildStageTable(Gv &G) {
  const int32_t A = G.L + G.M + 6;
  const int32_t C = std::max(G.M, 3) + 3 * G.M;
  // The late stages trail the input by C less than the ring length, so a picture is coded before
  // feedPicture reuses its entry. M = 3 gives C = 3 + 9 = 12.
  const int32_t Late = G.R - C;
  const int32_t Delays[kNumStages] = {0, 0, 0, 6, 6, A, Late, Late, Late, Late, Late};
  std::copy(std::begin(Delays), std::end(Delays), G.Delay);
  G.StageTableBuilt = true;
}

// Fills the entry for the current input count but leaves the count alone; tick advances it, so
// each feed needs one tick before the next.
void feedPicture(Gv &G, int32_t FrameSlot) {
  const int32_t N = G.InputCount;
  PicParam &P = G.Pic[N % G.R];
  std::memset(P.W, 0, sizeof P.W);
  P[kPwDisplay] = N;
  P[kPwSlot] = FrameSlot;
  P[kPwPrevRef] = -1;
  P[kPwNextRef] = -1;
  P[kPwRefNeeded] = 1;
  // The first test wins, so a sequence of a single picture is marked as first, not last.
  P[kPwStatus] = N == 0 ? kStatusFirst : N >= G.LastIndex ? kStatusLast : kStatusOrdinary;
  const bool Progressive = (G.Format & MVENC_FORMAT_PROGRESSIVE) != 0;
  P[kPwDcPrecision] = G.IntraDcPrecision;
  P[kPwPictureStructure] = 3;
  P[kPwTopFieldFirst] = Progressive ? 0 : G.TopFieldFirst;
  P[kPwQScaleType] = G.QScaleType;
  P[kPwIntraVlc] = G.IntraVlcFormat;
  P[kPwAlternateScan] = G.AlternateScan;
  for (int I = 0; I < 4; ++I)
    P[kPwMatrixSet + I] = G.QSet[I];
  if (Progressive) {
    P[kPwFramePredFrameDct] = 1;
    P[kPwChroma420] = 1;
    P[kPwProgressiveFrame] = 1;
  }
  P[kPwCcPos] = -1;
  P[kPwCcStart] = 0;
  P[kPwCcEnd] = 0;
  for (int I = 0; I < 4; ++I)
    P[kPwFCode + I] = 15;
}

void tick(Gv &G) {
  G.PictureFinished = false;
  for (int I = 0; I < kNumStages; ++I) {
    int32_t N = G.InputCount - G.Delay[I];
    G.LastStageIndex = N;
    // Skips a stage that has not started yet (input 4 with delay 6 gives -2) or has passed the
    // last picture, which lets further ticks drain the delayed stages.
    if (N <= G.LastIndex && N >= 0)
      kStages[I](G, N % G.R);
  }
  ++G.InputCount;
}

void stageFinish(Gv &G, int32_t Index) {
  const int32_t Slot = G.MoIndex[Index];
  PicParam &P = G.Pic[Slot];
  ++G.DoneCount;
  G.DoneType = P[kPwType];
  G.DoneDisplay = P[kPwDisplay];
  G.DoneStatus = P[kPwStatus];
  G.PictureFinished = true;
  if (P[kPwType] == kTypeB) {
    // Nothing predicts from a B-picture, so it is released at once. The earlier reference follows
    // when the last B-picture between the two references is done.
    P[kPwRefNeeded] = 0;
    if (G.BCount == 0 && P[kPwPrevRef] >= 0)
      G.picOfDisplay(P[kPwPrevRef])[kPwRefNeeded] = 0;
  }
}

}  // namespace mvenc
