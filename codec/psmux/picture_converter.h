// Converts one captured picture (packed RGB 24/32-bit, top-down or bottom-up,
// or packed YUY2) into the encoder's planar 4:2:0 frame: ITU-R BT.601 matrix
// in full or studio range, frame or interlaced (field) chroma siting, the even
// column for horizontal subsampling, and optionally the picture moved down
// one line to swap its field order. Nothing is scaled or cropped.
//
// The arithmetic is laid out for 16-bit SIMD lanes (each product the high
// half of a 16 x 16 multiply, sums and the luma offset in 16-bit words); the
// plain class performs the same truncations, so both classes give the same
// bytes. The plain class converts pixel pairs; the SIMD class groups of 8.
#pragma once

#include <cstdint>

namespace psmux {

// The source formats a video stream takes (PsmuxVideoParam input format).
enum PictureInputFormat : uint32_t {
  PICTURE_RGB24_BOTTOM_UP = 0,
  PICTURE_YUY2 = 1,
  PICTURE_RGB24 = 3,
  PICTURE_RGB32 = 4,
};

// Row kernels; the plain and the SIMD class each fill a table.
struct Coefficients;
struct PictureRowKernels {
  // Luma of Pixels RGB pixels (BytesPerPixel 3 or 4, order B, G, R).
  void (*RgbLuma)(const uint8_t *Src, int BytesPerPixel, uint8_t *Y, int Pixels, const Coefficients &K);
  // Chroma of Count samples from the even columns of lines A and B; Field
  // weighs A three times B, else A and B equally.
  void (*RgbChroma)(const uint8_t *A, const uint8_t *B, int BytesPerPixel, bool Field, uint8_t *Cb, uint8_t *Cr,
                    int Count, const Coefficients &K);
  void (*Yuy2Luma)(const uint8_t *Src, uint8_t *Y, int Pixels);
  void (*Yuy2Chroma)(const uint8_t *A, const uint8_t *B, bool Field, uint8_t *Cb, uint8_t *Cr, int Count);
};

// Coefficients in units of 1/8192, in the 16-bit form the kernels use.
struct Coefficients {
  int16_t RY, RCb, RCr, GY, GCb, GCr, BY, BCb, BCr;
  int16_t LumaOffset;
};

class PictureConverter {
public:
  explicit PictureConverter(int Mode = 1, int Value = 0);
  virtual ~PictureConverter() = default;

  // Mode 1: full range, luma offset = Value; any other mode: studio range,
  // luma offset 16.
  virtual void SetCoefficients(int Mode, int Value);

#define PSMUX_CONVERT_ARGS                                                                                        \
  const uint8_t *pSrc, int iSrcStride, int iWidth, int iHeight, uint8_t *pY, int iYStride, uint8_t *pCb,          \
      int iCbStride, uint8_t *pCr, int iCrStride
  void ConvertRgb32Frame(PSMUX_CONVERT_ARGS);
  void ConvertRgb32FrameBottomUp(PSMUX_CONVERT_ARGS);
  void ConvertRgb32Field(PSMUX_CONVERT_ARGS);
  void ConvertRgb32FieldBottomUp(PSMUX_CONVERT_ARGS);
  void ConvertRgb32FieldShifted(PSMUX_CONVERT_ARGS);
  void ConvertRgb32FieldShiftedBottomUp(PSMUX_CONVERT_ARGS);
  void ConvertRgb24Frame(PSMUX_CONVERT_ARGS);
  void ConvertRgb24FrameBottomUp(PSMUX_CONVERT_ARGS);
  void ConvertRgb24Field(PSMUX_CONVERT_ARGS);
  void ConvertRgb24FieldBottomUp(PSMUX_CONVERT_ARGS);
  void ConvertRgb24FieldShifted(PSMUX_CONVERT_ARGS);
  void ConvertRgb24FieldShiftedBottomUp(PSMUX_CONVERT_ARGS);
  void ConvertYuy2Frame(PSMUX_CONVERT_ARGS);
  void ConvertYuy2Field(PSMUX_CONVERT_ARGS);
  void ConvertYuy2FieldShifted(PSMUX_CONVERT_ARGS);
#undef PSMUX_CONVERT_ARGS

  int mode() const { return m_iMode; }
  int lumaOffset() const { return m_iLumaOffset; }

  struct Job;
  enum class Source : uint8_t { Rgb24, Rgb32, Yuy2 };
  enum Layout : uint8_t { TopDown = 0, BottomUp = 1, Field = 2, Shifted = 4 };

protected:
  PictureConverter(int Mode, int Value, const PictureRowKernels &Kernels, int Group);
  void convert(const Job &J, Source S, unsigned Layout) const;

  int32_t m_iLumaOffset = 0;
  int32_t m_iMode = 1;
  int32_t m_aiCoef[9] = {};  // R to Y, Cb, Cr; G to Y, Cb, Cr; B to Y, Cb, Cr
  Coefficients m_Words{};    // the same values as 16-bit words
  PictureRowKernels m_Kernels;
  int m_iGroup;              // pixels converted per step: 2 plain, 8 SIMD
};

// The SIMD twin (SSE2 on this platform): byte-identical output for the
// columns it converts, groups of 8 pixels.
class MmxPictureConverter : public PictureConverter {
public:
  explicit MmxPictureConverter(int Mode = 1, int Value = 0);
};

PictureRowKernels plainPictureRowKernels();
PictureRowKernels simdPictureRowKernels();

} // namespace psmux
