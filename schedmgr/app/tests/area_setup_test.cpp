// The channel table check and the area setup launch, with the stand-in of
// the area setup program as a real process.
#include "schedmgr/app/area_setup.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing.h"
#include "tools/testing/temp_machine_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace schedmgr::test {
namespace {

constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";
constexpr const char *AreaSetupKey = "Software\\Corvane Corporation\\Tavisk\\AreaSetup";

class AreaSetupTest : public tavisk::testing::TempMachineRoot {
protected:
  // RegCreateKeyEx opens the key or makes it, so a test can call this whether or not the key
  // exists yet.
  void setString(const char *SubKey, const char *Name, const std::string &Value) {
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, SubKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    // The size counts the closing NUL, which belongs to REG_SZ data: "C:\\Area" is 7 characters
    // and is stored as 8 bytes.
    RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()), DWORD(Value.size() + 1));
    RegCloseKey(Key);
  }
  // An absent key or value is accepted silently, so a test reaches the "not set" state whatever
  // the machine root started with.
  void deleteValue(const char *SubKey, const char *Name) {
    HKEY Key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, SubKey, 0, KEY_ALL_ACCESS, &Key) == ERROR_SUCCESS) {
      RegDeleteValue(Key, Name);
      RegCloseKey(Key);
    }
  }
  std::string standIn() { return tavisk::kernel::suitePathFromHostPath(AREASETUP_STANDIN); }
};

TEST_F(AreaSetupTest, AMissingTableRunsTheProgramAndWaitsForIt) {
  deleteValue(SuiteKey, "ChannelDB");
  EXPECT_EQ(ChannelTableExists(), 0);
  setString(AreaSetupKey, "ApplicationName", standIn());
  EXPECT_EQ(EnsureChannelTable(), 1);
  // It was waited for: the table it makes is there now.
  EXPECT_EQ(ChannelTableExists(), 1);
  // The answer drops from 1 to 0 because the table from the first call is found, so no second run
  // is asked for.
  EXPECT_EQ(EnsureChannelTable(), 0);
}

TEST_F(AreaSetupTest, WithoutTheProgramNothingStarts) {
  deleteValue(SuiteKey, "ChannelDB");
  deleteValue(AreaSetupKey, "ApplicationName");
  EXPECT_EQ(RunAreaSetup(true), 0);
  EXPECT_EQ(EnsureChannelTable(), 1) << "answers 1 also when the start failed";
  EXPECT_EQ(ChannelTableExists(), 0);
  // A table path that names nothing is no table.
  setString(SuiteKey, "ChannelDB", "C:\\nowhere\\CHANNEL.SDB");
  EXPECT_EQ(ChannelTableExists(), 0);
}

TEST_F(AreaSetupTest, APathWithBlanksStartsAsOneProgram) {
  deleteValue(SuiteKey, "ChannelDB");
  ASSERT_TRUE(CreateDirectory("C:\\Area Setup", nullptr));
  // Both the folder and the file name hold a blank, so a command line split at blanks would name
  // "C:\\Area" instead of this program.
  const std::string Copy = "C:\\Area Setup\\area setup";
  ASSERT_TRUE(CopyFile(standIn().c_str(), Copy.c_str(), FALSE));
  // std::filesystem works on host paths, so the suite path has to be translated before the
  // permissions can be changed.
  const std::optional<std::string> Host = tavisk::kernel::hostPathFromSuitePath(Copy);
  ASSERT_TRUE(Host.has_value());
  // The copy must be executable on the host to start as a process; "add" leaves its other
  // permission bits as they were.
  std::filesystem::permissions(*Host, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  setString(AreaSetupKey, "ApplicationName", Copy);
  EXPECT_EQ(RunAreaSetup(true), 1);
  EXPECT_EQ(ChannelTableExists(), 1);
  // "C:\Area" alone names nothing: it never starts something else.
  setString(AreaSetupKey, "ApplicationName", "C:\\Area");
  EXPECT_EQ(RunAreaSetup(true), 0);
}

} // namespace
} // namespace schedmgr::test
