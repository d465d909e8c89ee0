// The lower exports: one entry per operation of the multiplexer core.
#include "codec/psmux/psmux_core.h"

#include <new>

#include "codec/psmux/mux_core.h"

// Hands the caller ownership of a new core, to be given back through iMp2PsEncExit; *ppCore is
// null when allocation fails.
TAVISK_EXPORT DWORD iMp2PsEncInit(PsMultiplexer **ppCore) {
  if (!ppCore)
    return PSMUX_CORE_BAD_PARAMETER;
  *ppCore = new (std::nothrow) PsMultiplexer;
  return *ppCore ? 0u : DWORD(PSMUX_CORE_NO_OBJECT);
}

TAVISK_EXPORT DWORD iMp2PsEncSetParam(PsMultiplexer *pCore, const MuxParam *pParam) {
  if (!pParam)
    return PSMUX_CORE_BAD_PARAMETER;
  // lastError is read only after a failure, because success does not clear an older code.
  return pCore->setParam(*pParam) ? 0 : pCore->lastError();
}

TAVISK_EXPORT DWORD iMp2PsEncCreateEStream(PsMultiplexer *pCore, EsDescriptor *pDesc) {
  if (!pDesc)
    return PSMUX_CORE_BAD_PARAMETER;
  return pCore->createStream(*pDesc) ? 0 : pCore->lastError();
}

// The return value is the rate itself, not an error code.
TAVISK_EXPORT DWORD iMp2PsEncGetMinMuxRate(PsMultiplexer *pCore) { return pCore->minMuxRate(); }

// The rate is rounded up to a multiple of 400 bit/s, so 1000001 is kept as 1000400, which
// iMp2PsEncGetMuxRate reads back.
TAVISK_EXPORT DWORD iMp2PsEncSetMuxRate(PsMultiplexer *pCore, DWORD dwRate) {
  return pCore->setMuxRate(dwRate) ? 0 : pCore->lastError();
}

TAVISK_EXPORT DWORD iMp2PsEncGetMuxRate(PsMultiplexer *pCore) { return pCore->muxRate(); }

TAVISK_EXPORT DWORD iMp2PsEncSystemHeaderEncode(PsMultiplexer *pCore, const SystemHeaderParam *pParam, BYTE *pOut,
                                                DWORD *pdwLength) {
  if (!pParam || !pOut || !pdwLength)
    return PSMUX_CORE_BAD_PARAMETER;
  return pCore->systemHeader(*pParam, pOut, pdwLength) ? 0 : pCore->lastError();
}

TAVISK_EXPORT DWORD iMp2PsEncPackRawData(PsMultiplexer *pCore, const BYTE *pData, DWORD dwLength,
                                         DWORD dwTrailingZeros, BYTE *pOut) {
  if ((!pData && dwLength) || !pOut)
    return PSMUX_CORE_BAD_PARAMETER;
  return pCore->packRawData(pData, dwLength, dwTrailingZeros, pOut) ? 0 : pCore->lastError();
}

// pReport may be null. A zero return with *pdwLength at zero is no failure: the streams have
// ended, one is starved, or a slot passed without output; iMp2PsEncGetStatus tells which.
TAVISK_EXPORT DWORD iMp2PsEncPackEncode(PsMultiplexer *pCore, BYTE *pOut, DWORD *pdwLength,
                                        MuxPackReport *pReport) {
  if (!pOut || !pdwLength)
    return PSMUX_CORE_BAD_PARAMETER;
  return pCore->pack(pOut, pdwLength, pReport) ? 0 : pCore->lastError();
}

TAVISK_EXPORT DWORD iMp2PsEncGetStatus(PsMultiplexer *pCore) { return pCore->status(); }

TAVISK_EXPORT DWORD iMp2PsEncEndCodeEncode(PsMultiplexer *pCore, BYTE *pOut) {
  if (!pOut)
    return PSMUX_CORE_BAD_PARAMETER;
  pCore->endCode(pOut);
  return 0;
}

TAVISK_EXPORT DWORD iMp2PsEncExit(PsMultiplexer **ppCore) {
  if (ppCore) {
    // Deleting the core also frees its packetizers, so the pReport pointers in stream descriptors
    // go stale. A null core is accepted, so a repeated call does nothing.
    delete *ppCore;
    *ppCore = nullptr;
  }
  return 0;
}
