// The film roll's thumbnail cache: 140 slots that a loader thread fills
// with the pictures of the records around the first visible one, and the
// strip reads while it paints. The slots and the widening of the stored
// pictures are shared with the network player's film roll (see
// common/filmroll_core/thumbnail_slot.h for how the two threads share a
// slot); the strip writes the wanted first record and the record count, the
// thread reads them.
#pragma once

#include "tvdeck/filmroll/index_layout.h"

#include "common/filmroll_core/thumbnail_slot.h"
#include "platform/kernel/kernel.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tvdeck::filmroll {

inline constexpr size_t SlotCount = 140;
using tavisk::filmroll::EmptySlot;
using tavisk::filmroll::expandThumbnail;
using tavisk::filmroll::HalfHeight;
using tavisk::filmroll::HalfPicture;
using tavisk::filmroll::HalfRgbBytes;
using tavisk::filmroll::HalfWidth;
using tavisk::filmroll::halveThumbnail;
using tavisk::filmroll::Picture;
using tavisk::filmroll::PictureRgbBytes;
using tavisk::filmroll::ThumbHeight;
using tavisk::filmroll::ThumbnailSlot;
using tavisk::filmroll::ThumbWidth;

struct LoaderBlock {
  LoaderBlock();
  ~LoaderBlock();
  LoaderBlock(const LoaderBlock &) = delete;
  LoaderBlock &operator=(const LoaderBlock &) = delete;

  std::atomic<uint16_t> WantedFirst{0};
  std::array<ThumbnailSlot, SlotCount> Slots;
  std::atomic<uint16_t> RecordCount{0};
  std::atomic<uint32_t> Stop{0};
  DWORD TapeID = 0;
  // Set with the stop flag, so that a thread that pauses wakes at once.
  HANDLE Wake = nullptr;
};

} // namespace tvdeck::filmroll
