// Host keys to the platform's virtual keys.
#pragma once

#include <cstdint>

namespace tavisk::x11 {

// The virtual key of an X keysym, with whether it is an extended key (the
// navigation block, the right-hand modifiers, the pad's Enter and divide);
// 0 for a keysym the platform has no key for.
struct VirtualKey {
  uint8_t Code = 0;
  bool Extended = false;
};
VirtualKey virtualKeyOf(uint32_t Keysym);

} // namespace tavisk::x11
