/*
 * Exports the same Layer II coder for callers with 32-bit samples, narrowing each block to 16 bits
 * on the stack before encoding.
 */
#include "platform/outside/maencb/maencb.h"

#include <algorithm>

#include "platform/outside/maenca/layer2_coder.h"

TAVISK_EXPORT int AENCEntry_C(void *pContext) { return maenc::open(pContext, MAENCB_CONTEXT_SIZE) ? 1 : 0; }

TAVISK_EXPORT int AENCCheckParameters_C(void *pContext) { return maenc::checkParameters(pContext) ? 1 : 0; }

// Clamps instead of truncating: 40000 becomes 32767, where a plain cast would wrap to -25536.
static int16_t narrow(int32_t V) { return int16_t(std::clamp<int32_t>(V, -32768, 32767)); }

TAVISK_EXPORT int AENCFrameEncode_C(void *pContext, const int32_t *pLeft, const int32_t *pRight, int iReserved,
                                    BYTE *pOut) {
  // Checked here because the loop reads both blocks before encodeFrame is reached.
  if (!pLeft || !pRight)
    return 0;
  int16_t Left[MAENC_FRAME_SAMPLES], Right[MAENC_FRAME_SAMPLES];
  for (size_t I = 0; I < MAENC_FRAME_SAMPLES; ++I) {
    Left[I] = narrow(pLeft[I]);
    Right[I] = narrow(pRight[I]);
  }
  return maenc::encodeFrame(pContext, Left, Right, pOut);
}

TAVISK_EXPORT int AENCClose_C(void *pContext, BYTE *pOut, int *piBytes) { return maenc::close(pContext, pOut, piBytes); }
