// The clipboard formats that name capsules between the explorer's views and
// the programs that take its drags (the viewer, the network player, the
// converter). Each is a global memory block of little-endian 32-bit words:
//   "VidmoraCapsuleTape"     one playable movie capsule's ID
//   "VidmoraCapsuleList"     one playable list capsule's ID
//   "VidmoraCapsuleNotPlay"  one capsule that cannot be played now
//   "VidmoraCapsuleMulti"    N, then N pairs {kind (2 list, 1 other), ID};
//                            the block has 12 bytes per capsule
//   "VidmoraLocalCabinet"    1 when every capsule lies in a local cabinet
//   "VidmoraDemoCabinet"     1: the first capsule's cabinet is a demo one
// A block comes from another process and may be of any length: the readers
// hold every count to the bytes the block has.
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace shelfview {

class CTapeApi;

inline constexpr const char *CapsuleTapeFormat = "VidmoraCapsuleTape";
inline constexpr const char *CapsuleListFormat = "VidmoraCapsuleList";
inline constexpr const char *CapsuleMultiFormat = "VidmoraCapsuleMulti";
inline constexpr const char *CapsuleNotPlayFormat = "VidmoraCapsuleNotPlay";
inline constexpr const char *LocalCabinetFormat = "VidmoraLocalCabinet";
inline constexpr const char *DemoCabinetFormat = "VidmoraDemoCabinet";

// The six format numbers, registered by name, in the order Tape, List,
// Multi, NotPlay, LocalCabinet, DemoCabinet.
struct CapsuleFormats {
  UINT Tape, List, Multi, NotPlay, LocalCabinet, DemoCabinet;
  static CapsuleFormats Register();
};

// Kinds of a "VidmoraCapsuleMulti" entry.
enum : uint32_t { MultiKindOther = 1, MultiKindList = 2 };

// The blocks of a drag of Tapes (in the view's order).
struct DragBlocks {
  UINT CapsuleFormat = 0;
  std::vector<uint8_t> Capsules;
  uint32_t Local = 1;
  bool Demo = false; // only when asked to mark demo cabinets
};
DragBlocks BuildDragBlocks(CTapeApi &Api, const std::vector<uint32_t> &Tapes, bool MarkDemo);

// Readers. A capsule ID needs 4 bytes; a list needs its count of at least
// one and 8 bytes per entry after the count; a flag missing or short reads
// as its default.
std::optional<uint32_t> ReadCapsuleId(const uint8_t *Bytes, size_t Size);
std::optional<std::vector<uint32_t>> ReadCapsuleList(const uint8_t *Bytes, size_t Size);
uint32_t ReadFlag(const uint8_t *Bytes, size_t Size, uint32_t Default);

} // namespace shelfview
