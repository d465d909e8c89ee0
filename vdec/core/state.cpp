// The decoder's single state record.
#include "vdec/core/decoder_state.h"

namespace vdec {

DecoderState &state() {
  static DecoderState State;
  return State;
}

}  // namespace vdec
