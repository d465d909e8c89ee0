/*
 * Puts a C interface of init, decode and exit around an MPEG audio decoder core. All three return
 * 0 on every path, so a decode's outcome shows in the call record. Init sets dwInitialised, decode
 * refuses to run without it, and exit clears it.
 */
#include "platform/outside/madec2/madec2.h"

TAVISK_EXPORT int32_t CorvaneMPEGAudioDecode2Init(Madec2DecoderState *pState, Madec2StreamBlock *pStream) {
  if (!pState || !pStream)
    return 0;
  *pStream = Madec2StreamBlock{};
  madecInit(&pState->Core, pStream);
  pState->dwInitialised = 1;
  pState->dwFrames = pState->dwMutedFrames = pState->dwLastResult = 0;
  pState->dwChannels = static_cast<uint32_t>(pState->Core.nChannels);
  return 0;
}

TAVISK_EXPORT int32_t CorvaneMPEGAudioDecode2(Madec2Call *pCall, Madec2DecoderState *pState,
                                              Madec2StreamBlock *pStream) {
  if (!pCall)
    return 0;
  pCall->dwOutBytes = 0;
  // Failure is assumed first, so the early return and the default case below report an error with
  // pInput unmoved.
  pCall->dwError = 1;
  if (!pState || !pStream || !pState->dwInitialised || !pCall->pInput || !pCall->pOutput)
    return 0;
  AudioFrameDesc Desc{pCall->pInput, pCall->pOutput, 0, 0, pCall->dwBitOffset, pCall->dwMinFrameBits,
                      pCall->dwInputBits};
  madecDecodeFrame(&Desc, &pState->Core, pStream);
  pState->dwLastResult = Desc.dwResult;
  switch (Desc.dwResult) {
  case MADEC_OK:
    pCall->pInput = Desc.pInput;
    pCall->dwOutBytes = Desc.dwOutBytes;
    pCall->dwError = 0;
    ++pState->dwFrames;
    pState->dwMutedFrames = pState->Core.nCrcFailures;
    pState->dwChannels = static_cast<uint32_t>(pState->Core.nChannels);
    return 0;
  // dwOutBytes is still 0 here; with dwError 0 that tells the caller to supply more data from
  // pInput.
  case MADEC_MORE_DATA:
    pCall->pInput = Desc.pInput;
    pCall->dwError = 0;
    return 0;
  default:
    return 0;  // no sync word, or a header or frame that cannot be decoded
  }
}

TAVISK_EXPORT int32_t CorvaneMPEGAudioDecode2Exit(Madec2DecoderState *pState) {
  // Clearing the flag keeps a second exit from freeing the core twice.
  if (pState && pState->dwInitialised) {
    madecFree(&pState->Core);
    pState->dwInitialised = 0;
  }
  return 0;
}
