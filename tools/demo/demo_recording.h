// The demo's recording and playback through the capture component.
#pragma once

#include <cstdint>
#include <string>

namespace tavisk::demo {

// Antenna channel 4 of region 1 carries the set-up's stereo station; the
// recording and the timer recording both take it.
constexpr uint16_t DemoChannel = 4;

// Records 10 s of a station into a new tape at the default quality and
// plays it back, printing the tape, its length and what was played, and
// writing the last played picture as a PNG into DataFolder (a suite path).
// False after saying on standard error what failed.
bool recordAndPlay(const std::string &DataFolder);

} // namespace tavisk::demo
