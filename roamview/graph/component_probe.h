// The start-up's check of the three filter classes the player builds its
// graphs from: a class that cannot be created is registered from the
// player's own copy of its file in the program folder.
#pragma once

#include <string>

namespace roamview {

// 0 only when a file's registration entry point reported failure; a file
// that is missing or has no entry point leaves the class unavailable but
// does not fail the probe (the graph reports it when it is built).
int ProbeComponents(const std::string &ProgramFolder);

} // namespace roamview
