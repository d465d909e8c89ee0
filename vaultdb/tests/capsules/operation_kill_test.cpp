// Whole operations killed at every step. Each operation runs with the store
// "dying" at its N-th file call (that call and every later one fail, as
// nothing runs after a kill), for N = 1, 2, ... until a run meets no fault;
// then the first client's start-up work runs and the database must be
// consistent: every tape of the table reads, has its capsule-list entry and
// a record file that describes it with the same name, and is listed in its
// cabinet; every entry in use belongs to a tape; every cabinet member is a
// tape.
#include "capsules/capsule_fixture.h"
#include "support/db_consistency.h"

#include "vaultdb/catalogue/cabinet_table.h"
#include "vaultdb/catalogue/folder_refresh.h"
#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/copy/copy_intent.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/tapes/data_files.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_record_check.h"
#include "vaultdb/tapes/tape_register.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <cstring>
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
    _KavoFinishCutCopies(Me, 1);
    _KavoCheckCabinetMembersOnStart(Me, 1);
  }

  void expectConsistent(const std::string &Where) { expectConsistentDatabase(Where); }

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

// A recording of the first tape killed at every step: the write open, the
// index header, movie data in pieces that cut packs, an index record every
// 12 packs, the writer's size stamps (the clock moves on), and the close.
// The data files lie on the platform's files; their calls count with the
// store's. Afterwards the tape is recorded in full, or damaged and readable
// to the last whole pack on disk, or as new as before; it reads, and it can
// be deleted without force, its data files with it.
class RecordingKill : public OperationKill {
protected:
  static constexpr uint64_t PackBytes = 2048;
  static constexpr uint64_t IndexHeaderBytes = 328, IndexRecordBytes = 7220;
  static constexpr int Pieces = 24;
  static constexpr uint32_t PieceBytes = 3000;
  // The clock moves on 3 seconds after every fourth piece.
  static constexpr int32_t RecordedMs = Pieces / 4 * 3000;

  void SetUp() override {
    OperationKill::SetUp();
    // The folder's data files go to the platform's files.
    CreateDirectory("C:\\DB", nullptr);
    std::string Directory;
    ASSERT_EQ(folderDirectory(1, Directory), 0u);
    CreateDirectory(Directory.c_str(), nullptr);
    for (uint64_t N = 0; Stream.size() < Pieces * PieceBytes; ++N)
      Stream += pack(N);
    Stream.resize(Pieces * PieceBytes);
  }

  // Pack N of the recording: an MPEG-2 pack header, then one video packet
  // whose payload repeats N's low byte.
  static std::string pack(uint64_t N) {
    std::string P = {0, 0, 1, char(0xBA), 0x44, 0, 4, 0, 4, 1, 1, char(0x89), char(0xC3), char(0xF8)};
    size_t Payload = PackBytes - P.size() - 6;
    P += {0, 0, 1, char(0xE0), char(Payload >> 8), char(Payload & 0xFF)};
    P.append(Payload, char(N & 0xFF));
    return P;
  }

  static std::string indexRecord(uint64_t MoviePosition) {
    std::string R(IndexRecordBytes, '\x49');
    for (int I = 0; I < 8; ++I)
      R[8 + I] = char((MoviePosition >> (8 * I)) & 0xFF);
    return R;
  }

  static const BYTE *bytes(const std::string &S, size_t At = 0) {
    return reinterpret_cast<const BYTE *>(S.data() + At);
  }

  // Records tape A until the store "dies"; a killed writer makes no further
  // call, its open tape is dropped where it stands.
  void record() {
    TapeInfo *Tape = nullptr;
    if (KavoOpenTape(Me, &Tape, A, 1) != 0)
      return;
    auto Killed = [&] {
      if (!Store.Fired)
        return false;
      freeTapeInfo(Tape);
      return true;
    };
    ULONGLONG Written = 0;
    std::string Header(IndexHeaderBytes, 'H');
    KavoWriteIndexInfoData(Me, bytes(Header), DWORD(Header.size()), 0, &Written, Tape);
    if (Killed())
      return;
    uint64_t Indexed = 0;
    for (int Piece = 0; Piece < Pieces; ++Piece) {
      uint64_t From = uint64_t(Piece) * PieceBytes;
      for (; Indexed * 12 * PackBytes < From + PieceBytes; ++Indexed) {
        std::string Record = indexRecord(Indexed * 12 * PackBytes);
        KavoWriteIndexInfoData(Me, bytes(Record), DWORD(Record.size()), 0, &Written, Tape);
        if (Killed())
          return;
      }
      KavoWriteMovieData(Me, bytes(Stream, From), PieceBytes, 0, &Written, Tape);
      if (Killed())
        return;
      if (Piece % 4 == 3)
        advance(3); // the writer stamps its sizes every 2 seconds
    }
    KavoCloseTape(Me, Tape);
  }

  std::string dataPath(const char *Extension) {
    TapeFields Fields = tape(A);
    std::string Path;
    EXPECT_EQ(capsuleFilePath(uint32_t(Fields.FolderID), uint32_t(Fields.VideoCapsuleID), Extension, Path), 0u);
    return Path;
  }

  uint64_t sizeOnDisk(const std::string &Path) {
    uint64_t Size = 0;
    return dataFileSizeAt(Path, Size) ? Size : 0;
  }

  // The tape as the start-up work left it, then its delete.
  void expectRecordingSettled(const std::string &Where, int32_t StatusBefore) {
    const std::string MoviePath = dataPath("MPG"), IndexPath = dataPath("SSX");
    const uint64_t OnDisk = sizeOnDisk(MoviePath);
    TapeFields Fields = tape(A);
    if (StatusBefore == TapeStatusWriting) {
      EXPECT_EQ(Fields.Status, TapeStatusDamaged) << Where;
      EXPECT_EQ(Fields.cStatus, ' ') << Where;
    }
    if (Fields.Status == TapeStatusNew) {
      EXPECT_EQ(Fields.AssignedTotalMovieSize, 0) << Where;
    } else {
      ASSERT_TRUE(Fields.Status == TapeStatusRecorded || Fields.Status == TapeStatusDamaged)
          << Where << ": status " << Fields.Status;
      // A closed recording reads all it wrote; a cut one up to its last
      // whole pack, and its index up to its last whole record.
      uint64_t Readable = Fields.Status == TapeStatusRecorded ? OnDisk : OnDisk / PackBytes * PackBytes;
      EXPECT_EQ(uint64_t(Fields.AssignedTotalMovieSize), Readable) << Where;
      EXPECT_EQ(Fields.MovieSize, Fields.AssignedTotalMovieSize) << Where;
      // The length is the recording's time when it closed, half a second
      // per whole index record when it was cut.
      uint64_t Index = uint64_t(Fields.AssignedTotalIndexInfoSize);
      int32_t Length = Fields.Status == TapeStatusRecorded
                           ? RecordedMs
                           : int32_t(Index > IndexHeaderBytes ? (Index - IndexHeaderBytes) / IndexRecordBytes * 500 : 0);
      EXPECT_EQ(Fields.Length, Length) << Where;
      // The record file, which a refresh reads back, says the same.
      std::string RecordPath;
      RecordFileContent File;
      ASSERT_EQ(tapeRecordFilePath(A, RecordPath), 0u) << Where;
      ASSERT_EQ(readRecordFile(RecordPath, File), 0u) << Where;
      EXPECT_EQ(File.Fields.Status, Fields.Status) << Where;
      EXPECT_EQ(File.Fields.MovieSize, Fields.MovieSize) << Where;
      EXPECT_EQ(File.Fields.IndexSize, Fields.IndexSize) << Where;
      EXPECT_TRUE(Index == 0 || (Index >= IndexHeaderBytes && (Index - IndexHeaderBytes) % IndexRecordBytes == 0))
          << Where << ": index " << Index;
      EXPECT_LE(Index, sizeOnDisk(IndexPath)) << Where;
      TapeInfo *Reader = nullptr;
      ASSERT_EQ(KavoOpenTape(Me, &Reader, A, 0), 0u) << Where;
      std::string Read(Readable + 4096, '\0');
      ULONGLONG Got = 0;
      KavoReadMovieData(Me, reinterpret_cast<BYTE *>(Read.data()), DWORD(Read.size()), 0, &Got, Reader);
      EXPECT_EQ(KavoCloseTape(Me, Reader), 0u) << Where;
      EXPECT_EQ(Got, Readable) << Where;
      EXPECT_TRUE(Read.compare(0, size_t(Got), Stream, 0, size_t(Got)) == 0) << Where;
    }
    EXPECT_EQ(KavoDeleteTape(Me, A, 0), 0u) << Where;
    EXPECT_FALSE(dataFileExists(MoviePath)) << Where;
    EXPECT_FALSE(dataFileExists(IndexPath)) << Where;
    expectConsistent(Where + ", after its delete");
    // The next round starts without data files whatever happened here.
    DeleteFile(MoviePath.c_str());
    DeleteFile(IndexPath.c_str());
  }

  std::string Stream;
};

TEST_F(RecordingKill, EveryStepLeavesTheTapeWholeOrCutAtAPackAfterTheStartUpWork) {
  const std::map<std::string, std::string> Initial = Store.Files;
  const int64_t Start = Clock;
  for (int At = 1;; ++At) {
    Store.Files = Initial;
    Store.resetFaults();
    Store.FailAt = At;
    Store.Persistent = true;
    record();
    bool Hit = Store.Fired;
    Store.resetFaults();
    advance(int((Start - Clock) / 10000000)); // every round records from the same moment
    const std::string Where = "recording killed at call " + std::to_string(At);
    const int32_t StatusBefore = tape(A).Status;
    // The run that met no fault recorded the tape to its close.
    ASSERT_TRUE(Hit || StatusBefore == TapeStatusRecorded) << Where << ": status " << StatusBefore;
    restart();
    expectConsistent(Where);
    expectRecordingSettled(Where, StatusBefore);
    if (!Hit || HasFatalFailure())
      break;
    ASSERT_LT(At, 400) << Where;
  }
}

} // namespace

namespace {

// A recording killed inside a pack, into a movie file made with room (zeros
// beyond the data) or into one that ends where the writing stopped, under
// an index whose header counts no records yet. The repair cuts a file made
// with room back to the last whole pack and leaves the other as it is; the
// header then counts the records kept, those that point into the movie
// data kept.
TEST_F(RecordingKill, TheRepairGivesBackTheRoomAndCountsTheIndexRecordsKept) {
  constexpr uint64_t WholePacks = 30, Kept = WholePacks * PackBytes;
  const std::map<std::string, std::string> Initial = Store.Files;
  for (bool WithRoom : {true, false}) {
    const std::string Where = WithRoom ? "a file made with room" : "a file without room";
    Store.Files = Initial;
    TapeInfo *Tape = nullptr;
    ASSERT_EQ(KavoOpenTape(Me, &Tape, A, 1), 0u) << Where;
    std::string Header(IndexHeaderBytes, '\0');
    Header.replace(0, 4, "SSix");
    Header[4] = char(IndexHeaderBytes & 0xFF);
    Header[5] = char(IndexHeaderBytes >> 8);
    ULONGLONG Written = 0;
    ASSERT_EQ(KavoWriteIndexInfoData(Me, bytes(Header), DWORD(Header.size()), 0, &Written, Tape), 0u) << Where;
    // Records at packs 0, 12, 24 and 36: the last points past the data kept.
    for (uint64_t Pack : {0, 12, 24, 36}) {
      std::string Record = indexRecord(Pack * PackBytes);
      ASSERT_EQ(KavoWriteIndexInfoData(Me, bytes(Record), DWORD(Record.size()), 0, &Written, Tape), 0u) << Where;
    }
    ASSERT_EQ(KavoWriteMovieData(Me, bytes(Stream), DWORD(Kept + 1000), 0, &Written, Tape), 0u) << Where;
    freeTapeInfo(Tape); // the writer is killed here
    const std::string MoviePath = dataPath("MPG"), IndexPath = dataPath("SSX");
    {
      HANDLE File = openDataFile(MoviePath, DataOpen::ReadWrite);
      ASSERT_NE(File, nullptr) << Where;
      EXPECT_TRUE(setDataFileEnd(File, WithRoom ? Kept + (1u << 20) : Kept + 1000)) << Where;
      CloseHandle(File);
    }

    restart();

    EXPECT_EQ(tape(A).Status, TapeStatusDamaged) << Where;
    EXPECT_EQ(uint64_t(tape(A).MovieSize), Kept) << Where;
    EXPECT_EQ(sizeOnDisk(MoviePath), WithRoom ? Kept : Kept + 1000) << Where;
    HANDLE Index = openDataFile(IndexPath, DataOpen::Read);
    ASSERT_NE(Index, nullptr) << Where;
    uint8_t Head[32] = {};
    uint64_t Got = 0;
    EXPECT_TRUE(readDataFile(Index, Head, sizeof Head, Got)) << Where;
    CloseHandle(Index);
    for (size_t At : {16, 20, 28})
      EXPECT_EQ(Head[At] | Head[At + 1] << 8 | Head[At + 2] << 16 | Head[At + 3] << 24, 3) << Where << ", at " << At;
    EXPECT_EQ(std::string(reinterpret_cast<char *>(Head), 4), "SSix") << Where;
    EXPECT_EQ(KavoDeleteTape(Me, A, 0), 0u) << Where;
    DeleteFile(MoviePath.c_str());
    DeleteFile(IndexPath.c_str());
  }
}

} // namespace

namespace {

// A record torn by a power loss: the rename wrote the record file whole,
// but of the table record, which straddles three disk sectors, only some
// sectors reached the disk. Every split gives a record whose fields all
// read; the start-up check finds it by its check value and rebuilds it
// from the record file. A record without check value (a table written
// before there was one) is taken as it is.
TEST_F(OperationKill, ARecordTornByAPowerLossIsRebuiltFromItsRecordFile) {
  std::string &Table = file(TapeTablePath);
  const size_t At = TapeHeaderSize + size_t(A - 1) * sizeof(KavoTapeRecord);
  const std::string Old = Table.substr(At, sizeof(KavoTapeRecord));
  ASSERT_EQ(KavoSetTapeName(Me, A, "renamed"), 0u);
  const std::string New = Table.substr(At, sizeof(KavoTapeRecord));
  const TapeFields Renamed = tape(A);
  // The last sector boundary inside the record falls after the name; a
  // disk without whole-sector writes can tear anywhere, here in the name.
  const size_t LastBoundary = (At + sizeof(KavoTapeRecord)) / 512 * 512 - At;
  ASSERT_GT(LastBoundary, offsetof(KavoTapeRecord, TapeName));
  struct Case {
    const char *What;
    size_t Split;
    bool NewFirst;
  } Cases[] = {{"new sectors before the last", LastBoundary, true},
               {"new last sector", LastBoundary, false},
               {"new bytes before a tear in the name", offsetof(KavoTapeRecord, TapeName) + 3, true},
               {"new bytes after a tear in the name", offsetof(KavoTapeRecord, TapeName) + 3, false}};
  for (const Case &C : Cases) {
    const std::string &Front = C.NewFirst ? New : Old, &Back = C.NewFirst ? Old : New;
    Table.replace(At, sizeof(KavoTapeRecord), Front.substr(0, C.Split) + Back.substr(C.Split));
    KavoTapeRecord Torn;
    std::memcpy(&Torn, Table.data() + At, sizeof Torn);
    ASSERT_EQ(tapeRecordCheck(Torn), RecordCheck::Torn) << C.What;
    {
      TableLockGuard Lock(LockTape);
      ASSERT_EQ(_KavoCheckTapeTableOnStart(Me, 1), 0u) << C.What;
    }
    KavoTapeRecord Repaired;
    std::memcpy(&Repaired, Table.data() + At, sizeof Repaired);
    EXPECT_EQ(tapeRecordCheck(Repaired), RecordCheck::Good) << C.What;
    TapeFields Now = tape(A);
    EXPECT_STREQ(Now.TapeName, "renamed") << C.What;
    EXPECT_EQ(std::memcmp(&Now.LastModifiedDate, &Renamed.LastModifiedDate, sizeof Now.LastModifiedDate), 0)
        << C.What;
    EXPECT_EQ(Now.TapelibID, Renamed.TapelibID) << C.What;
    EXPECT_EQ(Now.VideoCapsuleID, Renamed.VideoCapsuleID) << C.What;
    EXPECT_STREQ(Now.UID, Renamed.UID) << C.What;
  }

  // Without a check value the record is the table's word.
  std::string Unchecked = Old;
  const size_t CheckAt = offsetof(KavoTapeRecord, TrailerID) - 8;
  Unchecked.replace(CheckAt, 8, 8, '#');
  KavoTapeRecord Plain;
  std::memcpy(&Plain, Unchecked.data(), sizeof Plain);
  EXPECT_EQ(tapeRecordCheck(Plain), RecordCheck::Absent);
  Table.replace(At, sizeof(KavoTapeRecord), Unchecked);
  {
    TableLockGuard Lock(LockTape);
    ASSERT_EQ(_KavoCheckTapeTableOnStart(Me, 1), 0u);
  }
  EXPECT_STREQ(tape(A).TapeName, "first");
}

} // namespace
