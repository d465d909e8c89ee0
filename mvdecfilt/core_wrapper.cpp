/*
 * Binds one decoder instance to the input buffer's cursors and reduces each decode to 0 or 8. The
 * feature word is tested once, at construction, so an override set later leaves an existing
 * wrapper unchanged.
 */
#include "mvdecfilt/core_wrapper.h"

#include <atomic>

#include "recoder/decoder/cpu_features.h"

namespace mvdecfilt {
namespace {
std::atomic<uint32_t> FlagsOverride{0xFFFFFFFF};
}

uint32_t processorFlags() {
  uint32_t Override = FlagsOverride.load();
  return Override != 0xFFFFFFFF ? Override : mvdec::CpuFeatureFlags();
}

void overrideProcessorFlagsForTests(uint32_t Flags) { FlagsOverride = Flags; }

CoreWrapper::CoreWrapper() : Mmx((processorFlags() & mvdec::CPU_MMX) != 0) {
  // A failed Init leaves no instance, and every decode then answers 8.
  if (Mmx && Mpeg3DecInit(&Instance, Buffer.readCursor(), Buffer.endCursor(), Buffer.bitCursor()) != MPEG3DEC_OK)
    Instance = nullptr;
}

// Runs before Buffer is destroyed, so the cursors given to the instance still exist here.
CoreWrapper::~CoreWrapper() {
  if (Instance)
    Mpeg3DecExit(Instance);
}

int32_t CoreWrapper::decode(DecodeFrameDesc &Desc) {
  if (!Instance)
    return 8;
  Buffer.takePicture();
  if (Mpeg3DecAFrame(Instance, &Desc) != MPEG3DEC_OK)
    return 8;
  // Tested before outputBuffer, so a skipped picture answers 0 even without one.
  if (Desc.skipped)
    return 0;
  // A picture to show had nowhere to go.
  return Desc.outputBuffer ? 0 : 8;
}

void CoreWrapper::discontinuity() {
  Buffer.reset();
  if (Instance)
    Mpeg3DecDiscon(Instance);
}

}  // namespace mvdecfilt
