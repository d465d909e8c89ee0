// The length an uploaded recording is given: its movie bytes divided by the
// byte rate of the program stream, as its first pack header states it.
#pragma once

#include "platform/user/user.h"

#include <cstdint>
#include <span>

namespace tvserver {

// Bytes of the movie data's start that the rate is read from.
inline constexpr size_t PackProbeBytes = 2048;

// Bytes per second of a program stream from its first PackProbeBytes bytes:
// MPEG-1 packs count 174300 (the rate the suite records MPEG-1 at), MPEG-2
// packs program_mux_rate x 50. 0 when Start is short, does not begin with a
// pack header, or states a rate of 0.
uint64_t packByteRate(std::span<const uint8_t> Start);

// The length in seconds (rounded down) of MovieBytes at the rate of Start;
// 0 when the rate is unknown.
uint32_t recordingSeconds(std::span<const uint8_t> Start, uint64_t MovieBytes);

// Opens the tape for reading, reads the start of its movie data and gives
// the length in milliseconds of MovieBytes (0 when unknown).
uint32_t uploadLengthMs(HWND Window, uint32_t TapeID, uint64_t MovieBytes);

} // namespace tvserver
