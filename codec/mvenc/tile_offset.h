// Reduced pictures and the tile offset search: the first, coarse level of
// the motion search. Every 64x64 tile of a picture gets one offset, found on
// quarter-size pictures, around which its macroblocks are then searched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/mvenc/me_kernels.h"

namespace mvenc {

// The quarter-size ("decimated", 4x4 means) and eighth-width quarter-height
// ("checker", 8x4 means) pictures of a luma plane.
struct ReducedPicture {
  uint8_t *Decimated;
  ptrdiff_t DecimatedStride;
  uint8_t *Checker;
  ptrdiff_t CheckerStride;
};

// Builds both reduced pictures of a W x H luma plane (W a multiple of 8, H
// of 4). Means are taken as pair averages rounded up: two rows, two row
// pairs, then the columns (sums of four or eight, rounded down).
void buildReducedPicture(const uint8_t *Luma, ptrdiff_t Stride, int32_t W, int32_t H, const ReducedPicture &Out,
                         void (*QuarterRow)(const uint8_t *, ptrdiff_t, uint8_t *, int) = quarterRowPlain,
                         void (*ReduceRow)(const uint8_t *, uint8_t *, uint8_t *, int) = reduceRowPlain);

// Window of tile positions in decimated samples.
struct TileWindow {
  int32_t Left, Right, Top, Bottom;
};

// Moves Offset (decimated samples, in/out) to the best match of the tile
// whose top-left decimated sample is (X, Y): a step of two over +-(Ch, Cv)
// around X + Offset on the checker pictures, then +-1 on the decimated ones.
void searchTileOffset(const ReducedPicture &Ref, const ReducedPicture &Cur, const TileWindow &Win, int32_t Ch,
                      int32_t Cv, int32_t X, int32_t Y, int32_t Offset[2],
                      int32_t (*Sad16)(const uint8_t *, const uint8_t *, ptrdiff_t, int),
                      int32_t (*Sad8)(const uint8_t *, const uint8_t *, ptrdiff_t, int),
                      void (*Sad8Triple)(const uint8_t *, const uint8_t *, ptrdiff_t, int, int,
                                         int32_t[3]) = sad8TriplePlain);

}  // namespace mvenc
