// What the player's start-up decides from its command line, and the small
// tables every window of the player reads: the layout values and the help
// topics.
#pragma once

#include <string>
#include <vector>

namespace roamview {

enum StartKind : int {
  StartUnknown = -1,    // treated as a normal start
  StartNormal = 0,
  StartImportProgramme = 1, // "-tvpi" path
  StartPlayCapsule = 2,     // "-capsule" ID
  StartWithoutLive = 3,     // "-notstartlive"
};

// Args are the arguments after the program name, compared exactly.
int ParseCommandLine(const std::vector<std::string> &Args);

// The capsule ID of "-capsule N": the decimal value of its leading digits,
// as the running player takes it (0 when there are none).
long CapsuleIdArgument(const std::string &Text);

// The pixel value of a layout key 1000 to 1025; any other key shows
// "ERROR : <key>" and yields 0.
int LayoutMetric(int Key);

// The help file's topic for a window's help context.
unsigned HelpTopic(unsigned Context);

} // namespace roamview
