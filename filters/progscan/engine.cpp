/*
 * Hands whole pictures to the shared line plans, giving each the line function from the kernel
 * table set when the engine was constructed. Plain and SSE2 engines thus run the same bodies here
 * and differ only in that table. Process dispatches through the virtual mode methods, so an
 * override of one also takes effect there.
 */
#include "filters/progscan/engine.h"

#include <new>

#include "codec/common/cpu_features.h"

namespace progscan {

void ProgscanEngine::Process(int32_t Mode, const uint8_t *Src, uint8_t *Dst, int TargetStride, int Height,
                             int Width) {
  switch (Mode) {
  case kModeAverage:
    ProcessAverage(Src, Dst, TargetStride, Height, Width);
    return;
  case kModeAdaptive0:
    ProcessAdaptive0(Src, Dst, TargetStride, Height, Width);
    return;
  default:
    ProcessNone(Src, Dst, TargetStride, Height, Width);
    return;
  }
}

// Copying has no entry in the kernel table, so both engines run the same code.
void ProgscanEngine::ProcessNone(const uint8_t *Src, uint8_t *Dst, int TargetStride, int Height, int Width) {
  processNone(Src, Dst, TargetStride, Height, Width);
}

// At Width 6 a filtered line gets 8 bytes; its last two pixels keep what Dst held.
void ProgscanEngine::ProcessAverage(const uint8_t *Src, uint8_t *Dst, int TargetStride, int Height, int Width) {
  processFiltered(m_Kernels.AverageLine, Src, Dst, TargetStride, Height, Width);
}

void ProgscanEngine::ProcessAdaptive0(const uint8_t *Src, uint8_t *Dst, int TargetStride, int Height, int Width) {
  processFiltered(m_Kernels.AdaptiveLine, Src, Dst, TargetStride, Height, Width);
}

// Target lines are packed: Width 6 gives 18 bytes, without padding.
void ProgscanEngine::Yuy2ToRgb24(const uint8_t *Src, uint8_t *Dst, int Width, int Height) const {
  convertPicture(m_Kernels.Rgb24Line, 3, Src, Dst, Width, Height);
}

void ProgscanEngine::Yuy2ToRgb565(const uint8_t *Src, uint8_t *Dst, int Width, int Height) const {
  convertPicture(m_Kernels.Rgb565Line, 2, Src, Dst, Width, Height);
}

void ProgscanEngine::Yuy2ToRgb555(const uint8_t *Src, uint8_t *Dst, int Width, int Height) const {
  convertPicture(m_Kernels.Rgb555Line, 2, Src, Dst, Width, Height);
}

std::unique_ptr<ProgscanEngine> makeProgscanEngine(uint32_t Features, bool ForcePlain) {
  // ForcePlain overrides the feature bit; nothrow makes a failed allocation a null result.
  if (!ForcePlain && (Features & cpu::kSse2))
    return std::unique_ptr<ProgscanEngine>(new (std::nothrow) Sse2ProgscanEngine);
  return std::unique_ptr<ProgscanEngine>(new (std::nothrow) PlainProgscanEngine);
}

}  // namespace progscan
