// Shared between the slice layer (picture.cpp) and the block layer
// (blocks.cpp): the per-slice decoding context and the macroblock buffers.
#pragma once

#include <cstdint>

#include "codec/common/mpeg12_vlc.h"
#include "vdec/core/bit_window.h"
#include "vdec/core/decoder_state.h"

namespace vdec {

namespace vlc = mpeg12::vlc;

// Bits of the slice error word.
enum SliceError : uint32_t {
  ErrCoefficient = 0x01,
  ErrPattern = 0x08,
  ErrMotion = 0x10,
  ErrAddress = 0x20,
  ErrMarker = 0x40,
  ErrRange = 0x80,  // a motion direction with an f_code outside 1-9
};

// The quantiser weights of one class of blocks (intra or not) in scan
// order, each times the quantiser scale they were made for. The scan and
// the matrices hold for a whole picture; the scale changes by slice and
// macroblock, and the weights are made again only when it does.
struct ScaledWeights {
  int Quant = -1;  // the scale they were made for; -1: none yet
  int32_t Luma[64], Chroma[64];
};

struct SliceContext {
  BitWindow Bits;
  uint32_t Error = 0;
  int Quant = 0;
  int32_t DcPred[3] = {8192, 8192, 8192};
  const vlc::VlcTables *Vlc = nullptr;
  ScaledWeights Intra, NonIntra;  // one picture's, made when first needed
};

// blocks.cpp
void decodeIntraBlocks(SliceContext &C, CoefBuffer &Coef, uint16_t Masks[6]);
void decodeCodedBlocks(SliceContext &C, CoefBuffer &Coef, uint16_t Masks[6], int Pattern);
// Writes a reconstructed intra macroblock into the current store at (X, Y)
// (in a field picture, FieldPic: Y counts the field's rows).
template <bool FieldPic>
void writeIntraMacroblock(CoefBuffer &Coef, const uint16_t Masks[6], int X, int Y, int FieldDct);
// Adds the coded blocks' residual to the prediction already in the current
// store at (X, Y).
template <bool FieldPic>
void addResidual(CoefBuffer &Coef, const uint16_t Masks[6], int X, int Y, int FieldDct,
                 int Pattern);

}  // namespace vdec
