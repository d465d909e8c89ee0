// Full screen as a process with live TV: the pattern command opens the
// full-screen window over the desktop with the picture in it; Escape, a
// layout command, a click and the frame's close end it into the windowed
// layout; the wheel changes the channel unless another program holds the
// channel-change mutex; the exit command closes the viewer after it.
#include "tvdeck/view/tests/tv_machine.h"

#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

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
    HWND Max = nullptr;
    tavisk::testing::pumpUntil(10000, [&] { return (Max = FindWindow(nullptr, MaxTitle)) != nullptr; });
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
  PostMessage(Frame, WM_COMMAND, 32827, 0);
  tavisk::testing::pumpUntil(1500, [] { return false; });
  const std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Max);
  ASSERT_TRUE(Shot);
  tavisk::ui::renderWindowToPng(Max, ::testing::TempDir() + "/max_screen_volume.png");
  // The picture above the notice row is masked; the notice and the bars
  // below the picture's clock stay.
  const std::vector<RECT> Masks = {{0, 0, Shot->Width, Shot->Height * 2 / 3}};
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, TVDECK_GOLDEN_DIR "/max_screen_volume.png", {8, 40}, Masks));
  PostMessage(Max, WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_TRUE(gone(Max));
}

} // namespace
