// Test support for test programs whose cases show windows of the test
// process itself: one private X server for the whole program (CTest runs
// each case in a process of its own), started before the process makes its
// first window, with DISPLAY and TAVISK_DISPLAY pointing there. Compiled
// into the test program with xvfb.cpp.
#pragma once

#include "platform/display/x11/testing/xvfb.h"

namespace tavisk::testing::ui {

// Has GoogleTest start the server before the first case and stop it after
// the last; call it once, at namespace scope.
bool shareServer(int Width, int Height, std::vector<std::string> Extra = {});

// The program's server; null when Xvfb is missing or would not start, and
// the cases skip.
Xvfb *sharedServer();

} // namespace tavisk::testing::ui
