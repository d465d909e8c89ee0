// The fixture of the library's tests: a machine root with a channel table
// path, a parent window that records the tuning-state messages, a scripted
// capture component and the application object lent its interfaces.
#pragma once

#include "setup/tunerprefs/tunerprefs_app.h"

#include "setup/common/area_keys.h"
#include "setup/common/fine_tune_table.h"
#include "setup/common/reg_values.h"
#include "setup/common/testing/suite_files.h"
#include "setup/tunerprefs/tests/fake_capture.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/testing.h"
#include "platform/user/user.h"
#include "tools/testing/temp_machine_root.h"

#include <string>
#include <vector>

namespace tunerprefs::test {

// Builds the surroundings of one test and lends them to App: the machine root comes first, then
// the table path in the registry, the parent window, and last the call's interfaces from Capture.
// The helpers write the registry values and the table file that App's loaders read, so they have
// to run before the matching load. What App does comes back through Heard, Capture.Log and
// shownTexts(). An ASSERT that fails inside a helper ends only that helper, not the test that
// called it.
inline const std::string TablePath = "C:\\Tavisk\\CHANNEL.SDB";
inline constexpr const char *CapgraphKey = "Software\\Corvane Corporation\\Tavisk\\CAPGRAPH";

inline std::vector<LPARAM> Heard; // lParams of the tuning-state messages

// Records only messages whose wParam matches as well. The list is global because a window
// procedure has no access to the fixture.
inline LRESULT CALLBACK parentProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_TUNING_STATE && W == TuningStateWParam)
    Heard.push_back(L);
  return DefWindowProc(Window, Message, W, L);
}

class PrefsFixture : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    // A fatal failure in the base only returns from the base's SetUp, so it has to be checked
    // here.
    if (HasFatalFailure())
      return;
    areatables::RegKey Suite;
    ASSERT_TRUE(Suite.create(areatables::SuiteKey));
    ASSERT_TRUE(Suite.setString("ChannelDB", TablePath));
    ASSERT_TRUE(CreateDirectory("C:\\Tavisk", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    WNDCLASS Class{};
    Class.lpfnWndProc = parentProc;
    Class.hInstance = GetModuleHandle(nullptr);
    Class.lpszClassName = "TunerPrefsParent";
    // For a second test in the same process the class already exists and this fails without harm;
    // the window created next is what counts.
    RegisterClass(&Class);
    Parent = CreateWindowEx(0, "TunerPrefsParent", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(Parent, nullptr);
    // Heard and the message boxes outlive the fixture, so leftovers of an earlier test are
    // dropped.
    Heard.clear();
    tavisk::kernel::resetMessageBoxes();
    App.SetCall(Parent, &Capture.Tuner, &Capture.Capgraph, &Capture.Hardware);
  }
  void TearDown() override {
    // Null when SetUp stopped before the window was created; TearDown runs even then.
    if (Parent)
      DestroyWindow(Parent);
    TempMachineRoot::TearDown();
  }

  void country(int Code) {
    ASSERT_EQ(QualtabSetCountryCode(Code), 0);
    ASSERT_EQ(QualtabGetCountryCode(), Code);
  }
  // Lines holds whole rows, each with its line break. "21,1,0,0,21,Erste,text a" is button 21,
  // function 1, band 0, channel 21 and two captions.
  static void table(const std::string &Lines) {
    ASSERT_TRUE(areatables::testing::writeSuiteFile(
        TablePath, "# version: 2\n# Channels: button,functions,reserved,band,channel,caption,caption 2\n" + Lines));
  }
  // Takes the boxes off the record, so each call returns only those shown since the last one.
  static std::vector<std::string> shownTexts() {
    std::vector<std::string> Texts;
    for (const auto &Box : tavisk::kernel::takeShownMessageBoxes())
      Texts.push_back(Box.Text);
    return Texts;
  }
  static void setDword(const std::string &Key, const char *Name, DWORD Value) {
    areatables::RegKey K;
    ASSERT_TRUE(K.create(Key));
    ASSERT_TRUE(K.setDword(Name, Value));
  }

  // The user's infrared receiver flag.
  static void irReceiver(DWORD On) {
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Tavisk\\irremote\\Setting", 0,
                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(Key, "IHaveIrReceiver", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&On), sizeof On);
    RegCloseKey(Key);
  }
  // Input subkey N of the capture component with its name and channel.
  static void input(int N, const char *Name, DWORD Channel) {
    const std::string Key = std::string(CapgraphKey) + "\\Input" + std::to_string(N);
    areatables::RegKey K;
    ASSERT_TRUE(K.create(Key));
    ASSERT_TRUE(K.setString("Application Disp", Name));
    ASSERT_TRUE(K.setDword("Channel", Channel));
  }
  // What an export loads before its dialog, for country Code.
  void loadCall(int Code) {
    country(Code);
    App.LoadCountryCode();
    App.LoadBand();
    App.LoadChannelRange();
    // Before the channel list, because a channel without a stored fine tune gets the range's
    // minimum.
    App.LoadFrequencyRange();
    App.LoadIrReceiverFlag();
    App.LoadInputTable();
    ASSERT_EQ(App.LoadChannelList(), S_OK);
    // For a country like 49 the frequency range sends two tuning messages and logs InitScanTune;
    // the test should see only its own.
    Heard.clear();
    Capture.Log.clear();
  }

  HWND Parent = nullptr;
  // Declared before App and so destroyed after it, since App is given pointers into it.
  FakeCapture Capture;
  TunerPrefsApp App;
};

} // namespace tunerprefs::test
