// What a user or another program can throw at the wizard: dates and times
// typed out of range, a title far longer than the database keeps, the
// chosen cabinet removed while the wizard is open, and the reservation
// table held by another client while the reservation is stored. Each gets
// the page's own message, and a store that fails leaves nothing behind.
#include "schedwiz/tests/sheet_fixture.h"

#include "schedwiz/wizard_text.h"

#include "platform/kernel/testing.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace schedwiz::test {
namespace {

// Holds a named mutex on a thread of its own, as another client would.
class Holder {
public:
  explicit Holder(const char *Name) {
    Thread = std::thread([this, Name] {
      HANDLE Mutex = CreateMutex(nullptr, FALSE, Name);
      WaitForSingleObject(Mutex, INFINITE);
      Taken.store(true);
      while (!Stop.load())
        Sleep(1);
      ReleaseMutex(Mutex);
      CloseHandle(Mutex);
    });
    while (!Taken.load())
      Sleep(1);
  }
  ~Holder() {
    Stop.store(true);
    Thread.join();
  }

private:
  std::thread Thread;
  std::atomic<bool> Taken{false}, Stop{false};
};

class BadInputTest : public WizardSheetTest {
protected:
  void TearDown() override {
    tavisk::kernel::clearTestMonotonicClock();
    WizardSheetTest::TearDown();
  }
  static CRwSheet &sheet() { return *theWizardApp().currentSheet(); }
  static std::string text(HWND Page, int Id) {
    char Text[2048] = "";
    GetDlgItemText(Page, Id, Text, sizeof Text);
    return Text;
  }
  static void type(HWND Page, int Id, const std::string &Text) {
    SetDlgItemText(Page, Id, Text.c_str());
    SendMessage(Page, WM_COMMAND, MAKEWPARAM(Id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(Page, Id)));
  }
  static void next(HWND Sheet) {
    click(Sheet, ID_WIZNEXT);
    pumpMessages();
  }
  // Nothing stored: no reservation, and no tape but those the test made.
  void expectNothingStored(size_t TapesBefore) {
    ASSERT_EQ(Book->LoadAll(), 0);
    EXPECT_TRUE(Book->allReservations().empty());
    EXPECT_EQ(tapeCount(), TapesBefore) << "no tape left behind";
  }
  size_t tapeCount() {
    size_t Count = 0;
    DWORD Tape = 0;
    for (DWORD R = KavoFirstTape(Db, &Tape, 0); R == 0 && Tape; R = KavoNextTape(Db, &Tape, Tape, 0))
      ++Count;
    return Count;
  }
};

TEST_F(BadInputTest, DatesAndTimesTypedOutOfRangeStayInRange) {
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    HWND Start = currentPage(Sheet);
    // The date picker keeps today to 31 December next year.
    struct DateCase {
      SYSTEMTIME Typed;
    } const Dates[] = {{{2028, 1, 0, 5, 0, 0, 0, 0}}, {{2026, 2, 0, 27, 0, 0, 0, 0}}, {{2026, 13, 0, 40, 0, 0, 0, 0}}};
    for (const DateCase &D : Dates) {
      SCOPED_TRACE(std::to_string(D.Typed.wYear) + "/" + std::to_string(D.Typed.wMonth));
      SendDlgItemMessage(Start, res::StartDate, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&D.Typed));
      SYSTEMTIME Shown{};
      SendDlgItemMessage(Start, res::StartDate, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&Shown));
      const int Day = Shown.wYear * 10000 + Shown.wMonth * 100 + Shown.wDay;
      EXPECT_GE(Day, 20260302);
      EXPECT_LE(Day, 20271231);
    }
    // Hours and minutes past their range, negative, or not numbers at all.
    struct TimeCase {
      int Id;
      const char *Typed, *Kept;
    } const Times[] = {{res::StartHour, "-3", "1"}, {res::StartHour, "x", "1"}, {res::StartMinute, "-1", "0"},
                       {res::StartMinute, "4000000000", "59"}};
    for (const TimeCase &T : Times) {
      SCOPED_TRACE(T.Typed);
      type(Start, T.Id, T.Typed);
      EXPECT_EQ(text(Start, T.Id), T.Kept);
    }
    type(Start, res::StartHour, "1");
    type(Start, res::StartMinute, "0");
    next(Sheet);
    ASSERT_EQ(sheet().GetActiveIndex(), 2);
    HWND End = currentPage(Sheet);
    const TimeCase EndTimes[] = {{res::EndHour, "99", nullptr},    {res::EndHour, "-1", nullptr},
                                 {res::EndMinute, "75", nullptr},  {res::EndMinute, "", nullptr},
                                 {res::EndHour, "99999999999", nullptr}};
    for (const TimeCase &T : EndTimes) {
      SCOPED_TRACE(std::string("end ") + T.Typed);
      type(End, T.Id, T.Typed);
      // The edit keeps a value of its range; the end is then held
      // between 3 minutes and 12 hours after the start.
      const int Kept = std::atoi(text(End, T.Id).c_str());
      EXPECT_GE(Kept, T.Id == res::EndHour ? 1 : 0);
      EXPECT_LE(Kept, T.Id == res::EndHour ? 12 : 59);
      const int64_t Length = civilSeconds(sheet().state().end) - civilSeconds(sheet().state().start);
      EXPECT_GE(Length, 180);
      EXPECT_LE(Length, 43200);
    }
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
}

TEST_F(BadInputTest, ATitleOfAThousandCharactersIsRefusedByName) {
  const size_t Tapes = tapeCount();
  const std::string Title(1000, 'T');
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    next(Sheet);
    next(Sheet);
    SetDlgItemText(currentPage(Sheet), res::RepeatTitle, Title.c_str());
    next(Sheet);
    ASSERT_EQ(sheet().GetActiveIndex(), 4);
    EXPECT_EQ(sheet().state().title, Title) << "kept whole until the database judges it";
    tavisk::kernel::takeShownMessageBoxes();
    next(Sheet);
    EXPECT_EQ(sheet().GetActiveIndex(), 4) << "the page stays";
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
  auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "The title is too long for the recordings database. The reservation was not made.");
  expectNothingStored(Tapes);
}

TEST_F(BadInputTest, ACabinetRemovedWhileTheWizardIsOpen) {
  DWORD Cabinet = 0, Code = 0;
  ASSERT_EQ(KavoCreateTapelib(Db, &Cabinet, "Soon gone"), 0u);
  const size_t Tapes = tapeCount();
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    next(Sheet);
    HWND End = currentPage(Sheet);
    HWND List = GetDlgItem(End, res::EndCabinet);
    const int Count = int(SendMessage(List, CB_GETCOUNT, 0, 0));
    int Row = -1;
    for (int I = 0; I < Count; ++I) {
      char Item[512] = "";
      SendMessage(List, CB_GETLBTEXT, WPARAM(I), reinterpret_cast<LPARAM>(Item));
      if (std::string(Item).find("Soon gone") != std::string::npos)
        Row = I;
    }
    ASSERT_NE(Row, -1);
    SendMessage(List, CB_SETCURSEL, WPARAM(Row), 0);
    SendMessage(End, WM_COMMAND, MAKEWPARAM(res::EndCabinet, CBN_SELCHANGE), reinterpret_cast<LPARAM>(List));
    ASSERT_EQ(sheet().state().chosenCabinet, Cabinet);
    next(Sheet);
    SetDlgItemText(currentPage(Sheet), res::RepeatTitle, "Homeless");
    next(Sheet);
    ASSERT_EQ(sheet().GetActiveIndex(), 4);
    ASSERT_EQ(KavoDeleteTapelib(Db, Cabinet), 0u); // another program removed it
    DWORD Tape = 0;
    Code = KavoCreateTape(Db, &Tape, "probe", Cabinet, "tests", 0, 1); // what the store will meet
    ASSERT_NE(Code, 0u);
    tavisk::kernel::takeShownMessageBoxes();
    next(Sheet);
    EXPECT_EQ(sheet().GetActiveIndex(), 4) << "the page stays";
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
  auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, SaveErrorText(Code, ModeNew));
  expectNothingStored(Tapes);
}

TEST_F(BadInputTest, TheReservationTableHeldByAnotherClientDuringTheStore) {
  const size_t Tapes = tapeCount();
  const DWORD Code = KAVO_E_RESERVE_LOCK_TIMEOUT; // the table was not had in time
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    next(Sheet);
    next(Sheet);
    SetDlgItemText(currentPage(Sheet), res::RepeatTitle, "Blocked");
    next(Sheet);
    ASSERT_EQ(sheet().GetActiveIndex(), 4);
    tavisk::kernel::takeShownMessageBoxes();
    {
      Holder Busy("Global\\VAULTDBReserve00");
      tavisk::kernel::setMonotonicClockRate(1000); // the 5-second waits pass at once
      next(Sheet);
      tavisk::kernel::setMonotonicClockRate(1);
    }
    EXPECT_EQ(sheet().GetActiveIndex(), 4) << "the page stays";
    EXPECT_EQ(sheet().state().start, (WizTime{2026, 3, 2, 12, 5, 0})) << "the programme's times back";
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
  auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, SaveErrorText(Code, ModeNew));
  expectNothingStored(Tapes);
}

} // namespace
} // namespace schedwiz::test
