// Lets a strip's loader thread run until its slots hold records First to
// End - 1 (the test clock stands still: the first cycle needs no pause).
#pragma once

#include "tvdeck/filmroll/thumbnail_loader.h"

#include <thread>

namespace tvdeck::filmroll::test {

inline bool thumbnailsHeld(CThumbnailLoader &Loader, uint32_t First, uint32_t End) {
  for (int Spin = 0; Spin < 4'000'000; ++Spin) {
    const LoaderBlock *Block = Loader.block();
    size_t Held = 0;
    for (const ThumbnailSlot &Slot : Block->Slots)
      Held += Slot.record() >= First && Slot.record() < End ? 1 : 0;
    if (Held == End - First)
      return true;
    std::this_thread::yield();
  }
  return false;
}

} // namespace tvdeck::filmroll::test
