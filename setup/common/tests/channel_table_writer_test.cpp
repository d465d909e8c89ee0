// CHANNEL.SDB as the area set-up writes it, byte for byte against tables
// written by hand, and read back by the channel database.
#include "setup/common/area_keys.h"
#include "setup/common/area_settings.h"
#include "setup/common/channel_table_writer.h"
#include "setup/common/reg_values.h"
#include "setup/common/station_table.h"
#include "setup/common/testing/suite_files.h"

#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/testing.h"
#include "tools/testing/temp_machine_root.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace areatables {
namespace {

// A path on the host, read with hostFile, whereas TablePath is a path on the test machine and goes
// through the kernel's file calls.
const std::string FixtureDir = TAVISK_SOURCE_DIR "/setup/common/tests/fixtures/";
const std::string TablePath = "C:\\Tavisk\\CHANNEL.SDB";

// Binary mode keeps CR LF as it is for the byte comparison. A file that cannot be opened gives an
// empty string, so a missing fixture shows up as a mismatch.
std::string hostFile(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// The part of a channel record that the tests compare. The expected values are brace lists, so the
// order of the fields matters: button, band, channel, then the two captions.
struct ReadBack {
  uint16_t Button, Band, Channel;
  std::string Caption, Caption2;
  bool operator==(const ReadBack &) const = default;
};

// Lets a failed comparison print the fields instead of raw bytes.
std::ostream &operator<<(std::ostream &Out, const ReadBack &R) {
  return Out << R.Button << "," << R.Band << "," << R.Channel << "," << R.Caption << "," << R.Caption2;
}

// Stores TablePath as "ChannelDB" before each test, so the table that the writer produces is the
// one that CHANDB_Open finds.
class ChannelTableWriter : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so it has to be checked
    // for here before the registry is used.
    if (HasFatalFailure())
      return;
    RegKey Suite;
    ASSERT_TRUE(Suite.create(SuiteKey));
    ASSERT_TRUE(Suite.setString("ChannelDB", TablePath));
    ASSERT_TRUE(CreateDirectory("C:\\Tavisk", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    Comment = suiteChannelComment();
    ASSERT_FALSE(Comment.empty()) << "the resource library gives the comment line";
  }
  void TearDown() override {
    // Must come before the base class clears up, so that a fault left installed by a test that
    // ended early cannot disturb the file calls made there.
    tavisk::kernel::restoreHostCalls();
    TempMachineRoot::TearDown();
  }

  static std::string suiteFile(const std::string &Path) { return testing::readSuiteFile(Path); }
  static void putSuiteFile(const std::string &Path, const std::string &Text) {
    ASSERT_TRUE(testing::writeSuiteFile(Path, Text));
  }
  static bool exists(const std::string &Path) { return GetFileAttributes(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

  // What the channel database reads from the table.
  static std::vector<ReadBack> chandbEntries() {
    std::vector<ReadBack> Out;
    ChandbHandle H = nullptr;
    EXPECT_EQ(CHANDB_Open(&H), 0);
    if (!H)
      return Out;
    int Size = 0;
    CHANDB_GetChannelSize(H, &Size);
    for (int I = 0; I < Size; ++I) {
      ChandbChannel C{};
      // Has to be set before the call; the braces above leave the rest of the record zero.
      C.Version = CHANDB_RECORD_VERSION;
      EXPECT_EQ(CHANDB_GetChannelAt(H, I, &C), 0);
      Out.push_back({C.Button, C.Band, C.Channel, C.Caption, C.Caption2});
    }
    CHANDB_Close(H);
    return Out;
  }

  // Parses text directly, so a test of the parsing needs no STATION.SDB on the machine.
  StationList stations(const std::string &Text) {
    StationList L;
    L.loadText(Text);
    return L;
  }

  std::string Comment;
};

// Each case replaces the table and the fixed channel of the one before. For a set-top box the
// table has one entry: "Ch 3" gives channel 3 on band 0, while an input's caption gives channel 0
// with the input number, 101, in the band's place.
TEST_F(ChannelTableWriter, RegionOneTablesMatchTheHandWrittenOnes) {
  const std::vector<InputSource> Inputs = availableInputSources();
  ASSERT_EQ(Inputs.size(), 2u) << "the machine's card has the rear and the front input";
  EXPECT_EQ(Inputs[1].Input, 101);
  AppendChannels None;
  struct Case {
    UsBroadcastKind Kind;
    std::string StbText;
    const char *Fixture;
    const char *Type;
    uint16_t FixedCh, FixedBand;
    ReadBack Last;
    size_t Count;
  } Cases[] = {
      {UsBroadcastKind::Antenna, "", "us_antenna.sdb", "antenna", 69, 0, {0, 0, 69, "CH069", "CH069"}, 69},
      {UsBroadcastKind::Cable, "", "us_cable.sdb", "cable", 125, 1, {0, 1, 125, "CH125", "CH125"}, 125},
      {UsBroadcastKind::SetTopBox, "Ch 3", "us_stb_channel3.sdb", "stb", 3, 0, {0, 0, 3, "CH003", "CH003"}, 1},
      {UsBroadcastKind::SetTopBox, Inputs[1].Caption, "us_stb_input101.sdb", "stb", 0, 101,
       {0, 101, 0, Inputs[1].Caption, Inputs[1].Caption}, 1},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Fixture);
    ASSERT_TRUE(WriteUsChannelTable(C.Kind, C.StbText, None, Inputs, TablePath, Comment));
    EXPECT_EQ(suiteFile(TablePath), hostFile(FixtureDir + C.Fixture));
    std::string Type;
    uint16_t Ch = 0, Band = 0;
    // The third value is the input number, which matches the band column of the table: 0 for
    // antenna, 1 for cable, 101 for the front input.
    ASSERT_TRUE(ReadFixedChannel(Type, Ch, Band));
    EXPECT_EQ(Type, C.Type);
    EXPECT_EQ(Ch, C.FixedCh);
    EXPECT_EQ(Band, C.FixedBand);
    std::vector<ReadBack> Read = chandbEntries();
    ASSERT_EQ(Read.size(), C.Count);
    EXPECT_EQ(Read.back(), C.Last);
  }
}

// The text must match exactly, so "Ch 2 " with a trailing space names nothing. "Ch 22" is found
// because the appended channels hold 22; "Ch 7" is neither offered by itself nor appended. A
// caption gives channel 0 and the input number, so "Rear" gives 100 and not the 2 in front of it.
TEST_F(ChannelTableWriter, SetTopBoxTextNamesAChannelAnInputOrNothing) {
  std::vector<InputSource> Inputs = {{2, 100, "Rear"}, {4, 101, "Front"}};
  AppendChannels Extra = parseAppendChannels("14,22");
  struct Case {
    const char *Text;
    bool Found;
    uint16_t Channel, Input;
  } Cases[] = {
      {"Ch 2", true, 2, 0},  {"Ch 6", true, 6, 0},  {"Ch 22", true, 22, 0}, {"Rear", true, 0, 100},
      {"Front", true, 0, 101}, {"Ch 7", false, 0, 0}, {"", false, 0, 0},    {"Ch 2 ", false, 0, 0},
  };
  for (const Case &C : Cases) {
    SetTopBoxSource Box;
    EXPECT_EQ(resolveSetTopBox(C.Text, Inputs, Extra, Box), C.Found) << C.Text;
    // The contents of Box are checked just for a text that was found.
    if (C.Found) {
      EXPECT_EQ(Box.Channel, C.Channel) << C.Text;
      EXPECT_EQ(Box.Input, C.Input) << C.Text;
    }
  }
  // A text that names nothing writes nothing, not a channel 0.
  putSuiteFile(TablePath, "old");
  EXPECT_FALSE(WriteUsChannelTable(UsBroadcastKind::SetTopBox, "Ch 7", Extra, Inputs, TablePath, Comment));
  EXPECT_EQ(suiteFile(TablePath), "old");
}

TEST_F(ChannelTableWriter, RegionEightyOneStationsGetTheirButtons) {
  StationList List = stations(hostFile(FixtureDir + "stations_81.txt"));
  ASSERT_EQ(List.prefectures().size(), 2u);
  EXPECT_EQ(List.prefectures()[0].Name, "東京都");
  EXPECT_EQ(List.areasOf("東京都"), (std::vector<std::string>{"東京", "八王子"}));
  ASSERT_TRUE(WriteJapanChannelTable(List, "東京都", "東京", TablePath, Comment));
  EXPECT_EQ(suiteFile(TablePath), hostFile(FixtureDir + "region81_tokyo.sdb"));
  std::vector<ReadBack> Read = chandbEntries();
  ASSERT_EQ(Read.size(), 3u);
  // The channel database joins the extra text to the second caption.
  EXPECT_EQ(Read[0], (ReadBack{1, 0, 1, "NHK総合", "NHK総合,extra one"}));
  // Channel 27 is above 12 and so has no button of its own number; it gets 2, the lowest one free.
  EXPECT_EQ(Read[2], (ReadBack{2, 0, 27, "テレビ東京", "テレビ東京,a,b"}));
}

// Buttons are settled for the whole area before the list is returned, and the stations keep the
// order of the text. Channel 40 comes first but must not take button 1, which belongs to channel 1
// further down.
TEST_F(ChannelTableWriter, ButtonsGoToLowChannelsFirstThenToTheLowestFree) {
  std::string Text;
  for (int Channel : {40, 1, 12, 2, 41, 0})
    Text += "P,A," + std::to_string(Channel) + ",S" + std::to_string(Channel) + ",x,y\n";
  AreaStations S = stations(Text).stationsOf("P", "A");
  std::vector<uint16_t> Buttons;
  for (const StationEntry &E : S.Stations)
    Buttons.push_back(E.Button);
  // 1, 2 and 12 are taken by their channels; 40, 41 and channel 0 take 3, 4, 5.
  EXPECT_EQ(Buttons, (std::vector<uint16_t>{3, 1, 12, 2, 4, 5}));
}

// The channels are 20 to 59, so none claims the button of its own number and the first twelve
// stations take 1 to 12 in order. Of 40 stations, 32 stay (S0 to S31) and 8 are counted as
// dropped.
TEST_F(ChannelTableWriter, ThirtyThirdStationIsLeftOut) {
  std::string Text;
  for (int I = 0; I < 40; ++I)
    Text += "P,A," + std::to_string(20 + I) + ",S" + std::to_string(I) + ",x,y\n";
  AreaStations S = stations(Text).stationsOf("P", "A");
  ASSERT_EQ(S.Stations.size(), MaxStations);
  EXPECT_EQ(S.Dropped, 8u);
  EXPECT_EQ(S.Stations.back().Name, "S31");
  EXPECT_EQ(S.Stations[12].Button, 0) << "twelve buttons, then none";
  ::testing::internal::CaptureStderr();
  // Too many stations are not a failure: the table is written with those that fit, and the number
  // left out goes to the error output.
  ASSERT_TRUE(WriteJapanChannelTable(stations(Text), "P", "A", TablePath, Comment));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("8 stations"), std::string::npos);
  EXPECT_EQ(chandbEntries().size(), MaxStations);
}

TEST_F(ChannelTableWriter, BadStationTablesNeverBreakTheChannelTable) {
  putSuiteFile(TablePath, "old table");
  // A failed load leaves a list without stations, and writing from it must be refused before the
  // old table is touched.
  StationList Missing;
  EXPECT_FALSE(Missing.load("C:\\Tavisk\\STATION.SDB"));
  EXPECT_FALSE(WriteJapanChannelTable(Missing, "東京都", "東京", TablePath, Comment));
  // A table without the stored prefecture (stale or foreign) names no
  // station: the old channel table stays.
  StationList Other = stations("Osaka,Osaka,4,MBS,x,y\n");
  EXPECT_FALSE(WriteJapanChannelTable(Other, "東京都", "東京", TablePath, Comment));
  EXPECT_EQ(suiteFile(TablePath), "old table");

  // A station line needs six fields, so "P,A,1,One,x" is skipped. 70000 does not fit 16 bits and
  // must be dropped, not wrapped to 4464. The overlong line loses its own station but not the one
  // after it, and area A keeps both of its stations although B stands between them.
  struct Case {
    const char *What;
    std::string Text;
    std::vector<std::pair<uint16_t, std::string>> Want; // channel, name
  } Cases[] = {
      {"missing fields", "P,A,1,One,x\nP,A\nP\n,,,\nP,A,2,Two,x,y\n", {{2, "Two"}}},
      {"2,000-character line read in pieces",
       "P,A,3," + std::string(2000, 'N') + ",x,y\nP,A,4,Four,x,y\n", {{4, "Four"}}},
      {"negative and oversized channels", "P,A,-1,Neg,x,y\nP,A,70000,Big,x,y\nP,A,5,Five,x,y\n", {{5, "Five"}}},
      {"CR LF lines and comments", "# P,A,9,No,x,y\r\nP,A,6,Six,x,y\r\n", {{6, "Six"}}},
      {"areas that come back start anew", "P,A,7,Seven,x,y\nP,B,8,B8,x,y\nP,A,9,Nine,x,y\n",
       {{7, "Seven"}, {9, "Nine"}}},
  };
  for (const Case &C : Cases) {
    AreaStations S = stations(C.Text).stationsOf("P", "A");
    std::vector<std::pair<uint16_t, std::string>> Got;
    for (const StationEntry &E : S.Stations)
      Got.emplace_back(E.Channel, E.Name);
    EXPECT_EQ(Got, C.Want) << C.What;
  }
}

TEST_F(ChannelTableWriter, ControlCharactersInStationTextsStayOutOfTheChannelTable) {
  // A lone carriage return (or another control character) inside a name or
  // an extra text would end the channel table's line in the middle.
  const std::string Text = "P,A,1,On\re,x,y,ex\rtra\n"
                           "P,A,2,T\two,x,y,a\x01" "b\x7F\r\n"
                           "P\r,A,3,Three,x,y\n";
  // In the text above, "\x01" and "b" are separate literals because a hex escape takes in each hex
  // digit that follows: "\x01b" would be the single character 0x1B.
  StationList List = stations(Text);
  // "P\r" must become "P" once the control character is gone; otherwise the third station would
  // fall under a prefecture of its own.
  EXPECT_EQ(List.areasOf("P"), (std::vector<std::string>{"A"}));
  ASSERT_TRUE(WriteJapanChannelTable(List, "P", "A", TablePath, Comment));
  const std::string Written = suiteFile(TablePath);
  // A carriage return as the very last byte fails too, since substr then gives one character
  // instead of two.
  for (size_t At = Written.find('\r'); At != std::string::npos; At = Written.find('\r', At + 1))
    EXPECT_EQ(Written.substr(At, 2), "\r\n") << "a carriage return ends a line, at " << At;
  EXPECT_EQ(chandbEntries(), (std::vector<ReadBack>{{1, 0, 1, "One", "One,extra"},
                                                    {2, 0, 2, "Two", "Two,ab"},
                                                    {3, 0, 3, "Three", "Three"}}));
}

TEST_F(ChannelTableWriter, ShiftJisStationTableIsConverted) {
  // "東京" in the Japanese code page, as prefecture, area and station.
  const std::string Tokyo = "\x93\x8C\x8B\x9E";
  StationList List = stations(Tokyo + "," + Tokyo + ",1," + Tokyo + ",x,y,\x83\x65\x83\x58\x83\x67\n");
  ASSERT_EQ(List.prefectures().size(), 1u);
  EXPECT_EQ(List.prefectures()[0].Name, "東京");
  AreaStations S = List.stationsOf("東京", "東京");
  ASSERT_EQ(S.Stations.size(), 1u);
  EXPECT_EQ(S.Stations[0].Name, "東京");
  EXPECT_EQ(S.Stations[0].Extra, "テスト");
  // A byte that is in neither encoding does not stop the table.
  StationList Broken = stations("P,A,1,\x80\xFF,x,y\nP,A,2,Two,x,y\n");
  EXPECT_EQ(Broken.stationsOf("P", "A").Stations.size(), 2u);
}

TEST_F(ChannelTableWriter, ScanTableOfAPalRegion) {
  // Starts from another region, so the 49 read back below shows that writing the scan table stores
  // the region.
  ASSERT_EQ(QualtabSetCountryCode(44), 0);
  // Channel 0 is no usable channel and is left out, so four found entries give three in the table.
  FoundChannels Found = {{1, 48250000}, {0, 50000000}, {2, 55250000}, {3, 62250000}};
  ASSERT_TRUE(WriteScanChannelTable(49, 0, Found, TablePath, Comment));
  EXPECT_EQ(QualtabGetCountryCode(), 49);
  uint16_t Band = 9;
  ReadBand(Band);
  EXPECT_EQ(Band, 0);
  EXPECT_EQ(suiteFile(TablePath), hostFile(FixtureDir + "scan_pal_1_3.sdb"));
  std::vector<ReadBack> Read = chandbEntries();
  ASSERT_EQ(Read.size(), 3u);
  EXPECT_EQ(Read[0], (ReadBack{1, 0, 1, "CH001", "CH001"}));
}

// The first matching group of bits decides: 0x11 has both 0x1 and 0x10 set and gives 0, so 0x1
// outranks 0x10. No bits at all give 1. With -1, where each bit is set, the result is 2, as for
// 0x1000 alone.
TEST(ColourField, FromTheModelsStandardBits) {
  struct Case {
    int Bits, Want;
  } Cases[] = {{-1, 2}, {0x1000, 2}, {0x40000, 2}, {0x1, 0}, {0x2, 0}, {0x10, 1}, {0x0, 1}, {0x11, 0}};
  for (const Case &C : Cases)
    EXPECT_EQ(colourFieldOf(C.Bits), C.Want) << std::hex << C.Bits;
}

// Failures of the file system while the table is written: each leaves the
// old table whole and no temporary behind.
TEST_F(ChannelTableWriter, FailedWritesKeepTheOldTable) {
  const std::string Old = "# version: 2\r\n#\n0,3,0,0,2,CH002,CH002\r\n";
  struct Fault {
    const char *What;
    void (*Install)();
  } Faults[] = {
      {"folder cannot be written",
       [] {
         // Refuses just the opens that would create a file, so existing files can still be read
         // while the fault is in place.
         tavisk::kernel::hostCalls().open = [](const char *Path, int Flags, mode_t Mode) -> int {
           if (Flags & O_CREAT) {
             errno = EACCES;
             return -1;
           }
           return ::open(Path, Flags, Mode);
         };
       }},
      {"drive full",
       [] {
         // Here the new file can be created but receives no data, so the writer has a temporary to
         // remove.
         tavisk::kernel::hostCalls().pwrite = [](int, const void *, size_t, off_t) -> ssize_t {
           errno = ENOSPC;
           return -1;
         };
       }},
      {"rename refused",
       [] {
         // The latest of the three failures: the new contents are already written, and just the
         // step that puts them in place of the old table is refused.
         tavisk::kernel::hostCalls().rename = [](const char *, const char *, unsigned) -> int {
           errno = EACCES;
           return -1;
         };
       }},
  };
  for (const Fault &F : Faults) {
    SCOPED_TRACE(F.What);
    // The old table goes in before the fault is installed, because this write uses the same host
    // calls.
    putSuiteFile(TablePath, Old);
    F.Install();
    bool Wrote = WriteUsChannelTable(UsBroadcastKind::Antenna, "", {}, {}, TablePath, Comment);
    // Restored before the checks, which read the machine's files through those calls. The result
    // is kept in Wrote so that nothing is tested while the fault is active.
    tavisk::kernel::restoreHostCalls();
    EXPECT_FALSE(Wrote);
    EXPECT_EQ(suiteFile(TablePath), Old);
    EXPECT_FALSE(exists(TablePath + ".new"));
  }
}

} // namespace
} // namespace areatables
