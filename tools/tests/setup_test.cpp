// Machine set-up, on temporary machine roots.
#include "tools/setup/setup.h"

#include "tools/testing/temp_machine_root.h"

#include <string>

namespace {

std::string regString(const std::string &Key, const char *Name) {
  HKEY K;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, Key.c_str(), 0, KEY_READ, &K) != ERROR_SUCCESS)
    return "<no key>";
  char Buf[512];
  DWORD Size = sizeof Buf, Type = 0;
  LONG R = RegQueryValueEx(K, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Buf), &Size);
  RegCloseKey(K);
  if (R != ERROR_SUCCESS)
    return "<none>";
  // The prefix keeps the type visible: a number 0 reads as "dword 0", while a string holding 0
  // reads as "0".
  return Type == REG_DWORD ? "dword " + std::to_string(*reinterpret_cast<DWORD *>(Buf)) : Buf;
}

// True just for a path that exists and is not a folder.
bool isFile(const std::string &Path) {
  DWORD A = GetFileAttributes(Path.c_str());
  return A != INVALID_FILE_ATTRIBUTES && !(A & FILE_ATTRIBUTE_DIRECTORY);
}

class MachineSetup : public tavisk::testing::TempMachineRoot {};

// Checks what the fixture's SetUp has already done; the test itself makes no set-up call.
TEST_F(MachineSetup, InstallsDrivesValuesAndDataFiles) {
  const tavisk::setup::Installation &Where = installation();
  EXPECT_EQ(GetDriveType("C:\\"), UINT(DRIVE_FIXED));
  EXPECT_NE(GetDriveType("Z:\\"), UINT(DRIVE_NO_ROOT_DIR));

  const std::string Suite = tavisk::setup::SuiteKey;
  struct Case {
    std::string Key;
    const char *Name;
    std::string Want;
  } const Cases[] = {
      {Suite, "INSTALLEDPATH", Where.InstallFolder},
      {Suite, "RESOURCEPATH", Where.ProgramFolder + "\\tavres.dll"},
      {Suite, "VAULTDBPath", Where.DataFolder},
      {Suite, "ChannelDB", "<none>"}, // the area set-up's to decide
      {Suite, "zqrpath", Where.ProgramFolder + "\\tvdeck"},
      {Suite + "\\Pellum", "MODELCODE", "dword 1"},
      {"Software\\Corvane Corporation\\Hollin\\VxD", "IO Support", "dword 7"},
      {Suite + "\\CAPGRAPH", "TVTuner", "Tavisk Analog TV Tuner"},
      {Suite + "\\CAPGRAPH", "Audio Capture", "Tavisk Capture Audio"},
      {Suite + "\\CAPGRAPH", "MAX Recording Time", "dword 43200"},
      {Suite + "\\CAPGRAPH", "Input Num", "dword 4"},
      {Suite + "\\CAPGRAPH\\Input0", "Crossbar Video Name", "<none>"},
      {Suite + "\\CAPGRAPH\\Input0", "Crossbar Audio Name", ""},
      {Suite + "\\CAPGRAPH\\Input2", "Crossbar SVideo Name", "Video SVideo In"},
      {Suite + "\\CAPGRAPH\\Input3", "Type", "dword 8192"},
      {Suite + "\\CAPGRAPH\\Input3", "Channel", "dword 103"},
      {"Software\\Corvane Corporation\\Hollin\\VxD", "DV Support", "0"},
  };
  // EXPECT lets the loop go on after a mismatch, so one run names each wrong value.
  for (const Case &C : Cases)
    EXPECT_EQ(regString(C.Key, C.Name), C.Want) << C.Name;

  for (const char *File : {"qualtab.tqi", "qualtab.mdi", "qualtab.str"})
    EXPECT_TRUE(isFile(Where.InstallFolder + "\\" + File)) << File;
  // The resource library that RESOURCEPATH names loads and has its texts.
  HMODULE Resources = LoadLibrary((Where.ProgramFolder + "\\tavres.dll").c_str());
  // An assertion, because the texts below can't be read without the library.
  ASSERT_NE(Resources, nullptr);
  char Text[64] = "";
  EXPECT_GT(LoadString(Resources, 20211, Text, sizeof Text), 0);
  FreeLibrary(Resources);
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so without the first
  // test a missing folder would pass as a folder.
  DWORD A = GetFileAttributes(Where.DataFolder.c_str());
  EXPECT_TRUE(A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY));

  // The COM servers registered themselves: the filter graph's class names
  // its module in the program folder.
  HKEY Server;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID\\{E436EBB3-524F-11CE-9F53-0020AF0BA770}\\InprocServer32", 0,
                         KEY_READ, &Server),
            ERROR_SUCCESS);
  char Path[512];
  DWORD Size = sizeof Path;
  // A null value name reads the key's default value, which is where COM keeps the path of an
  // in-process server.
  ASSERT_EQ(RegQueryValueEx(Server, nullptr, nullptr, nullptr, reinterpret_cast<BYTE *>(Path), &Size), ERROR_SUCCESS);
  RegCloseKey(Server);
  EXPECT_EQ(std::string(Path), Where.ProgramFolder + "\\dshowgraph.so");
}

// The fixture's SetUp was the first run; the setUpMachine call below is the second, on a machine
// whose files and registry have been changed in between.
TEST_F(MachineSetup, RunningAgainUpdatesAndKeepsTheUsersChoices) {
  const tavisk::setup::Installation &Where = installation();
  std::string Model = Where.InstallFolder + "\\qualtab.mdi";
  std::string Captions = Where.InstallFolder + "\\qualtab.str";
  // The two edits are expected to fare differently: the region number in qualtab.mdi counts as a
  // choice and survives as 44, while the number in qualtab.str belongs to the installation and
  // goes from 0 back to 5.
  ASSERT_TRUE(WritePrivateProfileString("Locale", "RegionNo", "44", Model.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("Region", "num", "0", Captions.c_str()));
  std::string Error;
  // ChannelDB is absent after a first set-up, so this checks that a value added later is left
  // alone. The recording time below existed, as 43200, and must stay at the changed 3600.
  ASSERT_TRUE(tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, tavisk::setup::SuiteKey, "ChannelDB",
                                          "C:\\Tavisk\\CHANNEL.SDB", &Error));
  ASSERT_TRUE(tavisk::setup::setRegDword(HKEY_LOCAL_MACHINE, std::string(tavisk::setup::SuiteKey) + "\\CAPGRAPH",
                                         "MAX Recording Time", 3600, &Error));

  ASSERT_TRUE(tavisk::setup::setUpMachine(Where, &Error)) << Error;
  EXPECT_EQ(GetPrivateProfileInt("Locale", "RegionNo", 0, Model.c_str()), 44u);
  EXPECT_EQ(GetPrivateProfileInt("Region", "num", 0, Captions.c_str()), 5u); // installation data renewed
  EXPECT_EQ(regString(tavisk::setup::SuiteKey, "ChannelDB"), "C:\\Tavisk\\CHANNEL.SDB");
  EXPECT_EQ(regString(std::string(tavisk::setup::SuiteKey) + "\\CAPGRAPH", "MAX Recording Time"), "dword 3600");
}

// A machine set up as another model: the model file names its region and
// hardware code, the card is of the decoder-chip variant for code 3 and
// its stations are on the region's channels.
TEST_F(MachineSetup, AModelOfItsOwnSetsTheRegionTheHardwareAndTheCard) {
  // A copy, since installation() is read-only and each set-up below needs its own model fields.
  tavisk::setup::Installation Where = installation();
  const std::string Model = Where.InstallFolder + "\\qualtab.mdi";
  const std::string Card = "Software\\Tavisk Platform\\TV Cards\\0";
  // The starting point: without a chosen model the card is variant 0, so the 3 seen later must
  // come from the second set-up.
  EXPECT_EQ(regString(Card, "Variant"), "dword 0");
  Where.ModelHardware = 3;
  Where.ModelRegion = 81;
  std::string Error;
  ASSERT_TRUE(tavisk::setup::setUpMachine(Where, &Error)) << Error;
  EXPECT_EQ(GetPrivateProfileInt("Locale", "RegionNo", 0, Model.c_str()), 81u);
  EXPECT_EQ(GetPrivateProfileInt("HW", "Hardware", 0, Model.c_str()), 3u);
  EXPECT_EQ(regString(Card, "Variant"), "dword 3");

  // Code 5 has the plain card; the region stays the machine's.
  Where.ModelHardware = 5;
  // 0 means no choice of region, so the 81 written by the previous set-up has to remain. The
  // variant, in contrast, must go from 3 back to 0, which shows that it follows the hardware code
  // on each run.
  Where.ModelRegion = 0;
  ASSERT_TRUE(tavisk::setup::setUpMachine(Where, &Error)) << Error;
  EXPECT_EQ(GetPrivateProfileInt("Locale", "RegionNo", 0, Model.c_str()), 81u);
  EXPECT_EQ(GetPrivateProfileInt("HW", "Hardware", 0, Model.c_str()), 5u);
  EXPECT_EQ(regString(Card, "Variant"), "dword 0");
}

// SetUp has succeeded with the real program folder, so the failure here comes from the changed
// path alone.
TEST_F(MachineSetup, AMissingProgramFolderIsReportedByComponent) {
  tavisk::setup::Installation Where = installation();
  Where.ProgramFolder = "C:\\Nowhere";
  std::string Error;
  EXPECT_FALSE(tavisk::setup::setUpMachine(Where, &Error));
  // rfind with position 0 can match only at the start, so this tests a prefix: the component, the
  // failed action and the source path are fixed, and whatever follows them is free.
  EXPECT_EQ(Error.rfind("qualtab: cannot copy C:\\Nowhere\\qualtab.tqi", 0), 0u) << Error;
}

} // namespace
