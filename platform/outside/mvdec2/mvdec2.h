// mvdec2: the maker's outside MPEG-2 video decoder library, loaded at run
// time by the programs that make thumbnails. Its four calls keep the
// contract of the suite's own decoder (recoder/decoder/mpeg3dec.h): the
// caller owns the cursor variables, whose addresses Init keeps, and the
// frame descriptor; one AFrame call handles one picture. This stand-in
// decodes with the suite's reference decoder.
#pragma once

#include <cstdint>

#include "recoder/decoder/mpeg3dec.h"

TAVISK_EXPORT int32_t Mpeg2DecInit(DecoderInstance **Handle, const uint8_t **Current, const uint8_t **End,
                                   int32_t *BitOffset);
TAVISK_EXPORT int32_t Mpeg2DecAFrame(DecoderInstance *Handle, DecodeFrameDesc *Desc);
TAVISK_EXPORT int32_t Mpeg2DecDiscon(DecoderInstance *Handle);
TAVISK_EXPORT int32_t Mpeg2DecExit(DecoderInstance *Handle);

// The calls' types, for callers that bind them by name.
using Mpeg2DecInitFn = int32_t (*)(DecoderInstance **, const uint8_t **, const uint8_t **, int32_t *);
using Mpeg2DecAFrameFn = int32_t (*)(DecoderInstance *, DecodeFrameDesc *);
using Mpeg2DecHandleFn = int32_t (*)(DecoderInstance *);
