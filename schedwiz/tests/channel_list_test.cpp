// The channel list on machines of regions 1 and 81: the entries of every
// band in table order, then the inputs the hardware has with their
// captions, the default caption, and the lookups.
#include "schedwiz/tests/wizard_fixture.h"

#include "common/registry_key.h"

#include <gtest/gtest.h>

namespace schedwiz::test {
namespace {

// The cases fill the registry with a channel table and an input table, run Load and then Build on
// the channel list, and compare the entries and lookups that come out. The registry is the link
// between the set-up code and the list, so the tables must be in place before Load and Build. The
// region 1 cases pass false to Build and the region 81 cases pass true. The set-top box case
// builds no list and reads its settings from a registry key of their own.
constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";

// The sixth field of a row is its name and the fields after it are aliases, so the first row is
// found both as First One and as Station A. The rows with 100, 101 and 102 in the fourth field
// come out with codes 102, 103 and 101, so an entry's code is not a plain copy of that field.
const char *const EveryBand = "1,3,0,0,1,Channel 1,First One,Station A\r\n"
                              "2,3,0,1,4,Cable 4,Cable 4\r\n"
                              "3,3,0,100,0,Rear video,Rear video\r\n"
                              "4,3,0,101,0,Front video,Front video\r\n"
                              "5,3,0,102,0,Digital,Digital\r\n"
                              "6,3,0,0,3,Channel 3,ＮＨＫ,ＴＶ３\r\n";

struct Input {
  DWORD Type, Channel;
  const char *Disp;
};
// The channel values are the codes expected of the built entries: 101 digital, 102 rear, 103
// front.
const Input Tuner{0x1, 0, "Tuner"}, Rear{0x1000, 102, "Composite"}, Front{0x2000, 103, "Front panel"},
    Digital{0x8, 101, "DV"};

// The hardware's inputs as the capture component's input table lists them;
// Missing counts more inputs than the table has, so it cannot be read.
void setInputs(std::initializer_list<Input> List, bool Missing = false) {
  const std::string Inputs = std::string(SuiteKey) + "\\Capgraph";
  CRegistryKey Table;
  // A failed assertion here returns from this helper only; the calling test goes on.
  ASSERT_EQ(Table.Create(HKEY_LOCAL_MACHINE, Inputs.c_str()), ERROR_SUCCESS);
  // With three inputs and Missing set the count is 23, while only Input0 to Input2 exist.
  Table.WriteDword("Input Num", DWORD(List.size() + (Missing ? 20 : 0)));
  size_t I = 0;
  for (const Input &In : List) {
    CRegistryKey Key;
    ASSERT_EQ(Key.Create(HKEY_LOCAL_MACHINE, (Inputs + "\\Input" + std::to_string(I++)).c_str()), ERROR_SUCCESS);
    Key.WriteDword("Type", In.Type);
    Key.WriteDword("Band", 0);
    Key.WriteDword("Channel", In.Channel);
    Key.WriteString("Application Disp", In.Disp);
  }
}

template <int Region> class RegionChannels : public WizardMachine {
protected:
  // The constructor runs before SetUp, so the model and region are chosen before the base class
  // sets up the machine.
  RegionChannels() { useModel(tavisk::setup::PersonalMachineHardware, Region); }
  void SetUp() override {
    WizardMachine::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it is tested here
    // before the table is written.
    if (!HasFatalFailure())
      writeChannelTable(EveryBand);
  }
  std::vector<std::string> captions() {
    std::vector<std::string> Out;
    // Caption, code and number go into one string, so one comparison covers all three.
    for (const ChannelEntry &E : Channels.entries())
      Out.push_back(E.Caption + " " + std::to_string(E.Code) + " " + std::to_string(E.Number));
    return Out;
  }
};

using Region1 = RegionChannels<1>;
using Region81 = RegionChannels<81>;

TEST_F(Region1, EveryBandThenTheInputsOfTheHardware) {
  setInputs({Tuner, Rear, Front, Digital});
  ASSERT_EQ(Channels.Load(), -5) << "read to the end";
  ASSERT_EQ(Channels.Build(false), 1);
  const std::vector<std::string> Got = captions();
  // Six table rows and three inputs make nine; the tuner adds no entry.
  ASSERT_EQ(Got.size(), 9u);
  EXPECT_EQ(Got[2], "Rear video 102 -2");
  EXPECT_EQ(Got[3], "Front video 103 -3");
  EXPECT_EQ(Got[4], "Digital 101 -1");
  EXPECT_EQ(Channels.entries()[0].Caption, "1 Channel 1");
  EXPECT_EQ(Channels.entries()[1].Caption, "4 Cable 4") << "cable is numbered plainly outside Japan";
  // The inputs in the order digital, rear, front; the rear one is the default.
  EXPECT_EQ(Got[6], "DV 101 -1");
  EXPECT_EQ(Got[7], "Composite 102 -2");
  EXPECT_EQ(Got[8], "Front panel 103 -3");
  EXPECT_EQ(Channels.entries()[6].Code, DigitalInputCode);
  EXPECT_EQ(Channels.entries()[7].Code, RearInputCode);
  EXPECT_EQ(Channels.entries()[8].Code, FrontInputCode);
  EXPECT_EQ(Channels.defaultCaption(), Channels.entries()[7].Caption);

  // Lookups.
  EXPECT_EQ(Channels.CaptionOfAlias("Station A"), "1 Channel 1");
  EXPECT_EQ(Channels.CaptionOfAlias("First One"), "1 Channel 1");
  EXPECT_EQ(Channels.CaptionOfAlias("First"), std::nullopt) << "a shortened item";
  EXPECT_EQ(Channels.CaptionOfAlias("First One,Station A"), std::nullopt) << "the whole list";
  // A miss gives the front input's code, for an unknown alias and an unknown caption alike.
  EXPECT_EQ(Channels.CodeOfAlias("nothing"), FrontInputCode);
  EXPECT_EQ(Channels.CodeOfCaption("not listed"), FrontInputCode);
  EXPECT_EQ(Channels.NameOfCaption("4 Cable 4"), "Cable 4");
  EXPECT_EQ(Channels.NameOfCaption("not listed"), Channels.defaultCaption());
  EXPECT_EQ(Channels.CaptionOfNumber(4), "4 Cable 4");
  // Alias and number must both fit: Cable 4 has number 4, not 1.
  EXPECT_EQ(Channels.CaptionOfAliasAndNumber("Cable 4", 1), std::nullopt);
  EXPECT_EQ(Channels.CaptionOfAliasAndCode("Rear video", RearInputCode), "Rear video");
  std::string Station = "NHK";
  EXPECT_FALSE(Channels.MatchStation(Station, false)) << "only in Japan";
}

TEST_F(Region1, WithoutARearInputTheFirstEntryIsTheDefault) {
  setInputs({Tuner, Front});
  Channels.Load();
  ASSERT_EQ(Channels.Build(false), 1);
  EXPECT_EQ(Channels.entries().back().Code, FrontInputCode);
  // The table's Rear video row does not count as a rear input, so the default falls to the first
  // entry.
  EXPECT_EQ(Channels.defaultCaption(), "1 Channel 1");
}

TEST_F(Region1, WithoutInputCapabilitiesNoInputIsAdded) {
  setInputs({Tuner, Rear, Front}, true);
  Channels.Load();
  ASSERT_EQ(Channels.Build(false), 1);
  EXPECT_EQ(Channels.entries().size(), 6u);
  // Unlike a readable table without a rear input, an unreadable one leaves the default empty.
  EXPECT_EQ(Channels.defaultCaption(), "");
}

TEST_F(Region81, JapaneseCaptionsAndFullWidthStations) {
  setInputs({Tuner, Rear});
  Channels.Load();
  ASSERT_EQ(Channels.Build(true), 1);
  EXPECT_EQ(Channels.entries()[1].Caption, "C4 Cable 4") << "cable has its own format in Japan";
  std::string Station = "NHK";
  EXPECT_TRUE(Channels.MatchStation(Station, true));
  // The half-width text matches the full-width alias and is replaced by the entry's name, without
  // the number its caption carries.
  EXPECT_EQ(Station, "Channel 3");
  Station = "ＴＶ３";
  EXPECT_TRUE(Channels.MatchStation(Station, true));
  EXPECT_EQ(Station, "ＴＶ３") << "found as written: unchanged";
  Station = "TV4";
  EXPECT_FALSE(Channels.MatchStation(Station, true));
}

TEST_F(Region81, AnEmptyTableGivesNoEntries) {
  // This replaces the table that SetUp wrote.
  writeChannelTable("");
  Channels.Load();
  EXPECT_EQ(Channels.Build(true), 0);
  EXPECT_TRUE(Channels.entries().empty());
}

TEST_F(Region1, SetTopBoxSettings) {
  // The key does not exist yet, so nothing is read.
  EXPECT_FALSE(CChannelList::ReadSetTopBox().Read);
  CRegistryKey Key;
  ASSERT_EQ(Key.Create(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk\\QMXL"), ERROR_SUCCESS);
  Key.WriteString("UsBroadcastType", "stb");
  Key.WriteDword("FixedChNum", 0x10003);
  const SetTopBoxSettings S = CChannelList::ReadSetTopBox();
  EXPECT_TRUE(S.Read);
  EXPECT_EQ(S.BroadcastType, "stb");
  EXPECT_EQ(S.FixedChannel, 3) << "the lower 16 bits";
  EXPECT_EQ(S.FixedBand, 0) << "missing counts as 0";
}

} // namespace
} // namespace schedwiz::test
