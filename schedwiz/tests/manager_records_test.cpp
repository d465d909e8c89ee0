// A reservation the wizard's model stores is one the running manager
// records: the resident manager as a process on a machine of its own, the
// machine's clock moved to the reservation. Its tape and reservation are
// those the database's own calls make from the same values.
#include "schedmgr/app/tests/resident_machine.h"

#include "schedwiz/channel_list.h"
#include "schedwiz/reservation_book.h"
#include "schedwiz/wizard_text.h"

#include "lookup/qualtab/qualtab.h"

#include <gtest/gtest.h>

#include <memory>

namespace schedwiz::test {
namespace {

// Saves a reservation through the wizard's own model, compares it with one made by direct database
// calls and then lets the running manager record it. The manager must be up before anything is
// stored. The reference is deleted after the comparison, so that the manager has one reservation
// to deal with. The clock is then moved to just before the start and just before the end, which
// spares the test the real waiting time.
class WizardToManager : public schedmgr::test::ResidentMachine {
protected:
  void SetUp() override {
    ResidentMachine::SetUp();
    if (HasFatalFailure())
      return;
    Texts = LoadLibrary("schedwizres.dll");
    ASSERT_NE(Texts, nullptr);
    // Needed before the test body, which takes the keep-period caption and the creator from these
    // texts through wizText.
    setTextModule(Texts);
  }
  void TearDown() override {
    // The module is unset before it is freed, so that no later text lookup uses an unloaded
    // library.
    setTextModule(nullptr);
    if (Texts)
      FreeLibrary(Texts);
    ResidentMachine::TearDown();
  }
  // Turns seconds since 1970 into a FILETIME: 100-nanosecond units counted from 1601, hence the
  // added constant. The first cast keeps the low 32 bits and the second takes the high ones, in
  // the order of FILETIME's members.
  static WizTime localOf(int64_t Seconds) {
    FILETIME Utc{DWORD(uint64_t(Seconds * 10000000LL + 116444736000000000LL)),
                 DWORD(uint64_t(Seconds * 10000000LL + 116444736000000000LL) >> 32)};
    FILETIME Local;
    SYSTEMTIME T{};
    FileTimeToLocalFileTime(&Utc, &Local);
    FileTimeToSystemTime(&Local, &T);
    return WizTime{T.wYear, T.wMonth, T.wDay, T.wHour, T.wMinute, T.wSecond};
  }
  // The strings are copies that outlive the tape record they came from. Compare these, not
  // pointers inside Tape.
  struct Made {
    ReserveInfo Reserve{};
    TapeInfo Tape{};
    std::string Name, Memo, Caption, Creator;
  };
  // If the reservation cannot be read, the failure is recorded and an empty Made returned. A null
  // text becomes an empty string.
  Made read(DWORD Reservation) {
    Made M;
    ReserveInfo *R = nullptr;
    EXPECT_EQ(KavoGetReserveInfo(Client, Reservation, &R), 0u);
    if (!R)
      return M;
    M.Reserve = *R;
    KavoFreeReserve(Client, R);
    bool Found = false;
    M.Tape = tapeInfo(M.Reserve.TapeID, Found);
    TapeInfo *T = nullptr;
    EXPECT_EQ(KavoGetTapeInfo(Client, M.Reserve.TapeID, &T), 0u);
    if (T) {
      M.Name = T->Name ? T->Name : "";
      M.Memo = T->Memo ? T->Memo : "";
      M.Caption = T->Caption ? T->Caption : "";
      M.Creator = T->Creator ? T->Creator : "";
      KavoFreeTape(Client, T);
    }
    return M;
  }

  HMODULE Texts = nullptr;
};

TEST_F(WizardToManager, AReservationTheWizardStoresIsRecorded) {
  startManager();
  ASSERT_NE(waitForManager(), nullptr);

  CChannelList Channels;
  Channels.Load();
  ASSERT_EQ(Channels.Build(false), 1);
  WizardState State;
  State.channelName = Channels.entries().front().Caption;
  // The state names the channel by its caption alone, so the caption has to lead back to the
  // station's code.
  ASSERT_EQ(Channels.CodeOfCaption(State.channelName), int32_t(Station));
  State.title = "from the wizard";
  State.memo = "a memo\r\n";
  State.quality = DWORD(QualtabGetDefaultTapeQuality());
  State.chosenCabinet = 1;
  State.keepPeriod = wizText(KeepCaptionFirst + 7);
  // Rounds down to a whole minute and adds 11, so the start is more than 10 and at most 11 minutes
  // ahead. With now at 1000 seconds it is 27 * 60 = 1620. The recording lasts 300 seconds.
  const int64_t Start = (now() / 60 + 11) * 60, End = Start + 300;
  State.start = localOf(Start);
  State.end = localOf(End);
  ReservationBook Book(Client, State, Channels);
  ASSERT_EQ(Book.SaveNew(), 0u);
  const DWORD Reservation = Book.lastReservationId();

  // The same reservation made by the database's calls, a day later.
  DWORD RefTape = 0, Ref = 0;
  const std::string Creator = wizText(3137);
  ASSERT_EQ(KavoCreateTape(Client, &RefTape, "by the database", 1, Creator.c_str(), 0, State.quality), 0u);
  ASSERT_EQ(KavoSetTapeMemo(Client, RefTape, "a memo\r\n"), 0u);
  // The reference starts one day later, so its 7 days of keeping end 8 days after Start.
  ASSERT_EQ(KavoSetTapeDeleteDate(Client, RefTape, datePartsOf(localOf(Start + 8 * 86400))), 0u);
  ASSERT_EQ(KavoCreateReserve(Client, &Ref, datePartsOf(localOf(Start + 86400)), datePartsOf(localOf(End + 86400)),
                              RefTape, 0, 0, Station, "Four", 0),
            0u);
  ASSERT_EQ(KavoSetReserveMargin(Client, Ref, 0, 0), 0u);

  const Made Wizard = read(Reservation), Direct = read(Ref);
  EXPECT_EQ(Wizard.Reserve.ReserveType, Direct.Reserve.ReserveType);
  EXPECT_EQ(Wizard.Reserve.DayField, Direct.Reserve.DayField);
  EXPECT_EQ(Wizard.Reserve.IsAreaGotten, 1u);
  EXPECT_EQ(Wizard.Reserve.IsAreaGotten, Direct.Reserve.IsAreaGotten);
  EXPECT_EQ(Wizard.Reserve.IsAvailable, Direct.Reserve.IsAvailable);
  EXPECT_EQ(Wizard.Reserve.Status, Direct.Reserve.Status);
  EXPECT_EQ(Wizard.Reserve.StartMargin, Direct.Reserve.StartMargin);
  EXPECT_EQ(Wizard.Reserve.EndMargin, Direct.Reserve.EndMargin);
  EXPECT_EQ(Wizard.Reserve.FolderID, Direct.Reserve.FolderID);
  EXPECT_EQ(Wizard.Tape.Status, Direct.Tape.Status);
  EXPECT_EQ(Wizard.Tape.Quality, Direct.Tape.Quality);
  EXPECT_EQ(Wizard.Tape.Channel, Direct.Tape.Channel);
  EXPECT_EQ(Wizard.Tape.libID, Direct.Tape.libID);
  EXPECT_EQ(Wizard.Tape.Type, Direct.Tape.Type);
  EXPECT_EQ(Wizard.Caption, Direct.Caption);
  EXPECT_EQ(Wizard.Memo, Direct.Memo);
  EXPECT_EQ(Wizard.Creator, Direct.Creator);
  // The titles differ on purpose, and so do the dates; these are checked against the values put in
  // and not against the reference.
  EXPECT_EQ(Wizard.Name, "from the wizard");
  EXPECT_EQ(epochSecondsOf(timeOf(Wizard.Tape.DeleteDate)) - Start, 7 * 86400);
  EXPECT_EQ(epochSecondsOf(timeOf(Wizard.Reserve.StartDate)), Start);
  EXPECT_EQ(epochSecondsOf(timeOf(Wizard.Reserve.EndDate)), End);
  // The waits below expect exactly one scheduled reservation and later an empty list, so the
  // reference has to go first.
  ASSERT_EQ(KavoDeleteReserve(Client, Ref, 1), 0u);
  ASSERT_EQ(KavoDeleteTape(Client, RefTape, 1), 0u);

  // The manager schedules it and records it.
  ASSERT_TRUE(serveUntil(20000, [&] { return haveReserve() == 1; })) << "the manager did not schedule it";
  moveClockTo(Start - 30);
  const DWORD Tape = Wizard.Reserve.TapeID;
  bool Found = false;
  ASSERT_TRUE(serveUntil(40000, [&] { return tapeInfo(Tape, Found).Status == 2; })) << "the recording did not start";
  serveFor(5000);
  // Skips the rest of the five minutes once some material has been recorded; the manager still has
  // to reach the end by itself.
  moveClockTo(End - 2);
  ASSERT_TRUE(serveUntil(30000, [&] { return reservations().empty(); })) << "the reservation was not done";
  const TapeInfo Done = tapeInfo(Tape, Found);
  ASSERT_TRUE(Found);
  EXPECT_EQ(Done.Status, 0u);
  EXPECT_GT(Done.Length, 1000u);
}

} // namespace
} // namespace schedwiz::test
