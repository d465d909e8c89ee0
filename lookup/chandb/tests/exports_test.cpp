// chandb as other modules see it: loaded by name into a machine of its own,
// with the area setup program played by a stand-in.
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "lookup/chandb/input_switch.h"

#include "platform/kernel/machine.h"
#include "tools/testing/library.h"
#include "tools/testing/temp_machine_root.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using tavisk::testing::Library;

const std::string SuiteKey = tavisk::setup::SuiteKey;
const std::string AreaSetupKey = SuiteKey + "\\AreaSetup";
const std::string TablePath = "C:\\Tavisk\\CHANNEL.SDB";

// Button stays 0, which is why records made here appear in the file as "0,3,...". Both captions
// get the same text; a test that needs them to differ changes Caption2 afterwards.
ChandbChannel channel(uint16_t Band, uint16_t Number, const char *Caption, uint16_t Functions = 3) {
  ChandbChannel C{};
  C.Version = CHANDB_RECORD_VERSION;
  C.Band = Band;
  C.Channel = Number;
  C.Functions = Functions;
  std::snprintf(C.Caption, sizeof C.Caption, "%s", Caption);
  std::snprintf(C.Caption2, sizeof C.Caption2, "%s", Caption);
  return C;
}

// Gives each test a machine of its own. A test writes the registry values and files it needs,
// calls load(), and then open() or the exports through CALL. Lib and Qualtab are empty until
// load(), so useRegion() and CALL must come after it.
class Chandb : public tavisk::testing::TempMachineRoot {
protected:
  // The machine set-up installs the capture component's input table; the
  // tests of the driver-settings path run on a model without one (bit 0 of
  // the model code clear). ChandbInputTable sets it again.
  void SetUp() override {
    TempMachineRoot::SetUp();
    // A failed ASSERT in the base set-up only returns from that function, so it has to be looked
    // for here before the registry is touched.
    if (HasFatalFailure())
      return;
    setDword(SuiteKey + "\\Pellum", "MODELCODE", 0);
  }
  // Libraries load after the machine is set up, and after a test's own
  // registry values when it asks for them late.
  void load() {
    // qualtab is loaded first and dropped last, so the region that useRegion() sets is there for
    // as long as chandb is loaded.
    Qualtab = std::make_unique<Library>("qualtab.dll");
    Lib = std::make_unique<Library>("chandb.dll");
    ASSERT_TRUE(Lib->loaded()) << Lib->loadError();
  }
  void TearDown() override {
    // Both libraries go before the machine they work on is taken down.
    Lib.reset();
    Qualtab.reset();
    TempMachineRoot::TearDown();
  }

  // A failed ASSERT in this helper ends the helper alone; the test is marked as failed but runs
  // on. The same holds for the other void helpers.
  void setString(const std::string &Key, const char *Name, const std::string &Value) {
    std::string Error;
    ASSERT_TRUE(tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, Key, Name, Value, &Error)) << Error;
  }
  void setDword(const std::string &Key, const char *Name, DWORD Value) {
    std::string Error;
    ASSERT_TRUE(tavisk::setup::setRegDword(HKEY_LOCAL_MACHINE, Key, Name, Value, &Error)) << Error;
  }
  std::string getString(const std::string &Key, const char *Name) {
    HKEY K;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, Key.c_str(), 0, KEY_READ, &K) != ERROR_SUCCESS)
      return "<no key>";
    char Buf[512];
    DWORD Size = sizeof Buf;
    LONG R = RegQueryValueEx(K, Name, nullptr, nullptr, reinterpret_cast<BYTE *>(Buf), &Size);
    RegCloseKey(K);
    return R == ERROR_SUCCESS ? std::string(Buf) : "<none>";
  }
  void writeFile(const std::string &Path, const std::string &Text) {
    HANDLE F = CreateFile(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(F, INVALID_HANDLE_VALUE) << Path;
    DWORD Written = 0;
    ASSERT_TRUE(WriteFile(F, Text.data(), DWORD(Text.size()), &Written, nullptr));
    CloseHandle(F);
  }
  // The bytes are returned as they are, so a comparison also checks the CR LF line ends.
  std::string readFile(const std::string &Path) {
    HANDLE F = CreateFile(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (F == INVALID_HANDLE_VALUE)
      return "<missing>";
    std::string Text;
    char Buf[4096];
    DWORD Got = 0;
    while (ReadFile(F, Buf, sizeof Buf, &Got, nullptr) && Got > 0)
      Text.append(Buf, Got);
    CloseHandle(F);
    return Text;
  }
  // A registered channel table with this text.
  void registerTable(const std::string &Text) {
    // Both steps are needed: CHANDB_Open finds the file only through the "ChannelDB" value.
    writeFile(TablePath, Text);
    setString(SuiteKey, "ChannelDB", TablePath);
  }
  void useRegion(int Region) {
    ASSERT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabSetCountryCode)(Region), 0);
  }
  // A failed open is recorded but does not stop the test, and the handle is then null. The caller
  // has to release it with CHANDB_Close or CHANDB_WriteClose.
  ChandbHandle open() {
    ChandbHandle H = nullptr;
    EXPECT_EQ(TAVISK_EXPORT_OF(*Lib, CHANDB_Open)(&H), 0);
    return H;
  }

  std::unique_ptr<Library> Qualtab;
  std::unique_ptr<Library> Lib;
};

#define CALL(Name) TAVISK_EXPORT_OF(*Lib, Name)

TEST_F(Chandb, OpenWithoutTableOrAreaSetupProgramFails) {
  // Set-up registers the area set-up program when the build has it.
  setString(AreaSetupKey, "ApplicationName", "");
  load();
  ChandbHandle H = nullptr;
  EXPECT_EQ(CALL(CHANDB_Open)(&H), CHANDB_E_NOT_SET_UP);
  // A failed open must leave the caller's handle as it was.
  EXPECT_EQ(H, nullptr);
  // With no program to run, no path is registered either, so a later open starts from the same
  // state.
  EXPECT_EQ(getString(SuiteKey, "ChannelDB"), "<none>");
  EXPECT_EQ(CALL(CHANDB_Open)(nullptr), CHANDB_E_ARGUMENT);

  // A program that is named but does not exist gives a different code from one that is not named
  // at all.
  setString(AreaSetupKey, "ApplicationName", "C:\\No\\areasetup.exe");
  EXPECT_EQ(CALL(CHANDB_Open)(&H), CHANDB_E_MISSING);
}

TEST_F(Chandb, OpenRunsTheAreaSetupProgramAndReadsWhatItMade) {
  load();
  // The value is set after load(), which shows that chandb looks the program up when a table is
  // opened and not when the library loads.
  setString(AreaSetupKey, "ApplicationName", tavisk::kernel::suitePathFromHostPath(AREASETUP_STANDIN));
  ChandbHandle H = open();
  ASSERT_NE(H, nullptr);
  // The handle points at data that starts with this tag. A pointer to other bytes is refused, as
  // the "wrong tag" case further down shows.
  EXPECT_EQ(std::memcmp(H, "ORVO", 4), 0);
  int Size = 0;
  EXPECT_EQ(CALL(CHANDB_GetChannelSize)(H, &Size), 0);
  EXPECT_EQ(Size, 3);
  EXPECT_EQ(getString(SuiteKey, "ChannelDB"), TablePath);
  EXPECT_EQ(CALL(CHANDB_Close)(H), 0);
}

TEST_F(Chandb, AreaSetupThatRegistersNothingLeavesThePathInTheMachinesInstallation) {
  load();
  setString(AreaSetupKey, "ApplicationName", tavisk::kernel::suitePathFromHostPath(AREASETUP_STANDIN));
  ::setenv("AREASETUP_STANDIN", "nothing", 1);
  ChandbHandle H = nullptr;
  EXPECT_EQ(CALL(CHANDB_Open)(&H), CHANDB_E_MISSING);
  // The open failed, yet the path it settled on has been registered.
  EXPECT_EQ(getString(SuiteKey, "ChannelDB"), installation().InstallFolder + "\\CHANNEL.SDB");

  // Without an installation folder: beside the database library, or, as
  // here where it is not loaded, beside the program.
  HKEY Suite;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, SuiteKey.c_str(), 0, KEY_ALL_ACCESS, &Suite), ERROR_SUCCESS);
  RegDeleteValue(Suite, "INSTALLEDPATH");
  // The first open registered this path, so it has to go too, or the second open would use it and
  // never work out a folder.
  RegDeleteValue(Suite, "ChannelDB");
  RegCloseKey(Suite);
  EXPECT_EQ(CALL(CHANDB_Open)(&H), CHANDB_E_MISSING);
  ::unsetenv("AREASETUP_STANDIN");
  char Program[MAX_PATH];
  // GetModuleFileName fills Program and returns the length, which then sets how many characters
  // the string takes.
  std::string Folder(Program, GetModuleFileName(nullptr, Program, MAX_PATH));
  // Cutting one past the last backslash keeps the backslash, so the file name can be appended
  // directly.
  Folder.resize(Folder.rfind('\\') + 1);
  EXPECT_EQ(getString(SuiteKey, "ChannelDB"), Folder + "CHANNEL.SDB");
}

// A path without a file and a file with an unsupported version have separate codes, so a caller
// can tell them apart.
TEST_F(Chandb, UnreadableTablesAreReported) {
  load();
  setString(SuiteKey, "ChannelDB", TablePath);
  ChandbHandle H = nullptr;
  EXPECT_EQ(CALL(CHANDB_Open)(&H), CHANDB_E_MISSING);
  registerTable("# version: 3\r\n1,3,0,0,2,A,A\r\n");
  EXPECT_EQ(CALL(CHANDB_Open)(&H), CHANDB_E_READ);
}

// The cursor goes 0 for A and 1 for B. Inserting X at 0 makes it 2, still on B, and the next step
// reaches C at 3. Removing X brings it back to 2, still on C, now the last of three entries, so
// the next step ends the enumeration at 3.
TEST_F(Chandb, EnumerationCursorFollowsInsertsAndRemoves) {
  registerTable("# version: 2\r\n1,3,0,0,2,A,A\r\n2,3,0,0,3,B,B\r\n3,3,0,0,4,C,C\r\n");
  load();
  ChandbHandle H = open();
  ChandbChannel E{};
  // CHANDB_GetNextChannel refuses a record without this version, even though it only fills the
  // record.
  E.Version = 1;
  auto First = CALL(CHANDB_GetFirstChannel);
  auto Next = CALL(CHANDB_GetNextChannel);
  ASSERT_EQ(First(H, &E), 0);
  EXPECT_STREQ(E.Caption, "A");
  ASSERT_EQ(Next(H, &E), 0);
  EXPECT_STREQ(E.Caption, "B");
  ChandbChannel X = channel(0, 9, "X");
  ASSERT_EQ(CALL(CHANDB_InsertChannelAt)(H, 0, &X), 0); // before the cursor: it moves on
  ASSERT_EQ(Next(H, &E), 0);
  EXPECT_STREQ(E.Caption, "C");
  ASSERT_EQ(CALL(CHANDB_RemoveChannelAt)(H, 0), 0); // before the cursor: it moves back
  EXPECT_EQ(Next(H, &E), CHANDB_E_RANGE);
  EXPECT_EQ(Next(H, &E), CHANDB_E_RANGE);
  EXPECT_STREQ(E.Caption, "C"); // left alone
  ASSERT_EQ(First(H, &E), 0);
  // Starting over works after the end was reached, and A is first again because X has gone.
  EXPECT_STREQ(E.Caption, "A");
  EXPECT_EQ(E.Button, 1);
  EXPECT_EQ(E.Channel, 2);
  CALL(CHANDB_Close)(H);
}

// The calls run in the order of the rows while the array is being built. The refused ones must
// leave the table alone, and the one that succeeds comes last, so it cannot disturb the others.
TEST_F(Chandb, IndexAndRecordChecksHaveTheirCodes) {
  registerTable("# version: 2\r\n1,3,0,0,2,A,A\r\n2,1,0,0,3,B,B\r\n");
  load();
  ChandbHandle H = open();
  ChandbChannel Good = channel(1, 5, "Five");
  ChandbChannel OldVersion = Good;
  OldVersion.Version = 2;
  ChandbChannel Out{};
  Out.Version = 1;
  // Only the leading bytes are wrong here; the pointer itself is readable, so the tag can be
  // compared.
  char NotAHandle[8] = "XXXX";
  struct Case {
    const char *What;
    ChandbResult Got;
    ChandbResult Want;
  } const Cases[] = {
      {"insert at count", CALL(CHANDB_InsertChannelAt)(H, 2, &Good), CHANDB_E_RANGE},
      {"insert below 0", CALL(CHANDB_InsertChannelAt)(H, -1, &Good), CHANDB_E_RANGE},
      {"set at count", CALL(CHANDB_SetChannelAt)(H, 2, &Good), CHANDB_E_SET_RANGE},
      {"get at count", CALL(CHANDB_GetChannelAt)(H, 2, &Out), CHANDB_E_RANGE},
      {"remove at count", CALL(CHANDB_RemoveChannelAt)(H, 2), CHANDB_E_RANGE},
      {"add version 2", CALL(CHANDB_AddChannel)(H, &OldVersion), CHANDB_E_ARGUMENT},
      {"set version 2", CALL(CHANDB_SetChannelAt)(H, 0, &OldVersion), CHANDB_E_ARGUMENT},
      {"add null", CALL(CHANDB_AddChannel)(H, nullptr), CHANDB_E_ARGUMENT},
      {"get into version 2", CALL(CHANDB_GetChannelAt)(H, 0, &OldVersion), CHANDB_E_ARGUMENT},
      {"null handle", CALL(CHANDB_GetChannelSize)(nullptr, nullptr), CHANDB_E_HANDLE},
      {"wrong tag", CALL(CHANDB_Close)(NotAHandle), CHANDB_E_HANDLE},
      {"set at 1", CALL(CHANDB_SetChannelAt)(H, 1, &Good), 0},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Got, C.Want) << C.What;
  int Count = -1;
  EXPECT_EQ(CALL(CHANDB_GetFuncONSize)(H, 3, &Count), 0);
  // The second entry had functions 1, so mask 3 would have given 1. The replacement has functions
  // 3, both bits now count 2 entries, and the answer is 2.
  EXPECT_EQ(Count, 2);
  ASSERT_EQ(CALL(CHANDB_GetChannelAt)(H, 1, &Out), 0);
  EXPECT_STREQ(Out.Caption, "Five");
  CALL(CHANDB_Close)(H);
}

// Three bad records go through add, insert and set, and each is refused before the table changes.
// The file compared below therefore holds just the old entry and the good one.
TEST_F(Chandb, WriteCloseWritesTheTableBackAndRefusesCaptionsThatWouldBreakIt) {
  registerTable("5,0,4,12,Old,Old two\r\n");
  load();
  ChandbHandle H = open();
  ChandbChannel Comma = channel(1, 7, "News, Weather");
  // Written unchecked, this caption would end its line and put a made-up channel on the next one.
  ChandbChannel Newline = channel(1, 7, "News\r\n1,3,0,0,99,Injected");
  ChandbChannel Good = channel(1, 7, "News");
  // The same text that is refused as first caption is accepted here, because the second caption is
  // the last field of its line.
  std::snprintf(Good.Caption2, sizeof Good.Caption2, "News, Weather");
  EXPECT_EQ(CALL(CHANDB_AddChannel)(H, &Comma), CHANDB_E_ARGUMENT);
  EXPECT_EQ(CALL(CHANDB_InsertChannelAt)(H, 0, &Newline), CHANDB_E_ARGUMENT);
  EXPECT_EQ(CALL(CHANDB_SetChannelAt)(H, 0, &Comma), CHANDB_E_ARGUMENT);
  EXPECT_EQ(CALL(CHANDB_AddChannel)(H, &Good), 0);
  ASSERT_EQ(CALL(CHANDB_WriteClose)(H), 0);

  // Version 1 read with functions 3, written as version 2 with the comment
  // line of the suite's resource library.
  EXPECT_EQ(readFile(TablePath),
            "# version: 2\r\n"
            "# Channels: button,functions,reserved,band,channel,caption,caption 2\r\n"
            "5,3,0,4,12,Old,Old two\r\n"
            "0,3,0,1,7,News,News, Weather\r\n");
  // CHANDB_WriteClose freed the old handle, so the table is opened anew. This also proves that the
  // written file can be read back with the comma still in place.
  H = open();
  ChandbChannel Out{};
  Out.Version = 1;
  ASSERT_EQ(CALL(CHANDB_GetChannelAt)(H, 1, &Out), 0);
  EXPECT_STREQ(Out.Caption2, "News, Weather");
  CALL(CHANDB_Close)(H);
}

// 126 lines plus 4 added records make 130 entries. Index 126 holds "Extra 0" and index 127 "Extra
// 1"; the last two records are not written, and the write still reports success.
TEST_F(Chandb, WriteCloseKeepsTheFirst128Entries) {
  std::string Text = "# version: 2\r\n";
  for (int I = 1; I <= 126; ++I)
    Text += "0,3,0,1," + std::to_string(I) + ",C" + std::to_string(I) + ",\r\n";
  registerTable(Text);
  load();
  ChandbHandle H = open();
  for (int I = 0; I < 4; ++I) {
    ChandbChannel Extra = channel(0, uint16_t(I + 2), ("Extra " + std::to_string(I)).c_str());
    ASSERT_EQ(CALL(CHANDB_AddChannel)(H, &Extra), 0);
  }
  ASSERT_EQ(CALL(CHANDB_WriteClose)(H), 0);
  H = open();
  int Size = 0;
  CALL(CHANDB_GetChannelSize)(H, &Size);
  EXPECT_EQ(Size, 128);
  ChandbChannel Last{};
  Last.Version = 1;
  CALL(CHANDB_GetChannelAt)(H, 127, &Last);
  EXPECT_STREQ(Last.Caption, "Extra 1");
  CALL(CHANDB_Close)(H);
}

// A pair that does not convert returns -10 but still sets the ID to 101, as region 1 with band 5
// shows. The ID is not held to the fixed channel range: region 81 gives 202 for cable channel 2,
// although its cable range is 13 to 35.
TEST_F(Chandb, ConversionsFollowTheCurrentRegion) {
  load();
  struct Case {
    int Region;
    uint16_t Channel, Band;
    ChandbResult Want;
    uint16_t Id;
  } const Cases[] = {
      {81, 13, 1, 0, 213},   {81, 13, 0, 0, 13},    {44, 5, 1, 0, 3005},  {1, 2, 0, 0, 2002},
      {1, 7, 3, 0, 1007},    {1, 0, 100, 0, 102},   {44, 0, 102, 0, 101}, {1, 3, 5, -10, 101},
      {81, 2, 1, 0, 202},    {1, 70, 0, -10, 101},
  };
  for (const Case &C : Cases) {
    // The region changes while chandb stays loaded, so a conversion has to ask for it on each call
    // and must not remember it.
    useRegion(C.Region);
    uint16_t Id = 0;
    EXPECT_EQ(CALL(CHANDB_CHANDBtoKavo)(C.Channel, C.Band, &Id), C.Want) << C.Region;
    EXPECT_EQ(Id, C.Id) << C.Region << " " << C.Band << "/" << C.Channel;
  }

  useRegion(81);
  uint16_t Channel = 0, Band = 9;
  EXPECT_EQ(CALL(CHANDB_KavotoCHANDB)(213, &Channel, &Band), 0);
  EXPECT_EQ(Channel, 13);
  EXPECT_EQ(Band, 1);
  EXPECT_EQ(CALL(CHANDB_KavotoCHANDB)(150, &Channel, &Band), CHANDB_E_NOT_CONVERTIBLE);
  // The outputs are set on failure too: the ID itself as the channel, and band 0.
  EXPECT_EQ(Channel, 150);
  EXPECT_EQ(Band, 0);
  // These questions answer 0 for yes and an error code for no, so the result must not be used as a
  // boolean.
  EXPECT_EQ(CALL(CHANDB_IsCableForKavo)(213), 0);
  EXPECT_EQ(CALL(CHANDB_IsAirForKavo)(213), CHANDB_E_NOT_CONVERTIBLE);
  useRegion(44);
  EXPECT_EQ(CALL(CHANDB_IsCableForKavo)(3005), 0);
  EXPECT_EQ(CALL(CHANDB_IsCableForKavo)(213), CHANDB_E_NOT_CONVERTIBLE);
  EXPECT_EQ(CALL(CHANDB_IsExInputForKavo)(101), 0);
  EXPECT_EQ(CALL(CHANDB_KavotoCHANDB)(101, &Channel, &Band), 0);
  // An external input has a band of its own, 100 to 102, in place of a channel number; ID 101
  // belongs to band 102.
  EXPECT_EQ(Band, 102);

  ChandbSourceCaps Front{1, 0, CHANDB_SOURCE_FRONT};
  ChandbSourceCaps Tuner{1, 0, CHANDB_SOURCE_TUNER};
  uint16_t Id = 0;
  EXPECT_EQ(CALL(CHANDB_ExInputtoKavo)(&Front, &Id), 0);
  EXPECT_EQ(Id, 103);
  // A tuner has no ID without a channel, so it is refused as an argument.
  EXPECT_EQ(CALL(CHANDB_ExInputtoKavo)(&Tuner, &Id), CHANDB_E_ARGUMENT);
}

TEST_F(Chandb, ChannelRangesComeFromTheRegionOrRegion1sAreaSettings) {
  load();
  uint16_t Lo = 9, Hi = 9;
  useRegion(81);
  EXPECT_EQ(CALL(CHANDB_GetChRange)(1, &Lo, &Hi), 0);
  EXPECT_EQ(Lo, 13);
  EXPECT_EQ(Hi, 35);
  useRegion(1);
  // Region 1 has no fixed range, and its area settings are not there yet.
  EXPECT_EQ(CALL(CHANDB_GetChRange)(1, &Lo, &Hi), CHANDB_E_NOT_CONVERTIBLE);
  setString(AreaSetupKey, "UsBroadcastType", "cable");
  setDword(AreaSetupKey, "FixedChNum", 125);
  setDword(AreaSetupKey, "FixedChBand", 1);
  EXPECT_EQ(CALL(CHANDB_GetChRange)(1, &Lo, &Hi), 0);
  EXPECT_EQ(Lo, 1);
  EXPECT_EQ(Hi, 125);
  // Band 0 is not the band in "FixedChBand", so the range is 0 to 0. That counts as success, and
  // callers have to look at the values.
  EXPECT_EQ(CALL(CHANDB_GetChRange)(0, &Lo, &Hi), 0);
  EXPECT_EQ(Hi, 0);
}

// In region 1 the IDs 2004 and 2104 are channel 4 of band 0 and of band 1, so the two table rows
// differ only by band. Full captions of channels come from the table; short ones are built from
// the resource library's formats.
TEST_F(Chandb, CaptionsOfChannelsAndInputs) {
  registerTable("# version: 2\r\n1,3,0,0,4,WABC,WABC\r\n2,3,0,1,4,Cable news,CN\r\n");
  setDword("Software\\Corvane Corporation\\Hollin\\VxD", "IO Support", 0x7);
  load();
  useRegion(1);
  char Buf[256] = "~";
  EXPECT_EQ(CALL(CHANDB_KavotoCaption)(2104, Buf, sizeof Buf), 0);
  EXPECT_STREQ(Buf, "Cable news");
  EXPECT_EQ(CALL(CHANDB_KavotoCaption)(102, Buf, sizeof Buf), 0);
  EXPECT_STREQ(Buf, "Video input (rear)");
  EXPECT_EQ(CALL(CHANDB_KavotoCaptionfromChannelSDB)(2005, Buf, sizeof Buf), 0);
  EXPECT_STREQ(Buf, ""); // no such entry
  // ID 5 belongs to no kind in region 1, which is an error, whereas a valid ID without an entry
  // gives success and an empty text.
  EXPECT_EQ(CALL(CHANDB_KavotoCaption)(5, Buf, sizeof Buf), CHANDB_E_NOT_CONVERTIBLE);
  // The length includes the terminating zero, so 3 leaves room for two characters.
  EXPECT_EQ(CALL(CHANDB_KavotoCaption)(2004, Buf, 3), 0);
  EXPECT_STREQ(Buf, "WA");

  struct Case {
    uint16_t Id;
    int Length;
    const char *Want;
  } const Cases[] = {
      {2004, 64, "Ch 4"}, {2004, 4, "Ch "},    {2104, 64, "Cable 4"},
      {102, 64, "Video 1"}, {103, 64, "Video 2"}, {101, 64, "DV"},
  };
  for (const Case &C : Cases) {
    char Short[64] = "~";
    EXPECT_EQ(CALL(CHANDB_KavotoShortCaption)(C.Id, Short, C.Length), 0) << C.Id;
    // At length 4 "Ch 4" loses its last character and becomes "Ch ", and the call still succeeds.
    EXPECT_STREQ(Short, C.Want) << C.Id;
  }
  // With the rear input alone there is no need to number it.
  setDword("Software\\Corvane Corporation\\Hollin\\VxD", "IO Support", 0x5);
  char Short[64] = "";
  EXPECT_EQ(CALL(CHANDB_KavotoShortCaption)(102, Short, sizeof Short), 0);
  EXPECT_STREQ(Short, "Video");

  // No resource library: no texts.
  HKEY Key;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, SuiteKey.c_str(), 0, KEY_ALL_ACCESS, &Key), ERROR_SUCCESS);
  RegDeleteValue(Key, "RESOURCEPATH");
  RegCloseKey(Key);
  // The same loaded chandb fails now, because each call looks up and loads the resource library
  // for itself.
  EXPECT_EQ(CALL(CHANDB_KavotoShortCaption)(2004, Short, sizeof Short), CHANDB_E_NOT_SET_UP);
}

// The settings bits are not the source kinds: 0x2 stands for kind 4 and 0x4 for kind 2, so "IO
// Support" 3 gives 1 + 4 = 5. "DV Support" is a text that adds 256; both "1" and "10" do so, and
// "0" does not.
TEST_F(Chandb, SourcesFromTheDriverSettings) {
  const std::string Driver = "Software\\Corvane Corporation\\Hollin\\VxD";
  load();
  struct Case {
    DWORD Io;
    const char *Dv;
    uint16_t Kinds;
  } const Cases[] = {{3, "0", 5}, {7, "0", 7}, {4, "1", 2 | 256}, {0, "10", 256}};
  for (const Case &C : Cases) {
    setDword(Driver, "IO Support", C.Io);
    setString(Driver, "DV Support", C.Dv);
    ChandbSourceCaps Caps{1, 0, 0};
    EXPECT_EQ(CALL(CHANDB_GetSourceCaps)(0, &Caps), 0);
    EXPECT_EQ(Caps.SourceKinds, C.Kinds) << C.Io << " " << C.Dv;
  }
  HKEY Key;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, Driver.c_str(), 0, KEY_ALL_ACCESS, &Key), ERROR_SUCCESS);
  RegDeleteValue(Key, "DV Support");
  RegCloseKey(Key);
  ChandbSourceCaps Caps{1, 0, 0};
  // Without "DV Support" there is no answer at all, even though "IO Support" is still present.
  EXPECT_EQ(CALL(CHANDB_GetSourceCaps)(0, &Caps), CHANDB_E_NOT_SET_UP);

  char Buf[64] = "~";
  // This asks for colour standard 1, which is refused here, and the next record for a kind that is
  // none of the known ones. Both give CHANDB_E_RANGE.
  ChandbSourceCaps Pal{1, 1, CHANDB_SOURCE_REAR};
  ChandbSourceCaps Unknown{1, 0, 8};
  ChandbSourceCaps Tuner{1, 0, CHANDB_SOURCE_TUNER};
  EXPECT_EQ(CALL(CHANDB_GetSourceCaption)(0, &Pal, Buf, sizeof Buf), CHANDB_E_RANGE);
  // The refusal empties the buffer, so the old "~" must be gone.
  EXPECT_STREQ(Buf, "");
  EXPECT_EQ(CALL(CHANDB_GetSourceCaption)(0, &Unknown, Buf, sizeof Buf), CHANDB_E_RANGE);
  EXPECT_EQ(CALL(CHANDB_GetSourceCaption)(0, &Tuner, Buf, sizeof Buf), 0);
  EXPECT_STREQ(Buf, "TV tuner");
  uint16_t Index = 0;
  // This model has no input table to look an index up in.
  EXPECT_EQ(CALL(CHANDB_KavotoInputIndex)(102, &Index), CHANDB_E_NOT_SET_UP);
}

// A model whose capture component registers its inputs.
class ChandbInputTable : public Chandb {
protected:
  void SetUp() override {
    Chandb::SetUp();
    // This has to follow the base set-up, which clears the model code.
    setDword(SuiteKey + "\\Pellum", "MODELCODE", 1);
    const std::string Inputs = SuiteKey + "\\Capgraph";
    setDword(Inputs, "Input Num", 4);
    struct Input {
      DWORD Type, Channel;
      const char *Disp;
    } const List[] = {
        {0x1, 0, "Tuner"}, {0x1000, 102, "Composite"}, {0x10, 104, "S-Video"}, {0x2000, 103, "Front"}};
    for (size_t I = 0; I < std::size(List); ++I) {
      // The numbers in the subkey names have to run from 0 without a gap and match "Input Num",
      // because an input is found by its index.
      std::string Key = Inputs + "\\Input" + std::to_string(I);
      setDword(Key, "Type", List[I].Type);
      setDword(Key, "Band", 0);
      setDword(Key, "Channel", List[I].Channel);
      setString(Key, "Application Disp", List[I].Disp);
    }
    // Loading comes last, so all the inputs are in place before a test makes its first call.
    load();
    useRegion(44);
  }
};

TEST_F(ChandbInputTable, SourcesAndCaptionsComeFromTheInputs) {
  ChandbSourceCaps Caps{1, 0, 0};
  EXPECT_EQ(CALL(CHANDB_GetSourceCaps)(0, &Caps), 0);
  // Types 0x1, 0x1000 and 0x2000 give kinds 1, 2 and 4. The input of type 0x10 has no source kind
  // and adds nothing.
  EXPECT_EQ(Caps.SourceKinds, 1 | 2 | 4);
  EXPECT_EQ(Caps.ColorStandard, 1); // region 44 is PAL

  struct Case {
    uint16_t Kind;
    const char *Want;
  } const Cases[] = {{CHANDB_SOURCE_FRONT, "Front"}, {CHANDB_SOURCE_REAR, "Composite"},
                     {CHANDB_SOURCE_DIGITAL, "~"}};
  for (const Case &C : Cases) {
    char Buf[64] = "~";
    ChandbSourceCaps Source{1, 0, C.Kind};
    // The record carries colour standard 0 although this region reports 1, and it is still
    // accepted: a model with an input table does not compare it. A kind without an input also
    // returns 0 and leaves the "~" in the buffer.
    EXPECT_EQ(CALL(CHANDB_GetSourceCaption)(0, &Source, Buf, sizeof Buf), 0);
    EXPECT_STREQ(Buf, C.Want) << C.Kind;
  }
}

// An external ID is matched with the "Channel" value of an input, so 103 finds index 3. A
// broadcast or cable ID goes to the tuner input whatever its number. An ID without an input, such
// as 101, gives CHANDB_E_NOT_SET_UP.
TEST_F(ChandbInputTable, InputsAndIdsMapBothWays) {
  uint16_t Index = 99, Id = 0;
  int Type = 0;
  EXPECT_EQ(CALL(CHANDB_KavotoInputIndex)(3005, &Index), 0); // a cable channel: the tuner
  EXPECT_EQ(Index, 0);
  EXPECT_EQ(CALL(CHANDB_KavotoInputIndex)(103, &Index), 0);
  EXPECT_EQ(Index, 3);
  EXPECT_EQ(CALL(CHANDB_KavotoInputIndex)(101, &Index), CHANDB_E_NOT_SET_UP);
  EXPECT_EQ(CALL(CHANDB_KavotoInputType)(5, &Type), 0);
  EXPECT_EQ(Type, 1);
  EXPECT_EQ(CALL(CHANDB_KavotoInputType)(104, &Type), 0);
  EXPECT_EQ(Type, 0x10);
  // Input 0 is the tuner, which stands for many channels and so has no single ID.
  EXPECT_EQ(CALL(CHANDB_InputIndextoKavo)(0, &Id), CHANDB_E_ARGUMENT);
  EXPECT_EQ(CALL(CHANDB_InputIndextoKavo)(1, &Id), 0);
  EXPECT_EQ(Id, 102);
  // Index 4 equals the number of inputs and is one past the last.
  EXPECT_EQ(CALL(CHANDB_InputIndextoKavo)(4, &Id), CHANDB_E_NOT_SET_UP);
  EXPECT_EQ(CALL(CHANDB_InputTypetoKavo)(1, &Id), 0);
  // Asked by type, the tuner does give an ID, the first channel of region 44.
  EXPECT_EQ(Id, 1);
  EXPECT_EQ(CALL(CHANDB_InputTypetoKavo)(0x2000, &Id), 0);
  EXPECT_EQ(Id, 103);
  EXPECT_EQ(CALL(CHANDB_InputTypetoKavo)(0x8, &Id), CHANDB_E_NOT_SET_UP);
}

// The capture maker's input-switch object, played by a class registered in
// the test's process: it answers Flags with Result and counts the calls.
class FakeInputSwitch final : public tavisk::com::UnknownBase, public IQvxInputSwitch {
public:
  explicit FakeInputSwitch(IUnknown *Outer) : UnknownBase(Outer) {}
  TAVISK_DELEGATING_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    // Only the input-switch interface is answered here; any other request goes to the base class.
    if (Iid == IID_IQvxInputSwitch)
      return getInterface(static_cast<IQvxInputSwitch *>(this), Object);
    return UnknownBase::NonDelegatingQueryInterface(Iid, Object);
  }
  // The two unused methods fail, so a call that lands in the wrong place of the method table would
  // show up in the test.
  HRESULT STDMETHODCALLTYPE UnusedSlot1() override { return E_UNEXPECTED; }
  HRESULT STDMETHODCALLTYPE UnusedSlot2() override { return E_UNEXPECTED; }
  HRESULT STDMETHODCALLTYPE GetPhysicalConnectorCaps(DWORD *Flags) override {
    ++Calls;
    *Flags = Answer;
    return Result;
  }
  // These are static because chandb creates the object through the class factory, and the test
  // never holds a pointer to it.
  static inline DWORD Answer = 0;
  static inline HRESULT Result = S_OK;
  static inline int Calls = 0;
};

TEST_F(Chandb, HardwareEightAsksTheInputSwitchObject) {
  std::string ModelFile = installation().InstallFolder + "\\qualtab.mdi";
  // The hardware code comes from this model file, which is written before the libraries are
  // loaded.
  ASSERT_TRUE(WritePrivateProfileString("HW", "Hardware", "8", ModelFile.c_str()));
  load();
  ChandbSourceCaps Caps{1, 0, 0};
  // Not registered on this machine.
  EXPECT_EQ(CALL(CHANDB_GetSourceCaps)(0, &Caps), CHANDB_E_START);

  auto *Factory = new tavisk::com::ClassFactory(tavisk::com::createInstance<FakeInputSwitch>, false);
  DWORD Cookie = 0;
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  ASSERT_EQ(CoRegisterClassObject(CLSID_QvxInputSwitch, Factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &Cookie),
            S_OK);
  // The registration holds its own reference to the factory, so the test gives up the one it got
  // from new.
  Factory->Release();

  FakeInputSwitch::Result = E_FAIL;
  // The object was created but its call failed, which has a code different from an object that
  // cannot be started.
  EXPECT_EQ(CALL(CHANDB_GetSourceCaps)(0, &Caps), CHANDB_E_INPUT_SWITCH);
  // No connector: the answer is not kept.
  FakeInputSwitch::Result = S_OK;
  FakeInputSwitch::Answer = 0;
  // This second call reaching the object shows that the failure before it was not remembered.
  EXPECT_EQ(CALL(CHANDB_GetSourceCaps)(0, &Caps), 0);
  EXPECT_EQ(Caps.SourceKinds, 0);
  FakeInputSwitch::Answer = QvxConnectorTuner | QvxConnectorRear | QvxConnectorDigital;
  EXPECT_EQ(CALL(CHANDB_GetSourceCaps)(0, &Caps), 0);
  // The connector flags are translated and not copied: the digital connector is 0x8, while the
  // digital source kind is 256.
  EXPECT_EQ(Caps.SourceKinds, CHANDB_SOURCE_TUNER | CHANDB_SOURCE_REAR | CHANDB_SOURCE_DIGITAL);
  // One failure, one empty answer and one real answer make three calls.
  EXPECT_EQ(FakeInputSwitch::Calls, 3);

  // Kept for the process: later calls do not ask again, even when the
  // object has gone.
  ASSERT_EQ(CoRevokeClassObject(Cookie), S_OK);
  // Clearing the field makes sure that the kinds compared below were filled in by the next call.
  Caps.SourceKinds = 0;
  EXPECT_EQ(CALL(CHANDB_GetSourceCaps)(0, &Caps), 0);
  EXPECT_EQ(Caps.SourceKinds, CHANDB_SOURCE_TUNER | CHANDB_SOURCE_REAR | CHANDB_SOURCE_DIGITAL);
  EXPECT_EQ(FakeInputSwitch::Calls, 3);
  // The factory and each input switch must be gone before COM is closed, so a reference that
  // chandb forgot to release would show here.
  EXPECT_EQ(tavisk::com::liveObjects(), 0);
  CoUninitialize();
}

} // namespace
