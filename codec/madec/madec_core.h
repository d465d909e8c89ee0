// MPEG-1 audio Layer I and II decoder core: one frame in, 16-bit PCM out,
// integer arithmetic only. Shared by the transcoder and the audio decoder
// filter; both call it once per frame with a frame descriptor.
#pragma once

#include <cstdint>

// One call's in/out record (seven words in the original 32-bit layout).
struct AudioFrameDesc {
  const uint8_t *pInput;    // in: first byte to look at; out: see madecDecodeFrame
  int16_t *pOutput;         // in: where the PCM goes (interleaved L, R for two channels)
  uint32_t dwOutBytes;      // out: PCM bytes written, 0 on any failure
  uint32_t dwResult;        // out: MADEC_* code or the OR of the MADEC_BAD_* bits
  uint32_t dwBitOffset;     // in: bit offset of the first byte (0)
  uint32_t dwBitsConsumed;  // in: work word (6400 by convention); out: bits advanced
  uint32_t dwInputBits;     // in: input length in bits
};

enum : uint32_t {
  MADEC_OK = 0,
  MADEC_MORE_DATA = 1,  // the frame is not complete; position left at its header
  MADEC_NO_SYNC = 2,    // no sync word before the end of the input
  MADEC_BAD_ID = 0x04,             // not MPEG-1
  MADEC_BAD_LAYER = 0x08,          // neither Layer I nor Layer II
  MADEC_BAD_BITRATE = 0x10,        // bit-rate index 15 (or 0: free format is not decoded)
  MADEC_BAD_FREQUENCY = 0x20,      // sampling-frequency index 3
  MADEC_BAD_MODE_BITRATE = 0x80,   // a Layer II rate not allowed for the mode
  MADEC_BAD_ALLOCATION = 0x100,    // Layer I allocation value 15
  MADEC_BAD_SCALEFACTOR = 0x200,   // scale-factor index 63
};

// The frame header fields of the last frame read.
struct AudioHeader {
  int32_t nId;            // 1 = MPEG-1
  int32_t nLayer;         // 4 - layer bits: 1, 2 or 3
  int32_t bCrcPresent;    // protection bit was 0
  int32_t nBitrateIndex;
  int32_t nFrequencyIndex;  // 0 44100, 1 48000, 2 32000 Hz
  int32_t nPadding;
  int32_t nPrivate;
  int32_t nMode;          // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int32_t nModeExtension;
  int32_t nCopyright;
  int32_t nOriginal;
  int32_t nEmphasis;
};

// One Layer II allocation table expanded for decoding: per subband the
// allocation width and, per allocation value, the quantisation class.
struct Layer2AllocEntry {
  uint8_t nQuantClass;  // 0..16
  uint8_t nCodeBits;    // bits read per code (grouped: the group's width)
  uint8_t bGrouped;     // three samples in one code
  uint8_t nJustifyShift;  // 32 - ceil(log2(levels))
};
struct Layer2AllocTable {
  uint8_t nAllocBits[32];
  Layer2AllocEntry Entry[32][16];
};

struct AudioDecoderState {
  AudioHeader *pHeader;
  int32_t nMode;
  int32_t nChannels;     // 1 for single channel, else 2
  int32_t nSubbands;     // coded subbands: 32 for Layer I, 27/30/8/12 for Layer II
  int32_t nBound;        // first subband coded jointly
  int32_t nAllocTableIndex;  // table held in AllocTable, -1 before the first
  Layer2AllocTable AllocTable;
  int32_t Ring[2][1024];   // synthesis rings, one per channel (1.0 = 2^20)
  int32_t nRingOffset;     // starts at 64, moves back 64 per synthesis
  uint32_t nCrcFailures;   // frames muted because their CRC did not match
};

// Clears the state (rings, offset 64, no allocation table) and builds the
// process-wide tables on first use. The header record receives each frame's fields.
void madecInit(AudioDecoderState *State, AudioHeader *Header);

// Decodes at most one frame from pDesc->pInput. After a decoded frame pInput
// has moved by the frame length and dwBitsConsumed says how far; after
// MADEC_MORE_DATA pInput points at the frame's header; otherwise it is
// unchanged. Never reads outside [pInput, pInput + dwInputBits / 8).
void madecDecodeFrame(AudioFrameDesc *Desc, AudioDecoderState *State, AudioHeader *Header);

// Releases what Init acquired (nothing is allocated: the state is self-contained).
void madecFree(AudioDecoderState *State);
