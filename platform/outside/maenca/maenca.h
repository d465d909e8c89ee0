// maenca: the MMX build of the maker's MPEG audio encoder (16-bit sample blocks).
#pragma once

#include "platform/kernel/types.h"
#include "platform/outside/maenca/maenc_context.h"

// Opens the encoder on a zeroed block of MAENCA_CONTEXT_SIZE bytes. 0: refused.
TAVISK_EXPORT int AENCEntry(void *pContext);
// Checks the parameter words (MaencParams) and prepares coding. 0: refused.
TAVISK_EXPORT int AENCCheckParameters(void *pContext);
// Codes 1152 samples of each channel into one frame at pOut (room for
// MAENC_MAX_FRAME_BYTES); returns the frame's bytes, or 0 on failure.
TAVISK_EXPORT int AENCFrameEncode(void *pContext, const int16_t *pLeft, const int16_t *pRight, int iReserved,
                                  BYTE *pOut);
// Writes what the encoder still holds to pOut, its size to *piBytes, and
// releases the encoder's state. The block itself stays the caller's.
TAVISK_EXPORT int AENCClose(void *pContext, BYTE *pOut, int *piBytes);
