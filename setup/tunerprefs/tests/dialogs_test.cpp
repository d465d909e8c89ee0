// The two entries with their real dialogs, driven as a user would: what the
// lists show, Add and Delete through the entry dialog, the auto-tuner on its
// own thread, the video dialog's keys and sliders, and none mode.
#include "setup/tunerprefs/resource_ids.h"
#include "setup/tunerprefs/tests/prefs_fixture.h"
#include "setup/tunerprefs/tunerprefs.h"

#include "setup/tunerprefs/tests/dialog_drive.h"
#include "platform/user/testing.h"
#include "tools/testing/library.h"
#include "tools/testing/pump.h"

#include <chrono>
#include <functional>
#include <thread>

namespace tunerprefs {
namespace {

using namespace test;
using tavisk::user::testing::queueDialogDriver;
using tavisk::user::testing::takeShownDialogs;

class Dialogs : public test::PrefsFixture {
protected:
  void SetUp() override {
    PrefsFixture::SetUp();
    // A fatal failure in the base SetUp() returns only from that function, so it has to be checked
    // here before the library is loaded.
    if (HasFatalFailure())
      return;
    Prefs.emplace("tunerprefs.dll");
    ASSERT_TRUE(Prefs->loaded()) << Prefs->loadError();
    Capture.ScanStep = 62500;
    setDword(std::string(areatables::ChannelRangeKey) + "\\49\\0", "ch min", 21);
    setDword(std::string(areatables::ChannelRangeKey) + "\\49\\0", "ch max", 69);
    // Dialogs recorded before this point are dropped, so a test's first look finds only its own.
    takeShownDialogs();
  }
  void TearDown() override {
    // The library is unloaded first, before the base class takes down the window and the capture
    // component that the entries were given.
    Prefs.reset();
    PrefsFixture::TearDown();
  }
  // The dialog runs inside this call, which returns once it has closed. Drivers and message box
  // answers must therefore be queued beforehand.
  LONG channels() {
    return TAVISK_EXPORT_OF(*Prefs, TunerPrefs)(Parent, &Capture.Tuner, &Capture.Capgraph, &Capture.Hardware);
  }
  LONG video() {
    return TAVISK_EXPORT_OF(*Prefs, VideoConfig)(Parent, &Capture.Tuner, &Capture.Capgraph, &Capture.Hardware);
  }
  // The table as the next call will load it.
  std::vector<std::string> stored() {
    // Country and band choose the key of the fine tunes, and the range supplies the frequency for
    // channels without one, so all three are loaded before the list.
    App.LoadCountryCode();
    App.LoadBand();
    App.LoadFrequencyRange();
    EXPECT_EQ(App.LoadChannelList(), S_OK);
    std::vector<std::string> Lines;
    for (const ChannelEntry &E : App.channels())
      Lines.push_back(std::to_string(E.ChannelId) + " " + E.Caption + " " + std::to_string(E.FineTune));
    return Lines;
  }

  std::optional<tavisk::testing::Library> Prefs;
};

TEST_F(Dialogs, ChannelListShowsTheTableAndOkStoresIt) {
  // No channel table: no dialog and no message.
  country(49);
  EXPECT_EQ(channels(), E_FAIL);
  EXPECT_TRUE(takeShownDialogs().empty());
  EXPECT_TRUE(shownTexts().empty());

  table("21,0,0,0,21,Erste,\n0,0,0,100,0,Video,\n");
  // A tuner that cannot tell its channel ends the call with its own error code. Unlike the missing
  // table above, this shows one message, though still no dialog.
  Capture.GetChannelResult = E_UNEXPECTED;
  EXPECT_EQ(channels(), E_UNEXPECTED);
  EXPECT_EQ(shownTexts().size(), 1u);
  EXPECT_TRUE(takeShownDialogs().empty());
  Capture.GetChannelResult = S_OK;

  Capture.CurrentChannel = 21;
  queueDialogDriver(IddChannelList, [](HWND D) {
    EXPECT_EQ(rowCount(D), 2);
    EXPECT_EQ(rowText(D, 0, 0), "21");
    EXPECT_EQ(rowText(D, 0, 1), "Erste");
    EXPECT_EQ(rowText(D, 1, 0), " ");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(D, IdcEdit))); // the channel of before is selected
    // Down moves the caption below the input, which keeps its channel.
    command(D, IdcDown);
    EXPECT_EQ(rowText(D, 1, 1), "Erste");
    command(D, IDOK);
  });
  EXPECT_EQ(channels(), 0);
  EXPECT_EQ(stored(), (std::vector<std::string>{"102 Video 48250000", "21 Erste 48250000"}));

  // Japan with the receiver: three columns; Cancel keeps the table.
  table("3,1,0,0,4,NHK,\n");
  irReceiver(1);
  country(81);
  Capture.CurrentChannel = 4;
  queueDialogDriver(IddChannelList, [](HWND D) {
    EXPECT_EQ(rowText(D, 0, 1), "3");
    EXPECT_EQ(rowText(D, 0, 2), "NHK");
    command(D, IdcDelete);
    EXPECT_EQ(rowCount(D), 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(D, IDOK)));
    command(D, IDCANCEL);
  });
  // The answer has to be waiting before the call, because a message box inside it would leave no
  // test code free to reply. The stored table still has its one line, although the row was deleted
  // in the dialog.
  tavisk::kernel::queueMessageBoxAnswer(IDYES);
  EXPECT_EQ(channels(), 0);
  EXPECT_EQ(stored().size(), 1u);
}

TEST_F(Dialogs, ARecordingStartedMeanwhileKeepsTheListFromTuning) {
  table("21,0,0,0,21,Erste,\n22,0,0,0,22,Zweite,\n");
  country(49);
  Capture.CurrentChannel = 21;
  queueDialogDriver(IddChannelList, [this](HWND D) {
    // The recording begins only once the dialog is open, since the case is about a state that
    // changes after the start. Clearing the log leaves just the calls made from here on.
    Capture.RecordingStatus = 1;
    Capture.Log.clear();
    selectRow(D, 1);
    // selectRow() only changes the item's state, so the click that would start a preview is sent
    // by hand.
    NMHDR Click{GetDlgItem(D, IdcChannelList), UINT_PTR(IdcChannelList), UINT(NM_CLICK)};
    SendMessage(D, WM_NOTIFY, IdcChannelList, reinterpret_cast<LPARAM>(&Click));
    command(D, IdcUp);
    EXPECT_TRUE(Capture.Log.empty());
    command(D, IDOK);
  });
  EXPECT_EQ(channels(), 0);
  // The list itself is the table's, not the tuner's: it is saved.
  Capture.RecordingStatus = 0;
  EXPECT_EQ(stored(), (std::vector<std::string>{"21 Zweite 48250000", "22 Erste 48250000"}));
}

TEST_F(Dialogs, AddTakesTheEntryDialogsChannelFrequencyAndName) {
  table("21,0,0,0,21,Erste,\n");
  country(49);
  Capture.CurrentChannel = 21;
  queueDialogDriver(IddChannelList, [this](HWND D) {
    // The entry dialog's driver is queued before Add is pressed, because command() does not return
    // until that dialog has closed.
    queueDialogDriver(IddChannelEntry, [this](HWND E) {
      EXPECT_EQ(text(E, IdcChannel), "22"); // one above the highest
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(E, IdcAutoTune))); // no TV graph, no auto-tuner
      Capture.Log.clear();
      // Setting the text counts as typing and tunes at once. The 471.3 MHz typed becomes 471250000
      // Hz, which is 7540 whole steps of the fixture's 62500 Hz and the step just below.
      SetDlgItemText(E, IdcFrequency, "471.3");
      EXPECT_EQ(Capture.Log, std::vector<std::string>{"put_VideoFrequency 471250000"});
      // A comma separates the fields of a table line, so this name is refused with a message and
      // the dialog stays open for a second try.
      SetDlgItemText(E, IdcCaption, "Zweite, HD");
      command(E, IDOK);
      EXPECT_TRUE(IsWindow(E)); // refused: the table would drop it
      SetDlgItemText(E, IdcCaption, "Zweite");
      command(E, IDOK);
    });
    command(D, IdcAdd);
    EXPECT_EQ(rowCount(D), 2);
    EXPECT_EQ(rowText(D, 1, 1), "Zweite");
    command(D, IDOK);
  });
  EXPECT_EQ(channels(), 0);
  EXPECT_EQ(shownTexts().size(), 1u);
  EXPECT_EQ(stored(), (std::vector<std::string>{"21 Erste 48250000", "22 Zweite 471250000"}));
}

TEST_F(Dialogs, TheAutoTunerFindsAStationOnItsThreadAndHoldsTheDialogOpen) {
  table("21,0,0,0,21,Erste,\n");
  country(49);
  const DWORD Station = 471250000;
  // Only the station's exact frequency reports a signal. It lies 1 MHz above the 470.25 typed
  // below, which is 16 steps of 62500 Hz, so the scan has to pass several empty frequencies first.
  Capture.Scan = [&](DWORD Hz, DWORD, DWORD *NewHz, DWORD *Signal) {
    *NewHz = Hz;
    *Signal = Hz == Station;
    return S_OK;
  };
  // The event is signalled while the entry dialog is open and reset afterwards. It is made with
  // manual reset, so that looking at it with a zero wait does not change it. The Add test, which
  // makes no such event, finds the auto-tune button disabled.
  HANDLE AutoTuning = CreateEvent(nullptr, TRUE, FALSE, "VDX-AUTOTUNING");
  ASSERT_NE(AutoTuning, nullptr);
  queueDialogDriver(IddChannelList, [&](HWND D) {
    selectRow(D, 0);
    queueDialogDriver(IddChannelEntry, [&](HWND E) {
      EXPECT_EQ(WaitForSingleObject(AutoTuning, 0), WAIT_OBJECT_0);
      SetDlgItemText(E, IdcFrequency, "470.25");
      command(E, IdcAutoTune);
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(E, IDOK)));
      command(E, IDCANCEL); // ignored while scanning
      EXPECT_TRUE(IsWindow(E));
      // The dialog belongs to this thread, so its messages must go on being handled while the
      // worker scans. OK being enabled again marks the end of the scan, and ten seconds is the
      // most the test will wait.
      EXPECT_TRUE(tavisk::testing::pumpDialogUntil(E, 10000, [&] { return IsWindowEnabled(GetDlgItem(E, IDOK)) != FALSE; }));
      EXPECT_EQ(text(E, IdcFrequency), "471.25");
      EXPECT_EQ(text(E, IdcAutoTune), "&Auto Tune");
      command(E, IDOK);
    });
    command(D, IdcEdit);
    command(D, IDOK);
  });
  EXPECT_EQ(channels(), 0);
  EXPECT_EQ(WaitForSingleObject(AutoTuning, 0), DWORD(WAIT_TIMEOUT));
  EXPECT_EQ(stored(), std::vector<std::string>{"21 Erste 471250000"});
  CloseHandle(AutoTuning);
}

TEST_F(Dialogs, ClosingTheEntryDialogDuringAScanStopsTheScanFirst) {
  table("21,0,0,0,21,Erste,\n");
  country(49);
  // The count is atomic because the scan raises it on the worker's thread while this one reads it.
  std::atomic<int> Steps{0};
  // No frequency ever reports a signal, so the scan cannot end by finding a station and must be
  // stopped by the closing dialog.
  Capture.Scan = [&](DWORD, DWORD, DWORD *, DWORD *Signal) {
    ++Steps;
    *Signal = 0;
    return S_OK;
  };
  HANDLE AutoTuning = CreateEvent(nullptr, TRUE, FALSE, "VDX-AUTOTUNING");
  queueDialogDriver(IddChannelList, [&](HWND D) {
    selectRow(D, 0);
    queueDialogDriver(IddChannelEntry, [&](HWND E) {
      SetDlgItemText(E, IdcFrequency, "48.25");
      command(E, IdcAutoTune);
      // Waiting for three steps makes sure that the worker is really scanning when the driver
      // returns.
      EXPECT_TRUE(tavisk::testing::pumpDialogUntil(E, 10000, [&] { return Steps >= 3; }));
      // Left open: the loop ends the dialog while the worker scans.
    });
    command(D, IdcEdit);
    command(D, IDCANCEL);
  });
  EXPECT_EQ(channels(), 0);
  // The count is taken after the entry has returned and must not move in the next 50 ms. A worker
  // still running would also call Scan, which refers to this test's local variables.
  const int After = Steps;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Steps, After);
  EXPECT_EQ(WaitForSingleObject(AutoTuning, 0), DWORD(WAIT_TIMEOUT));
  CloseHandle(AutoTuning);
}

TEST_F(Dialogs, VideoDialogKeysSlidersAndOk) {
  table("4,1,0,0,4,NHK,\n");
  setDword(test::CapgraphKey, "Input Num", 2);
  input(1, "Tuner", 0);
  country(81);
  Capture.CurrentChannel = 4;
  // The last four numbers are the sliders' positions, brightness first and saturation last. In the
  // expected write 77 takes the place of 10 and the other three come back unchanged.
  Capture.StoredPictures[1] = {1, 10, 20, 30, 40};
  queueDialogDriver(IddVideoConfig, [&](HWND D) {
    EXPECT_EQ(sliderMax(D, IdcBrightness), 255);
    EXPECT_EQ(sliderPos(D, IdcSaturation), 40);
    // Alt+B from the focused OK button moves to the brightness slider.
    ASSERT_TRUE(pressAltKey('B'));
    EXPECT_EQ(GetFocus(), GetDlgItem(D, IdcBrightness));
    dragSlider(D, IdcBrightness, 77);
    command(D, IDOK);
  });
  EXPECT_EQ(video(), 0);
  std::vector<std::string> Writes;
  // Keeps only the calls that begin with SetBri or Write, in their order: the drag takes effect at
  // once, and the picture is stored after it, on OK.
  for (const std::string &Call : Capture.Log)
    if (Call.rfind("SetBri", 0) == 0 || Call.rfind("Write", 0) == 0)
      Writes.push_back(Call);
  EXPECT_EQ(Writes, (std::vector<std::string>{"SetBri 77", "WriteRegVidProcAmpParam 1 77 20 30 40"}));
}

TEST_F(Dialogs, TheDialogsLookAsTheirGoldens) {
  table("21,0,0,0,21,Erste,\n22,0,0,0,22,Zweite,\n0,0,0,100,0,Video,\n");
  setDword(test::CapgraphKey, "Input Num", 2);
  input(1, "TV", 0);
  country(49);
  Capture.CurrentChannel = 21;
  queueDialogDriver(IddChannelList, [](HWND D) {
    EXPECT_TRUE(matchesGolden(D, "channel_list.png"));
    queueDialogDriver(IddChannelEntry, [](HWND E) {
      SetDlgItemText(E, IdcCaption, "Dritte");
      EXPECT_TRUE(matchesGolden(E, "channel_entry.png"));
      command(E, IDCANCEL);
    });
    command(D, IdcAdd);
    command(D, IDCANCEL);
  });
  EXPECT_EQ(channels(), 0);

  table("3,1,0,0,4,NHK,\n0,1,0,1,13,Cable,\n");
  irReceiver(1);
  country(81);
  Capture.CurrentChannel = 4;
  queueDialogDriver(IddChannelList, [](HWND D) {
    EXPECT_TRUE(matchesGolden(D, "channel_list_buttons.png"));
    queueDialogDriver(IddChannelEntryWithButton, [](HWND E) {
      EXPECT_TRUE(matchesGolden(E, "channel_entry_buttons.png"));
      command(E, IDCANCEL);
    });
    command(D, IdcEdit);
    command(D, IDCANCEL);
  });
  EXPECT_EQ(channels(), 0);

  // Four different values put each slider at a place of its own, so sliders that were mixed up
  // would show in the picture.
  Capture.StoredPictures[1] = {1, 64, 128, 192, 255};
  queueDialogDriver(IddVideoConfig, [](HWND D) {
    EXPECT_TRUE(matchesGolden(D, "video_config.png"));
    command(D, IDCANCEL);
  });
  EXPECT_EQ(video(), 0);
}

TEST_F(Dialogs, HelpClosesBeforeEachCallAndOpensAtEachDialogsContext) {
  areatables::RegKey Suite;
  ASSERT_TRUE(Suite.create(areatables::SuiteKey));
  ASSERT_TRUE(Suite.setString("HelpPath", "C:\\Tavisk\\tavisk.chm"));
  table("21,0,0,0,21,Erste,\n");
  setDword(test::CapgraphKey, "Input Num", 2);
  input(1, "TV", 0);
  country(49);
  Capture.CurrentChannel = 21;
  // Empties the record of help calls, so that what the first driver sees comes from this test
  // alone.
  helpCalls();
  std::vector<std::string> Seen;
  queueDialogDriver(IddChannelList, [&](HWND D) {
    // Looking from inside the driver shows that command 18 was given before the dialog was up. The
    // look also empties the record, so the final list begins with the first dialog's 15 and
    // context 2401.
    Seen = helpCalls();
    askHelp(D);
    command(D, IDCANCEL);
  });
  EXPECT_EQ(channels(), 0);
  queueDialogDriver(IddVideoConfig, [&](HWND D) {
    askHelp(D);
    command(D, IDCANCEL);
  });
  EXPECT_EQ(video(), 0);
  const std::string File = "C:\\Tavisk\\tavisk.chm";
  EXPECT_EQ(Seen, std::vector<std::string>{"18 " + File + " 0"});
  EXPECT_EQ(helpCalls(), (std::vector<std::string>{"15 " + File + " 2401", "18 " + File + " 0", "15 " + File + " 2402"}));
}

TEST_F(Dialogs, WithNoOneToAnswerBothEntriesEndAtOnceAndSaveNothing) {
  table("21,0,0,0,21,Erste,\n");
  country(49);
  Capture.CurrentChannel = 21;
  setDword(test::CapgraphKey, "Input Num", 2);
  input(1, "Tuner", 0);
  // No driver is queued here, so a dialog that waited for a user would hang the test. The bound of
  // five seconds covers both entries together.
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_EQ(channels(), 0);
  EXPECT_EQ(video(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(5));
  for (const auto &Shown : takeShownDialogs())
    EXPECT_EQ(Shown.Result, IDCANCEL);
  // No logged call may contain Write, so the video dialog stored no picture; the table is checked
  // separately after this.
  for (const std::string &Call : Capture.Log)
    EXPECT_EQ(Call.find("Write"), std::string::npos);
  EXPECT_EQ(stored(), std::vector<std::string>{"21 Erste 48250000"});
}

} // namespace
} // namespace tunerprefs
