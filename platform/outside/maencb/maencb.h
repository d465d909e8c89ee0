// maencb: the plain build of the maker's MPEG audio encoder. Same calls as
// maenca with a _C suffix; frames come as 32-bit blocks of 16-bit samples.
#pragma once

#include "platform/kernel/types.h"
#include "platform/outside/maenca/maenc_context.h"

// Opens the encoder on a zeroed block of MAENCB_CONTEXT_SIZE bytes. 0: refused.
TAVISK_EXPORT int AENCEntry_C(void *pContext);
TAVISK_EXPORT int AENCCheckParameters_C(void *pContext);
// pLeft and pRight hold 1152 sign-extended 16-bit samples each.
TAVISK_EXPORT int AENCFrameEncode_C(void *pContext, const int32_t *pLeft, const int32_t *pRight, int iReserved,
                                    BYTE *pOut);
TAVISK_EXPORT int AENCClose_C(void *pContext, BYTE *pOut, int *piBytes);
