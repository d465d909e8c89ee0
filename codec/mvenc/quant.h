// Quantiser matrices, quantiser scales and the quantisers of both numeric
// classes. Blocks are six 64-value blocks (Y0-Y3, Cb, Cr) in the transposed
// storage order of the transforms.
#pragma once

#include <cstdint>

struct Gv;

namespace mvenc {

// Non-intra matrix of set 1, by row (raster order).
extern const uint8_t kNonIntraMatrixSet1[64];

// Reference (integer) class.
void quantIntraRef(Gv &G, int16_t *Blocks, int Scale, int Code, const int32_t *PicWords);
int quantNonIntraRef(Gv &G, int16_t *Blocks, int Scale, int Code, const int32_t *PicWords);
void inverseQuantIntraRef(Gv &G, int16_t *Blocks, int Scale, const int32_t *PicWords);
void inverseQuantNonIntraRef(Gv &G, int16_t *Blocks, int Scale, const int32_t *PicWords);

// Fast (scaled, 16-bit) class.
void quantIntraFast(Gv &G, int16_t *Blocks, int Scale, int Code, const int32_t *PicWords);
int quantNonIntraFast(Gv &G, int16_t *Blocks, int Scale, int Code, const int32_t *PicWords);
void inverseQuantIntraFast(Gv &G, int16_t *Blocks, int Scale, const int32_t *PicWords);
void inverseQuantNonIntraFast(Gv &G, int16_t *Blocks, int Scale, const int32_t *PicWords);

// SSE2 twins of the fast class (x86 builds; quant_sse2.cpp), identical results.
void quantIntraFastSse2(Gv &G, int16_t *Blocks, int Scale, int Code, const int32_t *PicWords);
int quantNonIntraFastSse2(Gv &G, int16_t *Blocks, int Scale, int Code, const int32_t *PicWords);
void inverseQuantIntraFastSse2(Gv &G, int16_t *Blocks, int Scale, const int32_t *PicWords);
void inverseQuantNonIntraFastSse2(Gv &G, int16_t *Blocks, int Scale, const int32_t *PicWords);
uint64_t nonzeroMaskSse2(const int16_t Block[64]);
// AVX2 twins (quant_avx2.cpp), identical results.
void quantIntraFastAvx2(Gv &G, int16_t *Blocks, int Scale, int Code, const int32_t *PicWords);
int quantNonIntraFastAvx2(Gv &G, int16_t *Blocks, int Scale, int Code, const int32_t *PicWords);

// Bit i set when Block[i] is not zero.
uint64_t nonzeroMask(const int16_t Block[64]);

// Bit k set when the level at scan position k of the zigzag (Alternate
// false) or alternate scan is not zero, Block in transposed storage order:
// the block coder visits just these positions. Plain, SSE2 and AVX2 forms.
uint64_t scanMask(const int16_t Block[64], bool Alternate);
uint64_t scanMaskSse2(const int16_t Block[64], bool Alternate);
uint64_t scanMaskAvx2(const int16_t Block[64], bool Alternate);
// The scan-order mask of a storage-order one, four storage indices a step:
// levels gather in few nibbles, and empty ones are skipped.
uint64_t scanOrderOf(uint64_t Stored, bool Alternate);

// Single values of the reference class, for tests and the block loops.
int quantIntraAc(int X, int Q, int W);
int quantNonIntraValue(int X, int Q, int W);
int inverseQuantIntraAc(int Level, int Q, int W);
int inverseQuantNonIntraValue(int Level, int Q, int W);

}  // namespace mvenc
