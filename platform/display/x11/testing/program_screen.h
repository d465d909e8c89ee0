// Test support for tests that run the suite's real programs on a private X
// server and use them there as a person at the screen would (compiled into
// the test program, with xvfb.cpp and tools/testing/ui/image_compare.cpp).
//
// Every step waits for what it needs on the server (the window shown, the
// pointer over the window that is to take the click) rather than for a
// time, and a step that fails says what it found: which window, which
// rectangle, which X window lay under the pointer, how two pictures
// differ. A test run on a busy machine then tells what went wrong.
#pragma once

#include "platform/display/x11/testing/xvfb.h"
#include "platform/user/user.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tavisk::testing::ui {

class ProgramScreen {
public:
  // Starts the server; programs this process starts afterwards show their
  // windows there, and their dialogs wait for the person at the screen.
  ::testing::AssertionResult start(int Width = 1280, int Height = 800);
  // Back to headless, and the server gone.
  void stop();

  const std::string &display() const { return Server.display(); }

  // How the steps wait between two looks at the server (Sleep by default).
  // A test whose own thread runs the window it looks at (a modal dialog's
  // loop) waits by running that loop, so the window paints meanwhile.
  void setWait(std::function<void(DWORD Ms)> Waiting) { Wait = std::move(Waiting); }
  Xvfb &server() { return Server; }

  // The mapped X window titled exactly Title, waiting at most Ms; 0 then.
  unsigned long xWindowTitled(const std::string &Title, DWORD Ms) const;
  // The mapped X window of a top-level window (of any process), found by
  // its text and its rectangle (two windows may share a caption).
  unsigned long xWindowOf(HWND Window, DWORD Ms) const;

  // Whether X shows exactly what the platform renders of Window (its part
  // on the screen), within Ms. The last pictures are kept as NAME-xwd.png
  // and NAME-render.png in the test's temporary folder; a mismatch says
  // how far they differ and where.
  ::testing::AssertionResult showsRender(HWND Window, unsigned long X, const std::string &Name,
                                         DWORD Ms = 10000) const;

  // Clicks the middle of Control (a window of any process) with the X
  // pointer, once the server has the pointer over the X window of the
  // control's top-level window, which is the one the click goes to. What
  // names the control in a failure.
  ::testing::AssertionResult click(HWND Control, const std::string &What, DWORD Ms = 10000) const;

  // Runs xdotool with Args (keys, type, windowmove, ...); Step names it in
  // a failure.
  ::testing::AssertionResult xdotool(const std::vector<std::string> &Args, const std::string &Step) const;

private:
  void pause() const;
  static constexpr DWORD PollMs = 50;

  Xvfb Server;
  std::function<void(DWORD)> Wait;
  int Width = 0, Height = 0;
};

// A window's text, for failure messages (of any process).
std::string textOf(HWND Window);
// "(left,top)-(right,bottom)" of a rectangle.
std::string describe(const RECT &R);

} // namespace tavisk::testing::ui
