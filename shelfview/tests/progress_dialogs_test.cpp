// The progress dialogs of the long operations: the owner disabled while
// one is shown, the busy flag while one exists, Enter ignored and Esc only
// marking the cancel, the percentage and remaining-time texts, the hold
// while a timer recording starts, the transfer worker's reports, and their
// renders.
#include "shelfview_texts.h"

#include "shelfview/app/explorer_flags.h"
#include "shelfview/app/progress_dialogs.h"
#include "shelfview/lib/capsule_transfers.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/worker_rules.h"
#include "shelfview/res/resource_ids.h"

#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"
#include "vaultdb/kavo_records.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace shelfview::test {
namespace {

namespace gold = tavisk::testing::ui;

// The text is copied out of the CString into a std::string, so the expectations compare contents
// and print them when they differ.
std::string itemText(const CWnd &Dialog, int Id) {
  CString Text;
  Dialog.GetDlgItemText(Id, Text);
  return Text.GetString();
}

int barPos(const CWnd &Dialog, int Id) { return int(Dialog.SendDlgItemMessage(Id, PBM_GETPOS, 0, 0)); }
// PBM_GETRANGE answers with the high limit when its first parameter is FALSE and with the low
// limit when it is TRUE.
int barHigh(const CWnd &Dialog, int Id) { return int(Dialog.SendDlgItemMessage(Id, PBM_GETRANGE, FALSE, 0)); }

// A plain top-level window as the owner, and a window the hold tests post to.
std::atomic<int> HelperCalls{0};
// Both numbers lie in the WM_APP range, which the system and the common controls leave to the
// application, so nothing else sends them to the owner.
constexpr UINT HelperNote = WM_APP + 7, HelperClear = WM_APP + 8;

// Posted messages reach this procedure only when the thread that created the owner pumps its
// queue. A rise in HelperCalls therefore proves that the dialog's pump ran. The counter is atomic
// because a second thread reads it, while the flag is cleared here, on the test's own thread.
LRESULT CALLBACK progressHelperProc(HWND W, UINT M, WPARAM Wp, LPARAM Lp) {
  if (M == HelperNote) {
    ++HelperCalls;
    return 0;
  }
  if (M == HelperClear) {
    explorerFlags().RecordingStart = false;
    return 0;
  }
  return DefWindowProc(W, M, Wp, Lp);
}

class ProgressDialogsTest : public ExplorerTexts {
protected:
  void SetUp() override {
    ExplorerTexts::SetUp();
    // An ASSERT inside the base SetUp leaves only that function, so a failure there has to be
    // asked for before going on.
    if (HasFatalFailure())
      return;
    // The progress bar's window class has to be registered before a dialog that contains one can
    // be created.
    INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&Classes);
    WNDCLASS C{};
    C.lpfnWndProc = progressHelperProc;
    C.lpszClassName = "ProgressDialogsOwner";
    // The class stays registered for the process, so a repeated registration in a later test may
    // fail without harm. The ASSERT on the window below is what decides.
    RegisterClass(&C);
    Owner = CreateWindowEx(0, "ProgressDialogsOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                           nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(Owner, nullptr);
    // The flags outlive a single test, so they are reset here and again in TearDown, and a Busy or
    // RecordingStart left behind cannot reach the next test.
    explorerFlags() = {};
    HelperCalls = 0;
  }
  void TearDown() override {
    if (Owner)
      DestroyWindow(Owner);
    explorerFlags() = {};
    ExplorerTexts::TearDown();
  }
  CWnd *owner() { return CWnd::FromHandle(Owner); }

  HWND Owner = nullptr;
};

TEST_F(ProgressDialogsTest, TheOwnerIsDisabledWhileShownAndTheBusyFlagHeldWhileEitherExists) {
  for (bool Item : {false, true}) {
    SCOPED_TRACE(Item ? "item" : "percent");
    EXPECT_FALSE(explorerFlags().Busy);
    {
      // The base class pointer takes both dialog kinds through the same checks. Leaving this block
      // deletes the dialog, and the expectations after it look at what the destructor gave back.
      std::unique_ptr<CProgressDlgBase> Dialog;
      if (Item)
        Dialog = std::make_unique<CItemProgressDlg>();
      else
        Dialog = std::make_unique<CPercentProgressDlg>(UINT(ids::ImportCaption));
      // The flag belongs to the object and not to its window: it is already set before CreateFor
      // has been called.
      EXPECT_TRUE(explorerFlags().Busy);
      ASSERT_TRUE(Dialog->CreateFor(owner()));
      EXPECT_TRUE(Dialog->IsWindowVisible());
      EXPECT_FALSE(IsWindowEnabled(Owner));
      CString Title;
      Dialog->GetWindowText(Title);
      EXPECT_EQ(std::string(Title.GetString()), resText(Item ? ids::ItemTransferCaption : ids::ImportCaption));
    }
    EXPECT_FALSE(explorerFlags().Busy);
    EXPECT_TRUE(IsWindowEnabled(Owner));
  }
  // An owner disabled before stays disabled after.
  EnableWindow(Owner, FALSE);
  {
    // The dialog has to remember how it found the owner; enabling it unconditionally at the end
    // would fail the check after this block.
    CPercentProgressDlg Dialog(ids::ImportCaption);
    ASSERT_TRUE(Dialog.CreateFor(owner()));
  }
  EXPECT_FALSE(IsWindowEnabled(Owner));
}

TEST_F(ProgressDialogsTest, EnterChangesNothingAndEscOnlyMarksTheCancel) {
  CPercentProgressDlg Dialog(ids::ImportCaption);
  ASSERT_TRUE(Dialog.CreateFor(owner()));
  // The key is only queued here. IsCancelled on the next line pumps the queue before it answers,
  // so the same call both delivers the key and reports its effect.
  PostMessage(Dialog.GetSafeHwnd(), WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_FALSE(Dialog.IsCancelled());
  EXPECT_TRUE(Dialog.IsWindowVisible());
  PostMessage(Dialog.GetSafeHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(Dialog.IsCancelled());
  // The owner deletes it; until then it stays.
  EXPECT_TRUE(Dialog.IsWindowVisible());
  EXPECT_FALSE(IsWindowEnabled(Owner));
}

TEST_F(ProgressDialogsTest, ThePercentageIsOfTheRangeAndWrapsPastIt) {
  struct Case {
    int Position;
    const char *Text;
  } const Cases[] = {{0, "0%"}, {37, "37%"}, {100, "100%"}, {150, "50%"}, {199, "99%"}, {200, "0%"}};
  CPercentProgressDlg Dialog(ids::ImportCaption);
  ASSERT_TRUE(Dialog.CreateFor(owner()));
  for (const Case &C : Cases) {
    Dialog.SetPos(C.Position);
    EXPECT_EQ(itemText(Dialog, ids::PercentText), C.Text) << C.Position;
  }
  // The arguments are position, low and high: 5 in the range 0 to 20 is a quarter, so 25%.
  EXPECT_EQ(CPercentProgressDlg::PercentText(5, 0, 20), "25%");
  // An empty range shows 0, never divides by zero.
  EXPECT_EQ(CPercentProgressDlg::PercentText(5, 10, 10), "0%");
}

TEST_F(ProgressDialogsTest, TheRemainingTimeMovesOnlyPastItsThreshold) {
  const std::string Unchanged = "(unchanged)";
  struct Step {
    int64_t Seconds;
    std::string Shown; // the time text after the call
  };
  // Each run uses a new dialog, and the distance counts from the last time taken over, not from
  // the last call. In the run 3000, 2950, 2900 the second value is 50 away and ignored. The third
  // is only 50 from the second but 100 from 3000, so the text becomes 48 minutes.
  const std::vector<std::vector<Step>> Runs = {
      {{8000, resFormat(ids::RemainingHours, {2, 0})},
       {7300, Unchanged},
       {6500, resFormat(ids::RemainingHours, {1, 45})}},
      {{100, resFormat(ids::RemainingMinutes, {1})}, {45, resFormat(ids::RemainingSeconds, {45})}},
      {{60, Unchanged}},
      {{90000, resFormat(ids::RemainingDays, {1, 1})}, {88000, Unchanged}, {86000, resFormat(ids::RemainingHours, {23, 40})}},
      {{3000, resFormat(ids::RemainingMinutes, {50})}, {2950, Unchanged}, {2900, resFormat(ids::RemainingMinutes, {48})}},
      {{20, resFormat(ids::RemainingSeconds, {20})}, {11, Unchanged}, {10, Unchanged}, {0, Unchanged}},
      // 0 moves the last time shown without a text: 15 is then 15 away.
      {{40, resFormat(ids::RemainingSeconds, {40})}, {0, Unchanged}, {15, resFormat(ids::RemainingSeconds, {15})}},
  };
  for (const auto &Run : Runs) {
    CPercentProgressDlg Dialog(ids::ImportCaption);
    ASSERT_TRUE(Dialog.CreateFor(owner()));
    // The text the dialog starts with is the baseline, so a first step that sets nothing, such as
    // 60, has something to be compared with.
    std::string Shown = itemText(Dialog, ids::RemainingText);
    for (const Step &S : Run) {
      Dialog.SetRemaining(S.Seconds);
      if (S.Shown != Unchanged)
        Shown = S.Shown;
      EXPECT_EQ(itemText(Dialog, ids::RemainingText), Shown) << S.Seconds;
    }
  }
}

TEST_F(ProgressDialogsTest, AHeldDialogWaitsWhileARecordingStartsUntilItClearsOrACancel) {
  CPercentProgressDlg Dialog(ids::ImportCaption);
  ASSERT_TRUE(Dialog.CreateFor(owner()));
  // Without hold the flag does not stop the pump.
  explorerFlags().RecordingStart = true;
  // This call has to return although the flag is set; if the wait did not depend on EnableHold,
  // the test would hang here.
  EXPECT_FALSE(Dialog.IsCancelled());
  Dialog.EnableHold();
  // The cancel comes last because both rounds share one dialog and nothing here takes a cancel
  // back.
  for (bool ByCancel : {false, true}) {
    SCOPED_TRACE(ByCancel ? "cancel" : "flag cleared");
    explorerFlags().RecordingStart = true;
    HelperCalls = 0;
    PostMessage(Owner, HelperNote, 0, 0);
    // Something to end the wait arrives only after the pump has taken
    // everything that was waiting.
    std::thread Later([&] {
      // The note was posted before the thread started, so a count above 0 means that IsCancelled
      // is already pumping. Only then is the message posted that ends the wait.
      while (HelperCalls.load() == 0)
        std::this_thread::yield();
      if (ByCancel)
        PostMessage(Dialog.GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
      else
        PostMessage(Owner, HelperClear, 0, 0);
    });
    // This blocks until the other thread's message arrives, and must run on this thread, which
    // owns both windows and their queue.
    const bool Cancelled = Dialog.IsCancelled();
    Later.join();
    EXPECT_EQ(Cancelled, ByCancel);
    // A cancel ends the wait without touching the flag, so it is still set in that round.
    EXPECT_EQ(explorerFlags().RecordingStart, ByCancel);
  }
}

TEST_F(ProgressDialogsTest, TheTransferReportsSetTheBarsAndNameAndAreAnsweredUntilCancelled) {
  CItemProgressDlg Dialog(worker_text::CopyCaption);
  ASSERT_TRUE(Dialog.CreateFor(owner()));
  HWND W = Dialog.GetSafeHwnd();
  EXPECT_EQ(barHigh(Dialog, ids::ProgressCountBar), 1);
  EXPECT_EQ(barPos(Dialog, ids::ProgressItemBar), 1);
  // One capsule alone: only the item bar.
  EXPECT_EQ(SendMessage(W, WmTransferProgress, 0, 400), 1);
  EXPECT_EQ(barPos(Dialog, ids::ProgressItemBar), 400);
  KavoProgressBlock Block{};
  Block.Count = 20;
  Block.Ordinal = 3;
  std::strcpy(Block.Name, "Evening news");
  // SendMessage returns only after the dialog has handled the report, so a block on the stack
  // lives long enough. The answer 1 tells the worker to go on, 0 to stop.
  EXPECT_EQ(SendMessage(W, WmTransferProgress, WPARAM(&Block), 250), 1);
  EXPECT_EQ(barHigh(Dialog, ids::ProgressCountBar), 20);
  EXPECT_EQ(barPos(Dialog, ids::ProgressCountBar), 3);
  EXPECT_EQ(barPos(Dialog, ids::ProgressItemBar), 250);
  EXPECT_EQ(itemText(Dialog, ids::ProgressItemName), "Evening news");
  // A name filling its whole field is cut there.
  std::memset(Block.Name, 'x', sizeof Block.Name);
  Block.Ordinal = 4;
  EXPECT_EQ(SendMessage(W, WmTransferProgress, WPARAM(&Block), 0), 1);
  // The field now has no terminating zero, so the dialog must limit the copy by the field's size.
  EXPECT_EQ(itemText(Dialog, ids::ProgressItemName).size(), sizeof Block.Name);
  Dialog.NextItem();
  // The last report set ordinal 4, so the count bar steps to 5 while the item bar goes back to its
  // starting 1.
  EXPECT_EQ(barPos(Dialog, ids::ProgressCountBar), 5);
  EXPECT_EQ(barPos(Dialog, ids::ProgressItemBar), 1);
  Dialog.ExtendRange(5);
  // The argument is added to the range and does not replace it: 20 + 5 = 25.
  EXPECT_EQ(barHigh(Dialog, ids::ProgressCountBar), 25);
  Dialog.UseSecondTitle();
  CString Title;
  Dialog.GetWindowText(Title);
  EXPECT_EQ(std::string(Title.GetString()), resText(ids::ItemSecondCaption));
  PostMessage(W, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(Dialog.IsCancelled());
  // Once cancelled, reports with and without a block are both answered with 0.
  EXPECT_EQ(SendMessage(W, WmTransferProgress, WPARAM(&Block), 500), 0);
  EXPECT_EQ(SendMessage(W, WmTransferProgress, 0, 1000), 0);
}

TEST_F(ProgressDialogsTest, BothDialogsRenderAsTheirGoldens) {
  {
    // The block ends the first dialog before the second is created, so the owner is enabled again
    // in between.
    CPercentProgressDlg Dialog(worker_text::ExportCaption);
    ASSERT_TRUE(Dialog.CreateFor(owner()));
    Dialog.SetPos(42);
    Dialog.SetRemaining(4000);
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Dialog.GetSafeHwnd());
    ASSERT_TRUE(Shot);
    EXPECT_TRUE(gold::matchesGolden(*Shot, SHELFVIEW_GOLDEN_DIR "/percent_progress.png", {8, 40}));
  }
  {
    CItemProgressDlg Dialog(worker_text::CopyCaption);
    ASSERT_TRUE(Dialog.CreateFor(owner()));
    KavoProgressBlock Block{};
    Block.Count = 20;
    Block.Ordinal = 7;
    std::strcpy(Block.Name, "Evening news 2026-12-17 19:00");
    SendMessage(Dialog.GetSafeHwnd(), WmTransferProgress, WPARAM(&Block), 600);
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Dialog.GetSafeHwnd());
    ASSERT_TRUE(Shot);
    EXPECT_TRUE(gold::matchesGolden(*Shot, SHELFVIEW_GOLDEN_DIR "/item_progress.png", {8, 40}));
  }
}

} // namespace
} // namespace shelfview::test
