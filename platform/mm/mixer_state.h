// The mixer's control values and the windows that want to hear of changes,
// shared by every process of the machine root (a named mapping).
#pragma once

#include "platform/mm/mixer_tree.h"

#include <atomic>
#include <cstdint>

namespace tavisk::mm {

inline constexpr size_t MaxListeners = 64;

struct Listener {
  std::atomic<uint32_t> Window; // 0: a free slot
  std::atomic<uint32_t> Handle; // the handle the window's process opened
};

struct MixerState {
  std::atomic<uint32_t> Ready; // 0 fresh, 1 being initialised, 2 ready
  std::atomic<uint32_t> Values[MaxValueSlots];
  Listener Listeners[MaxListeners];
};

// The machine's mixer state, initialised from Tree by the first process.
MixerState &mixerState(const MixerTree &Tree);

// Posts MM_MIXM_CONTROL_CHANGE for ControlId to every listening window;
// slots whose window is gone are freed.
void notifyControlChange(DWORD ControlId);

} // namespace tavisk::mm
