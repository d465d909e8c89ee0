// The local capsule page's model on the machine's drive: the five-folder
// history, capsule sets listed by name, the capsule selected first, and
// the removal of a capsule's files.
#include "roamview/sheet/local_capsules.h"

#include "roamview/store/capsule_sets.h"
#include "roamview/store/tape_file.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace roamview::sheet {
namespace {

// A profile in memory: the history's writes are what the test looks at.
class MemoryProfile : public ReserveProfile {
public:
  // Only texts are really stored. Binaries read as missing and numbers as the caller's default,
  // while writes of either report success and keep nothing.
  std::optional<std::vector<uint8_t>> binary(const std::string &) override { return std::nullopt; }
  bool writeBinary(const std::string &, const void *, size_t) override { return true; }
  int number(const std::string &, int Default) override { return Default; }
  bool writeNumber(const std::string &, int) override { return true; }
  // Looks with count() first, so a missing entry reads as empty and operator[] does not add it to
  // the map.
  std::string text(const std::string &Entry) override { return Texts.count(Entry) ? Texts[Entry] : ""; }
  bool writeText(const std::string &Entry, const std::string &Value) override {
    Texts[Entry] = Value;
    return true;
  }
  // Returns every slot in order, with unused ones as empty strings, so the result can be compared
  // with a full five-folder list.
  std::vector<std::string> history() {
    std::vector<std::string> Out;
    for (int I = 0; I < FolderHistorySize; ++I)
      Out.push_back(text("DIR" + std::to_string(I)));
    return Out;
  }
  std::map<std::string, std::string> Texts;
};

// The chosen folder moves to the front and the others keep their order. A new folder pushes out
// the last one when the list is full, so F before A to E drops E; otherwise it uses up an empty
// slot. A folder already listed is not entered twice.
TEST(FolderHistoryTest, TheChosenFolderComesFirstOnce) {
  const struct {
    const char *Chosen;
    std::vector<std::string> Before, After;
  } Cases[] = {
      {"C", {"A", "B", "C", "D", "E"}, {"C", "A", "B", "D", "E"}},
      {"A", {"A", "B", "C", "D", "E"}, {"A", "B", "C", "D", "E"}},
      {"F", {"A", "B", "C", "D", "E"}, {"F", "A", "B", "C", "D"}},
      {"F", {"A", "B", "", "", ""}, {"F", "A", "B", "", ""}},
      {"B", {"A", "B", "", "", ""}, {"B", "A", "", "", ""}},
      {"E", {"A", "B", "C", "D", "E"}, {"E", "A", "B", "C", "D"}},
  };
  for (const auto &C : Cases) {
    MemoryProfile Profile;
    for (int I = 0; I < FolderHistorySize; ++I)
      Profile.writeText("DIR" + std::to_string(I), C.Before[size_t(I)]);
    // The list is read back from the profile before it is saved, so each case covers the reading
    // as well as the writing.
    saveFolderHistory(Profile, readFolderHistory(Profile), C.Chosen);
    EXPECT_EQ(Profile.history(), C.After) << C.Chosen;
  }
}

TEST(FolderHistoryTest, AFirstStartOffersTheDemonstrationAndDocumentsFolders) {
  MemoryProfile Plain;
  // An empty demonstration folder is skipped, so the documents folder takes the first place. The
  // offer is also written to the profile and serves as the history from then on.
  EXPECT_EQ(offeredFolders(Plain, "", "C:\\Docs"), (std::vector<std::string>{"C:\\Docs"}));
  EXPECT_EQ(Plain.text("DIR0"), "C:\\Docs");
  MemoryProfile Demo;
  EXPECT_EQ(offeredFolders(Demo, "C:\\Demo", "C:\\Docs"), (std::vector<std::string>{"C:\\Demo", "C:\\Docs"}));
  EXPECT_EQ(Demo.text("DIR1"), "C:\\Docs");
  // A profile with any history keeps it: the gap at DIR1 is closed up and neither default folder
  // is added.
  MemoryProfile Used;
  Used.writeText("DIR0", "C:\\Mine");
  Used.writeText("DIR2", "C:\\Other");
  EXPECT_EQ(offeredFolders(Used, "C:\\Demo", "C:\\Docs"), (std::vector<std::string>{"C:\\Mine", "C:\\Other"}));
}

class LocalCapsulesTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(CreateDirectory("C:\\Caps", nullptr)); }
  static void put(const std::string &Path, const std::string &Bytes) {
    // Share mode 0 keeps others from opening the file while this handle is open, so it is closed
    // before the tested code looks at the set.
    HANDLE F = CreateFile(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(F, INVALID_HANDLE_VALUE) << Path;
    DWORD Put = 0;
    WriteFile(F, Bytes.data(), DWORD(Bytes.size()), &Put, nullptr);
    CloseHandle(F);
  }
  // A complete set whose tape file names the capsule Name.
  void makeSet(const std::string &Base, const std::string &Name, bool WithScx = true) {
    roamview::TapeFileInfo Info;
    Info.TapeName = Name;
    const std::string Path = "C:\\Caps\\" + Base;
    // WriteTapeFile returns 0 on success. The name shown in the list comes from this file, not
    // from the file name.
    ASSERT_EQ(roamview::WriteTapeFile(Info, 4, 0, Path + ".SDB"), 0);
    put(Path + ".MPG", "MPEG");
    put(Path + ".SSX", "");
    // Leaving out the .SCX file gives a set that is incomplete in just one respect.
    if (WithScx)
      put(Path + ".SCX", "");
  }
  // Anything that has attributes counts as existing, a folder included.
  static bool exists(const std::string &Path) { return GetFileAttributes(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

  tavisk::kernel::test::TempRoot Root{"roamview-localcaps"};
};

TEST_F(LocalCapsulesTest, SetsAreListedByNameAndIncompleteOnesLeftOut) {
  // Of the six sets three are listed. 0004 lacks its .SCX, 0005 has an empty name, and the .SDB of
  // 0006 cannot be read as a tape file.
  makeSet("0001", "B");
  makeSet("0002", "A");
  makeSet("0003", "B");
  makeSet("0004", "C", false);
  makeSet("0005", "");
  put("C:\\Caps\\0006.SDB", "not a tape file");
  put("C:\\Caps\\0006.MPG", "");
  put("C:\\Caps\\0006.SSX", "");
  put("C:\\Caps\\0006.SCX", "");
  const auto Listed = listLocalCapsules("C:\\Caps");
  std::vector<std::string> Names;
  for (const LocalCapsule &C : Listed)
    Names.push_back(C.Name);
  EXPECT_EQ(Names, (std::vector<std::string>{"A", "B", "B"}));
  // The two B entries in the order the folder search found them.
  std::vector<std::string> Search;
  std::string Path;
  roamview::FirstCapsuleFile("C:\\Caps", Path);
  // The current path is passed as a copy because Path also receives the next one.
  for (; !Path.empty(); roamview::NextCapsuleFile("C:\\Caps", std::string(Path), Path))
    if (Path.find("0001") != std::string::npos || Path.find("0003") != std::string::npos)
      Search.push_back(Path);
  EXPECT_EQ((std::vector<std::string>{Listed[1].Path, Listed[2].Path}), Search);
  EXPECT_EQ(listLocalCapsules("C:\\Caps", 1).size(), 1u) << "the limit counts listed capsules";
  EXPECT_TRUE(listLocalCapsules("C:\\Missing").empty());
  EXPECT_TRUE(listLocalCapsules("").empty());

  // The first entry names a capsule that is not in this folder and is passed over; the second one
  // matches index 2.
  EXPECT_EQ(localCapsuleToSelect(Listed, "<C:\\Elsewhere\\x><" + capsuleBasePath(Listed[2].Path) + ">"), 2);
  // Without the closing bracket the entry does not count, and the choice falls back to the first
  // capsule. An empty list gives -1.
  EXPECT_EQ(localCapsuleToSelect(Listed, "<" + capsuleBasePath(Listed[2].Path)), 0);
  EXPECT_EQ(localCapsuleToSelect({}, "<x>"), -1);
}

TEST_F(LocalCapsulesTest, DeletingRemovesEveryFileOfTheSet) {
  makeSet("0001", "A");
  makeSet("0002", "B");
  EXPECT_TRUE(deleteLocalCapsule("C:\\Caps\\0001", 4));
  for (const char *Extension : {".SDB", ".MPG", ".SSX", ".SCX"})
    EXPECT_FALSE(exists(std::string("C:\\Caps\\0001") + Extension)) << Extension;
  EXPECT_TRUE(exists("C:\\Caps\\0002.MPG")) << "a neighbour stays";
  // Taking away only the movie makes the deletion fail at its start, with the other three files
  // still there.
  ASSERT_TRUE(DeleteFile("C:\\Caps\\0002.MPG"));
  EXPECT_FALSE(deleteLocalCapsule("C:\\Caps\\0002", 4)) << "no movie to open";
  EXPECT_TRUE(exists("C:\\Caps\\0002.SDB")) << "nothing more is removed after a failure";
}

} // namespace
} // namespace roamview::sheet
