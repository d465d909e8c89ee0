// The pure rules of start-up and settings: command-line options, address
// lists, the choice of recording qualities.
#include "tvserver/app/address_list.h"
#include "tvserver/app/command_line.h"
#include "tvserver/app/recording_qualities.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tvserver {
namespace {

// Checks rules that work on their arguments alone, so no registry, window or server is needed.
// Command lines and address lists go through tables of cases, and each failure message names the
// case's input. The choice of recording qualities is fed through callbacks that stand for a
// model's quality table.
TEST(StartOptions, AnOptionCountsOnlyBeforeABlankOrTheEnd) {
  struct Case {
    const char *Line;
    bool Hide, Exit;
  };
  // "-hidden" contains "-hide" but goes on with a letter, so it does not count. A tab does not end
  // an option either; only a space or the end of the line does.
  const Case Cases[] = {
      {"tvserver", false, false},
      {"tvserver -hide", true, false},
      {"tvserver -hide -exit", true, true},
      {"tvserver -exit -hide", true, true},
      {"tvserver -hidden", false, false},
      {"tvserver -hidex -exit", false, true},
      {"tvserver -hide\t", false, false},
      {"\"C:\\Program Files\\tvserver\" -exit", false, true},
      {"tvserver -hidex -hide", true, false}, // a later occurrence still counts
      {"-hide", true, false},
  };
  for (const Case &C : Cases) {
    StartOptions Options = parseStartOptions(C.Line);
    EXPECT_EQ(Options.Hide, C.Hide) << C.Line;
    EXPECT_EQ(Options.Exit, C.Exit) << C.Line;
  }
}

TEST(AddressList, SplitsOnSemicolonsAndKeepsItemsVerbatim) {
  using List = std::vector<std::string>;
  EXPECT_EQ(splitAddressList(""), List());
  // Empty items are dropped, so stray or trailing semicolons never produce an entry.
  EXPECT_EQ(splitAddressList(";;"), List());
  EXPECT_EQ(splitAddressList("10.0.0.5"), List({"10.0.0.5"}));
  EXPECT_EQ(splitAddressList("10.0.0.5;;10.0.0.6;"), List({"10.0.0.5", "10.0.0.6"}));
  EXPECT_EQ(splitAddressList("10.0.0.5; 10.0.0.6"), List({"10.0.0.5", " 10.0.0.6"}));
}

TEST(AddressList, DenyWinsAndAnAllowListAdmitsOnlyItsItems) {
  struct Case {
    const char *Allow, *Deny, *Peer;
    bool Admitted;
  };
  const Case Cases[] = {
      {"", "", "192.168.1.9", true},
      {"", "192.168.1.9", "192.168.1.9", false},
      {"192.168.1.9", "192.168.1.9", "192.168.1.9", false}, // the deny list is tested first
      {"10.0.0.5; 10.0.0.6", "", "10.0.0.5", true},
      {"10.0.0.5; 10.0.0.6", "", "10.0.0.6", false}, // the blank stays part of the item
      {"10.0.0.5", "", "10.0.0.50", false},
      {"", "010.0.0.5", "10.0.0.5", true}, // texts, not numbers, are compared
  };
  for (const Case &C : Cases)
    EXPECT_EQ(admittedBy(splitAddressList(C.Allow), splitAddressList(C.Deny), C.Peer), C.Admitted)
        << "allow '" << C.Allow << "' deny '" << C.Deny << "' peer " << C.Peer;
}

// A model's qualities given as tape quality → model quality, in table order.
RecordingQualities chooseFrom(std::vector<std::pair<int, int>> Model) {
  // The callbacks give the number of entries, the tape quality at an index and the model quality
  // of a tape quality. Each captures its own copy of the table, so none depends on the parameter's
  // lifetime.
  return chooseRecordingQualities(
      {[Model] { return int(Model.size()); }, [Model](int I) { return Model[I].first; },
       [Model](int Tq) {
         for (auto [Quality, ModelQuality] : Model)
           if (Quality == Tq)
             return ModelQuality;
         // Reached only for a tape quality that the table does not list.
         return -151;
       }});
}

TEST(RecordingQualities, EachClassTakesItsLastQualityAndGapsTakeStandard) {
  // Tape quality 7 (model 4) becomes High, 5 (model 2) Standard and 6 (model 1) Long. Tape quality
  // 4 (model 3) stands earlier in the table and is not chosen.
  RecordingQualities All = chooseFrom({{4, 3}, {5, 2}, {6, 1}, {7, 4}});
  EXPECT_EQ(All.High, 7);
  EXPECT_EQ(All.Standard, 5);
  EXPECT_EQ(All.Long, 6);

  // Only tape quality 2 fits a class, Standard, and it also fills High and Long. Tape quality 9,
  // with model quality 0, is passed over.
  RecordingQualities StandardOnly = chooseFrom({{2, 2}, {9, 0}});
  EXPECT_EQ(StandardOnly.High, 2);
  EXPECT_EQ(StandardOnly.Standard, 2);
  EXPECT_EQ(StandardOnly.Long, 2);

  // A negative count means no entries at all; with no Standard to fall back on, all three stay at
  // -1.
  RecordingQualities Nothing = chooseRecordingQualities({[] { return -1; }, [](int) { return -1; },
                                                         [](int) { return -1; }});
  EXPECT_EQ(Nothing.High, -1);
  EXPECT_EQ(Nothing.Standard, -1);
  EXPECT_EQ(Nothing.Long, -1);
}

} // namespace
} // namespace tvserver
