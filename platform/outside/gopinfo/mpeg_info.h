// The MPEG kind and byte rate of a stream, from its first bytes: the rate
// its first pack header declares (program_mux_rate, in units of 50 bytes a
// second), or for a bare video stream the rate of its sequence header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace gopinfo {

struct MpegKind {
  uint32_t Kind;     // 1 MPEG-1, 2 MPEG-2
  uint32_t ByteRate; // bytes a second
};

// Nothing when the bytes begin neither with a pack nor with a video
// sequence header, or hold too little of it.
std::optional<MpegKind> mpegKindOf(const uint8_t *Data, size_t Size);

} // namespace gopinfo
