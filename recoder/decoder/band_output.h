// Conversion in bands: the picture that a decoding step will hand to the
// output is converted while the step decodes, a band of rows at a time,
// while its rows are still in the cache, instead of read back whole after
// the step. A held reference shown by this step is read by the decoding of
// the next picture around the same rows; a picture shown by the step that
// decodes it is converted a macroblock row behind its decoding. Both give
// the bytes the conversion at once gives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "recoder/decoder/frame_store.h"
#include "recoder/decoder/output_routines.h"

struct DecoderInstance;
struct DecodeFrameDesc;

namespace mvdec {

struct BandOutput {
  const FrameStore *Store = nullptr;  // the picture converted in bands; null: none
  bool Decoding = false;    // Store is the picture being decoded
  bool Disordered = false;  // a macroblock came after a lower macroblock row: redo at once at the end
  int Row = -1;             // top luma row of the macroblock row being decoded
  int Done = 0;             // output rows converted so far
  // The step the bands belong to: a band left over (which a step that
  // shows what it announced cannot leave) never reaches another step.
  const DecodeFrameDesc *Desc = nullptr;
  int32_t PictureCount = 0;
  // The conversion, as the frame routine of the format would be called.
  BandRoutine Convert = nullptr;
  OutputKind Kind = OutputKind::Yuy2;
  ScanMode Mode = ScanMode::Progressive;
  uint8_t *Dst = nullptr;
  ptrdiff_t Pitch = 0;
  int Width = 0, Height = 0;
};

// Starts band conversion of Due, the store the current step will output
// (Decoding: the one it decodes into), when its format and settings allow;
// otherwise, and for a null Due, the step converts at output as before.
void beginBandOutput(DecoderInstance &D, const FrameStore *Due, bool Decoding);
// Called before a macroblock at luma row Y is written, when Y is not the
// row in progress: converts the rows that are ready.
void advanceBandOutput(DecoderInstance &D, int Y);

// Process-wide: true converts every picture at once after decoding, as
// before bands existed (for tests that compare both paths).
void convertOutputAtOnce(bool AtOnce);

}  // namespace mvdec
