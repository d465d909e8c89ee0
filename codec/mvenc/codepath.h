// Processor detection, code paths and the kernel dispatch table.
//
// A code path number picks among the forms of the per-macroblock kernels:
// below 4 the integer reference forms, 4 and up the fast scaled forms (MMX at
// 4 and 5, SSE integer extensions at 6, SSE2 reported as 7). Transforms and
// quantisers of one direction must come from the same numeric class, so the
// quantisers follow the class of their transform. Every context keeps its own
// paths and its own table: two encoders in one process never change each
// other's output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/common/cpu_features.h"

struct Gv;

namespace mvenc {

struct MacroblockView;  // predict.h

// Feature word bits.
enum CpuFeature : uint32_t {
  kCpuidRuns = 0x1,
  kCpuidStandard = 0x2,
  kCpuidExtended = 0x4,
  kCpuTsc = 0x10,
  kCpuMmx = 0x20,
  kCpuCmov = 0x40,
  kCpu3DNow = 0x80,
  kCpu3DNowExt = 0x100,
  kCpuSseInteger = 0x200,
  kCpuSse = 0x400,
  kCpuAmdK6Range = 0x800,
  kCpuMtrr = 0x1000,
  kCpuSse2 = 0x2000,
};

// The families of the ten per-family paths, in MvencParam::iCodePath order.
enum CodePathFamily : int {
  kFamilyMotion = 0,
  kFamilyForwardDct = 1,
  kFamilyInverseDct = 2,
  kFamilyMotionComp = 3,
  kFamilyQuant = 4,
  kFamilyInverseQuant = 5,
  kFamilyMbCoder = 6,
  kFamilyBitWriter = 7,
  kFamilyNlq = 8,
  kFamilyUnused = 9,
};

// Raw CPUID results, so detection can be tested with made-up processors.
using CpuidLeaves = cpu::Leaves;

CpuidLeaves readCpuid();
uint32_t featuresFromCpuid(const CpuidLeaves &Leaves);
uint32_t detectFeatures();
int32_t pathFromFeatures(uint32_t Features);

// Numeric class of a path: the reference integer forms or the fast scaled ones.
inline bool isFastClass(int32_t Path) { return Path >= 4; }

// How the full-pel search takes its half-block costs: each code path's
// search member has its own columns and checker2 rows (motion_search.h).
enum class SearchMember { Plain, Mmx, Sse };
SearchMember searchMemberOf(int32_t MotionPath);

// The SIMD instruction sets the processor runs (kSimd* bits), read once.
enum SimdSet : uint32_t { kSimdSse2 = 0x1, kSimdAvx2 = 0x2 };
uint32_t processorSimd();

// Per-macroblock kernels. Each member has a plain C++ form; SIMD twins (SSE2,
// AVX2) are installed over them by makeKernels when the processor runs them.
// The twins give identical results, so neither the processor nor ForcePlain
// (the environment setting TAVISK_FORCE_PLAIN, read when an encoder is
// created) changes a byte of the stream: the paths choose the numeric class
// and the search member, only the instructions change.
struct Kernels {
  SearchMember Search = SearchMember::Plain;
  bool FastForward = false;  // forward transform and quantisers: fast class
  bool FastInverse = false;  // inverse quantisers and inverse transform: fast class
  void (*ForwardDct)(Gv &G, const int16_t *Src, int16_t *Dst, uint8_t DctType) = nullptr;
  void (*InverseDct)(Gv &G, const int16_t *Src, int16_t *Dst) = nullptr;
  void (*QuantIntra)(Gv &G, int16_t *Blocks, int Scale, int Code, const int32_t *PicWords) = nullptr;
  int (*QuantNonIntra)(Gv &G, int16_t *Blocks, int Scale, int Code, const int32_t *PicWords) = nullptr;
  void (*InverseQuantIntra)(Gv &G, int16_t *Blocks, int Scale, const int32_t *PicWords) = nullptr;
  void (*InverseQuantNonIntra)(Gv &G, int16_t *Blocks, int Scale, const int32_t *PicWords) = nullptr;
  int (*SumAbsLumaError)(const int16_t *Diff) = nullptr;
  void (*PredictionError)(const uint8_t *Src, int Stride, const uint8_t *Pred, int PredPitch, int W, int H,
                          int16_t *Diff, int16_t *PredOut) = nullptr;
  // A whole predicted macroblock's error; nothing is written, and false
  // returned, for a prediction equal to the source (predict.h).
  bool (*MacroblockError)(const MacroblockView &Src, const MacroblockView &Pred, int16_t Diff[384],
                          int16_t PredOut[384]) = nullptr;
  void (*AverageBlocks)(uint8_t *A, const uint8_t *B, int W, int H, int Pitch) = nullptr;
  int (*DecideDctType)(const int16_t *Diff) = nullptr;
  // Bit i set when Block[i] is not zero (storage order): the block coder
  // visits only the non-zero levels.
  uint64_t (*NonzeroMask)(const int16_t Block[64]) = nullptr;
  // The same in the order of the zigzag or the alternate scan.
  uint64_t (*ScanMask)(const int16_t Block[64], bool Alternate) = nullptr;
  // Motion compensation and reconstruction (family 3).
  void (*PredictBlock)(const uint8_t *Ref, int Stride, int LineStep, int Mx, int My, int W, int H, uint8_t *Out,
                       int OutPitch) = nullptr;
  void (*ReconstructBlock)(const int16_t *Residual, int ResidualPitch, const int16_t *Pred, int PredPitch,
                           bool Intra, uint8_t *Out, int Stride, int W, int H) = nullptr;
  // Block matching (family 0): SAD of blocks 16 or 8 samples wide.
  int32_t (*Sad16)(const uint8_t *A, const uint8_t *B, ptrdiff_t Stride, int Rows) = nullptr;
  int32_t (*Sad8)(const uint8_t *A, const uint8_t *B, ptrdiff_t Stride, int Rows) = nullptr;
  void (*Sad8Triple)(const uint8_t *Cur, const uint8_t *Ref, ptrdiff_t Stride, int Rows, int Step,
                     int32_t Out[3]) = nullptr;
  void (*Sad8Five)(const uint8_t *Cur, const uint8_t *Ref, ptrdiff_t Stride, int Rows, int32_t Out[5]) = nullptr;
  void (*Sad8Nine)(const uint8_t *Cur, const uint8_t *Ref, ptrdiff_t Stride, int Rows, int32_t Out[9]) = nullptr;
  int32_t (*IntraCost)(const uint8_t *Y, ptrdiff_t Stride) = nullptr;
  void (*HalveRow)(const uint8_t *In, uint8_t *Out, int Width) = nullptr;
  void (*QuarterRow)(const uint8_t *In, ptrdiff_t Stride, uint8_t *Out, int Width) = nullptr;
  void (*ReduceRow)(const uint8_t *Row, uint8_t *Dec, uint8_t *Chk, int Width) = nullptr;
};

Kernels makeKernels(const int32_t FamilyPath[10], bool ForcePlain = false);

// The process's setting: true when TAVISK_FORCE_PLAIN is set.
bool forcePlainSetting();

}  // namespace mvenc
