// State words, searches, the calendar and the capsule edits of the library
// layer, against the real database.
#include "library_machine.h"

#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

#include "platform/kernel/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace shelfview::test {
namespace {

class StateTest : public LibraryMachine {};

TEST(StateWords, OnlyThreeWordsMeanACapsuleWaitsForItsRecording) {
  std::vector<uint32_t> Waiting, Lists, NoMovie;
  for (uint32_t S = 0; S <= 0xFFFF; ++S) {
    if (isWaitingState(S))
      Waiting.push_back(S);
    if (isListState(S))
      Lists.push_back(S);
    if (isNoMovieState(S))
      NoMovie.push_back(S);
  }
  EXPECT_EQ(Waiting, (std::vector<uint32_t>{0x0003, 0x0403, 0x8003}));
  // A played or protected list capsule is one; one with a delete date is not.
  EXPECT_EQ(Lists, (std::vector<uint32_t>{0x0000, 0x0010, 0x0100, 0x0200, 0x0210, 0x0300, 0x8000}));
  EXPECT_EQ(NoMovie, (std::vector<uint32_t>{0x0005, 0x0405, 0x8005}));
}

TEST(StateWords, TheDatabaseStatusShapesTheWord) {
  struct Case {
    uint32_t Type, Status, PlayCounter, NeverRead, Protected;
    uint16_t DeleteYear;
    uint32_t Word;
  };
  const Case Cases[] = {
      {0, 0, 0, 1, 0, 0, 0x0101},
      {0, 0, 3, 0, 1, 2031, 0x0611},
      {1, 0, 0, 0, 0, 0, 0x0000},
      // Being recorded: never-read and the occurrence bit go.
      {0, 2, 1, 1, 0, 0, 0x0031},
      // Movie data deleted.
      {0, 5, 0, 1, 0, 0, 0x0005},
      // Failed: played, never-read, protected and the delete date go.
      {0, 9, 2, 1, 1, 2031, 0x8001},
  };
  for (const Case &C : Cases) {
    TapeInfo Info{};
    Info.Type = C.Type;
    Info.Status = C.Status;
    Info.PlayCounter = uint16_t(C.PlayCounter);
    Info.IsNeverRead = C.NeverRead;
    Info.WriteProtected = C.Protected;
    Info.DeleteDate.Year = C.DeleteYear;
    EXPECT_EQ(stateWordOf(Info), C.Word) << C.Status;
  }
}

TEST(StateTexts, TheStateTextFollowsTheFirstBitThatApplies) {
  const std::pair<uint32_t, UINT> Cases[] = {
      {0x0030, ids::StateRecordingPlayed}, {0x0301, ids::StateNotPlayed}, {0x8021, ids::StateFailed},
      {0x0001, ids::StateRecorded},        {0x0005, ids::StateRecorded},  {0x0105, ids::StateRecorded},
      {0x0011, ids::StatePlayed},          {0x0021, ids::StateRecording}, {0x0003, ids::StateOccurrence},
      {0x0000, ids::StateRecorded},
  };
  for (const auto &[Word, Text] : Cases)
    EXPECT_EQ(CTapeApi::KindTextId(Word), Text) << std::hex << Word;
}

TEST_F(StateTest, ACapsuleWithATimerRecordingWaitsForItAndACalendarDayChangesNothing) {
  setClock(localTime(2030, 5, 6, 12));
  const DWORD Tape = makeTape("Any");
  const DWORD Waiting = makeTape("Waiting");
  makeReservation(Waiting, localTime(2030, 5, 9, 20), localTime(2030, 5, 9, 21));
  Api->RebuildIndex();
  // A fresh capsule has never been read; choosing it on a calendar day
  // leaves it so (it read as waiting for a recording).
  EXPECT_EQ(Api->GetKindText(Tape), resText(ids::StateNotPlayed));
  Api->SetCalendarDay(Tape, 2030, 5, 6);
  EXPECT_EQ(Api->GetCapsuleState(Tape), 0x0101u);
  EXPECT_FALSE(Api->IsReservedCapsule(Tape));
  EXPECT_EQ(Api->GetSmallCapsuleImage(Tape), 0);
  // The capsule of a timer recording waits for it, chosen on a day or not
  // (it read as an ordinary new capsule until chosen).
  EXPECT_EQ(Api->GetCapsuleState(Waiting), 0x0003u);
  EXPECT_TRUE(Api->IsReservedCapsule(Waiting));
  EXPECT_EQ(Api->GetKindText(Waiting), resText(ids::StateOccurrence));
  EXPECT_EQ(Api->GetSmallCapsuleImage(Waiting), 2);
  Api->SetCalendarDay(Waiting, 2030, 5, 9);
  EXPECT_TRUE(Api->IsReservedCapsule(Waiting));
  Api->SetCalendarDay(Waiting, 0, 0, 0);
  EXPECT_TRUE(Api->IsReservedCapsule(Waiting));
}

TEST_F(StateTest, SearchingOnWrapsRoundToTheStartCapsuleLast) {
  const DWORD A = makeTape("Morning news");
  const DWORD B = makeTape("Film");
  const DWORD C = makeTape("Evening news");
  Api->RebuildIndex();
  EXPECT_EQ(Api->FindCapsule("news", false), int(A));
  EXPECT_EQ(Api->FindNextCapsule("news", false, A), int(C));
  EXPECT_EQ(Api->FindNextCapsule("news", false, C), int(A));
  // The only match is the start capsule itself, found last.
  EXPECT_EQ(Api->FindNextCapsule("Film", false, B), int(B));
  EXPECT_EQ(Api->FindNextCapsule("Weather", false, B), -3);
  // An unknown start searches from the first capsule.
  EXPECT_EQ(Api->FindNextCapsule("news", false, 7777), int(A));
  // Names compare with case.
  EXPECT_EQ(Api->FindCapsule("NEWS", false), -3);
  // The memo too, when asked.
  ASSERT_EQ(KavoSetTapeMemo(client(), B, "a film about the news"), 0u);
  EXPECT_EQ(Api->FindNextCapsule("about", true, A), int(B));
  EXPECT_EQ(Api->FindNextCapsule("about", false, A), -3);
}

// A weekly Monday recording first on Monday 6 May 2030.
TEST_F(StateTest, AWeeklyRecordingShowsOnItsWeekdaysFromItsFirstDayOn) {
  setClock(localTime(2030, 5, 6, 12));
  const DWORD Weekly = makeTape("Weekly");
  const DWORD Other = makeTape("Other");
  makeReservation(Weekly, localTime(2030, 5, 6, 20), localTime(2030, 5, 6, 21), 2, 0x02);
  Api->RebuildIndex();
  // The other capsule was made today.
  EXPECT_EQ(Api->CountCapsulesOfDay(2030, 5, 6), 2);
  EXPECT_EQ(Api->CountCapsulesOfDay(2030, 5, 13), 1);
  EXPECT_EQ(Api->CountCapsulesOfDay(2030, 4, 29), 0);
  EXPECT_EQ(Api->CountCapsulesOfDay(2030, 5, 14), 0);
  uint32_t Ids[2] = {};
  Api->GetCapsulesOfDay(2030, 5, 6, Ids);
  EXPECT_EQ(Ids[0], Weekly);
  EXPECT_EQ(Ids[1], Other);
  EXPECT_EQ(Api->GetRepeatText(Weekly), resText(ids::RepeatPrefix) + resText(626));
  EXPECT_EQ(Api->GetRepeatText(Other), "");
}

TEST_F(StateTest, AWrongOldPasswordChangesNothingAndShowsNothing) {
  const DWORD Tape = makeTape("Secret", 1, 0, 1, std::string(2048, 's'));
  Api->RebuildIndex();
  ASSERT_TRUE(Api->SetTapePassword(Tape, "opensesame"));
  EXPECT_TRUE(Api->HasPassword(Tape));
  EXPECT_EQ(Api->GetTapeMemo(Tape), "");
  tavisk::kernel::takeShownMessageBoxes();

  EXPECT_FALSE(Api->ClearTapePassword(Tape, "wrong"));
  EXPECT_TRUE(Api->HasPassword(Tape));
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  TapeInfo *Open = nullptr;
  EXPECT_EQ(KavoOpenTape(client(), &Open, Tape, 0), 1038u);
  KavoCloseTape(client(), Open);

  EXPECT_TRUE(Api->ClearTapePassword(Tape, "opensesame"));
  EXPECT_FALSE(Api->HasPassword(Tape));
  ASSERT_EQ(KavoOpenTape(client(), &Open, Tape, 0), 0u);
  KavoCloseTape(client(), Open);
}

TEST_F(StateTest, RenamingToTheSameNameAsksNothingOfTheDatabase) {
  const DWORD Tape = makeTape("Old");
  Api->RebuildIndex();
  EXPECT_TRUE(Api->SetTapeName(Tape, "Old"));
  EXPECT_EQ(Db.renames, 0);
  EXPECT_TRUE(Api->SetTapeName(Tape, "New"));
  EXPECT_EQ(Db.renames, 1);
  EXPECT_EQ(Api->GetCapsuleName(Tape), "New");
  // A refused name names the name and says what was being done.
  EXPECT_FALSE(Api->SetTapeName(Tape, "   "));
  const auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Text, resText(815));
  EXPECT_EQ(Api->GetCapsuleName(Tape), "New");
}

TEST_F(StateTest, ACabinetRenameReadsTheCabinetAgain) {
  const DWORD Cabinet = makeCabinet("Films");
  Api->RebuildIndex();
  EXPECT_TRUE(Api->SetCabinetName(Cabinet, "Movies"));
  EXPECT_EQ(Api->GetCabinetName(Cabinet, false), "Movies");
  EXPECT_EQ(Api->GetCabinetDbName(Cabinet), "Movies");
}

TEST_F(StateTest, ProtectionAndKeepDatesFollowTheDatabase) {
  setClock(localTime(2030, 5, 6, 12));
  const DWORD Tape = makeTape("Kept", 1, 0, 1, std::string(2048, 'k'));
  Api->RebuildIndex();
  EXPECT_TRUE(Api->SetTapeProtect(Tape, true));
  EXPECT_EQ(Api->IsProtected(Tape), 1);
  EXPECT_TRUE(Api->SetTapeProtect(Tape, false));
  EXPECT_TRUE(Api->SetTapeKeepDays(Tape, 3));
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfoLight(client(), Tape, &Info), 0u);
  EXPECT_EQ(Info->DeleteDate.Year, 2030);
  EXPECT_EQ(Info->DeleteDate.Month, 5);
  EXPECT_EQ(Info->DeleteDate.Day, 9);
  KavoFreeTape(client(), Info);
  EXPECT_NE(Api->GetDeleteDate(Tape), 0);
  EXPECT_EQ(Api->GetDeleteDateText(Tape), "2030/05/09");
  // No days: no keep date.
  EXPECT_TRUE(Api->SetTapeKeepDays(Tape, 0));
  EXPECT_EQ(Api->GetDeleteDate(Tape), 0);
  EXPECT_EQ(Api->GetDeleteDateText(Tape), resText(ids::NoDeleteDate));
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
}

// A capsule waiting for its recording: protection is refused without a
// word, and a keep date must lie a day after the recording.
TEST_F(StateTest, AWaitingCapsuleKeepsItsProtectionAndALateEnoughKeepDate) {
  setClock(localTime(2030, 5, 6, 12));
  const DWORD Tape = makeTape("Waiting");
  makeReservation(Tape, localTime(2030, 5, 9, 20), localTime(2030, 5, 9, 21));
  Api->RebuildIndex();
  Api->SetCalendarDay(Tape, 2030, 5, 9);
  ASSERT_TRUE(Api->IsReservedCapsule(Tape));
  EXPECT_TRUE(Api->SetTapeProtect(Tape, true));
  EXPECT_EQ(Api->IsProtected(Tape), 0);
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());

  EXPECT_FALSE(Api->SetTapeKeepDays(Tape, 2));
  auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Text, resText(844));
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfoLight(client(), Tape, &Info), 0u);
  EXPECT_EQ(Info->DeleteDate.Year, 0);
  KavoFreeTape(client(), Info);
  EXPECT_EQ(Api->GetDeleteDate(Tape), 0);
}

TEST_F(StateTest, DatesAndLengthsAreShownWithTheResourcePictures) {
  setClock(localTime(2030, 5, 6, 12, 34));
  const DWORD Tape = makeTape("Dated");
  ASSERT_EQ(KavoSetTapeRecordDate(client(), Tape, KavoDateParts{2030, 5, 6, 20, 15, 9, 0}), 0u);
  ASSERT_EQ(KavoSetTapeLength(client(), Tape, 3723000), 0u);
  Api->RebuildIndex();
  EXPECT_EQ(Api->GetRecordDateListText(Tape), "2030/05/06 20:15:09");
  EXPECT_EQ(Api->GetRecordDateText(Tape), "2030/05/06 (Mon) 20:15");
  DWORD Seconds = 0;
  EXPECT_EQ(Api->GetLengthText(Tape, &Seconds, false), "1:02:03");
  EXPECT_EQ(Seconds, 3723u);
  EXPECT_EQ(Api->GetLastPlayedText(Tape), "");
  EXPECT_EQ(Api->GetMarkvisText(Tape), "");
  EXPECT_FALSE(Api->GetLastModifiedText(Tape).empty());
}

// The reference list of a capsule may say more than its count: only the
// count is taken, and the array holds no more.
TEST_F(StateTest, ReferencedCapsulesAreReadUpToTheirStatedCount) {
  const DWORD Movie = makeTape("Movie", 1, 0, 1, std::string(2048, 'm'));
  const DWORD List = makeTape("List", 1, 1);
  ASSERT_EQ(KavoTapeAppendRefferenceInfo(client(), List, Movie), 0u);
  Api->RebuildIndex();
  uint32_t *Ids = nullptr;
  ASSERT_EQ(Api->GetLinkedCapsules(List, &Ids), 1);
  ASSERT_NE(Ids, nullptr);
  EXPECT_EQ(Ids[0], Movie);
  std::free(Ids);
  ASSERT_EQ(Api->GetLinkedCapsules(Movie, &Ids), 1);
  EXPECT_EQ(Ids[0], List);
  std::free(Ids);

  std::string Longer;
  char *Stored = nullptr;
  Db.editFullRecord = [&](TapeInfo &Info) {
    if (Info.ID != List)
      return;
    Stored = Info.NormalTapeIDList;
    Longer = std::string(Stored) + "77:78:79:80:";
    Info.NormalTapeIDList = Longer.data();
  };
  Db.beforeFree = [&](TapeInfo &Info) {
    if (Info.ID == List && Stored)
      Info.NormalTapeIDList = Stored;
  };
  ASSERT_EQ(Api->GetLinkedCapsules(List, &Ids), 1);
  EXPECT_EQ(Ids[0], Movie);
  std::free(Ids);
  EXPECT_EQ(Api->GetLinkedCapsules(List, nullptr), 1);
}

TEST_F(StateTest, DeletingACapsuleOrItsMovieData) {
  const DWORD Whole = makeTape("Whole", 1, 0, 1, std::string(2048, 'w'));
  const DWORD MovieOnly = makeTape("Movie only", 1, 0, 1, std::string(2048, 'm'));
  Api->RebuildIndex();
  EXPECT_EQ(Api->DeleteCapsule(Whole, false, false), 0);
  TapeInfo *Info = nullptr;
  EXPECT_NE(KavoGetTapeInfoLight(client(), Whole, &Info), 0u);
  EXPECT_EQ(Api->DeleteCapsule(MovieOnly, true, false), 0);
  ASSERT_EQ(KavoGetTapeInfoLight(client(), MovieOnly, &Info), 0u);
  EXPECT_EQ(Info->Status, 5u);
  KavoFreeTape(client(), Info);
  // A protected capsule is refused with its name, or silently when asked.
  ASSERT_EQ(KavoSetTapeWriteProtected(client(), MovieOnly, 1), 0u);
  EXPECT_EQ(Api->DeleteCapsule(MovieOnly, false, true), -2);
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  EXPECT_EQ(Api->DeleteCapsule(MovieOnly, false, false), -2);
  const auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Text, resFormat(809, {"Movie only"}));
}

} // namespace
} // namespace shelfview::test
