// The deck switch guard, the live-end margin, the mark commands' rules, and
// the bookmark, key picture and index positions through the database.
#include "tvdeck/decks/deck_rules.h"
#include "tvdeck/tapelib/tests/tapelib_fixture.h"

#include "filters/common/capsule_format.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tvdeck;

TEST(DeckRules, TheLiveEndMarginStopsAtTheStart) {
  // Five seconds are taken off the limit without wrapping below zero: 4999 gives 0, 5001 gives 1,
  // and the largest DWORD still subtracts cleanly.
  struct Case {
    DWORD Limit, Start;
  } Cases[] = {{0, 0}, {1, 0}, {4999, 0}, {5000, 0}, {5001, 1}, {65000, 60000}, {0xFFFFFFFF, 0xFFFFFFFF - 5000}};
  for (const Case &C : Cases)
    EXPECT_EQ(behindLiveEnd(C.Limit), C.Start) << C.Limit;
}

TEST(DeckRules, OneDeckSwitchPer500Ms) {
  DeckSwitchGuard Guard;
  // Each run that is let in ends at the moment it began, so the gaps alone decide. A refused click
  // restarts the wait: 700 is 600 ms after the run at 100 but only 300 ms after the refused click
  // at 400. Exactly 500 ms is enough, as 2299 after 1799 shows.
  struct Click {
    DWORD At;
    bool Runs;
  } Clicks[] = {{100, true}, {400, false}, {700, false}, {1300, true}, {1799, false}, {2299, true}};
  for (const Click &C : Clicks) {
    EXPECT_EQ(Guard.begin(C.At), C.Runs) << C.At;
    if (C.Runs)
      Guard.end(C.At);
  }
  // A switch under way lets no second one in, however late.
  ASSERT_TRUE(Guard.begin(5000));
  EXPECT_FALSE(Guard.begin(9000));
  Guard.end(9000);
  // The wait counts from the end of the switch, not from its start at 5000.
  EXPECT_TRUE(Guard.begin(9500));

  FirstUse First;
  EXPECT_TRUE(First.take());
  EXPECT_FALSE(First.take());
}

TEST(DeckRules, MarkCommandsAndTheBookmarkTime) {
  // Record 0 is a valid mark. A zero first or third argument or a negative record refuses it.
  EXPECT_TRUE(canSetMark(1, 0, 7));
  EXPECT_FALSE(canSetMark(0, 0, 7));
  EXPECT_FALSE(canSetMark(1, -1, 7));
  EXPECT_FALSE(canSetMark(1, 0, 0));
  EXPECT_TRUE(canJumpToBookmark(1, 3, 7, false));
  EXPECT_FALSE(canJumpToBookmark(1, 3, 7, true));
  EXPECT_FALSE(canJumpToBookmark(1, -1, 7, false));
  EXPECT_FALSE(canJumpToBookmark(0, 3, 7, false));
  // A total of zero gives the start instead of a division by zero.
  EXPECT_EQ(bookmarkTarget(60000, 0, 0), 0u);
  EXPECT_EQ(bookmarkTarget(60000, 500, 1000), 30000u);
  // Both positions have empty low halves, so code that kept just 32 bits would see 0 of 0. Three
  // quarters of 3600000 is 2700000.
  EXPECT_EQ(bookmarkTarget(3600000, uint64_t(3) << 32, uint64_t(4) << 32), 2700000u);
}

namespace {

namespace cap = tavisk::capsule;

// Questions and confirmations go into one log, so a test can check their order as well as their
// number.
class DeckMarksHost : public IDeckMarksHost {
public:
  bool marksAsk(UINT ID) override {
    Log.push_back(ID);
    return Answer;
  }
  void marksTell(UINT ID) override { Log.push_back(ID); }
  void marksRepaintVideo() override {}
  bool Answer = true;
  std::vector<UINT> Log;
};

class DeckIndexTest : public tvdeck::test::TapeLibTest {
protected:
  // A tape whose index data holds Written records, the header counting
  // Counted of them; record n lies at byte 1000 x (n + 1) + 2^32 x n.
  DWORD tapeWithIndex(uint32_t Written, uint32_t Counted) {
    // The records are sized by Written while the header gets Counted, which lets the header lag
    // behind the data as in an index still growing.
    std::vector<BYTE> Index(cap::HeaderSize + size_t(cap::RecordSize) * Written);
    std::memcpy(&Index[cap::HeaderRecordCountOffset], &Counted, 4);
    for (uint32_t N = 0; N < Written; ++N) {
      const uint32_t Low = 1000 * (N + 1), High = N;
      BYTE *Record = &Index[cap::HeaderSize + size_t(cap::RecordSize) * N];
      std::memcpy(Record + cap::RecordPositionOffset, &Low, 4);
      std::memcpy(Record + cap::RecordPositionOffset + 4, &High, 4);
    }
    return newTape(1, "indexed", Index);
  }
  TapeInfo *record(DWORD Tape) {
    // Stays null when the read fails, so callers assert on it first. They release the result with
    // KavoFreeTape.
    TapeInfo *Info = nullptr;
    EXPECT_EQ(KavoGetTapeInfoLight(Window, Tape, &Info), 0u);
    return Info;
  }
};

} // namespace

TEST_F(DeckIndexTest, ABookmarkBeyondTheCountedIndexIsRefusedUnlessChasing) {
  // Records 3 and 4 are written but not counted: chasing alone reaches them. Record 5 lies past
  // the data and gives 0 even then.
  const DWORD Tape = tapeWithIndex(5, 3);
  struct Case {
    DWORD N;
    bool Chasing;
    uint64_t Position;
  } Cases[] = {
      {0, false, 1000},
      {2, false, (uint64_t(2) << 32) + 3000},
      {3, false, 0},
      {3, true, (uint64_t(3) << 32) + 4000},
      {4, true, (uint64_t(4) << 32) + 5000},
      {5, true, 0},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(GetIndexRecordBytePos(Window, Tape, C.N, C.Chasing), C.Position) << C.N << " " << C.Chasing;
  EXPECT_EQ(GetIndexRecordBytePos(Window, 7999, 0, true), 0u) << "no such tape";
  // The tape was closed on every path: it can be deleted.
  EXPECT_EQ(KavoDeleteTape(Window, Tape, 0), 0u);
}

TEST_F(DeckIndexTest, BookmarkAndKeyPictureGoThroughTheDatabase) {
  const DWORD Tape = tapeWithIndex(5, 5);
  DeckMarksHost Host;
  // The last argument is the bookmark held so far. The call returns the new one when it is stored
  // and the old one otherwise.
  EXPECT_EQ(SetBookmark(Host, Window, Tape, 3, -1), 3);
  SetKeyPicture(Host, Window, Tape, 4);
  // Each command asks first and confirms after storing: 62037 then 62038 for the bookmark, 62039
  // then 62040 for the key picture.
  EXPECT_EQ(Host.Log, (std::vector<UINT>{62037, 62038, 62039, 62040}));
  TapeInfo *Info = record(Tape);
  ASSERT_NE(Info, nullptr);
  EXPECT_EQ(Info->Bookmark, 3u);
  EXPECT_EQ(Info->BestIndex, 4u);
  KavoFreeTape(Window, Info);

  // No: nothing stored, nothing confirmed.
  Host.Answer = false;
  Host.Log.clear();
  EXPECT_EQ(SetBookmark(Host, Window, Tape, 1, 3), 3);
  SetKeyPicture(Host, Window, Tape, 1);
  EXPECT_EQ(Host.Log, (std::vector<UINT>{62037, 62039}));
  // A tape the database refuses: the bookmark stays.
  Host.Answer = true;
  EXPECT_EQ(SetBookmark(Host, Window, 7999, 1, 3), 3);
  // Reading the record again shows that neither the two refusals nor the failed call touched the
  // stored values.
  Info = record(Tape);
  ASSERT_NE(Info, nullptr);
  EXPECT_EQ(Info->Bookmark, 3u);
  EXPECT_EQ(Info->BestIndex, 4u);
  KavoFreeTape(Window, Info);
}
