// The change, delete and view paths end to end through the confirmation
// page on the real database, started by ID and through the mode page: what
// each writes (or leaves), the refusals by time on activation and on Next,
// a reservation gone meanwhile, and the extra button each start gives.
#include "schedwiz/tests/sheet_fixture.h"

#include "schedwiz/wizard_text.h"

#include "common/registry_key.h"

namespace schedwiz::test {
namespace {

// Runs the change, delete and view paths on a real database and checks what each one writes or
// refuses. Most tests start from the same evening reservation, walk the pages in a callback given
// to run, and read the database and the message boxes once the sheet has closed. The clock is part
// of the input: it is set before a run to test the refusals on opening, and during a run to test
// those on Next. The stored window includes the margin, while the pages show the programme's own
// times.
class ModePathTest : public WizardSheetTest {
protected:
  static CRwSheet &sheet() { return *theWizardApp().currentSheet(); }
  static std::string text(HWND Page, int Id) {
    char Text[256] = "";
    GetDlgItemText(Page, Id, Text, sizeof Text);
    return Text;
  }
  static void next(HWND Sheet) {
    click(Sheet, ID_WIZNEXT);
    pumpMessages();
  }
  // 20:00 to 21:00 on Thursday the 5th, stored with a 5-minute start margin.
  DWORD storeEvening(const char *Name = "Evening") {
    loadChannels();
    const DWORD Id = storeDirect(WizTime{2026, 3, 5, 20, 0, 0}, WizTime{2026, 3, 5, 21, 0, 0}, 0, 0, Name,
                                 DWORD(Channels.entries()[0].Code), "Station A");
    // The stored 20:00 already includes these 5 minutes, so the wizard shows 20:05 as the
    // programme's start.
    EXPECT_EQ(KavoSetReserveMargin(Db, Id, 5, 0), 0u);
    return Id;
  }
  // Returns false when the reservation cannot be read. Each out parameter may be left out, and the
  // times are those stored, margin included. TapeName stays as it was if the tape cannot be read.
  bool stored(DWORD Id, WizTime *Start = nullptr, WizTime *End = nullptr, std::string *TapeName = nullptr) {
    ReserveInfo *R = nullptr;
    if (KavoGetReserveInfo(Db, Id, &R) != 0)
      return false;
    if (Start)
      *Start = timeOf(R->StartDate);
    if (End)
      *End = timeOf(R->EndDate);
    if (TapeName) {
      TapeInfo *T = nullptr;
      if (KavoGetTapeInfo(Db, R->TapeID, &T) == 0) {
        *TapeName = T->Name;
        KavoFreeTape(Db, T);
      }
    }
    KavoFreeReserve(Db, R);
    return true;
  }
  // Returns 0 when the reservation cannot be read. Call it before a deletion, since afterwards the
  // reservation no longer leads to its tape.
  DWORD tapeOf(DWORD Id) {
    ReserveInfo *R = nullptr;
    if (KavoGetReserveInfo(Db, Id, &R) != 0)
      return 0;
    const DWORD Tape = R->TapeID;
    KavoFreeReserve(Db, R);
    return Tape;
  }
};

TEST_F(ModePathTest, AtTheStartTheExtraButtonIsOnlyForMoveAndExtendById) {
  const DWORD Id = storeEvening();
  ASSERT_NE(Id, 0u);
  const std::string Arg = std::to_string(Id);
  struct Case {
    const char *Mode;
    bool WithId;
    // Move and extend appear with and without an ID, which shows that the mode alone does not
    // enable the button.
    bool Extra;
  } const Cases[] = {{"C", true, false}, {"M", true, true},   {"E", true, true},   {"R", true, false},
                     {"V", true, false}, {"M", false, false}, {"E", false, false}, {nullptr, false, false}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(std::string(C.Mode ? C.Mode : "(none)") + (C.WithId ? " by ID" : ""));
    Seen S;
    run(C.Mode, C.WithId ? Arg.c_str() : nullptr, S);
    ASSERT_TRUE(S.Ran);
    EXPECT_EQ(S.ExtraEnabled, C.Extra);
  }
}

TEST_F(ModePathTest, AChangeByIdKeepsTheStoredWindowAndWritesTheNewTitle) {
  const DWORD Id = storeEvening();
  ASSERT_NE(Id, 0u);
  const DWORD Tape = tapeOf(Id);
  Seen S;
  run("C", std::to_string(Id).c_str(), S, [&](HWND Sheet) {
    ASSERT_EQ(sheet().GetActiveIndex(), 2);
    next(Sheet); // start page: the programme's 20:05
    next(Sheet); // end page
    SetDlgItemText(currentPage(Sheet), res::RepeatTitle, "Evening, changed");
    next(Sheet);
    // With the start page at 2, the end page at 3 and the repeat page at 4, the confirmation is at
    // 5.
    ASSERT_EQ(sheet().GetActiveIndex(), 5);
    HWND Confirm = currentPage(Sheet);
    EXPECT_EQ(text(Confirm, res::ConfirmMode), wizText(3143));
    EXPECT_EQ(text(Confirm, res::ConfirmStart), "2026/03/05 20:05") << "the programme's start";
    EXPECT_NE(text(Confirm, res::ConfirmStartMargin), "");
    next(Sheet);
    ASSERT_EQ(sheet().GetActiveIndex(), 6);
    EXPECT_EQ(text(currentPage(Sheet), res::FinishText), wizText(3248));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(currentPage(Sheet), res::FinishAnother)));
    click(Sheet, ID_WIZFINISH);
  });
  ASSERT_TRUE(S.Ran);
  WizTime Start, End;
  std::string Name;
  ASSERT_TRUE(stored(Id, &Start, &End, &Name));
  // The page holds 20:05 and saving takes the 5 minutes off again. Taken off twice the start would
  // be 19:55, and not at all 20:05.
  EXPECT_EQ(Start, (WizTime{2026, 3, 5, 20, 0, 0})) << "the margin applied once";
  EXPECT_EQ(End, (WizTime{2026, 3, 5, 21, 0, 0}));
  EXPECT_EQ(Name, "Evening, changed");
  EXPECT_EQ(tapeOf(Id), Tape) << "the same tape, renamed";
}

TEST_F(ModePathTest, AChangeWhoseRecordingBeginsMeanwhileIsRefusedOnNext) {
  const DWORD Id = storeEvening();
  ASSERT_NE(Id, 0u);
  struct Case {
    WizTime Now;
    const char *Text;
  } const Cases[] = {{{2026, 3, 5, 19, 56, 0}, "This reservation starts in less than 3 minutes and can no longer be changed."},
                     {{2026, 3, 5, 20, 1, 0}, "This reservation has already started."}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Text);
    // Puts the clock back days before the reservation, because the case before left it on the
    // evening itself and the pages have to be passed without a refusal.
    setClock(WizTime{2026, 3, 2, 12, 0, 0});
    Seen S;
    run("C", std::to_string(Id).c_str(), S, [&](HWND Sheet) {
      next(Sheet);
      next(Sheet);
      next(Sheet);
      ASSERT_EQ(sheet().GetActiveIndex(), 5);
      setClock(C.Now); // the user waited on the confirmation page
      tavisk::kernel::takeShownMessageBoxes();
      next(Sheet);
      EXPECT_EQ(sheet().GetActiveIndex(), 5);
      // A refusal must leave the programme's start in the state, not the 20:00 with the margin
      // taken off.
      EXPECT_EQ(sheet().state().start, (WizTime{2026, 3, 5, 20, 5, 0}));
      click(Sheet, IDCANCEL);
    });
    ASSERT_TRUE(S.Ran);
    auto Boxes = tavisk::kernel::takeShownMessageBoxes();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, C.Text);
  }
}

TEST_F(ModePathTest, ADeletionTakesTheReservationAndItsTape) {
  const DWORD Id = storeEvening();
  ASSERT_NE(Id, 0u);
  // Read now, because the tape can no longer be found through the reservation once that is
  // deleted.
  const DWORD Tape = tapeOf(Id);
  Seen S;
  run("R", std::to_string(Id).c_str(), S, [&](HWND Sheet) {
    ASSERT_EQ(sheet().GetActiveIndex(), 2);
    EXPECT_EQ(text(currentPage(Sheet), res::ConfirmMode), wizText(3146));
    next(Sheet);
    ASSERT_EQ(sheet().GetActiveIndex(), 3);
    EXPECT_EQ(text(currentPage(Sheet), res::FinishText), wizText(3251));
    click(Sheet, ID_WIZFINISH);
  });
  ASSERT_TRUE(S.Ran);
  EXPECT_FALSE(stored(Id));
  TapeInfo *T = nullptr;
  EXPECT_NE(KavoGetTapeInfo(Db, Tape, &T), 0u) << "the tape went with it";
}

TEST_F(ModePathTest, AReservationDeletedMeanwhileIsNamedGoneAndThePageStays) {
  for (const char *Mode : {"R", "C"}) {
    SCOPED_TRACE(Mode);
    const DWORD Id = storeEvening(Mode);
    ASSERT_NE(Id, 0u);
    Seen S;
    run(Mode, std::to_string(Id).c_str(), S, [&](HWND Sheet) {
      // The confirmation is the last page but one in both modes, though at index 2 for a deletion
      // and 5 for a change. For a deletion it is the first page shown, so the loop does nothing.
      while (sheet().GetActivePage() != sheet().GetPage(sheet().GetPageCount() - 2))
        next(Sheet);
      // Deleted through the test's own book while the sheet is open, so the wizard learns of it
      // only on Next.
      ASSERT_EQ(Book->Delete(Id), 0u); // another program removed it
      tavisk::kernel::takeShownMessageBoxes();
      // A copy, so that the comparison after Next is with the values from before it.
      const WizardState Before = sheet().state();
      next(Sheet);
      EXPECT_EQ(sheet().GetActiveIndex(), sheet().GetPageCount() - 2);
      EXPECT_EQ(sheet().state().start, Before.start);
      EXPECT_EQ(sheet().state().end, Before.end);
      click(Sheet, IDCANCEL);
    });
    ASSERT_TRUE(S.Ran);
    auto Boxes = tavisk::kernel::takeShownMessageBoxes();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, wizText(3167));
    // Loads the list afresh: a change must not store the vanished reservation again as a new one.
    ASSERT_EQ(Book->LoadAll(), 0);
    EXPECT_TRUE(Book->allReservations().empty()) << "nothing stored in its place";
  }
}

TEST_F(ModePathTest, ViewingChangesNothingButRemembersTheLengthAndQuality) {
  const DWORD Id = storeEvening();
  ASSERT_NE(Id, 0u);
  Seen S;
  run("V", std::to_string(Id).c_str(), S, [&](HWND Sheet) {
    ASSERT_EQ(sheet().GetActiveIndex(), 2);
    EXPECT_EQ(text(currentPage(Sheet), res::ConfirmMode), wizText(3148));
    next(Sheet);
    ASSERT_EQ(sheet().GetActiveIndex(), 3);
    EXPECT_EQ(text(currentPage(Sheet), res::FinishText), wizText(3252));
    click(Sheet, ID_WIZFINISH);
  });
  ASSERT_TRUE(S.Ran);
  WizTime Start, End;
  ASSERT_TRUE(stored(Id, &Start, &End));
  EXPECT_EQ(Start, (WizTime{2026, 3, 5, 20, 0, 0}));
  EXPECT_EQ(End, (WizTime{2026, 3, 5, 21, 0, 0}));
  CRegistryKey Key;
  ASSERT_EQ(Key.Open(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Tavisk\\Schedwiz"), ERROR_SUCCESS);
  DWORD Span = 0, Grade = 0;
  EXPECT_EQ(Key.ReadDword("DefaultRecoredSpan", Span), ERROR_SUCCESS);
  EXPECT_EQ(Key.ReadDword("DefaultTapeGrade", Grade), ERROR_SUCCESS);
  // 20:00 to 21:00 as stored. Without the 5-minute margin the programme's length would be 55.
  EXPECT_EQ(Span, 60u) << "the recording's length, margin included";
  EXPECT_EQ(Grade, 1u);
}

TEST_F(ModePathTest, DeletingOrViewingAReservationAboutToStartEndsTheWizard) {
  const DWORD Id = storeEvening();
  ASSERT_NE(Id, 0u);
  // The times are measured against the programme's start at 20:05: 20:03 is 2 minutes before it
  // and 20:06 one minute after. Although the recording's start at 20:00 has passed, 20:03 does not
  // yet count as started.
  struct Case {
    const char *Mode;
    WizTime Now;
    const char *Text;
  } const Cases[] = {
      {"R", {2026, 3, 5, 20, 3, 0}, "This reservation starts in less than 3 minutes and can no longer be changed."},
      {"V", {2026, 3, 5, 20, 3, 0}, "This reservation starts in less than 3 minutes and can no longer be changed."},
      {"R", {2026, 3, 5, 20, 6, 0}, "This reservation has already started."},
      {"V", {2026, 3, 5, 20, 6, 0}, "This reservation has already started."},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(std::string(C.Mode) + " " + formatWizTime("%H:%M", C.Now));
    setClock(C.Now);
    // Cancels the sheet if it does open, so that a missing refusal shows up as a missing message
    // box and not as a test that hangs.
    uit::queueDialogDriver(SheetTitle, [&](HWND Sheet) { click(Sheet, IDCANCEL); });
    EXPECT_EQ(theWizardApp().Run(nullptr, C.Mode, std::to_string(Id).c_str()), IDCANCEL);
    auto Boxes = tavisk::kernel::takeShownMessageBoxes();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, C.Text);
    // Checked for the deletion too: a refused one must leave the reservation in place.
    EXPECT_TRUE(stored(Id));
  }
}

TEST_F(ModePathTest, ThroughTheModePageEachPathOffersAnotherReservation) {
  // The passes share one reservation and therefore end with the deletion. The extend pass moves no
  // slider, so it adds nothing to the end.
  struct Case {
    int Radio;
    uint32_t Mode;
    UINT Done;
  } const Cases[] = {{res::ModeExtendRadio, ModeExtend, 3250},
                     {res::ModeViewRadio, ModeView, 3252},
                     {res::ModeDeleteRadio, ModeDelete, 3251}};
  const DWORD Id = storeEvening();
  ASSERT_NE(Id, 0u);
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Mode);
    Seen S;
    run(nullptr, nullptr, S, [&](HWND Sheet) {
      HWND ModePage = currentPage(Sheet);
      SendDlgItemMessage(ModePage, C.Radio, BM_SETCHECK, BST_CHECKED, 0);
      click(ModePage, C.Radio);
      next(Sheet);
      HWND List = GetDlgItem(currentPage(Sheet), res::SelectList);
      // One reservation is stored, so one row proves that the pass before neither removed nor
      // doubled it.
      ASSERT_EQ(SendMessage(List, LVM_GETITEMCOUNT, 0, 0), 1);
      LVITEM It{};
      It.stateMask = It.state = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessage(List, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&It));
      while (sheet().GetActiveIndex() < sheet().GetPageCount() - 1) {
        const int Before = sheet().GetActiveIndex();
        next(Sheet);
        // Each Next has to lead to a later page; without this check a refused step would keep the
        // loop running for ever.
        ASSERT_GT(sheet().GetActiveIndex(), Before);
      }
      EXPECT_EQ(text(currentPage(Sheet), res::FinishText), wizText(C.Done));
      // Shown here because the run began on the mode page; a change started by ID keeps this
      // control hidden.
      EXPECT_TRUE(IsWindowVisible(GetDlgItem(currentPage(Sheet), res::FinishAnother)));
      click(Sheet, ID_WIZFINISH);
    });
    ASSERT_TRUE(S.Ran);
  }
  EXPECT_FALSE(stored(Id)) << "the last pass deleted it";
}

} // namespace
} // namespace schedwiz::test
