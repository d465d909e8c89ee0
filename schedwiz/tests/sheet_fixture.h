// The wizard's sheet run in this process as callers reach it, with a
// driver that records what it saw and then acts as a user's clicks would.
#pragma once

#include "schedwiz/tests/wizard_fixture.h"

#include "schedwiz/res/resource_ids.h"
#include "schedwiz/wizard_app.h"

#include "platform/comctl/comctl.h"
#include "platform/kernel/testing.h"
#include "platform/user/testing.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace schedwiz::test {

namespace uit = tavisk::user::testing;

constexpr const char *SheetTitle = "Reservation Wizard";

// Sheet tests: the wizard's library loaded, no dialog or message box left
// over from before.
class WizardSheetTest : public WizardMachine {
protected:
  void SetUp() override {
    WizardMachine::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(theWizardApp().InitInstance());
    ASSERT_NE(theWizardApp().resourceLibrary(), nullptr);
    INITCOMMONCONTROLSEX Controls{sizeof Controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&Controls);
    uit::takeShownDialogs();
    tavisk::kernel::resetMessageBoxes();
  }
  void TearDown() override {
    theWizardApp().ExitInstance();
    WizardMachine::TearDown();
  }

  // What the driver saw of a sheet.
  struct Seen {
    bool Ran = false;
    int Pages = 0, Active = -1;
    uint32_t Mode = 0;
    bool ExtraEnabled = false;
    WizardState State;
  };
  // Runs a call with a driver that records the sheet, then does Then.
  int run(const char *Mode, const char *Arg, Seen &S, std::function<void(HWND)> Then = {}) {
    uit::queueDialogDriver(SheetTitle, [&](HWND Sheet) {
      CRwSheet *W = theWizardApp().currentSheet();
      ASSERT_NE(W, nullptr);
      S.Ran = true;
      S.Pages = W->GetPageCount();
      S.Active = W->GetActiveIndex();
      S.Mode = W->state().mode;
      S.State = W->state();
      S.ExtraEnabled = IsWindowEnabled(GetDlgItem(Sheet, res::ExtraButton));
      if (Then)
        Then(Sheet);
      else
        click(Sheet, IDCANCEL);
    });
    return theWizardApp().Run(nullptr, Mode, Arg);
  }
  static void click(HWND Window, int Id) {
    SendMessage(Window, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(Window, Id)));
  }
  // Stored reservations with the IDs 1 to Count, each an hour long on
  // the days after the clock's.
  void storeUpTo(int Count, uint16_t StartMargin = 0) {
    for (int I = 1; I <= Count; ++I) {
      const DWORD Id = storeDirect(WizTime{2026, 3, 3 + I, 20, 0, 0}, WizTime{2026, 3, 3 + I, 21, 0, 0}, 0, 0,
                                   "Show " + std::to_string(I));
      ASSERT_EQ(Id, DWORD(I));
      ASSERT_EQ(KavoSetReserveMargin(Db, Id, StartMargin, 0), 0u);
    }
  }
};

// The sheet's current page window.
inline HWND currentPage(HWND Sheet) { return reinterpret_cast<HWND>(SendMessage(Sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

// Lets the sheet handle what it posted to itself, as its loop would.
inline void pumpMessages() {
  MSG M;
  while (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&M);
    DispatchMessage(&M);
  }
}

} // namespace schedwiz::test
