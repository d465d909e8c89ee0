// Test support, for any test program of the suite (compiled into it): a
// private X server for the tests of what a person sees: Xvfb on a display
// number it picks itself, gone with the object (and with the test process,
// should that die first), with the X tools the tests drive it by.
#pragma once

#include "platform/user/render.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tavisk::testing::ui {

class Xvfb {
public:
  // True when Xvfb can be started here; tests skip otherwise.
  static bool installed();

  Xvfb() = default;
  ~Xvfb();
  Xvfb(const Xvfb &) = delete;
  Xvfb &operator=(const Xvfb &) = delete;

  // Starts the server with a 24-bit screen, with Extra arguments (say
  // "-extension Composite": no 32-bit visual); false when it would not
  // start.
  bool start(int Width = 1024, int Height = 768, const std::vector<std::string> &Extra = {});
  // ":N", for DISPLAY.
  const std::string &display() const { return Name; }
  // Kills the server at once, as a crash would.
  void kill();

private:
  pid_t Pid = -1;
  std::string Name;
};

// Runs an X tool (xdotool, xwd, xwininfo) on the display and returns what
// it wrote; nothing when it failed.
std::optional<std::string> runXTool(const std::string &Display, const std::vector<std::string> &Args);

// The shown X window whose title is exactly Title, or 0 (xdotool search).
unsigned long shownXWindow(const std::string &Display, const std::string &Title);

// The X window's picture, taken by xwd.
std::optional<tavisk::ui::Image> xwdImage(const std::string &Display, unsigned long Window);

// The part of a window's picture that lies on a Width x Height screen when
// the window is at Where (screen coordinates): all an X server shows, and
// so all a screenshot of the window holds.
tavisk::ui::Image onScreenPart(const tavisk::ui::Image &Picture, const RECT &Where, int Width, int Height);

// Reads an XWD file (ZPixmap, 24 or 32 bits a pixel).
std::optional<tavisk::ui::Image> readXwd(const std::string &Bytes);

} // namespace tavisk::testing::ui
