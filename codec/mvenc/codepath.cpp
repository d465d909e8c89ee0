#include "codec/mvenc/codepath.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "codec/mvenc/dct.h"
#include "codec/mvenc/me_kernels.h"
#include "codec/mvenc/predict.h"
#include "codec/mvenc/quant.h"

namespace mvenc {

CpuidLeaves readCpuid() {
  CpuidLeaves L;
#if defined(__x86_64__) || defined(__i386__)
  unsigned A, B, C, D;
  if (!__get_cpuid(0, &A, &B, &C, &D))
    return L;
  L.Runs = true;
  L.MaxStandard = A;
  std::memcpy(L.Vendor, &B, 4);
  std::memcpy(L.Vendor + 4, &D, 4);
  std::memcpy(L.Vendor + 8, &C, 4);
  L.Vendor[12] = 0;
  if (A >= 1) {
    __cpuid(1, A, B, C, D);
    L.Leaf1Eax = A;
    L.Leaf1Edx = D;
  }
  __cpuid(0x80000000u, A, B, C, D);
  L.MaxExtended = A;
  if (A > 0x80000000u) {
    __cpuid(0x80000001u, A, B, C, D);
    L.Ext1Edx = D;
  }
  // Every 64-bit operating system saves the SSE state, so SSE instructions run.
  L.SseExecutes = true;
#endif
  return L;
}

uint32_t featuresFromCpuid(const CpuidLeaves &L) {
  uint32_t W = 0;
  if (!L.Runs)
    return W;
  W |= kCpuidRuns;
  if (L.MaxStandard == 0)
    return W;
  W |= kCpuidStandard;
  uint32_t Edx = L.Leaf1Edx;
  if (Edx & (1u << 4))
    W |= kCpuTsc;
  if (Edx & (1u << 23))
    W |= kCpuMmx;
  if (Edx & (1u << 15))
    W |= kCpuCmov;
  if (Edx & (1u << 12))
    W |= kCpuMtrr;
  if (Edx & (1u << 25))
    W |= kCpuSseInteger | kCpuSse;
  if (Edx & (1u << 26))
    W |= kCpuSse2;
  bool Amd = std::strcmp(L.Vendor, "AuthenticAMD") == 0;
  if (L.MaxExtended > 0x80000000u) {
    W |= kCpuidExtended;
    if (L.Ext1Edx & (1u << 31))
      W |= kCpu3DNow;
    if (Amd) {
      if (L.Ext1Edx & (1u << 30))
        W |= kCpu3DNowExt;
      if (!(W & kCpuSseInteger) && (L.Ext1Edx & (1u << 22)))
        W |= kCpuSseInteger;
      uint32_t Signature = L.Leaf1Eax & 0xFFF;
      if (Signature >= 0x588 && Signature <= 0x5FF)
        W |= kCpuAmdK6Range;
    }
  }
  if ((W & kCpuSse) && !L.SseExecutes)
    W &= ~uint32_t(kCpuSse);
  return W;
}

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
