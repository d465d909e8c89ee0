/*
 * Drives windows on a private X server through xdotool and compares what the server shows with
 * what the platform renders. A successful start comes first: it brings up the server, records the
 * screen size used for clipping and points the environment at the display. The waiting steps share
 * one pattern: look, give up once the limit is reached, otherwise pause and look again. A click
 * goes from the control to its top-level window, from there to the X window, and is sent once the
 * pointer lies over that window.
 */
#include "platform/display/x11/testing/program_screen.h"

#include "platform/kernel/kernel.h"
#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace tavisk::testing::ui {

using tavisk::ui::Image;

namespace {

// The value of NAME=value in xdotool's --shell output, or 0.
unsigned long shellValue(const std::string &Output, const std::string &Name) {
  // The equals sign is part of the key, so asking for WINDOW does not match a longer name that
  // starts the same way.
  const std::string Key = Name + "=";
  for (size_t At = 0; At < Output.size();) {
    size_t End = Output.find('\n', At);
    // A last line without a newline ends at the end of the text, and At then passes the size and
    // stops the loop.
    if (End == std::string::npos)
      End = Output.size();
    if (Output.compare(At, Key.size(), Key) == 0)
      return std::strtoul(Output.c_str() + At + Key.size(), nullptr, 10);
    At = End + 1;
  }
  return 0;
}

// How two pictures of the same window differ, in a line.
std::string difference(const Image &Shot, const Image &Render) {
  std::ostringstream Out;
  // Sizes are compared first, because the loop below reads both pictures at the coordinates of
  // Shot.
  if (Shot.Width != Render.Width || Shot.Height != Render.Height) {
    Out << "the server shows " << Shot.Width << "x" << Shot.Height << ", the platform renders " << Render.Width
        << "x" << Render.Height;
    return Out.str();
  }
  int Differing = 0;
  // Starts inside out, so the first differing pixel sets all four sides. A single one at (3,4)
  // gives (3,4)-(4,5), right and bottom being exclusive.
  RECT Box{Shot.Width, Shot.Height, -1, -1};
  for (int Y = 0; Y < Shot.Height; ++Y)
    for (int X = 0; X < Shot.Width; ++X) {
      if (Shot.at(X, Y) == Render.at(X, Y))
        continue;
      ++Differing;
      Box = RECT{std::min<LONG>(Box.left, X), std::min<LONG>(Box.top, Y), std::max<LONG>(Box.right, X + 1),
                 std::max<LONG>(Box.bottom, Y + 1)};
    }
  Out << Differing << " of " << Shot.Width * Shot.Height << " pixels differ, within " << describe(Box)
      << " of the window";
  return Out.str();
}

} // namespace

std::string textOf(HWND Window) {
  // A longer text is cut to what fits with its terminator, and the buffer starts empty in case
  // nothing is written.
  char Text[512] = "";
  GetWindowText(Window, Text, sizeof Text);
  return Text;
}

std::string describe(const RECT &R) {
  std::ostringstream Out;
  Out << "(" << R.left << "," << R.top << ")-(" << R.right << "," << R.bottom << ")";
  return Out.str();
}

::testing::AssertionResult ProgramScreen::start(int W, int H) {
  // The environment is changed after the server is up, so a failed start leaves it as it was.
  if (!Server.start(W, H))
    return ::testing::AssertionFailure() << "Xvfb would not start";
  Width = W;
  Height = H;
  ::setenv("DISPLAY", Server.display().c_str(), 1);
  ::setenv("TAVISK_DISPLAY", "x11", 1);
  ::setenv("TAVISK_UI", "driven", 1);
  return ::testing::AssertionSuccess();
}

void ProgramScreen::stop() {
  ::unsetenv("TAVISK_UI");
  Server.kill();
}

void ProgramScreen::pause() const {
  // An empty std::function throws when called, hence the test before using it.
  if (Wait)
    Wait(PollMs);
  else
    Sleep(PollMs);
}

unsigned long ProgramScreen::xWindowTitled(const std::string &Title, DWORD Ms) const {
  // Waited adds up the pauses and not the time the tools take, so the real wait can be longer than
  // Ms. There is one look even with Ms 0; with Ms 100 there are three, at 0, 50 and 100.
  for (DWORD Waited = 0;; Waited += PollMs) {
    if (unsigned long Found = shownXWindow(display(), Title))
      return Found;
    if (Waited >= Ms)
      return 0;
    pause();
  }
}

unsigned long ProgramScreen::xWindowOf(HWND Window, DWORD Ms) const {
  // Two windows may share a caption (a program's start-up window and the
  // wizard it shows): the one at the window's rectangle is the window's.
  std::string Pattern = "^";
  for (char C : textOf(Window)) {
    // xdotool takes the name as a regular expression, so special characters are escaped: "Copy
    // (2)" becomes "^Copy \(2\)$".
    if (std::strchr("\\^$.|?*+()[]{}", C))
      Pattern += '\\';
    Pattern += C;
  }
  Pattern += '$';
  for (DWORD Waited = 0;; Waited += PollMs) {
    // Read again in each round, as the window may still be moving or changing size.
    RECT Want{};
    GetWindowRect(Window, &Want);
    // A failed run counts as no ids, which leads to another round rather than to an error.
    std::istringstream Ids(runXTool(display(), {"xdotool", "search", "--onlyvisible", "--name", Pattern}).value_or(""));
    for (unsigned long Id = 0; Ids >> Id;) {
      std::istringstream Shell(
          runXTool(display(), {"xdotool", "getwindowgeometry", "--shell", std::to_string(Id)}).value_or(""));
      // A field that xdotool does not report stays -1. If the run fails, as when the window has
      // just gone, the size cannot match a real rectangle.
      long X = -1, Y = -1, W = -1, H = -1;
      for (std::string Line; std::getline(Shell, Line);) {
        const size_t Equals = Line.find('=');
        if (Equals == std::string::npos)
          continue;
        const std::string Name = Line.substr(0, Equals);
        const long Value = std::strtol(Line.c_str() + Equals + 1, nullptr, 10);
        if (Name == "X")
          X = Value;
        else if (Name == "Y")
          Y = Value;
        else if (Name == "WIDTH")
          W = Value;
        else if (Name == "HEIGHT")
          H = Value;
      }
      if (X == Want.left && Y == Want.top && W == Want.right - Want.left && H == Want.bottom - Want.top)
        return Id;
    }
    if (Waited >= Ms)
      return 0;
    pause();
  }
}

::testing::AssertionResult ProgramScreen::showsRender(HWND Window, unsigned long X, const std::string &Name,
                                                      DWORD Ms) const {
  Image Shot, Render;
  RECT Where{};
  bool Same = false, Pictures = false;
  for (DWORD Waited = 0; !Same; Waited += PollMs) {
    // Both pictures are taken anew in each round, since either side may still be painting.
    std::optional<Image> R = tavisk::ui::renderWindow(Window);
    std::optional<Image> S = xwdImage(display(), X);
    GetWindowRect(Window, &Where);
    if (R && S) {
      Pictures = true;
      // The platform renders the whole window, so the part beyond the screen's edges is cut off
      // before comparing.
      Render = onScreenPart(*R, Where, Width, Height);
      Shot = *S;
      Same = Shot.Width == Render.Width && Shot.Height == Render.Height && Shot.Pixels == Render.Pixels;
    }
    if (Same || Waited >= Ms)
      break;
    pause();
  }
  // The pictures are saved on success too, and before the verdict, so the failure text can point
  // to them.
  const std::string Folder = ::testing::TempDir();
  savePng(Shot, Folder + Name + "-xwd.png");
  savePng(Render, Folder + Name + "-render.png");
  if (Same)
    return ::testing::AssertionSuccess();
  ::testing::AssertionResult Failure = ::testing::AssertionFailure();
  Failure << "\"" << textOf(Window) << "\" at " << describe(Where) << " (X window " << X << "): ";
  // The window is rendered once more just to tell which side gave no picture.
  if (!Pictures)
    return Failure << "no picture " << (tavisk::ui::renderWindow(Window) ? "from the server" : "of the window")
                   << " after " << Ms << " ms";
  return Failure << difference(Shot, Render) << " after " << Ms << " ms; see " << Folder << Name
                 << "-xwd.png and -render.png";
}

::testing::AssertionResult ProgramScreen::click(HWND Control, const std::string &What, DWORD Ms) const {
  RECT R{};
  if (!Control || !GetWindowRect(Control, &R))
    return ::testing::AssertionFailure() << "clicking " << What << ": no such window";
  const std::string X = std::to_string((R.left + R.right) / 2), Y = std::to_string((R.top + R.bottom) / 2);
  // A control may be a child window, while the pointer is checked against the X window of its
  // root.
  HWND Top = GetAncestor(Control, GA_ROOT);
  const unsigned long Want = xWindowOf(Top, Ms);
  if (!Want)
    return ::testing::AssertionFailure() << "clicking " << What << ": \"" << textOf(Top)
                                         << "\" is not shown on the server";
  unsigned long Under = 0;
  for (DWORD Waited = 0;; Waited += PollMs) {
    // The pointer is moved again in each round, because another window may cover the spot for a
    // while. With --sync xdotool waits for the move before it asks what lies under the pointer.
    std::optional<std::string> Where =
        runXTool(display(), {"xdotool", "mousemove", "--sync", X, Y, "getmouselocation", "--shell"});
    // A failed run gives 0, which never equals Want, as that was found to be nonzero above.
    Under = Where ? shellValue(*Where, "WINDOW") : 0;
    if (Under == Want)
      break;
    if (Waited >= Ms)
      return ::testing::AssertionFailure()
             << "clicking " << What << " at (" << X << "," << Y << "), in " << describe(R)
             << ": the pointer lies over X window " << Under << ", not " << Want << " of \"" << textOf(Top)
             << "\", after " << Ms << " ms";
    pause();
  }
  // Sent without coordinates: the click lands where the loop left the pointer.
  if (!runXTool(display(), {"xdotool", "click", "1"}))
    return ::testing::AssertionFailure() << "clicking " << What << ": xdotool click failed";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ProgramScreen::xdotool(const std::vector<std::string> &Args,
                                                  const std::string &Step) const {
  // Each argument is passed on as it is, with no shell between, so spaces and quotes need no
  // escaping.
  std::vector<std::string> Command{"xdotool"};
  Command.insert(Command.end(), Args.begin(), Args.end());
  if (runXTool(display(), Command))
    return ::testing::AssertionSuccess();
  ::testing::AssertionResult Failure = ::testing::AssertionFailure();
  Failure << Step << ": xdotool";
  for (const std::string &Arg : Args)
    Failure << " " << Arg;
  return Failure << " failed";
}

} // namespace tavisk::testing::ui
