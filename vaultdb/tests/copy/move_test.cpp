// Moving single capsules: renamed on the same drive, copied to another,
// rebound with their timer recording; and the cabinet change of the
// reservation wizard. A move that fails or is cancelled leaves the source
// as it was and no new tape.
#include "copy/copy_fixture.h"

#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/copy/copy_engine.h"
#include "vaultdb/core/password_digest.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/reserve/reserve_ops.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_marker.h"

#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

size_t CancelAfter = 0, ReportsSeen = 0;

DWORD WINAPI cancelling(DWORD, DWORD, DWORD, DWORD) { return ++ReportsSeen >= CancelAfter ? 1 : 0; }

class CapsuleMove : public CopyTest {
protected:
  // The tape's data file paths, read while it exists.
  std::vector<std::string> dataFiles(DWORD TapeID) { return {dataPath(TapeID, "MPG"), dataPath(TapeID, "SSX")}; }
  bool exists(const std::string &SuitePath) { return std::filesystem::exists(hostPath(SuitePath)); }
  bool tapeGone(DWORD TapeID) {
    TapeInfo *Tape = nullptr;
    DWORD Result = KavoGetTapeInfo(Me, TapeID, &Tape);
    KavoFreeTape(Me, Tape);
    return Result == KAVO_E_TAPE_UNUSED;
  }
  // The one tape named Name; 0 when there is not exactly one.
  DWORD only(const char *Name) {
    std::vector<DWORD> Ids = tapesNamed(Name);
    return Ids.size() == 1 ? Ids[0] : 0;
  }
  // Blocks a path with a directory, so that no file can be made there.
  void block(const std::string &SuitePath) { std::filesystem::create_directories(hostPath(SuitePath)); }
};

} // namespace

// Same drive (another folder) and another drive: the moved tape keeps its
// data and UID under a new ID, the old ID is gone with its files, and
// notice 13 names the old ID.
TEST_F(CapsuleMove, AMoveKeepsDataAndUidUnderANewID) {
  struct Case {
    DWORD Cabinet;
    const char *What;
  } Cases[] = {{SecondCabinet, "same drive"}, {OtherCabinet, "another drive"}};
  for (const Case &C : Cases) {
    DWORD Source = recordedTape(C.What, 150000, 3000);
    ASSERT_EQ(KavoSetTapeMemo(Me, Source, "kept"), 0u);
    TapeData Before = readData(Source);
    std::string Uid = uidOf(Source);
    std::vector<std::string> OldFiles = dataFiles(Source);
    Windows.Posts.clear();

    ASSERT_EQ(KavoSetTapeTapelibEx(Me, Source, C.Cabinet, nullptr), 0u) << C.What;

    EXPECT_TRUE(tapeGone(Source)) << C.What;
    for (const std::string &Path : OldFiles)
      EXPECT_FALSE(exists(Path)) << C.What << " " << Path;
    DWORD Moved = only(C.What);
    ASSERT_NE(Moved, 0u) << C.What;
    for (const std::string &Path : dataFiles(Moved))
      EXPECT_TRUE(exists(Path)) << C.What << " " << Path;
    EXPECT_EQ(record(Moved).MovieSize, 150000) << C.What;
    EXPECT_EQ(readData(Moved), Before) << C.What;
    EXPECT_EQ(uidOf(Moved), Uid) << C.What;
    std::string Memo;
    ASSERT_EQ(readTapeMemo(Moved, Memo), 0u);
    EXPECT_EQ(Memo, "kept");
    GUID Header, Stored;
    ASSERT_EQ(KavoGetTapeUIDFromSSX(Me, Moved, &Header), 0u);
    ASSERT_EQ(KavoGetTapeUID(Me, Moved, &Stored), 0u);
    EXPECT_EQ(std::memcmp(&Header, &Stored, sizeof Header), 0) << "the index header names the moved tape";
    bool Named = false;
    for (const PostedMessage &Post : Windows.postsTo(10))
      Named |= Post.Message == KAVO_MSG_NOTICE_WIDE && ((Post.L >> 16) & 0x3FF) == KAVO_BC_TAPE_MOVED &&
               DWORD(Post.W) == Source;
    EXPECT_TRUE(Named) << C.What;
  }
}

TEST_F(CapsuleMove, AMovedTapeWithoutMovieDataCarriesItsIndex) {
  DWORD Source = recordedTape("index only", 50000, 2000);
  ASSERT_EQ(KavoDeleteMovieData(Me, Source), 0u);
  ASSERT_EQ(KavoSetTapeTapelibEx(Me, Source, OtherCabinet, nullptr), 0u);
  DWORD Moved = only("index only");
  ASSERT_NE(Moved, 0u);
  EXPECT_EQ(record(Moved).Status, 5);
  EXPECT_TRUE(exists(dataPath(Moved, "SSX")));
  EXPECT_FALSE(exists(dataPath(Moved, "MPG")));
}

TEST_F(CapsuleMove, StatesThatRefuseAMove) {
  DWORD Played = recordedTape("played", 5000);
  TapeInfo *Player = nullptr;
  ASSERT_EQ(KavoOpenTapeWithNotice(Me, &Player, Played, 0), 0u);
  DWORD Recording = createTape("recording");
  TapeInfo *Writer = nullptr;
  ASSERT_EQ(KavoOpenTape(Me, &Writer, Recording, 1), 0u);
  DWORD Protected = recordedTape("protected", 5000);
  ASSERT_EQ(KavoSetTapePassword(Me, Protected, "secret"), 0u);
  DWORD Listed = recordedTape("listed", 5000);
  listTape("playlist", {Listed});
  struct Case {
    DWORD Tape;
    DWORD Result;
    const char *Name;
  } Cases[] = {{Played, KAVO_E_TAPE_BEING_PLAYED, "played"},
               {Recording, KAVO_E_TAPE_BEING_RECORDED, "recording"},
               {Protected, KAVO_E_TAPE_PASSWORD, "protected"},
               {Listed, KAVO_E_TAPE_REFERRED, "listed"}};
  for (const Case &C : Cases) {
    for (DWORD Cabinet : {SecondCabinet, OtherCabinet})
      EXPECT_EQ(KavoSetTapeTapelibEx(Me, C.Tape, Cabinet, nullptr), C.Result) << C.Name;
    EXPECT_EQ(tapesNamed(C.Name), std::vector<DWORD>{C.Tape});
  }
  KavoCloseTape(Me, Player);
  KavoCloseTape(Me, Writer);

  // A tape that another caller is moving is neither moved nor copied, and
  // the refused copy leaves nothing behind.
  DWORD Moving = recordedTape("moving", 5000);
  std::vector<std::string> Files = filesIn("D:\\Rec");
  TapeMovingMarker Other;
  bool Held = false;
  ASSERT_EQ(Other.hold(Moving, Held), 0u);
  EXPECT_EQ(KavoSetTapeTapelibEx(Me, Moving, OtherCabinet, nullptr), DWORD(KAVO_E_TAPE_MOVING));
  EXPECT_EQ(KavoCopyVideoCapsule(Me, Moving, OtherCabinet, nullptr), DWORD(KAVO_E_TAPE_MOVING));
  EXPECT_EQ(tapesNamed("moving"), std::vector<DWORD>{Moving});
  EXPECT_EQ(filesIn("D:\\Rec"), Files);
}

// Cancelled at the first report (both drives) and in the middle of a copy
// to another drive: the source keeps its ID, data and files.
TEST_F(CapsuleMove, ACancelledMoveKeepsTheSource) {
  DWORD Source = recordedTape("stays", 200000, 3000);
  TapeData Before = readData(Source);
  std::vector<std::string> OtherFiles = filesIn("D:\\Rec"), SecondFiles = filesIn("C:\\Second");
  for (auto [Cabinet, After] : {std::pair{SecondCabinet, size_t(1)}, std::pair{OtherCabinet, size_t(1)},
                                std::pair{OtherCabinet, size_t(4)}}) {
    ReportsSeen = 0;
    CancelAfter = After;
    EXPECT_EQ(KavoSetTapeTapelibEx(Me, Source, Cabinet, cancelling), 0u);
    EXPECT_EQ(tapesNamed("stays"), std::vector<DWORD>{Source});
    EXPECT_EQ(readData(Source), Before);
  }
  EXPECT_EQ(filesIn("D:\\Rec"), OtherFiles);
  EXPECT_EQ(filesIn("C:\\Second"), SecondFiles);
}

// A rename that fails halfway (the index file's new name is taken by a
// directory) takes the movie file back: the source is whole again.
TEST_F(CapsuleMove, AFailedRenameIsUndone) {
  DWORD Source = recordedTape("renamed back", 60000, 2000);
  TapeData Before = readData(Source);
  block(nextDataPath(SecondFolder, "SSX"));
  EXPECT_EQ(KavoSetTapeTapelibEx(Me, Source, SecondCabinet, nullptr), DWORD(KAVO_E_COPY_INDEX_RENAME));
  EXPECT_EQ(tapesNamed("renamed back"), std::vector<DWORD>{Source});
  EXPECT_EQ(readData(Source), Before);
}

TEST_F(CapsuleMove, ATapeWaitingForItsTimerRecordingTakesItAlong) {
  DWORD Waiting = createTape("tomorrow");
  DWORD Reserve = 0;
  KavoDateParts Start = {2003, 8, 5, 20, 0, 0, 0}, End = {2003, 8, 5, 20, 4, 0, 0};
  ASSERT_EQ(KavoCreateReserve(Me, &Reserve, Start, End, Waiting, 0, 0, 7, "News", 0), 0u);
  std::string Uid = uidOf(Waiting);

  ASSERT_EQ(KavoSetTapeTapelibEx(Me, Waiting, OtherCabinet, nullptr), 0u);

  EXPECT_TRUE(tapeGone(Waiting));
  DWORD Moved = only("tomorrow");
  ASSERT_NE(Moved, 0u);
  EXPECT_EQ(record(Moved).FolderID, int32_t(OtherFolder));
  EXPECT_EQ(uidOf(Moved), Uid);
  DWORD Found = 0;
  ASSERT_EQ(_KavoFindReserveOfTape(Me, Moved, &Found), 0u);
  ReserveInfo *Info = nullptr;
  ASSERT_EQ(KavoGetReserveInfo(Me, Found, &Info), 0u);
  EXPECT_EQ(Info->TapeID, Moved);
  EXPECT_EQ(std::memcmp(&Info->StartDate, &Start, sizeof Start), 0);
  KavoFreeReserve(Me, Info);
}

// The cabinet change keeps what protects a tape: its password (the stored
// digest) and its write protection, besides its UID and data.
TEST_F(CapsuleMove, TheCabinetChangeKeepsPasswordAndProtection) {
  for (DWORD Cabinet : {SecondCabinet, OtherCabinet}) {
    const char *Name = Cabinet == SecondCabinet ? "same drive" : "other drive";
    DWORD Source = recordedTape(Name, 80000, 2000);
    TapeData Before = readData(Source);
    ASSERT_EQ(KavoSetTapeWriteProtected(Me, Source, 1), 0u);
    ASSERT_EQ(KavoSetTapePassword(Me, Source, "secret"), 0u);
    std::string Uid = uidOf(Source);

    ASSERT_EQ(KavoSetTapeTapelib(Me, Source, Cabinet), 0u) << Name;

    EXPECT_TRUE(tapeGone(Source));
    DWORD Moved = only(Name);
    ASSERT_NE(Moved, 0u);
    TapeFields M = record(Moved);
    EXPECT_EQ(M.ReadOnly, 1) << Name;
    EXPECT_TRUE(tapePasswordMatches(M.TapePassword, "secret")) << Name;
    EXPECT_EQ(M.PlayCounter, 0) << Name;
    EXPECT_EQ(std::string(M.UID), Uid);
    TapeInfo *Tape = nullptr;
    EXPECT_EQ(KavoOpenTape(Me, &Tape, Moved, 0), DWORD(KAVO_E_TAPE_PASSWORD)) << "still needs its password";
    ASSERT_EQ(KavoOpenAccessRestrictedTape(Me, &Tape, Moved, 0, "secret"), 0u);
    KavoCloseTape(Me, Tape);
  }
}

// A cabinet change that fails after it raised the play counter lowers it
// again, and leaves the source whole and no new tape.
TEST_F(CapsuleMove, AFailedCabinetChangeLowersThePlayCounter) {
  for (DWORD Cabinet : {SecondCabinet, OtherCabinet}) {
    const char *Name = Cabinet == SecondCabinet ? "same drive" : "other drive";
    DWORD Source = recordedTape(Name, 80000, 2000);
    TapeData Before = readData(Source);
    DWORD Folder = Cabinet == SecondCabinet ? SecondFolder : OtherFolder;
    block(nextDataPath(Folder, "MPG"));
    EXPECT_NE(KavoSetTapeTapelib(Me, Source, Cabinet), 0u) << Name;
    EXPECT_EQ(record(Source).PlayCounter, 0) << Name;
    EXPECT_EQ(tapesNamed(Name), std::vector<DWORD>{Source}) << Name;
    EXPECT_EQ(readData(Source), Before) << Name;
    std::filesystem::remove(hostPath(nextDataPath(Folder, "MPG")));
  }
}

TEST_F(CapsuleMove, TheCabinetChangeRefuses) {
  DWORD Tape = recordedTape("movie", 5000);
  DWORD List = listTape("list", {Tape});
  // A tape whose list plays another tape too, or that two lists play:
  // taking the list along would cost the other tape its place in it.
  DWORD Shared = recordedTape("shared", 5000), Beside = recordedTape("beside", 5000);
  listTape("two tapes", {Shared, Beside});
  DWORD Twice = recordedTape("twice", 5000);
  listTape("first", {Twice});
  listTape("second", {Twice});
  for (DWORD Refused : {Shared, Twice}) {
    EXPECT_EQ(KavoSetTapeTapelib(Me, Refused, OtherCabinet), DWORD(KAVO_E_TAPE_REFERRED));
    EXPECT_EQ(record(Refused).PlayCounter, 0);
  }
  EXPECT_EQ(tapesNamed("shared"), std::vector<DWORD>{Shared});
  EXPECT_EQ(tapesNamed("two tapes").size(), 1u);
  DWORD Played = recordedTape("played", 5000);
  TapeInfo *Player = nullptr;
  ASSERT_EQ(KavoOpenTapeWithNotice(Me, &Player, Played, 0), 0u);
  EXPECT_EQ(KavoSetTapeTapelib(Me, List, OtherCabinet), DWORD(KAVO_E_COPY_LIST_TAPE));
  EXPECT_EQ(KavoSetTapeTapelib(Me, Played, OtherCabinet), DWORD(KAVO_E_TAPE_BEING_PLAYED));
  EXPECT_EQ(KavoSetTapeTapelib(Me, Tape, 3000), DWORD(KAVO_E_COPY_TARGET_UNKNOWN));
  EXPECT_EQ(KavoSetTapeTapelib(Me, 4711, OtherCabinet), DWORD(KAVO_E_TAPE_UNUSED));
  {
    // Another caller moves the tape: refused, and that move is undisturbed.
    TapeMovingMarker Other;
    bool Held = false;
    ASSERT_EQ(Other.hold(Tape, Held), 0u);
    EXPECT_EQ(KavoSetTapeTapelib(Me, Tape, OtherCabinet), DWORD(KAVO_E_TAPE_MOVING));
    bool StillHeld = false;
    ASSERT_EQ(checkTapeMovingMarker(Tape, StillHeld), 0u);
    EXPECT_TRUE(StillHeld);
  }
  KavoCloseTape(Me, Player);
  EXPECT_EQ(tapesNamed("movie"), std::vector<DWORD>{Tape});
}

// The cabinet change takes the first list playing the tape along and points
// its list data at the moved tape.
TEST_F(CapsuleMove, TheCabinetChangeTakesItsListAlong) {
  DWORD Tape = recordedTape("movie", 40000);
  DWORD List = listTape("list", {Tape, Tape});
  TapeData Before = readData(Tape);
  ASSERT_EQ(KavoSetTapeTapelib(Me, Tape, OtherCabinet), 0u);
  EXPECT_TRUE(tapeGone(Tape));
  EXPECT_TRUE(tapeGone(List));
  DWORD Moved = only("movie"), MovedList = only("list");
  ASSERT_NE(Moved, 0u);
  ASSERT_NE(MovedList, 0u);
  EXPECT_EQ(readData(Moved), Before);
  EXPECT_EQ(listEntries(listData(MovedList)), (std::vector<DWORD>{Moved, Moved}));
  DWORD Playing = 0;
  ASSERT_EQ(KavoGetListTapeID(Me, Moved, &Playing), 0u);
  EXPECT_EQ(Playing, MovedList);
}

// After moves and copies, a refresh of every folder finds each capsule
// where its record says: nothing is registered twice or removed.
TEST_F(CapsuleMove, RefreshAgreesWithMovedAndCopiedCapsules) {
  DWORD A = recordedTape("moved away", 40000), B = recordedTape("copied", 40000);
  ASSERT_EQ(KavoSetTapeTapelibEx(Me, A, OtherCabinet, nullptr), 0u);
  ASSERT_EQ(KavoCopyVideoCapsule(Me, B, OtherCabinet, nullptr), 0u);
  std::vector<DWORD> Moved = tapesNamed("moved away"), Copied = tapesNamed("copied");
  ASSERT_EQ(KavoRefreshFolder(Me, 0), 0u);
  EXPECT_EQ(tapesNamed("moved away"), Moved);
  EXPECT_EQ(tapesNamed("copied"), Copied);
  EXPECT_EQ(Copied.size(), 2u);
}
