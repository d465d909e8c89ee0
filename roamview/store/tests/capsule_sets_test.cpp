// The capsule sets of a folder: only complete sets are listed, names match
// without regard to case, and the listing walks on from a previous set.
#include "roamview/store/capsule_sets.h"

#include "roamview/store/tests/store_files.h"

#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

#include <set>

namespace roamview {
namespace {

class CapsuleSetsTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(CreateDirectory("C:\\Caps", nullptr)); }

  void makeSet(const std::string &Base, std::initializer_list<const char *> Extensions) {
    for (const char *Ext : Extensions)
      ASSERT_TRUE(testing::putFile("C:\\Caps\\" + Base + Ext, "x"));
  }

  std::set<std::string> listed(const std::string &Folder) {
    std::set<std::string> Found;
    std::string Path;
    EXPECT_EQ(FirstCapsuleFile(Folder, Path), 0);
    while (!Path.empty() && Found.insert(Path).second) {
      std::string Next;
      EXPECT_EQ(NextCapsuleFile(Folder, Path, Next), 0);
      Path = Next;
    }
    return Found;
  }

  tavisk::kernel::test::TempRoot Root{"roamview-sets"};
};

TEST_F(CapsuleSetsTest, OnlyCompleteSetsAreListed) {
  makeSet("A", {".SDB", ".mpg", ".ssx", ".scx"});
  makeSet("NOSCX", {".SDB", ".mpg", ".ssx"});
  makeSet("NOMPG", {".SDB", ".ssx", ".scx"});
  makeSet("lower", {".sdb", ".MPG", ".SSX", ".SCX"});
  makeSet("Z", {".SDB", ".mpg", ".ssx", ".scx"});
  std::set<std::string> Want{"C:\\Caps\\A.SDB", "C:\\Caps\\lower.sdb", "C:\\Caps\\Z.SDB"};
  EXPECT_EQ(listed("C:\\Caps"), Want);
  EXPECT_EQ(listed("C:\\Caps\\"), Want); // one trailing backslash is dropped
}

TEST_F(CapsuleSetsTest, EmptyFolderTextAndVanishedPrevious) {
  std::string Path = "left";
  EXPECT_EQ(FirstCapsuleFile("", Path), 13005);
  EXPECT_EQ(Path, "");
  makeSet("A", {".SDB", ".mpg", ".ssx", ".scx"});
  EXPECT_EQ(NextCapsuleFile("C:\\Caps", "C:\\Caps\\GONE.SDB", Path), 0);
  EXPECT_EQ(Path, "");
  EXPECT_EQ(NextCapsuleFile("C:\\Caps", "c:\\caps\\a.sdb", Path), 0); // found without regard to case
  EXPECT_EQ(Path, "");
  std::string None = "left";
  EXPECT_EQ(FirstCapsuleFile("C:\\Empty", None), 0);
  EXPECT_EQ(None, "");
}

} // namespace
} // namespace roamview
