// The viewer on a private X server, used as a person would: live TV in its
// frame, the channel-up key, full screen by its accelerator, the wheel
// there, Escape back; the frame on the server shows what the platform
// renders of it.
#include "tvdeck/view/tests/tv_machine.h"

#include "platform/display/x11/testing/program_screen.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tavisk::testing::ui::ProgramScreen;
using tavisk::testing::ui::Xvfb;
using tvdeck::test::PaneId;
using tvdeck::test::TvMachine;
using tvdeck::test::VideoId;

class ViewerOnDisplay : public TvMachine {
protected:
  void SetUp() override {
    if (!Xvfb::installed())
      GTEST_SKIP() << "Xvfb is not installed";
    TvMachine::SetUp();
    if (HasFatalFailure())
      return;
    // After the machine, which keeps its viewers off any display.
    ASSERT_TRUE(Screen.start(1024, 768));
  }
  void TearDown() override {
    TvMachine::TearDown();
    Screen.stop();
  }
  // Whether the server shows the frame as the platform renders it, the
  // moving picture of the video window and the strip's times left out (the
  // picture is checked by the station its code strip names).
  ::testing::AssertionResult showsFrame(HWND Frame, HWND Video, unsigned long X, const std::string &Name) {
    Screen.showsRender(Frame, X, Name, 2000); // takes both pictures
    const std::optional<tavisk::ui::Image> Shown = tavisk::testing::ui::loadPng(::testing::TempDir() + Name + "-xwd.png");
    const std::optional<tavisk::ui::Image> Rendered =
        tavisk::testing::ui::loadPng(::testing::TempDir() + Name + "-render.png");
    if (!Shown || !Rendered)
      return ::testing::AssertionFailure() << "no pictures of " << Name;
    RECT FrameRect{}, VideoRect{};
    GetWindowRect(Frame, &FrameRect);
    GetWindowRect(Video, &VideoRect);
    OffsetRect(&VideoRect, -FrameRect.left, -FrameRect.top);
    const RECT Times{VideoRect.left, VideoRect.bottom, Shown->Width, VideoRect.bottom + 40};
    const tavisk::testing::ui::Comparison C =
        tavisk::testing::ui::compareImages(*Shown, *Rendered, 8, {VideoRect, Times});
    if (C.SameSize && C.Differing <= 40)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Name << ": " << C.Differing << " pixels differ, the first at " << C.FirstX
                                         << "," << C.FirstY << (C.SameSize ? "" : " (sizes differ)");
  }
  ProgramScreen Screen;
};

TEST_F(ViewerOnDisplay, ChannelKeyFullScreenWheelAndEscapeOnTheServer) {
  setViewerDword("Trace Enable", 0);
  start({});
  const HWND Frame = viewerFrame(30000);
  ASSERT_NE(Frame, nullptr);
  const HWND Video = GetDlgItem(GetDlgItem(Frame, PaneId), VideoId);
  ASSERT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
  const unsigned long X = Screen.xWindowOf(Frame, 20000);
  ASSERT_NE(X, 0u) << "the frame is not on the server";
  EXPECT_TRUE(showsFrame(Frame, Video, X, "viewer-frame"));

  ASSERT_TRUE(Screen.xdotool({"windowfocus", "--sync", std::to_string(X)}, "focusing the frame"));
  ASSERT_TRUE(Screen.xdotool({"key", "Prior"}, "the channel-up key"));
  EXPECT_TRUE(showsStation(Video, stationOf(6))) << shownStation(Video) << traceText();

  ASSERT_TRUE(Screen.xdotool({"key", "alt+Return"}, "the full-screen key"));
  HWND Max = nullptr;
  ASSERT_TRUE(tavisk::testing::pumpUntil(10000, [&] {
    Max = FindWindow(nullptr, "Vidmora LE MAX Window");
    return Max && FindWindowEx(Max, nullptr, nullptr, "BASE-WINDOW");
  })) << traceText();
  const unsigned long MaxX = Screen.xWindowOf(Max, 20000);
  ASSERT_NE(MaxX, 0u) << "full screen is not on the server";
  const size_t Before = tunings();
  ASSERT_TRUE(Screen.xdotool({"mousemove", "--sync", "512", "384", "click", "5"}, "the wheel towards the user"));
  EXPECT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return tunings() > Before; })) << traceText();
  ASSERT_TRUE(Screen.xdotool({"key", "Escape"}, "Escape"));
  EXPECT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return !IsWindow(Max); }));
  EXPECT_TRUE(showsStation(Video, stationOf(8))) << shownStation(Video);
  EXPECT_TRUE(showsFrame(Frame, Video, X, "viewer-frame-after"));
}

} // namespace
