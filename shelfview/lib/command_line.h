// The explorer's command line: the capsule to select (a number; the last of
// several counts), "mount X" (the removable library in drive X), "markvis N"
// (the capsule whose visual-tag code is N) and "ssfile PATH" (the capsule
// whose movie file's base name starts with its number and a '-' after four
// digits). The three words compare without regard to case.
#pragma once

#include <string>

namespace shelfview {

struct StartRequest {
  int Capsule = -3;  // -3: none given
  int Markvis = -1;  // -1: none given
  char Mount = 0;    // upper-case drive letter, 0: none
  bool operator==(const StartRequest &) const = default;
};

StartRequest parseCommandLine(const std::string &Text);

// The drive letters of "AutoMountDrive" ("e,F, ,1g" gives "EF"): each
// piece's first character when it is a letter, in upper case.
std::string autoMountLetters(const std::string &Value);

} // namespace shelfview
