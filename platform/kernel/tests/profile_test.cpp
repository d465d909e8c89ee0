// Private-profile files: reads of values, key and section lists with the
// platform's truncation rules, and writes checked byte for byte against
// hand-written files.
#include "platform/kernel/internal/host_calls.h"
#include "platform/kernel/kernel.h"
#include "support/k2_files.h"
#include "support/temp_root.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace tavisk::kernel::test;

namespace {

// Written by hand: a comment before the first section, blanks and quotes to
// trim, an empty value, a key line without '=', a blank line between sections,
// CRLF line ends.
const char Fixture[] = "; tape qualities\r\n"
                       "[General]\r\n"
                       "  Name = \"Quoted Value\" \r\n"
                       "Count=42\r\n"
                       "Empty=\r\n"
                       "NoEquals\r\n"
                       "; inside\r\n"
                       "Negative=-5\r\n"
                       "Junk=12abc\r\n"
                       "\r\n"
                       "[Other]\r\n"
                       "key='single'\r\n";

class ProfileTest : public ::testing::Test {
protected:
  void SetUp() override {
    Host = Root.path() + "/drives/C/Setup/qual.ini";
    writeHostFile(Host, Fixture);
  }
  std::string bytes() { return readHostBytes(Host); }

  TempRoot Root;
  std::string Host;
  const char *File = "C:\\setup\\QUAL.INI";
};

struct StringCase {
  const char *Label;
  const char *App, *Key, *Default;
  DWORD Size;
  const char *Expected;
  DWORD Returned;
};

const StringCase StringCases[] = {
    {"blanks and quotes trimmed", "general", "NAME", "d", 64, "Quoted Value", 12},
    {"cut to the buffer", "General", "Name", "d", 5, "Quot", 4},
    {"single quotes too", "Other", "key", "d", 64, "single", 6},
    {"empty value is not the default", "General", "Empty", "d", 64, "", 0},
    {"missing key: default without trailing blanks", "General", "None", "dflt  ", 64, "dflt", 4},
    {"missing section", "Nowhere", "Name", "d", 64, "d", 1},
    {"null default", "General", "None", nullptr, 64, "", 0},
    {"comment lines are no keys", "General", "; inside", "d", 64, "d", 1},
    {"default cut too", "General", "None", "abcdef", 4, "abc", 3},
};

TEST_F(ProfileTest, StringsFollowThePlatformsTrimmingAndTruncation) {
  for (const StringCase &C : StringCases) {
    SCOPED_TRACE(C.Label);
    char Buffer[64];
    std::memset(Buffer, 'x', sizeof Buffer);
    EXPECT_EQ(GetPrivateProfileString(C.App, C.Key, C.Default, Buffer, C.Size, File), C.Returned);
    EXPECT_STREQ(Buffer, C.Expected);
  }
  char Buffer[8];
  EXPECT_EQ(GetPrivateProfileString("General", "Count", "d", Buffer, sizeof Buffer, "C:\\Setup\\missing.ini"), 1u);
  EXPECT_STREQ(Buffer, "d");
}

TEST_F(ProfileTest, KeyAndSectionListsAreNulSeparatedWithAFinalNul) {
  char Buffer[128];
  DWORD N = GetPrivateProfileString("GENERAL", nullptr, "d", Buffer, sizeof Buffer, File);
  const std::string Keys("Name\0Count\0Empty\0NoEquals\0Negative\0Junk\0", 40);
  EXPECT_EQ(N, Keys.size());
  EXPECT_EQ(std::string(Buffer, N + 1), Keys + '\0');

  N = GetPrivateProfileString(nullptr, nullptr, "d", Buffer, sizeof Buffer, File);
  EXPECT_EQ(std::string(Buffer, N + 1), std::string("General\0Other\0\0", 15));
  EXPECT_EQ(GetPrivateProfileSectionNames(Buffer, sizeof Buffer, File), 14u);

  // Too small: as much as fits, two NULs, and nSize - 2.
  N = GetPrivateProfileString("General", nullptr, "d", Buffer, 10, File);
  EXPECT_EQ(N, 8u);
  EXPECT_EQ(std::string(Buffer, 10), std::string("Name\0Cou\0\0", 10));

  // A missing section or file lists nothing.
  N = GetPrivateProfileString("Nowhere", nullptr, "d", Buffer, sizeof Buffer, File);
  EXPECT_EQ(N, 0u);
  EXPECT_EQ(Buffer[0], '\0');
  EXPECT_EQ(GetPrivateProfileSectionNames(Buffer, sizeof Buffer, "C:\\Setup\\missing.ini"), 0u);
}

TEST_F(ProfileTest, IntegersReadLeadingDigits) {
  struct Case {
    const char *Key;
    INT Default;
    UINT Expected;
  } Cases[] = {
      {"Count", 7, 42},   {"count", 7, 42},       {"Missing", 7, 7}, {"Empty", 7, 7},
      {"Name", 7, 0},     {"Negative", 7, static_cast<UINT>(-5)}, {"Junk", 7, 12},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(GetPrivateProfileInt("General", C.Key, C.Default, File), C.Expected) << C.Key;
}

TEST_F(ProfileTest, SectionsReadAsKeyValueLines) {
  char Buffer[128];
  DWORD N = GetPrivateProfileSection("general", Buffer, sizeof Buffer, File);
  const std::string Lines("Name=\"Quoted Value\"\0Count=42\0Empty=\0NoEquals\0Negative=-5\0Junk=12abc\0", 68);
  EXPECT_EQ(N, Lines.size());
  EXPECT_EQ(std::string(Buffer, N + 1), Lines + '\0');
}

TEST_F(ProfileTest, WritesChangeOnlyTheirLines) {
  ASSERT_TRUE(WritePrivateProfileString("general", "COUNT", "7", File));        // in place, first spelling
  ASSERT_TRUE(WritePrivateProfileString("General", "Added", "new value", File)); // after the last line of the section
  ASSERT_TRUE(WritePrivateProfileString("Fresh", "k", "v", File));               // a new section at the end
  ASSERT_TRUE(WritePrivateProfileString("General", "Junk", nullptr, File));      // a key removed
  ASSERT_TRUE(WritePrivateProfileString("Other", nullptr, nullptr, File));       // a section removed
  ASSERT_TRUE(WritePrivateProfileString("General", "Gone", nullptr, File));      // nothing to remove
  EXPECT_EQ(bytes(), "; tape qualities\r\n"
                     "[General]\r\n"
                     "  Name = \"Quoted Value\" \r\n"
                     "Count=7\r\n"
                     "Empty=\r\n"
                     "NoEquals\r\n"
                     "; inside\r\n"
                     "Negative=-5\r\n"
                     "Added=new value\r\n"
                     "\r\n"
                     "[Fresh]\r\n"
                     "k=v\r\n");
}

TEST_F(ProfileTest, WritesMakeNewFilesAndKeepForeignLineEnds) {
  ASSERT_TRUE(WritePrivateProfileString("Section", "Key", "Value", "C:\\Setup\\new.ini"));
  ASSERT_TRUE(WritePrivateProfileString("Section", "Second", "2", "C:\\Setup\\new.ini"));
  EXPECT_EQ(readHostBytes(Root.path() + "/drives/C/Setup/new.ini"), "[Section]\r\nKey=Value\r\nSecond=2\r\n");

  // A file with LF ends and no final line end keeps its style.
  writeHostFile(Root.path() + "/drives/C/Setup/unix.ini", "[A]\nx=1");
  ASSERT_TRUE(WritePrivateProfileString("A", "y", "2", "C:\\Setup\\unix.ini"));
  EXPECT_EQ(readHostBytes(Root.path() + "/drives/C/Setup/unix.ini"), "[A]\nx=1\ny=2\n");

  // Deleting from a file that is not there makes none.
  ASSERT_TRUE(WritePrivateProfileString("A", "y", nullptr, "C:\\Setup\\none.ini"));
  EXPECT_FALSE(hostExists(Root.path() + "/drives/C/Setup/none.ini"));

  // A bare name lives in the system folder.
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", "app.ini"));
  EXPECT_EQ(readHostBytes(Root.path() + "/drives/C/WINDOWS/app.ini"), "[S]\r\nk=v\r\n");
  EXPECT_EQ(GetPrivateProfileInt("s", "K", 3, "APP.INI"), 0u); // there, but no number

  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", "C:\\NoFolder\\x.ini"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(WritePrivateProfileString(nullptr, nullptr, nullptr, File)); // a cache flush answers FALSE
  EXPECT_EQ(bytes(), Fixture);
}

TEST_F(ProfileTest, WholeSectionsAreReplacedInPlace) {
  ASSERT_TRUE(WritePrivateProfileSection("General", "a=1\0b=2\0", File));
  EXPECT_EQ(bytes(), "; tape qualities\r\n"
                     "[General]\r\n"
                     "a=1\r\n"
                     "b=2\r\n"
                     "\r\n"
                     "[Other]\r\n"
                     "key='single'\r\n");
}

TEST_F(ProfileTest, AReadOnlyFileIsNotWritten) {
  ASSERT_TRUE(SetFileAttributes(File, FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(WritePrivateProfileString("General", "Count", "1", File));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(bytes(), Fixture);
}

TEST_F(ProfileTest, AWriteThatFailsLeavesTheOldFileWhole) {
  // Every host write of the update fails in turn, with a full disk: the call
  // reports it and the file keeps its old bytes, never a torn mix.
  static int Countdown;
  static bool Fired;
  for (int N = 1;; ++N) {
    SCOPED_TRACE(N);
    Countdown = N;
    Fired = false;
    tavisk::kernel::hostCalls().pwrite = [](int Fd, const void *Buf, size_t Len, off_t Off) -> ssize_t {
      if (--Countdown == 0) {
        Fired = true;
        errno = ENOSPC;
        return -1;
      }
      return ::pwrite(Fd, Buf, Len, Off);
    };
    BOOL Ok = WritePrivateProfileString("General", "Count", "1000000", File);
    DWORD Error = GetLastError();
    tavisk::kernel::restoreHostCalls();
    if (!Fired) {
      EXPECT_TRUE(Ok);
      break;
    }
    EXPECT_FALSE(Ok);
    EXPECT_EQ(Error, ERROR_DISK_FULL);
    EXPECT_EQ(bytes(), Fixture);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Root.path() + "/drives/C/Setup"),
                            std::filesystem::directory_iterator()),
              1); // no temporary file left behind
  }
  EXPECT_EQ(GetPrivateProfileInt("General", "Count", 0, File), 1000000u);
}

} // namespace
