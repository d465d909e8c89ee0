// Full screen as a process with live TV: the pattern command opens the
// full-screen window over the desktop with the picture in it; Escape, a
// layout command, a click and the frame's close end it into the windowed
// layout; the wheel changes the channel unless another program holds the
// channel-change mutex; the exit command closes the viewer after it.
#include "tvdeck/view/tests/tv_machine.h"

#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>

namespace {

using tvdeck::test::PaneId;
using tvdeck::test::TvMachine;
using tvdeck::test::VideoId;

constexpr UINT FullScreenNormal = 32923;
constexpr const char *MaxTitle = "Vidmora LE MAX Window";

class FullScreen : public TvMachine {
protected:
  void startViewer() {
    setViewerDword("Trace Enable", 0);
    // The full-screen window is a modal dialog: without a screen it waits
    // for the test's messages rather than being cancelled at once.
    ::setenv("TAVISK_UI", "driven", 1);
    Viewer = start({});
    ::unsetenv("TAVISK_UI");
    Frame = viewerFrame(30000);
    ASSERT_NE(Frame, nullptr);
    View = GetDlgItem(Frame, PaneId);
    Video = GetDlgItem(View, VideoId);
    ASSERT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
    GetClientRect(Video, &Windowed);
  }
  HWND enter() {
    PostMessage(Frame, WM_COMMAND, FullScreenNormal, 0);
    // Open once its picture host is there.
    HWND Max = nullptr;
    tavisk::testing::pumpUntil(10000, [&] {
      Max = FindWindow(nullptr, MaxTitle);
      return Max && FindWindowEx(Max, nullptr, nullptr, "BASE-WINDOW") && IsWindowVisible(Max);
    });
    return Max;
  }
  static bool gone(HWND Max) {
    return tavisk::testing::pumpUntil(10000, [&] { return !IsWindow(Max); });
  }
  // The windowed video is back: its size and the picture in it.
  void expectWindowedBack() {
    RECT Now{};
    GetClientRect(Video, &Now);
    EXPECT_EQ(Now.right, Windowed.right);
    EXPECT_EQ(Now.bottom, Windowed.bottom);
    EXPECT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
  }
  pid_t Viewer = 0;
  HWND Frame = nullptr, View = nullptr, Video = nullptr;
  RECT Windowed{};
};

TEST_F(FullScreen, EscapeAndAClickLeaveFullScreenIntoTheWindowAgain) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  HWND Max = enter();
  ASSERT_NE(Max, nullptr) << traceText();
  RECT Desktop{}, Covered{};
  GetClientRect(GetDesktopWindow(), &Desktop);
  GetWindowRect(Max, &Covered);
  EXPECT_EQ(Covered.right - Covered.left, Desktop.right);
  EXPECT_EQ(Covered.bottom - Covered.top, Desktop.bottom);
  const HWND Base = FindWindowEx(Max, nullptr, nullptr, "BASE-WINDOW");
  ASSERT_NE(Base, nullptr);
  PostMessage(Max, WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_TRUE(gone(Max));
  expectWindowedBack();

  // A click on the picture.
  Max = enter();
  ASSERT_NE(Max, nullptr);
  const HWND Host = FindWindowEx(Max, nullptr, nullptr, "BASE-WINDOW");
  ASSERT_NE(Host, nullptr);
  PostMessage(Host, WM_LBUTTONUP, 0, MAKELPARAM(100, 100));
  ASSERT_TRUE(gone(Max));
  expectWindowedBack();
  EXPECT_TRUE(messagesOf(Viewer).empty()) << testing::PrintToString(messagesOf(Viewer));
}

// 32829 ends full screen into the compact layout, 32830 into the standard.
TEST_F(FullScreen, TheLayoutCommandsEndFullScreenIntoTheirLayout) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  HWND Max = enter();
  ASSERT_NE(Max, nullptr);
  PostMessage(Max, WM_COMMAND, 32829, 0);
  ASSERT_TRUE(gone(Max));
  const LONG eW = Windowed.right - 612, eH = Windowed.bottom - 448;
  EXPECT_TRUE(tavisk::testing::pumpUntil(5000, [&] {
    RECT Now{};
    GetClientRect(Video, &Now);
    return Now.right == 306 + eW && Now.bottom == 224 + eH;
  }));
  Max = enter();
  ASSERT_NE(Max, nullptr);
  PostMessage(Max, WM_COMMAND, 32830, 0);
  ASSERT_TRUE(gone(Max));
  EXPECT_TRUE(tavisk::testing::pumpUntil(5000, [&] {
    RECT Now{};
    GetClientRect(Video, &Now);
    return Now.right == Windowed.right && Now.bottom == Windowed.bottom;
  }));
  expectWindowedBack();
}

// The wheel tunes the next channel; while another program holds the
// channel-change mutex it tunes nothing.
TEST_F(FullScreen, TheMutexKeepsTheWheelFromTheChannel) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  HWND Max = enter();
  ASSERT_NE(Max, nullptr);
  HANDLE Busy = CreateMutex(nullptr, FALSE, "CAPGRAPH_CHANNEL_CHANGE");
  ASSERT_NE(Busy, nullptr);
  const size_t Before = tunings();
  PostMessage(Max, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 0);
  tavisk::testing::pumpUntil(1500, [] { return false; });
  EXPECT_EQ(tunings(), Before) << traceText();
  CloseHandle(Busy);
  PostMessage(Max, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 0);
  EXPECT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return tunings() > Before; })) << traceText();
  PostMessage(Max, WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_TRUE(gone(Max));
  EXPECT_TRUE(showsStation(Video, stationOf(6))) << shownStation(Video);
}

// The frame's close ends full screen alone; the exit command ends it and
// then the viewer.
TEST_F(FullScreen, ACloseEndsOnlyFullScreenTheExitCommandTheViewerToo) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  HWND Max = enter();
  ASSERT_NE(Max, nullptr);
  PostMessage(Frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(gone(Max));
  tavisk::testing::pumpUntil(1000, [] { return false; });
  EXPECT_TRUE(IsWindow(Frame));
  expectWindowedBack();

  Max = enter();
  ASSERT_NE(Max, nullptr);
  PostMessage(Frame, WM_COMMAND, 57665, 0);
  ASSERT_TRUE(gone(Max));
  int Status = -1;
  EXPECT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return ::waitpid(Viewer, &Status, WNOHANG) == Viewer; }))
      << "the viewer stayed";
}

// Full screen with the volume notice, as it looks; the moving picture is
// masked.
TEST_F(FullScreen, FullScreenWithTheVolumeNoticeLooksAsItsGolden) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  HWND Max = enter();
  ASSERT_NE(Max, nullptr);
  const HWND Notice = FindWindowEx(Max, nullptr, nullptr, "OSD WINDOW");
  ASSERT_NE(Notice, nullptr);
  // The notice's green text over the colour bars. Its box shows the colour
  // key until the renderer's next picture is drawn over the key, so the box
  // itself is masked; the text and its place are counted. The notice goes
  // after 3 s: on a busy machine the key is pressed again.
  auto green = [](const tavisk::ui::Image &Picture, RECT &Box) {
    int Count = 0;
    Box = RECT{Picture.Width, Picture.Height, 0, 0};
    for (int Y = Picture.Height * 17 / 24; Y < Picture.Height; ++Y)
      for (int X = 0; X < Picture.Width; ++X)
        if (Picture.at(X, Y) == 0x00FF00) {
          ++Count;
          Box = RECT{std::min<LONG>(Box.left, X), std::min<LONG>(Box.top, Y), std::max<LONG>(Box.right, X + 1),
                     std::max<LONG>(Box.bottom, Y + 1)};
        }
    return Count;
  };
  std::optional<tavisk::ui::Image> Shot;
  RECT Text{};
  bool Shown = false;
  for (int Press = 0; Press < 4 && !Shown; ++Press) {
    PostMessage(Frame, WM_COMMAND, 32827, 0);
    ASSERT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return IsWindowVisible(Notice) != FALSE; }));
    // The viewer paints the notice after showing it: its picture is taken
    // once the text is there.
    Shown = tavisk::testing::pumpUntil(3000, [&] {
      Shot = tavisk::ui::renderWindow(Max);
      return Shot && green(*Shot, Text) > 100;
    });
  }
  EXPECT_TRUE(Shown);
  ASSERT_TRUE(Shot);
  // The volume row lies across the lower part of the picture, centred.
  EXPECT_LT(Text.left, Shot->Width / 8);
  EXPECT_GT(Text.right, Shot->Width * 3 / 4);
  EXPECT_GT(Text.top, Shot->Height * 17 / 24);
  // The moving picture above the colour bars and the notice's row are
  // masked; the bars and the rest of the screen stay.
  const std::vector<RECT> Masks = {{0, 0, Shot->Width, Shot->Height * 17 / 24},
                                   {0, Text.top - 12, Shot->Width, Text.bottom + 12}};
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, TVDECK_GOLDEN_DIR "/max_screen_volume.png", {8, 40}, Masks));
  PostMessage(Max, WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_TRUE(gone(Max));
}

} // namespace
