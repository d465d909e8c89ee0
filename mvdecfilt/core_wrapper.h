// The decoder core as the filter holds it: the input buffer and one decoder
// instance bound to its cursors. A decode answers 0 when the core handled a
// picture (shown, skipped or a sequence end) and 8 when it did not, or when
// a picture to show had no buffer to go to.
#pragma once

#include <cstdint>

#include "recoder/decoder/bitstream.h"
#include "recoder/decoder/mpeg3dec.h"

namespace mvdecfilt {

// The processor feature word the filter decides by; tests present other
// processors through the override (0xFFFFFFFF: the real one).
uint32_t processorFlags();
void overrideProcessorFlagsForTests(uint32_t Flags);

class CoreWrapper {
public:
  CoreWrapper();
  ~CoreWrapper();
  CoreWrapper(const CoreWrapper &) = delete;
  CoreWrapper &operator=(const CoreWrapper &) = delete;

  // The processor runs the decoder. Without it no instance exists.
  bool mmx() const { return Mmx; }
  bool hasInstance() const { return Instance != nullptr; }
  mvdec::Bitstream &buffer() { return Buffer; }

  // One decoder step: 0 or 8.
  int32_t decode(DecodeFrameDesc &Desc);
  // Empties the buffer and makes the decoder drop its reference pictures.
  void discontinuity();

private:
  mvdec::Bitstream Buffer;
  DecoderInstance *Instance = nullptr;
  bool Mmx = false;
};

}  // namespace mvdecfilt
