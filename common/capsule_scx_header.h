// The ".scx" file of an exported capsule file set: a 324-byte short copy of
// the capsule header that the recording filters put at the start of a
// capsule's index data. The database access server writes it; the library
// explorer and the player write the same header. Little-endian, packed.
#pragma once

#include "filters/common/capsule_format.h"

#include <cstddef>
#include <cstdint>

namespace tavisk {

// The capsule header at the start of the index data, as far as the short
// copy takes from it: offsets into that 328-byte header.
namespace capsule_header {
inline constexpr size_t Size = capsule::HeaderSize;
inline constexpr size_t Year = 32;        // u16
inline constexpr size_t Month = 34;       // u8
inline constexpr size_t Day = 35;         // u8
inline constexpr size_t SecondOfDay = 36; // u32
inline constexpr size_t SsxQuality = 40;  // u8
inline constexpr size_t Quality2 = 41;    // u8
inline constexpr size_t Byte42 = 42;      // u8
inline constexpr size_t Byte43 = 43;      // u8
inline constexpr size_t Width = 48;       // u16
inline constexpr size_t Height = 50;      // u16
inline constexpr size_t MuxBitRate = 52;  // u32
inline constexpr size_t VideoBitRate = 56; // u32
inline constexpr size_t AudioBitRate = 60; // u32
inline constexpr size_t Byte64 = 64;       // u8
inline constexpr size_t AudioMode = 65;    // u8
inline constexpr size_t Tail = 68;         // the last 260 bytes, copied as they stand
} // namespace capsule_header

#pragma pack(push, 1)
struct CapsuleScxHeader {
  char Magic[4];          // 0: "SCix"
  uint32_t HeaderSize;    // 4: 324, the header's own size
  uint8_t Reserved8;      // 8: 0
  uint8_t Reserved9;      // 9: 0
  uint16_t Version;       // 10: 45
  uint16_t RecordSize;    // 12: 7204, the index record body size
  uint8_t Reserved14[8];  // 14: 0
  uint32_t FirstOffset;   // 22: 324
  uint32_t SecondOffset;  // 26: 324
  uint16_t Year;          // 30: of the recording start
  uint8_t Month;          // 32
  uint8_t Day;            // 33
  uint32_t SecondOfDay;   // 34
  uint8_t SsxQuality;     // 38: index-file quality code
  uint8_t Quality2;       // 39
  uint8_t Byte40;         // 40
  uint8_t Byte41;         // 41
  uint16_t Reserved42;    // 42: 0
  uint16_t Width;         // 44: picture width
  uint16_t Height;        // 46: picture height
  uint32_t MuxBitRate;    // 48
  uint32_t VideoBitRate;  // 52
  uint32_t AudioBitRate;  // 56
  uint8_t Byte60;         // 60
  uint8_t AudioMode;      // 61
  uint16_t Reserved62;    // 62: 0
  uint8_t Tail[260];      // 64: the capsule header's bytes 68 to 327
};
#pragma pack(pop)

static_assert(sizeof(CapsuleScxHeader) == 324);
static_assert(offsetof(CapsuleScxHeader, FirstOffset) == 22);
static_assert(offsetof(CapsuleScxHeader, Year) == 30);
static_assert(offsetof(CapsuleScxHeader, SecondOfDay) == 34);
static_assert(offsetof(CapsuleScxHeader, SsxQuality) == 38);
static_assert(offsetof(CapsuleScxHeader, Width) == 44);
static_assert(offsetof(CapsuleScxHeader, MuxBitRate) == 48);
static_assert(offsetof(CapsuleScxHeader, Byte60) == 60);
static_assert(offsetof(CapsuleScxHeader, Tail) == 64);

inline constexpr char CapsuleScxMagic[4] = {'S', 'C', 'i', 'x'};

} // namespace tavisk
