/*
 * Exports the shared Layer II coder under the AENC names, adding only this build's context size at
 * opening and turning bool results into 1 or 0; iReserved is ignored.
 */
#include "platform/outside/maenca/maenca.h"

#include "platform/outside/maenca/layer2_coder.h"

TAVISK_EXPORT int AENCEntry(void *pContext) { return maenc::open(pContext, MAENCA_CONTEXT_SIZE) ? 1 : 0; }

TAVISK_EXPORT int AENCCheckParameters(void *pContext) { return maenc::checkParameters(pContext) ? 1 : 0; }

TAVISK_EXPORT int AENCFrameEncode(void *pContext, const int16_t *pLeft, const int16_t *pRight, int iReserved,
                                  BYTE *pOut) {
  return maenc::encodeFrame(pContext, pLeft, pRight, pOut);
}

TAVISK_EXPORT int AENCClose(void *pContext, BYTE *pOut, int *piBytes) { return maenc::close(pContext, pOut, piBytes); }
