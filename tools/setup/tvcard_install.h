// The synthetic TV card's installation: its five devices in the system
// device enumerator's categories, its settings, and the stations on the air
// for a region's channels.
#pragma once

#include "tools/setup/setup.h"

namespace tavisk::setup {

// Card Card's devices and default settings (settings already present are
// kept). Safe to run again.
TAVISK_SETUP_API bool installTvCard(int Card, std::string *Error);

// Six stations on the region's broadcast channels (every other channel from
// the lowest), unless some stations are on the air already.
TAVISK_SETUP_API bool installStations(int Region, std::string *Error);

} // namespace tavisk::setup
