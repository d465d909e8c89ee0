// The texts of the capsule information pane, apart from its window: the
// channel from a capsule's 16-bit channel code and text, the length as
// hours, minutes and seconds, and the resume entry the player view keeps
// for a capsule in the profile value "CapsuleInfo" ("<path>time\position<...").
#pragma once

#include <cstdint>
#include <string>

namespace roamview::sheet {

struct ChannelFormats {
  std::string Numbered = "Ch%2d %s"; // 531
  std::string Cable = "Ch%d %s";     // 533
  std::string Input = "%s %s";       // 534
};

// Code 0: the text as it is; 101-103 the inputs; 201-300 cable channels
// (code - 200); 2228 and above (code - 2100); any other code mod 100.
std::string capsuleChannelText(uint16_t Code, const std::string &Text, const ChannelFormats &Formats = {});
// "%03d:%02d:%02d" of a length in milliseconds; Recording for a length of 0.
std::string capsuleLengthText(int64_t LengthMs, const std::string &Recording = "Recording");

struct ResumeEntry {
  bool Found = false;
  std::string PlaybackTime, StopPosition;
};
// The entry of the capsule at Path (its last four characters, the
// extension, left out of the key) in the profile value.
ResumeEntry findResumeEntry(const std::string &CapsuleInfo, const std::string &Path);
// Seconds of a stop position "hhh:mm:ss"; 0 when it does not read so.
int64_t stopPositionSeconds(const std::string &Text);

} // namespace roamview::sheet
