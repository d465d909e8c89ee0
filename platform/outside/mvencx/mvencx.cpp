/*
 * Puts null checks in front of the encoder's Qvxo entry points and otherwise returns their result
 * words unchanged. No state is kept here, so the caller carries the handle from init through to
 * exit.
 */
#include "platform/outside/mvencx/mvencx.h"

// Each call forwards to the suite's encoder; a missing output pointer is
// refused here, as the maker's library refuses it, instead of reaching the
// engine.

TAVISK_EXPORT uint32_t iInitCorvaneMpegEncoder(int32_t iCodePath, HMVENC *phEncoder) {
  if (!phEncoder)
    return MVENC_SEVERITY_ERROR | MVENC_E_STATE;
  return iInitCorvaneMpegEncoderQvxo(iCodePath, phEncoder);
}

TAVISK_EXPORT uint32_t iSetParamCorvaneMpegEncoder(MvencxParam *prParam, HMVENC hEncoder) {
  if (!prParam || !hEncoder)
    return MVENC_SEVERITY_ERROR | MVENC_E_STATE;
  return iSetParamCorvaneMpegEncoderQvxo(prParam, hEncoder);
}

TAVISK_EXPORT uint32_t iEncodeCorvaneMpegEncoder(uint8_t *pucOut, int32_t iFrameNo, int32_t *piBytes,
                                                 HMVENC hEncoder) {
  // A refused call returns before *piBytes is written, so the result must be tested before the
  // count is used; iFrameNo goes on unchecked.
  if (!pucOut || !piBytes || !hEncoder)
    return MVENC_SEVERITY_ERROR | MVENC_E_STATE;
  return iEncodeCorvaneMpegEncoderQvxo(pucOut, iFrameNo, piBytes, hEncoder);
}

TAVISK_EXPORT uint32_t iLastEncodeCorvaneMpegEncoder(uint8_t *pucOut, int32_t iFrameNo, int32_t *piBytes,
                                                     HMVENC hEncoder) {
  if (!pucOut || !piBytes || !hEncoder)
    return MVENC_SEVERITY_ERROR | MVENC_E_STATE;
  return iLastEncodeCorvaneMpegEncoderQvxo(pucOut, iFrameNo, piBytes, hEncoder);
}

TAVISK_EXPORT uint32_t iFinalizeCorvaneMpegEncoder(HMVENC hEncoder) {
  if (!hEncoder)
    return MVENC_SEVERITY_ERROR | MVENC_E_STATE;
  return iFinalizeCorvaneMpegEncoderQvxo(hEncoder);
}

TAVISK_EXPORT uint32_t iExitCorvaneMpegEncoder(HMVENC *phEncoder) {
  // Unlike the other calls, a null pointer here counts as success. Only the pointer is tested: a
  // null handle stored in *phEncoder still reaches the engine.
  if (!phEncoder)
    return 0;
  return iExitCorvaneMpegEncoderQvxo(phEncoder);
}
