// Selections and list tape groups: the tapes a list plays travel with it,
// each once, the copied lists name the copies, and a group or selection
// that cannot go whole is refused before anything is copied.
#include "copy/copy_fixture.h"

#include "vaultdb/copy/copy_engine.h"
#include "vaultdb/copy/list_data.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/tape_refs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

size_t BlockCancelAt = 0;
std::vector<KavoProgressBlock> Blocks;

// Cancels at the first report on the tape named "B".
DWORD WINAPI cancelAtB(KavoProgressBlock Block) {
  Blocks.push_back(Block);
  return std::string(Block.Name) == "B" && Block.Done > 0 ? 1 : 0;
}

DWORD WINAPI watchBlocks(KavoProgressBlock Block) {
  Blocks.push_back(Block);
  return BlockCancelAt && Blocks.size() >= BlockCancelAt ? 1 : 0;
}

class Groups : public CopyTest {
protected:
  void SetUp() override {
    CopyTest::SetUp();
    Blocks.clear();
    BlockCancelAt = 0;
  }
  DWORD copyMulti(std::vector<DWORD> Ids, DWORD Cabinet, KavoProgressBlockCallback Callback = watchBlocks) {
    KavoTapeIDList List{0, Ids.data(), uint32_t(Ids.size())};
    return KavoCopyVideoCapsuleMulti(Me, &List, Cabinet, Callback);
  }
  DWORD moveMulti(std::vector<DWORD> Ids, DWORD Cabinet, KavoProgressBlockCallback Callback = watchBlocks) {
    KavoTapeIDList List{0, Ids.data(), uint32_t(Ids.size())};
    return KavoMoveVideoCapsuleMulti(Me, &List, Cabinet, Callback);
  }
  // The copy of Name in the folder (0 when there is not exactly one).
  DWORD inFolder(const char *Name, DWORD Folder) {
    DWORD Found = 0;
    int Count = 0;
    for (DWORD Id : tapesNamed(Name))
      if (record(Id).FolderID == int32_t(Folder)) {
        Found = Id;
        ++Count;
      }
    return Count == 1 ? Found : 0;
  }
  std::vector<DWORD> referencesOf(DWORD ListID) {
    TapeInfo *Tape = nullptr;
    EXPECT_EQ(KavoGetTapeInfo(Me, ListID, &Tape), 0u);
    std::vector<uint32_t> Numbers;
    if (Tape && Tape->NormalTapeIDList)
      parseReferences(Tape->NormalTapeIDList, Numbers);
    KavoFreeTape(Me, Tape);
    std::vector<DWORD> Ids(Numbers.begin(), Numbers.end());
    std::sort(Ids.begin(), Ids.end());
    return Ids;
  }
};

} // namespace

TEST_F(Groups, AListCopiesTheTapesItPlaysOnceAndNamesTheCopies) {
  DWORD A = recordedTape("A", 40000), B = recordedTape("B", 30000);
  DWORD List = listTape("playlist", {A, B, A});
  TapeData DataA = readData(A), DataB = readData(B);

  ASSERT_EQ(copyMulti({List}, OtherCabinet), 0u);

  DWORD CopyA = inFolder("A", OtherFolder), CopyB = inFolder("B", OtherFolder);
  DWORD CopyList = inFolder("playlist", OtherFolder);
  ASSERT_NE(CopyA, 0u);
  ASSERT_NE(CopyB, 0u);
  ASSERT_NE(CopyList, 0u);
  EXPECT_EQ(tapesNamed("A").size(), 2u) << "A is played twice but copied once";
  EXPECT_EQ(readData(CopyA), DataA);
  EXPECT_EQ(readData(CopyB), DataB);
  EXPECT_EQ(listEntries(listData(CopyList)), (std::vector<DWORD>{CopyA, CopyB, CopyA}));
  std::vector<DWORD> Expected{CopyA, CopyB};
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(referencesOf(CopyList), Expected);
  EXPECT_EQ(listEntries(listData(List)), (std::vector<DWORD>{A, B, A})) << "the source list is untouched";
  EXPECT_NE(uidOf(CopyA), uidOf(A));
  // Each capsule of the group showed its own progress.
  ASSERT_FALSE(Blocks.empty());
  EXPECT_EQ(Blocks.back().Count, 1u);
  EXPECT_GE(Blocks.back().Ordinal, 3u);
}

TEST_F(Groups, ASelectionNamingAPlayedTapeTooCopiesItOnce) {
  DWORD A = recordedTape("A", 20000);
  DWORD List = listTape("playlist", {A});
  ASSERT_EQ(copyMulti({A, List, A}, SecondCabinet), 0u);
  EXPECT_EQ(tapesNamed("A").size(), 2u);
  DWORD CopyA = inFolder("A", SecondFolder), CopyList = inFolder("playlist", SecondFolder);
  ASSERT_NE(CopyList, 0u);
  EXPECT_EQ(listEntries(listData(CopyList)), std::vector<DWORD>{CopyA});
}

TEST_F(Groups, EmptySelectionsAndRefusedTargets) {
  EXPECT_EQ(copyMulti({}, OtherCabinet), 0u);
  EXPECT_EQ(moveMulti({}, OtherCabinet), DWORD(KAVO_E_BAD_TAPE_ID));
  DWORD A = recordedTape("A", 20000);
  ASSERT_EQ(KavoSetReadOnlyForFolder(Me, OtherFolder, 1), 0u);
  EXPECT_EQ(copyMulti({A}, OtherCabinet), DWORD(KAVO_E_TAPELIB_DEMO));
  EXPECT_EQ(moveMulti({A}, OtherCabinet), DWORD(KAVO_E_TAPELIB_DEMO));
  EXPECT_EQ(tapesNamed("A"), std::vector<DWORD>{A});
}

// A selection naming a list and a tape it plays moves them as one group.
TEST_F(Groups, ASelectionOfAListAndItsTapeMovesAsAGroup) {
  DWORD A = recordedTape("A", 20000), B = recordedTape("B", 20000);
  DWORD List = listTape("playlist", {A, B});
  ASSERT_EQ(moveMulti({A, List, A}, SecondCabinet), 0u);
  DWORD MovedA = inFolder("A", SecondFolder), MovedB = inFolder("B", SecondFolder);
  DWORD MovedList = inFolder("playlist", SecondFolder);
  ASSERT_NE(MovedList, 0u);
  EXPECT_EQ(tapesNamed("A").size(), 1u);
  EXPECT_EQ(listEntries(listData(MovedList)), (std::vector<DWORD>{MovedA, MovedB}));
}

TEST_F(Groups, AGroupMovesWholeAndItsListNamesTheMovedTapes) {
  DWORD A = recordedTape("A", 40000), B = recordedTape("B", 30000);
  DWORD List = listTape("playlist", {A, B});
  std::string UidA = uidOf(A);
  TapeData DataA = readData(A);
  for (DWORD Cabinet : {SecondCabinet, OtherCabinet}) {
    ASSERT_EQ(moveMulti({List}, Cabinet), 0u);
    DWORD Folder = Cabinet == SecondCabinet ? SecondFolder : OtherFolder;
    A = inFolder("A", Folder);
    B = inFolder("B", Folder);
    List = inFolder("playlist", Folder);
    ASSERT_NE(A, 0u);
    ASSERT_NE(B, 0u);
    ASSERT_NE(List, 0u);
    EXPECT_EQ(tapesNamed("A").size(), 1u) << "the sources are gone";
    EXPECT_EQ(tapesNamed("playlist").size(), 1u);
    EXPECT_EQ(uidOf(A), UidA) << "a moved tape stays the same recording";
    EXPECT_EQ(readData(A), DataA);
    EXPECT_EQ(listEntries(listData(List)), (std::vector<DWORD>{A, B}));
  }
}

// Every member is checked before the first is copied: one member being
// played, recorded or protected refuses the whole group, and nothing new
// appears anywhere.
TEST_F(Groups, AGroupMoveChecksEveryMemberFirst) {
  DWORD A = recordedTape("A", 20000), B = recordedTape("B", 20000), C = recordedTape("C", 20000);
  DWORD List = listTape("playlist", {A, B, C});
  std::vector<std::string> Files = filesIn("D:\\Rec");

  TapeInfo *Player = nullptr;
  ASSERT_EQ(KavoOpenTapeWithNotice(Me, &Player, C, 0), 0u);
  EXPECT_EQ(moveMulti({List}, OtherCabinet), DWORD(KAVO_E_TAPE_BEING_PLAYED));
  EXPECT_EQ(KavoSetTapeTapelibEx(Me, List, OtherCabinet, nullptr), DWORD(KAVO_E_TAPE_BEING_PLAYED));
  KavoCloseTape(Me, Player);

  setRecord(C, [](TapeFields &F) { std::strcpy(F.TapePassword, "0123456789abcdef"); });
  EXPECT_EQ(moveMulti({List}, OtherCabinet), DWORD(KAVO_E_TAPE_PASSWORD));
  setRecord(C, [](TapeFields &F) { F.TapePassword[0] = 0; });

  setRecord(C, [](TapeFields &F) { F.Status = 2; });
  EXPECT_EQ(moveMulti({List}, OtherCabinet), DWORD(KAVO_E_TAPE_BEING_RECORDED));
  setRecord(C, [](TapeFields &F) { F.Status = 0; });

  // The list itself is judged by its state too.
  TapeInfo *Reader = nullptr;
  ASSERT_EQ(KavoOpenTape(Me, &Reader, List, 0), 0u);
  EXPECT_EQ(moveMulti({List}, OtherCabinet), DWORD(KAVO_E_TAPE_BEING_PLAYED));
  KavoCloseTape(Me, Reader);
  setRecord(List, [](TapeFields &F) { F.Status = 2; });
  EXPECT_EQ(copyMulti({List}, OtherCabinet), DWORD(KAVO_E_TAPE_BEING_RECORDED));
  setRecord(List, [](TapeFields &F) { F.Status = 0; });

  for (const char *Name : {"A", "B", "C", "playlist"})
    EXPECT_EQ(tapesNamed(Name).size(), 1u) << Name;
  EXPECT_EQ(filesIn("D:\\Rec"), Files);
  EXPECT_EQ(listEntries(listData(List)), (std::vector<DWORD>{A, B, C}));
}

// A selection whose second tape is played is refused before the first
// moves.
TEST_F(Groups, ASelectionMovesOnlyWhenEveryTapeMay) {
  DWORD A = recordedTape("A", 20000), B = recordedTape("B", 20000);
  TapeInfo *Player = nullptr;
  ASSERT_EQ(KavoOpenTapeWithNotice(Me, &Player, B, 0), 0u);
  EXPECT_EQ(moveMulti({A, B}, OtherCabinet), DWORD(KAVO_E_TAPE_BEING_PLAYED));
  EXPECT_EQ(tapesNamed("A"), std::vector<DWORD>{A});
  KavoCloseTape(Me, Player);
  ASSERT_EQ(moveMulti({A, B}, OtherCabinet), 0u);
  EXPECT_NE(inFolder("A", OtherFolder), 0u);
  EXPECT_NE(inFolder("B", OtherFolder), 0u);
}

// A cancel in the middle of a selection keeps the capsules done before and
// removes the one being copied.
TEST_F(Groups, ACancelledSelectionKeepsWhatWasDone) {
  DWORD A = recordedTape("A", 20000), B = recordedTape("B", 200000);
  // A: the query before A, before B and A's reports; then B's first report.
  size_t BeforeB = 0;
  ASSERT_EQ(copyMulti({A}, OtherCabinet), 0u);
  BeforeB = Blocks.size();
  Blocks.clear();
  BlockCancelAt = BeforeB + 2;
  EXPECT_EQ(copyMulti({A, B}, SecondCabinet), 0u);
  EXPECT_NE(inFolder("A", SecondFolder), 0u);
  EXPECT_EQ(tapesNamed("B"), std::vector<DWORD>{B});
}

// A cancel inside a group (its second movie tape) removes every copy the
// group made; the export gives 0.
TEST_F(Groups, ACancelledGroupLeavesNoCopies) {
  DWORD A = recordedTape("A", 100000), B = recordedTape("B", 100000);
  DWORD List = listTape("playlist", {A, B});
  std::vector<std::string> Files = filesIn("D:\\Rec");
  for (bool Move : {false, true}) {
    Blocks.clear();
    EXPECT_EQ(Move ? moveMulti({List}, OtherCabinet, cancelAtB) : copyMulti({List}, OtherCabinet, cancelAtB), 0u);
    ASSERT_FALSE(Blocks.empty());
    EXPECT_STREQ(Blocks.back().Name, "B");
    for (const char *Name : {"A", "B", "playlist"})
      EXPECT_EQ(tapesNamed(Name).size(), 1u) << Name << (Move ? " move" : " copy");
    EXPECT_EQ(filesIn("D:\\Rec"), Files);
    EXPECT_EQ(listEntries(listData(List)), (std::vector<DWORD>{A, B}));
  }
}

TEST_F(Groups, TheFirstListThatIsNotOfKindTwo) {
  DWORD A = recordedTape("A", 20000);
  DWORD Kind2 = listTape("kind 2", {A}, 2);
  DWORD Other = listTape("kind 1", {A}, 1);
  DWORD Found = 99;
  ASSERT_EQ(KavoGetListTapeID(Me, A, &Found), 0u);
  EXPECT_EQ(Found, Other);
  EXPECT_EQ(KavoGetListTapeID(Me, Kind2, &Found), DWORD(KAVO_E_BAD_TAPE_TYPE));
  DWORD Alone = recordedTape("alone", 1000);
  ASSERT_EQ(KavoGetListTapeID(Me, Alone, &Found), 0u);
  EXPECT_EQ(Found, 0u);
  EXPECT_EQ(KavoGetListTapeID(Me, 9000, &Found), DWORD(KAVO_E_BAD_TAPE_ID));
}

// Hand-built list data with every kind of entry: exactly the tape ID bytes
// of the 8-, 96- and 192-byte entries change.
TEST(ListData, RenamesTheTapeIdOfEveryEntryKind) {
  auto le = [](std::string &Data, size_t At, uint32_t Value, int Width) {
    for (int B = 0; B < Width; ++B)
      Data[At + B] = char(Value >> (8 * B));
  };
  std::string Data(16 + 2 * 8 + 1 * 96 + 224 + 1 * 128 + 2 * 192 + 5, '\x5A');
  le(Data, 12, 2, 2);
  le(Data, 14, 1, 2);
  size_t Refs = 16, Clips = Refs + 16, Block = Clips + 96, Extra = Block + 224, Trailing = Extra + 128;
  le(Data, Refs + 4, 7, 4);
  le(Data, Refs + 8 + 4, 8, 4);
  le(Data, Clips + 4, 7, 4);
  std::memcpy(&Data[Block], "HEEX", 4);
  le(Data, Block + 8, 2, 4);
  le(Data, Extra + 4, 7, 4); // 128-byte entries hold no tape ID
  le(Data, Trailing + 4, 8, 4);
  le(Data, Trailing + 192 + 4, 7, 4);
  std::string Expected = Data;
  for (size_t At : {Refs + 4, Clips + 4, Trailing + 192 + 4})
    le(Expected, At, 70, 4);
  for (size_t At : {Refs + 8 + 4, Trailing + 4})
    le(Expected, At, 80, 4);
  ASSERT_EQ(renameListEntries(Data, [](uint32_t Id) { return Id * 10; }), 0u);
  EXPECT_EQ(Data, Expected);

  // Without the extension block, the bytes behind the entries stay.
  std::string Short = Expected.substr(0, Block + 10);
  std::string Before = Short;
  ASSERT_EQ(renameListEntries(Short, [](uint32_t) { return 1u; }), 0u);
  EXPECT_EQ(Short.substr(Block), Before.substr(Block));
  // Counts that promise more than there is change nothing.
  std::string Cut = Expected.substr(0, Trailing + 100);
  std::string CutBefore = Cut;
  EXPECT_EQ(renameListEntries(Cut, [](uint32_t) { return 1u; }), DWORD(KAVO_E_END_OF_DATA));
  EXPECT_EQ(Cut, CutBefore);
}
