/*
 * Turns one RGB or YUY2 picture into planar luma and half-width, half-height chroma. Each public
 * Convert entry packs its arguments into a Job and calls convert, which picks source lines from
 * the layout bits and hands them row by row to the kernels in m_Kernels. SetCoefficients fills the
 * weights the RGB kernels take through m_Words; the YUY2 kernels take none, so mode and luma
 * offset do not affect YUY2 pictures. The constructors already call it, and a later call applies
 * to the pictures converted after it.
 */
#include "codec/psmux/picture_converter.h"

#include <algorithm>

namespace psmux {

// Coefficient sets in units of 1/8192: R, G, B to Y, then to Cb, then to Cr.
static const int32_t FullRange[3][3] = {{2449, 4808, 933}, {-1384, -2711, 4096}, {4096, -3432, -663}};
// Each chroma row of both tables sums to 1, so equal R, G and B come out as exactly 128 after
// rounding.
static const int32_t StudioRange[3][3] = {{2097, 4128, 802}, {-1212, -2383, 3596}, {3596, -3014, -581}};

struct PictureConverter::Job {
  const uint8_t *Src;
  int SrcStride, W, H;
  uint8_t *Y;
  int YStride;
  uint8_t *Cb;
  int CbStride;
  uint8_t *Cr;
  int CrStride;
};

// ------------------------------------------------------------------ plain rows

// The high half of a signed 16 x 16 multiply: an arithmetic shift, so it
// rounds toward minus infinity.
static inline int32_t mulHigh(int32_t K, int32_t X) { return (K * X) >> 16; }
static inline uint8_t clip(int32_t V) { return uint8_t(std::clamp(V, 0, 255)); }
// Keeps the low 16 bits, as a 16-bit SIMD add does, so a large luma offset wraps before clipping
// just as in the SIMD kernel.
static inline int16_t wrap16(int32_t V) { return int16_t(uint16_t(uint32_t(V))); }

static void plainRgbLuma(const uint8_t *Src, int Bpp, uint8_t *Y, int Pixels, const Coefficients &K) {
  for (int I = 0; I < Pixels; ++I, Src += Bpp) {
    // A weight in 1/8192 times a sample times 64, shifted down by 16, leaves eight times the luma;
    // adding 4 and shifting by 3 rounds it. Full-range white gives 609 + 1197 + 232 + 4 = 2042,
    // hence 255.
    const int32_t Sum = mulHigh(K.RY, Src[2] * 64) + mulHigh(K.GY, Src[1] * 64) + mulHigh(K.BY, Src[0] * 64) + 4;
    Y[I] = clip(wrap16((Sum >> 3) + K.LumaOffset));
  }
}

static void plainRgbChroma(const uint8_t *A, const uint8_t *B, int Bpp, bool Field, uint8_t *Cb, uint8_t *Cr,
                           int Count, const Coefficients &K) {
  const int Step = 2 * Bpp;
  for (int I = 0; I < Count; ++I, A += Step, B += Step) {
    // Either weighting adds up to 128 times a sample, at most 32640, which still fits a signed
    // 16-bit lane. The products are then 16 times the chroma, hence the 8 and the shift by 4.
    int32_t S[3];
    for (int C = 0; C < 3; ++C)
      S[C] = Field ? (3 * A[C] + B[C]) * 32 : (A[C] + B[C]) * 64;
    // S[0] blue, S[1] green, S[2] red.
    const int32_t U = mulHigh(K.RCb, S[2]) + mulHigh(K.GCb, S[1]) + mulHigh(K.BCb, S[0]) + 8;
    const int32_t V = mulHigh(K.RCr, S[2]) + mulHigh(K.GCr, S[1]) + mulHigh(K.BCr, S[0]) + 8;
    // Pure blue in full range reaches 2040 + 8 = 2048, so 128 + 128 = 256; without the clip the
    // byte would wrap to 0.
    Cb[I] = clip(128 + (U >> 4));
    Cr[I] = clip(128 + (V >> 4));
  }
}

static void plainYuy2Luma(const uint8_t *Src, uint8_t *Y, int Pixels) {
  for (int I = 0; I < Pixels; ++I)
    Y[I] = Src[2 * I];
}

static void plainYuy2Chroma(const uint8_t *A, const uint8_t *B, bool Field, uint8_t *Cb, uint8_t *Cr, int Count) {
  for (int I = 0; I < Count; ++I, A += 4, B += 4) {
    // YUY2 stores Y, Cb, Y, Cr for two pixels, so one step is 4 bytes. With A 100 and B 103, the
    // field weighting gives 405 >> 2 = 101 and the plain average 204 >> 1 = 102.
    if (Field) {
      Cb[I] = uint8_t((3 * A[1] + B[1] + 2) >> 2);
      Cr[I] = uint8_t((3 * A[3] + B[3] + 2) >> 2);
    } else {
      Cb[I] = uint8_t((A[1] + B[1] + 1) >> 1);
      Cr[I] = uint8_t((A[3] + B[3] + 1) >> 1);
    }
  }
}

PictureRowKernels plainPictureRowKernels() { return {plainRgbLuma, plainRgbChroma, plainYuy2Luma, plainYuy2Chroma}; }

// ------------------------------------------------------------------ class

PictureConverter::PictureConverter(int Mode, int Value) : PictureConverter(Mode, Value, plainPictureRowKernels(), 2) {}

// Group must match the pixels the kernels handle per step, since convert passes them only whole
// groups.
PictureConverter::PictureConverter(int Mode, int Value, const PictureRowKernels &Kernels, int Group)
    : m_Kernels(Kernels), m_iGroup(Group) {
  SetCoefficients(Mode, Value);
}

MmxPictureConverter::MmxPictureConverter(int Mode, int Value)
    : PictureConverter(1, 0, simdPictureRowKernels(), 8) {
  SetCoefficients(Mode, Value);
}

void PictureConverter::SetCoefficients(int Mode, int Value) {
  const int32_t(*Set)[3] = Mode == 1 ? FullRange : StudioRange;
  m_iMode = Mode;
  m_iLumaOffset = Mode == 1 ? Value : 16;
  // Stored grouped by input colour: R to Y, Cb, Cr; G ...; B ...
  for (int In = 0; In < 3; ++In)
    for (int Out = 0; Out < 3; ++Out)
      m_aiCoef[In * 3 + Out] = Set[Out][In];
  m_Words = {int16_t(m_aiCoef[0]), int16_t(m_aiCoef[1]), int16_t(m_aiCoef[2]),
             int16_t(m_aiCoef[3]), int16_t(m_aiCoef[4]), int16_t(m_aiCoef[5]),
             int16_t(m_aiCoef[6]), int16_t(m_aiCoef[7]), int16_t(m_aiCoef[8]),
             wrap16(m_iLumaOffset)};
}

// Output line k shows picture line k, or with the shift line k - 1 (line 0
// twice, the last line dropped); bottom-up sources store picture line p as
// source line H - 1 - p.
void PictureConverter::convert(const Job &J, Source S, unsigned L) const {
  const bool Up = L & BottomUp, Fields = L & Field, Shift = L & Shifted;
  auto line = [&](int K) {
    const int P = Shift ? std::max(K - 1, 0) : K;
    const int Stored = Up ? J.H - 1 - P : P;
    return J.Src + long(Stored) * J.SrcStride;
  };
  // Columns past the last whole group are not written: a width of 100 gives 100 pixels in groups
  // of 2, but 96 pixels and 48 chroma samples in groups of 8.
  const int Groups = J.W / m_iGroup;
  const int Pixels = Groups * m_iGroup;
  const int Chroma = Pixels / 2;
  const int Bpp = S == Source::Rgb32 ? 4 : 3;
  auto luma = [&](int K) {
    uint8_t *Y = J.Y + long(K) * J.YStride;
    if (S == Source::Yuy2)
      m_Kernels.Yuy2Luma(line(K), Y, Pixels);
    else
      m_Kernels.RgbLuma(line(K), Bpp, Y, Pixels, m_Words);
  };
  auto chroma = [&](int Row, int A, int B, bool F) {
    uint8_t *Cb = J.Cb + long(Row) * J.CbStride;
    uint8_t *Cr = J.Cr + long(Row) * J.CrStride;
    if (S == Source::Yuy2)
      m_Kernels.Yuy2Chroma(line(A), line(B), F, Cb, Cr, Chroma);
    else
      m_Kernels.RgbChroma(line(A), line(B), Bpp, F, Cb, Cr, Chroma, m_Words);
  };
  if (!Fields) {
    for (int R = 0; R < J.H / 2; ++R) {
      luma(2 * R);
      luma(2 * R + 1);
      chroma(R, 2 * R, 2 * R + 1, false);
    }
    return;
  }
  // Interlaced 4:2:0: top-field chroma from lines 4j (x3) and 4j + 2, bottom
  // field from 4j + 3 (x3) and 4j + 1.
  for (int Q = 0; Q < J.H / 4; ++Q) {
    // Only whole groups of four lines are converted: of 486 lines the last two, and the chroma row
    // that belongs to them, stay unwritten.
    for (int K = 0; K < 4; ++K)
      luma(4 * Q + K);
    chroma(2 * Q, 4 * Q, 4 * Q + 2, true);
    chroma(2 * Q + 1, 4 * Q + 3, 4 * Q + 1, true);
  }
}

#define PSMUX_CONVERT_BODY(Name, SourceKind, LayoutBits)                                                          \
  void PictureConverter::Name(const uint8_t *pSrc, int iSrcStride, int iWidth, int iHeight, uint8_t *pY,          \
                              int iYStride, uint8_t *pCb, int iCbStride, uint8_t *pCr, int iCrStride) {           \
    convert({pSrc, iSrcStride, iWidth, iHeight, pY, iYStride, pCb, iCbStride, pCr, iCrStride}, SourceKind,       \
            LayoutBits);                                                                                          \
  }

PSMUX_CONVERT_BODY(ConvertRgb32Frame, Source::Rgb32, TopDown)
PSMUX_CONVERT_BODY(ConvertRgb32FrameBottomUp, Source::Rgb32, BottomUp)
PSMUX_CONVERT_BODY(ConvertRgb32Field, Source::Rgb32, Field)
PSMUX_CONVERT_BODY(ConvertRgb32FieldBottomUp, Source::Rgb32, Field | BottomUp)
PSMUX_CONVERT_BODY(ConvertRgb32FieldShifted, Source::Rgb32, Field | Shifted)
PSMUX_CONVERT_BODY(ConvertRgb32FieldShiftedBottomUp, Source::Rgb32, Field | Shifted | BottomUp)
PSMUX_CONVERT_BODY(ConvertRgb24Frame, Source::Rgb24, TopDown)
PSMUX_CONVERT_BODY(ConvertRgb24FrameBottomUp, Source::Rgb24, BottomUp)
PSMUX_CONVERT_BODY(ConvertRgb24Field, Source::Rgb24, Field)
PSMUX_CONVERT_BODY(ConvertRgb24FieldBottomUp, Source::Rgb24, Field | BottomUp)
PSMUX_CONVERT_BODY(ConvertRgb24FieldShifted, Source::Rgb24, Field | Shifted)
PSMUX_CONVERT_BODY(ConvertRgb24FieldShiftedBottomUp, Source::Rgb24, Field | Shifted | BottomUp)
PSMUX_CONVERT_BODY(ConvertYuy2Frame, Source::Yuy2, TopDown)
PSMUX_CONVERT_BODY(ConvertYuy2Field, Source::Yuy2, Field)
PSMUX_CONVERT_BODY(ConvertYuy2FieldShifted, Source::Yuy2, Field | Shifted)
#undef PSMUX_CONVERT_BODY

} // namespace psmux
