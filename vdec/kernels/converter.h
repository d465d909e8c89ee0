// Colour converters as the output stage picks them.
#pragma once

#include <cstdint>

namespace vdec {

// Y, Cb, Cr planes (Y stride Width, chroma stride (Width + 1) / 2), the
// destination and its signed pitch in bytes, the picture's width and rows.
using Converter = void (*)(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, uint8_t *Dst,
                           int Width, int Rows, int Pitch);

// The three members of one output format, by vertical mode.
struct ConverterRow {
  int Bytes;  // per pixel
  Converter Progressive, DeInterlaced, Interlaced;
};

// Rows First to Last - 1 of what a Converter writes for a picture of Rows
// rows: the same bytes, so a picture may go out in bands while it is being
// decoded. Row R reads luminance rows up to R + 1 and chroma rows up to
// R / 2 + 2, so it may be converted once those rows are final.
using BandConverter = void (*)(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr,
                               uint8_t *Dst, int Width, int Rows, int Pitch, int First, int Last);

struct BandConverterRow {
  BandConverter Progressive, DeInterlaced, Interlaced;
};

}  // namespace vdec
