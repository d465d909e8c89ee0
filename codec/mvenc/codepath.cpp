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
  K.AverageBlocks = averageBlocks;
  K.DecideDctType = decideDctType;
  K.NonzeroMask = nonzeroMask;
  K.PredictBlock = predictBlock;
  K.ReconstructBlock = reconstructBlock;
  K.Sad16 = sad16Plain;
  K.Sad8 = sad8Plain;
  K.IntraCost = intraCost;
  // SIMD members replace the plain ones here, family by family, for the
  // paths that ask for them (6 and up). The fast-class kernels are replaced
  // only where the family uses that class.
#if defined(__SSE2__)
  auto Simd = [&](CodePathFamily F) { return !ForcePlain && FamilyPath[F] >= 6; };
  if (Simd(kFamilyMotion)) {
    K.Sad16 = sad16Sse2;
    K.Sad8 = sad8Sse2;
    K.IntraCost = intraCostSse2;
    K.DecideDctType = decideDctTypeSse2;
  }
  if (Simd(kFamilyMotionComp)) {
    K.PredictBlock = predictBlockSse2;
    K.AverageBlocks = averageBlocksSse2;
    K.PredictionError = predictionErrorSse2;
    K.SumAbsLumaError = sumAbsLumaErrorSse2;
    K.ReconstructBlock = reconstructBlockSse2;
  }
  if (Simd(kFamilyMbCoder))
    K.NonzeroMask = nonzeroMaskSse2;
  if (K.FastForward && Simd(kFamilyForwardDct))
    K.ForwardDct = forwardDctFastSse2;
  if (K.FastForward && Simd(kFamilyQuant)) {
    K.QuantIntra = quantIntraFastSse2;
    K.QuantNonIntra = quantNonIntraFastSse2;
  }
  if (K.FastInverse && Simd(kFamilyInverseDct))
    K.InverseDct = inverseDctFastSse2;
  if (K.FastInverse && Simd(kFamilyInverseQuant)) {
    K.InverseQuantIntra = inverseQuantIntraFastSse2;
    K.InverseQuantNonIntra = inverseQuantNonIntraFastSse2;
  }
#endif
  return K;
}

}  // namespace mvenc
