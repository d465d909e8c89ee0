// The routine table: the 23 process-wide pixel routines through which the
// decoder averages predictions, scales rows and converts decoded 4:2:0
// pictures to packed YUV and RGB. Two sets exist. They differ only in the
// chroma of RGB rows that interpolate between two chroma rows: the weighted
// set forms exact weighted sums, the byte-average set chains rounded-up
// averages of two values. Every Init selects the set by the processor
// feature word. Each set exists with plain and with SSE2 row kernels, which
// give identical pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "recoder/decoder/dsp.h"

namespace mvdec {

// Frame routines: Y, Cb, Cr planes (chroma at half width, half height and
// half the Y stride), destination, width in pixels, height in rows,
// destination pitch in bytes (signed), Y row stride in bytes. RGB routines
// write the picture's first row at Dst + (Height - 1) * Pitch and each
// following row Pitch bytes before the previous one; packed-YUV routines
// write the first row at Dst and go forward.
using FrameRoutine = void (*)(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, uint8_t *Dst,
                              int Width, int Height, ptrdiff_t Pitch, ptrdiff_t YStride);
// The interlaced packed-YUV routine also takes a scratch buffer of at least
// 2 x Width bytes.
using FrameRoutineScratch = void (*)(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, uint8_t *Dst,
                                     int Width, int Height, ptrdiff_t Pitch, ptrdiff_t YStride,
                                     uint8_t *Scratch);
// Macroblock routines: destination of the macroblock's top-left pixel, a
// 16 x 16 Y block (stride 16), 8 x 8 Cb and Cr blocks (stride 8), pitch.
using MbRoutine = void (*)(uint8_t *Dst, const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr,
                           ptrdiff_t Pitch);
// The interlaced and de-interlaced ones defer rows that need the macroblock
// row below and carry what they need in LineBuf (at least 3 x width bytes,
// shared by all macroblocks of a picture); LastRowY is the y of the
// picture's last macroblock row.
using MbRoutineDeferred = void (*)(uint8_t *Dst, const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr,
                                   ptrdiff_t Pitch, int X, int Yp, uint8_t *LineBuf, int LastRowY);
using McCombRoutine = void (*)(uint8_t *A, const uint8_t *B);
// The frame routines convert rows in pairs (progressive) or groups of four
// (interlaced, de-interlaced) and leave the rows after the last whole one
// alone; a 486-line interlaced picture ends in half a group. The tail
// routine writes those rows, row for row as the frame routine of the same
// format and mode would if the picture went on, reading no row past the
// picture's own (a de-interlaced tail still reads only the top field).
enum class OutputKind { Yuy2, Rgb24, Rgb565, Rgb555, Rgb32, Rgb32R };
enum class ScanMode { Progressive, Interlaced, DeInterlaced };
using TailRoutine = void (*)(OutputKind Kind, ScanMode Mode, const uint8_t *Y, const uint8_t *Cb,
                             const uint8_t *Cr, uint8_t *Dst, int Width, int Height, ptrdiff_t Pitch,
                             ptrdiff_t YStride);
using RowScaler = void (*)(uint8_t *Dst, const uint8_t *Src, int Count);

struct RoutineTable {
  McCombRoutine mccomb;                          // 0  average two predictions
  RowScaler scaleRow4to3;                        // 1  planar output at 3/4 width
  RowScaler scaleRow2to1;                        // 2  planar output at 1/2 width
  FrameRoutine yuy2DeInterlaced;                 // 3
  FrameRoutineScratch yuy2Interlaced;            // 4
  MbRoutineDeferred yuy2DeInterlaced16x16;       // 5
  void (*unused6)();                             // 6  never called
  FrameRoutine yuy2Progressive;                  // 7
  FrameRoutine rgb32rProgressiveExact;           // 8  0,R,G,B
  FrameRoutine rgb24ProgressiveExact;            // 9
  MbRoutine yuy2Progressive16x16;                // 10
  FrameRoutine rgb24DeInterlaced;                // 11
  FrameRoutine rgb555Progressive;                // 12
  FrameRoutine rgb555DeInterlaced;               // 13
  void (*unused14)();                            // 14 never called
  FrameRoutine rgb565Interlaced;                 // 15
  FrameRoutine rgb555Interlaced;                 // 16
  FrameRoutine rgb565Progressive;                // 17
  MbRoutineDeferred yuy2Interlaced16x16;         // 18
  FrameRoutine rgb565DeInterlaced;               // 19
  FrameRoutine rgb24InterlacedExact;             // 20
  FrameRoutine rgb32ProgressiveExact;            // 21 B,G,R,0
  TailRoutine convertTail;                       // 22 rows after the last whole group
};
static_assert(sizeof(RoutineTable) == 23 * sizeof(void *));

enum class RoutineSet { Weighted, ByteAverage };

// The complete sets, with the row kernels of the given level.
const RoutineTable &routineSet(RoutineSet Set, SimdLevel Level = SimdLevel::Plain);

// Fills the process-wide table for this processor (the byte-average set when
// the feature word reports SSE or the AMD extended MMX instructions). Every
// call with the same arguments stores the same value, so concurrent calls are
// harmless.
void fillRoutineTable(uint32_t CpuFlags, SimdLevel Level = SimdLevel::Plain);
// The process-wide table; null before the first fillRoutineTable.
const RoutineTable *routineTable();

// Converts rows First to Last - 1 of a picture (arguments as the tail
// routine's), each row exactly as the format's frame routine and the tail
// routine together write it, so a picture converted in bands, in any order,
// equals the picture converted at once. Rows outside the picture are left.
using BandRoutine = void (*)(OutputKind Kind, ScanMode Mode, const uint8_t *Y, const uint8_t *Cb,
                             const uint8_t *Cr, uint8_t *Dst, int Width, int Height, ptrdiff_t Pitch,
                             ptrdiff_t YStride, int First, int Last);
// The band routine of a set that routineSet answers (same rules, same row
// kernels); null for any other table.
BandRoutine bandRoutine(const RoutineTable &T);

// Row scalers, the same in both sets; the 2:1 scaler's SIMD twins are in
// colour_kernels.h.
void scale_row_4to3(uint8_t *Dst, const uint8_t *Src, int Count);
void scale_row_2to1(uint8_t *Dst, const uint8_t *Src, int Count);

// The colour conversion of one pixel, shared by every RGB routine.
struct Rgb {
  uint8_t R, G, B;
};
Rgb convertPixel(int Y, int Cb, int Cr);

}  // namespace mvdec
