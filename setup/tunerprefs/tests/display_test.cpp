// The library's video dialog on a private Xvfb, used there with the X
// server's keyboard and mouse: it shows what the platform renders of it,
// Alt+B reaches the brightness slider, a drag of the slider's thumb and OK
// write what the same position and OK write through the dialog's messages.
#include "setup/tunerprefs/resource_ids.h"
#include "setup/tunerprefs/tests/prefs_fixture.h"
#include "setup/tunerprefs/tunerprefs.h"

#include "platform/comctl/trackbar.h"
#include "platform/display/x11/testing/xvfb.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"
#include "tools/testing/library.h"
#include "tools/testing/pump.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/input.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace tunerprefs {
namespace {

using tavisk::testing::ui::runXTool;
using tavisk::testing::ui::Xvfb;
using tavisk::user::testing::queueDialogDriver;

class VideoDialogOnDisplay : public test::PrefsFixture {
protected:
  void SetUp() override {
    if (!Xvfb::installed())
      GTEST_SKIP() << "Xvfb is not installed: nothing to show the dialog on";
    ASSERT_TRUE(Server.start(1280, 800));
    // Before the fixture's first window, which brings the display.
    ::setenv("DISPLAY", Server.display().c_str(), 1);
    ::setenv("TAVISK_DISPLAY", "x11", 1);
    PrefsFixture::SetUp();
    if (HasFatalFailure())
      return;
    Prefs.emplace("tunerprefs.dll");
    ASSERT_TRUE(Prefs->loaded()) << Prefs->loadError();
  }
  void TearDown() override {
    Prefs.reset();
    PrefsFixture::TearDown();
  }

  // Runs the dialog's own loop until Done or Ms pass.
  static bool pumpDialog(HWND Dialog, DWORD Ms, const std::function<bool()> &Done) {
    return tavisk::testing::pumpUntil(Ms, Done, [Dialog](MSG &Msg) {
      return IsWindow(Dialog) && IsDialogMessage(Dialog, &Msg) != 0;
    });
  }

  bool showsRender(HWND Dialog, unsigned long X) {
    tavisk::ui::Image Shot, Render;
    bool Same = false;
    pumpDialog(Dialog, 10000, [&] {
      std::optional<tavisk::ui::Image> R = tavisk::ui::renderWindow(Dialog);
      std::optional<tavisk::ui::Image> S = tavisk::testing::ui::xwdImage(Server.display(), X);
      RECT Where{};
      GetWindowRect(Dialog, &Where);
      if (R && S) {
        Render = tavisk::testing::ui::onScreenPart(*R, Where, 1280, 800);
        Shot = *S;
        Same = Shot.Width == Render.Width && Shot.Height == Render.Height && Shot.Pixels == Render.Pixels;
      }
      return Same;
    });
    const std::string Folder = ::testing::TempDir();
    tavisk::testing::ui::savePng(Shot, Folder + "video-dialog-xwd.png");
    tavisk::testing::ui::savePng(Render, Folder + "video-dialog-render.png");
    return Same;
  }

  Xvfb Server;
  std::optional<tavisk::testing::Library> Prefs;
};

// The thumb's middle and a quarter of the channel to its right, in the
// slider's client coordinates.
void dragPoints(HWND Slider, POINT &From, POINT &To) {
  RECT Thumb{}, Channel{};
  SendMessage(Slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&Thumb));
  SendMessage(Slider, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&Channel));
  From = {(Thumb.left + Thumb.right) / 2, (Thumb.top + Thumb.bottom) / 2};
  To = {From.x + (Channel.right - Channel.left) / 4, From.y};
}

TEST_F(VideoDialogOnDisplay, KeysAndADragOnTheServerWriteWhatTheSameStepsWriteInDrivenMode) {
  table("4,1,0,0,4,NHK,\n");
  setDword(test::CapgraphKey, "Input Num", 2);
  input(1, "Tuner", 0);
  country(81);
  Capture.CurrentChannel = 4;
  auto writes = [&] {
    std::vector<std::string> Writes;
    for (const std::string &Call : Capture.Log)
      if (Call.rfind("SetBri", 0) == 0 || Call.rfind("Write", 0) == 0)
        Writes.push_back(Call);
    Capture.Log.clear();
    return Writes;
  };
  auto run = [&] {
    return TAVISK_EXPORT_OF(*Prefs, VideoConfig)(Parent, &Capture.Tuner, &Capture.Capgraph, &Capture.Hardware);
  };

  // Driven: Alt+B, the drag and OK through the input router.
  Capture.StoredPictures[1] = {1, 10, 20, 30, 40};
  queueDialogDriver(IddVideoConfig, [&](HWND D) {
    namespace drive = tavisk::testing::ui;
    ASSERT_TRUE(drive::pressKey('B', drive::Alt));
    HWND Slider = GetDlgItem(D, IdcBrightness);
    EXPECT_EQ(GetFocus(), Slider);
    POINT From, To;
    dragPoints(Slider, From, To);
    ASSERT_TRUE(drive::drag(Slider, From, To, 2)); // as the server's two moves below
    RECT Ok{};
    GetClientRect(GetDlgItem(D, IDOK), &Ok);
    ASSERT_TRUE(drive::click(GetDlgItem(D, IDOK), POINT{Ok.right / 2, Ok.bottom / 2}));
  });
  ASSERT_EQ(run(), 0);
  const std::vector<std::string> Driven = writes();
  ASSERT_GE(Driven.size(), 2u);
  EXPECT_EQ(Driven.back().rfind("WriteRegVidProcAmpParam 1 ", 0), 0u) << Driven.back();

  // The same on the server, with its keyboard and mouse.
  Capture.StoredPictures[1] = {1, 10, 20, 30, 40};
  queueDialogDriver(IddVideoConfig, [&](HWND D) {
    char Title[256] = "";
    GetWindowText(D, Title, sizeof Title);
    unsigned long X = 0;
    ASSERT_TRUE(pumpDialog(D, 10000, [&] { return (X = tavisk::testing::ui::shownXWindow(Server.display(), Title)) != 0; }));
    EXPECT_TRUE(showsRender(D, X));
    const std::string &Display = Server.display();
    ASSERT_TRUE(runXTool(Display, {"xdotool", "windowfocus", "--sync", std::to_string(X)}));
    ASSERT_TRUE(runXTool(Display, {"xdotool", "key", "alt+b"}));
    HWND Slider = GetDlgItem(D, IdcBrightness);
    EXPECT_TRUE(pumpDialog(D, 5000, [&] { return GetFocus() == Slider; }));
    POINT From, To;
    dragPoints(Slider, From, To);
    ClientToScreen(Slider, &From);
    ClientToScreen(Slider, &To);
    const POINT Half{(From.x + To.x) / 2, From.y};
    ASSERT_TRUE(runXTool(Display, {"xdotool", "mousemove", "--sync", std::to_string(From.x), std::to_string(From.y),
                                   "mousedown", "1", "mousemove", "--sync", std::to_string(Half.x),
                                   std::to_string(Half.y), "mousemove", "--sync", std::to_string(To.x),
                                   std::to_string(To.y), "mouseup", "1"}));
    RECT Ok{};
    GetWindowRect(GetDlgItem(D, IDOK), &Ok);
    ASSERT_TRUE(runXTool(Display, {"xdotool", "mousemove", "--sync", std::to_string((Ok.left + Ok.right) / 2),
                                   std::to_string((Ok.top + Ok.bottom) / 2), "click", "1"}));
    EXPECT_TRUE(pumpDialog(D, 5000, [&] {
      for (const std::string &Call : Capture.Log)
        if (Call.rfind("Write", 0) == 0)
          return true;
      return false;
    }));
  });
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(writes(), Driven);
}

} // namespace
} // namespace tunerprefs
