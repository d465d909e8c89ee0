/*
 * Checks how the default language ID is chosen and how shell folder paths are built. Each test
 * first makes a TempRoot, and the language or folder calls after it work against that root. The
 * language set for the root comes first, then the host's locale variables. Those variables belong
 * to the whole process, so the language tests clear or set them before they read a result.
 */
#include "platform/kernel/kernel.h"

#include "support/temp_root.h"

#include <gtest/gtest.h>

#include <cstdlib>

using tavisk::kernel::test::TempRoot;

TEST(LocaleTest, LanguageFollowsTheHostLocale) {
  TempRoot Root; // a root without a language of its own
  struct Case {
    const char *Lang;
    LANGID Expected;
  } Cases[] = {
      {"ja_JP.UTF-8", 0x0411},
      {"en_US.UTF-8", 0x0409},
      {"C", 0x0409},
      {"", 0x0409},
  };
  // An inherited value in either variable could outrank LANG and hide the table's settings.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  for (const Case &C : Cases) {
    setenv("LANG", C.Lang, 1);
    EXPECT_EQ(GetSystemDefaultLangID(), C.Expected) << C.Lang;
  }
  // LC_ALL wins over LANG, as in the C library.
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  setenv("LANG", "en_US.UTF-8", 1);
  EXPECT_EQ(GetSystemDefaultLangID(), 0x0411);
  unsetenv("LC_ALL");
}

TEST(LocaleTest, AMachineRootsLanguageWinsOverTheHostLocale) {
  TempRoot Root;
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("LANG", "ja_JP.UTF-8", 1);
  EXPECT_EQ(tavisk::kernel::machineLanguage(), 0);
  // The host says 0x0411, so only the first two values show the override; zero, used further down,
  // removes the setting.
  for (WORD Language : {WORD(0x0809), WORD(0x0409), WORD(0x0411)}) {
    ASSERT_TRUE(tavisk::kernel::setMachineLanguage(Language));
    EXPECT_EQ(GetSystemDefaultLangID(), Language);
    EXPECT_EQ(GetUserDefaultLangID(), Language);
  }
  ASSERT_TRUE(tavisk::kernel::setMachineLanguage(0x0809));
  {
    // This root is current only within the block; afterwards the outer root's 0x0809 is seen
    // again.
    TempRoot Other; // another root does not see it
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0411);
  }
  EXPECT_EQ(GetSystemDefaultLangID(), 0x0809);
  ASSERT_TRUE(tavisk::kernel::setMachineLanguage(0));
  EXPECT_EQ(GetSystemDefaultLangID(), 0x0411) << "without the setting the host decides again";
  unsetenv("LANG");
}

TEST(LocaleTest, FolderPathsLiveOnTheRootsCDriveAndAreMadeOnRequest) {
  TempRoot Root;
  char Path[MAX_PATH];
  ASSERT_EQ(SHGetFolderPath(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, Path), S_OK);
  EXPECT_STREQ(Path, "C:\\Users\\User\\AppData\\Local");
  EXPECT_EQ(GetFileAttributes(Path), INVALID_FILE_ATTRIBUTES) << "made without CSIDL_FLAG_CREATE";

  ASSERT_EQ(SHGetFolderPath(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, Path), S_OK);
  DWORD Attributes = GetFileAttributes(Path);
  ASSERT_NE(Attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(Attributes & FILE_ATTRIBUTE_DIRECTORY);
  // Asking again finds the folder already there.
  EXPECT_EQ(SHGetFolderPath(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, Path), S_OK);

  EXPECT_EQ(SHGetFolderPath(nullptr, 0x7777, nullptr, 0, Path), E_INVALIDARG);
  // Path still held the folder from the call before, so an empty string shows that failure clears
  // the buffer.
  EXPECT_STREQ(Path, "");
  EXPECT_EQ(SHGetFolderPath(nullptr, CSIDL_APPDATA, nullptr, 0, nullptr), E_INVALIDARG);
}
