// Shared between the slice layer (picture.cpp) and the block layer
// (blocks.cpp): the per-slice decoding context and the macroblock buffers.
#pragma once

#include <cstdint>

#include "recoder/decoder/vlc.h"
#include "vdec/core/bit_window.h"
#include "vdec/kernels/kernels.h"

namespace vdec {

// Bits of the slice error word.
enum SliceError : uint32_t {
  ErrCoefficient = 0x01,
  ErrPattern = 0x08,
  ErrMotion = 0x10,
  ErrAddress = 0x20,
  ErrMarker = 0x40,
  ErrRange = 0x80,  // a motion direction with an f_code outside 1-9
};

struct SliceContext {
  BitWindow Bits;
  uint32_t Error = 0;
  int Quant = 0;
  int32_t DcPred[3] = {8192, 8192, 8192};
  const mvdec::VlcTables *Vlc = nullptr;
};

// Six blocks of 64 samples: Y0 Y1 Y2 Y3 (8 x 8 each, rows 8 apart), Cb, Cr.
struct alignas(32) MacroblockBuffer {
  uint8_t B[384];
};

struct alignas(32) CoefBuffer {
  int16_t Block[6][64];
};

// blocks.cpp
void decodeIntraBlocks(SliceContext &C, CoefBuffer &Coef, uint16_t Masks[6]);
void decodeCodedBlocks(SliceContext &C, CoefBuffer &Coef, uint16_t Masks[6], int Pattern);
// Writes a reconstructed macroblock into the current store at (X, Y).
void writeIntraMacroblock(CoefBuffer &Coef, const uint16_t Masks[6], int X, int Y, int FieldDct);
void writeNonIntraMacroblock(CoefBuffer &Coef, const uint16_t Masks[6], int X, int Y,
                             int FieldDct, int Pattern, const MacroblockBuffer &Pred);
void writeSkippedMacroblock(int X, int Y, const MacroblockBuffer &Pred);

}  // namespace vdec
