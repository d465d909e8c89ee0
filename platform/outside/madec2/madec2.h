// madec2: the maker's MPEG audio decoder library, as the transcoder calls it.
// This stand-in decodes through the suite's own Layer I/II decoder core.
//
// The caller zeroes a decoder state and a stream block, hands both to the
// init call, then fills a call record per frame: where the frame starts,
// where its PCM goes and how many bits are there. The library owns both
// blocks between init and exit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/madec/madec_core.h"
#include "platform/kernel/types.h"

// The stream block: the fields of the last frame header read (12 words).
// Word 4 is the sampling-frequency index (0 44100, 1 48000, 2 32000 Hz).
using Madec2StreamBlock = AudioHeader;
static_assert(sizeof(Madec2StreamBlock) == 48 && offsetof(Madec2StreamBlock, nFrequencyIndex) == 16);

// The decoder state. Word 4 holds the channel count of the stream (2 from
// init on, 1 once a single-channel frame was decoded): never 0.
struct Madec2DecoderState {
  uint32_t dwInitialised;   // 1 between init and exit
  uint32_t dwFrames;        // frames decoded
  uint32_t dwMutedFrames;   // frames played as silence because their CRC failed
  uint32_t dwLastResult;    // the core's result of the last call
  uint32_t dwChannels;
  uint32_t dwReserved5;
  AudioDecoderState Core;
};
static_assert(offsetof(Madec2DecoderState, dwChannels) == 16);

// One decode call.
struct Madec2Call {
  const uint8_t *pInput;    // in: the frame (junk before its sync word is passed over); out: just past it
  int16_t *pOutput;         // in: where the interleaved 16-bit PCM goes (room for 1152 x 2 samples)
  uint32_t dwOutBytes;      // out: PCM bytes written; 0 when the frame is not complete yet
  uint32_t dwError;         // out: 1 when the data could not be decoded, else 0
  uint32_t dwBitOffset;     // in: bit offset of the first byte, cleared by the caller before each call
  uint32_t dwMinFrameBits;  // in: the caller's smallest frame, in bits (1736)
  uint32_t dwInputBits;     // in: bits available from pInput on
};

TAVISK_EXPORT int32_t CorvaneMPEGAudioDecode2Init(Madec2DecoderState *pState, Madec2StreamBlock *pStream);
// Decodes at most one frame. A frame not yet complete writes nothing, sets no
// error and leaves pInput on its header; the caller gives more data.
TAVISK_EXPORT int32_t CorvaneMPEGAudioDecode2(Madec2Call *pCall, Madec2DecoderState *pState,
                                              Madec2StreamBlock *pStream);
TAVISK_EXPORT int32_t CorvaneMPEGAudioDecode2Exit(Madec2DecoderState *pState);
