// Copies and moves killed at every step. The table store in place dies at
// its N-th call that changes a file (an open for writing, a write, a flush,
// a delete or rename, a data file call): that call and every later one
// fail, as nothing runs after a kill. The drives go back to how they were
// before each round, the first client's start-up work runs, and then the
// travelling tape must be wholly in one place: a move leaves exactly one
// tape with its data and UID, a copy leaves the source as it was and a
// copy that is whole or none; no data file belongs to no tape, and the
// database keeps its rules.
#include "copy/copy_fixture.h"
#include "copy/folder_snapshot.h"
#include "support/db_consistency.h"

#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/catalogue/folder_refresh.h"
#include "vaultdb/catalogue/cabinet_table.h"
#include "vaultdb/copy/copy_intent.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/reserve/reserve_ops.h"
#include "vaultdb/reserve/reserve_table.h"
#include "vaultdb/tapes/tape_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <tuple>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

namespace fs = std::filesystem;

class DyingStore : public TableStore {
public:
  explicit DyingStore(TableStore &Inner) : Inner(Inner) {}

  int FailAt = 0;
  int Calls = 0;
  bool Fired = false;

  void reset(int At) {
    FailAt = At;
    Calls = 0;
    Fired = false;
  }
  bool fault() {
    ++Calls;
    if (FailAt == 0 || Calls < FailAt)
      return false;
    Fired = true;
    return true;
  }

  std::unique_ptr<TableFile> open(const std::string &Path, unsigned Mode) override;
  bool remove(const std::string &Path) override { return !fault() && Inner.remove(Path); }
  bool rename(const std::string &From, const std::string &To) override { return !fault() && Inner.rename(From, To); }
  bool replace(const std::string &From, const std::string &To) override {
    return !fault() && Inner.replace(From, To);
  }
  bool createDirectory(const std::string &Path) override { return !fault() && Inner.createDirectory(Path); }
  bool isDirectory(const std::string &Path) override { return Inner.isDirectory(Path); }
  bool exists(const std::string &Path) override { return Inner.exists(Path); }
  bool admitDataCall() override { return !fault() && Inner.admitDataCall(); }

private:
  TableStore &Inner;
};

// Reads pass: a kill at a read leaves the files as a kill at the next
// change does.
class DyingFile : public TableFile {
public:
  DyingFile(std::unique_ptr<TableFile> Inner, DyingStore &Store) : Inner(std::move(Inner)), Store(Store) {}
  bool read(uint64_t Offset, void *Buffer, uint32_t Length, uint32_t &Got) override {
    return Inner->read(Offset, Buffer, Length, Got);
  }
  bool write(uint64_t Offset, const void *Buffer, uint32_t Length) override {
    return !Store.fault() && Inner->write(Offset, Buffer, Length);
  }
  bool size(uint64_t &Size) override { return Inner->size(Size); }
  bool flush() override { return !Store.fault() && Inner->flush(); }

private:
  std::unique_ptr<TableFile> Inner;
  DyingStore &Store;
};

std::unique_ptr<TableFile> DyingStore::open(const std::string &Path, unsigned Mode) {
  bool Reading = Mode == OpenRead || Mode == OpenRead8 || Mode == OpenReadExclusive;
  if (!Reading && fault())
    return nullptr;
  auto File = Inner.open(Path, Mode);
  if (!File)
    return nullptr;
  return std::make_unique<DyingFile>(std::move(File), *this);
}

// What travels: the tape alone, the group of a list tape that plays it
// (copied or moved as a list), or the tape and its list moved by
// KavoSetTapeTapelib.
enum class Travel { Alone, ListGroup, WithItsList };

struct Operation {
  const char *Name;
  bool Move;
  bool OtherDrive; // else a folder on the source's drive
  bool Waiting;    // a new tape waiting for its timer recording, else a recorded one
  Travel What = Travel::Alone;
};
void PrintTo(const Operation &Op, std::ostream *Out) { *Out << Op.Name; }

// Puts a store in place for one run and the one before back after it.
class StoreUse {
public:
  explicit StoreUse(TableStore &Store) : Previous(replaceTableStore(&Store)) {}
  ~StoreUse() { replaceTableStore(Previous); }

private:
  TableStore *Previous;
};

// Each operation's kill loop is split in two cases, one killing it at the
// odd-numbered calls and one at the even: every round starts again from the
// same drives, so the halves together cover every step, and each half is
// short enough to keep its time limit on a loaded machine.
constexpr int KillHalves = 2;

class CopyKill : public CopyTest, public ::testing::WithParamInterface<std::tuple<Operation, int>> {
protected:
  const Operation &op() const { return std::get<0>(GetParam()); }
  int firstKill() const { return 1 + std::get<1>(GetParam()); }

  void SetUp() override {
    CopyTest::SetUp();
    if (HasFatalFailure())
      return;
    Bystander = recordedTape("staying", 20000, 1000);
    if (op().Waiting) {
      Source = createTape("travelling");
      DWORD Reserve = 0;
      KavoDateParts Start = {2003, 8, 5, 20, 0, 0, 0}, End = {2003, 8, 5, 20, 4, 0, 0};
      ASSERT_EQ(KavoCreateReserve(Me, &Reserve, Start, End, Source, 0, 0, 7, "News", 0), 0u);
    } else {
      Source = recordedTape("travelling", 150000, 3000);
      Before = readData(Source);
    }
    ASSERT_EQ(KavoSetTapeMemo(Me, Source, "kept"), 0u);
    if (op().What != Travel::Alone)
      List = listTape("travelling list", {Source});
    StayingData = readData(Bystander);
    Uid = uidOf(Source);
  }

  // The timer recordings as a new first client loads them from the folders.
  void reloadReservations() {
    for (DWORD Folder : {DWORD(1), SecondFolder, OtherFolder}) {
      _KavoDropReserveFolder(Me, Folder);
      _KavoLoadReserveFolder(Me, Folder);
    }
  }

  // The start-up work of the next first client.
  void restart() {
    TableLockGuard Lock(LockTape);
    _KavoCheckTapeTableOnStart(Me, 1);
    _KavoFinishCutOperations(Me, 1);
    _KavoCheckCabinetMembersOnStart(Me, 1);
    reloadReservations();
    _KavoFinishCutCopies(Me, 1);
  }

  DWORD run() {
    const Operation &Op = op();
    DWORD Cabinet = Op.OtherDrive ? OtherCabinet : SecondCabinet;
    if (Op.What == Travel::WithItsList)
      return KavoSetTapeTapelib(Me, Source, Cabinet);
    DWORD Started = Op.What == Travel::ListGroup ? List : Source;
    return Op.Move ? KavoSetTapeTapelibEx(Me, Started, Cabinet, nullptr)
                   : KavoCopyVideoCapsule(Me, Started, Cabinet, nullptr);
  }

  // The lists named "travelling list" each play one tape named
  // "travelling", and no two the same one: a group travels whole.
  void expectListsWithTheirTapes(const std::vector<DWORD> &Tapes, const std::string &Where) {
    if (op().What == Travel::Alone)
      return;
    std::vector<DWORD> Lists = tapesNamed("travelling list");
    ASSERT_EQ(Lists.size(), Tapes.size()) << Where;
    std::set<DWORD> Played;
    for (DWORD L : Lists) {
      std::vector<DWORD> Entries = listEntries(listData(L));
      ASSERT_EQ(Entries.size(), 1u) << Where << ": list " << L;
      EXPECT_TRUE(std::find(Tapes.begin(), Tapes.end(), Entries[0]) != Tapes.end()) << Where << ": list " << L;
      Played.insert(Entries[0]);
    }
    EXPECT_EQ(Played.size(), Tapes.size()) << Where;
  }

  // Every movie and index file in the folders is a tape's.
  void expectNoStrayDataFiles(const std::string &Where) {
    std::set<std::string> Owned;
    TapeTableHeader Header;
    ASSERT_EQ(readTapeTableHeader(Header), 0u);
    for (uint32_t Id = 1; Id <= TapeSlotCount; ++Id)
      if (Header.Index[Id - 1] != TapeIndexFree)
        for (const char *Extension : {"MPG", "SSX", "SPB"})
          Owned.insert(fs::path(hostPath(dataPath(Id, Extension))).filename().string());
    for (const char *Directory : {"C:\\DB", "C:\\Second", "D:\\Rec"})
      for (const std::string &Name : filesIn(Directory)) {
        std::string Extension = fs::path(Name).extension().string();
        if (Extension == ".MPG" || Extension == ".SSX" || Extension == ".SPB") {
          EXPECT_TRUE(Owned.count(Name)) << Where << ": " << Directory << "\\" << Name << " is no tape's";
        }
      }
  }

  // The data of a recorded tape, or the timer recording of a waiting one,
  // is with Tape.
  void expectTravelled(DWORD Tape, const std::string &Where) {
    if (!op().Waiting) {
      EXPECT_EQ(readData(Tape), Before) << Where << ": tape " << Tape;
      return;
    }
    DWORD Found = 0;
    EXPECT_EQ(_KavoFindReserveOfTape(Me, Tape, &Found), 0u) << Where << ": tape " << Tape;
    EXPECT_NE(Found, 0u) << Where << ": tape " << Tape;
  }

  DWORD Source = 0, Bystander = 0, List = 0;
  TapeData Before, StayingData;
  std::string Uid;
};

TEST_P(CopyKill, EveryStepLeavesTheTapeWhollyInOnePlaceAfterTheStartUpWork) {
  const Operation &Op = op();
  FolderSnapshot Drives;
  Drives.take(fs::path(Root.path()) / "drives");
  DyingStore Store(tableStore());
  for (int At = firstKill();; At += KillHalves) {
    Drives.restore();
    reloadReservations();
    Store.reset(At);
    DWORD Result = 0;
    {
      StoreUse Use(Store);
      Result = run();
    }
    const bool Hit = Store.Fired;
    const std::string Where = std::string(Op.Name) + " killed at call " + std::to_string(At);
    ASSERT_TRUE(Hit || Result == 0) << Where << ": " << Result;
    restart();
    expectConsistentDatabase(Where, {HomeCabinet, SecondCabinet, OtherCabinet});
    EXPECT_FALSE(fs::exists(hostPath(copyIntentPath()))) << Where;
    std::vector<DWORD> Named = tapesNamed("travelling");
    if (Op.Move) {
      ASSERT_EQ(Named.size(), 1u) << Where;
      expectTravelled(Named[0], Where);
      EXPECT_EQ(uidOf(Named[0]), Uid) << Where;
      if (!Hit) {
        EXPECT_NE(Named[0], Source) << Where;
      }
      expectListsWithTheirTapes(Named, Where);
    } else {
      ASSERT_TRUE(Named.size() == 1 || Named.size() == 2) << Where << ": " << Named.size();
      ASSERT_EQ(Named[0], Source) << Where;
      for (DWORD Id : Named)
        expectTravelled(Id, Where);
      if (!Hit) {
        EXPECT_EQ(Named.size(), 2u) << Where;
      }
      expectListsWithTheirTapes(Named, Where);
    }
    EXPECT_EQ(readData(Bystander), StayingData) << Where;
    expectNoStrayDataFiles(Where);
    if (!Hit || HasFatalFailure())
      break;
    ASSERT_LT(At, 600) << Where;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, CopyKill,
    ::testing::Combine(::testing::Values(Operation{"copy", false, true, false},
                                         Operation{"move_on_one_drive", true, false, false},
                                         Operation{"move_to_another_drive", true, true, false},
                                         Operation{"move_with_its_timer_recording", true, true, true},
                                         Operation{"group_copy", false, true, false, Travel::ListGroup},
                                         Operation{"group_move", true, true, false, Travel::ListGroup},
                                         Operation{"move_with_its_list_on_one_drive", true, false, false,
                                                   Travel::WithItsList},
                                         Operation{"move_with_its_list_to_another_drive", true, true, false,
                                                   Travel::WithItsList}),
                       ::testing::Range(0, KillHalves)),
    [](const ::testing::TestParamInfo<std::tuple<Operation, int>> &Info) {
      return std::string(std::get<0>(Info.param).Name) + (std::get<1>(Info.param) == 0 ? "_odd_calls" : "_even_calls");
    });

} // namespace

namespace {

TEST(CopyIntents, LinesReadBackAndAnythingElseIsRefused) {
  const std::string Uid1 = "0123abcd-0000-4000-8000-00000000000a", Uid2 = "0123abcd-0000-4000-8000-00000000000b";
  std::vector<CopyIntent> Written = {{CopyIntentKind::Rename, 12, 40, Uid1, Uid2, false, ""},
                                     {CopyIntentKind::Rebind, 7999, 0, "", Uid1, true, ""},
                                     {CopyIntentKind::CopyMove, 5, 6, Uid2, Uid1, false, Uid2}};
  const std::string Text = formatCopyIntents(Written);
  EXPECT_EQ(Text, "R 12 40 " + Uid1 + " " + Uid2 + " S\r\nB 7999 0 - " + Uid1 + " D\r\nM 5 6 " + Uid2 + " " + Uid1 +
                      " S " + Uid2 + "\r\n");
  std::vector<CopyIntent> Read;
  ASSERT_TRUE(parseCopyIntents(Text, Read));
  ASSERT_EQ(Read.size(), 3u);
  for (size_t I = 0; I < Read.size(); ++I) {
    EXPECT_EQ(Read[I].Kind, Written[I].Kind) << I;
    EXPECT_EQ(Read[I].SourceID, Written[I].SourceID) << I;
    EXPECT_EQ(Read[I].NewID, Written[I].NewID) << I;
    EXPECT_EQ(Read[I].SourceUid, Written[I].SourceUid) << I;
    EXPECT_EQ(Read[I].NewUid, Written[I].NewUid) << I;
    EXPECT_EQ(Read[I].Committed, Written[I].Committed) << I;
    EXPECT_EQ(Read[I].Group, Written[I].Group) << I;
  }
  EXPECT_TRUE(parseCopyIntents("", Read));
  EXPECT_TRUE(Read.empty());

  const std::string Tail = " " + Uid1 + " " + Uid2 + " S\r\n";
  const char *Refused[] = {"no line end", "unknown kind", "no source", "source past the slots",
                           "new ID not a number", "a short UID", "unknown phase", "a word more",
                           "a group key that is no UID"};
  const std::string Lines[] = {
      "C 1 2" + Tail.substr(0, Tail.size() - 2), "X 1 2" + Tail, "C 0 2" + Tail, "C 8001 2" + Tail, "C 1 2x" + Tail,
      "C 1 2 " + Uid1.substr(1) + " " + Uid2 + " S\r\n", "C 1 2 " + Uid1 + " " + Uid2 + " Q\r\n",
      "C 1 2" + Tail.substr(0, Tail.size() - 2) + " more\r\n",
      "C 1 2" + Tail.substr(0, Tail.size() - 2) + " " + Uid1.substr(1) + "\r\n"};
  for (size_t I = 0; I < std::size(Lines); ++I)
    EXPECT_FALSE(parseCopyIntents(Text + Lines[I], Read)) << Refused[I];
}

} // namespace
