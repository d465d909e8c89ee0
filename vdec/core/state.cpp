// The decoder's single state record.
#include "vdec/core/decoder_state.h"

namespace vdec {

DecoderState gState;

}  // namespace vdec
