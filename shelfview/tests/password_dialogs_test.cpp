// The capsule password dialogs against the real database: at most 16
// characters typed, a mistyped confirmation or a wrong (or differently
// cased) password refused with message 903 and selected for retyping
// without reaching the database, the right one set or removed. No
// password text appears in any message. Compared with their goldens.
#include "library_machine.h"

#include "shelfview/app/find_dialog.h"
#include "shelfview/app/password_dialogs.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

#include "platform/kernel/testing.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace shelfview::test {
namespace {

// Adds nothing to the library machine; it gives these tests a suite name of their own.
class PasswordDialogsTest : public LibraryMachine {};

// Replaces the field's text as a user would. The characters go in one by one as WM_CHAR because an
// edit control applies its length limit to typed input, while SetWindowText passes by that limit.
void passwordType(HWND D, int Id, const std::string &Text) {
  HWND Edit = GetDlgItem(D, Id);
  SetFocus(Edit);
  SetWindowText(Edit, "");
  // The cast keeps a character above 127 from being sign-extended into a different code.
  for (char C : Text)
    SendMessage(Edit, WM_CHAR, WPARAM(static_cast<unsigned char>(C)), 0);
}

// Reads up to 63 characters, well beyond the 16 a password field takes, so an overlong entry would
// be seen here.
std::string passwordText(HWND D, int Id) {
  char Text[64] = "";
  GetDlgItemText(D, Id, Text, sizeof Text);
  return Text;
}

// Drains the message queue before the picture is taken so that pending paints are in it. A failed
// ASSERT leaves only this helper; the driver that called it carries on.
void passwordGolden(HWND D, const char *Name) {
  MSG M;
  while (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE))
    DispatchMessage(&M);
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(D);
  ASSERT_TRUE(Shot);
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, std::string(SHELFVIEW_GOLDEN_DIR "/") + Name + ".png",
                                                 {8, 60}));
}

// True when the field has the focus and its selection runs from 0 to the text length. An empty
// field with the focus also passes, so callers check it with text in place.
bool passwordSelectedWhole(HWND D, int Id) {
  DWORD Start = 0, End = 0;
  SendDlgItemMessage(D, Id, EM_GETSEL, reinterpret_cast<WPARAM>(&Start), reinterpret_cast<LPARAM>(&End));
  return GetFocus() == GetDlgItem(D, Id) && Start == 0 && End == DWORD(GetWindowTextLength(GetDlgItem(D, Id)));
}

TEST_F(PasswordDialogsTest, APasswordIsSetOnlyWhenTypedTheSameTwice) {
  const DWORD Tape = makeTape("Secret", 1, 0, 1, std::string(2048, 'm'));
  Api->RebuildIndex();
  // Exactly 16 characters, the longest password allowed; adding the X below makes 17.
  const std::string Wanted = "Open16Characters";
  tavisk::user::testing::queueDialogDriver(WORD(ids::SetPasswordDialog), [&](HWND D) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(D, IDOK)));
    passwordType(D, ids::PasswordEdit, Wanted + "X");
    EXPECT_EQ(passwordText(D, ids::PasswordEdit), Wanted) << "a 17th character is not taken";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(D, IDOK)));
    // Differs from the first entry only in the case of two letters. OK is enabled all the same:
    // the fields are compared when it is pressed, not while typing.
    passwordType(D, ids::PasswordConfirm, "open16characters");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(D, IDOK)));
    passwordGolden(D, "set-password");
    // The click is sent, not posted, so the refusal is complete before the next line looks at the
    // dialog.
    SendMessage(GetDlgItem(D, IDOK), BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindow(D)) << "a mismatch keeps the dialog open";
    EXPECT_TRUE(passwordSelectedWhole(D, ids::PasswordEdit));
    EXPECT_FALSE(Api->HasPassword(Tape));
    // Only the confirmation is typed again; the first field still holds the wanted password.
    passwordType(D, ids::PasswordConfirm, Wanted);
    SendMessage(GetDlgItem(D, IDOK), BM_CLICK, 0, 0);
  });
  CSetPasswordDialog Dialog(Api.get(), Tape);
  EXPECT_EQ(Dialog.DoModal(), IDOK);
  EXPECT_TRUE(Api->HasPassword(Tape));
  const auto Shown = tavisk::kernel::takeShownMessageBoxes();
  // Exactly one box: the mismatch shows it and the successful second press adds none.
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Text, resText(ids::PasswordWrong));
  // The first letter is left out of the search so that either spelling of the password, with a
  // capital or a small C, would be found.
  EXPECT_EQ(Shown[0].Text.find("haracters"), std::string::npos);
}

TEST_F(PasswordDialogsTest, OnlyTheExactPasswordRemovesIt) {
  const DWORD Tape = makeTape("Secret", 1, 0, 1, std::string(2048, 'm'));
  // Set directly in the database, so this test does not depend on the set-password dialog.
  ASSERT_EQ(KavoSetTapePassword(client(), Tape, "Kiwi"), 0u);
  Api->RebuildIndex();
  ASSERT_TRUE(Api->HasPassword(Tape));
  tavisk::user::testing::queueDialogDriver(WORD(ids::RemovePasswordDialog), [&](HWND D) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(D, IDOK)));
    // With ES_PASSWORD the edit control shows a mask character in place of each typed letter.
    EXPECT_NE(GetWindowLong(GetDlgItem(D, ids::PasswordEdit), GWL_STYLE) & ES_PASSWORD, 0);
    passwordType(D, ids::PasswordEdit, "kiwi");
    passwordGolden(D, "remove-password");
    SendMessage(GetDlgItem(D, IDOK), BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindow(D)) << "another letter case is refused";
    EXPECT_TRUE(passwordSelectedWhole(D, ids::PasswordEdit));
    // Checked while the dialog is still open, so the refusal is known to have removed nothing.
    EXPECT_TRUE(Api->HasPassword(Tape));
    passwordType(D, ids::PasswordEdit, "Kiwi");
    SendMessage(GetDlgItem(D, IDOK), BM_CLICK, 0, 0);
  });
  CRemovePasswordDialog Dialog(Api.get(), Tape);
  EXPECT_EQ(Dialog.DoModal(), IDOK);
  EXPECT_FALSE(Api->HasPassword(Tape));
  const auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Text, resText(ids::PasswordWrong));
}

// Find: OK only after the text changed, and not taken back when it is
// emptied again; the empty text and the flag are handed on.
TEST_F(PasswordDialogsTest, TheFindDialogHandsOnWhatWasTypedOnceChanged) {
  tavisk::user::testing::queueDialogDriver(WORD(ids::FindDialog), [&](HWND D) {
    EXPECT_EQ(GetWindowContextHelpId(D), DWORD(ids::FindHelp));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(D, IDOK)));
    passwordType(D, ids::FindText, "news");
    CheckDlgButton(D, ids::FindWithMemo, BST_CHECKED);
    passwordGolden(D, "find");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(D, IDOK)));
    // Emptying the field is itself a change, so OK stays enabled; a rule based on the text being
    // non-empty would fail here.
    SetDlgItemText(D, ids::FindText, "");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(D, IDOK)));
    SendMessage(GetDlgItem(D, IDOK), BM_CLICK, 0, 0);
  });
  CFindDialog Dialog;
  EXPECT_EQ(Dialog.DoModal(), IDOK);
  // Read after the dialog has closed, so the values come from its members and not from the
  // controls.
  EXPECT_EQ(Dialog.m_strText, "");
  EXPECT_TRUE(Dialog.m_bWithMemo);
}

} // namespace
} // namespace shelfview::test
