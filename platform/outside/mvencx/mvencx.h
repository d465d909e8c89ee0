// mvencx: the maker's MPEG video encoder library, as the transcoder calls it.
// This stand-in is a thin adapter over the suite's own encoder (mvenc): the
// same engine, records and result words under the maker's plain call names.
//
// Calling order: init with a code path, set the parameter record (which
// fills the frame ring, the output size and the picture information table),
// then per picture write the ring slot of that number and encode it; the
// last picture goes through the last-encode call; finalise; exit.
#pragma once

#include <cstdint>

#include "codec/mvenc/mvenc.h"
#include "platform/kernel/types.h"

// The parameter record is the encoder's own (71 words in the 32-bit layout;
// the frame ring and picture information words are pointer-sized here).
using MvencxParam = MvencParam;

TAVISK_EXPORT uint32_t iInitCorvaneMpegEncoder(int32_t iCodePath, HMVENC *phEncoder);
TAVISK_EXPORT uint32_t iSetParamCorvaneMpegEncoder(MvencxParam *prParam, HMVENC hEncoder);
TAVISK_EXPORT uint32_t iEncodeCorvaneMpegEncoder(uint8_t *pucOut, int32_t iFrameNo, int32_t *piBytes,
                                                 HMVENC hEncoder);
TAVISK_EXPORT uint32_t iLastEncodeCorvaneMpegEncoder(uint8_t *pucOut, int32_t iFrameNo, int32_t *piBytes,
                                                     HMVENC hEncoder);
TAVISK_EXPORT uint32_t iFinalizeCorvaneMpegEncoder(HMVENC hEncoder);
TAVISK_EXPORT uint32_t iExitCorvaneMpegEncoder(HMVENC *phEncoder);
