// The demo's recording and playback through the capture component.
#pragma once

#include <string>

namespace tavisk::demo {

// Records 10 s of a station into a new tape at the default quality and
// plays it back, printing the tape, its length and what was played, and
// writing the last played picture as a PNG into DataFolder (a suite path).
// False after saying on standard error what failed.
bool recordAndPlay(const std::string &DataFolder);

} // namespace tavisk::demo
