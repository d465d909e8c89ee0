// ProgscanEngine: the de-interlacing modes of one filter, chosen once by the
// processor, and the YUY2 to RGB converters.
#pragma once

#include <cstdint>
#include <memory>

#include "filters/progscan/kernels.h"

namespace progscan {

enum DeInterMode : int32_t { kModeNone = 0, kModeAverage = 1, kModeAdaptive0 = 2 };

class ProgscanEngine {
public:
  virtual ~ProgscanEngine() = default;

  // Mode 1 averages, mode 2 runs the adaptive filter, every other mode copies.
  virtual void Process(int32_t Mode, const uint8_t *Src, uint8_t *Dst, int TargetStride, int Height, int Width);
  virtual void ProcessNone(const uint8_t *Src, uint8_t *Dst, int TargetStride, int Height, int Width);
  virtual void ProcessAverage(const uint8_t *Src, uint8_t *Dst, int TargetStride, int Height, int Width);
  virtual void ProcessAdaptive0(const uint8_t *Src, uint8_t *Dst, int TargetStride, int Height, int Width);

  // Bottom-up RGB of a YUY2 picture of even width.
  void Yuy2ToRgb24(const uint8_t *Src, uint8_t *Dst, int Width, int Height) const;
  void Yuy2ToRgb565(const uint8_t *Src, uint8_t *Dst, int Width, int Height) const;
  void Yuy2ToRgb555(const uint8_t *Src, uint8_t *Dst, int Width, int Height) const;

  bool usesSse2() const { return m_Sse2; }

protected:
  explicit ProgscanEngine(bool Sse2) : m_Kernels(makeKernels(Sse2)), m_Sse2(Sse2) {}

private:
  const Kernels m_Kernels;
  const bool m_Sse2;
};

class PlainProgscanEngine final : public ProgscanEngine {
public:
  PlainProgscanEngine() : ProgscanEngine(false) {}
};

// In place of the MMX and integer-SIMD engines: SSE2 is on every processor
// this suite runs on and covers what both did.
class Sse2ProgscanEngine final : public ProgscanEngine {
public:
  Sse2ProgscanEngine() : ProgscanEngine(true) {}
};

// The engine for a processor feature word (cpu::FeatureBit); ForcePlain
// (the TAVISK_FORCE_PLAIN setting) keeps the plain one. Null when out of memory.
std::unique_ptr<ProgscanEngine> makeProgscanEngine(uint32_t Features, bool ForcePlain);

}  // namespace progscan
