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

}  // namespace vdec
