// The application object against a scripted capture component: what each
// country loads, what the exports' work returns, what is tuned and stored,
// and the tuning-state notifications the parent window hears.
#include "setup/tunerprefs/tunerprefs_app.h"

#include "setup/common/area_keys.h"
#include "setup/common/fine_tune_table.h"
#include "setup/common/reg_values.h"
#include "setup/common/testing/suite_files.h"
#include "setup/tunerprefs/tests/prefs_fixture.h"

#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/testing.h"
#include "platform/user/user.h"
#include "tools/testing/temp_machine_root.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tunerprefs {
namespace {

using test::CapgraphKey;
using test::Heard;
using test::TablePath;
using TunerPrefsCore = test::PrefsFixture;

// Runs the application object's loads, tunes and dialog calls against scripted answers and
// compares three traces: the calls in Capture.Log, the lParams in Heard and the message boxes
// shown. Where a test loops over cases they share one fixture, so the loop sets or clears whatever
// the next case depends on. country() changes only the stored code; a test that calls App's
// methods directly has to run LoadCountryCode before App goes by it. Callbacks returning IDOK or
// IDCANCEL stand in for the dialogs.
TEST_F(TunerPrefsCore, CountryClassesLoadTheirRanges) {
  // Set for all three cases, yet only country 49 takes it up; Japan and the United States stay at
  // band 0.
  setDword(areatables::AreaSetupKey, "Band", 1);
  setDword(std::string(areatables::ChannelRangeKey) + "\\49\\1", "ch min", 21);
  setDword(std::string(areatables::ChannelRangeKey) + "\\49\\1", "ch max", 69);
  struct Case {
    int Code;
    CountryClass Class;
    int Band, Low, High;
    DWORD Min, Step;
    std::vector<LPARAM> Notes;
  } Cases[] = {
      {81, CountryClass::Japan, 0, 1, 100, 45250000, 62500, {}},
      {1, CountryClass::UnitedStates, 0, 1, 100, 45250000, 62500, {}},
      {49, CountryClass::Other, 1, 21, 69, 48250000, 50000, {TuningStarts, TuningDone}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Code);
    country(C.Code);
    Heard.clear();
    Capture.Log.clear();
    // Country and band come first, since the channel range is stored under both, here 49\1.
    App.LoadCountryCode();
    App.LoadBand();
    App.LoadChannelRange();
    App.LoadFrequencyRange();
    EXPECT_EQ(App.countryClass(), C.Class);
    EXPECT_EQ(App.band(), C.Band);
    EXPECT_EQ(App.channelLow(), C.Low);
    EXPECT_EQ(App.channelHigh(), C.High);
    EXPECT_EQ(App.frequencyMin(), C.Min);
    EXPECT_EQ(App.frequencyStep(), C.Step);
    EXPECT_EQ(Heard, C.Notes);
    // Only a country of class Other asks the tuner for its range; the other two use fixed values
    // without a call.
    EXPECT_EQ(Capture.Log.empty(), C.Class != CountryClass::Other);
  }
}

TEST_F(TunerPrefsCore, FailedScanSetUpEndsTheTuningStateAndKeepsTheDefaults) {
  country(49);
  Capture.InitScanResult = E_FAIL;
  App.LoadCountryCode();
  App.LoadFrequencyRange();
  EXPECT_EQ(Heard, (std::vector<LPARAM>{TuningStarts, TuningFailed}));
  // These are App's own starting values; the script would have answered 48250000, 855250000 and
  // 50000.
  EXPECT_EQ(App.frequencyMin(), 45250000u);
  EXPECT_EQ(App.frequencyMax(), 864250000u);
  EXPECT_EQ(App.frequencyStep(), 62500u);
  EXPECT_TRUE(shownTexts().empty());
}

TEST_F(TunerPrefsCore, InputTableListsSubkeysOneToCountLessOne) {
  // Hides the fixture's helper of the same name, because this test needs the BAND value as well.
  auto input = [&](int N, const char *Name, DWORD Channel) {
    std::string Key = std::string(CapgraphKey) + "\\Input" + std::to_string(N);
    areatables::RegKey K;
    ASSERT_TRUE(K.create(Key));
    K.setString("Application Disp", Name);
    K.setDword("Channel", Channel);
    K.setDword("BAND", 100);
  };
  // Input 0 is counted but not listed: the first entry below is input 1.
  input(0, "Tuner0", 1);
  input(1, "Tuner", 2);
  input(2, "Video", 102);
  input(8, "S-Video", 103); // 7 is a gap (the machine brings 1 to 3)
  struct Case {
    // No value stands for a missing "Input Num", which lists nothing, just as 0 and 1 do.
    std::optional<DWORD> Count;
    size_t Listed;
  } Cases[] = {{std::nullopt, 0}, {0, 0}, {1, 0}, {20, 19}};
  // The count of 20 comes last because the checks after the loop read the list it leaves, inputs 1
  // to 19.
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Count ? int(*C.Count) : -1);
    if (C.Count) {
      setDword(CapgraphKey, "Input Num", *C.Count);
    } else {
      // The machine's set-up writes its own count; take it away.
      HKEY Key = nullptr;
      ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, CapgraphKey, 0, KEY_ALL_ACCESS, &Key), ERROR_SUCCESS);
      RegDeleteValue(Key, "Input Num");
      RegCloseKey(Key);
    }
    App.LoadInputTable();
    ASSERT_EQ(App.inputs().size(), C.Listed);
  }
  // The index is the input number less one, so In[6] is the gap at 7 and In[7] is input 8.
  const auto &In = App.inputs();
  EXPECT_EQ(In[0].InputNumber, 1);
  EXPECT_EQ(In[0].Name, "Tuner");
  EXPECT_EQ(In[0].Channel, 2);
  EXPECT_EQ(In[1].Band, 100);
  EXPECT_EQ(In[6].Name, ""); // the gap: listed with nothing in it
  EXPECT_EQ(In[6].Channel, 0);
  EXPECT_EQ(In[7].Name, "S-Video");
}

TEST_F(TunerPrefsCore, ChannelConfigResults) {
  country(81);
  // Counts the dialogs run, which shows whether a call got as far as its dialog.
  int Runs = 0;
  auto ok = [&] { ++Runs; return INT_PTR(IDOK); };
  // No channel table: E_FAIL, no dialog, no message.
  EXPECT_EQ(App.RunChannelConfig(ok), E_FAIL);
  EXPECT_EQ(Runs, 0);
  EXPECT_TRUE(shownTexts().empty());

  table("1,1,1,0,1,NHK,\n");
  Capture.CurrentChannel = 7;
  EXPECT_EQ(App.RunChannelConfig(ok), 0);
  EXPECT_EQ(App.channelOfBefore(), 7);
  // Cancel is no error: the call returns 0 just as it does for OK.
  EXPECT_EQ(App.RunChannelConfig([&] { ++Runs; return INT_PTR(IDCANCEL); }), 0);
  EXPECT_EQ(Runs, 2);
  EXPECT_TRUE(App.channels().empty()) << "the lists are freed after the call";

  // The channel is read before the dialog, so this failure is returned and Runs stays at 2.
  Capture.GetChannelResult = E_UNEXPECTED;
  EXPECT_EQ(App.RunChannelConfig(ok), E_UNEXPECTED);
  EXPECT_EQ(Runs, 2);
  std::vector<std::string> Texts = shownTexts();
  ASSERT_EQ(Texts.size(), 1u);
  // The system's text for the error is not compared, only the start of the message and the code.
  EXPECT_EQ(Texts[0].rfind("Error : get_TVChannel()\nDetail : ", 0), 0u) << Texts[0];
  EXPECT_NE(Texts[0].find("(hr=0x8000ffff)"), std::string::npos) << Texts[0];
}

TEST_F(TunerPrefsCore, ChannelListRoundTripsWithFineTunesAndCutCaptions) {
  country(49);
  table("21,1,0,0,21,Erste,text a\n22,0,0,0,22,Zweite,\n0,0,0,100,0,Video,\n");
  areatables::RegKey Fine;
  // Fine tunes are stored per country and band, here 49 and 0, with the channel number as the
  // value's name.
  ASSERT_TRUE(Fine.create(areatables::fineTuneSubkey(49, 0)));
  ASSERT_TRUE(Fine.setDword("21", 471250000));
  ASSERT_TRUE(Fine.setString("22", "wrong type"));
  App.LoadCountryCode();
  // Has to precede the list, as channel 22 falls back to the minimum loaded here.
  App.LoadFrequencyRange();
  ASSERT_EQ(App.LoadChannelList(), S_OK);
  // A reference, so after the second load below List shows the entries read back.
  auto &List = App.channels();
  ASSERT_EQ(List.size(), 3u);
  EXPECT_EQ(List[0].Caption, "Erste");
  EXPECT_EQ(List[0].Text, "text a");
  EXPECT_EQ(List[0].Button, 21);
  EXPECT_EQ(List[0].Kind, 1);
  EXPECT_EQ(List[0].FineTune, 471250000u);
  EXPECT_EQ(List[1].FineTune, App.frequencyMin()) << "a value of another type reads as missing";
  EXPECT_EQ(App.FineTuneOf(List[0].ChannelId), 471250000);
  EXPECT_EQ(App.FineTuneOf(List[2].ChannelId), -1) << "external input";

  // A 300-byte caption of two-byte characters is cut on a character.
  std::string Long;
  for (int I = 0; I < 150; ++I)
    Long += "\xC3\xA4";
  // One byte and 150 characters of two bytes make 301 bytes. The leading x puts the characters at
  // odd offsets, so a cut at an even length would split one.
  List[1].Caption = "x" + Long;
  List[1].FineTune = 479250000;
  App.SaveChannelList();
  ASSERT_EQ(App.LoadChannelList(), S_OK);
  ASSERT_EQ(List.size(), 3u);
  // 1 + 254 = 255 bytes, the x and 127 whole characters; the next character would end at byte 257.
  EXPECT_EQ(List[1].Caption, "x" + Long.substr(0, 254));
  EXPECT_EQ(List[1].FineTune, 479250000u);
  EXPECT_EQ(List[0].Caption, "Erste");
}

// Max counts bytes, not characters. Two three-byte characters cut to 5 keep the first one only,
// and a four-byte character cut to 3 leaves an empty string.
TEST(CutUtf8, NeverSplitsACharacter) {
  struct Case {
    std::string In;
    size_t Max;
    std::string Want;
  } Cases[] = {{"abc", 3, "abc"},
               {"abcd", 3, "abc"},
               {"a\xC3\xA4", 2, "a"},
               {"a\xC3\xA4", 3, "a\xC3\xA4"},
               {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},
               {"\xF0\x9F\x93\xBA", 3, ""}};
  for (const Case &C : Cases)
    EXPECT_EQ(cutUtf8(C.In, C.Max), C.Want) << C.In << " " << C.Max;
}

TEST_F(TunerPrefsCore, TuneChannelChecksRecordingAvailabilityAndCountry) {
  // A tune that is held back returns 0 with no call and no message: while recording, when the
  // recording status cannot be read, when the channel is unavailable, or when Japan is already on
  // it. Country 49 tunes even to the current channel. In Notes 2 opens a tune, 0 ends a good one
  // and 3 ends one whose result is not S_OK. So S_FALSE notifies a failure but returns 0 and shows
  // no box, while E_FAIL is returned and shown.
  struct Case {
    const char *Name;
    int Code;
    DWORD Recording;
    HRESULT RecordingResult;
    bool Unavailable;
    DWORD Current;
    HRESULT SetResult;
    HRESULT Want;
    std::vector<std::string> Log;
    std::vector<LPARAM> Notes;
    bool Message;
  } Cases[] = {
      {"recording", 49, 1, S_OK, false, 0, S_OK, 0, {}, {}, false},
      {"status fails", 49, 0, E_FAIL, false, 0, S_OK, 0, {}, {}, false},
      {"unavailable", 49, 0, S_OK, true, 0, S_OK, 0, {}, {}, false},
      {"japan same", 81, 0, S_OK, false, 21, S_OK, 0, {}, {}, false},
      {"japan other", 81, 0, S_OK, false, 5, S_OK, 0, {"SetTVChannel 21"}, {2, 0}, false},
      {"other always", 49, 0, S_OK, false, 21, S_OK, 0, {"SetTVChannel 21"}, {2, 0}, false},
      {"fails", 49, 0, S_OK, false, 5, E_FAIL, E_FAIL, {"SetTVChannel 21"}, {2, 3}, true},
      {"positive", 49, 0, S_OK, false, 5, S_FALSE, 0, {"SetTVChannel 21"}, {2, 3}, false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    country(C.Code);
    App.LoadCountryCode();
    Capture.RecordingStatus = C.Recording;
    Capture.RecordingResult = C.RecordingResult;
    // Blocks 21, the channel every case tunes to.
    Capture.Unavailable = C.Unavailable ? std::vector<DWORD>{21} : std::vector<DWORD>{};
    Capture.CurrentChannel = C.Current;
    Capture.SetChannelResult = C.SetResult;
    Capture.Log.clear();
    Heard.clear();
    EXPECT_EQ(App.TuneChannel(21), C.Want);
    EXPECT_EQ(Capture.Log, C.Log);
    EXPECT_EQ(Heard, C.Notes);
    std::vector<std::string> Texts = shownTexts();
    // Holds per case only because shownTexts() also removes the boxes of the case before.
    ASSERT_EQ(Texts.size(), C.Message ? 1u : 0u);
    if (C.Message) {
      EXPECT_EQ(Texts[0].rfind("Error : put_TVChannel()", 0), 0u);
    }
  }
}

TEST_F(TunerPrefsCore, FrequencyAndScanOnlyForOtherCountriesWhenNotRecording) {
  country(49);
  App.LoadCountryCode();
  // Answers with the next frequency, so 100 with a step of 62500 must come back as 62600.
  Capture.Scan = [](DWORD Hz, DWORD Step, DWORD *NewHz, DWORD *Signal) {
    *NewHz = Hz + Step;
    *Signal = 1;
    return S_OK;
  };
  EXPECT_EQ(App.TuneFrequency(471250000), S_OK);
  Capture.FrequencyResult = E_FAIL;
  EXPECT_EQ(App.TuneFrequency(479250000), E_FAIL);
  // TuneFrequency sends only the end of a tune, one message per call, unlike TuneChannel, which
  // also sends a start.
  EXPECT_EQ(Heard, (std::vector<LPARAM>{TuningDone, TuningFailed})) << "a failed tune ends as failed";
  DWORD New = 0, Signal = 0;
  EXPECT_EQ(App.ScanStep(100, 62500, &New, &Signal), S_OK);
  EXPECT_EQ(New, 62600u);
  EXPECT_EQ(App.SelectInputForChannel(102), 0);

  Capture.RecordingStatus = 1;
  Capture.Log.clear();
  // Back to zero, so that New still being 0 proves the scan script was not run.
  New = Signal = 0;
  EXPECT_EQ(App.TuneFrequency(471250000), 0);
  EXPECT_EQ(App.ScanStep(100, 62500, &New, &Signal), 0);
  EXPECT_EQ(New, 0u);
  EXPECT_EQ(App.SelectInputForChannel(102), 0);
  EXPECT_TRUE(Capture.Log.empty());

  country(81);
  App.LoadCountryCode();
  // Recording is off again, which leaves the country as the only reason not to tune.
  Capture.RecordingStatus = 0;
  EXPECT_EQ(App.TuneFrequency(471250000), 0);
  EXPECT_TRUE(Capture.Log.empty());
  EXPECT_EQ(App.GetHardwareValue7(3), 30u);
  // The fake writes 990 for this input but fails, and the failure has to win.
  EXPECT_EQ(App.GetHardwareValue7(99), 0u);
}

TEST_F(TunerPrefsCore, PictureSettingsPerInputAndTheFirstFailure) {
  // A count of 4 lists inputs 1 to 3.
  setDword(CapgraphKey, "Input Num", 4);
  for (int N = 1; N < 4; ++N)
    setDword(std::string(CapgraphKey) + "\\Input" + std::to_string(N), "Channel", N);
  App.LoadInputTable();
  Capture.StoredPictures[2] = {1, 10, 20, 30, 40};
  ASSERT_EQ(App.LoadPictureSettings(), S_OK);
  ASSERT_EQ(App.pictures().size(), 3u);
  // Takes a position, not an input number: 1 is input 2, and 3 is past the end and gives null.
  EXPECT_EQ(App.picture(1)->InputNumber, 2);
  EXPECT_EQ(App.picture(1)->InitFlag, 1);
  EXPECT_EQ(App.picture(1)->Saturation, 40);
  EXPECT_EQ(App.picture(3), nullptr);

  // Both fail with different codes, so the code returned and the log ending at input 2 show that
  // loading stops at the first failure.
  Capture.PictureFailures[2] = E_ACCESSDENIED;
  Capture.PictureFailures[3] = E_FAIL;
  Capture.Log.clear();
  EXPECT_EQ(App.LoadPictureSettings(), E_ACCESSDENIED);
  EXPECT_EQ(Capture.Log, (std::vector<std::string>{"ReadRegVidProcAmpParam 1", "ReadRegVidProcAmpParam 2"}));
  std::vector<std::string> Texts = shownTexts();
  ASSERT_EQ(Texts.size(), 1u);
  EXPECT_EQ(Texts[0].rfind("Error : read_RegVidProcAmpParam\n", 0), 0u);
  // The same failure comes out of the whole call, although the callback would have answered IDOK.
  EXPECT_EQ(App.RunVideoConfig([] { return INT_PTR(IDOK); }), E_ACCESSDENIED);
}

TEST_F(TunerPrefsCore, VideoConfigTunesBackAfterOkOrCancel) {
  setDword(CapgraphKey, "Input Num", 2);
  struct Case {
    const char *Name;
    int Code;
    INT_PTR Ended;
    DWORD Recording;
    // Where the tuner stands when the dialog closes; the call began on channel 7.
    DWORD CurrentAfterDialog;
    std::vector<std::string> Log;
    std::vector<LPARAM> Notes;
  } Cases[] = {
      {"ok, same channel", 81, IDOK, 0, 7, {}, {}},
      {"ok, moved", 81, IDOK, 0, 9, {"SetTVChannel 7"}, {2, 0}},
      {"cancel", 81, IDCANCEL, 0, 9, {"SetTVChannel 7"}, {}},
      {"cancel while recording", 81, IDCANCEL, 1, 9, {}, {}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    country(C.Code);
    Capture.CurrentChannel = 7;
    Capture.RecordingStatus = C.Recording;
    Capture.Log.clear();
    Heard.clear();
    EXPECT_EQ(App.RunVideoConfig([&] {
      // Drops what was logged while loading, so Log holds only the calls after the dialog. Heard
      // is not cleared here and covers the whole call.
      Capture.Log.clear();
      Capture.CurrentChannel = C.CurrentAfterDialog;
      return C.Ended;
    }),
              0);
    EXPECT_EQ(App.channelOfBefore(), 7);
    // From channel 9 both OK and Cancel go back to 7, but only OK sends the tuning messages. While
    // recording, Cancel leaves the tuner on 9.
    EXPECT_EQ(Capture.Log, C.Log);
    EXPECT_EQ(Heard, C.Notes);
    // The pictures are released when the call ends, however the dialog was closed.
    EXPECT_TRUE(App.pictures().empty());
  }
}

} // namespace
} // namespace tunerprefs
