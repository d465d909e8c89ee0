// The channel selector over the real channel database: channel tables of
// regions 1 and 81 registered in a machine of their own, the capture
// component's input table in its registry, and the platform's clock moved
// for the rate limit.
#include "tvdeck/channels/channel_selector.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/testing.h"
#include "platform/user/testing.h"
#include "tools/testing/pump.h"
#include "tools/testing/temp_machine_root.h"

#include <gtest/gtest.h>

#include <optional>

namespace tvdeck {
namespace {

const std::string SuiteKey = tavisk::setup::SuiteKey;
const std::string CapgraphKey = SuiteKey + "\\CAPGRAPH";
const std::string ViewerKey = SuiteKey + "\\Vidmora Video Recorder";
const char *const TablePath = "C:\\Tavisk\\CHANNEL.SDB";

struct Channel {
  uint16_t Band, Number;
  std::string Caption;
};

class ChannelSelectorTest : public tavisk::testing::TempMachineRoot {
protected:
  void TearDown() override {
    tavisk::kernel::clearTestMonotonicClock();
    TempMachineRoot::TearDown();
  }

  void useRegion(int Region) { ASSERT_EQ(QualtabSetCountryCode(Region), 0); }

  // A channel table of these entries, registered as the machine's.
  void registerTable(const std::vector<Channel> &Channels) {
    std::string Text = "# version: 2\r\n";
    for (const Channel &C : Channels)
      Text += "0,3,0," + std::to_string(C.Band) + "," + std::to_string(C.Number) + "," + C.Caption + "," +
              C.Caption + "\r\n";
    HANDLE File = CreateFile(TablePath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(File, INVALID_HANDLE_VALUE);
    DWORD Written = 0;
    ASSERT_TRUE(WriteFile(File, Text.data(), DWORD(Text.size()), &Written, nullptr));
    CloseHandle(File);
    setString(HKEY_LOCAL_MACHINE, SuiteKey, "ChannelDB", TablePath);
  }
  // Region 1's cable channels 1 to Count.
  void registerCable(int Count) {
    std::vector<Channel> Channels;
    for (int N = 1; N <= Count; ++N)
      Channels.push_back({1, uint16_t(N), "Cable " + std::to_string(N)});
    registerTable(Channels);
  }
  // The capture component's inputs 2 on (0 and 1 are the tuner's).
  void registerInputs(const std::vector<std::pair<std::string, DWORD>> &Inputs) {
    setDword(HKEY_LOCAL_MACHINE, CapgraphKey, "Input Num", DWORD(Inputs.size() + 2));
    for (size_t I = 0; I < Inputs.size(); ++I) {
      const std::string Key = CapgraphKey + "\\Input" + std::to_string(I + 2);
      setString(HKEY_LOCAL_MACHINE, Key, "Application Disp", Inputs[I].first);
      setDword(HKEY_LOCAL_MACHINE, Key, "Channel", Inputs[I].second);
      setDword(HKEY_LOCAL_MACHINE, Key, "BAND", Inputs[I].second == 103 ? 101 : 100);
    }
  }

  void setString(HKEY Root, const std::string &Key, const char *Name, const std::string &Value) {
    std::string Error;
    ASSERT_TRUE(tavisk::setup::setRegString(Root, Key, Name, Value, &Error)) << Error;
  }
  void setDword(HKEY Root, const std::string &Key, const char *Name, DWORD Value) {
    std::string Error;
    ASSERT_TRUE(tavisk::setup::setRegDword(Root, Key, Name, Value, &Error)) << Error;
  }
  std::optional<DWORD> userDword(const char *Name) {
    HKEY Key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, ViewerKey.c_str(), 0, KEY_READ, &Key) != ERROR_SUCCESS)
      return std::nullopt;
    DWORD Value = 0, Size = sizeof Value;
    const LONG Result = RegQueryValueEx(Key, Name, nullptr, nullptr, reinterpret_cast<BYTE *>(&Value), &Size);
    RegCloseKey(Key);
    return Result == ERROR_SUCCESS ? std::optional<DWORD>(Value) : std::nullopt;
  }
};

// The keys of the selector's channel list, in order.
std::vector<uint16_t> keysOf(const CChannelSelector &S) {
  std::vector<uint16_t> Keys;
  for (int I = 0; S.KeyAt(I) != NoChannelKey; ++I)
    Keys.push_back(S.KeyAt(I));
  return Keys;
}

TEST_F(ChannelSelectorTest, TablesOfRegions81And1) {
  struct Row {
    int Region;
    std::vector<Channel> Table;
    std::vector<uint16_t> Keys;
  };
  const Row Rows[] = {
      {81, {{0, 1, "NHK"}, {0, 4, "NTV"}, {1, 13, "CATV 13"}}, {1, 4, 213}},
      {1, {{0, 2, "WCBS"}, {0, 4, "WNBC"}, {1, 12, "Cable 12"}}, {2002, 2004, 2112}},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Region);
    useRegion(R.Region);
    registerTable(R.Table);
    CChannelSelector S;
    ASSERT_TRUE(S.Reload());
    EXPECT_EQ(S.GetChannelCount(), R.Table.size());
    EXPECT_EQ(keysOf(S), R.Keys);
    for (size_t I = 0; I < R.Table.size(); ++I) {
      EXPECT_EQ(S.GetChannelCaption(int(I)), R.Table[I].Caption);
      EXPECT_FALSE(S.GetChannelShortCaption(int(I)).empty()) << I;
      EXPECT_EQ(S.BandAt(int(I)), R.Table[I].Band);
      EXPECT_EQ(S.IndexOf(R.Keys[I]), int(I));
    }
    EXPECT_EQ(S.BandAt(int(R.Table.size())), NoChannelKey);
    EXPECT_EQ(S.IndexOf(777), -1);
  }
}

TEST_F(ChannelSelectorTest, UpAndDownWrapAtTheEnds) {
  useRegion(81);
  registerTable({{0, 1, "NHK"}, {0, 4, "NTV"}, {0, 6, "TBS"}});
  CChannelSelector S;
  ASSERT_TRUE(S.Reload());
  S.SetCurrentKey(1);
  uint16_t Key = 0;
  EXPECT_TRUE(S.IsAtFirst());
  ASSERT_TRUE(S.ChannelDown(&Key));
  EXPECT_EQ(Key, 6) << "down from the first wraps to the last";
  EXPECT_TRUE(S.IsAtLast());
  ASSERT_TRUE(S.ChannelUp(&Key));
  EXPECT_EQ(Key, 1) << "up from the last wraps to the first";
  ASSERT_TRUE(S.ChannelUp(&Key));
  EXPECT_EQ(Key, 4);
  ASSERT_TRUE(S.ChannelDown(&Key));
  EXPECT_EQ(Key, 1);
  EXPECT_EQ(S.GetCurrentKey(), 1);

  // A key the list does not hold: no step.
  S.SetCurrentKey(50);
  Key = 0;
  EXPECT_FALSE(S.ChannelUp(&Key));
  EXPECT_FALSE(S.ChannelDown(&Key));
  EXPECT_EQ(S.GetCurrentKey(), 50);
  // Off TV, up goes to the first channel and down to the last.
  S.SetTvMode(0);
  ASSERT_TRUE(S.ChannelUp(&Key));
  EXPECT_EQ(Key, 1);
  ASSERT_TRUE(S.ChannelDown(&Key));
  EXPECT_EQ(Key, 6);
}

TEST_F(ChannelSelectorTest, OneChannelStays) {
  useRegion(1);
  registerTable({{0, 7, "WABC"}});
  CChannelSelector S;
  ASSERT_TRUE(S.Reload());
  S.SetCurrentKey(2007);
  uint16_t Key = 0;
  ASSERT_TRUE(S.ChannelUp(&Key));
  EXPECT_EQ(Key, 2007);
  Key = 0;
  ASSERT_TRUE(S.ChannelDown(&Key));
  EXPECT_EQ(Key, 2007);
}

TEST_F(ChannelSelectorTest, FindByCaption) {
  useRegion(81);
  registerTable({{0, 1, "  NHK"}, {0, 4, "C12"}, {1, 20, "Cable Twenty"}});
  registerInputs({{"Video 1", 102}});
  CChannelSelector S;
  ASSERT_TRUE(S.Reload());
  struct Row {
    BOOL AllowNumber;
    const char *Text;
    uint16_t Key;
  };
  const Row Rows[] = {
      {TRUE, "nhk", 1},            // leading blanks of the caption aside, case aside
      {FALSE, "CABLE TWENTY", 220},
      {TRUE, "c12", 4},            // a caption beats the number rule
      {TRUE, "C13", 213},
      {TRUE, "c 5", 205},
      {TRUE, "C", 200},
      {TRUE, "12", NoChannelKey},
      {FALSE, "C13", NoChannelKey},
      {TRUE, "video 1", 102},      // the inputs after the channels
      {TRUE, "C99999999", NoChannelKey},
      {TRUE, "", NoChannelKey},
  };
  for (const Row &R : Rows)
    EXPECT_EQ(S.FindByCaption(R.AllowNumber, R.Text), R.Key) << R.Text;
  EXPECT_EQ(S.FindByCaption(TRUE, nullptr), NoChannelKey);
}

TEST_F(ChannelSelectorTest, StepsThroughTheInputsAndBackToTv) {
  useRegion(81);
  registerTable({{0, 1, "NHK"}, {0, 4, "NTV"}, {0, 6, "TBS"}});
  registerInputs({{"Video 1", 102}, {"Video 2", 103}});
  CChannelSelector S;
  ASSERT_TRUE(S.Reload());
  EXPECT_EQ(S.GetInputCount(), 2u);
  EXPECT_EQ(S.GetExtInputCaption(1), "Video 2");
  S.SetCurrentKey(4);
  uint16_t Key = 0;
  ASSERT_TRUE(S.NextInput(&Key));
  EXPECT_EQ(Key, 102);
  EXPECT_EQ(S.IsExternal(), 1u);
  EXPECT_EQ(userDword("IsExt"), std::optional<DWORD>(1));
  S.SetCurrentKey(Key);
  EXPECT_EQ(S.IndexOf(103), 1) << "the input list while an input is selected";
  EXPECT_EQ(S.BandAt(0), NoChannelKey);
  ASSERT_TRUE(S.NextInput(&Key));
  EXPECT_EQ(Key, 103);
  S.SetCurrentKey(Key);
  ASSERT_TRUE(S.NextInput(&Key));
  EXPECT_EQ(Key, 4) << "the channel left for the inputs";
  EXPECT_EQ(S.IsExternal(), 0u);
  EXPECT_EQ(userDword("IsExt"), std::optional<DWORD>(0));
  // Until the view sets TV mode again, up goes to the first channel.
  S.SetCurrentKey(Key);
  ASSERT_TRUE(S.ChannelUp(&Key));
  EXPECT_EQ(Key, 1);
}

TEST_F(ChannelSelectorTest, WithoutInputsThereIsNoInputToStepTo) {
  useRegion(1);
  registerTable({{0, 2, "WCBS"}});
  setDword(HKEY_LOCAL_MACHINE, CapgraphKey, "Input Num", 2);
  CChannelSelector S;
  ASSERT_TRUE(S.Reload());
  EXPECT_EQ(S.GetInputCount(), 0u);
  uint16_t Key = 55;
  EXPECT_FALSE(S.NextInput(&Key));
  EXPECT_EQ(Key, 0);
  EXPECT_EQ(S.IsExternal(), 1u) << "the flags change all the same";
  HMENU Menu = S.BuildChannelMenu(34000, "More");
  ASSERT_NE(Menu, nullptr);
  // The channel, a separator and the channel list command: no input section.
  EXPECT_EQ(GetMenuItemCount(Menu), 3);
  EXPECT_EQ(GetMenuItemID(Menu, 2), 32888u);
  DestroyMenu(Menu);
}

// The external flag outlives the selector: written when it goes, read when
// the next one is made; a value of the wrong type reads as 0.
TEST_F(ChannelSelectorTest, TheExternalFlagIsKept) {
  {
    CChannelSelector S;
    EXPECT_EQ(S.IsExternal(), 0u);
    S.SetExternal(1);
  }
  EXPECT_EQ(userDword("IsExt"), std::optional<DWORD>(1));
  {
    CChannelSelector S;
    EXPECT_EQ(S.IsExternal(), 1u);
    uint16_t Key = 0;
    EXPECT_FALSE(S.ChannelUp(&Key)) << "not in TV mode, and no channels";
  }
  setString(HKEY_CURRENT_USER, ViewerKey, "IsExt", "1");
  CChannelSelector S;
  EXPECT_EQ(S.IsExternal(), 0u);
}

TEST_F(ChannelSelectorTest, CaptionsOfNoEntry) {
  useRegion(81);
  registerTable({{0, 1, "NHK"}});
  setDword(HKEY_LOCAL_MACHINE, CapgraphKey, "Input Num", 2);
  CChannelSelector S;
  ASSERT_TRUE(S.Reload());
  S.SetCurrentKey(3213);
  EXPECT_EQ(S.GetChannelCaption(1), "3213ch") << "at the count: no entry";
  EXPECT_EQ(S.GetChannelCaption(5), "3213ch");
  EXPECT_EQ(S.GetExtInputCaption(0), "3213ch");
  EXPECT_EQ(S.GetChannelShortCaption(1), "3213ch");
  setDword(HKEY_LOCAL_MACHINE, SuiteKey + "\\AreaSetup", "Band", 1);
  EXPECT_EQ(S.GetChannelCaption(5), "C3213ch") << "past the count in a cable area";
  S.SetBandOffset(1);
  EXPECT_EQ(S.GetChannelCaption(5), "C213ch") << "3000 lower per band";
}

TEST_F(ChannelSelectorTest, AnUnreadableTableLeavesTheListsEmpty) {
  useRegion(81);
  registerInputs({{"Video 1", 102}});
  setString(HKEY_LOCAL_MACHINE, SuiteKey, "ChannelDB", "C:\\Tavisk\\NONE.SDB");
  CChannelSelector S;
  EXPECT_FALSE(S.Reload());
  EXPECT_EQ(S.KeyAt(0), NoChannelKey);
  EXPECT_EQ(S.GetInputCount(), 0u) << "inputs are read only after the channels";

  // An entry with no channel ID ends the reading; the entries before it stay.
  registerTable({{0, 1, "NHK"}, {1, 999, "Nowhere"}, {0, 4, "NTV"}});
  EXPECT_FALSE(S.Reload());
  EXPECT_EQ(keysOf(S), std::vector<uint16_t>{1});
  EXPECT_EQ(S.GetInputCount(), 0u);

  // An input table claiming a great many inputs is read no further than a
  // card could have.
  registerTable({{0, 1, "NHK"}});
  setDword(HKEY_LOCAL_MACHINE, CapgraphKey, "Input Num", 0xFFFFFFFF);
  EXPECT_TRUE(S.Reload());
  EXPECT_EQ(S.GetInputCount(), 62u);
  EXPECT_EQ(S.GetExtInputCaption(0), "Video 1");
  EXPECT_EQ(S.GetExtInputCaption(40), "") << "inputs without values read empty";
}

// Channel i is "short caption caption" with the identifier First + i; every
// 32 channels a separator and a submenu take the rest.
TEST_F(ChannelSelectorTest, TheMenuNestsEvery32Channels) {
  useRegion(1);
  registerCable(70);
  registerInputs({{"Video 1", 102}, {"", 103}, {"Front", 103}});
  CChannelSelector S;
  ASSERT_TRUE(S.Reload());
  HMENU Menu = S.BuildChannelMenu(34000, "More");
  ASSERT_NE(Menu, nullptr);
  // 32 channels, separator, submenu; separator, channel list; separator and
  // the two inputs that have a caption.
  ASSERT_EQ(GetMenuItemCount(Menu), 32 + 2 + 2 + 3);
  char Text[300] = {};
  GetMenuString(Menu, 0, Text, sizeof Text, MF_BYPOSITION);
  EXPECT_EQ(std::string(Text), S.GetChannelShortCaption(0) + " Cable 1");
  EXPECT_EQ(GetMenuItemID(Menu, 31), 34031u);
  EXPECT_EQ(GetMenuItemID(Menu, 32), 0u) << "separator";
  GetMenuString(Menu, 33, Text, sizeof Text, MF_BYPOSITION);
  EXPECT_STREQ(Text, "More");
  EXPECT_EQ(GetMenuItemID(Menu, 35), 32888u);
  EXPECT_EQ(GetMenuItemID(Menu, 37), 32925u);
  EXPECT_EQ(GetMenuItemID(Menu, 38), 32926u) << "one identifier per input shown";
  GetMenuString(Menu, 38, Text, sizeof Text, MF_BYPOSITION);
  EXPECT_STREQ(Text, "Front");

  HMENU Second = GetSubMenu(Menu, 33);
  ASSERT_NE(Second, nullptr);
  ASSERT_EQ(GetMenuItemCount(Second), 32 + 2);
  EXPECT_EQ(GetMenuItemID(Second, 0), 34032u);
  EXPECT_EQ(GetMenuItemID(Second, 31), 34063u);
  HMENU Third = GetSubMenu(Second, 33);
  ASSERT_NE(Third, nullptr);
  ASSERT_EQ(GetMenuItemCount(Third), 6);
  EXPECT_EQ(GetMenuItemID(Third, 5), 34069u);
  DestroyMenu(Menu);

  // Exactly 32 channels: the channel part ends with a separator and an
  // empty submenu.
  registerCable(32);
  setDword(HKEY_LOCAL_MACHINE, CapgraphKey, "Input Num", 0);
  ASSERT_TRUE(S.Reload());
  Menu = S.BuildChannelMenu(34000, "More");
  ASSERT_EQ(GetMenuItemCount(Menu), 32 + 2 + 2);
  ASSERT_NE(GetSubMenu(Menu, 33), nullptr);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(Menu, 33)), 0);
  DestroyMenu(Menu);

  // Past 128 channels every further one stays in the fourth level. The
  // table holds at most 128: give the selector the deepest case it meets.
  registerCable(128);
  ASSERT_TRUE(S.Reload());
  Menu = S.BuildChannelMenu(34000, "More");
  HMENU Fourth = GetSubMenu(GetSubMenu(GetSubMenu(Menu, 33), 33), 33);
  ASSERT_NE(Fourth, nullptr);
  EXPECT_EQ(GetMenuItemCount(Fourth), 32) << "no fifth level";
  DestroyMenu(Menu);
}

TEST_F(ChannelSelectorTest, TheChosenChannelGoesToTheOwner) {
  useRegion(1);
  registerCable(40);
  CChannelSelector S;
  ASSERT_TRUE(S.Reload());
  WNDCLASS Class{};
  std::vector<UINT> Commands;
  static std::vector<UINT> *Seen = nullptr;
  Seen = &Commands;
  Class.lpfnWndProc = [](HWND W, UINT M, WPARAM WP, LPARAM LP) -> LRESULT {
    if (M == WM_COMMAND)
      Seen->push_back(LOWORD(WP));
    return DefWindowProc(W, M, WP, LP);
  };
  Class.lpszClassName = "ChannelMenuOwner";
  RegisterClass(&Class);
  HWND Owner = CreateWindowEx(0, Class.lpszClassName, "owner", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(Owner, nullptr);
  tavisk::user::testing::queueMenuChoice(34035u);
  S.ShowChannelMenu(Owner, 34000, "More");
  tavisk::testing::pumpUntil(1000, [&] { return !Commands.empty(); });
  EXPECT_EQ(Commands, std::vector<UINT>{34035});
  DestroyWindow(Owner);
}

// The view asks before each change and marks it after: of two presses
// within 500 ms only the first changes the channel.
TEST_F(ChannelSelectorTest, OneChangePer500Ms) {
  useRegion(81);
  registerTable({{0, 1, "NHK"}, {0, 4, "NTV"}, {0, 6, "TBS"}});
  tavisk::kernel::setMonotonicClockRate(0);
  CChannelSelector S;
  ASSERT_TRUE(S.Reload());
  S.SetCurrentKey(1);
  auto press = [&] {
    uint16_t Key = 0;
    if (!S.ChangeAllowed() || !S.ChannelUp(&Key))
      return;
    S.MarkChange();
  };
  EXPECT_FALSE(S.ChangeAllowed()) << "just made";
  tavisk::kernel::stepMonotonicClock(501'000'000);
  press();
  tavisk::kernel::stepMonotonicClock(200'000'000);
  press();
  EXPECT_EQ(S.GetCurrentKey(), 4) << "one change";
  tavisk::kernel::stepMonotonicClock(300'000'000);
  EXPECT_FALSE(S.ChangeAllowed()) << "500 ms exactly since the change";
  tavisk::kernel::stepMonotonicClock(1'000'000);
  press();
  EXPECT_EQ(S.GetCurrentKey(), 6);
}

} // namespace
} // namespace tvdeck
