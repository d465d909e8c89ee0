// Presenting a changing 720 x 480 window on an X server: a video-sized
// window of the platform whose every frame is drawn into its DC (as a video
// renderer draws), which the X backend presents, against a plain
// xcb_put_image loop of the same frames into an X window of the same size,
// in one run on one private Xvfb (or the DISPLAY given with --display).
//
// Usage: display_present_bench [rounds, 9] [--display :N]. Each figure is min /
// median / max frames a second over the rounds; the ratio is ours over the
// plain loop's median (target: at least 300 frames a second and a ratio of
// at least 0.8).
#include "platform/display/x11/testing/xvfb.h"
#include "platform/gdi/gdi.h"
#include "platform/user/display.h"
#include "platform/user/user.h"
#include "tools/testing/pump.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Width = 720, Height = 480;
constexpr int FrameCount = 16;  // frames cycled through, each different
constexpr int FramesARound = 300;

struct Figure {
  double Min, Median, Max;
};

Figure figureOf(std::vector<double> Each) {
  std::sort(Each.begin(), Each.end());
  return {Each.front(), Each[Each.size() / 2], Each.back()};
}

// Frames a second of one round.
double round(int &N, const std::function<void(int)> &Frame, const std::function<void()> &Settle) {
  auto Start = Clock::now();
  for (int I = 0; I < FramesARound; ++I)
    Frame(N++ % FrameCount);
  Settle();
  return FramesARound / std::chrono::duration<double>(Clock::now() - Start).count();
}

std::vector<std::vector<uint32_t>> makeFrames() {
  std::vector<std::vector<uint32_t>> Out(FrameCount);
  for (int F = 0; F < FrameCount; ++F) {
    Out[F].resize(static_cast<size_t>(Width) * Height);
    for (int Y = 0; Y < Height; ++Y)
      for (int X = 0; X < Width; ++X)
        Out[F][static_cast<size_t>(Y) * Width + X] =
            static_cast<uint32_t>(((X + F * 9) & 0xFF) << 16 | ((Y * 2 + F * 5) & 0xFF) << 8 | ((X ^ Y) & 0xFF));
  }
  return Out;
}

// The plain loop: one X window, the frames put as they are.
struct PlainWindow {
  xcb_connection_t *C;
  xcb_window_t W;
  xcb_gcontext_t Gc;
  uint32_t MaxBytes;
  explicit PlainWindow(const char *Display) : C(xcb_connect(Display, nullptr)) {
    xcb_screen_t *S = xcb_setup_roots_iterator(xcb_get_setup(C)).data;
    W = xcb_generate_id(C);
    const uint32_t Values[] = {1};
    xcb_create_window(C, 24, W, S->root, 0, 0, Width, Height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      S->root_visual, XCB_CW_OVERRIDE_REDIRECT, Values);
    Gc = xcb_generate_id(C);
    xcb_create_gc(C, Gc, W, 0, nullptr);
    xcb_map_window(C, W);
    MaxBytes = xcb_get_maximum_request_length(C) * 4;
    sync();
  }
  ~PlainWindow() { xcb_disconnect(C); }
  void put(const std::vector<uint32_t> &Pixels) {
    const int Rows = std::max<int>(1, static_cast<int>((MaxBytes - 64) / (Width * 4)));
    for (int Row = 0; Row < Height; Row += Rows) {
      const int Count = std::min(Rows, Height - Row);
      xcb_put_image(C, XCB_IMAGE_FORMAT_Z_PIXMAP, W, Gc, Width, static_cast<uint16_t>(Count), 0,
                    static_cast<int16_t>(Row), 0, 24, static_cast<uint32_t>(Width * 4 * Count),
                    reinterpret_cast<const uint8_t *>(Pixels.data() + static_cast<size_t>(Row) * Width));
    }
    xcb_flush(C);
  }
  void sync() { std::free(xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr)); }
};

LRESULT CALLBACK videoProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == WM_ERASEBKGND)
    return 1;
  return DefWindowProc(W, Message, Wp, Lp);
}

} // namespace

int main(int Argc, char **Argv) {
  int Rounds = 9;
  std::string Display;
  for (int I = 1; I < Argc; ++I) {
    if (std::strcmp(Argv[I], "--display") == 0 && I + 1 < Argc)
      Display = Argv[++I];
    else
      Rounds = std::max(1, std::atoi(Argv[I]));
  }
  tavisk::testing::ui::Xvfb Server;
  if (Display.empty()) {
    if (!Server.start(1280, 720)) {
      std::fprintf(stderr, "display_present_bench: no Xvfb to present on\n");
      return 1;
    }
    Display = Server.display();
  }
  ::setenv("DISPLAY", Display.c_str(), 1);
  ::setenv("TAVISK_DISPLAY", "x11", 1);
  const auto Frames = makeFrames();

  WNDCLASS Class{};
  Class.lpfnWndProc = videoProc;
  Class.lpszClassName = "PresentBench";
  RegisterClass(&Class);
  HWND Video = CreateWindowEx(0, "PresentBench", "video", WS_POPUP, 0, 0, Width, Height, nullptr,
                              nullptr, nullptr, nullptr);
  ShowWindow(Video, SW_SHOW);
  UpdateWindow(Video);
  if (!tavisk::ui::displayAttached()) {
    std::fprintf(stderr, "display_present_bench: the X backend did not attach\n");
    return 1;
  }
  tavisk::testing::pumpUntil(200, [] { return false; });
  BITMAPINFO Info{};
  Info.bmiHeader = {sizeof(BITMAPINFOHEADER), Width, -Height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  PlainWindow Plain(Display.c_str());
  // The two take turns, round by round, so that whatever else the machine
  // does weighs on both alike.
  std::vector<double> OursEach, LoopEach;
  int OursN = 0, LoopN = 0;
  for (int R = 0; R < Rounds; ++R) {
    OursEach.push_back(round(
        OursN,
        [&](int F) {
          HDC Dc = GetDC(Video);
          SetDIBitsToDevice(Dc, 0, 0, Width, Height, 0, 0, 0, Height, Frames[F].data(), &Info,
                            DIB_RGB_COLORS);
          ReleaseDC(Video, Dc);
        },
        [] {}));
    LoopEach.push_back(round(LoopN, [&](int F) { Plain.put(Frames[F]); }, [&] { Plain.sync(); }));
  }
  const Figure Ours = figureOf(OursEach), Loop = figureOf(LoopEach);
  std::printf("%d x %d, %d frames a round, %d rounds (frames a second, min / median / max)\n", Width,
              Height, FramesARound, Rounds);
  std::printf("platform window through the X backend: %8.1f %8.1f %8.1f\n", Ours.Min, Ours.Median, Ours.Max);
  std::printf("plain xcb_put_image loop:              %8.1f %8.1f %8.1f\n", Loop.Min, Loop.Median, Loop.Max);
  std::printf("ratio (ours / plain, target >= 0.8; ours target >= 300 a second): %.2f\n",
              Ours.Median / Loop.Median);
  DestroyWindow(Video);
  return 0;
}
