#include "platform/user/internal/metrics.h"

#include "platform/user/internal/display_notify.h"

#include "platform/user/internal/metrics_tables.h"
#include "platform/user/user_types.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tavisk::user {

static ScreenSize readScreenSize() {
  ScreenSize Size{tables::DefaultScreenWidth, tables::DefaultScreenHeight};
  const char *Text = std::getenv("TAVISK_SCREEN");
  int W = 0, H = 0;
  char Tail = 0;
  // Anything but two sane numbers keeps the default: a screen smaller than
  // a caption bar or larger than any bitmap could not be painted.
  if (Text && std::sscanf(Text, "%dx%d%c", &W, &H, &Tail) == 2 && W >= 320 && H >= 200 &&
      W <= 16384 && H <= 16384)
    Size = {W, H};
  return Size;
}

namespace {
// The host's screen, once a display backend has told it.
struct HostScreen {
  std::mutex Lock;
  bool Known = false;
  ScreenSize Size{0, 0};
  RECT Work{};
};
HostScreen &hostScreen() {
  static HostScreen *Host = new HostScreen; // never destroyed: read from any thread
  return *Host;
}
} // namespace

void setHostScreen(int Width, int Height, const RECT &Work) {
  HostScreen &H = hostScreen();
  std::lock_guard<std::mutex> Guard(H.Lock);
  H.Known = true;
  H.Size = {Width, Height};
  H.Work = Work;
}

ScreenSize screenSize() {
  // The screen is the display's, when one is to be had.
  loadDisplayOnce();
  {
    HostScreen &H = hostScreen();
    std::lock_guard<std::mutex> Guard(H.Lock);
    if (H.Known)
      return H.Size;
  }
  static const ScreenSize Size = readScreenSize();
  return Size;
}

RECT workArea() {
  loadDisplayOnce();
  {
    HostScreen &H = hostScreen();
    std::lock_guard<std::mutex> Guard(H.Lock);
    if (H.Known)
      return H.Work;
  }
  ScreenSize S = screenSize();
  return RECT{0, 0, S.Width, S.Height - tables::TaskbarHeight};
}

RECT frameInsets(uint32_t Style, uint32_t ExStyle, bool HasMenu) {
  const bool Thick = Style & WS_THICKFRAME;
  const bool Fixed = (ExStyle & WS_EX_DLGMODALFRAME) || ((Style & WS_DLGFRAME) && !Thick);
  // An overlapped window always has at least a thin line round it.
  const bool Thin = (Style & WS_BORDER) || !(Style & (WS_CHILD | WS_POPUP));
  int Frame = Thick ? 4 : Fixed ? 3 : Thin ? 1 : 0;
  if (ExStyle & WS_EX_CLIENTEDGE)
    Frame += 2;
  if (ExStyle & WS_EX_STATICEDGE)
    Frame += 1;
  RECT In{Frame, Frame, Frame, Frame};
  if ((Style & WS_CAPTION) == WS_CAPTION)
    In.top += (ExStyle & WS_EX_TOOLWINDOW) ? 15 : 19;
  if (HasMenu)
    In.top += 19;
  return In;
}

RECT clientInsets(uint32_t Style, uint32_t ExStyle, bool HasMenu) {
  RECT In = frameInsets(Style, ExStyle, HasMenu);
  if (Style & WS_VSCROLL)
    In.right += 16;
  if (Style & WS_HSCROLL)
    In.bottom += 16;
  return In;
}

} // namespace tavisk::user
