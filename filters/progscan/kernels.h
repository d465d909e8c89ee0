// The picture kernels of the de-interlacing filter: three de-interlacing
// modes from YUY2 to YUY2 and three converters from YUY2 to bottom-up RGB.
//
// Source pictures are YUY2 (Y0 U Y1 V per two pixels), top-down, packed at a
// stride of 2 x Width bytes. A de-interlacing target has its own stride in
// pixels (>= Width); an RGB target is bottom-up at Width x bytes per pixel.
// Each kernel has a plain C++ form and an SSE2 twin giving the same bytes.
#pragma once

#include <cstdint>

namespace progscan {

// Copies Height lines of 2 x Width bytes to target lines TargetStride pixels apart.
void processNone(const uint8_t *Src, uint8_t *Dst, int TargetStride, int Height, int Width);

// One filtered line of 8-byte groups (four pixels each): Above, Self and
// Below are source lines, Out the target line, Bytes a multiple of 8.
using LineFilter = void (*)(const uint8_t *Above, const uint8_t *Self, const uint8_t *Below, uint8_t *Out,
                            int Bytes);

// Runs the line plan of the filtering modes around Filter: line 0 and the
// even lines are copied, each odd line with an even line below it is
// filtered from its neighbours over 4 x (Width / 4) pixels, the odd line
// with no even line below it is copied, and an odd last line is left alone.
// Pictures under 2 lines have no field to rebuild and are copied whole.
void processFiltered(LineFilter Filter, const uint8_t *Src, uint8_t *Dst, int TargetStride, int Height, int Width);

// Rebuilds the line from its neighbours: (above + below + 1) >> 1 per byte.
void averageLinePlain(const uint8_t *Above, const uint8_t *Self, const uint8_t *Below, uint8_t *Out, int Bytes);
void averageLineSse2(const uint8_t *Above, const uint8_t *Self, const uint8_t *Below, uint8_t *Out, int Bytes);

// Keeps the line except at comb points, which are blended by kAdaptiveRules.
void adaptiveLinePlain(const uint8_t *Above, const uint8_t *Self, const uint8_t *Below, uint8_t *Out, int Bytes);
void adaptiveLineSse2(const uint8_t *Above, const uint8_t *Self, const uint8_t *Below, uint8_t *Out, int Bytes);

// Pixels [First, Width) of one YUY2 line to B, G, R bytes or 16-bit words.
// Width is even; the SSE2 forms take whole groups of 8 pixels and leave the
// rest of the line to these.
void rgb24LinePlain(const uint8_t *Src, uint8_t *Dst, int First, int Width);
void rgb565LinePlain(const uint8_t *Src, uint8_t *Dst, int First, int Width);
void rgb555LinePlain(const uint8_t *Src, uint8_t *Dst, int First, int Width);
void rgb24LineSse2(const uint8_t *Src, uint8_t *Dst, int First, int Width);
void rgb565LineSse2(const uint8_t *Src, uint8_t *Dst, int First, int Width);
void rgb555LineSse2(const uint8_t *Src, uint8_t *Dst, int First, int Width);

using RgbLine = void (*)(const uint8_t *Src, uint8_t *Dst, int First, int Width);

// Converts a whole picture, picture line k to target memory line Height - 1 - k.
void convertPicture(RgbLine Line, int BytesPerPixel, const uint8_t *Src, uint8_t *Dst, int Width, int Height);

// One set of kernels: the plain forms, or the SSE2 twins over them.
struct Kernels {
  LineFilter AverageLine;
  LineFilter AdaptiveLine;
  RgbLine Rgb24Line;
  RgbLine Rgb565Line;
  RgbLine Rgb555Line;
};
Kernels makeKernels(bool UseSse2);

// True when TAVISK_FORCE_PLAIN is set: the plain kernels are used whatever the processor.
bool forcePlainSetting();

}  // namespace progscan
