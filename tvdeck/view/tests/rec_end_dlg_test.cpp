// The end time dialog from the viewer's resource library: its look, which
// controls each choice enables, and OK's check, which keeps the dialog open
// with the refusal's message.
#include "tvdeck/view/rec_end_dlg.h"

#include "platform/comctl/comctl.h"
#include "platform/kernel/kernel.h"
#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tvdeck::CRecEndDlg;
using tvdeck::RecPlan;

// A recording started at 22:10:00 (local second of day), limit 4 hours on.
constexpr int64_t RecEndStart = 1'800'000'000;
// 79800 seconds after midnight. The dialog needs it beside the absolute start time to turn an hour
// and minute into a date and time.
constexpr int RecEndStartOfDay = 22 * 3600 + 10 * 60;

class RecEndDlgTest : public ::testing::Test {
protected:
  void SetUp() override {
    Resources = LoadLibrary("Z:" TVDECK_RES_PATH);
    ASSERT_NE(Resources, nullptr) << GetLastError();
    // Must come before Create, which looks up the dialog template by its number in this module.
    AfxSetResourceHandle(Resources);
    // The viewer registers the common controls at start-up.
    INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&Classes);
    Plan = RecPlan::started(RecEndStart, 4 * 3600 * 1000);
  }
  void TearDown() override {
    // The window is destroyed before its object, and both before the library that holds the
    // dialog's resources is released.
    if (Dialog && Dialog->GetSafeHwnd())
      Dialog->DestroyWindow();
    Dialog.reset();
    if (Resources)
      FreeLibrary(Resources);
  }
  void open(int Choice, int64_t At) {
    Clock = At;
    // The clock is read through the callback, so a test fixes the time the OK check sees. Refusals
    // are collected in Refused, where a test can read them without a message box to close.
    Dialog = std::make_unique<CRecEndDlg>(
        Plan, RecEndStartOfDay, [this] { return Clock; }, [this](unsigned Id) { Refused.push_back(Id); }, false);
    // Set before Create, so the dialog opens with these values. Index 1 is the one-hour entry,
    // because the entries go up by half an hour from 30 minutes.
    Dialog->m_nChoice = Choice;
    Dialog->m_nDurationIndex = 1;
    Dialog->m_nHour = 23;
    Dialog->m_nMinute = 30;
    Dialog->m_strLimit = "2027/01/15 02:10";
    ASSERT_TRUE(Dialog->Create(CRecEndDlg::TemplateId)) << GetLastError();
    Dialog->ShowWindow(SW_SHOW);
  }
  bool enabled(int Id) { return Dialog->GetDlgItem(Id)->IsWindowEnabled(); }

  HMODULE Resources = nullptr;
  RecPlan Plan;
  int64_t Clock = 0;
  std::vector<unsigned> Refused;
  std::unique_ptr<CRecEndDlg> Dialog;
};

TEST_F(RecEndDlgTest, TheDialogDrawsAsItsGolden) {
  open(tvdeck::RecLenClock, RecEndStart + 60);
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Dialog->GetSafeHwnd());
  ASSERT_TRUE(Shot);
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, TVDECK_VIEW_GOLDEN_DIR "/rec_end_dialog.png", {8, 40}));
}

TEST_F(RecEndDlgTest, EachChoiceEnablesItsOwnControls) {
  open(tvdeck::RecLenSteps, RecEndStart + 60);
  struct Case {
    int Radio;
    bool List, Hour, Limit;
  } Cases[] = {{CRecEndDlg::IdcClock, false, true, false},
               {CRecEndDlg::IdcLimit, false, false, true},
               {CRecEndDlg::IdcDuration, true, false, false}};
  // Checked before a click, since the choice passed to open() must already have set the controls.
  // The cases end with the duration again to show that its list comes back after being disabled.
  EXPECT_TRUE(enabled(CRecEndDlg::IdcDurationList));
  EXPECT_FALSE(enabled(CRecEndDlg::IdcHour));
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Radio);
    // Sends the notification a click on the radio button would cause. SendMessage returns after
    // the handler has run, so the states can be read at once.
    Dialog->SendMessage(WM_COMMAND, MAKEWPARAM(C.Radio, BN_CLICKED), 0);
    EXPECT_EQ(enabled(CRecEndDlg::IdcDurationList), C.List);
    EXPECT_EQ(enabled(CRecEndDlg::IdcHour), C.Hour);
    EXPECT_EQ(enabled(CRecEndDlg::IdcMinuteSpin), C.Hour);
    EXPECT_EQ(enabled(CRecEndDlg::IdcLimitText), C.Limit);
  }
}

TEST_F(RecEndDlgTest, OkRefusesAnEndAlreadyPastAndStaysOpen) {
  // One hour after the start (23:10) is already past at 23:40.
  open(tvdeck::RecLenSteps, RecEndStart + 5400);
  Dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  // The vector is compared whole, so a second refusal for the same OK would fail as well. It is
  // cleared before each further OK for the same reason.
  EXPECT_EQ(Refused, (std::vector<unsigned>{tvdeck::IdsRecEndDurationPast}));
  EXPECT_TRUE(Dialog->IsWindowVisible());
  // The clock time 23:30 (same day) is past at 23:40 too; 23:50 is ahead: taken.
  Refused.clear();
  Dialog->SendMessage(WM_COMMAND, MAKEWPARAM(CRecEndDlg::IdcClock, BN_CLICKED), 0);
  Dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_EQ(Refused, (std::vector<unsigned>{tvdeck::IdsRecEndClockPast}));
  Refused.clear();
  // Only the minute changes; the hour stays 23. 23:50 is ten minutes ahead of the clock and well
  // before the 02:10 limit, so OK accepts it and the dialog closes.
  Dialog->SetDlgItemText(CRecEndDlg::IdcMinute, "50");
  Dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_TRUE(Refused.empty());
  EXPECT_FALSE(Dialog->IsWindowVisible());
}

} // namespace
