// The layout of a capsule's index data as the index verbs read it: a
// 328-byte header, then one 7220-byte record per scene picture, each with
// the picture's movie byte position and an 80x60 thumbnail.
#pragma once

#include "filters/common/capsule_format.h"

#include <cstddef>
#include <cstdint>

namespace tvserver::capsule {

inline constexpr size_t HeaderSize = tavisk::capsule::HeaderSize;
inline constexpr size_t HeaderCountOffset = tavisk::capsule::HeaderRecordCountOffset; // u32: the number of records
inline constexpr size_t RecordSize = tavisk::capsule::RecordSize;
inline constexpr size_t RecordHeadSize = tavisk::capsule::RecordHeadSize; // sent unchanged by "CGetIndex"
inline constexpr size_t PositionOffset = tavisk::capsule::RecordPositionOffset; // u64 in the head: low u32, then high u32
inline constexpr size_t ThumbnailOffset = tavisk::capsule::ThumbnailOffset;
inline constexpr size_t ThumbnailSize = tavisk::capsule::ThumbnailSize; // 80 x 60 pixels, 12 bits each
// What "CGetIndex" sends per record: the head, then one palette index a pixel.
inline constexpr size_t ReplyBlockSize =
    RecordHeadSize + tavisk::capsule::ThumbnailWidth * tavisk::capsule::ThumbnailHeight;

static_assert(ThumbnailOffset + ThumbnailSize == RecordSize);
static_assert(ReplyBlockSize == 4816);

inline uint32_t readU32(const uint8_t *P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

// The movie byte position of a record.
inline uint64_t recordPosition(const uint8_t *Record) {
  return uint64_t(readU32(Record + PositionOffset)) | uint64_t(readU32(Record + PositionOffset + 4)) << 32;
}

} // namespace tvserver::capsule
