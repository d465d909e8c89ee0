// The video configuration dialog's rules: slider ranges, what opening,
// choosing an input, moving a slider, Default and OK send or store, and
// that a recording keeps all of it off the hardware.
#include "setup/tunerprefs/video_config_model.h"

#include "setup/tunerprefs/tests/prefs_fixture.h"

namespace tunerprefs {
namespace {

// Sets up two listed inputs, the tuner and a rear input on channel 102, and a channel table
// holding just channel 4.
class VideoConfigRules : public test::PrefsFixture {
protected:
  void SetUp() override {
    PrefsFixture::SetUp();
    // The count includes Input0, which the loader skips, so 3 yields the inputs 1 and 2.
    setDword(test::CapgraphKey, "Input Num", 3);
    input(1, "Tuner", 0);
    input(2, "Rear", 102);
    setDword(std::string(test::CapgraphKey) + "\\Input1", "Type", 1);
    setDword(std::string(test::CapgraphKey) + "\\Input2", "Type", 0x1000);
    table("4,1,0,0,4,NHK,\n");
    country(81);
    App.LoadCountryCode();
    App.LoadInputTable();
  }
  // Call this after scripting StoredPictures, because loading reads them through the fake.
  // Clearing the log limits later checks to calls made by the model. A failed ASSERT leaves only
  // this helper, so the test itself goes on.
  void loadPictures() {
    ASSERT_EQ(App.LoadPictureSettings(), S_OK);
    Capture.Log.clear();
  }
  // rfind with position 0 matches at the start of a call only, so "Set" finds "SetBri 99" but not
  // "WriteRegVidProcAmpParam 1 99 20 30 40".
  std::vector<std::string> calls(const std::string &Prefix) const {
    std::vector<std::string> Found;
    for (const std::string &Call : Capture.Log)
      if (Call.rfind(Prefix, 0) == 0)
        Found.push_back(Call);
    return Found;
  }
};

TEST_F(VideoConfigRules, SliderRangesGivePagesAndTicksAndStopAtTheFirstFailure) {
  // The index is the input number, not the list position. The values are the init flag,
  // brightness, contrast, hue and saturation.
  Capture.StoredPictures[1] = {1, 10, 20, 30, 40};
  loadPictures();
  Capture.CurrentChannel = 4;
  // Counted from 0 this is hue: brightness and contrast get ranges, hue fails, and saturation
  // after it stays without one.
  Capture.FailingRange = 2;
  VideoConfigModel Model(App);
  Model.start();
  EXPECT_EQ(Model.inputItems(), (std::vector<std::string>{"Tuner", "Rear"}));
  EXPECT_EQ(Model.inputSelected(), 0);
  const SliderState &Bri = Model.slider(VideoConfigModel::Brightness);
  EXPECT_TRUE(Bri.Ranged);
  EXPECT_EQ(Bri.Max, 255);
  // For a maximum of 255, page 2 and tick 25 equal 255 / 100 and 255 / 10 with the fraction
  // dropped.
  EXPECT_EQ(Bri.Page, 2);
  EXPECT_EQ(Bri.Tick, 25);
  EXPECT_EQ(Bri.Pos, 10);
  EXPECT_TRUE(Model.slider(VideoConfigModel::Contrast).Ranged);
  EXPECT_FALSE(Model.slider(VideoConfigModel::Hue).Ranged);
  EXPECT_FALSE(Model.slider(VideoConfigModel::Saturation).Ranged);
  // A slider without a range still gets its stored position.
  EXPECT_EQ(Model.slider(VideoConfigModel::Saturation).Pos, 40);
  EXPECT_EQ(Model.tvChannel(), 4);
  EXPECT_TRUE(calls("SetTVChannel").empty());
}

TEST_F(VideoConfigRules, OpenedOnAnExternalInputTheTunerShowsTheFirstChannel) {
  loadPictures();
  // 102 belongs to the rear input, so opening has to leave it for channel 4, the first in the
  // table.
  Capture.CurrentChannel = 102;
  VideoConfigModel Model(App);
  Model.start();
  EXPECT_EQ(calls("SetTVChannel"), std::vector<std::string>{"SetTVChannel 4"});
  EXPECT_EQ(Model.inputSelected(), 0);
  // Choosing the rear input switches to it; the tuner input back to the channel.
  Model.selectInput(1);
  Model.selectInput(0);
  EXPECT_EQ(calls("SetTVChannel"), (std::vector<std::string>{"SetTVChannel 4", "SetTVChannel 102", "SetTVChannel 4"}));
}

TEST_F(VideoConfigRules, SlidersSendAtOnceAndOkStoresOnlyInitialisedInputs) {
  Capture.StoredPictures[1] = {1, 10, 20, 30, 40};
  // The init flag 0 marks input 2 as never stored; its hue change below reaches the hardware, but
  // OK writes nothing for it.
  Capture.StoredPictures[2] = {0, 128, 128, 128, 128};
  loadPictures();
  Capture.CurrentChannel = 4;
  VideoConfigModel Model(App);
  Model.start();
  Model.sliderMoved(VideoConfigModel::Brightness, 99);
  Model.selectInput(1);
  Model.sliderMoved(VideoConfigModel::Hue, 7);
  EXPECT_EQ(calls("Set"), (std::vector<std::string>{"SetBri 99", "SetTVChannel 102", "SetHue 7"}));
  Model.ok();
  EXPECT_EQ(calls("WriteRegVidProcAmpParam"), std::vector<std::string>{"WriteRegVidProcAmpParam 1 99 20 30 40"});
}

TEST_F(VideoConfigRules, ARecordingKeepsEverythingOffTheHardware) {
  Capture.StoredPictures[1] = {1, 10, 20, 30, 40};
  loadPictures();
  Capture.CurrentChannel = 4;
  VideoConfigModel Model(App);
  Model.start();
  // Recording begins after start(), so the checks cover the later actions and not the opening.
  Capture.RecordingStatus = 1;
  Capture.Log.clear();
  Model.sliderMoved(VideoConfigModel::Contrast, 50);
  Model.selectInput(1);
  Model.selectInput(0);
  // The new contrast is still kept in memory, although it is neither sent nor stored.
  EXPECT_EQ(App.picture(0)->Contrast, 50);
  EXPECT_EQ(Model.restoreDefaults(), S_OK);
  Model.ok();
  EXPECT_TRUE(calls("Set").empty());
  EXPECT_TRUE(calls("Write").empty());
}

TEST_F(VideoConfigRules, DefaultSendsTheDefaultsAndShowsWhatIsStored) {
  Capture.StoredPictures[1] = {0, 10, 20, 30, 40};
  loadPictures();
  Capture.CurrentChannel = 4;
  VideoConfigModel Model(App);
  Model.start();
  EXPECT_EQ(Model.restoreDefaults(), S_OK);
  EXPECT_EQ(calls("SetVidProcAmpParam"), std::vector<std::string>{"SetVidProcAmpParam 100 110 120 130"});
  // Never stored: the sliders show the stored values read again.
  EXPECT_EQ(Model.slider(VideoConfigModel::Brightness).Pos, 10);

  // The flag is raised both in the fake's store and in the loaded copy; the sliders then show the
  // default 100 instead of the stored 10.
  Capture.StoredPictures[1] = {1, 10, 20, 30, 40};
  App.picture(0)->InitFlag = 1;
  EXPECT_EQ(Model.restoreDefaults(), S_OK);
  EXPECT_EQ(Model.slider(VideoConfigModel::Brightness).Pos, 100);

  Capture.Log.clear();
  Capture.DefaultResult = E_FAIL;
  EXPECT_EQ(Model.restoreDefaults(), E_FAIL);
  Capture.DefaultResult = S_OK;
  Capture.SetAllResult = E_UNEXPECTED;
  // These differ from the 100 on display, so a slider updated despite the failed send would show
  // 1.
  Capture.Defaults = {1, 2, 3, 4};
  EXPECT_EQ(Model.restoreDefaults(), E_UNEXPECTED);
  EXPECT_EQ(Model.slider(VideoConfigModel::Brightness).Pos, 100); // not updated
}

} // namespace
} // namespace tunerprefs
