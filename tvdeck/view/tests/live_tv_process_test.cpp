// The viewer as a process with the real capture component and the stand-in
// card: live TV comes up in the view's video window on the first channel of
// the table, the channel commands change what the picture's code strip
// names, and the viewer stays usable when the tuner or a channel is wrong.
#include "tvdeck/view/tests/tv_machine.h"

#include "platform/dshow/tv_interfaces.h"
#include "tools/setup/tvcard_install.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tvdeck::test::TvMachine;
using tvdeck::test::PaneId;
using tvdeck::test::VideoId;
using tvdeck::test::ChannelUpCommand;
using tvdeck::test::ChannelDownCommand;
using tvdeck::test::DigitMessage;
using tvdeck::test::Commit;

class LiveTv : public TvMachine {};

TEST_F(LiveTv, TheViewShowsTheFirstChannelAndTheChannelCommandsChangeThePicture) {
  ASSERT_NE(stationOf(4), stationOf(6));
  ASSERT_NE(stationOf(6), 0);
  setViewerDword("Trace Enable", 0); // traces on
  const pid_t Viewer = start({});
  const HWND Frame = viewerFrame(30000);
  ASSERT_NE(Frame, nullptr);
  const HWND View = GetDlgItem(Frame, PaneId);
  ASSERT_NE(View, nullptr);
  const HWND Video = GetDlgItem(View, VideoId);
  ASSERT_NE(Video, nullptr);
  EXPECT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
  EXPECT_TRUE(messagesOf(Viewer).empty());

  // Up and down step through the table, wrapping at its ends.
  PostMessage(Frame, WM_COMMAND, ChannelUpCommand, 0);
  EXPECT_TRUE(showsStation(Video, stationOf(6))) << shownStation(Video);
  PostMessage(Frame, WM_COMMAND, ChannelDownCommand, 0);
  EXPECT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
  PostMessage(Frame, WM_COMMAND, ChannelDownCommand, 0);
  EXPECT_TRUE(showsStation(Video, stationOf(8))) << shownStation(Video);

  // The three-digit entry asks the component for the channel ID it commits
  // (in this region the IDs of the entry name no antenna channel, so the
  // viewer's trace tells what it tuned); 000 tunes nothing.
  struct Case {
    std::vector<int> Keys;
    const char *Tuned;
  } Cases[] = {{{5, Commit}, "SetTVChannel(5) "},
               {{1, 2, Commit}, "SetTVChannel(12) "},
               {{1, 2, 3, 4, Commit}, "SetTVChannel(234) "},
               {{0, 0, 0, Commit}, nullptr}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(::testing::PrintToString(C.Keys));
    const size_t Before = tunings();
    for (int Key : C.Keys)
      PostMessage(View, DigitMessage, WPARAM(Key), 0);
    // A mark after the keys: the entry has been handled once it shows.
    PostMessage(View, DigitMessage, 99, 0);
    ASSERT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return traceText().find("(0x00000063,") != std::string::npos; }));
    const std::string Trace = traceText();
    EXPECT_EQ(tunings(), Before + (C.Tuned ? 1 : 0)) << Trace;
    if (C.Tuned) {
      EXPECT_NE(Trace.rfind(C.Tuned), std::string::npos) << Trace;
    }
    clearTrace();
  }

  // Digits without a commit are committed when the entry times out.
  PostMessage(View, DigitMessage, 4, 0);
  PostMessage(View, DigitMessage, 2, 0);
  EXPECT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return traceText().find("SetTVChannel(42) ") != std::string::npos; }))
      << traceText();
  EXPECT_TRUE(messagesOf(Viewer).empty());
}

} // namespace

namespace {

constexpr UINT InputKeyCommand = 32841;

// The input key walks the external inputs and then comes back to the
// tuner's channel.
TEST_F(LiveTv, TheInputKeyCyclesBackToTheTunersChannel) {
  setViewerDword("Trace Enable", 0);
  const pid_t Viewer = start({});
  const HWND Frame = viewerFrame(30000);
  ASSERT_NE(Frame, nullptr);
  const HWND Video = GetDlgItem(GetDlgItem(Frame, PaneId), VideoId);
  ASSERT_NE(Video, nullptr);
  ASSERT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
  PostMessage(Frame, WM_COMMAND, InputKeyCommand, 0);
  EXPECT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return shownStation(Video) != stationOf(4); }))
      << "the first input is not the tuner";
  int Presses = 1;
  for (; Presses <= 4 && !showsStation(Video, stationOf(4), 3000); ++Presses)
    PostMessage(Frame, WM_COMMAND, InputKeyCommand, 0);
  EXPECT_LE(Presses, 4) << traceText();
  EXPECT_GE(tunings(), size_t(Presses)) << traceText();
  EXPECT_TRUE(messagesOf(Viewer).empty());
}

// In region 81 the remote control's digits tune nothing.
TEST_F(LiveTv, TheThreeDigitEntryIsRefusedInRegion81) {
  setRegion(81);
  setViewerDword("Trace Enable", 0);
  const pid_t Viewer = start({});
  const HWND Frame = viewerFrame(30000);
  ASSERT_NE(Frame, nullptr);
  const HWND View = GetDlgItem(Frame, PaneId);
  ASSERT_NE(View, nullptr);
  ASSERT_TRUE(traced("SetTVChannel(", 20000)) << "TV started";
  clearTrace();
  for (int Key : {1, 2, Commit})
    PostMessage(View, DigitMessage, WPARAM(Key), 0);
  PostMessage(View, DigitMessage, 99, 0);
  ASSERT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return traceText().find("(0x00000063,") != std::string::npos; }))
      << traceText();
  EXPECT_EQ(tunings(), 0u) << traceText();
  EXPECT_TRUE(messagesOf(Viewer).empty());
}

} // namespace

namespace {

// A console session lock gives TV up and the unlock brings it back on the
// same channel.
TEST_F(LiveTv, ASessionLockAndUnlockRestoreTheDeck) {
  setViewerDword("Trace Enable", 0);
  const pid_t Viewer = start({});
  const HWND Frame = viewerFrame(30000);
  ASSERT_NE(Frame, nullptr);
  const HWND View = GetDlgItem(Frame, PaneId);
  const HWND Video = GetDlgItem(View, VideoId);
  ASSERT_NE(Video, nullptr);
  PostMessage(Frame, WM_COMMAND, ChannelUpCommand, 0);
  ASSERT_TRUE(showsStation(Video, stationOf(6))) << shownStation(Video);
  const UINT SessionChanged = RegisterWindowMessage("SessionConnectionChanged");
  clearTrace();
  PostMessage(View, SessionChanged, 0, 0);
  ASSERT_TRUE(traced("★CChildView::vwExitTV()", 10000)) << traceText();
  PostMessage(View, SessionChanged, 1, 0);
  ASSERT_TRUE(traced("★CChildView::vwStartTV()", 10000)) << traceText();
  EXPECT_TRUE(showsStation(Video, stationOf(6))) << shownStation(Video);
  EXPECT_TRUE(messagesOf(Viewer).empty());
}

// A channel number the card has no channel for: the tuning fails, the
// viewer stays usable and the next channel command works.
TEST_F(LiveTv, AChannelNumberOutOfRangeLeavesTheViewerUsable) {
  setViewerDword("Trace Enable", 0);
  const pid_t Viewer = start({});
  const HWND Frame = viewerFrame(30000);
  ASSERT_NE(Frame, nullptr);
  const HWND View = GetDlgItem(Frame, PaneId);
  const HWND Video = GetDlgItem(View, VideoId);
  ASSERT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
  clearTrace();
  for (int Key : {9, 9, 9, Commit})
    PostMessage(View, DigitMessage, WPARAM(Key), 0);
  ASSERT_TRUE(traced("SetTVChannel(999) ", 10000)) << traceText();
  PostMessage(Frame, WM_COMMAND, ChannelUpCommand, 0);
  EXPECT_TRUE(tavisk::testing::pumpUntil(10000, [&] {
    const int Shown = shownStation(Video);
    return Shown == stationOf(4) || Shown == stationOf(6) || Shown == stationOf(8);
  })) << shownStation(Video) << traceText();
  EXPECT_TRUE(runs(Viewer));
}

} // namespace

namespace {

// The tuner's registration is gone when the viewer starts: it runs without
// TV and answers; once the card is back, the next TV start (here the
// session unlock) shows TV again.
TEST_F(LiveTv, WithoutTheTunersRegistrationTheViewerRunsAndTVComesBackLater) {
  char Category[40], Tuner[40];
  StringFromGUID2(AM_KSCATEGORY_TVTUNER, Category, sizeof Category);
  StringFromGUID2(tavisk::tvcard::CLSID_TaviskTVTuner, Tuner, sizeof Tuner);
  const std::string Key = std::string("CLSID\\") + Category + "\\Instance\\" + Tuner;
  ASSERT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, Key.c_str()), ERROR_SUCCESS) << Key;
  setViewerDword("Trace Enable", 0);
  const pid_t Viewer = start({});
  const HWND Frame = viewerFrame(30000);
  ASSERT_NE(Frame, nullptr);
  const HWND View = GetDlgItem(Frame, PaneId);
  const HWND Video = GetDlgItem(View, VideoId);
  ASSERT_NE(Video, nullptr);
  DWORD_PTR Answer = 0;
  EXPECT_NE(SendMessageTimeout(Frame, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &Answer), 0) << "the viewer hangs";
  EXPECT_NE(shownStation(Video), stationOf(4));

  std::string Error;
  ASSERT_TRUE(tavisk::setup::installTvCard(0, &Error)) << Error;
  const UINT SessionChanged = RegisterWindowMessage("SessionConnectionChanged");
  PostMessage(View, SessionChanged, 0, 0);
  PostMessage(View, SessionChanged, 1, 0);
  EXPECT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video) << traceText();
  EXPECT_TRUE(runs(Viewer));
}

} // namespace

namespace {

constexpr UINT FirstInputCommand = 32925; // input number 2

// An input chosen by its command: the viewer tunes the channel ID that the
// input's channel and band in the component's input table convert to (the
// band names the front input here).
TEST_F(LiveTv, AnInputCommandTunesTheInputOfTheTable) {
  constexpr DWORD FrontBand = 101;
  HKEY Key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk\\CAPGRAPH\\Input2", 0,
                         KEY_ALL_ACCESS, &Key),
            ERROR_SUCCESS);
  RegSetValueEx(Key, "BAND", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&FrontBand), sizeof FrontBand);
  RegCloseKey(Key);
  uint16_t Id = 0;
  ASSERT_EQ(CHANDB_CHANDBtoKavo(0, uint16_t(FrontBand), &Id), 0);

  setViewerDword("Trace Enable", 0);
  const pid_t Viewer = start({});
  const HWND Frame = viewerFrame(30000);
  ASSERT_NE(Frame, nullptr);
  const HWND Video = GetDlgItem(GetDlgItem(Frame, PaneId), VideoId);
  ASSERT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
  PostMessage(Frame, WM_COMMAND, FirstInputCommand, 0);
  EXPECT_TRUE(traced("SetTVChannel(" + std::to_string(Id) + ") 0x00000000", 10000)) << traceText();
  EXPECT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return shownStation(Video) != stationOf(4); }));
  EXPECT_TRUE(messagesOf(Viewer).empty());
}

} // namespace
