/*
 * Widens a record's packed picture to byte samples and passes it between threads through a slot. A
 * slot's fill expands the index record straight into its own buffer, and copyIf hands those pixels
 * out. Halving works on the expanded form, so it comes after expandThumbnail.
 */
#include "common/filmroll_core/thumbnail_slot.h"

#include <cstring>

namespace tavisk::filmroll {

void expandThumbnail(const uint8_t *Stored, uint8_t *Rgb) {
  for (size_t I = 0; I < PictureBytes; ++I) {
    const uint8_t B = Stored[I];
    // A stored 0xA7 becomes 0xA0 here and 0x70 on the next line.
    Rgb[2 * I] = uint8_t(B & 0xF0);
    Rgb[2 * I + 1] = uint8_t((B << 4) & 0xFF);
  }
}

void halveThumbnail(const uint8_t *Rgb, uint8_t *Half) {
  constexpr size_t Row = size_t(ThumbWidth) * 3;
  for (int Y = 0; Y < HalfHeight; ++Y) {
    const uint8_t *Lower = Rgb + size_t(2 * Y) * Row;
    const uint8_t *Upper = Lower + Row;
    uint8_t *Out = Half + size_t(Y) * HalfWidth * 3;
    for (int X = 0; X < HalfWidth; ++X) {
      for (int C = 0; C < 3; ++C) {
        const size_t Left = size_t(2 * X) * 3 + C, Right = Left + 3;
        // Four samples of 255 add up to 1020, and 1020 >> 2 is 255, so the mean fits a byte.
        const unsigned Sum = Lower[Left] + Lower[Right] + Upper[Left] + Upper[Right];
        Out[size_t(X) * 3 + C] = uint8_t(Sum >> 2);
      }
    }
  }
}

// ---- Slots ----------------------------------------------------------------------

void ThumbnailSlot::fill(const uint8_t *IndexRecord, uint32_t N) {
  std::lock_guard<std::mutex> Hold(Guard);
  Record.store(EmptySlot, std::memory_order_relaxed);
  std::memcpy(Head, IndexRecord + 4, sizeof Head);
  expandThumbnail(IndexRecord + PictureAt, Pixels);
  Record.store(N, std::memory_order_release);
}

bool ThumbnailSlot::copyIf(uint32_t N, Picture &Out) const {
  if (N == EmptySlot || Record.load(std::memory_order_acquire) != N)
    return false;
  std::unique_lock<std::mutex> Hold(Guard, std::try_to_lock);
  // The number is read again under the guard, because a fill may have replaced the record between
  // the first test and the lock.
  if (!Hold.owns_lock() || Record.load(std::memory_order_relaxed) != N)
    return false;
  std::memcpy(Out.data(), Pixels, sizeof Pixels);
  return true;
}

std::array<uint8_t, 16> ThumbnailSlot::head() const {
  std::array<uint8_t, 16> Out{};
  std::lock_guard<std::mutex> Hold(Guard);
  std::memcpy(Out.data(), Head, sizeof Head);
  return Out;
}

} // namespace tavisk::filmroll
