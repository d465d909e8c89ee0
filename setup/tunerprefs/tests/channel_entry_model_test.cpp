// The channel entry dialog's rules: the channel numbers offered, what typing
// and stepping a frequency tunes, the auto-tuner's steps at the range's
// edges, external inputs, and what OK takes or refuses.
#include "setup/tunerprefs/channel_entry_model.h"

#include "setup/tunerprefs/resource_ids.h"
#include "setup/tunerprefs/tests/prefs_fixture.h"

namespace tunerprefs {
namespace {

using test::Heard;

// The range, in Hz, that the tests expect frequencies of country 49 to be held to.
constexpr DWORD Min = 48250000, Max = 855250000;

// Gives country 49 the channels 21 to 30 and a frequency step of 62500 Hz, which keeps the
// expected lists short. The tests write the table and registry values first, then call loadCall,
// and only then build and start a model.
class ChannelEntryRules : public test::PrefsFixture {
protected:
  void SetUp() override {
    PrefsFixture::SetUp();
    Capture.ScanStep = 62500;
    setDword(std::string(areatables::ChannelRangeKey) + "\\49\\0", "ch min", 21);
    setDword(std::string(areatables::ChannelRangeKey) + "\\49\\0", "ch max", 30);
  }
  ChannelEntry entry(uint16_t Id, DWORD FineTune = 0) {
    ChannelEntry E;
    E.ChannelId = Id;
    E.FineTune = FineTune;
    return E;
  }
  // Keeps just the tuning calls of the log, in order, so that a test does not depend on other
  // calls the model makes.
  std::vector<std::string> tuned() const {
    std::vector<std::string> Calls;
    for (const std::string &Call : Capture.Log)
      if (Call.rfind("put_VideoFrequency", 0) == 0 || Call.rfind("SetTVChannel", 0) == 0 ||
          Call.rfind("ScanTune", 0) == 0)
        Calls.push_back(Call);
    return Calls;
  }
  // Runs the worker's steps on this thread until the scan ends; the scanned frequencies.
  std::vector<DWORD> scan(ChannelEntryModel &Model) {
    std::vector<DWORD> Shown;
    // The limit of 100 steps turns a scan that never ends into a failed comparison instead of a
    // hang.
    for (int I = 0; I < 100; ++I) {
      const auto Step = Model.autoTuneStep();
      // Recorded before the check, so the frequency of the step that ends the scan is in the list
      // too.
      Shown.push_back(Step.Shown);
      if (!Step.GoesOn)
        break;
    }
    Model.scanEnded();
    return Shown;
  }
};

// In the second case 21 and 24 are taken, so 25 is proposed and stands at index 2 of 22, 23, 25.
// The entry's own 21 plays no part when adding.
TEST_F(ChannelEntryRules, ChannelNumbersLeaveOutThoseOfOtherEntries) {
  struct Case {
    std::string Lines;
    bool Editing;
    uint16_t Id;
    std::vector<std::string> Items;
    int Selected;
  } Cases[] = {
      // Adding with no tuner entries: everything, channel 1 proposed (out of range: the first item).
      {"0,0,0,100,0,V,\n", false, 1, {"21", "22", "23", "24", "25", "26", "27", "28", "29", "30"}, 0},
      // Adding proposes one above the highest tuner channel.
      {"21,0,0,0,21,A,\n24,0,0,0,24,B,\n", false, 21, {"22", "23", "25", "26", "27", "28", "29", "30"}, 2},
      // Editing channel 25 with another entry on 26: 25 stays and is selected.
      {"25,0,0,0,25,A,\n26,0,0,0,26,B,\n", true, 25, {"21", "22", "23", "24", "25", "27", "28", "29", "30"}, 4},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Lines);
    table(C.Lines);
    loadCall(49);
    // Decides whether the entry's own channel stays on offer, so it is set before the model
    // starts.
    App.setEditing(C.Editing);
    ChannelEntryModel Model(App, entry(C.Id), false);
    Model.start();
    EXPECT_EQ(Model.channelItems(), C.Items);
    EXPECT_EQ(Model.channelSelected(), C.Selected);
  }
  // Low above high offers nothing.
  setDword(std::string(areatables::ChannelRangeKey) + "\\49\\0", "ch min", 40);
  // The minimum is now 40 and the maximum still 30. The call is loaded again after the write so
  // that the model works from the changed range.
  loadCall(49);
  ChannelEntryModel Empty(App, entry(1), false);
  Empty.start();
  EXPECT_TRUE(Empty.channelItems().empty());
}

TEST_F(ChannelEntryRules, JapanAndTheUnitedStatesChooseFromFixedLists) {
  table("");
  loadCall(81);
  // Channels 4 and 62 stand at index id minus one, and 213 follows at index 62. A button's number
  // is its index, as 0, 3 and 12 show; 13 and 65535 match no button and leave nothing selected.
  struct Case {
    uint16_t Id;
    uint16_t Button;
    int Selected;
    int ButtonSelected;
  } Cases[] = {{4, 3, 3, 3}, {213, 0, 62, 0}, {62, 12, 61, 12}, {5, 13, 4, -1}, {5, 65535, 4, -1}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Id);
    ChannelEntry E = entry(C.Id);
    E.Button = C.Button;
    ChannelEntryModel Model(App, E, false);
    Model.start();
    EXPECT_EQ(Model.channelSelected(), C.Selected);
    EXPECT_EQ(Model.buttonSelected(), C.ButtonSelected);
    EXPECT_EQ(Model.currentChannelId(), C.Id);
    EXPECT_FALSE(Model.enabled(IdcFrequency));
    EXPECT_FALSE(Model.enabled(IdcAutoTune));
  }
  ChannelEntryModel Japan(App, entry(4), false);
  Japan.start();
  EXPECT_EQ(Japan.channelItems()[62], "C13");
  Japan.selectChannel(62);
  // A channel from the fixed list is tuned at once by its id, where country 49 tunes by frequency.
  EXPECT_EQ(tuned().back(), "SetTVChannel 213");
  Japan.selectButton(5);
  ASSERT_EQ(Japan.ok("NHK"), ChannelEntryModel::OkResult::Close);
  EXPECT_EQ(Japan.entry().ChannelId, 213);
  EXPECT_EQ(Japan.entry().Button, 5);
  // A channel chosen from a fixed list is stored without a frequency.
  EXPECT_EQ(Japan.entry().FineTune, 0u);

  loadCall(1);
  ChannelEntryModel States(App, entry(7), false);
  States.start();
  // In Japan the entry's own channel was selected; here the entry's 7 gives way to channel 1.
  EXPECT_EQ(States.currentChannelId(), 1);
}

TEST_F(ChannelEntryRules, TypedAndSteppedFrequenciesAreClampedToTheStepAndTuned) {
  table("21,0,0,0,21,A,\n");
  loadCall(49);
  App.setEditing(true);
  // The entry's 471250000 is there to be passed over: the text checked below comes from what is
  // stored for channel 21.
  ChannelEntryModel Model(App, entry(21, 471250000), false);
  Model.start();
  EXPECT_EQ(Model.frequencyText(), "48.25"); // channel 21's stored frequency: none, the lowest
  // Values between steps fall to the lower one: 471.3 is 7540.8 steps of 62500 Hz and becomes 7540
  // steps, 471250000. 9999 is held to Max, and 1 to Min, where text without a number ends too.
  // Leading spaces are skipped.
  struct Case {
    const char *Typed;
    DWORD Tuned;
  } Cases[] = {{"471.25", 471250000}, {"471.3", 471250000}, {"471.2999999", 471250000}, {"9999", Max},
               {"1", Min},            {"abc", Min},         {"  512.0625", 512062500}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Typed);
    // Cleared for each case, so the comparison also fails when one edit tunes twice.
    Capture.Log.clear();
    Model.frequencyEdited(C.Typed);
    EXPECT_EQ(tuned(), std::vector<std::string>{"put_VideoFrequency " + std::to_string(C.Tuned)});
    EXPECT_EQ(Model.currentFrequency(), C.Tuned);
  }
  // The text shown is read again without change (a case change is no change).
  Model.stepFrequency(-62500);
  // Continues from the 512062500 left by the last case above, so the order of the cases matters
  // here.
  EXPECT_EQ(Model.frequencyText(), "512.00");
  Capture.Log.clear();
  Model.frequencyEdited("512.00");
  EXPECT_EQ(tuned(), std::vector<std::string>{"put_VideoFrequency 512000000"});
  // Up past the maximum stays there.
  Model.frequencyEdited("855.2");
  // 855.2 falls to 855187500, so the first step up lands exactly on Max and the second is held
  // there.
  Model.stepFrequency(62500);
  Model.stepFrequency(62500);
  EXPECT_EQ(Model.currentFrequency(), Max);
  EXPECT_EQ(Model.frequencyText(), "855.25");
  Model.stepFrequency(-62500);
  // The step down counts from Max itself, so the step that was held back left no excess behind.
  EXPECT_EQ(Model.currentFrequency(), Max - 62500);
}

TEST_F(ChannelEntryRules, AutoTuneStopsAtAStationOrTheRangesEnd) {
  table("21,0,0,0,21,A,\n");
  loadCall(49);
  App.setEditing(true);
  const DWORD Station = 471250000;
  // The simulated tuner accepts each frequency as asked and reports a signal only at Station.
  Capture.Scan = [&](DWORD Hz, DWORD, DWORD *NewHz, DWORD *Signal) {
    *NewHz = Hz;
    *Signal = Hz == Station ? 1 : 0;
    return S_OK;
  };
  // A scan moves by 250 kHz. From Min + 250000 the double first move gives Min - 250000, which is
  // below the range; the next step shows Min and ends the scan. Upward from Max, the first value,
  // Max + 250000, is already past the range and is the last.
  struct Case {
    const char *Name;
    DWORD From;
    bool Up;
    std::vector<DWORD> Scanned;
  } Cases[] = {
      {"upward one below the station", Station - 1000000, true,
       {Station - 750000, Station - 500000, Station - 250000, Station}},
      // Downward the first move is two steps: the scan starts 250 kHz below.
      {"downward from above the station", Station + 750000, false, {Station + 250000, Station}},
      {"downward near the minimum", Min + 250000, false, {Min - 250000, Min}},
      {"upward at the maximum", Max, true, {Max + 250000}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    ChannelEntryModel Model(App, entry(21), true);
    Model.start();
    // std::to_string writes six decimals, one Hz each, so the typed text gives From exactly. The
    // assertion that follows makes sure the scan starts where the case says.
    Model.frequencyEdited(std::to_string(C.From / 1000000.0));
    ASSERT_EQ(Model.currentFrequency(), C.From);
    Model.setScanUpward(C.Up);
    ASSERT_TRUE(Model.toggleScan());
    EXPECT_EQ(Model.autoTuneTextId(), IdsAutoTuneStop);
    for (int Control : {IDOK, IDCANCEL, IdcInput, IdcChannel, IdcFrequency, IdcFrequencySpin, IdcScanUp, IdcScanDown})
      EXPECT_FALSE(Model.enabled(Control)) << Control;
    EXPECT_TRUE(Model.enabled(IdcAutoTune));
    // Showing scanned frequencies tunes nothing.
    Capture.Log.clear();
    Model.frequencyEdited(Model.frequencyText());
    EXPECT_TRUE(Capture.Log.empty());
    EXPECT_EQ(scan(Model), C.Scanned);
    EXPECT_FALSE(Model.scanning());
    for (int Control : {IDOK, IDCANCEL, IdcInput, IdcChannel, IdcFrequency})
      EXPECT_TRUE(Model.enabled(Control)) << Control;
    EXPECT_EQ(Model.autoTuneTextId(), IdsAutoTuneStart);
  }
}

TEST_F(ChannelEntryRules, AScanStopsOnAFailedStepARecordingOrTheUser) {
  table("21,0,0,0,21,A,\n");
  loadCall(49);
  int Steps = 0;
  // Two steps succeed and the third fails. Its frequency, 500750000, is still among those shown,
  // because a failure ends the scan only after the step was made.
  Capture.Scan = [&](DWORD, DWORD, DWORD *, DWORD *) { return ++Steps < 3 ? S_OK : E_FAIL; };
  ChannelEntryModel Model(App, entry(21), true);
  Model.start();
  Model.frequencyEdited("500");
  Model.toggleScan();
  EXPECT_EQ(scan(Model), (std::vector<DWORD>{500250000, 500500000, 500750000}));

  Model.toggleScan();
  // Set after the scan has begun, so the step itself has to notice the recording. It also leaves
  // the scanning state without a call of scanEnded.
  Capture.RecordingStatus = 1;
  EXPECT_FALSE(Model.autoTuneStep().GoesOn);
  EXPECT_FALSE(Model.scanning());
  Capture.RecordingStatus = 0;

  Steps = 0;
  // Reports no signal and succeeds, so only the user's stop can end this scan so early in the
  // range.
  Capture.Scan = [](DWORD, DWORD, DWORD *, DWORD *Signal) { return *Signal = 0, S_OK; };
  Model.toggleScan();
  EXPECT_TRUE(Model.autoTuneStep().GoesOn);
  EXPECT_FALSE(Model.toggleScan()); // the user stops it
  // A worker may ask for one more step after the user has stopped the scan; the answer must end
  // its loop.
  EXPECT_FALSE(Model.autoTuneStep().GoesOn);
}

TEST_F(ChannelEntryRules, WithoutTheTvGraphsEventNothingWaitsForAScan) {
  table("21,0,0,0,21,A,\n");
  loadCall(49);
  ChannelEntryModel Model(App, entry(21), false);
  Model.start();
  EXPECT_FALSE(Model.enabled(IdcAutoTune));
  // The start is refused before any state changes. Were the model to count as scanning here, OK
  // and Cancel would be disabled with no scan to enable them again.
  EXPECT_FALSE(Model.toggleScan());
  EXPECT_FALSE(Model.scanning());
  for (int Control : {IDOK, IDCANCEL, IdcInput, IdcChannel, IdcFrequency, IdcFrequencySpin})
    EXPECT_TRUE(Model.enabled(Control)) << Control;
  Capture.Log.clear();
  Model.frequencyEdited("200");
  // Typing tunes as usual, which it does not do during a scan.
  EXPECT_EQ(tuned(), std::vector<std::string>{"put_VideoFrequency 200000000"});
}

TEST_F(ChannelEntryRules, OkRefusesEmptyAndCommaCaptionsAndCutsLongOnes) {
  table("");
  loadCall(49);
  ChannelEntryModel Model(App, entry(1), true);
  Model.start();
  // A refusal leaves the model usable: the same one closes with OK further down.
  EXPECT_EQ(Model.ok(""), ChannelEntryModel::OkResult::EmptyCaption);
  EXPECT_EQ(Model.ok("BBC, One"), ChannelEntryModel::OkResult::CommaInCaption);
  Model.selectChannel(3); // 24
  Model.frequencyEdited("495.25");
  ASSERT_EQ(Model.ok(std::string(300, 'x')), ChannelEntryModel::OkResult::Close);
  EXPECT_EQ(Model.entry().Caption, std::string(255, 'x'));
  EXPECT_EQ(Model.entry().ChannelId, 24);
  // For country 49 no button is chosen, and OK stores the channel number as the button.
  EXPECT_EQ(Model.entry().Button, 24);
  EXPECT_EQ(Model.entry().FineTune, 495250000u);
}

TEST_F(ChannelEntryRules, AnExternalInputDisablesTheChannelAndTunesTheInput) {
  setDword(test::CapgraphKey, "Input Num", 3);
  input(1, "Tuner", 0);
  input(2, "Rear", 102);
  setDword(std::string(test::CapgraphKey) + "\\Input1", "Type", 1);
  setDword(std::string(test::CapgraphKey) + "\\Input2", "Type", 0x1000);
  table("21,0,0,0,21,A,\n");
  loadCall(49);
  ChannelEntryModel Model(App, entry(21), true);
  Model.start();
  EXPECT_EQ(Model.inputItems(), (std::vector<std::string>{"Tuner", "Rear"}));
  Capture.Log.clear();
  // Index 1 is Rear. Its channel, 102, is tuned by SetTVChannel and becomes the entry's ChannelId
  // on OK, in place of a number from the channel list.
  Model.selectInput(1);
  EXPECT_EQ(tuned(), std::vector<std::string>{"SetTVChannel 102"});
  for (int Control : {IdcChannel, IdcFrequency, IdcFrequencySpin, IdcScanUp, IdcScanDown, IdcAutoTune})
    EXPECT_FALSE(Model.enabled(Control)) << Control;
  EXPECT_TRUE(Model.enabled(IDOK));
  ASSERT_EQ(Model.ok("Rear"), ChannelEntryModel::OkResult::Close);
  EXPECT_EQ(Model.entry().ChannelId, 102);
  Model.selectInput(0);
  EXPECT_TRUE(Model.enabled(IdcChannel));
  // Back on the tuner input the model tunes by frequency again, at the lowest one, since the table
  // holds none for the channel.
  EXPECT_EQ(tuned().back(), "put_VideoFrequency 48250000");
}

} // namespace
} // namespace tunerprefs
