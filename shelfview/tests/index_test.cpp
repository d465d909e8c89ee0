// The library index against the real database: what a rebuild holds and in
// which order, how it grows, timer recordings as pending capsules, the
// retries while the database's tape lock times out, and what it does with
// records that cannot be read.
#include "library_machine.h"

#include "platform/kernel/testing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace shelfview::test {
namespace {

class IndexTest : public LibraryMachine {};

std::vector<int> cabinetOrder(const CTapeApi &Api) {
  std::vector<int> Ids;
  for (int I = 0; I < Api.GetCabinetCount(); ++I)
    Ids.push_back(Api.GetCabinetIdAt(I));
  return Ids;
}

TEST_F(IndexTest, TheFirstCabinetStaysFirstAndTheOthersFollowByCreation) {
  setClock(localTime(2030, 5, 1, 10));
  const DWORD Ten = makeCabinet("Ten");
  setClock(localTime(2030, 5, 1, 9));
  const DWORD Nine = makeCabinet("Nine");
  setClock(localTime(2030, 5, 1, 11));
  const DWORD Eleven = makeCabinet("Eleven");
  Api->RebuildIndex();
  // The database's default cabinet is enumerated first, then these by ID.
  const std::vector<int> Order = cabinetOrder(*Api);
  ASSERT_EQ(Order.size(), 4u);
  EXPECT_EQ(Order[0], 2);
  EXPECT_EQ(Order[1], int(Nine));
  EXPECT_EQ(Order[2], int(Ten));
  EXPECT_EQ(Order[3], int(Eleven));
  EXPECT_EQ(Api->GetCabinetName(Nine, false), "Nine");
  EXPECT_EQ(Api->GetCabinetName(1, true), "Nine");
}

TEST_F(IndexTest, AnEmptyLibraryLeavesNoSlots) {
  Api->RebuildIndex();
  EXPECT_EQ(Api->GetCapsuleCount(), 0);
  EXPECT_EQ(Api->TapeSlots(), 0u);
}

TEST_F(IndexTest, CapsulesAreIndexedInTheDatabasesOrderWithTheirFields) {
  const DWORD Cabinet = makeCabinet("Films");
  const DWORD Movie = makeTape("Evening news", 1, 0, 1, std::string(5000, 'x'));
  const DWORD List = makeTape("My list", Cabinet, 1);
  ASSERT_EQ(KavoSetTapeMarkvis(client(), Movie, 1234), 0u);
  ASSERT_EQ(KavoSetTapeWriteProtected(client(), Movie, 1), 0u);
  Api->RebuildIndex();
  ASSERT_EQ(Api->GetCapsuleCount(), 2);
  EXPECT_EQ(Api->GetCapsuleIdAt(0), int(Movie));
  EXPECT_EQ(Api->GetCapsuleIdAt(1), int(List));
  EXPECT_EQ(Api->GetCapsuleName(Movie), "Evening news");
  EXPECT_EQ(Api->GetCabinetNameOfCapsule(List), "Films");
  EXPECT_EQ(Api->GetCabinetOfCapsule(List), int(Cabinet));
  EXPECT_EQ(Api->CountCapsulesInCabinet(Cabinet), 1);
  EXPECT_EQ(Api->GetCapsuleInCabinet(Cabinet, 0), int(List));
  EXPECT_EQ(Api->GetCapsuleInCabinet(Cabinet, 1), -1);
  EXPECT_EQ(Api->GetMarkvisText(Movie), "00001234");
  EXPECT_EQ(Api->FindTapeByMarkvisCode(1234), int(Movie));
  EXPECT_EQ(Api->FindTapeByMarkvisCode(99), -3);
  EXPECT_EQ(Api->GetProtectText(Movie), "ON");
  EXPECT_GE(Api->GetTapeSize(Movie), 5000u);
  EXPECT_TRUE(Api->IsListCapsule(List));
  EXPECT_FALSE(Api->IsListCapsule(Movie));
  EXPECT_EQ(Api->GetCapsuleState(Movie) & (StateMovie | StateProtected), StateMovie | StateProtected);
}

TEST_F(IndexTest, TheTableGrowsInStepsWhileLoadingAndIsCutToSize) {
  makeManyTapes(2500);
  Api->RebuildIndex();
  EXPECT_EQ(Api->GetCapsuleCount(), 2500);
  EXPECT_EQ(Api->PeakTapeSlots(), 3000u);
  EXPECT_EQ(Api->TapeSlots(), 2500u);
}

TEST_F(IndexTest, ATimerRecordingMakesItsCapsuleAPendingOne) {
  setClock(localTime(2030, 5, 6, 12));
  const DWORD Once = makeTape("Once");
  const DWORD Weekly = makeTape("Weekly");
  makeReservation(Once, localTime(2030, 5, 6, 20), localTime(2030, 5, 6, 20, 30));
  makeReservation(Weekly, localTime(2030, 5, 7, 20), localTime(2030, 5, 7, 21), 2, 0x02);
  Api->RebuildIndex();
  TapeEntry Entry;
  ASSERT_GE(Api->FindTape(Once, Entry), 0);
  EXPECT_NE(Entry.ReserveID, 0u);
  EXPECT_EQ(Entry.Length, 1800000u);
  EXPECT_EQ(Entry.RecordDate.Hour, 20);
  EXPECT_EQ(Entry.RecordDate.Minute, 0);
  ULONGLONG Movie = 0, Index = 0;
  ASSERT_EQ(KavoCalcDiskSpaceFromTime(client(), 1800000, Entry.Quality, &Movie, &Index), 0u);
  EXPECT_EQ(Entry.Size, Movie + Index);
  EXPECT_EQ(Entry.DayField, 0u);
  ASSERT_GE(Api->FindTape(Weekly, Entry), 0);
  EXPECT_EQ(Entry.DayField, 0x02u);
  EXPECT_EQ(Api->GetCapsuleOfReservation(Entry.ReserveID), Weekly);

  // The reservation goes: the capsule's reload forgets it.
  ASSERT_EQ(KavoDeleteReserve(client(), Entry.ReserveID, 1), 0u);
  Api->ReloadReservations();
  Api->RereadCapsule(Weekly);
  ASSERT_GE(Api->FindTape(Weekly, Entry), 0);
  EXPECT_EQ(Entry.ReserveID, 0u);
  EXPECT_EQ(Entry.DayField, 0u);
}

TEST_F(IndexTest, ALockTimeOutIsAskedAgainTenTimesInAllAHundredMillisecondsApart) {
  const DWORD Tape = makeTape("Busy");
  // Time runs a thousand times as fast: the pauses pass at once.
  tavisk::kernel::setMonotonicClockRate(1000);
  Db.failTapeReads(Tape, 9003, 9);
  Api->RebuildIndex();
  EXPECT_EQ(Db.tapeReads(Tape), 10);
  EXPECT_EQ(Api->GetCapsuleName(Tape), "Busy");
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  const std::vector<ULONGLONG> Ticks = Db.readTicks(Tape);
  for (size_t I = 1; I < Ticks.size(); ++I)
    EXPECT_GE(Ticks[I] - Ticks[I - 1], 100u) << I;

  // Once more than that: the capsule stays, without its fields, and the
  // user is told.
  Db.failTapeReads(Tape, 9003, 10);
  Api->RebuildIndex();
  EXPECT_EQ(Db.tapeReads(Tape), 20);
  EXPECT_TRUE(Api->HasCapsule(Tape));
  EXPECT_EQ(Api->GetCapsuleName(Tape), "");
  const auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Text, "Vidmora database error(9003)");
}

// A slot keeps nothing of the capsule it held before: a capsule that cannot
// be read shows no other capsule's name, date or size.
TEST_F(IndexTest, ACapsuleThatCannotBeReadShowsNoOtherCapsulesFields) {
  const DWORD First = makeTape("First", 1, 0, 1, std::string(3000, 'a'));
  const DWORD Second = makeTape("Second");
  ASSERT_EQ(KavoSetTapeMarkvis(client(), First, 42), 0u);
  Api->RebuildIndex();
  ASSERT_EQ(Api->GetCapsuleIdAt(0), int(First));
  // The first goes; the second moves into its slot and cannot be read.
  ASSERT_EQ(KavoDeleteTape(client(), First, 1), 0u);
  Db.failTapeReads(Second, 1030, -1);
  Api->RebuildIndex();
  tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Api->GetCapsuleIdAt(0), int(Second));
  EXPECT_EQ(Api->GetCapsuleName(Second), "");
  EXPECT_EQ(Api->GetMarkvisCode(Second), -1);
  EXPECT_EQ(Api->GetTapeSize(Second), 0u);
  EXPECT_EQ(Api->FindTapeByMarkvisCode(42), -3);
  // The same for a capsule read again alone.
  Db.failTapeReads(Second, 0, 0);
  Api->RebuildIndex();
  ASSERT_EQ(Api->GetCapsuleName(Second), "Second");
  Db.failTapeReads(Second, 1030, -1);
  Api->RereadCapsule(Second);
  EXPECT_EQ(Api->GetCapsuleName(Second), "");
}

TEST_F(IndexTest, AnUnknownCapsuleRebuildsTheWholeIndex) {
  Api->RebuildIndex();
  const DWORD Later = makeTape("Later");
  EXPECT_FALSE(Api->HasCapsule(Later));
  Api->RereadCapsule(Later);
  EXPECT_TRUE(Api->HasCapsule(Later));
}

TEST_F(IndexTest, TheFolderListFollowsTheDatabasesFolders) {
  makeFolderCabinet("Second");
  ASSERT_EQ(Api->RebuildFolderList(), 2);
  EXPECT_EQ(Api->GetFolderOfPosition(0), 1);
  EXPECT_TRUE(Api->IsFolderNumberOne(0));
  EXPECT_FALSE(Api->IsFolderNumberOne(1));
  EXPECT_TRUE(Api->IsFolderActiveAt(1));
  EXPECT_FALSE(Api->IsFolderReadOnlyAt(1));
  std::string Path, Label = "kept";
  ASSERT_TRUE(Api->GetFolderPathAt(1, Path));
  EXPECT_EQ(Path, "C:\\Second");
  ASSERT_TRUE(Api->GetFolderLabelAt(1, Label));
  EXPECT_EQ(Label, "Second");
  EXPECT_TRUE(Api->SetFolderLabelAt(1, "Films"));
  Api->RebuildFolderList();
  Api->GetFolderLabelAt(1, Label);
  EXPECT_EQ(Label, "Films");
  // Beyond the list: the path is emptied, the label left alone.
  EXPECT_EQ(Api->GetFolderOfPosition(2), -1);
  EXPECT_FALSE(Api->GetFolderPathAt(2, Path));
  EXPECT_EQ(Path, "");
  EXPECT_FALSE(Api->GetFolderLabelAt(2, Label));
  EXPECT_EQ(Label, "Films");
  EXPECT_FALSE(Api->SetFolderLabelAt(2, "x"));
}

TEST_F(IndexTest, AClosedLayerAnswersNeutrally) {
  makeTape("Any");
  CTapeApi Closed(Db);
  Closed.RebuildIndex();
  EXPECT_EQ(Closed.GetCapsuleCount(), 0);
  EXPECT_EQ(Closed.GetCapsuleIdAt(0), -1);
  EXPECT_EQ(Closed.GetCabinetIdAt(0), -1);
  EXPECT_EQ(Closed.GetMarkvisCode(1), -1);
  EXPECT_EQ(Closed.GetLastPlayedPoint(1), 0u);
  EXPECT_FALSE(Closed.SetTapeName(1, "x"));
  EXPECT_EQ(Closed.GetProtectText(1), "");
}

} // namespace
} // namespace shelfview::test
