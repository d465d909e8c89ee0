// The task list on the real database: the tasks of each reservation, every
// reservation scheduled, overlaps, back-to-back recordings, unreadable
// reservations and the memo of a tape that was not recorded.
#include "schedmgr/res_text.h"
#include "schedmgr/sched/tests/sched_host.h"

#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

namespace schedmgr::test {
namespace {

using Tasks_ = std::vector<std::pair<DWORD, int64_t>>;

class TaskListTest : public SchedHostTest {};

TEST_F(TaskListTest, EachReservationGetsItsTasksAtTheirOffsets) {
  const int64_t S = clock() + 3600, E = S + 1800;
  const DWORD Once = reserve(S, E);
  // Mondays (database bit 1), a day later so the two do not overlap.
  const DWORD Weekly = reserve(S + 7200, E + 7200, 2, 0x02);
  ASSERT_EQ(Tasks->RebuildTaskList(true), 0);
  EXPECT_EQ(tasksOf(Once), (Tasks_{{1, S - 300}, {2, S - 180}, {4, S - 15}, {5, S - 10}, {6, S - 5}, {7, E}}));
  const CReserve *W = Tasks->findReserve(Weekly);
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(W->Repeat, DWORD(REPEAT_WEEKDAYS));
  EXPECT_EQ(W->WeekdayMask, 1u) << "Monday is bit 0 in memory";
  EXPECT_GE(W->Lead, 20);
  EXPECT_LE(W->Lead, 60);
  const Tasks_ Got = tasksOf(Weekly);
  ASSERT_EQ(Got.size(), 7u);
  EXPECT_EQ(Got[2], std::make_pair(DWORD(3), S + 7200 - W->Lead));
  EXPECT_EQ(Tasks->CountPending(), 2u);
}

TEST_F(TaskListTest, EveryDayOfTheWeekIsDaily) {
  const DWORD Id = reserve(clock() + 3600, clock() + 5400, 2, 0x7F);
  ASSERT_EQ(Tasks->RebuildTaskList(false), 0);
  const CReserve *R = Tasks->findReserve(Id);
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->Repeat, DWORD(REPEAT_DAILY));
  EXPECT_EQ(R->WeekdayMask, 0u);
}

TEST_F(TaskListTest, EveryReservationOfEveryFolderIsScheduled) {
  // A folder holds 100; the 101st goes to a second folder.
  const DWORD Other = secondCabinet();
  for (int I = 0; I < 100; ++I)
    ASSERT_NE(reserve(clock() + 3600 + I * 600, clock() + 3600 + I * 600 + 300), 0u) << I;
  ASSERT_NE(reserve(clock() + 600, clock() + 900, 0, 0, Other), 0u);
  ASSERT_EQ(Tasks->RebuildTaskList(true), 0);
  EXPECT_EQ(Tasks->reserves().size(), 101u);
  EXPECT_EQ(Tasks->tasks().size(), 101u * 6);
  EXPECT_EQ(Tasks->reserves().front().Start, clock() + 600) << "kept in start order";
}

struct OverlapCase {
  const char *Name;
  int StartA, EndA, StartB, EndB; // minutes after the first hour
  bool KeepA, KeepB;
};

TEST_F(TaskListTest, OverlapsRemoveOneOfTheTwo) {
  // The database refuses overlapping reservations; a folder that comes back
  // brings its own along, overlapping or not.
  const DWORD Other = secondCabinet();
  DWORD Folder = 0;
  ASSERT_EQ(KavoTapelibID2FolderID(Db, Other, &Folder), 0u);
  const OverlapCase Cases[] = {
      {"same start, A ends earlier", 0, 30, 0, 60, false, true},
      // Equal ends: the later one in start order goes (either may be later).
      {"same start, same end", 0, 30, 0, 30, false, false},
      {"B starts inside A", 0, 60, 30, 90, true, false},
      {"B inside A", 0, 60, 10, 20, true, false},
      {"touching", 0, 30, 30, 60, true, true},
  };
  int64_t Base = clock() + 3600;
  for (const OverlapCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_NE(reserve(Base + C.StartB * 60, Base + C.EndB * 60, 0, 0, Other), 0u);
    ASSERT_EQ(KavoRemoveFolder(Db, Folder), 0u);
    DWORD TapeA = 0;
    const DWORD A = reserve(Base + C.StartA * 60, Base + C.EndA * 60, 0, 0, 0, &TapeA);
    DWORD Back = 0;
    ASSERT_EQ(KavoAddFolder(Db, "C:\\Second", "Second", &Back), 0u);
    std::vector<DWORD> Ids = reservationIDs();
    ASSERT_EQ(Ids.size(), 2u);
    const DWORD B = Ids[0] == A ? Ids[1] : Ids[0];
    ReserveInfo *Info = nullptr;
    ASSERT_EQ(KavoGetReserveInfo(Db, B, &Info), 0u);
    const DWORD TapeB = Info->TapeID;
    KavoFreeReserve(Db, Info);

    Services.Notices.clear();
    Tasks->RebuildTaskList(true);
    bool KeepA = C.KeepA, KeepB = C.KeepB;
    if (!KeepA && !KeepB) { // one of the two, whichever sorted later
      KeepA = Tasks->findReserve(A) != nullptr;
      KeepB = !KeepA;
    }
    EXPECT_EQ(Tasks->findReserve(A) != nullptr, KeepA);
    EXPECT_EQ(Tasks->findReserve(B) != nullptr, KeepB);
    const DWORD Lost = !KeepA ? TapeA : !KeepB ? TapeB : 0;
    if (Lost) {
      ASSERT_EQ(Services.Notices.size(), 1u);
      EXPECT_EQ(Services.Notices[0], resFormat(4201, {tape(Lost).Name}));
      EXPECT_EQ(tape(Lost).Status, 9u);
      EXPECT_EQ(tape(Lost).Memo.rfind(resText(4200), 0), 0u);
      EXPECT_EQ(reservationIDs().size(), 1u);
    } else {
      EXPECT_TRUE(Services.Notices.empty());
    }
    for (DWORD Id : reservationIDs())
      KavoDeleteReserve(Db, Id, 1);
    Base += 4 * 3600;
  }
}

TEST_F(TaskListTest, BackToBackRecordingsEndBeforeTheNextStarts) {
  const int64_t S = clock() + 3600;
  const DWORD First = reserve(S, S + 3600);
  const DWORD Second = reserve(S + 3600, S + 7200);
  ASSERT_EQ(Tasks->RebuildTaskList(true), 0);
  EXPECT_EQ(tasksOf(First).back(), std::make_pair(DWORD(7), S + 3600 - 20));
  EXPECT_EQ(tasksOf(Second).size(), 6u);

  // When the second one repeats, the first ends its lead before it starts.
  KavoDeleteReserve(Db, Second, 1);
  const DWORD Weekly = reserve(S + 3600, S + 7200, 2, 0x02);
  ASSERT_EQ(Tasks->RebuildTaskList(true), 0);
  const CReserve *W = Tasks->findReserve(Weekly);
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(tasksOf(First).back(), std::make_pair(DWORD(7), S + 3600 - W->Lead));
}

// Overwrites Length bytes of a file at Offset, or cuts it there (Text empty).
void damageFile(const std::string &Path, long Offset, const std::string &Text) {
  HANDLE File = CreateFile(Path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE) << Path;
  SetFilePointer(File, Offset, nullptr, FILE_BEGIN);
  if (Text.empty()) {
    SetEndOfFile(File);
  } else {
    DWORD Written = 0;
    WriteFile(File, Text.data(), DWORD(Text.size()), &Written, nullptr);
  }
  CloseHandle(File);
}

TEST_F(TaskListTest, DamagedReservationFilesLeaveTheOthersScheduled) {
  const DWORD Other = secondCabinet("C:\\Second");
  DWORD Folder = 0;
  ASSERT_EQ(KavoTapelibID2FolderID(Db, Other, &Folder), 0u);
  const int64_t S = clock() + 3600;
  const DWORD Kept = reserve(S, S + 600);
  for (int I = 1; I <= 3; ++I)
    ASSERT_NE(reserve(S + I * 3600, S + I * 3600 + 600, 0, 0, Other), 0u);
  const std::string File = "C:\\Second\\VAULTDB\\VAULTDBReserve.SVD";
  auto record = [](int N) { return 4096L + (N - 1) * 1024L; };

  // Record 2 garbled, record 3 naming a tape that is gone.
  ASSERT_EQ(KavoRemoveFolder(Db, Folder), 0u);
  damageFile(File, record(2) + 22, std::string(17, 'x'));
  damageFile(File, record(3) + 58, "9999");
  DWORD Back = 0;
  ASSERT_EQ(KavoAddFolder(Db, "C:\\Second", "Second", &Back), 0u);
  ASSERT_EQ(Tasks->RebuildTaskList(true), 0);
  EXPECT_EQ(tasksOf(Kept).size(), 6u);
  size_t Scheduled = 0;
  for (const CReserve &R : Tasks->reserves()) {
    ++Scheduled;
    EXPECT_EQ(tasksOf(R.dwReserveID).size(), 6u) << R.dwReserveID;
    EXPECT_GE(R.Start, S);
  }
  EXPECT_EQ(Scheduled, 2u) << "the sound record of the folder is scheduled, the others not";
  EXPECT_EQ(Services.ErrorNotices, std::vector<UINT>{3000}) << "the garbled record is shown and skipped";

  // A file cut inside a record.
  ASSERT_EQ(KavoRemoveFolder(Db, Back), 0u);
  damageFile(File, record(2) + 500, "");
  DWORD Again = 0;
  KavoAddFolder(Db, "C:\\Second", "Second", &Again);
  ASSERT_GE(Tasks->RebuildTaskList(true), 0);
  EXPECT_EQ(tasksOf(Kept).size(), 6u);
}

TEST_F(TaskListTest, TheReasonComesFirstAndTheMemoIsCut) {
  DWORD Cabinet = 0, Tape = 0;
  KavoGetDefaultCabinet(Db, &Cabinet);
  ASSERT_EQ(KavoCreateTape(Db, &Tape, "long memo", Cabinet, "tests", 0, 1), 0u);
  // The longest memo the database keeps; the reason makes it longer still.
  ASSERT_EQ(KavoSetTapeMemo(Db, Tape, std::string(4096, 'm').c_str()), 0u);
  Tasks->MarkTapeNotRecorded(Tape, "reason");
  const TapeFacts F = tape(Tape);
  EXPECT_EQ(F.Status, 9u);
  ASSERT_EQ(F.Memo.size(), 4096u);
  EXPECT_EQ(F.Memo.substr(0, 8), "reason\r\n");
  // A tape that is gone ends quietly.
  Tasks->MarkTapeNotRecorded(0xFFFF, "reason");
}

} // namespace
} // namespace schedmgr::test
