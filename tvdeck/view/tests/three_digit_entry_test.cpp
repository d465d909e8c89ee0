// The remote control's three-digit channel entry: what a run of keys
// commits.
#include "tvdeck/view/three_digit_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using tvdeck::ThreeDigitEntry;

constexpr int Commit = ThreeDigitEntry::CommitKey;

TEST(ThreeDigitEntry, ACommitTurnsTheDigitsIntoAChannelNumber) {
  struct Case {
    std::vector<int> Keys;
    std::optional<int> Committed;
  } Cases[] = {
      {{5, Commit}, 5},
      {{1, 2, Commit}, 12},
      {{1, 2, 3, Commit}, 123},
      {{1, 2, 3, 4, Commit}, 234}, // a fourth digit pushes the first out
      {{0, 0, 0, Commit}, std::nullopt},
      {{0, 0, 7, Commit}, 7},
      {{Commit}, std::nullopt},
      {{1, 10, 11, 2, Commit}, 12}, // keys that are no digits change nothing
  };
  for (const Case &C : Cases) {
    ThreeDigitEntry Entry;
    ThreeDigitEntry::Result Last;
    for (int Key : C.Keys)
      Last = Entry.press(Key);
    ASSERT_EQ(Last.Done, ThreeDigitEntry::Action::Commit) << ::testing::PrintToString(C.Keys);
    EXPECT_EQ(Last.Number, C.Committed) << ::testing::PrintToString(C.Keys);
    EXPECT_EQ(Entry.count(), 0);
  }
}

TEST(ThreeDigitEntry, DigitsAfterACommitStartAgain) {
  ThreeDigitEntry Entry;
  for (int Key : {9, 9, Commit, 4})
    Entry.press(Key);
  EXPECT_EQ(Entry.count(), 1);
  EXPECT_EQ(Entry.press(Commit).Number, 4);
}

} // namespace
