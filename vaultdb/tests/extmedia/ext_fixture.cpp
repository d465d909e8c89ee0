/*
 * Builds the database environment each test runs in and gives it ways to look at the results.
 * Setup settles the time zone, the database paths and the registry value naming the database root,
 * and only then starts the database, which needs all of them. Media are plain host folders tied to
 * a drive letter, so a test changes a medium by tying another folder to the same letter. Results
 * come back as messages recorded by the fake windows, as copies of the library's table entries, or
 * as file contents.
 */
#include "extmedia/ext_fixture.h"

#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/table_store.h"

#include "platform/kernel/machine.h"

#include <filesystem>

namespace vaultdb::test {

void ExtMediaTest::SetUp() {
  setenv("TZ", "UTC", 1);
  tzset();
  resetDbPathsForTests();
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  const char DatabaseRoot[] = "C:\\DB";
  // The size of the array counts the terminator, which a REG_SZ value has to include: "C:\DB" is
  // stored as 6 bytes.
  ASSERT_EQ(RegSetValueEx(Key, "VAULTDBPath", 0, REG_SZ, reinterpret_cast<const BYTE *>(DatabaseRoot),
                          sizeof(DatabaseRoot)),
            ERROR_SUCCESS);
  RegCloseKey(Key);
  // Me is the handle of window 10, so that window is put in place before the database is started
  // in its name.
  Windows[10] = FakeWindow{};
  ASSERT_EQ(KavoDBInitialize(Me, KAVO_CLIENT_EXPLORER), 0u);
  // Messages posted while starting up are dropped, so the notice counts in a test begin at zero.
  Windows.Posts.clear();
}

std::string ExtMediaTest::newMedium(const std::string &Name) {
  std::filesystem::path Folder = std::filesystem::path(Root.path()) / "media" / Name;
  std::filesystem::create_directories(Folder);
  return Folder.string();
}

// Defining a letter that is already in use replaces its folder, which is how the tests swap a
// medium. The library is not told; it finds out at its next call.
void ExtMediaTest::insert(char Letter, const std::string &Medium, UINT Type, uint64_t Capacity) {
  tavisk::kernel::DriveDefinition Drive;
  Drive.Letter = Letter;
  Drive.HostFolder = Medium;
  Drive.Type = Type;
  Drive.Capacity = Capacity;
  ASSERT_EQ(tavisk::kernel::defineDrive(Drive), DWORD(ERROR_SUCCESS));
}

std::vector<DWORD> ExtMediaTest::noticeValues(DWORD Code) {
  std::vector<DWORD> Values;
  for (const PostedMessage &Post : Windows.postsTo(10)) {
    DWORD Sender = 0, Got = 0, Value = 0;
    if (Post.Message != KAVO_MSG_NOTICE_WIDE)
      continue;
    DWORD Out[3];
    // The two message parameters carry a packed notice; unpacking gives the sender, the code and
    // the value, in that order.
    KavoEvalBroadcastMessage2(DWORD(Post.W), DWORD(Post.L), Out);
    Sender = Out[0];
    Got = Out[1];
    Value = Out[2];
    (void)Sender;
    if (Got == Code)
      Values.push_back(Value);
  }
  return Values;
}

int ExtMediaTest::notices(DWORD Code) { return int(noticeValues(Code).size()); }

// The caller gets a copy, so the record from the library can be freed here. If the lookup gives no
// record, the test is marked failed and a zeroed entry is returned.
ExtMediaTableInfo ExtMediaTest::entry(char Letter) {
  ExtMediaTableInfo *Info = nullptr;
  ExtMediaTableInfo Copy{};
  char Drive[2] = {Letter, 0};
  EXPECT_EQ(KavoGetExtMediaTableInfo(Me, Drive, &Info), 0u);
  if (Info)
    Copy = *Info;
  KavoFreeExtMediaTableInfo(Me, Info);
  return Copy;
}

void ExtMediaTest::writeFile(const std::string &Path, const std::string &Bytes) {
  auto File = openDbFile(Path, CreateWrite);
  ASSERT_TRUE(File) << Path;
  ASSERT_TRUE(Bytes.empty() || File->write(0, Bytes.data(), uint32_t(Bytes.size()))) << Path;
}

bool ExtMediaTest::readFile(const std::string &Path, std::string &Bytes) {
  auto File = openDbFile(Path, OpenRead);
  uint64_t Size = 0;
  // On a missing file Bytes keeps what it held before, so callers must check the result before
  // they use it.
  if (!File || !File->size(Size))
    return false;
  Bytes.assign(size_t(Size), '\0');
  return Size == 0 || File->readExact(0, Bytes.data(), uint32_t(Size));
}

bool ExtMediaTest::exists(const std::string &Path) { return tableStore().exists(Path); }

} // namespace vaultdb::test
