// The suite's resident programs on a real machine: the timer recording
// manager ("ROSTRELPATH", which the area set-up program and the network
// server start) and the network server ("VidmoraServerPath", which the
// manager starts hidden). tavisk-setup registers both when this build has
// them; a test's machine registers them only when it asks, so a test that
// makes reservations never leaves these programs running behind it.
#pragma once

#include "tools/setup/setup.h"

namespace tavisk::setup {

TAVISK_SETUP_API bool registerResidentPrograms(const Installation &Where, std::string *Error);

} // namespace tavisk::setup
