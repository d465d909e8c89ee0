/*
 * Ties the block's manual-reset wake event, created unsignalled, to the block's lifetime.
 */
#include "tvdeck/filmroll/thumbnail_cache.h"

namespace tvdeck::filmroll {

LoaderBlock::LoaderBlock() { Wake = CreateEvent(nullptr, TRUE, FALSE, nullptr); }

LoaderBlock::~LoaderBlock() {
  if (Wake)
    CloseHandle(Wake);
}

} // namespace tvdeck::filmroll
