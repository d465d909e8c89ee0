// The tables the stream headers index.
#pragma once

#include "platform/dshow/media_types.h"

#include <cstdint>

namespace tavisk::dshow::mpegsplit {

// Frame periods in 100 ns by frame_rate_code (0 and 9-15 are forbidden).
// The NTSC rates are 24000/1001, 30000/1001 and 60000/1001 frames a second.
inline constexpr REFERENCE_TIME kFramePeriods[16] = {
    0, 417083, 416667, 400000, 333667, 333333, 200000, 166833, 166667, 0, 0, 0, 0, 0, 0, 0};

struct AspectRatio {
  uint32_t X, Y; // 0: square pixels, the picture's own shape
};
// Display aspect ratios by aspect_ratio_information of the MPEG-2 header.
inline constexpr AspectRatio kMpeg2Aspects[16] = {{0, 0}, {0, 0}, {4, 3}, {16, 9}, {221, 100}};

// Audio bit rates in kbit/s: [lower rates][layer - 1][bitrate_index].
inline constexpr uint16_t kAudioBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};

// Sampling rates by sampling_frequency; halved for the lower rates.
inline constexpr uint32_t kAudioSampleRates[4] = {44100, 48000, 32000, 0};

} // namespace tavisk::dshow::mpegsplit
