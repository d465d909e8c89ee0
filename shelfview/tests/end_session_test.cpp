// The main frame refuses the end of the session while a progress dialog of
// a long operation exists, and says why once the query is over.
#include "shelfview_texts.h"

#include "shelfview/app/main_frame.h"
#include "shelfview/app/progress_dialogs.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

#include <gtest/gtest.h>

namespace shelfview::test {
namespace {

// Sends WM_QUERYENDSESSION straight to a real main frame and reads back the message boxes recorded
// for it. The query is asked before a progress dialog exists, while each of the two dialog kinds
// is alive, and again once it is destroyed, so the refusal must follow the dialog's lifetime. The
// queue is pumped between the refusal and the check of its text, because the explanation comes
// after the query has been answered.
class EndSessionTest : public ExplorerTexts {};

TEST_F(EndSessionTest, TheEndIsRefusedAndExplainedOnlyWhileAProgressDialogExists) {
  INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&Classes);
  CTapeApi Api;
  auto *Frame = new CMainFrame(Api, [](const std::string &) {}, true);
  ASSERT_TRUE(Frame->IsReady());
  ASSERT_TRUE(Frame->LoadFrame(ids::MainFrame, WS_OVERLAPPEDWINDOW));
  HWND W = Frame->GetSafeHwnd();
  auto pump = [] {
    MSG M;
    while (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE))
      DispatchMessage(&M);
  };
  // Drops boxes recorded while the frame was made, so the later checks see only those of the
  // queries.
  tavisk::kernel::takeShownMessageBoxes();
  EXPECT_EQ(SendMessage(W, WM_QUERYENDSESSION, 0, 0), TRUE);
  pump();
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  for (bool Item : {false, true}) {
    SCOPED_TRACE(Item ? "item" : "percent");
    {
      std::unique_ptr<CProgressDlgBase> Dialog;
      if (Item)
        Dialog = std::make_unique<CItemProgressDlg>();
      else
        Dialog = std::make_unique<CPercentProgressDlg>(UINT(ids::ImportCaption));
      ASSERT_TRUE(Dialog->CreateFor(Frame));
      EXPECT_EQ(SendMessage(W, WM_QUERYENDSESSION, 0, 0), FALSE);
      pump();
      const auto Shown = tavisk::kernel::takeShownMessageBoxes();
      ASSERT_EQ(Shown.size(), 1u);
      EXPECT_EQ(Shown[0].Text, resText(ids::EndSessionRefused));
    }
    // The block above has ended and destroyed the dialog, which is what lets the session end
    // again.
    EXPECT_EQ(SendMessage(W, WM_QUERYENDSESSION, 0, 0), TRUE);
  }
  Frame->DestroyWindow();
}

} // namespace
} // namespace shelfview::test
