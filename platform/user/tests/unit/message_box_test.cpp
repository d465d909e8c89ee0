// Message boxes shown as dialogs when someone can answer them: here a
// test's driver queued for the box's caption.
#include "support/fixture.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/input.h"

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/testing.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"

#include <gtest/gtest.h>

#include <cstring>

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

// A box as wide as its caption needs: a short text under a long title
// still shows the whole title between the box's left edge and its close
// button, in the bold face of captions.
TEST_F(MessageBoxTest, ABoxIsWideEnoughForItsWholeCaption) {
  HFONT Bold = CreateFont(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  HDC Measure = CreateCompatibleDC(nullptr);
  HGDIOBJ Old = SelectObject(Measure, Bold);
  const struct {
    const char *Caption, *Text;
  } Cases[] = {
      {"Timer Recording Manager", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\x32"},
      {"\xE9\x8C\xB2\xE7\x94\xBB\xE4\xBA\x88\xE7\xB4\x84\xE3\x81\xAE\xE7\xA2\xBA\xE8\xAA\x8D\xE3\x81\xA8"
       "\xE5\xA4\x89\xE6\x9B\xB4\xE3\x81\xAE\xE7\xB5\x90\xE6\x9E\x9C",
       "OK"},
      {"A rather long caption for a box that says very little", "Done."},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Caption);
    SIZE Title{};
    GetTextExtentPoint32(Measure, C.Caption, static_cast<int>(std::strlen(C.Caption)), &Title);
    RECT Box{};
    uit::queueDialogDriver(C.Caption, [&](HWND Shown) {
      GetWindowRect(Shown, &Box);
      EndDialog(Shown, IDOK);
    });
    MessageBox(Owner, C.Text, C.Caption, MB_OK);
    // The modal frame is 3 pixels, the title starts 3 pixels into the bar,
    // and the close button with its margins takes 20 at the right.
    EXPECT_GE(Box.right - Box.left - 2 * 3 - 3 - 20, Title.cx) << "box width " << Box.right - Box.left;
  }
  SelectObject(Measure, Old);
  DeleteDC(Measure);
  DeleteObject(Bold);
}
