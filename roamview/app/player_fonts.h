// The three fonts every window of the player draws its texts with: on a
// Japanese system one face at one size in three weights, elsewhere a small
// face with a larger one beside it.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

namespace roamview {

struct PlayerFontSpecs {
  LOGFONT Normal{}, Bold{}, Large{};
};

// The fonts for the system's default language (0x411 Japanese).
PlayerFontSpecs PlayerFontsFor(LANGID SystemLanguage);

} // namespace roamview
