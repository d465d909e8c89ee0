// The letters of the tape lists and the sort orders of "GetCTapeList", as
// tables of cases.
#include "tvserver/catalogue/tape_list.h"
#include "tvserver/catalogue/tape_sort.h"

#include <gtest/gtest.h>

namespace tvserver::catalogue {
namespace {

struct LetterCase {
  const char *What;
  StatusInputs In;
  char Plain;     // form 0
  char WithRead;  // forms 1 and 2
};

TEST(TapeListLetters, StatusLettersFollowTheOverrideOrder) {
  // {Type, HasPassword, Reserved, Status, IsNeverRead}
  const LetterCase Cases[] = {
      {"plain movie tape", {0, false, false, 0, 0}, 'N', 'N'},
      {"never read", {0, false, false, 0, 1}, 'N', 'n'},
      {"list tape", {1, false, false, 0, 1}, 'L', 'L'},
      {"other type", {7, false, false, 0, 0}, '.', '.'},
      {"password", {0, true, false, 0, 1}, 'P', 'P'},
      {"password on a list tape", {1, true, false, 0, 0}, 'P', 'P'},
      {"reserved beats password", {0, true, true, 3, 0}, 'R', 'R'},
      {"reserved and never read stays R", {0, false, true, 3, 1}, 'R', 'R'},
      {"recording beats password", {0, true, false, 2, 0}, '*', '*'},
      {"recording beats reserved", {0, false, true, 2, 1}, '*', '*'},
      {"movie deleted", {0, false, false, 5, 1}, 'I', 'I'},
      {"damaged", {0, true, true, 9, 0}, 'E', 'E'},
      {"new tape not reserved", {0, false, false, 3, 1}, 'N', 'n'},
  };
  for (const LetterCase &Case : Cases) {
    EXPECT_EQ(statusLetter(Case.In, false), Case.Plain) << Case.What;
    EXPECT_EQ(statusLetter(Case.In, true), Case.WithRead) << Case.What;
  }
}

TEST(TapeListLetters, QualityLettersOfTheModelGrades) {
  const std::pair<int, char> Cases[] = {{0, 'L'}, {1, 'L'}, {2, 'S'}, {3, 'H'},  {4, 'H'},
                                        {5, '?'}, {-1, '?'}, {-151, '?'}};
  for (auto [Grade, Letter] : Cases)
    EXPECT_EQ(qualityLetter(Grade), Letter) << Grade;
}

std::vector<uint32_t> idsOf(const std::vector<TapeListEntry> &List) {
  std::vector<uint32_t> IDs;
  for (const TapeListEntry &E : List)
    IDs.push_back(E.TapeID);
  return IDs;
}

TEST(TapeListSort, EveryModeIsStableAndUnknownModesKeepTheOrder) {
  // Enumeration order 1..6; tapes 2 and 5 share a time, 1 and 4 a name
  // (in different case), 3 and 6 both.
  const std::vector<TapeListEntry> Listed = {
      {1, 300, "beta"}, {2, 100, "Alpha"}, {3, 200, "gamma"},
      {4, 400, "BETA"}, {5, 100, "delta"}, {6, 200, "Gamma"},
  };
  struct {
    int Mode;
    std::vector<uint32_t> Order;
  } const Cases[] = {
      {1, {2, 5, 3, 6, 1, 4}},
      {-1, {4, 1, 3, 6, 2, 5}},
      {2, {2, 1, 4, 5, 3, 6}},
      {-2, {3, 6, 5, 1, 4, 2}},
      {0, {1, 2, 3, 4, 5, 6}},
      {3, {1, 2, 3, 4, 5, 6}},
      {-3, {1, 2, 3, 4, 5, 6}},
  };
  for (const auto &Case : Cases) {
    std::vector<TapeListEntry> List = Listed;
    sortTapeList(List, Case.Mode);
    EXPECT_EQ(idsOf(List), Case.Order) << "mode " << Case.Mode;
  }
}

TEST(TapeListSort, NamesFoldOnlyAsciiLetters) {
  EXPECT_EQ(compareNames("abc", "ABC"), 0);
  EXPECT_LT(compareNames("ab", "ABC"), 0);
  EXPECT_GT(compareNames("b", "A"), 0);
  // "[" lies between the upper- and lower-case letters: with letters
  // folded to lower case it sorts before every one of them.
  EXPECT_LT(compareNames("[", "Z"), 0);
  EXPECT_LT(compareNames("[", "a"), 0);
  // Bytes of multi-byte characters compare as they stand, after ASCII.
  EXPECT_GT(compareNames("\xE3\x83\x86", "z"), 0);
  EXPECT_EQ(compareNames("\xC3\x84x", "\xC3\x84X"), 0);
  EXPECT_NE(compareNames("\xC3\xA4", "\xC3\x84"), 0);
}

} // namespace
} // namespace tvserver::catalogue
