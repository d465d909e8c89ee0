// The flags of the target set-up from registry fixtures, one row per machine.
#include "irremote/target_setup.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace irremote;

// A registry value to be written before a test runs. Text decides the type: when it is set, Number
// is ignored. With both Name and Text null, only the key itself is created.
struct TargetRegValue {
  HKEY Root;
  const char *Key;
  const char *Name; // null: the default value
  const char *Text; // null: a DWORD
  DWORD Number = 0;
};

// An ASSERT ends only this helper, so after a failed create the calling test is marked failed but
// still runs on.
void writeTargetRegValue(const TargetRegValue &V) {
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(V.Root, V.Key, 0, nullptr, 0, KEY_WRITE, nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  // The size of a REG_SZ counts its terminating null, hence the + 1. When Text and Name are both
  // null neither branch runs and the key stays empty, which is how PowerDvdKeyWithoutPath gets a
  // key with no exePath.
  if (V.Text)
    RegSetValueExA(Key, V.Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(V.Text),
                   static_cast<DWORD>(strlen(V.Text) + 1));
  else if (V.Name)
    RegSetValueExA(Key, V.Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&V.Number),
                   sizeof V.Number);
  RegCloseKey(Key);
}

// Windows ignores case in key names, so software and SOFTWARE lead to the same place. The space
// does count: OrvoQuill and Orvo Quill are two separate keys.
constexpr const char *HubsvcKeyT = "Software\\Corvane Corporation\\OrvoQuill\\Hubsvc";
constexpr const char *OwnDvdKeyT = "software\\Corvane Corporation\\Pixgrove\\DVD";
constexpr const char *PowerDvdKeyT = "SOFTWARE\\CyberLink\\PowerDVD";
// An App Paths key holds the program's path in its default value, so the rows for WinDVD leave
// Name null.
constexpr const char *WinDvdKeyT = "software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WinDVD.exe";
constexpr const char *DriverKeyT = "software\\Corvane Corporation\\Tavisk\\irremote";
constexpr const char *PanelkitKeyT = "Software\\Corvane Corporation\\Orvo Quill\\Panelkit";
constexpr const char *ProfileKeyT = "Software\\Corvane Corporation\\Tavisk\\irremote\\Setting";
const HKEY HKLM_ = HKEY_LOCAL_MACHINE;
const HKEY HKCU_ = HKEY_CURRENT_USER;

// Rows fill these fields by position. Two flags swapped in a row still compile, so a new flag must
// go in at the same place here and in each row.
struct TargetSetupCase {
  const char *Name;
  std::vector<TargetRegValue> Values;
  int Country;
  bool OutsideSession;
  // Expected: hubsvc, dvd, other maker, WinDVD table, actions off,
  // simulate, map file, panelkit, enable, published.
  bool Hubsvc, Dvd, Other, WinDvd, ActionsOff, Simulate, MapFile, Panelkit, EnableUsbIr, Published;
};

// In PowerDvdWithWindowName the PowerDVD path and window name together give Dvd and Other, and
// WinDvd stays false although WinDVD is registered too. ActionsOff is the opposite of Dvd except
// in MediaServer, where both are true. A profile value overrides what the machine implies: country
// 1 turns Simulate on, and SimulateRmVdx3u = 0 turns it off again.
const std::vector<TargetSetupCase> TargetSetupCases = {
    {"NothingInstalled", {}, 0, false,
     false, false, false, false, true, false, false, false, true, false},
    {"OwnDvdPlayer", {{HKLM_, OwnDvdKeyT, "InstalledPath", "C:\\Dvd\\dvd.exe"}}, 0, false,
     false, true, false, false, false, false, false, false, true, false},
    {"PowerDvdWithWindowName",
     {{HKLM_, PowerDvdKeyT, "exePath", "C:\\P\\PowerDVD.exe"},
      {HKLM_, DriverKeyT, "OtherMakerDVDPlayerWindowName", "PowerDVD"},
      {HKLM_, WinDvdKeyT, nullptr, "C:\\W\\WinDVD.exe"}},
     0, false,
     false, true, true, false, false, false, false, false, true, false},
    // Without the window values the other maker's player is not used; the
    // WinDVD table is in force anyway.
    {"WinDvdOnlyWithoutWindowValues",
     {{HKLM_, WinDvdKeyT, nullptr, "C:\\W\\WinDVD.exe"},
      {HKLM_, OwnDvdKeyT, "InstalledPath", "C:\\Dvd\\dvd.exe"}},
     0, false,
     false, true, false, true, false, false, false, false, true, false},
    // A PowerDVD key without its path does not fall back to WinDVD.
    {"PowerDvdKeyWithoutPath",
     {{HKLM_, PowerDvdKeyT, nullptr, nullptr},
      {HKLM_, WinDvdKeyT, nullptr, "C:\\W\\WinDVD.exe"},
      {HKLM_, DriverKeyT, "OtherMakerDVDPlayerWindowName", "WinDVD"}},
     0, false,
     false, false, false, false, true, false, false, false, true, false},
    {"MediaServer",
     {{HKLM_, HubsvcKeyT, "InstalledPath", "C:\\Hub"},
      {HKLM_, OwnDvdKeyT, "InstalledPath", "C:\\Dvd\\dvd.exe"}},
     0, false,
     true, true, false, false, true, false, false, false, false, false},
    {"MediaServerProfileEnables",
     {{HKLM_, HubsvcKeyT, "InstalledPath", "C:\\Hub"}, {HKCU_, ProfileKeyT, "EnableUsbIr", nullptr, 1}},
     0, false,
     true, false, false, false, true, false, false, false, true, false},
    {"CountryOneSimulates", {}, 1, false,
     false, false, false, false, true, true, false, false, true, false},
    {"CountryOneProfileSaysNo", {{HKCU_, ProfileKeyT, "SimulateRmVdx3u", nullptr, 0}}, 1, false,
     false, false, false, false, true, false, false, false, true, false},
    {"PanelkitAsksForHandle", {{HKLM_, PanelkitKeyT, "IrremoteHWNDMapFile", "IrMap"}}, 0, false,
     false, false, false, false, true, false, true, true, false, true},
    {"PanelkitOutsideSuiteSession", {{HKLM_, PanelkitKeyT, "IrremoteHWNDMapFile", "IrMap"}}, 0, true,
     false, false, false, false, true, false, true, true, false, false},
    {"PanelkitEmptyMapName", {{HKLM_, PanelkitKeyT, "IrremoteHWNDMapFile", ""}}, 0, false,
     false, false, false, false, true, false, true, false, true, true},
};

// gtest builds a new fixture for each row, so Root exists before the row's values are written and
// is destroyed after the row. NothingInstalled depends on earlier rows leaving no values behind.
class TargetSetupTable : public ::testing::TestWithParam<TargetSetupCase> {
protected:
  tavisk::kernel::test::TempRoot Root{"irremote-targets"};
};

TEST_P(TargetSetupTable, FlagsFollowTheRegistry) {
  const TargetSetupCase &C = GetParam();
  for (const auto &V : C.Values)
    writeTargetRegValue(V);
  IrremoteLog Log;
  std::vector<std::string> List;
  bool Published = false;
  TargetSetupInput In;
  In.CountryCode = C.Country;
  In.OutsideSuiteSession = C.OutsideSession;
  In.ListLine = [&](const std::string &L) { List.push_back(L); };
  In.PublishWindowHandle = [&] { Published = true; };
  const TargetFlags F = targetSetup(In, Log);
  EXPECT_EQ(F.HubsvcInstalled, C.Hubsvc);
  EXPECT_EQ(F.DvdAvailable, C.Dvd);
  EXPECT_EQ(F.UseOtherMakerDvdPlayer, C.Other);
  EXPECT_EQ(F.UseWinDvdKeyTable, C.WinDvd);
  EXPECT_EQ(F.DvdActionsOff, C.ActionsOff);
  EXPECT_EQ(F.SimulateRmVdx3u, C.Simulate);
  // These two have no column because no row writes their profile values: they are expected true by
  // default. TargetSetupDetail sets both to 0 and expects false.
  EXPECT_TRUE(F.AllowCatVtr);
  EXPECT_TRUE(F.KeepDevice);
  EXPECT_EQ(F.PanelkitMapFile, C.MapFile);
  EXPECT_EQ(F.PanelkitPresent, C.Panelkit);
  EXPECT_EQ(F.EnableUsbIr, C.EnableUsbIr);
  EXPECT_EQ(Published, C.Published);
  EXPECT_EQ(List.size(), C.WinDvd ? 1u : 0u);
  EXPECT_EQ(Log.lines().size(), C.Other ? 3u : 0u); // no class: three lines
}

// The row's Name becomes the end of the test's name, as in
// Machines/TargetSetupTable.FlagsFollowTheRegistry/MediaServer. gtest accepts only letters, digits
// and underscores there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(Machines, TargetSetupTable, ::testing::ValuesIn(TargetSetupCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST(TargetSetupDetail, OtherMakerPlayerWindowAndLogLines) {
  // A plain TEST has no fixture, so the root is made here, ahead of the first registry write.
  tavisk::kernel::test::TempRoot Root{"irremote-targets"};
  writeTargetRegValue({HKLM_, PowerDvdKeyT, "exePath", "C:\\P\\PowerDVD.exe"});
  writeTargetRegValue({HKLM_, DriverKeyT, "OtherMakerDVDPlayerWindowName", "PowerDVD"});
  writeTargetRegValue({HKLM_, DriverKeyT, "OtherMakerDVDPlayerWindowClass", "PDvdClass"});
  writeTargetRegValue({HKCU_, ProfileKeyT, "AllowCatVtr", nullptr, 0});
  writeTargetRegValue({HKCU_, ProfileKeyT, "KeepDevice", nullptr, 0});
  IrremoteLog Log;
  const TargetFlags F = targetSetup({}, Log);
  EXPECT_EQ(F.OtherMakerDvdPath, "C:\\P\\PowerDVD.exe");
  EXPECT_EQ(F.OtherMakerDvdWindowName, "PowerDVD");
  EXPECT_EQ(F.OtherMakerDvdWindowClass, "PDvdClass");
  EXPECT_FALSE(F.AllowCatVtr);
  EXPECT_FALSE(F.KeepDevice);
  // A wrong count has to stop the test, because the loop below indexes four lines.
  ASSERT_EQ(Log.lines().size(), 4u);
  const char *Want[] = {"他社製DVD Playerを使います", "C:\\P\\PowerDVD.exe", "PowerDVD", "PDvdClass"};
  for (size_t I = 0; I < 4; ++I)
    EXPECT_NE(Log.lines()[I].find(Want[I]), std::string::npos) << Log.lines()[I];
}

} // namespace
