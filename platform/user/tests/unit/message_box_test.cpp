// Message boxes shown as dialogs when someone can answer them: here a
// test's driver queued for the box's caption.
#include "support/fixture.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/input.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"

#include <gtest/gtest.h>

namespace {

namespace ui = tavisk::testing::ui;
namespace uit = tavisk::user::testing;

class MessageBoxTest : public ::testing::Test {
protected:
  HWND Owner = nullptr;
  void SetUp() override {
    tavisk::user::test::testRoot();
    tavisk::kernel::resetMessageBoxes();
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "BoxOwner";
    RegisterClass(&Class);
    Owner = CreateWindow("BoxOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300,
                         nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(Owner, nullptr);
    uit::takeShownDialogs();
  }
  void TearDown() override { DestroyWindow(Owner); }
};

} // namespace

TEST_F(MessageBoxTest, ABoxIsADialogWithItsButtonsAndTheOwnerDisabled) {
  bool OwnerWasDisabled = false;
  uit::queueDialogDriver("Confirm", [&](HWND Box) {
    OwnerWasDisabled = !IsWindowEnabled(Owner);
    ASSERT_NE(GetDlgItem(Box, IDYES), nullptr);
    ASSERT_NE(GetDlgItem(Box, IDNO), nullptr);
    EXPECT_EQ(GetDlgItem(Box, IDCANCEL), nullptr);
    EXPECT_EQ(GetFocus(), GetDlgItem(Box, IDYES)) << "the default button has the focus";
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Box);
    ASSERT_TRUE(Shot);
    EXPECT_TRUE(ui::matchesGolden(*Shot, USER_GOLDEN_DIR "/message_box.png", {8, 40}));
    ui::pressKey(VK_ESCAPE); // a yes-or-no box needs a button
    EXPECT_TRUE(IsWindow(Box));
    RECT R;
    GetWindowRect(GetDlgItem(Box, IDNO), &R);
    POINT Centre{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
    ScreenToClient(Box, &Centre);
    ui::click(Box, Centre);
  });
  EXPECT_EQ(MessageBox(Owner, "Save the changes to the\nrecording list?", "Confirm",
                       MB_YESNO | MB_ICONQUESTION),
            IDNO);
  EXPECT_TRUE(OwnerWasDisabled);
  EXPECT_TRUE(IsWindowEnabled(Owner));
  std::vector<uit::ShownDialog> Shown = uit::takeShownDialogs();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Title, "Confirm");
  EXPECT_EQ(Shown[0].Result, IDNO);
  EXPECT_EQ(tavisk::kernel::takeShownMessageBoxes().back().Answer, IDNO);
}

TEST_F(MessageBoxTest, KeysAnswerAndQueuedAnswersWin) {
  const struct {
    const char *What;
    UINT Type;
    WORD Key;
    int Answer;
  } Cases[] = {
      {"Enter on the second default", MB_YESNOCANCEL | MB_DEFBUTTON2, VK_RETURN, IDNO},
      {"Esc where there is Cancel", MB_OKCANCEL, VK_ESCAPE, IDCANCEL},
      {"Esc on a lone OK", MB_OK, VK_ESCAPE, IDOK},
      {"a mnemonic", MB_ABORTRETRYIGNORE, 'I', IDIGNORE},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.What);
    uit::queueDialogDriver("Keys", [&](HWND) { ui::pressKey(C.Key); });
    EXPECT_EQ(MessageBox(Owner, "Which?", "Keys", C.Type), C.Answer);
  }

  // An answer queued with the kernel is taken before any dialog shows.
  tavisk::kernel::queueMessageBoxAnswer(IDRETRY);
  int Runs = 0;
  uit::queueDialogDriver("Queued", [&](HWND) { ++Runs; });
  EXPECT_EQ(MessageBox(Owner, "Again?", "Queued", MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(Runs, 0) << "no dialog shown";
  // The driver left waiting takes the next one; a box it leaves open
  // takes the default button.
  EXPECT_EQ(MessageBox(Owner, "Again?", "Queued", MB_RETRYCANCEL | MB_DEFBUTTON2), IDCANCEL);
  EXPECT_EQ(Runs, 1);
  EXPECT_TRUE(uit::takeShownDialogs().back().LeftOpen);
}
