#include "common/filmroll_core/thumbnail_slot.h"

#include <cstring>

namespace tavisk::filmroll {

void expandThumbnail(const uint8_t *Stored, uint8_t *Rgb) {
  for (size_t I = 0; I < PictureBytes; ++I) {
    const uint8_t B = Stored[I];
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
        const unsigned Sum = Lower[Left] + Lower[Right] + Upper[Left] + Upper[Right];
        Out[size_t(X) * 3 + C] = uint8_t(Sum >> 2);
      }
    }
  }
}

// ---- Slots ----------------------------------------------------------------------
// The words of a slot are written and read through atomic references: the
// sequence of record numbers around them decides whether a copy is kept.

namespace {

void storeWord(uint64_t &Word, uint64_t Value) { std::atomic_ref<uint64_t>(Word).store(Value, std::memory_order_relaxed); }
uint64_t loadWord(const uint64_t &Word) {
  return std::atomic_ref<uint64_t>(const_cast<uint64_t &>(Word)).load(std::memory_order_relaxed);
}

} // namespace

void ThumbnailSlot::fill(const uint8_t *IndexRecord, uint32_t N) {
  Record.store(EmptySlot, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  uint64_t Value[2];
  std::memcpy(Value, IndexRecord + 4, sizeof Value);
  storeWord(Head[0], Value[0]);
  storeWord(Head[1], Value[1]);
  alignas(8) uint8_t Rgb[PictureRgbBytes];
  expandThumbnail(IndexRecord + PictureAt, Rgb);
  for (size_t W = 0; W < Words; ++W) {
    uint64_t Word;
    std::memcpy(&Word, Rgb + 8 * W, 8);
    storeWord(Pixels[W], Word);
  }
  Record.store(N, std::memory_order_release);
}

bool ThumbnailSlot::copyIf(uint32_t N, Picture &Out) const {
  if (N == EmptySlot || Record.load(std::memory_order_acquire) != N)
    return false;
  for (size_t W = 0; W < Words; ++W) {
    const uint64_t Word = loadWord(Pixels[W]);
    std::memcpy(Out.data() + 8 * W, &Word, 8);
  }
  std::atomic_thread_fence(std::memory_order_acquire);
  return Record.load(std::memory_order_relaxed) == N;
}

std::array<uint8_t, 16> ThumbnailSlot::head() const {
  std::array<uint8_t, 16> Out{};
  const uint64_t Value[2] = {loadWord(Head[0]), loadWord(Head[1])};
  std::memcpy(Out.data(), Value, sizeof Value);
  return Out;
}

} // namespace tavisk::filmroll
