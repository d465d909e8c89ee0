// A folder that comes back with its catalogue brings its capsules back as
// tapes, on the platform's own files (the record files are found by a
// directory search).
#include "support/fake_windows.h"
#include "support/temp_root.h"

#include "capsules/capsule_fixture.h"

#include "vaultdb/catalogue/catalogue_texts.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/reserve/reserve_file.h"
#include "vaultdb/tapes/tape_register.h"

#include "platform/kernel/machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <thread>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

class FolderRestore : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    resetDbPathsForTests();
    resetCatalogueTextsForTests();
    _KavoClearClientList();
    setSuiteValue(HKEY_LOCAL_MACHINE, "VAULTDBPath", "C:\\DB");
    setSuiteValue(HKEY_LOCAL_MACHINE, "INSTALLEDPATH", tavisk::kernel::suitePathFromHostPath(TAVISK_BIN_DIR).c_str());
    Windows[10] = FakeWindow{};
    ASSERT_EQ(KavoDBInitialize(Me, KAVO_CLIENT_EXPLORER), 0u);
  }
  // The tapes of a cabinet by name.
  std::vector<std::string> namesIn(DWORD Cabinet) {
    std::vector<std::string> Names;
    DWORD Id = 0;
    for (KavoFirstTape(Me, &Id, Cabinet); Id != 0; KavoNextTape(Me, &Id, Id, Cabinet))
      Names.push_back(tapeName(Id));
    return Names;
  }
  std::string tapeName(DWORD Id) {
    TapeFields T;
    return readTapeRecord(Id, T) == 0 ? T.TapeName : "<none>";
  }

  TempRoot Root;
  FakeWindows Windows;
  HWND Me = windowFromId(10);
};

TEST_F(FolderRestore, ARemovedFolderBringsItsTapesBack) {
  DWORD Folder = 0, Cabinet = 0;
  ASSERT_EQ(KavoAddFolder(Me, "D:\\Old", "Old", &Folder), 0u);
  ASSERT_EQ(KavoAddCabinet(Me, &Cabinet, "Kept", Folder), 0u);
  DWORD Movie = 0, List = 0;
  ASSERT_EQ(_KavoRegisterTape(Me, &Movie, "Movie", Cabinet, "t", 0, 1, nullptr), 0u);
  ASSERT_EQ(_KavoRegisterTape(Me, &List, "List", Cabinet, "t", 1, 1, nullptr), 0u);
  TapeFields Before;
  ASSERT_EQ(readTapeRecord(Movie, Before), 0u);
  ASSERT_EQ(namesIn(Cabinet), (std::vector<std::string>{"Movie", "List"}));

  // Only a folder holding all three of its own tables counts as one that
  // comes back; its reservation table is made here where adding the folder
  // does not make it yet.
  if (!tableStore().exists("D:\\Old\\VAULTDB\\VAULTDBReserve.SVD")) {
    ASSERT_EQ(createReserveFile(Folder), 0u);
  }
  ASSERT_EQ(KavoRemoveFolder(Me, Folder), 0u);
  DWORD Any = 0;
  ASSERT_EQ(KavoFirstTape(Me, &Any, 0), 0u);
  EXPECT_EQ(Any, 0u);

  DWORD Again = 0;
  ASSERT_EQ(KavoAddFolder(Me, "D:\\Old", "Old", &Again), 0u);
  DWORD Restored = 0;
  ASSERT_EQ(KavoQueryTapelibName2(Me, "Kept", &Restored, Again), 0u);
  ASSERT_NE(Restored, 0u);
  std::vector<std::string> Names = namesIn(Restored);
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{"List", "Movie"}));
  DWORD Id = 0;
  ASSERT_EQ(KavoFirstTape(Me, &Id, Restored), 0u);
  for (; Id != 0; KavoNextTape(Me, &Id, Id, Restored)) {
    TapeFields T;
    ASSERT_EQ(readTapeRecord(Id, T), 0u);
    EXPECT_EQ(T.FolderID, int32_t(Again));
    if (std::string(T.TapeName) == "Movie") {
      EXPECT_EQ(T.VideoCapsuleID, Before.VideoCapsuleID); // joined to its entry again
      EXPECT_STREQ(T.UID, Before.UID);
      EXPECT_EQ(T.Type, 0);
    } else {
      EXPECT_EQ(T.Type, 1);
    }
  }
  // The list still has exactly the two entries.
  CapsuleListHeader Header;
  ASSERT_EQ(readCapsuleListHeader(Again, Header), 0u);
  EXPECT_EQ(Header.CurrentCount, 2u);
}

} // namespace

namespace {

// Two threads adding entries to one list at once (each add holds the
// folder's mutex from reading the header to writing it) never get the same
// ID, and the count ends right.
TEST_F(FolderRestore, ConcurrentAddsNeverShareAnId) {
  constexpr int PerThread = 40;
  std::vector<uint32_t> Ids[2];
  auto Adder = [&](int Which) {
    for (int I = 0; I < PerThread; ++I) {
      uint32_t Id = 0;
      std::string Name = "C:\\DB\\t" + std::to_string(Which) + "_" + std::to_string(I) + ".SVD";
      if (addCapsuleEntry(1, Name, Id) == 0)
        Ids[Which].push_back(Id);
    }
  };
  std::thread First(Adder, 0), Second(Adder, 1);
  First.join();
  Second.join();
  std::vector<uint32_t> All = Ids[0];
  All.insert(All.end(), Ids[1].begin(), Ids[1].end());
  ASSERT_EQ(All.size(), size_t(2 * PerThread));
  std::sort(All.begin(), All.end());
  EXPECT_EQ(std::adjacent_find(All.begin(), All.end()), All.end());
  CapsuleListHeader Header;
  ASSERT_EQ(readCapsuleListHeader(1, Header), 0u);
  EXPECT_EQ(Header.CurrentCount, uint32_t(2 * PerThread));
}

} // namespace
