// A tape's life: created, opened for writing and recorded, closed, opened
// for reading, deleted; the status rules, the open counters and passwords.
#include "tapes/tape_fixture.h"

#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/core/kavo_date.h"
#include "vaultdb/core/password_digest.h"
#include "vaultdb/tapes/capsule_uid.h"
#include "vaultdb/tapes/data_files.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_marker.h"
#include "vaultdb/tapes/tape_open.h"
#include "vaultdb/tapes/tape_table.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

// A file that cannot be opened gives an empty string, just as an empty file does, so callers check
// the size or the whole content.
std::string fileBytes(const std::string &HostPath) {
  std::ifstream In(HostPath, std::ios::binary);
  std::stringstream Bytes;
  Bytes << In.rdbuf();
  return Bytes.str();
}

class TapeLife : public TapeTest {};

// Follows one recording from status 3 (created) through 2 (open for writing) to 0 (closed), then
// compares the record, the files on disk and the posted notices with what was written.
TEST_F(TapeLife, ARecordingIsClosedWithItsSizesLengthStatusAndUid) {
  DWORD Id = createTape("news");
  ASSERT_NE(Id, 0u);
  // The creation may have posted notices of its own; the exact list compared further down must
  // hold only those of the open and the close.
  Windows.Posts.clear();
  EXPECT_EQ(record(Id).Status, 3);

  TapeInfo *Tape = nullptr;
  ASSERT_EQ(KavoOpenTapeWithNotice(Me, &Tape, Id, 1), 0u);
  EXPECT_EQ(record(Id).Status, 2);
  // The index data begins with a capsule header that carries no UID yet.
  std::vector<BYTE> Header(CapsuleHeaderSize, 0x11);
  // A length of zero marks the UID as absent, which is what lets the close fill it in. The other
  // header bytes are 0x11, so a stray change anywhere shows up.
  Header[CapsuleUidLengthAt] = 0;
  ULONGLONG Written = 0;
  ASSERT_EQ(KavoWriteIndexInfoData(Me, Header.data(), DWORD(Header.size()), 0, &Written, Tape), 0u);
  ASSERT_EQ(writeMovie(Tape, 70000), 0u);
  // The UID is copied while the tape is open, because Tape is not to be used after the close.
  std::string Uid = Tape->UID;
  advance(90);
  ASSERT_EQ(KavoCloseTapeWithNotice(Me, Tape), 0u);

  TapeFields After = record(Id);
  EXPECT_EQ(After.Status, 0);
  EXPECT_EQ(After.MovieSize, 70000);
  EXPECT_EQ(After.IndexSize, int64_t(CapsuleHeaderSize));
  EXPECT_EQ(After.AssignedTotalMovieSize, 70000);
  EXPECT_EQ(After.AssignedTotalIndexInfoSize, int64_t(CapsuleHeaderSize));
  EXPECT_EQ(After.Length, 90000) << "90 seconds between open and close, whatever was written";
  EXPECT_NE(After.cStatus, 'W');
  // The files hold exactly the data: the movie file made at the open is cut
  // back, and the index header got the tape's UID and nothing else.
  EXPECT_EQ(std::filesystem::file_size(hostPath(dataPath(Id, "MPG"))), 70000u);
  // The header is checked in slices: the bytes before the length field are untouched, the length
  // byte is 36, the 36 characters at CapsuleUidAt are the UID, and the rest is still 0x11.
  std::string Index = fileBytes(hostPath(dataPath(Id, "SSX")));
  ASSERT_EQ(Index.size(), CapsuleHeaderSize);
  EXPECT_EQ(uint8_t(Index[CapsuleUidLengthAt]), 36);
  EXPECT_EQ(Index.substr(CapsuleUidAt, 36), Uid);
  EXPECT_EQ(Index.substr(0, CapsuleUidLengthAt), std::string(CapsuleUidLengthAt, '\x11'));
  EXPECT_EQ(Index.substr(CapsuleUidAt + 36), std::string(CapsuleHeaderSize - CapsuleUidAt - 36, '\x11'));

  EXPECT_EQ(noticesPosted(), (std::vector<DWORD>{KAVO_BC_MOVIE_OPENED_WRITE, KAVO_BC_MOVIE_CLOSED_WRITE}));

  // Recorded once: it reads, and it cannot be recorded again.
  ASSERT_EQ(KavoOpenTape(Me, &Tape, Id, 0), 0u);
  std::vector<BYTE> Back(70000);
  // Asking for exactly the 70000 bytes recorded returns 0; a request for more would end in
  // KAVO_E_END_OF_DATA.
  ASSERT_EQ(KavoReadMovieData(Me, Back.data(), 70000, 0, &Written, Tape), 0u);
  EXPECT_EQ(Written, 70000u);
  // Checking one byte in 997 gives 71 samples, from offset 0 to 69790, which is enough to notice
  // shifted or missing data.
  for (size_t I = 0; I < Back.size(); I += 997)
    ASSERT_EQ(Back[I], patternByte(I)) << I;
  EXPECT_EQ(KavoCloseTape(Me, Tape), 0u);
  TapeInfo *Again = nullptr;
  EXPECT_EQ(KavoOpenTape(Me, &Again, Id, 1), DWORD(KAVO_E_TAPE_RECORDED));
  EXPECT_EQ(Again, nullptr);
}

// Only movie data is written here, so the index file has nothing in it when the tape closes. The
// close removes that file and the record shows an index size of 0, while the movie file stays.
TEST_F(TapeLife, AnIndexFileWithoutDataIsDeletedAtTheClose) {
  DWORD Id = createTape("no index");
  TapeInfo *Tape = nullptr;
  ASSERT_EQ(KavoOpenTape(Me, &Tape, Id, 1), 0u);
  ASSERT_EQ(writeMovie(Tape, 1000), 0u);
  ASSERT_EQ(KavoCloseTape(Me, Tape), 0u);
  EXPECT_TRUE(std::filesystem::exists(hostPath(dataPath(Id, "MPG"))));
  EXPECT_FALSE(std::filesystem::exists(hostPath(dataPath(Id, "SSX"))));
  EXPECT_EQ(record(Id).IndexSize, 0);
}

// Runs the opens through a table of status, tape type (0 movie, 1 list) and mode (0 read, 1
// write), where an expected 0 means that the open succeeds. List tapes are treated more leniently:
// status 3 can be read, and 0 and 9 can be written, where a movie tape is refused.
TEST_F(TapeLife, TheStatusRulesOfTheOpens) {
  struct Case {
    int Status;
    DWORD Type;
    DWORD Mode;
    DWORD Expected;
  };
  const Case Cases[] = {
      {3, 0, 0, KAVO_E_TAPE_NO_DATA}, {4, 0, 0, KAVO_E_TAPE_NO_DATA}, {3, 1, 0, 0},
      {5, 0, 1, KAVO_E_TAPE_NO_DATA}, {9, 0, 1, KAVO_E_TAPE_DAMAGED}, {9, 1, 1, 0},
      {0, 0, 1, KAVO_E_TAPE_RECORDED}, {2, 0, 1, KAVO_E_TAPE_RECORDED}, {0, 1, 1, 0},
      {1, 0, 0, KAVO_E_TAPE_BAD_STATUS}, {7, 1, 1, KAVO_E_TAPE_BAD_STATUS},
  };
  DWORD Movie = createTape("movie", 0), List = createTape("list", 1);
  // The lambda below must convert to a function pointer and so cannot capture C; a static needs no
  // capture.
  static int Wanted;
  for (const Case &C : Cases) {
    DWORD Id = C.Type == 0 ? Movie : List;
    Wanted = C.Status;
    // Status and counters are set anew for each case, because the opens and closes of earlier
    // cases change the same two tapes.
    setRecord(Id, [](TapeFields &F) {
      F.Status = Wanted;
      F.PlayCounter = F.ReadCounter = 0;
    });
    TapeInfo *Tape = nullptr;
    EXPECT_EQ(KavoOpenTape(Me, &Tape, Id, C.Mode), C.Expected)
        << "status " << C.Status << " type " << C.Type << " mode " << C.Mode;
    // Tape starts null in each round, so only a case whose open succeeded is closed.
    if (Tape) {
      EXPECT_EQ(KavoCloseTape(Me, Tape), 0u);
    }
  }
  TapeInfo *Tape = nullptr;
  // The table last set the movie tape to status 1, which is itself refused, so this also shows
  // that a bad mode is reported ahead of a bad status.
  EXPECT_EQ(KavoOpenTape(Me, &Tape, Movie, 2), DWORD(KAVO_E_TAPE_BAD_MODE));
  EXPECT_EQ(KavoOpenTape(Me, &Tape, 8001, 0), DWORD(KAVO_E_BAD_TAPE_ID));
}

// One field holds two counts: each open for reading adds 256, and an open with notice adds 1 more
// for the player. One reader and one player thus give 2 * 256 + 1 = 513; closing the player leaves
// 256 and closing the reader leaves 0.
TEST_F(TapeLife, ThePlayCounterCountsReadersAndPlayersAndNeverOverflowsItsField) {
  DWORD Id = createTape("counted");
  // Status 0 makes the tape readable without recording anything on it.
  setRecord(Id, [](TapeFields &F) { F.Status = 0; });
  TapeInfo *Reader = nullptr, *Player = nullptr;
  ASSERT_EQ(KavoOpenTape(Me, &Reader, Id, 0), 0u);
  ASSERT_EQ(KavoOpenTapeWithNotice(Me, &Player, Id, 0), 0u);
  EXPECT_EQ(record(Id).PlayCounter, 2 * 256 + 1);
  EXPECT_EQ(Player->PlayCounter, 1u) << "callers see the players only";
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfoLight(Me, Id, &Info), 0u);
  EXPECT_EQ(Info->PlayCounter, 1u);
  KavoFreeTape(Me, Info);
  EXPECT_EQ(record(Id).NotPlayed, 0);
  EXPECT_EQ(KavoCloseTapeWithNotice(Me, Player), 0u);
  EXPECT_EQ(record(Id).PlayCounter, 256);
  EXPECT_EQ(KavoCloseTape(Me, Reader), 0u);
  EXPECT_EQ(record(Id).PlayCounter, 0);

  // 39 read handles fill the four digits (39 * 256 + 15 = 9999): a further
  // reader is refused and the field keeps its value.
  setRecord(Id, [](TapeFields &F) { F.PlayCounter = 39 * 256; });
  TapeInfo *Too = nullptr;
  EXPECT_EQ(KavoOpenTape(Me, &Too, Id, 0), DWORD(KAVO_E_TAPE_TOO_MANY_READERS));
  EXPECT_EQ(Too, nullptr);
  EXPECT_EQ(record(Id).PlayCounter, 39 * 256);
  // One handle below the limit still opens: 38 * 256 = 9728 becomes 39 * 256 + 1 = 9985, which
  // fits the four digits.
  setRecord(Id, [](TapeFields &F) { F.PlayCounter = 38 * 256; });
  ASSERT_EQ(KavoOpenTapeWithNotice(Me, &Too, Id, 0), 0u);
  EXPECT_EQ(record(Id).PlayCounter, 39 * 256 + 1);
  EXPECT_EQ(KavoCloseTapeWithNotice(Me, Too), 0u);
}

// The record keeps a digest, and a caller must supply the password it was made from. A plain open,
// an empty password, different letter case and the digest itself are refused alike, and writing is
// refused even with the right password, under a code of its own.
TEST_F(TapeLife, APasswordProtectedTapeOpensOnlyWithItsPassword) {
  DWORD Id = createTape("private");
  // Static so that the lambda without captures can reach it; the table below also points into its
  // text.
  static std::string Digest;
  Digest = tapePasswordDigest("open sesame");
  setRecord(Id, [](TapeFields &F) {
    F.Status = 0;
    std::snprintf(F.TapePassword, sizeof F.TapePassword, "%s", Digest.c_str());
  });
  // This also proves that the digest fits the field, since snprintf would have cut a longer one
  // short.
  EXPECT_EQ(std::string(record(Id).TapePassword), Digest) << "the record holds the digest, not the password";
  struct Case {
    const char *Password; // null: KavoOpenTape
    DWORD Mode;
    DWORD Expected;
  };
  const Case Cases[] = {
      {nullptr, 0, KAVO_E_TAPE_PASSWORD},
      {"", 0, KAVO_E_TAPE_PASSWORD},
      {"open Sesame", 0, KAVO_E_TAPE_PASSWORD},
      {"open sesame", 0, 0},
      {Digest.c_str(), 0, KAVO_E_TAPE_PASSWORD}, // the stored digest is no password
      {"open sesame", 1, KAVO_E_TAPE_PASSWORD_WRITE},
  };
  for (const Case &C : Cases) {
    TapeInfo *Tape = nullptr;
    DWORD Result = C.Password ? KavoOpenAccessRestrictedTape(Me, &Tape, Id, C.Mode, C.Password)
                              : KavoOpenTape(Me, &Tape, Id, C.Mode);
    EXPECT_EQ(Result, C.Expected) << (C.Password ? C.Password : "(none)") << " mode " << C.Mode;
    if (Tape)
      KavoCloseTape(Me, Tape);
  }
}

// Deletes a recorded tape twice around an open reader: the first attempt is refused while the tape
// is being read, the second succeeds and posts a single notice. Afterwards the movie and record
// files are gone and the ID counts as unused.
TEST_F(TapeLife, DeletingATapeRemovesItsRecordEntryAndFiles) {
  DWORD Id = createTape("to go");
  TapeInfo *Tape = nullptr;
  ASSERT_EQ(KavoOpenTape(Me, &Tape, Id, 1), 0u);
  ASSERT_EQ(writeMovie(Tape, 4096), 0u);
  ASSERT_EQ(KavoCloseTape(Me, Tape), 0u);
  // Both paths are worked out now, since dataPath needs the tape's record, which the delete
  // removes.
  std::string Movie = hostPath(dataPath(Id, "MPG")), RecordFile = hostPath(dataPath(Id, "SVD"));
  ASSERT_TRUE(std::filesystem::exists(Movie));
  ASSERT_TRUE(std::filesystem::exists(RecordFile));

  ASSERT_EQ(KavoOpenTape(Me, &Tape, Id, 0), 0u);
  EXPECT_EQ(KavoDeleteTape(Me, Id, 0), DWORD(KAVO_E_TAPE_OPEN_READING));
  EXPECT_EQ(KavoCloseTape(Me, Tape), 0u);
  Windows.Posts.clear();
  ASSERT_EQ(KavoDeleteTape(Me, Id, 0), 0u);
  EXPECT_EQ(noticesPosted(), std::vector<DWORD>{KAVO_BC_TAPE_DELETED});
  EXPECT_FALSE(std::filesystem::exists(Movie));
  EXPECT_FALSE(std::filesystem::exists(RecordFile));
  TapeInfo *Info = nullptr;
  EXPECT_EQ(KavoGetTapeInfo(Me, Id, &Info), DWORD(KAVO_E_TAPE_UNUSED));
  EXPECT_EQ(KavoDeleteTape(Me, Id, 0), DWORD(KAVO_E_TAPE_UNUSED));
}

// A reservation that starts in two minutes protects its tape from a normal delete. Force overrides
// that, and takes the reservation and the pre-allocated movie file along with the tape.
TEST_F(TapeLife, ATapeWhoseTimerRecordingStartsSoonIsDeletedOnlyByForce) {
  DWORD Id = createTape("timer soon");
  KavoDateParts Start{}, End{};
  // The reserved time runs from 120 to 1320 seconds after now, a recording of 20 minutes.
  ASSERT_TRUE(timeToDateParts(int64_t(nowSeconds()) + 120, Start));
  ASSERT_TRUE(timeToDateParts(int64_t(nowSeconds()) + 1320, End));
  DWORD Reserve = 0;
  ASSERT_EQ(KavoCreateReserve(Me, &Reserve, Start, End, Id, 0, 0, 1, "Ch 1", 1), 0u);
  EXPECT_EQ(record(Id).Status, 4) << "the reservation pre-allocated the files";
  std::string Movie = hostPath(dataPath(Id, "MPG"));
  ASSERT_TRUE(std::filesystem::exists(Movie));
  EXPECT_EQ(KavoDeleteTape(Me, Id, 0), DWORD(KAVO_E_TAPE_RESERVE_SOON));
  ASSERT_EQ(KavoDeleteTape(Me, Id, 1), 0u);
  ReserveInfo *Info = nullptr;
  EXPECT_NE(KavoGetReserveInfo(Me, Reserve, &Info), 0u) << "the reservation went with its tape";
  EXPECT_FALSE(std::filesystem::exists(Movie));
}

// While the marker is held, the three public opens fail with KAVO_E_TAPE_MOVING, and only the core
// open with its last argument set to 1 gets through. The test goes on to the file list reload and
// the length limit of names.
TEST_F(TapeLife, AMovingTapeIsRefusedToOthersButNotToItsMover) {
  DWORD Id = createTape("moving");
  setRecord(Id, [](TapeFields &F) { F.Status = 0; });
  TapeMovingMarker Marker;
  // Held starts as true so that the false seen afterwards must have been written by hold.
  bool Held = true;
  ASSERT_EQ(Marker.hold(Id, Held), 0u);
  EXPECT_FALSE(Held);
  TapeInfo *Tape = nullptr;
  EXPECT_EQ(KavoOpenTape(Me, &Tape, Id, 0), DWORD(KAVO_E_TAPE_MOVING));
  EXPECT_EQ(KavoOpenTapeWithNotice(Me, &Tape, Id, 0), DWORD(KAVO_E_TAPE_MOVING));
  EXPECT_EQ(KavoOpenAccessRestrictedTape(Me, &Tape, Id, 0, ""), DWORD(KAVO_E_TAPE_MOVING));
  EXPECT_EQ(_KavoOpenTapeCore(Me, &Tape, Id, 0, 0, 0, nullptr, 1), 0u) << "the mover's own open";
  EXPECT_EQ(KavoCloseTape(Me, Tape), 0u);
  // The marker must be released before the ordinary open below can succeed.
  Marker.release();
  EXPECT_EQ(KavoOpenTape(Me, &Tape, Id, 0), 0u);
  // Reloading an open tape's files keeps one entry per file, with its size.
  EXPECT_EQ(KavoReloadFileList(Me, Tape), 0u);
  // The second reload would show a list that grows: a null Next after the first entry means that
  // the entries were replaced, not appended.
  EXPECT_EQ(KavoReloadFileList(Me, Tape), 0u);
  ASSERT_NE(Tape->MovieFiles, nullptr);
  EXPECT_EQ(Tape->MovieFiles->Next, nullptr);
  EXPECT_EQ(KavoCloseTape(Me, Tape), 0u);

  DWORD Other = 0;
  // These two calls pin the limit for a name created with a suffix: 252 characters are refused and
  // 251 accepted.
  EXPECT_EQ(KavoCreateTapeWithSuffix(Me, &Other, std::string(252, 'n').c_str(), 1, "tests", 0, 1),
            DWORD(KAVO_E_NAME_TOO_LONG));
  EXPECT_EQ(KavoCreateTapeWithSuffix(Me, &Other, std::string(251, 'n').c_str(), 1, "tests", 0, 1), 0u);
}

// A reference from a list tape blocks the deletion of the movie it names, even with force. Writing
// the list again drops the reference, after which the movie can be deleted without force.
TEST_F(TapeLife, AListTapeWrittenAgainLosesItsReferencesButKeepsItsFile) {
  DWORD Movie = createTape("scene source"), List = createTape("play list", 1);
  TapeInfo *Tape = nullptr;
  ASSERT_EQ(KavoOpenTape(Me, &Tape, Movie, 1), 0u);
  ASSERT_EQ(writeMovie(Tape, 100), 0u);
  ASSERT_EQ(KavoCloseTape(Me, Tape), 0u);
  std::vector<BYTE> Bytes(200, 'a');
  ULONGLONG Written = 0;
  ASSERT_EQ(KavoOpenTape(Me, &Tape, List, 1), 0u);
  ASSERT_EQ(KavoWriteListData(Me, Bytes.data(), 200, 0, &Written, Tape), 0u);
  ASSERT_EQ(KavoCloseTape(Me, Tape), 0u);
  ASSERT_EQ(KavoTapeAppendRefferenceInfo(Me, List, Movie), 0u);
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfo(Me, Movie, &Info), 0u);
  EXPECT_EQ(Info->ListTapeIDListCounter, 1u);
  KavoFreeTape(Me, Info);
  EXPECT_EQ(KavoDeleteTape(Me, Movie, 1), DWORD(KAVO_E_TAPE_REFERRED)) << "even with force";

  // Unlike a recorded movie tape, a list tape with status 0 may be opened for writing again.
  ASSERT_EQ(KavoOpenTape(Me, &Tape, List, 1), 0u);
  std::fill(Bytes.begin(), Bytes.end(), 'b');
  ASSERT_EQ(KavoWriteListData(Me, Bytes.data(), 50, 0, &Written, Tape), 0u);
  ASSERT_EQ(KavoCloseTape(Me, Tape), 0u);
  ASSERT_EQ(KavoGetTapeInfo(Me, Movie, &Info), 0u);
  EXPECT_EQ(Info->ListTapeIDListCounter, 0u);
  KavoFreeTape(Me, Info);
  // The second write replaces bytes from the start and does not shorten the file: 50 new bytes are
  // followed by the 150 left of the first 200.
  EXPECT_EQ(fileBytes(hostPath(dataPath(List, "SPB"))), std::string(50, 'b') + std::string(150, 'a'));
  EXPECT_EQ(KavoDeleteTape(Me, Movie, 0), 0u);
}

// Removing the movie data turns a recorded tape into one with status 5 and a movie size of 0. It
// still opens for reading and returns its whole index, but a movie read gives KAVO_E_TAPE_NO_DATA.
TEST_F(TapeLife, DeletingTheMovieDataKeepsTheIndex) {
  DWORD Id = createTape("index only");
  TapeInfo *Tape = nullptr;
  ASSERT_EQ(KavoOpenTape(Me, &Tape, Id, 1), 0u);
  ASSERT_EQ(writeMovie(Tape, 5000), 0u);
  // The index is a capsule header followed by 7220 bytes, the size of one index record.
  std::vector<BYTE> Index(CapsuleHeaderSize + 7220, 0x5A);
  ULONGLONG Written = 0;
  ASSERT_EQ(KavoWriteIndexInfoData(Me, Index.data(), DWORD(Index.size()), 0, &Written, Tape), 0u);
  ASSERT_EQ(KavoCloseTape(Me, Tape), 0u);

  ASSERT_EQ(KavoOpenTape(Me, &Tape, Id, 0), 0u);
  // An open reader blocks the removal, so the same call succeeds only after the close.
  EXPECT_EQ(KavoDeleteMovieData(Me, Id), DWORD(KAVO_E_TAPE_OPEN_READING));
  KavoCloseTape(Me, Tape);
  ASSERT_EQ(KavoDeleteMovieData(Me, Id), 0u);
  TapeFields After = record(Id);
  EXPECT_EQ(After.Status, 5);
  EXPECT_EQ(After.MovieSize, 0);
  EXPECT_FALSE(std::filesystem::exists(hostPath(dataPath(Id, "MPG"))));

  ASSERT_EQ(KavoOpenTape(Me, &Tape, Id, 0), 0u);
  std::vector<BYTE> Back(Index.size());
  EXPECT_EQ(KavoReadIndexInfoData(Me, Back.data(), DWORD(Back.size()), 0, &Written, Tape), 0u);
  EXPECT_EQ(Written, Index.size());
  EXPECT_EQ(KavoReadMovieData(Me, Back.data(), 10, 0, &Written, Tape), DWORD(KAVO_E_TAPE_NO_DATA));
  KavoCloseTape(Me, Tape);
  EXPECT_EQ(KavoDeleteMovieData(Me, Id), DWORD(KAVO_E_TAPE_RECORDING)) << "nothing left to delete";
}

// Compares the full tape information with the light one, damages the genre columns on disk to see
// how they are read, and ends with the lookup by name.
TEST_F(TapeLife, InformationRecordsAndLookups) {
  DWORD Id = createTape("Evening Show");
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfo(Me, Id, &Info), 0u);
  EXPECT_STREQ(Info->Name, "Evening Show");
  EXPECT_STREQ(Info->Creator, "tests");
  EXPECT_EQ(Info->ID, Id);
  EXPECT_EQ(Info->Status, 3u);
  EXPECT_EQ(Info->ListTapeIDListCounter, 0u);
  ASSERT_NE(Info->Memo, nullptr);
  KavoFreeTape(Me, Info);
  ASSERT_EQ(KavoGetTapeInfoLight(Me, Id, &Info), 0u);
  // The light form leaves the memo and the list of referring tapes null, so its callers must not
  // follow these pointers.
  EXPECT_EQ(Info->Memo, nullptr);
  EXPECT_EQ(Info->ListTapeIDList, nullptr);
  KavoFreeTape(Me, Info);
  EXPECT_EQ(KavoGetTapeInfo(Me, 8001, &Info), DWORD(KAVO_E_BAD_TAPE_ID));

  // A record written before the genre columns existed reads as no genre.
  setRecord(Id, [](TapeFields &) {});
  {
    char Raw[sizeof(KavoTapeRecord) + 1];
    ASSERT_EQ(_KavoReadTapeRecord(Id, Raw), 0u);
    // Opening for both input and output keeps the table's content; output alone would empty the
    // file. The enclosing block closes the stream, and so flushes it, before the record is read
    // again.
    std::fstream Table(hostPath("C:\\DB\\VAULTDB\\VAULTDBVideoCapsule.TRN"), std::ios::in | std::ios::out | std::ios::binary);
    // Tape IDs start at 1, so tape 1 lies directly behind the table header. The offset of
    // GenreCode then leads to the field within the record.
    Table.seekp(TapeHeaderSize + (Id - 1) * sizeof(KavoTapeRecord) + offsetof(KavoTapeRecord, GenreCode));
    Table.write("############", 12);
  }
  ASSERT_EQ(KavoGetTapeInfoLight(Me, Id, &Info), 0u);
  EXPECT_EQ(Info->Genre, 99999);
  EXPECT_EQ(Info->Subgenre, 99999);
  KavoFreeTape(Me, Info);
  DWORD Walked = 0;
  EXPECT_EQ(KavoFirstTape(Me, &Walked, 0), 0u);
  EXPECT_EQ(Walked, Id) << "the walk does not pass such a record over";

  DWORD Found = 0;
  EXPECT_EQ(KavoQueryTapeName(Me, &Found, "Evening Show", 1), 0u);
  EXPECT_EQ(Found, Id);
  // A name that is not found is no error: the call returns 0 and sets Found, which still held Id,
  // to 0.
  EXPECT_EQ(KavoQueryTapeName(Me, &Found, "evening show", 1), 0u);
  EXPECT_EQ(Found, 0u) << "names compare exactly";
}

// The capsule list is a file of the folder that anyone may have edited. A
// tape whose entry was made to name another tape's record file (the same
// entry twice, in any case of letters) takes none of that tape's files
// when it is deleted, forced or not: the other tape still opens and plays.
TEST_F(TapeLife, ADeleteTakesNoFileThatAnotherTapesEntryNames) {
  const struct {
    DWORD Force;
    bool OtherCase;
  } Cases[] = {{1, false}, {1, true}, {0, false}};
  for (const auto &C : Cases) {
    SCOPED_TRACE(std::string(C.Force ? "forced" : "not forced") + (C.OtherCase ? ", name in lower case" : ""));
    DWORD Kept = createTape("kept");
    TapeInfo *Tape = nullptr;
    ASSERT_EQ(KavoOpenTape(Me, &Tape, Kept, 1), 0u);
    ASSERT_EQ(writeMovie(Tape, 3000), 0u);
    ASSERT_EQ(KavoCloseTape(Me, Tape), 0u);
    DWORD Target = createTape("target");
    ASSERT_NE(Target, 0u);

    CapsuleEntry Entry;
    ASSERT_EQ(readCapsuleEntry(1, uint32_t(record(Kept).VideoCapsuleID), Entry), 0u);
    // The copy keeps the file name of the kept tape and takes the capsule number of the target, so
    // once written, two entries name the same record file.
    Entry.CapsuleID = Entry.TrailerID = record(Target).VideoCapsuleID;
    // The loop runs only for the lower case round. The cast is needed because tolower is undefined
    // for negative char values.
    for (char *Letter = Entry.FileName; C.OtherCase && *Letter; ++Letter)
      *Letter = char(std::tolower(static_cast<unsigned char>(*Letter)));
    ASSERT_EQ(writeCapsuleEntry(1, Entry), 0u);
    // A tape without index data has no index file.
    std::vector<std::string> Files;
    for (const char *Extension : {"MPG", "SVD"})
      Files.push_back(hostPath(dataPath(Kept, Extension)));
    for (const std::string &File : Files)
      ASSERT_TRUE(std::filesystem::exists(File)) << File;

    ASSERT_EQ(KavoDeleteTape(Me, Target, C.Force), 0u);
    // The target's record is gone although its delete left files behind, so a repeated delete
    // finds an unused ID.
    EXPECT_EQ(KavoDeleteTape(Me, Target, C.Force), DWORD(KAVO_E_TAPE_UNUSED));
    for (const std::string &File : Files)
      EXPECT_TRUE(std::filesystem::exists(File)) << File;
    ASSERT_EQ(KavoOpenTape(Me, &Tape, Kept, 0), 0u);
    std::vector<BYTE> Bytes(3000);
    ULONGLONG Got = 0;
    KavoReadMovieData(Me, Bytes.data(), DWORD(Bytes.size()), 0, &Got, Tape);
    EXPECT_EQ(Got, 3000u);
    // Stops at the first wrong byte, so that damaged data gives one failure and not thousands.
    for (uint64_t I = 0; I < Got; ++I)
      if (Bytes[I] != patternByte(I)) {
        ADD_FAILURE() << "byte " << I;
        break;
      }
    EXPECT_EQ(KavoCloseTape(Me, Tape), 0u);

    // The tape whose files they are still takes them with it.
    ASSERT_EQ(KavoDeleteTape(Me, Kept, 0), 0u);
    for (const std::string &File : Files)
      EXPECT_FALSE(std::filesystem::exists(File)) << File;
  }
}

} // namespace
