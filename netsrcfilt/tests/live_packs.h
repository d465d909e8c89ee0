// MPEG-2 packs of a live stream for the ring buffer's and the live
// source's tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace netsrc {

// An MPEG-2 pack header with clock base Scr and mux rate Mux, then Payload
// bytes of filler.
inline std::vector<uint8_t> pack2(uint64_t Scr, uint32_t Mux, size_t Payload = 2034) {
  std::vector<uint8_t> B = {0x00,
                            0x00,
                            0x01,
                            0xBA,
                            uint8_t(0x44 | ((Scr >> 30) & 7) << 3 | ((Scr >> 28) & 3)),
                            uint8_t(Scr >> 20),
                            uint8_t(((Scr >> 15) & 0x1F) << 3 | 0x04 | ((Scr >> 13) & 3)),
                            uint8_t(Scr >> 5),
                            uint8_t((Scr & 0x1F) << 3 | 0x04),
                            0x01,
                            uint8_t(Mux >> 14),
                            uint8_t(Mux >> 6),
                            uint8_t((Mux & 0x3F) << 2 | 3),
                            0xF8};
  B.resize(B.size() + Payload, 0x55);
  return B;
}

inline std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> Parts) {
  std::vector<uint8_t> All;
  for (const auto &P : Parts)
    All.insert(All.end(), P.begin(), P.end());
  return All;
}

} // namespace netsrc
