#include "recoder/decoder/dsp.h"

#include <atomic>
#include <cstdlib>

#include "recoder/decoder/cpu_features.h"

namespace mvdec {

static std::atomic<bool> ForcePlain{false};

void forcePlainKernels(bool Force) { ForcePlain = Force; }

SimdLevel defaultSimdLevel() {
  if (ForcePlain || std::getenv("TAVISK_FORCE_PLAIN"))
    return SimdLevel::Plain;
#if defined(__x86_64__)
  if (CpuFeatureFlags() & CPU_SSE2)
    return SimdLevel::Sse2;
#endif
  return SimdLevel::Plain;
}

PixelDsp makePixelDsp(SimdLevel Max) {
  PixelDsp Dsp{};
  Dsp.idctPut = idctPut_c;
  Dsp.idctAdd = idctAdd_c;
  installPredict_c(Dsp);
  Dsp.mccomb = mccomb_c;
#if defined(__x86_64__)
  if (Max >= SimdLevel::Sse2) {
    Dsp.idctPut = idctPut_sse2;
    Dsp.idctAdd = idctAdd_sse2;
    installPredict_sse2(Dsp);
    Dsp.mccomb = mccomb_sse2;
  }
#else
  (void)Max;
#endif
  return Dsp;
}

}  // namespace mvdec
