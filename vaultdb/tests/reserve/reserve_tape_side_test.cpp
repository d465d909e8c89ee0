// The reservation operations with the library's own tape side, on real
// tapes: what a reservation writes into its tape goes through the attribute
// setters (columns, record file, stamp rule, notices), and deleting a
// reservation gives back what it set aside.
#include "tapes/tape_fixture.h"

#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/core/kavo_date.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_info.h"

#include <cstring>
#include <filesystem>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

bool sameDate(const KavoDateParts &A, const KavoDateParts &B) { return std::memcmp(&A, &B, sizeof A) == 0; }

class ReserveTapeSideTest : public TapeTest {
protected:
  // A reservation of Tape from Ahead seconds from now, for an hour.
  DWORD reserve(DWORD Tape, int64_t Ahead = 3600, DWORD Channel = 7, const char *Caption = "Channel 7") {
    KavoDateParts Start{}, End{};
    EXPECT_TRUE(timeToDateParts(int64_t(nowSeconds()) + Ahead, Start));
    EXPECT_TRUE(timeToDateParts(int64_t(nowSeconds()) + Ahead + 3600, End));
    DWORD ID = 0;
    Result = KavoCreateReserve(Me, &ID, Start, End, Tape, 0, 0, Channel, Caption, 0);
    return ID;
  }
  RecordFileContent recordFile(DWORD TapeID) {
    std::string Path;
    RecordFileContent Content;
    EXPECT_EQ(tapeRecordFilePath(TapeID, Path), 0u);
    EXPECT_EQ(readRecordFile(Path, Content), 0u);
    return Content;
  }
  bool exists(DWORD TapeID, const char *Extension) {
    return std::filesystem::exists(hostPath(dataPath(TapeID, Extension)));
  }
  DWORD Result = 0;
};

// A reservation sets its tape's source, record date and quality as the
// attribute setters do: mirrored into the record file, announced, and
// without the stamp those setters do not make.
TEST_F(ReserveTapeSideTest, AReservationWritesItsTapeThroughTheAttributeSetters) {
  DWORD Tape = createTape("timer");
  ASSERT_NE(Tape, 0u);
  const KavoDateParts Stamped = record(Tape).LastModifiedDate;
  advance(600);
  Windows.Posts.clear();
  DWORD ID = reserve(Tape);
  ASSERT_EQ(Result, 0u);
  TapeFields Table = record(Tape);
  EXPECT_EQ(Table.Channel, 7);
  EXPECT_STREQ(Table.Caption, "Channel 7");
  EXPECT_EQ(Table.Status, 4);
  EXPECT_TRUE(sameDate(Table.LastModifiedDate, Stamped)) << "source and record date make no stamp";
  RecordFileContent File = recordFile(Tape);
  EXPECT_STREQ(File.Fields.Caption, "Channel 7");
  EXPECT_EQ(File.Fields.Channel, 7);
  EXPECT_TRUE(sameDate(File.Fields.RecDate, Table.RecDate));
  EXPECT_EQ(noticesPosted(), std::vector<DWORD>{KAVO_BC_TAPE_SOURCE_CHANGED}) << "the explorer's notices";

  // A changed quality, well before the start: the tape takes it, clients
  // hear of it, and the stamp stays.
  ReserveInfo *Info = nullptr;
  ASSERT_EQ(KavoGetReserveInfo(Me, ID, &Info), 0u);
  const DWORD Other = Table.Quality == 1 ? 2 : 1;
  advance(60);
  Windows.Posts.clear();
  ASSERT_EQ(KavoSetReserveInfo(Me, ID, Info->StartDate, Info->EndDate, 0, 0, Other, 0), 0u);
  KavoFreeReserve(Me, Info);
  Table = record(Tape);
  EXPECT_EQ(DWORD(Table.Quality), Other);
  EXPECT_TRUE(sameDate(Table.LastModifiedDate, Stamped));
  EXPECT_EQ(noticesPosted(), std::vector<DWORD>{KAVO_BC_TAPE_QUALITY_CHANGED});
}

// Deleting a reservation gives its tape back: the pre-allocated files go,
// the tape is new again, and a new reservation for it is accepted.
TEST_F(ReserveTapeSideTest, DeletingAReservationReleasesItsTape) {
  DWORD Tape = createTape("timer");
  ASSERT_NE(Tape, 0u);
  DWORD ID = reserve(Tape);
  ASSERT_EQ(Result, 0u);
  ASSERT_EQ(record(Tape).Status, 4);
  ASSERT_TRUE(exists(Tape, "MPG"));
  Windows.Posts.clear();
  ASSERT_EQ(KavoDeleteReserve(Me, ID, 0), 0u);
  EXPECT_EQ(noticesPosted(), std::vector<DWORD>{KAVO_BC_RESERVE_DELETED});
  TapeFields Table = record(Tape);
  EXPECT_EQ(Table.Status, 3);
  EXPECT_EQ(Table.AssignedTotalMovieSize, 0);
  EXPECT_EQ(Table.AssignedTotalIndexInfoSize, 0);
  EXPECT_FALSE(exists(Tape, "MPG"));
  EXPECT_FALSE(exists(Tape, "SSX"));

  DWORD Again = reserve(Tape, 7200);
  EXPECT_EQ(Result, 0u) << "the tape can be reserved again";
  EXPECT_NE(Again, 0u);
  EXPECT_EQ(record(Tape).Status, 4);
  // Moved to a later start (the tape's record date follows it) and then
  // deleted by force.
  KavoDateParts Start{}, End{};
  ASSERT_TRUE(timeToDateParts(int64_t(nowSeconds()) + 9000, Start));
  ASSERT_TRUE(timeToDateParts(int64_t(nowSeconds()) + 12600, End));
  ASSERT_EQ(KavoSetReserveInfo(Me, Again, Start, End, 0, 0, DWORD(record(Tape).Quality), 0), 0u);
  ASSERT_TRUE(sameDate(record(Tape).RecDate, Start));
  EXPECT_EQ(KavoDeleteReserve(Me, Again, 1), 0u);
  EXPECT_EQ(record(Tape).Status, 3) << "a forced deletion releases too";
  EXPECT_FALSE(exists(Tape, "MPG"));
}

// A tape that was recorded into, or whose capsule now holds another
// recording, keeps its files when its reservation goes.
TEST_F(ReserveTapeSideTest, ATapeThatMovedOnKeepsItsFiles) {
  const struct {
    const char *What;
    void (*Change)(TapeFields &);
    int Status; // what the tape's status stays at
  } Cases[] = {
      {"recorded", [](TapeFields &F) { F.Status = 0; }, 0},
      {"being recorded", [](TapeFields &F) { F.cStatus = 'W'; }, 4},
      {"its record file describes another recording",
       [](TapeFields &F) { std::strcpy(F.UID, "0a1b2c3d-0000-4000-8000-00000000abcd"); }, 4},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.What);
    DWORD Tape = createTape(Case.What);
    ASSERT_NE(Tape, 0u);
    DWORD ID = reserve(Tape);
    ASSERT_EQ(Result, 0u);
    setRecord(Tape, Case.Change);
    ASSERT_EQ(KavoDeleteReserve(Me, ID, 1), 0u);
    EXPECT_EQ(record(Tape).Status, Case.Status);
    EXPECT_TRUE(exists(Tape, "MPG"));
    EXPECT_TRUE(exists(Tape, "SSX"));
  }
}

} // namespace
