// The SIMD row kernels of the picture converter: 8 pixels per step in 16-bit
// lanes, each product the high half of a 16 x 16 multiply, clipping by the
// unsigned saturating pack. SSE2 is part of every x86-64 processor.
#include "codec/psmux/picture_converter.h"

#include <cstring>
#include <emmintrin.h>

namespace psmux {

// Reads exactly three bytes; a 4-byte load could run past the end of the last 24-bit pixel in the
// picture.
static inline uint32_t load3(const uint8_t *P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16; }

// Four pixels (every Stride bytes) as 32-bit lanes B | G << 8 | R << 16.
static inline __m128i gather4(const uint8_t *P, int Bpp, int Stride) {
  if (Bpp == 4 && Stride == 4)
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(P));
  // Chroma skips every second pixel, so the four pixels lie 8 bytes apart and one 16-byte load
  // cannot fetch them; memcpy asks for no alignment.
  if (Bpp == 4) {
    uint32_t V[4];
    for (int I = 0; I < 4; ++I)
      std::memcpy(&V[I], P + I * Stride, 4);
    return _mm_setr_epi32(int(V[0]), int(V[1]), int(V[2]), int(V[3]));
  }
  return _mm_setr_epi32(int(load3(P)), int(load3(P + Stride)), int(load3(P + 2 * Stride)), int(load3(P + 3 * Stride)));
}

// Splits two vectors of four 32-bit pixels into eight 16-bit B, G and R lanes.
static inline void splitBgr(__m128i Lo, __m128i Hi, __m128i &B, __m128i &G, __m128i &R) {
  const __m128i Byte = _mm_set1_epi32(0xFF);
  // After the mask the lanes hold 0 to 255, so the signed pack changes no value; Lo fills lanes 0
  // to 3 and Hi lanes 4 to 7.
  B = _mm_packs_epi32(_mm_and_si128(Lo, Byte), _mm_and_si128(Hi, Byte));
  G = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(Lo, 8), Byte), _mm_and_si128(_mm_srli_epi32(Hi, 8), Byte));
  R = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(Lo, 16), Byte), _mm_and_si128(_mm_srli_epi32(Hi, 16), Byte));
}

static inline __m128i weighted(__m128i KR, __m128i KG, __m128i KB, __m128i R, __m128i G, __m128i B) {
  // Each product is truncated before the sum, as mulHigh does in the plain kernels; summing first
  // would round differently and break the equal output.
  return _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epi16(KR, R), _mm_mulhi_epi16(KG, G)), _mm_mulhi_epi16(KB, B));
}

static void simdRgbLuma(const uint8_t *Src, int Bpp, uint8_t *Y, int Pixels, const Coefficients &K) {
  const __m128i KR = _mm_set1_epi16(K.RY), KG = _mm_set1_epi16(K.GY), KB = _mm_set1_epi16(K.BY);
  const __m128i Four = _mm_set1_epi16(4), Offset = _mm_set1_epi16(K.LumaOffset);
  // Pixels must be a multiple of 8, which convert ensures through its group size; 12 would make
  // the last step read and write four pixels too many.
  for (int I = 0; I < Pixels; I += 8, Src += 8 * Bpp) {
    __m128i B, G, R;
    splitBgr(gather4(Src, Bpp, Bpp), gather4(Src + 4 * Bpp, Bpp, Bpp), B, G, R);
    __m128i V = _mm_add_epi16(weighted(KR, KG, KB, _mm_slli_epi16(R, 6), _mm_slli_epi16(G, 6), _mm_slli_epi16(B, 6)), Four);
    // The add wraps at 16 bits like wrap16, and the pack then clips to 0 to 255.
    V = _mm_add_epi16(_mm_srai_epi16(V, 3), Offset);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(Y + I), _mm_packus_epi16(V, V));
  }
}

static inline void store4(uint8_t *Dst, __m128i V16) {
  const int Packed = _mm_cvtsi128_si32(_mm_packus_epi16(V16, V16));
  std::memcpy(Dst, &Packed, 4);
}

static void simdRgbChroma(const uint8_t *A, const uint8_t *B, int Bpp, bool Field, uint8_t *Cb, uint8_t *Cr, int Count,
                          const Coefficients &K) {
  const __m128i RCb = _mm_set1_epi16(K.RCb), GCb = _mm_set1_epi16(K.GCb), BCb = _mm_set1_epi16(K.BCb);
  const __m128i RCr = _mm_set1_epi16(K.RCr), GCr = _mm_set1_epi16(K.GCr), BCr = _mm_set1_epi16(K.BCr);
  const __m128i Eight = _mm_set1_epi16(8), Mid = _mm_set1_epi16(128);
  const int Stride = 2 * Bpp;  // even columns only
  // Four samples take eight pixels of each line, so Count must be a multiple of 4.
  for (int I = 0; I < Count; I += 4, A += 4 * Stride, B += 4 * Stride) {
    __m128i Ab, Ag, Ar, Bb, Bg, Br;
    const __m128i Zero = _mm_setzero_si128();
    // Only lanes 0 to 3 carry samples; the zero half fills the rest, which store4 leaves out.
    splitBgr(gather4(A, Bpp, Stride), Zero, Ab, Ag, Ar);
    splitBgr(gather4(B, Bpp, Stride), Zero, Bb, Bg, Br);
    __m128i Sb, Sg, Sr;
    if (Field) {
      const __m128i Three = _mm_set1_epi16(3);
      // The weights sum to 4 here, so a shift by 5 does what 6 does for two equal lines: 1020 * 32
      // = 32640 fits a signed lane, while 1020 * 64 = 65280 would turn negative.
      Sb = _mm_slli_epi16(_mm_add_epi16(_mm_mullo_epi16(Ab, Three), Bb), 5);
      Sg = _mm_slli_epi16(_mm_add_epi16(_mm_mullo_epi16(Ag, Three), Bg), 5);
      Sr = _mm_slli_epi16(_mm_add_epi16(_mm_mullo_epi16(Ar, Three), Br), 5);
    } else {
      Sb = _mm_slli_epi16(_mm_add_epi16(Ab, Bb), 6);
      Sg = _mm_slli_epi16(_mm_add_epi16(Ag, Bg), 6);
      Sr = _mm_slli_epi16(_mm_add_epi16(Ar, Br), 6);
    }
    const __m128i U = _mm_add_epi16(_mm_srai_epi16(_mm_add_epi16(weighted(RCb, GCb, BCb, Sr, Sg, Sb), Eight), 4), Mid);
    const __m128i V = _mm_add_epi16(_mm_srai_epi16(_mm_add_epi16(weighted(RCr, GCr, BCr, Sr, Sg, Sb), Eight), 4), Mid);
    store4(Cb + I, U);
    store4(Cr + I, V);
  }
}

static void simdYuy2Luma(const uint8_t *Src, uint8_t *Y, int Pixels) {
  const __m128i Low = _mm_set1_epi16(0xFF);
  for (int I = 0; I < Pixels; I += 8) {
    // Sixteen bytes hold eight pixels; the low byte of each 16-bit lane is luma and the mask
    // removes the chroma.
    const __m128i V = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(Src + 2 * I)), Low);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(Y + I), _mm_packus_epi16(V, V));
  }
}

static void simdYuy2Chroma(const uint8_t *A, const uint8_t *B, bool Field, uint8_t *Cb, uint8_t *Cr, int Count) {
  const __m128i Byte = _mm_set1_epi32(0xFF);
  for (int I = 0; I < Count; I += 4, A += 16, B += 16) {
    const __m128i Va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(A));
    const __m128i Vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(B));
    const __m128i Ua = _mm_and_si128(_mm_srli_epi32(Va, 8), Byte), Ub = _mm_and_si128(_mm_srli_epi32(Vb, 8), Byte);
    // The second chroma byte is the top one of each lane, so the shift alone isolates it.
    const __m128i Wa = _mm_srli_epi32(Va, 24), Wb = _mm_srli_epi32(Vb, 24);
    __m128i U, V;
    if (Field) {
      const __m128i Two = _mm_set1_epi32(2);
      U = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(Ua, 1), Ua), Ub), Two), 2);
      V = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(Wa, 1), Wa), Wb), Two), 2);
    } else {
      const __m128i One = _mm_set1_epi32(1);
      U = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(Ua, Ub), One), 1);
      V = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(Wa, Wb), One), 1);
    }
    // Narrowing takes two steps, 32 to 16 bits here and 16 to 8 in store4; the averages are at
    // most 255, so neither clips.
    store4(Cb + I, _mm_packs_epi32(U, U));
    store4(Cr + I, _mm_packs_epi32(V, V));
  }
}

// These kernels write eight luma or four chroma samples at a time, so the table needs a converter
// with a group of 8, as MmxPictureConverter sets.
PictureRowKernels simdPictureRowKernels() { return {simdRgbLuma, simdRgbChroma, simdYuy2Luma, simdYuy2Chroma}; }

} // namespace psmux
