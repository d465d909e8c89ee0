/*
 * Exports the four Mpeg2Dec calls as direct forwards to the Mpeg3Dec calls with the same endings;
 * arguments and result codes pass through unchanged, and no check or state is added here.
 */
#include "platform/outside/mvdec2/mvdec2.h"

TAVISK_EXPORT int32_t Mpeg2DecInit(DecoderInstance **Handle, const uint8_t **Current, const uint8_t **End,
                                   int32_t *BitOffset) {
  return Mpeg3DecInit(Handle, Current, End, BitOffset);
}

TAVISK_EXPORT int32_t Mpeg2DecAFrame(DecoderInstance *Handle, DecodeFrameDesc *Desc) {
  return Mpeg3DecAFrame(Handle, Desc);
}

TAVISK_EXPORT int32_t Mpeg2DecDiscon(DecoderInstance *Handle) { return Mpeg3DecDiscon(Handle); }

TAVISK_EXPORT int32_t Mpeg2DecExit(DecoderInstance *Handle) { return Mpeg3DecExit(Handle); }
