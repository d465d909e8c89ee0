/*
 * Holds the constants from which frameLengthOf computes a frame's byte length.
 */
#include "filters/madecfilt/madecfilt_tables.h"

namespace madecfilt {

const uint16_t kBitrateKbps[3][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
};

// Index 3 would be a zero divisor; frameLengthOf returns 0 before reading it.
const uint32_t kSampleRateHz[4] = {44100, 48000, 32000, 0};

}  // namespace madecfilt
