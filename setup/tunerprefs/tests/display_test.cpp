// The library's dialogs on a private Xvfb, used there with the X server's
// keyboard and mouse. The video dialog shows what the platform renders of
// it, Alt+B reaches the brightness slider, a drag of the slider's thumb and
// OK write what the same position and OK write through the dialog's
// messages; the channel list shows what the platform renders of it, and
// Down and OK clicked there store what the same steps store driven.
#include "setup/tunerprefs/resource_ids.h"
#include "setup/tunerprefs/tests/dialog_drive.h"
#include "setup/tunerprefs/tests/prefs_fixture.h"
#include "setup/tunerprefs/tunerprefs.h"

#include "platform/comctl/trackbar.h"
#include "platform/display/x11/testing/program_screen.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"
#include "tools/testing/library.h"
#include "tools/testing/pump.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/input.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace tunerprefs {
namespace {

using tavisk::testing::ui::ProgramScreen;
using tavisk::testing::ui::Xvfb;
using tavisk::user::testing::queueDialogDriver;

class VideoDialogOnDisplay : public test::PrefsFixture {
protected:
  void SetUp() override {
    if (!Xvfb::installed())
      GTEST_SKIP() << "Xvfb is not installed: nothing to show the dialog on";
    // Before the fixture's first window, which brings the display. The
    // dialogs run in this process, driven by their queued drivers.
    ASSERT_TRUE(Screen.start(1280, 800));
    ::unsetenv("TAVISK_UI");
    PrefsFixture::SetUp();
    if (HasFatalFailure())
      return;
    Prefs.emplace("tunerprefs.dll");
    ASSERT_TRUE(Prefs->loaded()) << Prefs->loadError();
  }
  void TearDown() override {
    Prefs.reset();
    PrefsFixture::TearDown();
    Screen.stop();
  }

  // Runs the dialog's own loop until Done or Ms pass.
  static bool pumpDialog(HWND Dialog, DWORD Ms, const std::function<bool()> &Done) {
    return tavisk::testing::pumpUntil(Ms, Done, [Dialog](MSG &Msg) {
      return IsWindow(Dialog) && IsDialogMessage(Dialog, &Msg) != 0;
    });
  }

  // The dialog's X window, the screen's steps waiting in its loop (a
  // driver runs inside the dialog's modal loop, on its thread).
  unsigned long shown(HWND Dialog) {
    Screen.setWait([Dialog](DWORD Ms) { pumpDialog(Dialog, Ms, [] { return false; }); });
    return Screen.xWindowOf(Dialog, 10000);
  }

  ProgramScreen Screen;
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
    const unsigned long X = shown(D);
    ASSERT_NE(X, 0u) << "the video dialog is not on the server";
    EXPECT_TRUE(Screen.showsRender(D, X, "video-dialog"));
    ASSERT_TRUE(Screen.xdotool({"windowfocus", "--sync", std::to_string(X)}, "focusing the dialog"));
    ASSERT_TRUE(Screen.xdotool({"key", "alt+b"}, "Alt+B"));
    HWND Slider = GetDlgItem(D, IdcBrightness);
    EXPECT_TRUE(pumpDialog(D, 5000, [&] { return GetFocus() == Slider; }));
    POINT From, To;
    dragPoints(Slider, From, To);
    ClientToScreen(Slider, &From);
    ClientToScreen(Slider, &To);
    const POINT Half{(From.x + To.x) / 2, From.y};
    ASSERT_TRUE(Screen.xdotool({"mousemove", "--sync", std::to_string(From.x), std::to_string(From.y), "mousedown",
                                "1", "mousemove", "--sync", std::to_string(Half.x), std::to_string(Half.y),
                                "mousemove", "--sync", std::to_string(To.x), std::to_string(To.y), "mouseup", "1"},
                               "dragging the thumb"));
    ASSERT_TRUE(Screen.click(GetDlgItem(D, IDOK), "the dialog's OK"));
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

// The channel list on the server: the table's rows as the platform renders
// them, and Down and OK clicked there store the order the same clicks
// store through the dialog's messages.
TEST_F(VideoDialogOnDisplay, TheChannelListShowsOnTheServerAndItsClicksStoreTheTable) {
  country(49);
  Capture.CurrentChannel = 21;
  auto run = [&] {
    return TAVISK_EXPORT_OF(*Prefs, TunerPrefs)(Parent, &Capture.Tuner, &Capture.Capgraph, &Capture.Hardware);
  };
  auto stored = [&] {
    App.LoadCountryCode();
    App.LoadBand();
    App.LoadFrequencyRange();
    EXPECT_EQ(App.LoadChannelList(), S_OK);
    std::vector<std::string> Lines;
    for (const ChannelEntry &E : App.channels())
      Lines.push_back(std::to_string(E.ChannelId) + " " + E.Caption + " " + std::to_string(E.FineTune));
    return Lines;
  };
  const std::string Table = "21,0,0,0,21,Erste,\n0,0,0,100,0,Video,\n";

  // Driven: Down, then OK, through the dialog's messages.
  table(Table);
  queueDialogDriver(IddChannelList, [](HWND D) {
    test::command(D, IdcDown);
    test::command(D, IDOK);
  });
  ASSERT_EQ(run(), 0);
  const std::vector<std::string> Driven = stored();
  ASSERT_EQ(Driven.size(), 2u);

  // The same clicked on the server.
  table(Table);
  queueDialogDriver(IddChannelList, [&](HWND D) {
    const unsigned long X = shown(D);
    ASSERT_NE(X, 0u) << "the channel list is not on the server";
    EXPECT_TRUE(Screen.showsRender(D, X, "channel-list"));
    ASSERT_TRUE(Screen.click(GetDlgItem(D, IdcDown), "the list's Down"));
    EXPECT_TRUE(pumpDialog(D, 5000, [&] { return test::rowText(D, 1, 1) == "Erste"; }))
        << "Down clicked on the server did not move the channel";
    EXPECT_TRUE(Screen.showsRender(D, X, "channel-list-moved"));
    ASSERT_TRUE(Screen.click(GetDlgItem(D, IDOK), "the list's OK"));
    pumpDialog(D, 5000, [&] { return !IsWindow(D); });
  });
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(stored(), Driven);
}

} // namespace
} // namespace tunerprefs
