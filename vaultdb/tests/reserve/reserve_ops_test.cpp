// The reservation exports on a database in memory with a fake tape side:
// the file bytes they write, every refusal, the timing rules of changes as
// the clock moves, loading and upgrading folders' files, and the repairs:
// checks before the disk space is reserved, nothing left behind by a failed
// creation, a move that writes the new record before removing the old.
#include "reserve_fixture.h"

#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/reserve/reserve_codes.h"
#include "vaultdb/reserve/reserve_ops.h"
#include "vaultdb/reserve/reserve_table.h"

#include "platform/kernel/testing.h"

#include <cstring>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

// The offset that create adds to a failure code: a creation that fails with 7021 returns Failed +
// 7021.
constexpr DWORD Failed = 100000;

// Moves the fixture's clock by Seconds.
void moveClock(int64_t Seconds) {
  // File times count units of 100 ns, 10000000 to the second. Seconds is measured from the
  // fixture's start time and not from the clock's present position, so two calls in a row do not
  // add up.
  int64_t FileTime = (1059987907 + Seconds) * 10000000LL + tavisk::kernel::FileTimeUnixEpoch;
  tavisk::kernel::setTestClockFixed(FileTime);
}

// The header block of a reservation file, written out from its definition.
std::string expectedHeader(const std::string &Count, const std::string &Prev, const std::string &Index) {
  // Builds the two ruler lines above the index. Column 1 is the '#', so the loop starts at 2.
  // Column 20 gets tens digit 2 and units digit 0; column 100 gets 0 in both, because C % 100
  // drops the hundred.
  std::string Tens = "#", Units = "#";
  for (int C = 2; C <= 100; ++C) {
    Tens += C % 10 == 0 ? char('0' + C % 100 / 10) : ' ';
    Units += char('0' + C % 10);
  }
  std::string Top = "# VAULTDBReserve\r\n"
                    "# This file is used for Vidmora and will be modified automaticaly.\r\n"
                    "# You CANNOT edit/remove/rename/move this file.\r\n"
                    "FileVersion: 05.05.00.030109\r\n"
                    "CurrentNumReserve: " + Count + "\r\n"
                    "PrevCreateReserve: " + Prev + "\r\n" + Tens + "\r\n" + Units + "\r\n"
                    "ReserveIndex:\r\n" + Index + "\r\n";
  std::string Last = "# YoyakuID:CreateDate:StartDate:EndDate:VideoCapsuleID:ReserveType:DayField:IsAreaGotten:"
                     "Status:IsAvailable:StartMargin:EndMargin:ChannelID\r\n";
  // The '#' run takes what Top and Last leave of the 4096 bytes, less 2 for its own CR LF, so the
  // column titles end exactly where record 1 begins.
  return Top + std::string(4096 - Top.size() - 2 - Last.size(), '#') + "\r\n" + Last;
}

// The fields up to the second margin take 89 bytes, the '#' run goes on to byte 1019, and three
// digits with CR LF complete the 1024. IsAvailable is 1 even here, and the trailing number is 000,
// where a created record carries its own number.
const std::string Blank = "000:00000000000000000:00000000000000000:00000000000000000:0000:0:00000:0:00000:1:000:"
                          "000:" + std::string(1019 - 89, '#') + "000\r\n";

// Pads a record's fields to 1019 bytes and adds the five-byte trailer. Head must not be longer
// than 1019 bytes: the subtraction is unsigned and would wrap to a huge count.
std::string filled(std::string Head, uint32_t Number) {
  char Trailer[8];
  std::snprintf(Trailer, sizeof Trailer, "%03u\r\n", Number);
  return Head + std::string(1019 - Head.size(), '#') + Trailer;
}

// A store that refuses to open one path for writing.
class PathFailStore : public TableStore {
public:
  // Only a reference to Inner is kept, so the wrapped store has to outlive this one.
  PathFailStore(TableStore &Inner, std::string Path) : Inner(Inner), FailPath(std::move(Path)) {}
  std::unique_ptr<TableFile> open(const std::string &Path, unsigned Mode) override {
    // A file rewritten whole is written through its replacement beside it.
    bool Target = Path == FailPath || Path == replacementPath(FailPath);
    // Reads pass even while armed. The code under test can still load the file and meets the
    // failure only when it tries to write it back.
    if (Armed && Target && Mode != OpenRead)
      return nullptr;
    return Inner.open(Path, Mode);
  }
  bool remove(const std::string &Path) override { return Inner.remove(Path); }
  bool rename(const std::string &From, const std::string &To) override { return Inner.rename(From, To); }
  bool replace(const std::string &From, const std::string &To) override { return Inner.replace(From, To); }
  bool createDirectory(const std::string &Path) override { return Inner.createDirectory(Path); }
  bool isDirectory(const std::string &Path) override { return Inner.isDirectory(Path); }
  bool exists(const std::string &Path) override { return Inner.exists(Path); }
  // Armed from the start. A test that needs the earlier writes to succeed clears it first and sets
  // it at the moment the failure should begin.
  bool Armed = true;

private:
  TableStore &Inner;
  std::string FailPath;
};

const std::string NilChannel = "00000000-0000-0000-0000-000000000000";

TEST_F(ReserveTest, AFreshFolderFileIsAnEmptyIndexAndBlankRecords) {
  const std::string &Bytes = file(Folder1ReservePath);
  // One header block of 4096 bytes and 100 records of 1024: 4096 + 102400 = 106496.
  ASSERT_EQ(Bytes.size(), 106496u);
  EXPECT_EQ(Bytes.substr(0, 4096), expectedHeader("0000", "000", std::string(100, '-')));
  ASSERT_EQ(Blank.size(), 1024u);
  for (uint32_t N = 1; N <= 100; ++N)
    ASSERT_EQ(record(Folder1ReservePath, N), Blank) << "record " << N;
}

TEST_F(ReserveTest, CreationWritesTheRecordTheEntryAndTheTape) {
  // Type 2 with day field 5 makes both columns differ from their blank values, so a field written
  // to the wrong place shows up in the comparison.
  ASSERT_EQ(create(5, date(2003, 8, 5, 10), date(2003, 8, 5, 11), 2, 5), 1u);
  EXPECT_EQ(record(Folder1ReservePath, 1),
            filled("001:20030804090507000:20030805100000000:20030805110000000:0001:2:00005:1:00000:1:000:000:" +
                       NilChannel + ":",
                   1));
  // The count, the last created number and the index mark change together; the rest of the header
  // block has to stay as it was.
  EXPECT_EQ(file(Folder1ReservePath).substr(0, 4096), expectedHeader("0001", "001", "U" + std::string(99, '-')));

  ReserveInfo Info = this->info(1);
  EXPECT_EQ(Info.YoyakuID, 1u);
  EXPECT_EQ(Info.TapeID, 5u);
  EXPECT_EQ(Info.FolderID, 1u);
  EXPECT_EQ(Info.RecordNumber, 1u);
  EXPECT_EQ(Info.VideoCapsuleID, 1u);
  EXPECT_EQ(Info.ReserveType, 2u);
  EXPECT_EQ(Info.DayField, 5u);
  EXPECT_EQ(Info.IsAreaGotten, 1u);
  EXPECT_EQ(Info.IsAvailable, 1u);
  EXPECT_EQ(Info.StartDate.Hour, 10);
  // The creation time comes from the fixture's clock, 09:05:07, and not from the caller.
  EXPECT_EQ(Info.CreateDate.Minute, 5);

  // The length passed on is in milliseconds and 10 s longer than the reservation: 3600 s + 10 s =
  // 3610000. The order matters too: space comes first and the save last, so a failure on the way
  // leaves something definite to take back.
  EXPECT_EQ(Tapes.Calls, (std::vector<std::string>{"reserve 5 3610000", "source 5 7 News", "recdate 5 5 10",
                                                   "save 5"}));
  EXPECT_EQ(Tapes.Tapes[5].Status, 4u);
  EXPECT_EQ(notices(), std::vector<uint32_t>{KAVO_BC_RESERVE_CREATED});
}

TEST_F(ReserveTest, ASpaceThatCannotBeReservedIsNoFailure) {
  // The tape side's refusal does not reach the caller. It shows only as IsAreaGotten 0, which is
  // byte 71 of the record. A change of an existing reservation treats the same result as an error.
  Tapes.ReserveResult = 10007;
  ASSERT_EQ(create(5, date(2003, 8, 5, 10), date(2003, 8, 5, 11)), 1u);
  EXPECT_EQ(info(1).IsAreaGotten, 0u);
  EXPECT_EQ(record(Folder1ReservePath, 1)[71], '0');
}

// Every refusal comes before the tape's disk space is touched and leaves the
// file and the table as they were.
TEST_F(ReserveTest, RefusalsOfCreationReserveNothing) {
  // Gives the overlap and the taken-tape cases something to collide with. The calls and posts it
  // causes are cleared, so whatever turns up later comes from a refused request.
  ASSERT_EQ(create(8, date(2003, 8, 6, 10), date(2003, 8, 6, 11)), 1u);
  Tapes.Calls.clear();
  Windows.Posts.clear();
  std::string Before = file(Folder1ReservePath);
  std::string Caption257(257, 'x');
  // A row departs from an acceptable request in the one point its label names. Prepare may be
  // null; otherwise it alters the tape just before the call. Day field 128 has none of the low
  // seven bits set, and 100000 needs six digits where the column has five. The two rows with
  // Imminent 1 show that the flag does not excuse a reservation that is already running or over.
  struct Case {
    const char *What;
    std::function<void()> Prepare;
    DWORD Tape;
    KavoDateParts Start, End;
    DWORD Type, Days, Imminent;
    const char *Caption;
    DWORD Result;
  } Cases[] = {
      {"type 1", nullptr, 5, date(2003, 8, 5, 10), date(2003, 8, 5, 11), 1, 0, 0, "", KAVO_E_RESERVE_TYPE},
      {"type 2 without weekday", nullptr, 5, date(2003, 8, 5, 10), date(2003, 8, 5, 11), 2, 128, 0, "",
       KAVO_E_RESERVE_DAYFIELD},
      {"days beyond five digits", nullptr, 5, date(2003, 8, 5, 10), date(2003, 8, 5, 11), 0, 100000, 0, "",
       KAVO_E_RESERVE_DAYFIELD},
      {"caption of 257 bytes", nullptr, 5, date(2003, 8, 5, 10), date(2003, 8, 5, 11), 0, 0, 0,
       Caption257.c_str(), KAVO_E_RESERVE_CAPTION_LONG},
      {"list tape", [&] { Tapes.Tapes[5].Type = 1; }, 5, date(2003, 8, 5, 10), date(2003, 8, 5, 11), 0, 0, 0, "",
       KAVO_E_BAD_TAPE_TYPE},
      {"write-protected", [&] { Tapes.Tapes[5].WriteProtected = 1; }, 5, date(2003, 8, 5, 10),
       date(2003, 8, 5, 11), 0, 0, 0, "", 1010},
      {"recorded", [&] { Tapes.Tapes[5].Status = 0; }, 5, date(2003, 8, 5, 10), date(2003, 8, 5, 11), 0, 0, 0, "",
       ReserveTapeRecorded},
      {"being written", [&] { Tapes.Tapes[5].Status = 2; }, 5, date(2003, 8, 5, 10), date(2003, 8, 5, 11), 0, 0, 0,
       "", ReserveTapeRecorded},
      {"pre-allocated", [&] { Tapes.Tapes[5].Status = 4; }, 5, date(2003, 8, 5, 10), date(2003, 8, 5, 11), 0, 0, 0,
       "", ReserveTapePreallocated},
      {"movie deleted", [&] { Tapes.Tapes[5].Status = 5; }, 5, date(2003, 8, 5, 10), date(2003, 8, 5, 11), 0, 0, 0,
       "", ReserveTapeDataDeleted},
      {"damaged", [&] { Tapes.Tapes[5].Status = 9; }, 5, date(2003, 8, 5, 10), date(2003, 8, 5, 11), 0, 0, 0, "",
       ReserveTapeDamaged},
      {"status 7", [&] { Tapes.Tapes[5].Status = 7; }, 5, date(2003, 8, 5, 10), date(2003, 8, 5, 11), 0, 0, 0, "",
       ReserveTapeBadStatus},
      {"start 179 s ahead", nullptr, 5, fromNow(179), fromNow(3600), 0, 0, 0, "", KAVO_E_RESERVE_STARTS_SOON},
      {"already running", nullptr, 5, fromNow(-10), fromNow(3600), 0, 0, 1, "", KAVO_E_RESERVE_RUNNING},
      {"over", nullptr, 5, fromNow(-3600), fromNow(-1), 0, 0, 1, "", KAVO_E_RESERVE_OVER},
      {"179 s long", nullptr, 5, date(2003, 8, 5, 10), date(2003, 8, 5, 10, 2, 59), 0, 0, 0, "",
       KAVO_E_RESERVE_TOO_SHORT},
      {"86400 s long", nullptr, 5, date(2003, 8, 5, 10), date(2003, 8, 6, 10), 0, 0, 0, "", KAVO_E_RESERVE_TOO_LONG},
      {"ends 23:59:59 on 31 Dec next year", nullptr, 5, date(2004, 12, 31, 23), date(2004, 12, 31, 23, 59, 59), 0,
       0, 0, "", KAVO_E_RESERVE_END_TOO_LATE},
      {"bad date", nullptr, 5, date(2003, 8, 5, 10), date(2003, 8, 32, 11), 0, 0, 0, "", ReserveBadDate},
      {"overlaps tape 8's", nullptr, 5, date(2003, 8, 6, 10, 30), date(2003, 8, 6, 11, 30), 0, 0, 0, "",
       KAVO_E_RESERVE_OTHER_ENDS_INSIDE},
      // Its Status as if the space had not been reserved: the table still
      // knows the tape.
      {"tape 8 again", [&] { Tapes.Tapes[8].Status = 3; }, 8, date(2003, 8, 7, 10), date(2003, 8, 7, 11), 0, 0, 0, "",
       KAVO_E_RESERVE_TAPE_TAKEN},
  };
  for (const Case &C : Cases) {
    // Replaces tape 5 with a new one, so that a type, protection or Status set by the previous row
    // does not decide this one.
    Tapes.addTape(5, 1, 1);
    if (C.Prepare)
      C.Prepare();
    // Starts nonzero, so the check for 0 below proves that the refusal itself cleared it.
    DWORD ID = 99;
    EXPECT_EQ(KavoCreateReserve(Me, &ID, C.Start, C.End, C.Tape, C.Type, C.Days, 7, C.Caption, C.Imminent),
              C.Result)
        << C.What;
    EXPECT_EQ(ID, 0u) << C.What;
    EXPECT_TRUE(Tapes.Calls.empty()) << C.What << ": " << Tapes.Calls.front();
    Tapes.Calls.clear();
    // Compares the whole file, so even a changed count or index mark in the header counts as a
    // difference.
    EXPECT_EQ(file(Folder1ReservePath), Before) << C.What;
  }
  // Walks the table as well, since the file alone would not show an entry left in memory. Only
  // tape 8's reservation may be there, and the step after it has to give 0.
  DWORD First = 0, Next = 0;
  EXPECT_EQ(KavoFirstReserve(Me, &First, nullptr), 0u);
  EXPECT_EQ(KavoNextReserve(Me, &Next, First), 0u);
  EXPECT_EQ(First, 1u);
  EXPECT_EQ(Next, 0u);
  EXPECT_EQ(notices(), std::vector<uint32_t>{});
}

TEST_F(ReserveTest, TheAcceptedSideOfEachBoundary) {
  // The counterparts of the refused rows, one second or one flag away. They share one database, so
  // the IDs also have to rise from 1 to 5 without a gap.
  EXPECT_EQ(create(5, fromNow(179), fromNow(3600), 0, 0, 1), 1u) << "179 s ahead with allow-imminent";
  EXPECT_EQ(create(6, date(2003, 8, 5, 10), date(2003, 8, 5, 10, 3)), 2u) << "180 s";
  EXPECT_EQ(create(7, date(2003, 8, 6, 10), date(2003, 8, 7, 9, 59, 59)), 3u) << "86399 s";
  EXPECT_EQ(create(8, date(2004, 12, 31, 23), date(2004, 12, 31, 23, 59, 58), 2, 1), 4u)
      << "23:59:58 on 31 Dec next year, weekday 1";
  // The fixture has only tapes 5 to 8, so a fifth reservation needs another one. It starts at
  // 10:03, the very second the reservation of tape 6 ends, which is not an overlap.
  Tapes.addTape(9, 1, 9);
  EXPECT_EQ(create(9, date(2003, 8, 5, 10, 3), date(2003, 8, 5, 11)), 5u) << "touching the 180 s one";
}

// A failure after the disk space was reserved takes everything back: the
// files, the tape's Status, the file record and the entry; the same request
// then succeeds.
TEST_F(ReserveTest, AFailedCreationLeavesNothingBehindAndARetryWorks) {
  // Fails the save, the last of the tape calls. By then the space, the record and the table entry
  // all exist, so this is the longest way back.
  Tapes.SaveResult = 7021;
  EXPECT_EQ(create(5, date(2003, 8, 5, 10), date(2003, 8, 5, 11)), Failed + 7021);
  // The release hands the tape back with Status 3, the value it had before.
  EXPECT_TRUE(Tapes.called("release 5 3"));
  EXPECT_EQ(Tapes.Tapes[5].Status, 3u);
  EXPECT_EQ(index(Folder1ReservePath), std::string(100, '-'));
  DWORD First = 9;
  EXPECT_EQ(KavoFirstReserve(Me, &First, nullptr), 0u);
  EXPECT_EQ(First, 0u);
  EXPECT_EQ(notices(), std::vector<uint32_t>{}) << "nobody hears of a reservation that never was";

  // The record cannot be written once the space is reserved.
  Tapes.SaveResult = 0;
  Tapes.Calls.clear();
  // Wraps Store but starts disarmed, so the checks before the reservation can use the file. The
  // AfterReserve hook arms it at the moment the space is taken, which makes the record's write the
  // first thing to fail.
  PathFailStore Failing(Store, Folder1ReservePath);
  Failing.Armed = false;
  ScopedStore Use(&Failing);
  Tapes.AfterReserve = [&] { Failing.Armed = true; };
  EXPECT_EQ(create(5, date(2003, 8, 5, 10), date(2003, 8, 5, 11)), Failed + ReserveFileOpen);
  // No source, date or save call appears: the record is written before the tape is told anything,
  // so only the space has to be given back.
  EXPECT_EQ(Tapes.Calls, (std::vector<std::string>{"reserve 5 3610000", "release 5 3"}));
  EXPECT_EQ(Tapes.Tapes[5].Status, 3u);
  // index reads Store.Files directly, past the failing store, and so sees what was really written.
  EXPECT_EQ(index(Folder1ReservePath), std::string(100, '-'));
  EXPECT_TRUE(usedIDs().empty());

  // The first try's slot and record were freed again; the cursors have moved on.
  Failing.Armed = false;
  Tapes.AfterReserve = nullptr;
  // Two failed attempts moved the cursors by one place only: ID and record are both 2, not 3.
  EXPECT_EQ(create(5, date(2003, 8, 5, 10), date(2003, 8, 5, 11)), 2u);
  EXPECT_EQ(Tapes.Tapes[5].Status, 4u);
  EXPECT_EQ(index(Folder1ReservePath), "-U" + std::string(98, '-'));
}

TEST_F(ReserveTest, WalkAndDelete) {
  ASSERT_EQ(create(5, date(2003, 8, 5, 10), date(2003, 8, 5, 11)), 1u);
  ASSERT_EQ(create(6, date(2003, 8, 5, 11), date(2003, 8, 5, 12)), 2u);
  ASSERT_EQ(create(7, date(2003, 8, 5, 12), date(2003, 8, 5, 13)), 3u);
  // Drops the three creation notices, so that the deletion's own notice stands alone below.
  Windows.Posts.clear();
  EXPECT_EQ(KavoDeleteReserve(Me, 2, 0), 0u);
  EXPECT_EQ(notices(), std::vector<uint32_t>{KAVO_BC_RESERVE_DELETED});
  // Deleting leaves a gap and does not move later records up: record 3 and ID 3 keep their places.
  EXPECT_EQ(index(Folder1ReservePath), "U-U" + std::string(97, '-'));
  EXPECT_EQ(record(Folder1ReservePath, 2), Blank);
  // The count goes down to 2, but PrevCreateReserve stays at 003, as it names the last record
  // created and not the last one in use.
  EXPECT_EQ(file(Folder1ReservePath).find("CurrentNumReserve: 0002\r\nPrevCreateReserve: 003\r\n") !=
                std::string::npos,
            true);

  DWORD ID = 9;
  // The third argument has no influence: a date years before the reservations gives the same first
  // ID as a null pointer.
  KavoDateParts Ignored = date(1999, 1, 1);
  EXPECT_EQ(KavoFirstReserve(Me, &ID, &Ignored), 0u);
  EXPECT_EQ(ID, 1u);
  // The walk steps over the freed ID 2 and reports its end as ID 0 with result 0, not as an error.
  EXPECT_EQ(KavoNextReserve(Me, &ID, 1), 0u);
  EXPECT_EQ(ID, 3u);
  EXPECT_EQ(KavoNextReserve(Me, &ID, 3), 0u);
  EXPECT_EQ(ID, 0u);
  // Going on from an ID that is no longer used is refused, so a caller that deletes while walking
  // has to fetch the next ID first. ID 0 counts as not found here, while KavoDeleteReserve calls
  // it a bad ID; 801 is beyond the 800 slots and bad for both.
  EXPECT_EQ(KavoNextReserve(Me, &ID, 2), DWORD(KAVO_E_RESERVE_NOT_FOUND));
  EXPECT_EQ(KavoNextReserve(Me, &ID, 0), DWORD(KAVO_E_RESERVE_NOT_FOUND));
  EXPECT_EQ(KavoNextReserve(Me, &ID, 801), DWORD(KAVO_E_RESERVE_BAD_ID));

  ReserveInfo *Info = nullptr;
  EXPECT_EQ(KavoGetReserveInfo(Me, 2, &Info), DWORD(KAVO_E_RESERVE_NOT_FOUND));
  // The force flag overrides only the recording check; a missing or bad ID is refused all the
  // same.
  EXPECT_EQ(KavoDeleteReserve(Me, 2, 1), DWORD(KAVO_E_RESERVE_NOT_FOUND));
  EXPECT_EQ(KavoDeleteReserve(Me, 0, 1), DWORD(KAVO_E_RESERVE_BAD_ID));
  EXPECT_EQ(KavoDeleteReserve(Me, 801, 1), DWORD(KAVO_E_RESERVE_BAD_ID));

  // A tape being recorded keeps its reservation unless forced.
  Tapes.Tapes[5].OpenState = 'W';
  EXPECT_EQ(KavoDeleteReserve(Me, 1, 0), DWORD(KAVO_E_RESERVE_TAPE_RECORDING));
  Tapes.Tapes[5].OpenState = ' ';
  Tapes.Tapes[5].Status = 2;
  EXPECT_EQ(KavoDeleteReserve(Me, 1, 0), DWORD(KAVO_E_RESERVE_TAPE_RECORDING));
  EXPECT_EQ(KavoDeleteReserve(Me, 1, 1), 0u);
  EXPECT_EQ(index(Folder1ReservePath), "--U" + std::string(97, '-'));
}

TEST_F(ReserveTest, ValueSettersWriteTheirColumns) {
  // All the setters below work on this one record, and the full comparison after them shows that
  // none disturbs a neighbour's column.
  ASSERT_EQ(create(5, date(2003, 8, 5, 10), date(2003, 8, 5, 11)), 1u);
  Windows.Posts.clear();
  EXPECT_EQ(KavoSetReserveIsAvailable(Me, 1, 2), DWORD(KAVO_E_RESERVE_BAD_AVAILABLE));
  EXPECT_EQ(KavoSetReserveIsAvailable(Me, 1, 0), 0u);
  EXPECT_EQ(KavoSetReserveMargin(Me, 1, 1000, 0), DWORD(KAVO_E_RESERVE_BAD_MARGIN));
  // 0x10000 + 999 is cut to 999, the largest margin three digits can hold, so the call passes
  // although the full value is far above the limit.
  EXPECT_EQ(KavoSetReserveMargin(Me, 1, 0x10000 + 999, 15), 0u) << "only the low 16 bits count";
  EXPECT_EQ(KavoSetReserveStatus(Me, 1, 2), DWORD(KAVO_E_RESERVE_BAD_STATUS));
  EXPECT_EQ(KavoSetReserveStatus(Me, 1, 9), 0u);
  GUID Channel{};
  // Before a channel is set, the export answers with an error of its own instead of handing out a
  // nil GUID.
  EXPECT_EQ(KavoGetReserveChannelID(Me, 1, &Channel), DWORD(KAVO_E_RESERVE_NO_CHANNEL));
  const GUID Set = {0x6b29fc40, 0xca47, 0x1067, {0xb3, 0x1d, 0x00, 0xdd, 0x01, 0x06, 0x62, 0xda}};
  EXPECT_EQ(KavoSetReserveChannelID(Me, 1, Set), 0u);
  EXPECT_EQ(KavoGetReserveChannelID(Me, 1, &Channel), 0u);
  EXPECT_EQ(std::memcmp(&Channel, &Set, sizeof Set), 0);

  // The first three GUID fields are written as numbers and the last eight bytes in order, with a
  // dash after b31d. Status 9 fills its five-digit column as 00009.
  EXPECT_EQ(record(Folder1ReservePath, 1),
            filled("001:20030804090507000:20030805100000000:20030805110000000:0001:0:00000:1:00009:0:999:015:"
                   "6b29fc40-ca47-1067-b31d-00dd010662da:",
                   1));
  ReserveInfo Info = info(1);
  EXPECT_EQ(Info.IsAvailable, 0u);
  EXPECT_EQ(Info.Status, 9u);
  EXPECT_EQ(Info.StartMargin, 999);
  EXPECT_EQ(Info.EndMargin, 15);
  const GUID Nil{};
  EXPECT_EQ(std::memcmp(&Info.ChannelID, &Nil, sizeof(GUID)), 0) << "read the channel with its own export";
  // Status posts nothing.
  EXPECT_EQ(notices(), (std::vector<uint32_t>{KAVO_BC_RESERVE_CHANGED, KAVO_BC_RESERVE_CHANGED,
                                              KAVO_BC_RESERVE_CHANGED}));

  // The ID is refused before the value.
  struct Case {
    const char *What;
    std::function<DWORD()> Call;
    DWORD Result;
  } Refusals[] = {
      {"available, free ID", [&] { return KavoSetReserveIsAvailable(Me, 2, 1); }, KAVO_E_RESERVE_NOT_FOUND},
      {"available, free ID, bad value", [&] { return KavoSetReserveIsAvailable(Me, 2, 5); },
       KAVO_E_RESERVE_NOT_FOUND},
      {"margin, ID 801", [&] { return KavoSetReserveMargin(Me, 801, 1, 1); }, KAVO_E_RESERVE_BAD_ID},
      {"margin, free ID, bad value", [&] { return KavoSetReserveMargin(Me, 3, 1000, 1); }, KAVO_E_RESERVE_NOT_FOUND},
      {"status, ID 0", [&] { return KavoSetReserveStatus(Me, 0, 1); }, KAVO_E_RESERVE_BAD_ID},
      {"status, free ID, bad value", [&] { return KavoSetReserveStatus(Me, 4, 3); }, KAVO_E_RESERVE_NOT_FOUND},
      {"channel, free ID", [&] { return KavoSetReserveChannelID(Me, 2, Set); }, KAVO_E_RESERVE_NOT_FOUND},
      {"get channel, free ID", [&] { return KavoGetReserveChannelID(Me, 2, &Channel); }, KAVO_E_RESERVE_NOT_FOUND},
      {"get channel, server's", [&] { return KavoGetReserveChannelID(Me, 0x10001, &Channel); }, KAVO_E_MISSING},
  };
  for (const Case &C : Refusals)
    EXPECT_EQ(C.Call(), C.Result) << C.What;
}

// KavoSetReserveInfo as the clock moves through the classes of one
// reservation from now + 3600 s to now + 7200 s (the fake's quality is 1).
TEST_F(ReserveTest, ChangesFollowTheTimingClass) {
  // The rows below share this reservation and depend on their order. An accepted row sets the
  // dates the next one is judged against, and a refused row must leave them alone. The end moves
  // from 7200 to 7300 and on to 7400, so "running: end earlier" asks for 7200 against a stored
  // 7300, and at clock 7101 there are 7400 - 7101 = 299 s left.
  ASSERT_EQ(create(5, fromNow(3600), fromNow(7200)), 1u);
  struct Case {
    const char *What;
    int64_t Clock;              // seconds after the fixture's now
    int64_t Start, End;         // asked for, from the fixture's now
    DWORD Quality, AreaRequest;
    DWORD Result;
  } Cases[] = {
      {"ahead: start within 180 s", 0, 179, 7200, 1, 0, KAVO_E_RESERVE_STARTS_SOON},
      {"ahead: overlong", 0, 3600, 3600 + 86400, 1, 0, KAVO_E_RESERVE_TOO_LONG},
      {"ahead: area request with another end", 0, 3600, 7300, 1, 1, KAVO_E_RESERVE_FIXED_NOW},
      {"ahead: area request", 0, 3600, 7200, 1, 1, 0},
      {"ahead: later and longer", 0, 3700, 7300, 1, 0, 0},
      {"ahead: back", 0, 3600, 7200, 1, 0, 0},
      {"starts soon: end earlier", 3500, 3600, 7100, 1, 0, KAVO_E_RESERVE_END_EARLIER},
      {"starts soon: start moved", 3500, 3550, 7200, 1, 0, KAVO_E_RESERVE_FIXED_NOW},
      {"starts soon: other quality", 3500, 3600, 7200, 2, 0, KAVO_E_RESERVE_FIXED_NOW},
      {"starts soon: end later", 3500, 3600, 7300, 1, 0, 0},
      {"running: end earlier", 4000, 3600, 7200, 1, 0, KAVO_E_RESERVE_END_EARLIER},
      {"running: start moved", 4000, 3500, 7300, 1, 0, KAVO_E_RESERVE_FIXED_NOW},
      {"running: area request", 4000, 3600, 7300, 1, 1, KAVO_E_RESERVE_RUNNING_FIXED},
      {"running: end later", 4000, 3600, 7400, 1, 0, 0},
      {"ending: 299 s left", 7101, 3600, 7500, 1, 0, KAVO_E_RESERVE_RUNNING_FIXED},
      {"over", 7400, 3600, 7500, 1, 0, KAVO_E_RESERVE_OVER},
  };
  for (const Case &C : Cases) {
    // At 3500 the start is 100 s away, inside the 180 s limit; at 4000 the recording has begun; at
    // 7400 the clock stands exactly on the end, which already counts as over.
    moveClock(C.Clock);
    Tapes.Calls.clear();
    EXPECT_EQ(KavoSetReserveInfo(Me, 1, fromNow(C.Start), fromNow(C.End), 0, 0, C.Quality, C.AreaRequest),
              C.Result)
        << C.What;
    if (C.Result == 0) {
      ReserveInfo Info = info(1);
      KavoDateParts End = fromNow(C.End);
      // Seven bytes cover the year to the second. The eighth byte of the date is left out of the
      // comparison.
      EXPECT_EQ(std::memcmp(&Info.EndDate, &End, 7), 0) << C.What;
      // Only a reservation still ahead (or an area request) reserves again.
      EXPECT_EQ(Tapes.called("reserve 5"), C.Clock == 0) << C.What;
    } else {
      // A refused change has to be decided before the tape side is asked for anything, or the tape
      // could lose space it already had.
      EXPECT_TRUE(Tapes.Calls.empty()) << C.What;
    }
  }
  std::string Record = record(Folder1ReservePath, 1);
  // 09:05:07 plus one hour is 10:05:07, and plus 7400 s (2 h 3 min 20 s) is 11:08:27. The end of
  // 7500 asked for by the last two rows has left no trace.
  EXPECT_EQ(Record.substr(22, 17), "20030804100507000"); // start: now + 3600
  EXPECT_EQ(Record.substr(40, 17), "20030804110827000"); // end: now + 7400
}

TEST_F(ReserveTest, AnExtensionNeedsRoomOnTheDrive) {
  ASSERT_EQ(create(5, fromNow(3600), fromNow(7200)), 1u);
  // Puts the clock 400 s into the recording. The space is not reserved again in this state, so the
  // free room on the drive is checked instead.
  moveClock(4000);
  // The fake needs 1000 bytes per millisecond: the extended recording needs
  // (3700 + 10 + 10) s, 3720000000 bytes.
  Tapes.Tapes[5].DataBytes = 1000;
  // The 1000 bytes already on the tape count towards the need, so 3719999000 bytes have to be
  // free. This sets one byte less, and the increment below reaches the limit exactly.
  Tapes.FreeBytes = 3720000000ull - 1000 - 1;
  EXPECT_EQ(KavoSetReserveInfo(Me, 1, fromNow(3600), fromNow(7300), 0, 0, 1, 0),
            DWORD(KAVO_E_RESERVE_NO_ROOM_TO_EXTEND));
  Tapes.FreeBytes += 1;
  EXPECT_EQ(KavoSetReserveInfo(Me, 1, fromNow(3600), fromNow(7300), 0, 0, 1, 0), 0u);
}

TEST_F(ReserveTest, ASpaceThatCannotBeHadAgainGives4025AndTheOldLength) {
  ASSERT_EQ(create(5, fromNow(3600), fromNow(7200)), 1u);
  Tapes.Calls.clear();
  // The same result that a creation tolerates. Here it fails the change, because the reservation
  // already had its space.
  Tapes.ReserveResult = 10007;
  EXPECT_EQ(KavoSetReserveInfo(Me, 1, fromNow(3600), fromNow(7300), 0, 0, 1, 0), DWORD(KAVO_E_RESERVE_NO_SPACE));
  // The longer request is 3700 s + 10 s. After it fails, the tape is released to Status 3 and the
  // old length of 3610 s is asked for again, so the reservation goes back to what it was.
  EXPECT_EQ(Tapes.Calls, (std::vector<std::string>{"reserve 5 3710000", "release 5 3", "reserve 5 3610000"}));
  // The file still holds the old end, now + 7200 s = 11:05:07.
  EXPECT_EQ(record(Folder1ReservePath, 1).substr(40, 17), "20030804110507000");
}

TEST_F(ReserveTest, FindingTheReservationOfATape) {
  ASSERT_EQ(create(6, date(2003, 8, 5, 10), date(2003, 8, 5, 11)), 1u);
  DWORD ID = 9;
  EXPECT_EQ(_KavoFindReserveOfTape(Me, 6, &ID), 0u);
  EXPECT_EQ(ID, 1u);
  EXPECT_EQ(_KavoFindReserveOfTape(Me, 5, &ID), DWORD(KAVO_E_RESERVE_NOT_FOUND));
  // The earlier answer 1 is overwritten, so a caller that ignores the result does not go on with
  // an old ID.
  EXPECT_EQ(ID, 0u);
  // The table entry still exists, but a tape with Status 0 is already recorded, and its
  // reservation is no longer reported.
  Tapes.Tapes[6].Status = 0;
  EXPECT_EQ(_KavoFindReserveOfTape(Me, 6, &ID), DWORD(KAVO_E_RESERVE_NOT_FOUND));
}

// Adds a second folder with the empty tape 20 as the target of a move, and a reservation of tape 5
// in folder 1 as its subject.
class ReserveMoveTest : public ReserveTest {
protected:
  void SetUp() override {
    ReserveTest::SetUp();
    DWORD Folder = 0;
    ASSERT_EQ(KavoAddFolder(Me, "C:\\Rec2", "Two", &Folder), 0u);
    ASSERT_EQ(Folder, 2u);
    // Folder 2's reservations are loaded explicitly after it is added; the moves below write into
    // its file.
    ASSERT_EQ(_KavoLoadReserveFolder(Me, 2), 0u);
    Tapes.addTape(20, 2, 1);
    ASSERT_EQ(create(5, date(2003, 8, 5, 10), date(2003, 8, 5, 11)), 1u);
    // Margins other than zero show whether a move carries over values that creation does not set.
    // The calls are cleared afterwards, so the tests see only what the move asks of the tape side.
    ASSERT_EQ(KavoSetReserveMargin(Me, 1, 15, 20), 0u);
    Tapes.Calls.clear();
  }
  static constexpr const char *Folder2Path = "C:\\Rec2\\VAULTDB\\VAULTDBReserve.SVD";
};

TEST_F(ReserveMoveTest, TheReservationFollowsItsTapeToTheOtherFolder) {
  EXPECT_EQ(_KavoMoveReserveOfTape(Me, 5, 20), 0u);
  // The ID stays 1 although folder, tape and record change, so a caller that holds the ID does not
  // notice the move.
  ReserveInfo Info = info(1);
  EXPECT_EQ(Info.TapeID, 20u);
  EXPECT_EQ(Info.FolderID, 2u);
  EXPECT_EQ(Info.RecordNumber, 1u);
  EXPECT_EQ(Info.StartMargin, 15);
  EXPECT_EQ(index(Folder1ReservePath), std::string(100, '-'));
  EXPECT_EQ(index(Folder2Path), "U" + std::string(99, '-'));
  // The margins go along in the lasting copy too.
  EXPECT_EQ(record(Folder2Path, 1).substr(81, 7), "015:020");
  EXPECT_EQ(Tapes.Calls, std::vector<std::string>{"reserve 20 3610000"});
  // Having nothing to move counts as success, so a caller need not look for a reservation first.
  EXPECT_EQ(_KavoMoveReserveOfTape(Me, 7, 20), 0u) << "a tape without a reservation";
}

TEST_F(ReserveMoveTest, AMoveThatCannotRemoveTheOldRecordKeepsTheOldReservationWhole) {
  std::string Old = record(Folder1ReservePath, 1);
  // Folder 1's file refuses writing, while the new record in folder 2 can still be written. The
  // move therefore fails halfway and has to undo its first half.
  PathFailStore Failing(Store, Folder1ReservePath);
  {
    // The failing store is in use only inside this block; the checks after it run on the plain
    // store again.
    ScopedStore Use(&Failing);
    EXPECT_EQ(_KavoMoveReserveOfTape(Me, 5, 20), ReserveFileOpen);
  }
  EXPECT_EQ(record(Folder1ReservePath, 1), Old);
  EXPECT_EQ(index(Folder1ReservePath), "U" + std::string(99, '-'));
  // The record already written to folder 2 is taken out again. Otherwise one reservation would
  // stand in two files and come back twice at the next load.
  EXPECT_EQ(index(Folder2Path), std::string(100, '-'));
  EXPECT_EQ(info(1).TapeID, 5u);
  // The space of tape 20 is given back, while tape 5 is not touched at any point.
  EXPECT_EQ(Tapes.Calls, (std::vector<std::string>{"reserve 20 3610000", "release 20 3"}));
  EXPECT_EQ(Tapes.Tapes[20].Status, 3u);
}

TEST_F(ReserveMoveTest, AMoveThatCannotWriteTheNewRecordChangesNothing) {
  std::string Old = file(Folder1ReservePath);
  // This time the target's file refuses, so the move stops before it reaches folder 1's file,
  // which must stay the same byte for byte.
  PathFailStore Failing(Store, Folder2Path);
  {
    ScopedStore Use(&Failing);
    EXPECT_EQ(_KavoMoveReserveOfTape(Me, 5, 20), ReserveFileOpen);
  }
  EXPECT_EQ(file(Folder1ReservePath), Old);
  EXPECT_EQ(info(1).TapeID, 5u);
  EXPECT_EQ(Tapes.Tapes[20].Status, 3u);
}

TEST_F(ReserveMoveTest, FoldersLoadInIDOrderAndOnlyOnce) {
  // Folder 2's reservation is made first, so it has the lower ID now.
  ASSERT_EQ(_KavoMoveReserveOfTape(Me, 5, 20), 0u);
  ASSERT_EQ(create(6, date(2003, 8, 6, 10), date(2003, 8, 6, 11)), 2u);
  // Dropping empties the table of both folders but keeps their files, so the load below has only
  // the files to go by.
  ASSERT_EQ(_KavoDropReserveFolder(Me, 1), 0u);
  ASSERT_EQ(_KavoDropReserveFolder(Me, 2), 0u);
  EXPECT_EQ(_KavoLoadAllReserveFolders(Me, 1), 0u);
  DWORD First = 0, Second = 0, Third = 0;
  ASSERT_EQ(KavoFirstReserve(Me, &First, nullptr), 0u);
  ASSERT_EQ(KavoNextReserve(Me, &Second, First), 0u);
  ASSERT_EQ(KavoNextReserve(Me, &Third, Second), 0u);
  EXPECT_EQ(Third, 0u);
  // The order has turned round: tape 6's reservation had ID 2 before, but folder 1 is loaded first
  // and now gets the lower ID. IDs therefore do not last across a reload.
  EXPECT_EQ(info(First).FolderID, 1u);
  EXPECT_EQ(info(First).TapeID, 6u);
  EXPECT_EQ(info(Second).FolderID, 2u);
  EXPECT_EQ(info(Second).StartMargin, 15) << "the file's values come back";

  // Loading a folder again replaces its entries.
  EXPECT_EQ(_KavoLoadReserveFolder(Me, 1), 0u);
  // Still two entries and not three, so the second load took out folder 1's old entry before it
  // added the new one.
  EXPECT_EQ(usedIDs().size(), 2u);
}

TEST_F(ReserveTest, ALoadRemovesRecordsWhoseTapeIsGoneAndKeepsOnesItCouldNotLookUp) {
  ASSERT_EQ(create(5, date(2003, 8, 5, 10), date(2003, 8, 5, 11)), 1u);
  ASSERT_EQ(create(6, date(2003, 8, 5, 11), date(2003, 8, 5, 12)), 2u);
  // A look-up that fails for another reason removes nothing.
  Tapes.FindFailure = KAVO_E_TAPE_LOCK_TIMEOUT;
  EXPECT_EQ(_KavoLoadReserveFolder(Me, 1), 0u);
  EXPECT_EQ(index(Folder1ReservePath), "UU" + std::string(98, '-'));
  EXPECT_TRUE(usedIDs().empty());
  Tapes.FindFailure = 0;

  // Now the look-up can say for certain that tape 5 does not exist. Its record is blanked and its
  // index mark cleared, while record 2 stays in place and is loaded.
  Tapes.Tapes.erase(5);
  EXPECT_EQ(_KavoLoadReserveFolder(Me, 1), 0u);
  EXPECT_EQ(index(Folder1ReservePath), "-U" + std::string(98, '-'));
  EXPECT_EQ(record(Folder1ReservePath, 1), Blank);
  DWORD First = 0;
  ASSERT_EQ(KavoFirstReserve(Me, &First, nullptr), 0u);
  EXPECT_EQ(info(First).TapeID, 6u);
}

TEST_F(ReserveTest, AFullTableStillMarksALoadedFolder) {
  ASSERT_EQ(create(5, date(2003, 8, 5, 10), date(2003, 8, 5, 11)), 1u);
  {
    // The table is filled by hand, since eight folders' worth of reservations through the exports
    // would need 800 tapes. The block ends this access before the load needs the table.
    ReserveTableAccess Access(true);
    ASSERT_EQ(Access.Result(), 0u);
    ReserveTableImage &Table = Access.table();
    for (uint32_t Slot = 0; Slot < ReserveSlotCount; ++Slot)
      if (!Table.SlotUsed[Slot]) {
        ReserveEntry Entry{};
        Entry.FolderID = 7;
        Entry.TapeID = 1000 + Slot;
        takeReserveSlot(Table, Slot, Entry);
      }
    ASSERT_EQ(Table.UsedCount, 800u);
    // Frees the single slot of folder 1's reservation, and the second loop gives it to folder 7 as
    // well. The reservation then exists only in its file, and the load finds no slot for it.
    dropFolderEntries(Table, 1);
    for (uint32_t Slot = 0; Slot < ReserveSlotCount; ++Slot)
      if (!Table.SlotUsed[Slot]) {
        ReserveEntry Entry{};
        Entry.FolderID = 7;
        takeReserveSlot(Table, Slot, Entry);
      }
  }
  EXPECT_EQ(_KavoLoadReserveFolder(Me, 1), 0u);
  ReserveTableAccess Access(false);
  ASSERT_EQ(Access.Result(), 0u);
  // The array counts from 0, so element 0 belongs to folder 1. The folder is marked as loaded even
  // though its reservation did not fit.
  EXPECT_EQ(Access.table().FolderLoaded[0], 1);
  EXPECT_EQ(Access.table().UsedCount, 800u);
  EXPECT_EQ(index(Folder1ReservePath), "U" + std::string(99, '-')) << "the record stays in its file";
}

// An older file: its records keep their first 81 bytes and get margins 0 and
// no channel; a newer one is left alone; a missing one is made afresh.
TEST_F(ReserveTest, FilesOfOtherVersions) {
  std::string Old = file(Folder1ReservePath);
  size_t At = Old.find("05.05.00.030109");
  // Old and new version text are both 15 bytes long, so nothing behind it moves. The same holds
  // for the count, 23 bytes for 23.
  Old.replace(At, 15, "05.04.00.020101");
  At = Old.find("ReserveIndex:\r\n") + 15;
  // Marks record 2, not record 1, so an upgrade that packed the records together would be noticed.
  Old[At + 1] = 'U';
  Old.replace(Old.find("CurrentNumReserve: 0000"), 23, "CurrentNumReserve: 0001");
  // The part up to and including IsAvailable is 81 bytes long. The words after it stand where the
  // margins are now and must not be taken for them.
  std::string OldRecord = "002:20030801080000000:20030805100000000:20030805110000000:0002:2:00031:1:00001:0:"
                          "something else the old version kept here";
  OldRecord += std::string(1019 - OldRecord.size(), '#') + "002\r\n";
  // Record 2 starts one record behind the header block, at 5120.
  Old.replace(4096 + 1024, 1024, OldRecord);
  file(Folder1ReservePath) = Old;

  ASSERT_EQ(_KavoLoadReserveFolder(Me, 1), 0u);
  const std::string &Now = file(Folder1ReservePath);
  EXPECT_EQ(Now.substr(0, 4096), expectedHeader("0001", "000", "-U" + std::string(98, '-')));
  // Written out instead of using filled, because an upgraded record ends in 000 like a blank one
  // and not in its own number.
  EXPECT_EQ(record(Folder1ReservePath, 2),
            "002:20030801080000000:20030805100000000:20030805110000000:0002:2:00031:1:00001:0:000:000:" +
                std::string(1019 - 89, '#') + "000\r\n");
  // The upgrade leaves no copy of the older file behind.
  EXPECT_EQ(Store.Files.count("C:\\DB\\VAULTDB\\VAULTDBReserve.OLD"), 0u);
  DWORD First = 0;
  ASSERT_EQ(KavoFirstReserve(Me, &First, nullptr), 0u);
  ReserveInfo Info = info(First);
  // The capsule number 2 in the record leads back to tape 6, the second of the fixture's tapes.
  EXPECT_EQ(Info.TapeID, 6u);
  EXPECT_EQ(Info.DayField, 31u);
  EXPECT_EQ(Info.Status, 1u);
  EXPECT_EQ(Info.IsAvailable, 0u);
  GUID Channel{};
  EXPECT_EQ(KavoGetReserveChannelID(Me, First, &Channel), DWORD(KAVO_E_RESERVE_NO_CHANNEL));

  // A copy is needed: Now refers to the stored file itself and changes with it.
  std::string Newer = Now;
  Newer.replace(Newer.find("05.05.00.030109"), 15, "05.06.00.040101");
  file(Folder1ReservePath) = Newer;
  EXPECT_EQ(_KavoLoadReserveFolder(Me, 1), ReserveFileNewer);
  EXPECT_EQ(file(Folder1ReservePath), Newer);
  // Writing out the whole database succeeds but passes over the newer file, so its content is not
  // replaced by an older format.
  EXPECT_EQ(KavoDumpReserveDB(Me), 0u);
  EXPECT_EQ(file(Folder1ReservePath), Newer);

  // Now refers to the entry erased here and must not be used from this point on.
  Store.Files.erase(Folder1ReservePath);
  EXPECT_EQ(_KavoLoadReserveFolder(Me, 1), 0u);
  EXPECT_EQ(file(Folder1ReservePath).substr(0, 4096), expectedHeader("0000", "000", std::string(100, '-')));
}

} // namespace
