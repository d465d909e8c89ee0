// The frame's menu bar: loading it from the resources and keeping its items'
// state up to date when a menu opens.
#pragma once

#include "platform/user/user.h"

namespace tavisk::mfc {
// The menu of that name, or null when the module has none.
HMENU loadFrameMenu(HINSTANCE Resources, LPCSTR Name);
void destroyFrameMenu(HMENU Menu);
} // namespace tavisk::mfc
