// Prediction and reconstruction of one macroblock into the current picture.
#pragma once

#include "recoder/decoder/instance.h"

namespace mvdec {

// Settles what the picture's macroblocks share (whether each direction
// predicts in place); called once the picture's stores are bound.
void preparePrediction(DecoderInstance &D);
// A coded macroblock whose coefficients are in DecoderInstance::Blocks.
void reconstructMacroblock(DecoderInstance &D, int Address, int Flags, const MotionState &Motion, int Cbp,
                           int DctType);
// A skipped macroblock: prediction only.
void reconstructSkipped(DecoderInstance &D, int Address, const MotionState &Skip);

}  // namespace mvdec
