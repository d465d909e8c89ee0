// The film rolls' stored pictures and the cache slot that holds one of them.
//
// A record's picture is 80x60 pixels of 12 bits (7200 bytes): 4-bit
// samples, high nibble first, blue, green, red of each pixel, rows from the
// bottom up. The rolls show it as 24-bit pixels, each sample s widened to
// the byte 16 x s.
//
// A slot is shared between the loader thread that fills it and the strip
// that paints from it:
// - the loader writes a slot under the slot's guard as a sequence: it
//   empties the slot's record number, widens the picture into the slot,
//   then publishes the number (release);
// - the strip copies a picture only when the number (acquire) is the one it
//   wants and the guard is free at once: a slot being refilled gives no
//   picture rather than a torn one, and the painting never waits for the
//   loader.
// The guard lets the widening run at the speed of a plain loop (the pixel
// bytes are ordinary memory, never touched by two threads at once).
#pragma once

#include "common/filmroll_core/index_layout.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace tavisk::filmroll {

inline constexpr uint32_t EmptySlot = 0xFFFFFFFF;
inline constexpr int ThumbWidth = 80, ThumbHeight = 60;
// 24-bit pixels, blue green red, rows bottom-up; 240 bytes a row (a whole
// number of 32-bit words, so the rows need no padding).
inline constexpr size_t PictureRgbBytes = size_t(ThumbWidth) * ThumbHeight * 3; // 14400
inline constexpr int HalfWidth = 40, HalfHeight = 30;
inline constexpr size_t HalfRgbBytes = size_t(HalfWidth) * HalfHeight * 3; // 3600
static_assert(PictureRgbBytes == 2 * PictureBytes);

using Picture = std::array<uint8_t, PictureRgbBytes>;
using HalfPicture = std::array<uint8_t, HalfRgbBytes>;

// The stored 12-bit picture of a record (7200 bytes at the record's offset
// 20) as 24-bit pixels: each stored byte b gives two bytes, b & 0xF0 and
// (b << 4) & 0xFF, so a 4-bit component c becomes 16 x c and the order of
// the nibbles (blue, green, red, ...) and of the rows is kept.
void expandThumbnail(const uint8_t *Stored, uint8_t *Rgb);
// The 40x30 picture of the compact film rolls: each pixel the truncated
// mean of the 2x2 block it covers, per component.
void halveThumbnail(const uint8_t *Rgb, uint8_t *Half);

class ThumbnailSlot {
public:
  uint32_t record(std::memory_order Order = std::memory_order_acquire) const { return Record.load(Order); }
  void clear() { Record.store(EmptySlot, std::memory_order_release); }
  // Fills the slot from a whole index record (RecordBytes) as record N.
  void fill(const uint8_t *IndexRecord, uint32_t N);
  // Copies the picture when the slot holds record N from start to end.
  bool copyIf(uint32_t N, Picture &Out) const;
  // The record's bytes 4 to 19 as the slot keeps them (audio kind at 2,
  // position at 4, the record's own number at 12).
  std::array<uint8_t, 16> head() const;

private:
  std::atomic<uint32_t> Record{EmptySlot};
  mutable std::mutex Guard;
  uint8_t Head[16] = {};
  alignas(16) uint8_t Pixels[PictureRgbBytes] = {};
};

} // namespace tavisk::filmroll
