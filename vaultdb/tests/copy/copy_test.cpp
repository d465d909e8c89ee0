// Copying single capsules: the data and attributes that travel, progress
// and cancel, and the states and targets that refuse a copy.
#include "copy/copy_fixture.h"

#include "vaultdb/copy/copy_engine.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/capsule_uid.h"
#include "vaultdb/tapes/record_file.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

// What the progress callbacks saw, and when they cancel (0: never).
struct Reports {
  // One pair per report: the total first, then the bytes done.
  std::vector<std::pair<uint64_t, uint64_t>> Seen;
  size_t CancelAt = 0;
};
// The progress callback is a plain function without a context argument, so it reaches the running
// test's Reports through this pointer.
Reports *Watch = nullptr;

DWORD WINAPI recordProgress(DWORD TotalLow, DWORD TotalHigh, DWORD DoneLow, DWORD DoneHigh) {
  // The high half is widened before the shift, since shifting a 32-bit DWORD by 32 is undefined.
  // High 1 and low 5 give 4294967301.
  Watch->Seen.emplace_back(uint64_t(TotalHigh) << 32 | TotalLow, uint64_t(DoneHigh) << 32 | DoneLow);
  // The report is stored before the count is compared, so CancelAt 5 returns 1 on the fifth
  // report, and again on any later one.
  return Watch->CancelAt && Watch->Seen.size() >= Watch->CancelAt ? 1 : 0;
}

class CapsuleCopy : public CopyTest {
protected:
  void SetUp() override {
    CopyTest::SetUp();
    Watch = &Seen;
  }
  void TearDown() override {
    // Seen is a member of the fixture, so the pointer is cleared before the fixture is destroyed
    // and cannot outlive it.
    Watch = nullptr;
    CopyTest::TearDown();
  }
  Reports Seen;
};

} // namespace

TEST_F(CapsuleCopy, ACopyOnAnotherDriveCarriesDataAndAttributes) {
  DWORD Source = recordedTape("Evening news", 200000, 5000);
  ASSERT_NE(Source, 0u);
  ASSERT_EQ(KavoSetTapeMemo(Me, Source, "Weather at the end"), 0u);
  ASSERT_EQ(KavoSetTapeGenreCode(Me, Source, 12, 3), 0u);
  ASSERT_EQ(KavoSetTapeBookmark(Me, Source, 4242), 0u);
  ASSERT_EQ(KavoSetTapeWriteProtected(Me, Source, 1), 0u);
  TapeData Before = readData(Source);
  // Forgets the notices of the preparation, so the codes checked at the end belong to the copy.
  Windows.Posts.clear();

  ASSERT_EQ(KavoCopyVideoCapsule(Me, Source, OtherCabinet, recordProgress), 0u);

  std::vector<DWORD> Named = tapesNamed("Evening news");
  ASSERT_EQ(Named.size(), 2u);
  // The copy may have the lower or the higher ID, so it is picked as the one that is not the
  // source.
  DWORD Copy = Named[0] == Source ? Named[1] : Named[0];
  TapeFields S = record(Source), C = record(Copy);
  EXPECT_EQ(C.FolderID, int32_t(OtherFolder));
  // The comparison holds although the UIDs differ, because readData masks the UID in the index
  // header.
  EXPECT_EQ(readData(Copy), Before);
  EXPECT_EQ(readData(Source), Before) << "the source is left as it was";
  EXPECT_EQ(C.MovieSize, 200000);
  EXPECT_EQ(C.IndexSize, 5000);
  EXPECT_EQ(C.GenreCode, 12);
  EXPECT_EQ(C.SubgenreCode, 3);
  EXPECT_EQ(C.Bookmark, 4242);
  EXPECT_EQ(C.ReadOnly, 1) << "a protected tape's copy is protected too";
  EXPECT_EQ(C.Status, 0);
  EXPECT_STRNE(C.UID, S.UID) << "a copy is a recording of its own";
  std::string Memo;
  ASSERT_EQ(readTapeMemo(Copy, Memo), 0u);
  EXPECT_EQ(Memo, "Weather at the end");

  // Progress: the total is the source's data, done grows to it.
  ASSERT_FALSE(Seen.Seen.empty());
  // The total is 200000 movie bytes plus 5000 index bytes in every report. The done value may
  // repeat but must not fall, and the last report has to reach the total.
  for (size_t I = 0; I < Seen.Seen.size(); ++I) {
    EXPECT_EQ(Seen.Seen[I].first, 205000u);
    if (I) {
      EXPECT_GE(Seen.Seen[I].second, Seen.Seen[I - 1].second);
    }
  }
  EXPECT_EQ(Seen.Seen.back().second, 205000u);
  std::vector<DWORD> Codes = noticesPosted();
  EXPECT_NE(std::find(Codes.begin(), Codes.end(), DWORD(KAVO_BC_TAPE_CREATED)), Codes.end());
  EXPECT_EQ(Codes.back(), DWORD(KAVO_BC_TAPE_MOVED));
}

// A cancel at the first report, in the middle of the movie data and in the
// index data: the export gives 0 and nothing of the copy remains, neither
// a tape nor a file in the target folder.
TEST_F(CapsuleCopy, ACancelledCopyLeavesNothingBehind) {
  DWORD Source = recordedTape("Film", 300000, 40000);
  // The folder's listing from before the copies is the reference, so a leftover file of any kind
  // is noticed.
  std::vector<std::string> FilesBefore = filesIn("D:\\Rec");
  for (size_t CancelAt : {size_t(1), size_t(5), size_t(11)}) {
    Seen = {};
    Seen.CancelAt = CancelAt;
    EXPECT_EQ(KavoCopyVideoCapsule(Me, Source, OtherCabinet, recordProgress), 0u) << CancelAt;
    // An exact count shows that the callback is not called again once it has asked to cancel.
    EXPECT_EQ(Seen.Seen.size(), CancelAt);
    EXPECT_EQ(tapesNamed("Film"), std::vector<DWORD>{Source}) << CancelAt;
    EXPECT_EQ(filesIn("D:\\Rec"), FilesBefore) << CancelAt;
  }
  // The engine itself tells a cancel apart.
  Seen = {};
  Seen.CancelAt = 1;
  KavoProgress Progress(recordProgress);
  // Starts at a value other than 0, so the check below proves that the engine itself clears the ID
  // on a cancel.
  DWORD NewID = 7;
  EXPECT_EQ(_KavoCopyCapsule(Me, Source, OtherCabinet, &Progress, &NewID), DWORD(KAVO_E_COPY_CANCELLED));
  EXPECT_EQ(NewID, 0u);
}

// The recording and playing states last only as long as their handles, so Writer and Player stay
// open until every case has been tried and are closed at the end.
TEST_F(CapsuleCopy, StatesThatRefuseACopy) {
  DWORD Recording = createTape("recording");
  TapeInfo *Writer = nullptr;
  ASSERT_EQ(KavoOpenTape(Me, &Writer, Recording, 1), 0u);
  ASSERT_EQ(writeMovie(Writer, 1000), 0u);

  DWORD Played = recordedTape("played", 5000);
  TapeInfo *Player = nullptr;
  ASSERT_EQ(KavoOpenTapeWithNotice(Me, &Player, Played, 0), 0u);

  DWORD Protected = recordedTape("protected", 5000);
  ASSERT_EQ(KavoSetTapePassword(Me, Protected, "secret"), 0u);
  DWORD NoMovie = recordedTape("no movie", 5000);
  ASSERT_EQ(KavoDeleteMovieData(Me, NoMovie), 0u);
  DWORD Damaged = recordedTape("damaged", 5000);
  // The status is written straight into the record, while the tape's data stays intact; the status
  // alone has to bring the refusal.
  setRecord(Damaged, [](TapeFields &F) { F.Status = 9; });

  // The last two IDs belong to no tape made here: 4711 is a valid number whose slot is unused,
  // while 33001 is refused as a number.
  struct Case {
    DWORD Tape;
    DWORD Result;
  } Cases[] = {
      {Recording, KAVO_E_TAPE_BEING_RECORDED}, {Played, 0},
      {Protected, KAVO_E_TAPE_PASSWORD},       {NoMovie, KAVO_E_COPY_MOVIE_DELETED},
      {Damaged, KAVO_E_COPY_DAMAGED},          {4711, KAVO_E_TAPE_UNUSED},
      {33001, KAVO_E_BAD_TAPE_ID},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(KavoCopyVideoCapsule(Me, C.Tape, OtherCabinet, nullptr), C.Result) << C.Tape;
  EXPECT_EQ(tapesNamed("played").size(), 2u) << "a tape being played is copied";
  for (const char *Name : {"recording", "protected", "no movie", "damaged"})
    EXPECT_EQ(tapesNamed(Name).size(), 1u) << Name;
  KavoCloseTape(Me, Player);
  KavoCloseTape(Me, Writer);
}

TEST_F(CapsuleCopy, TargetsThatRefuseACopy) {
  DWORD Source = recordedTape("source", 5000);
  // Only the target folder becomes read-only; the source lies in folder 1, so the refusal comes
  // from the target.
  ASSERT_EQ(KavoSetReadOnlyForFolder(Me, OtherFolder, 1), 0u);
  EXPECT_EQ(KavoCopyVideoCapsule(Me, Source, OtherCabinet, nullptr), DWORD(KAVO_E_TAPELIB_DEMO));
  // No cabinet 3000 was added, so the target lookup has to fail with a code of its own.
  EXPECT_EQ(KavoCopyVideoCapsule(Me, Source, 3000, nullptr), DWORD(KAVO_E_COPY_TARGET_UNKNOWN));
  EXPECT_EQ(tapesNamed("source").size(), 1u);
}

// A drive whose free space does not hold the capsule refuses it before a
// new tape is made.
TEST_F(CapsuleCopy, AFullDriveRefusesCopyAndMoveBeforeAnythingIsMade) {
  // 100 MiB of the drive are kept back from recordings; 2 MiB stay usable.
  defineDrive('E', (102ull << 20));
  DWORD Folder = 0, Cabinet = 0;
  ASSERT_EQ(KavoAddFolder(Me, "E:\\Small", "Small", &Folder), 0u);
  ASSERT_EQ(KavoAddCabinet(Me, &Cabinet, "Small", Folder), 0u);
  // 3 MiB of movie data against 2 MiB of usable space, so the copy and both kinds of move have to
  // fail for lack of room.
  DWORD Source = recordedTape("big", 3u << 20);
  EXPECT_EQ(KavoCopyVideoCapsule(Me, Source, Cabinet, nullptr), DWORD(KAVO_E_NO_ROOM));
  EXPECT_EQ(KavoSetTapeTapelibEx(Me, Source, Cabinet, nullptr), DWORD(KAVO_E_NO_ROOM));
  EXPECT_EQ(KavoSetTapeTapelib(Me, Source, Cabinet), DWORD(KAVO_E_NO_ROOM));
  EXPECT_EQ(tapesNamed("big"), std::vector<DWORD>{Source});
  // A refused copy or move must not count as a play of the source.
  EXPECT_EQ(record(Source).PlayCounter, 0);
}

TEST_F(CapsuleCopy, AnIndexHeaderGetsANewUid) {
  BYTE Header[CapsuleHeaderSize];
  // A known filler in every byte makes a write outside the UID field visible.
  std::memset(Header, 0xAB, sizeof Header);
  ASSERT_EQ(KavoSetUUIDToSSXFileHeader(Me, Header), 0u);
  // The UID field is a length byte at 68, holding 36, and the text at 69 to 104.
  EXPECT_EQ(Header[68], 36);
  std::string Text(reinterpret_cast<const char *>(Header + 69), 36);
  EXPECT_EQ(Text[8], '-');
  EXPECT_EQ(Text[23], '-');
  // The first and last header bytes and the two neighbours of the UID field, 67 and 105, must keep
  // the filler.
  for (size_t I : {size_t(0), size_t(67), size_t(105), size_t(327)})
    EXPECT_EQ(Header[I], 0xAB) << "byte " << I << " stays";
  BYTE Again[CapsuleHeaderSize] = {};
  ASSERT_EQ(KavoSetUUIDToSSXFileHeader(Me, Again), 0u);
  // Compares the text without its length byte, which is the same in both headers; a second call
  // has to produce another UID.
  EXPECT_NE(std::memcmp(Header + 69, Again + 69, 36), 0);
  EXPECT_EQ(KavoSetUUIDToSSXFileHeader(Me, nullptr), DWORD(KAVO_E_MISSING));
}
