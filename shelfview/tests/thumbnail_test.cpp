// Index pictures and the scene list against the real database: capsules
// whose index data and list data the test writes through the database's
// own calls, with the layer's opens, closes and index reads counted.
#include "library_machine.h"

#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace shelfview::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kThumbHeaderBytes = 328, kThumbRecordBytes = 7220;

void put32At(Bytes &B, size_t At, uint32_t V) {
  for (int I = 0; I < 4; ++I)
    B[At + I] = uint8_t(V >> (8 * I));
}
void put64At(Bytes &B, size_t At, uint64_t V) {
  put32At(B, At, uint32_t(V));
  put32At(B, At + 4, uint32_t(V >> 32));
}

// The stored picture of record R: a pattern of its own for each record.
uint8_t storedByte(uint32_t R, size_t I) { return uint8_t(R * 29 + I); }

// Index data: a header saying Announced records (Stored when -1), then
// Stored records whose movie positions are Position(R).
Bytes indexData(uint32_t Stored, uint64_t Step = 100000, int64_t Announced = -1) {
  Bytes B(kThumbHeaderBytes + Stored * kThumbRecordBytes, 0);
  put32At(B, 16, Announced < 0 ? Stored : uint32_t(Announced));
  for (uint32_t R = 0; R < Stored; ++R) {
    const size_t At = kThumbHeaderBytes + R * kThumbRecordBytes;
    put64At(B, At + 8, R * Step);
    for (size_t I = 0; I < 7200; ++I)
      B[At + 20 + I] = storedByte(R, I);
  }
  return B;
}

// What the layer delivers for record R: each nibble v as v x 17.
Bytes delivered(uint32_t R) {
  Bytes Out(CTapeApi::kThumbnailBytes);
  for (size_t I = 0; I < 7200; ++I) {
    Out[2 * I] = uint8_t((storedByte(R, I) >> 4) * 17);
    Out[2 * I + 1] = uint8_t((storedByte(R, I) & 15) * 17);
  }
  return Out;
}

// The record a delivered picture shows, -1 for black, -2 for anything else
// (short to print when a case fails).
int shownRecord(const Bytes &B) {
  if (std::all_of(B.begin(), B.end(), [](uint8_t V) { return V == 0; }))
    return -1;
  for (uint32_t R = 0; R < 8; ++R)
    if (B == delivered(R))
      return int(R);
  return -2;
}

bool isBlack(const Bytes &B) {
  return std::all_of(B.begin(), B.end(), [](uint8_t V) { return V == 0; });
}

// A list item: 96 bytes naming records First to Last of Tape from Start on.
Bytes sceneItem(DWORD Tape, uint64_t Start, uint32_t First, uint32_t Last) {
  Bytes B(96, 0);
  put32At(B, 4, Tape);
  put64At(B, 48, Start);
  put32At(B, 76, First);
  put32At(B, 92, Last);
  return B;
}

class ThumbnailTest : public LibraryMachine {
protected:
  DWORD indexedTape(const std::string &Name, const Bytes &Index) {
    const DWORD Tape = makeTape(Name);
    TapeInfo *Open = nullptr;
    EXPECT_EQ(KavoOpenTape(client(), &Open, Tape, 1), 0u);
    if (!Open)
      return Tape;
    ULONGLONG Written = 0;
    const Bytes Movie(4096, 0x47);
    EXPECT_EQ(KavoWriteMovieData(client(), Movie.data(), DWORD(Movie.size()), 0, &Written, Open), 0u);
    EXPECT_EQ(KavoWriteIndexInfoData(client(), Index.data(), DWORD(Index.size()), 0, &Written, Open), 0u);
    EXPECT_EQ(KavoCloseTape(client(), Open), 0u);
    return Tape;
  }
  // A list capsule of Entries, with the scene items given (none: the
  // 224-byte block and the lone 192-byte item starting at LoneStart).
  DWORD listTape(const std::string &Name, const std::vector<DWORD> &Entries, const std::vector<Bytes> &Items,
                 uint64_t LoneStart = 0) {
    const DWORD List = makeTape(Name, 1, 1);
    Bytes Data(16, 0);
    Data[12] = uint8_t(Entries.size());
    Data[14] = uint8_t(Items.size());
    for (const DWORD E : Entries) {
      Bytes Entry(8, 0);
      put32At(Entry, 4, E);
      Data.insert(Data.end(), Entry.begin(), Entry.end());
    }
    for (const Bytes &I : Items)
      Data.insert(Data.end(), I.begin(), I.end());
    if (Items.empty()) {
      Bytes Lone(224 + 192, 0);
      put32At(Lone, 224 + 4, Entries.empty() ? 0 : Entries.front());
      put64At(Lone, 224 + 8, LoneStart);
      Data.insert(Data.end(), Lone.begin(), Lone.end());
    }
    TapeInfo *Open = nullptr;
    EXPECT_EQ(KavoOpenTape(client(), &Open, List, 1), 0u);
    if (!Open)
      return List;
    ULONGLONG Written = 0;
    EXPECT_EQ(KavoWriteListData(client(), Data.data(), DWORD(Data.size()), 0, &Written, Open), 0u);
    EXPECT_EQ(KavoCloseTape(client(), Open), 0u);
    return List;
  }
  Bytes thumbnail(DWORD Tape, int Index, bool FromSceneList = false) {
    Bytes Out(CTapeApi::kThumbnailBytes, 0xAA);
    Api->GetIndexThumbnail(Tape, Index, Out.data(), FromSceneList);
    return Out;
  }
  std::vector<std::pair<DWORD, DWORD>> sceneList() const {
    std::vector<std::pair<DWORD, DWORD>> Out;
    DWORD Tape = 0, Record = 0;
    for (int I = 0; Api->GetSceneAt(I, Tape, Record); ++I)
      Out.emplace_back(Tape, Record);
    return Out;
  }
};

TEST_F(ThumbnailTest, TheBestSceneStandsForIndexMinusOneAndEachNibbleIsWidened) {
  const DWORD Tape = indexedTape("Eight scenes", indexData(8));
  ASSERT_EQ(KavoSetTapeBestIndex(client(), Tape, 5), 0u);
  Api->RebuildIndex();
  EXPECT_EQ(shownRecord(thumbnail(Tape, -1)), 5);
  EXPECT_EQ(shownRecord(thumbnail(Tape, -2)), 5);
  EXPECT_EQ(shownRecord(thumbnail(Tape, 2)), 2);
  // Record 1's first stored bytes 0x1D, 0x1E, 0x1F, 0x20: each nibble v as v x 17.
  const Bytes First = thumbnail(Tape, 1);
  EXPECT_EQ(Bytes(First.begin(), First.begin() + 8), (Bytes{17, 221, 17, 238, 17, 255, 34, 0}));
  EXPECT_EQ(Db.opens, Db.closes);
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
}

TEST_F(ThumbnailTest, TheBitmapHeaderDescribesABottomUp24BitPicture) {
  BITMAPINFOHEADER Header;
  std::memset(&Header, 0xEE, sizeof Header);
  CTapeApi::FillThumbnailHeader(&Header);
  ASSERT_EQ(sizeof Header, 40u);
  Bytes Raw(40);
  std::memcpy(Raw.data(), &Header, 40);
  const Bytes Want = {40, 0, 0, 0, 80, 0, 0, 0, 60, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                      0x40, 0x38, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Raw, Want);
  EXPECT_EQ(CTapeApi::GetThumbnailSize(), 14400);
}

// Black pictures without a message: a record beyond the index, a capsule
// with a password; each capsule opened is closed again.
TEST_F(ThumbnailTest, ARecordTheCapsuleLacksGivesBlackAndTheCapsuleIsClosed) {
  const DWORD Tape = indexedTape("Three scenes", indexData(3));
  const DWORD Locked = indexedTape("Locked", indexData(3));
  ASSERT_EQ(KavoSetTapePassword(client(), Locked, "secret"), 0u);
  Api->RebuildIndex();
  for (const int Index : {3, 4, -7}) {
    SCOPED_TRACE(Index);
    const int Opens = Db.opens;
    EXPECT_TRUE(isBlack(thumbnail(Tape, Index)));
    EXPECT_EQ(Db.opens, Opens + 1);
    EXPECT_EQ(Db.closes, Db.opens);
  }
  EXPECT_TRUE(isBlack(thumbnail(Locked, 1)));
  EXPECT_EQ(Db.closes, Db.opens);
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
}

TEST_F(ThumbnailTest, AFailedRecordReadGivesBlackAndOneMessageAndClosesTheCapsule) {
  const DWORD Tape = indexedTape("Three scenes", indexData(3));
  Api->RebuildIndex();
  Db.indexReadFault = [](TapeInfo *, DWORD Count) { return Count == 7220 ? DWORD(2007) : DWORD(0); };
  EXPECT_TRUE(isBlack(thumbnail(Tape, 1)));
  EXPECT_EQ(Db.closes, Db.opens);
  const auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_NE(Shown[0].Text.find("2007"), std::string::npos) << Shown[0].Text;
}

TEST_F(ThumbnailTest, AListCapsuleShowsTheFirstRecordFromItsFirstItemsStart) {
  const DWORD Movie = indexedTape("Movie", indexData(6, 100000));
  const DWORD WithItems = listTape("With items", {Movie}, {sceneItem(Movie, 250000, 1, 4)});
  const DWORD Lone = listTape("Lone item", {Movie}, {}, 300000);
  const DWORD PastTheEnd = listTape("Past the end", {Movie}, {}, 900000);
  Api->RebuildIndex();
  ASSERT_TRUE(Api->IsListCapsule(WithItems));
  EXPECT_EQ(shownRecord(thumbnail(WithItems, 0)), 3);
  EXPECT_EQ(shownRecord(thumbnail(Lone, 0)), 3);
  // No record starts at or after the item: black, not what the buffer held.
  EXPECT_TRUE(isBlack(thumbnail(PastTheEnd, 0)));
  EXPECT_EQ(Db.closes, Db.opens);
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
}

TEST_F(ThumbnailTest, ThePlainSceneListIsEveryRecordHeldToTheIndexSize) {
  const DWORD Tape = indexedTape("Four scenes", indexData(4));
  // The header claims 100 records; the index holds 3.
  const DWORD Claims = indexedTape("Claims more", indexData(3, 100000, 100));
  Api->RebuildIndex();
  EXPECT_EQ(Api->BuildSceneList(Tape), 4);
  EXPECT_EQ(Api->GetSceneListTape(), Tape);
  EXPECT_EQ(sceneList(), (std::vector<std::pair<DWORD, DWORD>>{{Tape, 0}, {Tape, 1}, {Tape, 2}, {Tape, 3}}));
  EXPECT_EQ(shownRecord(thumbnail(0, 2, true)), 2);
  EXPECT_EQ(Api->BuildSceneList(Claims), 3);
  EXPECT_TRUE(isBlack(thumbnail(0, 3, true)));
  Api->RebuildIndex();
  EXPECT_EQ(Api->GetSceneListTape(), 0u);
  EXPECT_EQ(Db.closes, Db.opens);
}

TEST_F(ThumbnailTest, AListCapsulesSceneListFollowsItsItemsOrItsEntries) {
  const DWORD A = indexedTape("A", indexData(3));
  const DWORD B = indexedTape("B", indexData(2));
  const DWORD Items = listTape("Items", {A, B},
                               {sceneItem(B, 0, 1, 1), sceneItem(A, 0, 0xFFFFFFFF, 0xFFFFFFFF),
                                sceneItem(A, 0, 2, 1), sceneItem(A, 0, 1, 2)});
  const DWORD NoRecords = listTape("No records", {A}, {sceneItem(A, 0, 0xFFFFFFFF, 0xFFFFFFFF)});
  // Past the capsule's records the item is cut to what it has.
  const DWORD TooLong = listTape("Too long", {A}, {sceneItem(A, 0, 1, 0x7FFFFFFF)});
  const DWORD Entries = listTape("Entries", {B, A}, {});
  Api->RebuildIndex();
  std::vector<std::string> Trace;
  Api->SetTraceSink([&](const std::string &Line) { Trace.push_back(Line); });
  using List = std::vector<std::pair<DWORD, DWORD>>;
  EXPECT_EQ(Api->BuildSceneList(Items), 3);
  EXPECT_EQ(sceneList(), (List{{B, 1}, {A, 1}, {A, 2}}));
  ASSERT_EQ(Trace.size(), 1u);
  EXPECT_EQ(Trace[0].rfind("Itemsのサムネイル:3(", 0), 0u) << Trace[0];
  EXPECT_EQ(Api->BuildSceneList(NoRecords), 0);
  EXPECT_EQ(Api->BuildSceneList(TooLong), 2);
  EXPECT_EQ(sceneList(), (List{{A, 1}, {A, 2}}));
  EXPECT_EQ(Api->BuildSceneList(Entries), 5);
  EXPECT_EQ(sceneList(), (List{{B, 0}, {B, 1}, {A, 0}, {A, 1}, {A, 2}}));
  EXPECT_EQ(shownRecord(thumbnail(0, 3, true)), 1);
  EXPECT_EQ(Db.closes, Db.opens);
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
}

} // namespace
} // namespace shelfview::test
