// The area set-up's registry tables on a machine of their own.
#include "setup/common/append_channels.h"
#include "setup/common/area_keys.h"
#include "setup/common/area_settings.h"
#include "setup/common/fine_tune_table.h"
#include "setup/common/reg_values.h"
#include "setup/common/table_paths.h"
#include "setup/common/testing/suite_files.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing/temp_root.h"
#include "tools/testing/temp_machine_root.h"

#include <string>
#include <vector>

namespace areatables {
namespace {

// The helpers write and read registry values directly, so the functions under test meet values,
// wrong types and gaps that their own writing counterparts would not leave. An ASSERT in a void
// helper returns from that helper alone; the calling test goes on after the failure.
class AreaTables : public tavisk::testing::TempMachineRoot {
protected:
  static void setDword(const std::string &Key, const char *Name, DWORD Value) {
    RegKey K;
    ASSERT_TRUE(K.create(Key));
    ASSERT_TRUE(K.setDword(Name, Value));
  }
  static void setString(const std::string &Key, const char *Name, const std::string &Value) {
    RegKey K;
    ASSERT_TRUE(K.create(Key));
    ASSERT_TRUE(K.setString(Name, Value));
  }
  // Calls RegSetValueEx itself with the exact byte count, so zero bytes inside Bytes are stored
  // and no terminator is added.
  static void setBinary(const std::string &Key, const char *Name, const std::string &Bytes) {
    RegKey K;
    ASSERT_TRUE(K.create(Key));
    ASSERT_EQ(RegSetValueEx(K.get(), Name, 0, REG_BINARY, reinterpret_cast<const BYTE *>(Bytes.data()),
                            DWORD(Bytes.size())),
              ERROR_SUCCESS);
  }
  // Looks a frequency up through fineTuneSubkey, so Band is the set-up's band and not the digit in
  // the key's name. A missing entry gives an empty optional, which the tests use to show that
  // nothing was written.
  static std::optional<DWORD> fineTune(int Region, int Band, int Channel) {
    return readRegDword(fineTuneSubkey(Region, Band).c_str(), std::to_string(Channel).c_str());
  }
  // Unlike the fine-tune key, the band goes into this key as it is: region 49, band 0 ends in
  // "\49\0".
  static std::string rangeKey(int Region, int Band) {
    return std::string(ChannelRangeKey) + "\\" + std::to_string(Region) + "\\" + std::to_string(Band);
  }
};

// Commas and line feeds both separate. Numbers outside 1 to 69 are dropped without ending the
// list, so "5,70,0,12\n3" keeps 5, 12 and 3. Digits count up to the first other character ("14abc"
// is 14), a plus sign and a leading zero are accepted, repeats stay, and the eleventh number is
// cut off.
TEST(AppendChannels, ParsesLikeTheDialogReadsIt) {
  struct Case {
    const char *Text;
    std::vector<uint16_t> Want;
  } Cases[] = {
      {"5,70,0,12\n3", {5, 12, 3}},
      {"1,2,3,4,5,6,7,8,9,10,11", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {",,,7,,\n\n8", {7, 8}},
      {"  14abc, 22 ,x9", {14, 22}},
      {"-5,+6,69,069,99999999999999", {6, 69, 69}},
      {"", {}},
  };
  for (const Case &C : Cases) {
    // Just the first Count elements are compared; what the array holds after them is not part of
    // the result.
    AppendChannels A = parseAppendChannels(C.Text);
    EXPECT_EQ(std::vector<uint16_t>(A.Channel.begin(), A.Channel.begin() + long(A.Count)), C.Want) << C.Text;
  }
}

TEST_F(AreaTables, AppendFixedChValueOfAnyTypeUpToItsBuffer) {
  AppendChannels A;
  EXPECT_FALSE(ReadAppendFixedChannels(A)) << "missing";
  setString(AreaSetupKey, "AppendFixedCh", "");
  EXPECT_FALSE(ReadAppendFixedChannels(A)) << "empty";
  setString(AreaSetupKey, "AppendFixedCh", "x,y");
  EXPECT_TRUE(ReadAppendFixedChannels(A)) << "present without a usable number";
  EXPECT_EQ(A.Count, 0u);
  // The length is given because a plain literal would end at the zero byte: five characters, the
  // zero and "junk" make 10. The text must end at that zero, leaving 14 and 22.
  setBinary(AreaSetupKey, "AppendFixedCh", std::string("14,22\0junk", 10));
  ASSERT_TRUE(ReadAppendFixedChannels(A));
  ASSERT_EQ(A.Count, 2u);
  EXPECT_EQ(A.Channel[1], 22);
  // Past the 512-byte buffer the value does not fit and reads as missing.
  setString(AreaSetupKey, "AppendFixedCh", "7," + std::string(600, ' '));
  EXPECT_FALSE(ReadAppendFixedChannels(A));
  // Count was 2 from the read before, so a failed read must also empty the result.
  EXPECT_EQ(A.Count, 0u);
}

// The result is true just when both values are present, but First and Last are filled in either
// way: what is stored is used, and 1 or 100 stands in for what is not.
TEST_F(AreaTables, ChannelRangeDefaultsAndPartialValues) {
  uint32_t First = 0, Last = 0;
  EXPECT_FALSE(ReadChannelRange(49, 0, First, Last));
  EXPECT_EQ(First, 1u);
  EXPECT_EQ(Last, 100u);

  setDword(rangeKey(49, 0), "ch min", 2);
  EXPECT_FALSE(ReadChannelRange(49, 0, First, Last));
  EXPECT_EQ(First, 2u);
  EXPECT_EQ(Last, 100u);

  setDword(rangeKey(49, 0), "ch max", 69);
  EXPECT_TRUE(ReadChannelRange(49, 0, First, Last));
  EXPECT_EQ(Last, 69u);

  // A value of the wrong type is missing: its default stays.
  setString(rangeKey(49, 1), "ch min", "5");
  EXPECT_FALSE(ReadChannelRange(49, 1, First, Last));
  // First still held 2 from the calls above, so 1 shows that the default is written out and not
  // merely left alone.
  EXPECT_EQ(First, 1u);
}

TEST_F(AreaTables, AreaValuesRoundTripAndMissingOnesKeepDefaults) {
  uint16_t Band = 7;
  // A missing band counts as success and overwrites the 7. The cable plan below differs: when
  // missing, it returns false and leaves the caller's 9 in place.
  EXPECT_TRUE(ReadBand(Band));
  EXPECT_EQ(Band, 0) << "missing band reads as 0";
  ASSERT_TRUE(WriteBand(1));
  ASSERT_TRUE(ReadBand(Band));
  EXPECT_EQ(Band, 1);
  setDword(AreaSetupKey, "Band", 0x10002);
  ReadBand(Band);
  EXPECT_EQ(Band, 2) << "16-bit values take the low half";

  uint16_t Plan = 9;
  EXPECT_FALSE(ReadCatvPlan(Plan));
  EXPECT_EQ(Plan, 9);
  ASSERT_TRUE(WriteCatvPlan(2));
  ASSERT_TRUE(ReadCatvPlan(Plan));
  EXPECT_EQ(Plan, 2);

  std::string Type = "none";
  uint16_t Channel = 0, Input = 0;
  EXPECT_FALSE(ReadFixedChannel(Type, Channel, Input));
  setString(AreaSetupKey, "UsBroadcastType", "stb");
  // False does not mean that the outputs are untouched: Type has already changed from "none" to
  // "stb" when the missing channel ends the read.
  EXPECT_FALSE(ReadFixedChannel(Type, Channel, Input));
  EXPECT_EQ(Type, "stb") << "read up to the first missing value";
  ASSERT_TRUE(WriteFixedChannel("stb", 0, 101));
  ASSERT_TRUE(ReadFixedChannel(Type, Channel, Input));
  EXPECT_EQ(Channel, 0);
  EXPECT_EQ(Input, 101);
}

// The last digit is not the band: band 1 gives 0, while bands 0 and 3 give 1. Code that appended
// the band itself would swap the antenna and cable tables.
TEST_F(AreaTables, FineTuneSubkeyIsTheTunersInputType) {
  EXPECT_EQ(fineTuneSubkey(49, 0), std::string(FineTuneKey) + "\\TS49-1") << "antenna";
  EXPECT_EQ(fineTuneSubkey(49, 1), std::string(FineTuneKey) + "\\TS49-0") << "cable";
  EXPECT_EQ(fineTuneSubkey(1, 3), std::string(FineTuneKey) + "\\TS1-1") << "other bands are antenna";
}

TEST_F(AreaTables, WriteFineTuneTableSkipsChannelZeroAndNamesValuesInDecimal) {
  ASSERT_TRUE(WriteFineTuneTable(49, 0, {{2, 55250000}, {0, 48250000}, {10, 210250000}, {123, 800000000}}));
  EXPECT_EQ(fineTune(49, 0, 2), 55250000u);
  EXPECT_EQ(fineTune(49, 0, 10), 210250000u);
  EXPECT_EQ(fineTune(49, 0, 123), 800000000u);
  EXPECT_FALSE(fineTune(49, 0, 0));
  // Channel 10 is stored as "10". A padded name would be a different registry value, which a
  // lookup by plain number misses.
  EXPECT_FALSE(readRegDword(fineTuneSubkey(49, 0).c_str(), "010"));
  EXPECT_FALSE(fineTune(49, 1, 2)) << "the cable table is another key";
}

// Regions 49 and 44 have different tables here, so each kind of channel shows up: 50 is in both
// and is overwritten, 7 is just in the new region and stays, and 100 and 101 lie on either side of
// the default upper limit.
TEST_F(AreaTables, CopyFineTuneTableCopiesTheWholeRangeAndKeepsOtherValues) {
  ASSERT_TRUE(WriteFineTuneTable(49, 0, {{1, 48250000}, {50, 700000000}, {99, 800000000}, {100, 810000000},
                                         {101, 820000000}}));
  ASSERT_TRUE(WriteFineTuneTable(44, 0, {{7, 1234}, {50, 5678}}));
  ASSERT_TRUE(CopyFineTuneTable(49, 44, 0));
  EXPECT_EQ(QualtabGetCountryCode(), 44);
  EXPECT_EQ(fineTune(44, 0, 1), 48250000u);
  EXPECT_EQ(fineTune(44, 0, 50), 700000000u);
  EXPECT_EQ(fineTune(44, 0, 99), 800000000u);
  EXPECT_EQ(fineTune(44, 0, 100), 810000000u) << "\"ch max\" is the last channel of the range";
  EXPECT_FALSE(fineTune(44, 0, 101));
  EXPECT_EQ(fineTune(44, 0, 7), 1234u) << "a channel the old region lacks keeps its value";

  // The range of the new region bounds the copy.
  setDword(rangeKey(31, 1), "ch min", 1);
  setDword(rangeKey(31, 1), "ch max", 3);
  ASSERT_TRUE(WriteFineTuneTable(49, 1, {{3, 3000}, {4, 4000}}));
  ASSERT_TRUE(CopyFineTuneTable(49, 31, 1));
  EXPECT_EQ(fineTune(31, 1, 3), 3000u);
  EXPECT_FALSE(fineTune(31, 1, 4));

  // A false result still leaves a change behind: the country code is already 45, so a caller
  // cannot take failure to mean that nothing happened.
  EXPECT_FALSE(CopyFineTuneTable(33, 45, 0)) << "no table of the old region";
  EXPECT_EQ(QualtabGetCountryCode(), 45) << "the region is stored first";
}

TEST_F(AreaTables, TablePathsStoreTheirDefaultOnce) {
  const std::string Channel = ChannelDbPath();
  // "\CHANNEL.SDB" is 12 characters long. The size test comes first because a shorter path would
  // make the subtraction wrap and substr throw.
  EXPECT_TRUE(Channel.size() > 11 && Channel.substr(Channel.size() - 12) == "\\CHANNEL.SDB") << Channel;
  EXPECT_EQ(readRegString(SuiteKey, "ChannelDB", MAX_PATH), Channel);
  setString(SuiteKey, "StationDB", "C:\\Elsewhere\\S.SDB");
  EXPECT_EQ(StationDbPath(), "C:\\Elsewhere\\S.SDB");
  // An empty value counts as unset, so the default replaces it.
  setString(SuiteKey, "StationDB", "");
  EXPECT_NE(StationDbPath(), "");
}

// The programs and libraries of one build serve every machine root, so a
// default beside them would be one table for all machines.
TEST_F(AreaTables, DefaultTablesLiveInTheMachinesInstallationSoTwoRootsNeverShareOne) {
  using areatables::testing::readSuiteFile;
  using areatables::testing::writeSuiteFile;
  const std::string Expected = installation().InstallFolder + "\\CHANNEL.SDB";
  ASSERT_EQ(ChannelDbPath(), Expected);
  EXPECT_EQ(StationDbPath(), installation().InstallFolder + "\\STATION.SDB");
  ASSERT_TRUE(writeSuiteFile(ChannelDbPath(), "first machine"));
  // The host path must be taken while the first machine is still the current one, since the same
  // suite path leads to another host file under the second root.
  const std::optional<std::string> FirstHost = tavisk::kernel::hostPathFromSuitePath(Expected);
  ASSERT_TRUE(FirstHost);
  {
    // Second is the current machine until the end of this block. Its destruction brings the first
    // one back, which the read after the block depends on.
    tavisk::kernel::test::TempRoot Second("tavisk-test");
    std::string Error;
    ASSERT_TRUE(tavisk::setup::setUpMachine(tavisk::setup::defaultInstallation(), &Error)) << Error;
    const std::string Path = ChannelDbPath();
    EXPECT_EQ(readSuiteFile(Path), "<missing>") << "the first machine's table is seen from the second";
    ASSERT_TRUE(writeSuiteFile(Path, "second machine"));
    // Host paths are compared because the suite paths of two machines may be equal text.
    EXPECT_NE(tavisk::kernel::hostPathFromSuitePath(Path), FirstHost);
  }
  EXPECT_EQ(readSuiteFile(ChannelDbPath()), "first machine");

  // A machine without an installation folder falls back on the running
  // program's folder.
  RegKey Suite;
  ASSERT_TRUE(Suite.create(SuiteKey));
  ASSERT_EQ(RegDeleteValue(Suite.get(), "INSTALLEDPATH"), ERROR_SUCCESS);
  // The calls above have stored the default path. Unless it is deleted too, that stored path would
  // be returned and the fallback never reached.
  ASSERT_EQ(RegDeleteValue(Suite.get(), "ChannelDB"), ERROR_SUCCESS);
  char Program[MAX_PATH];
  // GetModuleFileName returns the length without the terminator, which becomes the string's size.
  // The buffer is filled before the constructor copies from it, as the arguments are evaluated
  // first.
  std::string Folder(Program, GetModuleFileName(nullptr, Program, MAX_PATH));
  // Keeps the last backslash, so the file name can be appended directly.
  Folder.resize(Folder.rfind('\\') + 1);
  EXPECT_EQ(ChannelDbPath(), Folder + "CHANNEL.SDB");
}

} // namespace
} // namespace areatables
