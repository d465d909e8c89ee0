#include "codec/mvenc/codepath.h"

#include <cstdlib>

#include "codec/mvenc/dct.h"
#include "codec/mvenc/me_kernels.h"
#include "codec/mvenc/predict.h"
#include "codec/mvenc/quant.h"

namespace mvenc {

CpuidLeaves readCpuid() { return cpu::readLeaves(); }

uint32_t featuresFromCpuid(const CpuidLeaves &L) { return cpu::featureWord(L); }

uint32_t detectFeatures() { return featuresFromCpuid(readCpuid()); }

int32_t pathFromFeatures(uint32_t F) {
  if (F & kCpuSse2)
    return 7;
  if (F & kCpuSseInteger)
    return 6;
  if (F & kCpuMmx)
    return 4;
  return 0;
}

SearchMember searchMemberOf(int32_t MotionPath) {
  return MotionPath >= 6 ? SearchMember::Sse : MotionPath >= 4 ? SearchMember::Mmx : SearchMember::Plain;
}

uint32_t processorSimd() {
  static const uint32_t Simd = [] {
    uint32_t S = 0;
    if (detectFeatures() & kCpuSse2)
      S |= kSimdSse2;
#if defined(__x86_64__) || defined(__i386__)
    // The compiler's check covers the operating system's saving of the wide
    // registers as well as the instruction bit.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
      S |= kSimdAvx2;
#endif
    return S;
  }();
  return Simd;
}

bool forcePlainSetting() { return std::getenv("TAVISK_FORCE_PLAIN") != nullptr; }

Kernels makeKernels(const int32_t FamilyPath[10], bool ForcePlain) {
  Kernels K;
  K.Search = searchMemberOf(FamilyPath[kFamilyMotion]);
  // The quantisers take the numeric class of the transform they pair with,
  // so a mixed choice of paths still yields a consistent stream.
  K.FastForward = isFastClass(FamilyPath[kFamilyForwardDct]);
  K.FastInverse = isFastClass(FamilyPath[kFamilyInverseDct]);
  K.ForwardDct = K.FastForward ? forwardDctFast : forwardDctRef;
  K.QuantIntra = K.FastForward ? quantIntraFast : quantIntraRef;
  K.QuantNonIntra = K.FastForward ? quantNonIntraFast : quantNonIntraRef;
  K.InverseDct = K.FastInverse ? inverseDctFast : inverseDctRef;
  K.InverseQuantIntra = K.FastInverse ? inverseQuantIntraFast : inverseQuantIntraRef;
  K.InverseQuantNonIntra = K.FastInverse ? inverseQuantNonIntraFast : inverseQuantNonIntraRef;
  K.SumAbsLumaError = sumAbsLumaError;
  K.PredictionError = predictionError;
  K.MacroblockError = macroblockError;
  K.AverageBlocks = averageBlocks;
  K.DecideDctType = decideDctType;
  K.NonzeroMask = nonzeroMask;
  K.ScanMask = scanMask;
  K.PredictBlock = predictBlock;
  K.ReconstructBlock = reconstructBlock;
  K.Sad16 = sad16Plain;
  K.Sad8 = sad8Plain;
  K.Sad8Triple = sad8TriplePlain;
  K.Sad8Five = sad8FivePlain;
  K.Sad8Nine = sad8NinePlain;
  K.IntraCost = intraCost;
  K.HalveRow = halveRowPlain;
  K.QuarterRow = quarterRowPlain;
  K.ReduceRow = reduceRowPlain;
  // SIMD twins replace the plain members when the processor runs them. A
  // twin gives its plain member's results bit for bit, so the choice follows
  // what the processor has, not the path number: the paths have already
  // chosen the numeric class and the search member above.
  if (ForcePlain)
    return K;
#if defined(__SSE2__)
  if (processorSimd() & kSimdSse2) {
    K.Sad16 = sad16Sse2;
    K.Sad8 = sad8Sse2;
    K.IntraCost = intraCostSse2;
    K.HalveRow = halveRowSse2;
    K.QuarterRow = quarterRowSse2;
    K.ReduceRow = reduceRowSse2;
    K.DecideDctType = decideDctTypeSse2;
    K.PredictBlock = predictBlockSse2;
    K.AverageBlocks = averageBlocksSse2;
    K.PredictionError = predictionErrorSse2;
    K.MacroblockError = macroblockErrorSse2;
    K.SumAbsLumaError = sumAbsLumaErrorSse2;
    K.ReconstructBlock = reconstructBlockSse2;
    K.NonzeroMask = nonzeroMaskSse2;
    K.ScanMask = scanMaskSse2;
    if (K.FastForward) {
      K.ForwardDct = forwardDctFastSse2;
      K.QuantIntra = quantIntraFastSse2;
      K.QuantNonIntra = quantNonIntraFastSse2;
    }
    if (K.FastInverse) {
      K.InverseDct = inverseDctFastSse2;
      K.InverseQuantIntra = inverseQuantIntraFastSse2;
      K.InverseQuantNonIntra = inverseQuantNonIntraFastSse2;
    }
  }
#endif
#if defined(__x86_64__) || defined(__i386__)
  if (processorSimd() & kSimdAvx2) {
    K.Sad16 = sad16Avx2;
    K.Sad8 = sad8Avx2;
    K.Sad8Triple = sad8TripleAvx2;
    K.Sad8Five = sad8FiveAvx2;
    K.Sad8Nine = sad8NineAvx2;
    K.PredictionError = predictionErrorAvx2;
    K.MacroblockError = macroblockErrorAvx2;
    K.SumAbsLumaError = sumAbsLumaErrorAvx2;
    K.ScanMask = scanMaskAvx2;
    if (K.FastForward) {
      K.ForwardDct = forwardDctFastAvx2;
      K.QuantIntra = quantIntraFastAvx2;
      K.QuantNonIntra = quantNonIntraFastAvx2;
    }
    if (K.FastInverse)
      K.InverseDct = inverseDctFastAvx2;
  }
#endif
  return K;
}

}  // namespace mvenc
