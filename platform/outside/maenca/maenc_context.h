// The context block of the maker's MPEG audio encoders, shared by the MMX
// build (maenca) and the plain build (maencb). The caller allocates the block
// (sizeof the build's context), opens the encoder on it, writes the
// parameter words and has them checked, then codes one 1152-sample frame per
// call. Words 5 to 18 are the fixed part; the rest is the encoder's own.
#pragma once

#include <cstddef>
#include <cstdint>

struct MaencParams {
  uint32_t dwReserved[4];  //  0: the encoder's own
  uint32_t dwWord5;        // 16: 0
  uint32_t dwWord6;        // 20: 0
  uint32_t dwWord7;        // 24: 1
  uint32_t dwLayer;        // 28: 2 (Layer II; the only layer coded)
  uint32_t dwBitRate;      // 32: bit/s
  uint32_t dwFrequency;    // 36: 32000, 44100 or 48000 Hz
  uint32_t dwWord11;       // 40: 0
  uint32_t dwMode;         // 44: MAENC_MODE_*
  uint32_t dwWord13;       // 48
  float fGain;             // 52: 1.0
  uint32_t dwWord15[4];    // 56: 0
};
static_assert(sizeof(MaencParams) == 72 && offsetof(MaencParams, dwBitRate) == 32 &&
              offsetof(MaencParams, fGain) == 52);

enum : uint32_t {
  MAENC_MODE_STEREO = 0,
  MAENC_MODE_JOINT_STEREO = 1,
  MAENC_MODE_DUAL_CHANNEL = 2,
  MAENC_MODE_SINGLE_CHANNEL = 3,
};

enum : size_t {
  MAENCA_CONTEXT_SIZE = 6892,
  MAENCB_CONTEXT_SIZE = 8684,
  MAENC_FRAME_SAMPLES = 1152,
  MAENC_MAX_FRAME_BYTES = 1729,  // Layer II, 384 kbit/s at 32 kHz, padded
};

