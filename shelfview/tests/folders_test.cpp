// Recording folders and cabinets against the real database: folders added
// only on an NTFS volume, deleted or refused, cabinets named by their first
// free form, the default cabinet kept, and what a cabinet's folder is.
#include "library_machine.h"

#include "shelfview/lib/explorer_text.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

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

  // The refresh calls, each with the calling thread's priority then.
  struct Refresh {
    bool Server;
    DWORD Id;
    int Priority;
  };
  std::vector<Refresh> Refreshes;
  DWORD RefreshServer(HWND W, DWORD Id) override {
    Refreshes.push_back({true, Id, GetThreadPriority(GetCurrentThread())});
    return CountingDb::RefreshServer(W, Id);
  }
  DWORD RefreshFolder(HWND W, DWORD Id) override {
    Refreshes.push_back({false, Id, GetThreadPriority(GetCurrentThread())});
    return CountingDb::RefreshFolder(W, Id);
  }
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

// A refresh reads every server's caches, then each listed folder when asked,
// at the lowest priority, and gives the thread back its own.
TEST_F(FoldersTest, ARefreshScansAtTheLowestPriorityAndRestoresTheThreads) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "coming back from the lowest priority needs the host's leave";
  HostFileSystem Ntfs(Ext4);
  ASSERT_TRUE(Api->AddFolder("C:\\Second", "Second"));
  const int Folders = Api->RebuildFolderList();
  ASSERT_GE(Folders, 2);
  for (const int Own : {THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_BELOW_NORMAL}) {
    SCOPED_TRACE(Own);
    ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), Own));
    for (const bool WithFolders : {false, true}) {
      Refusing.Refreshes.clear();
      Api->RefreshLibrary(WithFolders);
      ASSERT_EQ(Refusing.Refreshes.size(), WithFolders ? size_t(1 + Folders) : 1u);
      EXPECT_TRUE(Refusing.Refreshes[0].Server);
      EXPECT_EQ(Refusing.Refreshes[0].Id, 0u);
      for (size_t I = 1; I < Refusing.Refreshes.size(); ++I)
        EXPECT_EQ(Refusing.Refreshes[I].Id, DWORD(Api->GetFolderOfPosition(int(I - 1))));
      for (const auto &R : Refusing.Refreshes)
        EXPECT_EQ(R.Priority, THREAD_PRIORITY_LOWEST);
      EXPECT_EQ(GetThreadPriority(GetCurrentThread()), Own);
    }
  }
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
}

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

// The space figures of a capped drive: the total is the cap, the used part
// what is written under it, and the time what the free part records.
TEST_F(FoldersTest, TheSpaceOfACabinetsMediumOrOfEveryFolder) {
  const std::optional<tavisk::kernel::Drive> C = tavisk::kernel::findDrive('C');
  ASSERT_TRUE(C.has_value());
  tavisk::kernel::DriveDefinition Capped;
  Capped.Letter = 'C';
  Capped.HostFolder = C->HostFolder;
  Capped.Type = C->Type;
  Capped.Label = C->Label;
  Capped.Serial = C->Serial;
  Capped.Capacity = 4ull << 30; // the database keeps 1 GiB of the system drive free
  ASSERT_EQ(tavisk::kernel::defineDrive(Capped), DWORD(ERROR_SUCCESS));
  makeTape("Some bytes", 1, 0, 1, std::string(1 << 20, 'b'));
  Api->RebuildIndex();
  const DWORD Default = Api->GetDefaultCabinet();

  for (const DWORD Cabinet : {DWORD(0), Default}) {
    SCOPED_TRACE(Cabinet);
    uint64_t Total = 0, Used = 0, Free = 0, Time = 0;
    ASSERT_TRUE(Api->GetCabinetSpace(Total, Cabinet, -1));
    ASSERT_TRUE(Api->GetCabinetSpace(Used, Cabinet, -2));
    ASSERT_TRUE(Api->GetCabinetSpace(Free, Cabinet, -3));
    EXPECT_EQ(Total, 4ull << 30);
    EXPECT_EQ(Used, Total - Free);
    EXPECT_GE(Used, uint64_t(1) << 20);
    ASSERT_TRUE(Api->GetCabinetSpace(Time, Cabinet, int(Api->m_anQuality[0])));
    // The time the free part records at that quality needs about that part.
    ULONGLONG Movie = 0, Index = 0;
    ASSERT_EQ(KavoCalcDiskSpaceFromTime(client(), DWORD(Time), DWORD(Api->m_anQuality[0]), &Movie, &Index), 0u);
    EXPECT_GT(Time, 0u);
    EXPECT_LE(Movie + Index, Free + Free / 50);
  }
  // A cabinet the index does not hold as local.
  uint64_t Out = 7;
  EXPECT_FALSE(Api->GetCabinetSpace(Out, 9999, -1));
  EXPECT_EQ(Out, 0u);
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
}

} // namespace
} // namespace shelfview::test
