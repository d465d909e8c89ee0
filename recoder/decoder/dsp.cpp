/*
 * Selects the pixel kernels for a decoder. The processor's features give the list of usable
 * levels, defaultSimdLevel picks one from it, and makePixelDsp turns a level into a table of
 * function pointers.
 */
#include "recoder/decoder/dsp.h"

#include <atomic>
#include <cstdlib>

#include "recoder/decoder/cpu_features.h"

namespace mvdec {

static std::atomic<bool> ForcePlain{false};

void forcePlainKernels(bool Force) { ForcePlain = Force; }

// AVX2 needs the processor's instructions and the system's saving of the
// 256-bit registers; the compiler's probe checks both.
static bool haveAvx2() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

std::vector<SimdLevel> availableSimdLevels() {
  std::vector<SimdLevel> Levels{SimdLevel::Plain};
#if defined(__x86_64__)
  if (CpuFeatureFlags() & CPU_SSE2) {
    Levels.push_back(SimdLevel::Sse2);
    if (haveAvx2())
      Levels.push_back(SimdLevel::Avx2);
  }
#endif
  return Levels;
}

SimdLevel defaultSimdLevel() {
  // Only the variable's presence counts, so a value of 0 also forces Plain.
  if (ForcePlain || std::getenv("TAVISK_FORCE_PLAIN"))
    return SimdLevel::Plain;
  return availableSimdLevels().back();
}

PixelDsp makePixelDsp(SimdLevel Max) {
  PixelDsp Dsp{};
  Dsp.idctPut = idctPut_c;
  Dsp.idctAdd = idctAdd_c;
  Dsp.idctPut2 = idctPut2_c;
  Dsp.idctAdd2 = idctAdd2_c;
  installPredict_c(Dsp);
  Dsp.mccomb = mccomb_c;
#if defined(__x86_64__)
  // Avx2 passes this test as well, so an entry without an AVX2 version, mccomb, keeps the SSE2
  // one. Max is not compared with the processor here; the caller must pass a level it can run.
  if (Max >= SimdLevel::Sse2) {
    Dsp.idctPut = idctPut_sse2;
    Dsp.idctAdd = idctAdd_sse2;
    Dsp.idctPut2 = idctPut2_sse2;
    Dsp.idctAdd2 = idctAdd2_sse2;
    installPredict_sse2(Dsp);
    Dsp.mccomb = mccomb_sse2;
  }
  if (Max >= SimdLevel::Avx2) {
    Dsp.idctPut = idctPut_avx2;
    Dsp.idctAdd = idctAdd_avx2;
    Dsp.idctPut2 = idctPut2_avx2;
    Dsp.idctAdd2 = idctAdd2_avx2;
    installPredict_avx2(Dsp);
  }
#else
  (void)Max;
#endif
  return Dsp;
}

}  // namespace mvdec
