// The registry key class answers the registry's own codes and writes its
// outputs only on success, which is how its callers keep their defaults.
#include "common/registry_key.h"

#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char *Key = "Software\\Corvane Corporation\\Tavisk\\Rostrel";

class RegistryKeyTest : public ::testing::Test {
protected:
  tavisk::kernel::test::TempRoot Root{"tavisk-regkey"};
};

TEST_F(RegistryKeyTest, MissingValuesLeaveTheCallersDefaults) {
  CRegistryKey Reg;
  ASSERT_EQ(Reg.Create(HKEY_CURRENT_USER, Key), ERROR_SUCCESS);
  DWORD Number = 77;
  std::string Text = "default";
  EXPECT_EQ(Reg.ReadDword("IsLogModeOn", Number), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Reg.ReadString("Name", Text), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Number, 77u);
  EXPECT_EQ(Text, "default");

  ASSERT_EQ(Reg.WriteDword("IsLogModeOn", 1), ERROR_SUCCESS);
  ASSERT_EQ(Reg.WriteString("Name", "Rostrel"), ERROR_SUCCESS);
  EXPECT_EQ(Reg.ReadDword("IsLogModeOn", Number), ERROR_SUCCESS);
  EXPECT_EQ(Reg.ReadString("Name", Text), ERROR_SUCCESS);
  EXPECT_EQ(Number, 1u);
  EXPECT_EQ(Text, "Rostrel");
  EXPECT_EQ(Reg.path(), Key);
}

TEST_F(RegistryKeyTest, OpenGivesReadAccessOnly) {
  CRegistryKey Missing;
  EXPECT_EQ(Missing.Open(HKEY_CURRENT_USER, "Software\\Nowhere"), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(Missing.isOpen());
  {
    CRegistryKey Writer;
    ASSERT_EQ(Writer.Create(HKEY_LOCAL_MACHINE, Key), ERROR_SUCCESS);
    ASSERT_EQ(Writer.WriteDword("RecProcPri", 2), ERROR_SUCCESS);
  } // the destructor closes the key
  CRegistryKey Reader;
  ASSERT_EQ(Reader.Open(HKEY_LOCAL_MACHINE, Key), ERROR_SUCCESS);
  EXPECT_EQ(Reader.WriteDword("RecProcPri", 3), ERROR_ACCESS_DENIED);
  DWORD Value = 0;
  EXPECT_EQ(Reader.ReadDword("RecProcPri", Value), ERROR_SUCCESS);
  EXPECT_EQ(Value, 2u);
  Reader.Close();
  Reader.Close(); // a second close does nothing
  EXPECT_FALSE(Reader.isOpen());
}

// 256 bytes with the terminator fit; one more does not, and a value stored
// without any terminator still reads as a terminated text.
TEST_F(RegistryKeyTest, TextsAreReadIntoTwoHundredFiftySixBytes) {
  CRegistryKey Reg;
  ASSERT_EQ(Reg.Create(HKEY_CURRENT_USER, Key), ERROR_SUCCESS);
  const std::string Fits(255, 'a'), TooLong(256, 'b');
  ASSERT_EQ(Reg.WriteString("Fits", Fits.c_str()), ERROR_SUCCESS);
  ASSERT_EQ(Reg.WriteString("TooLong", TooLong.c_str()), ERROR_SUCCESS);
  const std::string Bare(256, 'c'); // exactly 256 bytes, no terminator
  HKEY Raw = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, Key, 0, KEY_ALL_ACCESS, &Raw), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(Raw, "Bare", 0, REG_SZ, reinterpret_cast<const BYTE *>(Bare.data()), 256),
            ERROR_SUCCESS);
  RegCloseKey(Raw);

  std::string Text = "kept";
  EXPECT_EQ(Reg.ReadString("TooLong", Text), ERROR_MORE_DATA);
  EXPECT_EQ(Text, "kept");
  EXPECT_EQ(Reg.ReadString("Fits", Text), ERROR_SUCCESS);
  EXPECT_EQ(Text, Fits);
  EXPECT_EQ(Reg.ReadString("Bare", Text), ERROR_SUCCESS);
  EXPECT_EQ(Text, Bare);
}

} // namespace
