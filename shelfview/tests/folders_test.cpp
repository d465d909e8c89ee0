// Recording folders and cabinets against the real database: folders added
// only on an NTFS volume, deleted or refused, cabinets named by their first
// free form, the default cabinet kept, and what a cabinet's folder is.
#include "library_machine.h"

#include "shelfview/lib/explorer_text.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace shelfview::test {
namespace {

constexpr long long Ext4 = 0xEF53, Vfat = 0x4d44;

// The drive's host file system as the test says, until the end of its scope.
class HostFileSystem {
public:
  explicit HostFileSystem(long long Type) {
    Chosen = Type;
    tavisk::kernel::hostCalls().fileSystemType = [](const char *) { return Chosen; };
  }
  ~HostFileSystem() { tavisk::kernel::restoreHostCalls(); }

private:
  static inline long long Chosen = Ext4;
};

// A database that refuses a folder's delete with a code the test chooses.
class RefusingDb : public CountingDb {
public:
  DWORD Refusal = 0;
  DWORD DeleteFolder(HWND W, DWORD Id) override { return Refusal ? Refusal : CountingDb::DeleteFolder(W, Id); }
};

class FoldersTest : public LibraryMachine {
protected:
  void SetUp() override {
    LibraryMachine::SetUp();
    if (HasFatalFailure())
      return;
    Api = std::make_unique<CTapeApi>(Refusing);
    ASSERT_TRUE(Api->InitializeClient(explorer()));
  }
  std::vector<std::string> folderLabels() {
    std::vector<std::string> Labels;
    const int Count = Api->RebuildFolderList();
    for (int I = 0; I < Count; ++I) {
      std::string Label;
      EXPECT_TRUE(Api->GetFolderLabelAt(I, Label));
      Labels.push_back(Label);
    }
    return Labels;
  }
  RefusingDb Refusing;
};

TEST_F(FoldersTest, AFolderIsAddedOnlyOnAnNtfsVolume) {
  const std::vector<std::string> Before = folderLabels();
  // A path whose last folders are not made yet answers for its drive.
  EXPECT_TRUE(CTapeApi::IsOnNtfsVolume("C:\\Not\\Made\\Yet"));
  {
    HostFileSystem Fat(Vfat);
    EXPECT_FALSE(CTapeApi::IsOnNtfsVolume("C:\\Not\\Made\\Yet"));
    EXPECT_FALSE(Api->AddFolder("C:\\OnFat", "On FAT"));
    const auto Shown = tavisk::kernel::takeShownMessageBoxes();
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Text, resText(845));
    EXPECT_EQ(folderLabels(), Before);
  }
  HostFileSystem Ext(Ext4);
  ASSERT_TRUE(Api->AddFolder("C:\\OnExt4", "On ext4"));
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  std::vector<std::string> After = Before;
  After.push_back("On ext4");
  EXPECT_EQ(folderLabels(), After);
  std::string Path;
  ASSERT_TRUE(Api->GetFolderPathAt(int(After.size()) - 1, Path));
  EXPECT_EQ(Path, "C:\\OnExt4");
  // A CD drive is no NTFS volume either.
  tavisk::kernel::DriveDefinition Cd;
  Cd.Letter = 'R';
  Cd.HostFolder = rootHostPath() + "/cd";
  Cd.Type = DRIVE_CDROM;
  std::filesystem::create_directories(Cd.HostFolder);
  ASSERT_EQ(tavisk::kernel::defineDrive(Cd), DWORD(ERROR_SUCCESS));
  EXPECT_FALSE(CTapeApi::IsOnNtfsVolume("R:\\Disc"));
}

// A refused delete says why and reports false: the folder stays listed.
TEST_F(FoldersTest, AFolderDeleteTheDatabaseRefusesReturnsFalse) {
  HostFileSystem Ext(Ext4);
  ASSERT_TRUE(Api->AddFolder("C:\\Doomed", "Doomed"));
  const int Position = Api->RebuildFolderList() - 1;
  struct Case {
    DWORD Refusal;
    std::string Text;
  };
  const Case Cases[] = {{14023, resText(911)}, {14024, formatText("Vidmora database error(%d)", {14024})}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Refusal);
    Refusing.Refusal = C.Refusal;
    EXPECT_FALSE(Api->DeleteFolderAt(Position));
    const auto Shown = tavisk::kernel::takeShownMessageBoxes();
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Text, C.Text);
    EXPECT_EQ(Api->RebuildFolderList(), Position + 1);
  }
  Refusing.Refusal = 0;
  EXPECT_TRUE(Api->DeleteFolderAt(Position));
  EXPECT_EQ(Api->RebuildFolderList(), Position);
  EXPECT_FALSE(Api->DeleteFolderAt(Position));
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
}

TEST_F(FoldersTest, ANewCabinetTakesTheFirstNameNoCabinetHas) {
  const std::string Base = resText(601);
  const DWORD First = Api->CreateDefaultCabinet();
  ASSERT_NE(First, 0u);
  EXPECT_EQ(Api->GetCabinetName(First, false), Base);
  makeCabinet(Base + "(1)");
  makeCabinet(Base + "(2)");
  const DWORD Fourth = Api->CreateDefaultCabinet();
  ASSERT_NE(Fourth, 0u);
  // Made and in the index at once.
  EXPECT_EQ(Api->GetCabinetName(Fourth, false), Base + "(3)");
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());

  // In a folder: a name the database refuses (only blanks) is tried in its
  // numbered forms; a cabinet of another folder shows with its folder's label.
  HostFileSystem Ext(Ext4);
  ASSERT_TRUE(Api->AddFolder("C:\\Second", "Second"));
  const int Folder = Api->GetFolderOfPosition(Api->RebuildFolderList() - 1);
  const DWORD InFolder = Api->CreateCabinet(DWORD(Folder), "  ");
  ASSERT_NE(InFolder, 0u);
  EXPECT_EQ(Api->GetCabinetName(InFolder, false), "Second -   (1)");
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  EXPECT_EQ(Api->GetFolderPathOfCabinet(InFolder, false), "C:\\Second");
  EXPECT_EQ(Api->GetFolderPathOfCabinet(DWORD(Folder), true), "C:\\Second");
  EXPECT_EQ(Api->GetFolderLabelOfCabinet(InFolder), "Second");
  EXPECT_TRUE(Api->IsLocalCabinet(InFolder, false));
  EXPECT_FALSE(Api->IsReadOnlyCabinet(InFolder));
  EXPECT_FALSE(Api->IsDemoCabinet(InFolder));
  const DWORD Tape = makeTape("In the folder", InFolder);
  Api->RebuildIndex();
  EXPECT_TRUE(Api->IsLocalCabinet(Tape, true));
  EXPECT_FALSE(Api->IsLocalCabinet(9999, false));
}

TEST_F(FoldersTest, TheDefaultCabinetIsKeptAndAFullCabinetNamed) {
  const DWORD Default = Api->GetDefaultCabinet();
  ASSERT_NE(Default, 0u);
  EXPECT_TRUE(Api->IsDefaultCabinet(Default));
  ASSERT_GE(Api->RebuildFolderList(), 1);
  EXPECT_TRUE(Api->FolderHoldsDefaultCabinet(0));
  const DWORD Other = makeCabinet("Other");
  const DWORD Full = makeCabinet("Full");
  makeTape("Keeps it full", Full);
  Api->RebuildIndex();

  struct Case {
    DWORD Cabinet;
    std::string Text; // empty: deleted
  };
  const Case Cases[] = {
      {Default, resText(807)},              // the default cabinet: 3008's text
      {Full, resFormat(808, {"Full"})},     // it still holds a capsule
      {Other, ""},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Cabinet);
    EXPECT_EQ(Api->DeleteCabinet(C.Cabinet), C.Text.empty());
    const auto Shown = tavisk::kernel::takeShownMessageBoxes();
    if (C.Text.empty()) {
      EXPECT_TRUE(Shown.empty());
      CabinetEntry Entry;
      EXPECT_LT(Api->FindCabinet(C.Cabinet, Entry), 0);
    } else {
      ASSERT_EQ(Shown.size(), 1u);
      EXPECT_EQ(Shown[0].Text, C.Text);
    }
  }
  // Another default, and back.
  EXPECT_TRUE(Api->SetDefaultCabinet(Full));
  EXPECT_TRUE(Api->IsDefaultCabinet(Full));
  EXPECT_FALSE(Api->IsDefaultCabinet(Default));
  EXPECT_FALSE(Api->SetDefaultCabinet(9999));
  EXPECT_TRUE(Api->SetDefaultCabinet(Default));
}

} // namespace
} // namespace shelfview::test
