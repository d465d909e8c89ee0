// Forward and inverse 8x8 DCT in two numeric classes.
//
// Coefficients are stored transposed: horizontal frequency u and vertical
// frequency v at index 8u + v. The reference class is an exact integer matrix
// product in 32-bit steps and is unscaled. The fast class works in 16-bit
// lanes that wrap, and its coefficients carry a per-frequency scale that the
// fast quantiser tables fold in (DctScaleTable).
#pragma once

#include <cstdint>

struct Gv;

namespace mvenc {

// 8192 * sqrt(2) times the orthonormal DCT matrix, row u, column x.
extern int32_t DctMatrix[8][8];
// Multipliers of the fast transforms, fractions in units of 1/65536.
struct FastDctConstants {
  int16_t T1, T2, T3, C4, R2, K1, K2, K3;
};
extern FastDctConstants DctFast;
extern uint8_t ZigzagScanTransposed[64];
extern uint8_t AlternateScanTransposed[64];
// Scan position of each storage index, for the two scans above.
extern uint8_t ZigzagScanPosition[64];
extern uint8_t AlternateScanPosition[64];
// Scan-order bits of four storage indices at once: [n][v] has bit
// Position[4n + b] set for each bit b of v.
extern uint64_t ZigzagScanNibbleBits[16][16];
extern uint64_t AlternateScanNibbleBits[16][16];
// Byte shuffles from storage order to scan order, for 32 scan positions at a
// time: [alternate][half][q] gives, for scan position 32 half + j, the index
// within storage quarter q (indices 16q..16q+15) of the value it takes, or
// 0x80 when that value lies in another quarter.
extern uint8_t ScanShuffle[2][2][4][32];

void initDctMatrix();
void initFastDctTables(float ScaleTable[64]);

// One block; Pitch is the source (forward) or destination (inverse) row pitch
// in values.
void forwardDctBlockRef(const int16_t *Src, int Pitch, int16_t Dst[64]);
void inverseDctBlockRef(const int16_t Src[64], int16_t *Dst, int Pitch);
void forwardDctBlockFast(const int16_t *Src, int Pitch, int16_t Dst[64]);
void inverseDctBlockFast(const int16_t Src[64], int16_t *Dst, int Pitch);

// Whole macroblocks (six blocks); the forward call fixes the luminance block
// addressing from its DCT type (setDctAddressing), and the inverse call writes
// back to the same places.
void setDctAddressing(Gv &G, uint8_t DctType);
void forwardDctRef(Gv &G, const int16_t *Src, int16_t *Dst, uint8_t DctType);
void inverseDctRef(Gv &G, const int16_t *Src, int16_t *Dst);
void forwardDctFast(Gv &G, const int16_t *Src, int16_t *Dst, uint8_t DctType);
void inverseDctFast(Gv &G, const int16_t *Src, int16_t *Dst);

// SSE2 twins of the fast class (x86 builds; dct_sse2.cpp), identical results.
void forwardDctBlockFastSse2(const int16_t *Src, int Pitch, int16_t Dst[64]);
void inverseDctBlockFastSse2(const int16_t Src[64], int16_t *Dst, int Pitch);
void forwardDctFastSse2(Gv &G, const int16_t *Src, int16_t *Dst, uint8_t DctType);
void inverseDctFastSse2(Gv &G, const int16_t *Src, int16_t *Dst);
// AVX2 twins (dct_avx2.cpp): two blocks at a time, identical results.
void forwardDctFastAvx2(Gv &G, const int16_t *Src, int16_t *Dst, uint8_t DctType);
void inverseDctFastAvx2(Gv &G, const int16_t *Src, int16_t *Dst);

}  // namespace mvenc
