// Shell verbs, special folders and shortcuts.
#include "support/fixture.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/shell/shell.h"
#include "platform/shell/testing.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace tavisk::user::test;
namespace testing_ = tavisk::shell::testing;

namespace {

// Tests shell verbs, the paths of special folders, and symbolic links used as shortcuts. The tests
// make real files through host(), which turns a suite path such as C:\readme.txt into the host
// path behind it, and then give the shell calls the suite path. SetUp resets the shell records, so
// the calls a test takes back are its own.
class ShellTest : public ::testing::Test {
protected:
  void SetUp() override {
    testRoot();
    testing_::resetShellRecords();
  }
  std::string host(const char *Suite) { return *tavisk::kernel::hostPathFromSuitePath(Suite); }
};

TEST_F(ShellTest, ExecuteIsRecordedAndChecksTheDocument) {
  std::ofstream(host("C:\\readme.txt")) << "hello";
  HINSTANCE R = ShellExecute(nullptr, "open", "C:\\readme.txt", "-x", "C:\\", SW_SHOWNORMAL);
  // The result is a number in the shape of a handle: above 32 is success, anything lower an error
  // code such as SE_ERR_FNF.
  EXPECT_GT(reinterpret_cast<intptr_t>(R), 32);
  // A URL is not looked up as a file, and its ? and ; must reach the record unchanged.
  R = ShellExecute(nullptr, "open", "http://example.org/a?b=1;rm", nullptr, nullptr, SW_SHOW);
  EXPECT_GT(reinterpret_cast<intptr_t>(R), 32);
  R = ShellExecute(nullptr, "open", "C:\\missing.txt", nullptr, nullptr, SW_SHOW);
  EXPECT_EQ(reinterpret_cast<intptr_t>(R), SE_ERR_FNF);

  SHELLEXECUTEINFO Info{};
  Info.cbSize = sizeof Info;
  Info.lpVerb = "print";
  Info.lpFile = "C:\\readme.txt";
  EXPECT_TRUE(ShellExecuteEx(&Info));
  EXPECT_GT(reinterpret_cast<intptr_t>(Info.hInstApp), 32);
  // A wrong structure size is refused before anything is recorded. Five calls were made, so four
  // records remain; the missing document is among them at index 2, which puts "print" at 3.
  Info.cbSize = 3;
  EXPECT_FALSE(ShellExecuteEx(&Info));

  std::vector<testing_::ExecuteRecord> Calls = testing_::takeExecutes();
  ASSERT_EQ(Calls.size(), 4u);
  EXPECT_EQ(Calls[0].Verb, "open");
  EXPECT_EQ(Calls[0].File, "C:\\readme.txt");
  EXPECT_EQ(Calls[0].Parameters, "-x");
  EXPECT_EQ(Calls[0].Directory, "C:\\");
  EXPECT_EQ(Calls[1].File, "http://example.org/a?b=1;rm");
  EXPECT_EQ(Calls[3].Verb, "print");
}

TEST_F(ShellTest, SpecialFolderPathsExistOnlyWhenMadeOrAskedToBe) {
  const int Folders[] = {CSIDL_PERSONAL, CSIDL_APPDATA, CSIDL_LOCAL_APPDATA};
  for (int Folder : Folders) {
    SCOPED_TRACE(Folder);
    char Expected[MAX_PATH] = {};
    // Gives the path without making the folder, so the next call still finds it missing.
    ASSERT_EQ(SHGetFolderPath(nullptr, Folder, nullptr, SHGFP_TYPE_CURRENT, Expected), S_OK);
    char Path[MAX_PATH] = {};
    // Without the create flag a missing folder is a failure, yet the path is filled in all the
    // same.
    EXPECT_FALSE(SHGetSpecialFolderPath(nullptr, Path, Folder, FALSE));
    EXPECT_STREQ(Path, Expected);
    EXPECT_TRUE(SHGetSpecialFolderPath(nullptr, Path, Folder, TRUE));
    EXPECT_STREQ(Path, Expected);
    EXPECT_TRUE(std::filesystem::is_directory(host(Expected)));
    // The same call as the first one, now successful because the call between them made the
    // folder.
    EXPECT_TRUE(SHGetSpecialFolderPath(nullptr, Path, Folder, FALSE));
  }
  char Path[MAX_PATH];
  EXPECT_FALSE(SHGetSpecialFolderPath(nullptr, Path, 0x7F, TRUE));
}

TEST_F(ShellTest, SymbolicLinksAreShortcutsAndOtherFilesAreNot) {
  std::filesystem::create_directories(host("C:\\Capsules"));
  std::ofstream(host("C:\\plain.txt")) << "x";
  // The link holds a host path, so resolving it has to translate the target back into a suite
  // path.
  std::filesystem::create_directory_symlink(host("C:\\Capsules"), host("C:\\Capsules.lnk"));
  // A relative target counts from the link's own folder, here the root of C:.
  std::filesystem::create_symlink("plain.txt", host("C:\\relative.lnk"));

  char Target[MAX_PATH] = {};
  ASSERT_TRUE(tavisk::shell::resolveShortcut("C:\\Capsules.lnk", Target, sizeof Target));
  EXPECT_STREQ(Target, "C:\\Capsules");
  // The case differs from the name on disk, so the link must be found without regard to case.
  ASSERT_TRUE(tavisk::shell::resolveShortcut("c:\\RELATIVE.lnk", Target, sizeof Target));
  EXPECT_STREQ(Target, "C:\\plain.txt");
  EXPECT_TRUE(tavisk::shell::isShortcut("C:\\Capsules.lnk"));

  EXPECT_FALSE(tavisk::shell::isShortcut("C:\\plain.txt"));
  // The three failures have their own codes: a file that is no link, a name that does not exist,
  // and a buffer that is too small.
  EXPECT_FALSE(tavisk::shell::resolveShortcut("C:\\plain.txt", Target, sizeof Target));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(tavisk::shell::resolveShortcut("C:\\none.lnk", Target, sizeof Target));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // "C:\Capsules" needs 12 bytes with its NUL, so 5 cannot hold it.
  EXPECT_FALSE(tavisk::shell::resolveShortcut("C:\\Capsules.lnk", Target, 5));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

} // namespace
