// The bytes of a capsule's index data that the film rolls of the viewer and
// of the network player read, taken from the capsule layout the recording
// filters write: the record count in the header, and in each record its
// audio kind, movie byte position and thumbnail.
#pragma once

#include "filters/common/capsule_format.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tavisk::filmroll {

inline constexpr size_t HeaderBytes = tavisk::capsule::HeaderSize;     // 328
inline constexpr size_t RecordBytes = tavisk::capsule::RecordSize;     // 7220
inline constexpr size_t PictureAt = tavisk::capsule::ThumbnailOffset;  // 20
inline constexpr size_t PictureBytes = tavisk::capsule::ThumbnailSize; // 7200
// The writer keeps the count in three places; the film roll reads the last.
inline constexpr size_t HeaderCountAt = offsetof(tavisk::capsule::CapsuleHeader, RecordCount3);
inline constexpr size_t RecordAudioKindAt = offsetof(tavisk::capsule::CapsuleIndexRecord, AudioKind);
inline constexpr size_t RecordPositionAt = tavisk::capsule::RecordPositionOffset;
static_assert(HeaderCountAt == 28 && RecordAudioKindAt == 6 && RecordPositionAt == 8);

inline uint32_t headerRecordCount(const uint8_t *Header) {
  uint32_t Count;
  std::memcpy(&Count, Header + HeaderCountAt, sizeof Count);
  return Count;
}

struct RecordHead {
  uint8_t AudioKind;
  int64_t Position; // never negative: the layout keeps 40 bits
};

inline RecordHead readRecordHead(const uint8_t *Record) {
  uint32_t Low, High;
  std::memcpy(&Low, Record + RecordPositionAt, sizeof Low);
  std::memcpy(&High, Record + RecordPositionAt + 4, sizeof High);
  const uint64_t Position = (uint64_t(High) << 32 | Low) & tavisk::capsule::MaxRecordPosition;
  return {Record[RecordAudioKindAt], int64_t(Position)};
}

} // namespace tavisk::filmroll
