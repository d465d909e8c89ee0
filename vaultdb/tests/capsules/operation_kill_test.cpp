// Whole operations killed at every step. Each operation runs with the store
// "dying" at its N-th file call (that call and every later one fail, as
// nothing runs after a kill), for N = 1, 2, ... until a run meets no fault;
// then the first client's start-up work runs and the database must be
// consistent: every tape of the table reads, has its capsule-list entry and
// a record file that describes it with the same name, and is listed in its
// cabinet; every entry in use belongs to a tape; every cabinet member is a
// tape.
#include "capsules/capsule_fixture.h"

#include "vaultdb/catalogue/cabinet_table.h"
#include "vaultdb/catalogue/folder_refresh.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/tapes/tape_register.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <map>
#include <set>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

class OperationKill : public CapsuleTest {
protected:
  void SetUp() override {
    CapsuleTest::SetUp();
    A = registerTape("first", 0);
    B = registerTape("second", 0);
    ASSERT_NE(A, 0u);
    ASSERT_NE(B, 0u);
  }

  // The start-up work of the next first client.
  void restart() {
    TableLockGuard Lock(LockTape);
    _KavoCheckTapeTableOnStart(Me, 1);
    _KavoFinishCutOperations(Me, 1);
    _KavoCheckCabinetMembersOnStart(Me, 1);
  }

  void expectConsistent(const std::string &Where) {
    TapeTableHeader Header;
    ASSERT_EQ(readTapeTableHeader(Header), 0u) << Where;
    std::set<uint32_t> Tapes, Capsules;
    for (uint32_t Id = 1; Id <= TapeSlotCount; ++Id) {
      if (Header.Index[Id - 1] == TapeIndexFree)
        continue;
      Tapes.insert(Id);
      TapeFields Table;
      ASSERT_EQ(readTapeRecord(Id, Table), 0u) << Where << " tape " << Id;
      Capsules.insert(uint32_t(Table.VideoCapsuleID));
      std::string Path;
      ASSERT_EQ(capsuleFilePath(uint32_t(Table.FolderID), uint32_t(Table.VideoCapsuleID), "SVD", Path), 0u)
          << Where << " tape " << Id;
      RecordFileContent File;
      ASSERT_EQ(readRecordFile(Path, File), 0u) << Where << " tape " << Id;
      EXPECT_STREQ(File.Fields.TapeName, Table.TapeName) << Where << " tape " << Id;
      EXPECT_EQ(File.Fields.ReadOnly, Table.ReadOnly) << Where << " tape " << Id;
      EXPECT_EQ(File.Fields.Length, Table.Length) << Where << " tape " << Id;
      std::vector<uint32_t> Members;
      ASSERT_EQ(readCabinetMembers(uint32_t(Table.TapelibID), Members), 0u) << Where;
      EXPECT_EQ(std::count(Members.begin(), Members.end(), Id), 1) << Where << " tape " << Id;
    }
    CapsuleListHeader List;
    ASSERT_EQ(readCapsuleListHeader(1, List), 0u) << Where;
    for (uint32_t Slot = 1; Slot <= CapsuleSlotCount; ++Slot)
      if (List.Index[Slot - 1] != CapsuleIndexFree)
        EXPECT_TRUE(Capsules.count(Slot)) << Where << ": entry " << Slot << " belongs to no tape";
    std::vector<uint32_t> Members;
    ASSERT_EQ(readCabinetMembers(1, Members), 0u) << Where;
    for (uint32_t Member : Members)
      EXPECT_TRUE(Tapes.count(Member)) << Where << ": member " << Member << " is no tape";
  }

  DWORD A = 0, B = 0;
};

// One operation per test, so that they run side by side.
class OperationKillOf : public OperationKill, public ::testing::WithParamInterface<const char *> {
protected:
  void run() {
    const std::string Name = GetParam();
    if (Name == "create")
      registerTape("third", 0);
    else if (Name == "delete")
      KavoDeleteTape(Me, B, 1);
    else if (Name == "rename")
      KavoSetTapeName(Me, A, "renamed");
    else if (Name == "memo")
      KavoSetTapeMemo(Me, A, "a note");
    else if (Name == "length")
      KavoSetTapeLength(Me, A, 90000);
    else if (Name == "refresh")
      KavoRefreshFolder(Me, 0);
  }
};

TEST_P(OperationKillOf, EveryStepLeavesAConsistentDatabaseAfterTheStartUpWork) {
  const std::map<std::string, std::string> Initial = Store.Files;
  for (int At = 1;; ++At) {
    Store.Files = Initial;
    Store.resetFaults();
    Store.FailAt = At;
    Store.Persistent = true;
    run();
    bool Hit = Store.Fired;
    Store.resetFaults();
    std::string Where = std::string(GetParam()) + " killed at call " + std::to_string(At);
    restart();
    expectConsistent(Where);
    if (!Hit)
      break;
    ASSERT_LT(At, 400) << Where;
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, OperationKillOf,
                         ::testing::Values("create", "delete", "rename", "memo", "length", "refresh"),
                         [](const ::testing::TestParamInfo<const char *> &Info) { return std::string(Info.param); });

} // namespace
