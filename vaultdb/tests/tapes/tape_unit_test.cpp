// The tape code's pure logic: moving counts of 4 GiB and more in pieces,
// handing out tape IDs, and the disk-space arithmetic.
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/data_files.h"
#include "vaultdb/tapes/disk_space.h"
#include "vaultdb/tapes/tape_slots.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vaultdb;

TEST(TransferInPieces, ACountOf4GiBOrMoreIsMovedWholeInPiecesBelow4GiB) {
  const uint64_t Count = 5ull * 1024 * 1024 * 1024 + 17; // 5 GiB and a tail
  std::vector<uint64_t> Offsets;
  std::vector<uint32_t> Pieces;
  uint64_t Done = 0;
  bool All = transferInPieces(Count, Done, [&](uint64_t Offset, uint32_t Piece, uint32_t &Moved) {
    Offsets.push_back(Offset);
    Pieces.push_back(Piece);
    Moved = Piece;
    return true;
  });
  EXPECT_TRUE(All);
  EXPECT_EQ(Done, Count);
  uint64_t Sum = 0;
  for (size_t I = 0; I < Pieces.size(); ++I) {
    EXPECT_EQ(Offsets[I], Sum);
    EXPECT_LE(Pieces[I], MaxTransferPiece);
    Sum += Pieces[I];
  }
  EXPECT_EQ(Sum, Count);
}

TEST(TransferInPieces, ShortAndFailedPiecesReportTheTrueCount) {
  struct Case {
    const char *Name;
    bool Fails;          // the third call fails
    uint32_t ThirdMoves; // what the third call moved
    uint64_t Expected;
  };
  const uint64_t Count = 3ull * MaxTransferPiece + 10;
  const Case Cases[] = {
      {"short piece, then nothing", false, 1000, 2ull * MaxTransferPiece + 1000},
      {"a piece fails part-way", true, 500, 2ull * MaxTransferPiece + 500},
      {"a piece fails at once", true, 0, 2ull * MaxTransferPiece},
  };
  for (const Case &C : Cases) {
    int Call = 0;
    uint64_t Done = 0;
    bool All = transferInPieces(Count, Done, [&](uint64_t, uint32_t Piece, uint32_t &Moved) {
      ++Call;
      if (Call < 3) {
        Moved = Piece;
        return true;
      }
      if (Call == 3) {
        Moved = C.ThirdMoves;
        return !C.Fails;
      }
      Moved = 0; // the end: nothing more moves
      return true;
    });
    EXPECT_FALSE(All) << C.Name;
    EXPECT_EQ(Done, C.Expected) << C.Name;
  }
}

static TapeTableHeader headerWith(const std::string &Used, uint16_t Prev) {
  TapeTableHeader Header;
  Header.Index.assign(TapeSlotCount, TapeIndexFree);
  for (size_t I = 0; I < Used.size(); ++I)
    Header.Index[I] = Used[I];
  Header.CurrentCount = 0;
  for (char C : Header.Index)
    Header.CurrentCount = uint16_t(Header.CurrentCount + (C != TapeIndexFree));
  Header.PrevCreated = Prev;
  return Header;
}

TEST(TakeTapeSlot, HandsOutIDsRoundRobinAndTapeOneOnlyWhenAskedAndFree) {
  struct Case {
    const char *Name;
    std::string Used; // index characters from slot 0
    uint16_t Prev;
    uint32_t Type;
    bool WantOne;
    uint32_t ExpectedID;
    uint16_t ExpectedPrev;
  };
  const Case Cases[] = {
      {"after the last one handed out", "NNN", 3, 0, false, 4, 4},
      {"a list tape", "NNN", 3, 1, false, 4, 4},
      {"wraps to ID 2, not 1", "-NN", 3, 0, false, 4, 4},
      {"tape 1 asked for and free", "-NN", 3, 0, true, 1, 3},
      {"tape 1 asked for but used: the found slot", "NNN", 3, 0, true, 4, 4},
      {"tape 1 is only for movie tapes", "-NN", 3, 1, true, 4, 4},
  };
  for (const Case &C : Cases) {
    TapeTableHeader Header = headerWith(C.Used, C.Prev);
    uint16_t Count = Header.CurrentCount;
    uint32_t Id = 0;
    ASSERT_EQ(takeTapeSlot(Header, C.Type, C.WantOne, Id), 0u) << C.Name;
    EXPECT_EQ(Id, C.ExpectedID) << C.Name;
    EXPECT_EQ(Header.PrevCreated, C.ExpectedPrev) << C.Name;
    EXPECT_EQ(Header.CurrentCount, Count + 1) << C.Name;
    EXPECT_EQ(Header.Index[Id - 1], C.Type == 1 ? TapeIndexList : TapeIndexMovie) << C.Name;
  }
}

TEST(TakeTapeSlot, TheLastIDWrapsToOneAndAFullTableIsRefused) {
  TapeTableHeader Header = headerWith(std::string(TapeSlotCount - 1, 'N'), 7999);
  uint32_t Id = 0;
  ASSERT_EQ(takeTapeSlot(Header, 0, false, Id), 0u);
  EXPECT_EQ(Id, 8000u);
  EXPECT_EQ(Header.PrevCreated, 1u);
  EXPECT_EQ(takeTapeSlot(Header, 0, false, Id), DWORD(KAVO_E_NO_FREE_SLOT));
  EXPECT_EQ(Id, 0u);
}

// Created one after another, a new table holds 7,999 tapes: IDs 2 to 8000.
// Tape ID 1 is kept for a tape registered again under it, so the 8,000th
// creation is refused (1005) with ID 1 still free.
TEST(TakeTapeSlot, ANewTableHandsOut7999IDsAndKeepsTapeOne) {
  TapeTableHeader Header = headerWith("", 1);
  uint32_t Id = 0;
  for (uint32_t Want = 2; Want <= TapeSlotCount; ++Want) {
    ASSERT_EQ(takeTapeSlot(Header, 0, false, Id), 0u) << Want;
    ASSERT_EQ(Id, Want);
  }
  EXPECT_EQ(Header.CurrentCount, TapeSlotCount - 1);
  EXPECT_EQ(takeTapeSlot(Header, 0, false, Id), DWORD(KAVO_E_NO_FREE_SLOT));
  EXPECT_EQ(Header.Index[0], TapeIndexFree);
}

TEST(DiskSpace, TimeFromBytesFollowsTheFormula) {
  EXPECT_EQ(timeFromDiskSpace(328, 8000), 0u);
  EXPECT_EQ(timeFromDiskSpace(329, 8000), 0u);
  // 1 s of 4 Mbit/s is 500000 movie bytes and two index records; the
  // formula's 328616 takes a byte more than the header for the full second.
  EXPECT_EQ(timeFromDiskSpace(500000 + 2 * 7220 + 328, 4000000), 999u);
  EXPECT_EQ(timeFromDiskSpace(500000 + 2 * 7220 + 329, 4000000), 1000u);
  // Large figures stay in 64 bits.
  EXPECT_EQ(timeFromDiskSpace(100ull * 1024 * 1024 * 1024, 4000000), uint32_t((1000ull * 100 * 1024 * 1024 * 1024 - 328616) / (500000 + 14440)));
}
