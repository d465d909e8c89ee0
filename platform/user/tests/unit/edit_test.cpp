// "Edit": the masked field's text kept private, a multi-line field's caret
// moved by the lines shown, and cut, copy and paste through the clipboard.
#include "support/fixture.h"
#include "tools/testing/ui/input.h"

#include <gtest/gtest.h>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace {

namespace ui = tavisk::testing::ui;

// Typed keys go to the focus window of the foreground window, so SetUp brings the parent to the
// front and make() gives the new field the focus. A test must make its field before it types.
class EditTest : public ::testing::Test {
protected:
  HWND Parent = nullptr;
  void SetUp() override {
    tavisk::user::test::testRoot();
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "EditParent";
    // The result is not checked: the class outlives a test, so later tests find the name taken and
    // use the first registration.
    RegisterClass(&Class);
    Parent = CreateWindow("EditParent", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                          nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(Parent, nullptr);
    SetForegroundWindow(Parent);
  }
  // Destroying the parent takes its child fields along, so most tests leave theirs alone.
  void TearDown() override { DestroyWindow(Parent); }
  // The menu argument carries the control id of a child, here 5. The focus moves to the newest
  // field, so after a second call keys no longer reach the first one.
  HWND make(DWORD Style, const char *Text, int Width = 200, int Height = 100) {
    HWND Edit = CreateWindow("Edit", Text, WS_CHILD | WS_VISIBLE | Style, 10, 10, Width, Height,
                             Parent, reinterpret_cast<HMENU>(5), nullptr, nullptr);
    SetFocus(Edit);
    return Edit;
  }
  // Holds at most 127 bytes; a longer text would come back cut.
  static std::string text(HWND Edit) {
    char Buffer[128] = {};
    GetWindowText(Edit, Buffer, sizeof Buffer);
    return Buffer;
  }
  static std::pair<DWORD, DWORD> selection(HWND Edit) {
    DWORD From = 0, To = 0;
    // The two ends are read through pointers because the packed result has only 16 bits for each.
    // The second end is exclusive.
    SendMessage(Edit, EM_GETSEL, reinterpret_cast<WPARAM>(&From), reinterpret_cast<LPARAM>(&To));
    return {From, To};
  }
  // What the clipboard holds as text; nullopt when it holds none.
  static std::optional<std::string> clipboardText() {
    // A clipboard that cannot be opened also gives nullopt, the same as one without text.
    if (!OpenClipboard(nullptr))
      return std::nullopt;
    std::optional<std::string> Text;
    if (HANDLE Block = GetClipboardData(CF_TEXT)) {
      // Copied while the block is locked. The block stays the clipboard's own, so it is unlocked
      // but not freed.
      Text = static_cast<const char *>(GlobalLock(Block));
      GlobalUnlock(Block);
    }
    CloseClipboard();
    return Text;
  }
  // The block has one byte more than the text for the terminator. Once SetClipboardData takes it
  // the clipboard owns it, so it is not freed here. A failed ASSERT leaves only this helper, not
  // the test that called it.
  static void putOnClipboard(const std::string &Text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL Block = GlobalAlloc(GMEM_MOVEABLE, Text.size() + 1);
    std::memcpy(GlobalLock(Block), Text.c_str(), Text.size() + 1);
    GlobalUnlock(Block);
    EXPECT_NE(SetClipboardData(CF_TEXT, Block), nullptr);
    CloseClipboard();
  }
  // Returns the upper end of the selection, which is the caret when nothing is selected or when
  // the selection was extended forwards.
  static DWORD caret(HWND Edit) {
    DWORD From = 0, To = 0;
    SendMessage(Edit, EM_GETSEL, reinterpret_cast<WPARAM>(&From), reinterpret_cast<LPARAM>(&To));
    return To;
  }
};

} // namespace

TEST_F(EditTest, AMaskedFieldKeepsItsTextToItsProgram) {
  HWND Secret = make(ES_PASSWORD | ES_AUTOHSCROLL, "");
  EXPECT_EQ(SendMessage(Secret, EM_GETPASSWORDCHAR, 0, 0), '*');
  ASSERT_TRUE(ui::typeText("hunter2"));
  EXPECT_EQ(text(Secret), "hunter2") << "the program reads what was typed";
  EXPECT_EQ(GetWindowTextLength(Secret), 7);

  // Unmasked, the text is an ordinary window text again; masked again, private.
  SendMessage(Secret, EM_SETPASSWORDCHAR, 0, 0);
  // The mask character and the style bit go together: clearing one clears the other, and setting
  // '#' brings ES_PASSWORD back.
  EXPECT_FALSE(GetWindowLong(Secret, GWL_STYLE) & ES_PASSWORD);
  EXPECT_EQ(text(Secret), "hunter2");
  SendMessage(Secret, EM_SETPASSWORDCHAR, '#', 0);
  EXPECT_TRUE(GetWindowLong(Secret, GWL_STYLE) & ES_PASSWORD);
  EXPECT_EQ(SendMessage(Secret, EM_GETPASSWORDCHAR, 0, 0), '#');
  // Five bytes, with two for each accented letter. The buffer below has room for four and the
  // terminator, but the fourth byte is the first half of a letter, so only three are returned.
  SetWindowText(Secret, "\xC3\xA9t\xC3\xA9");
  char Short[5] = {};
  EXPECT_EQ(GetWindowText(Secret, Short, sizeof Short), 3) << "never a character cut in two";
  EXPECT_STREQ(Short, "\xC3\xA9t");

  HWND Notes = make(ES_MULTILINE | ES_PASSWORD, "plain");
  EXPECT_EQ(SendMessage(Notes, EM_GETPASSWORDCHAR, 0, 0), 0) << "a multi-line field is never masked";
}

TEST_F(EditTest, AMultiLineCaretMovesByTheLinesShown) {
  // Offsets used below: the first line is 0 to 10, the second 12 to 18 and the third 20 to 34,
  // with two bytes for each line break.
  HWND Edit = make(ES_MULTILINE | ES_AUTOHSCROLL, "first line\r\nsecond\r\nthe third line");
  SendMessage(Edit, EM_SETSEL, 3, 3);
  ASSERT_TRUE(ui::pressKey(VK_DOWN));
  // Three letters into a line would be offset 15 here, but letters differ in width, so a range is
  // accepted.
  const DWORD OnSecond = caret(Edit);
  EXPECT_GE(OnSecond, 13u);
  EXPECT_LE(OnSecond, 16u) << "below the same x";
  ASSERT_TRUE(ui::pressKey(VK_DOWN));
  ASSERT_TRUE(ui::pressKey(VK_UP));
  ASSERT_TRUE(ui::pressKey(VK_UP));
  EXPECT_EQ(caret(Edit), 3u) << "the x is kept across a shorter line";

  // Each row starts from the caret the row before left behind, so their order matters. Page up
  // from the end of the third line, for example, lands at 10 because the first line is shorter.
  const struct {
    const char *What;
    WORD Key;
    unsigned Modifiers;
    DWORD Caret;
  } Keys[] = {
      {"down to the second line", VK_DOWN, 0, OnSecond},
      {"its end", VK_END, 0, 18},
      {"its start", VK_HOME, 0, 12},
      {"the end of the text", VK_END, ui::Control, 34},
      {"a page up, to the first line", VK_PRIOR, 0, 10},
      {"the start of the text", VK_HOME, ui::Control, 0},
      {"a page down, to the last line", VK_NEXT, 0, 20},
  };
  for (const auto &K : Keys) {
    ASSERT_TRUE(ui::pressKey(K.Key, K.Modifiers));
    EXPECT_EQ(caret(Edit), K.Caret) << K.What;
  }

  // Shift extends the selection over lines.
  SendMessage(Edit, EM_SETSEL, 0, 0);
  ASSERT_TRUE(ui::pressKey(VK_DOWN, ui::Shift));
  // Starts at a value the message cannot return here, so a call that writes nothing is noticed.
  DWORD From = 99, To = 0;
  SendMessage(Edit, EM_GETSEL, reinterpret_cast<WPARAM>(&From), reinterpret_cast<LPARAM>(&To));
  EXPECT_EQ(From, 0u);
  EXPECT_EQ(To, 12u);
}

TEST_F(EditTest, AWrappedLineEndsBeforeItsBreak) {
  // Narrow enough that the paragraph wraps onto several lines.
  HWND Edit = make(ES_MULTILINE, "alpha beta gamma delta", 60, 100);
  SendMessage(Edit, EM_SETSEL, 0, 0);
  ASSERT_TRUE(ui::pressKey(VK_END));
  // If only "alpha" fits, End is 5, the space is character 5 and the next line starts at 6. The
  // exact break depends on the font, so the test compares the two offsets instead.
  const DWORD End = caret(Edit);
  EXPECT_GT(End, 0u);
  EXPECT_LT(End, 22u) << "the first line ends before the text does";
  ASSERT_TRUE(ui::pressKey(VK_DOWN));
  ASSERT_TRUE(ui::pressKey(VK_HOME));
  EXPECT_EQ(caret(Edit), End + 1) << "the next line starts after the space";
}

TEST_F(EditTest, CutCopyAndPasteByKeysAndMessages) {
  HWND Edit = make(ES_AUTOHSCROLL, "capture card");
  // Ctrl+A selects everything, Ctrl+C copies it.
  ASSERT_TRUE(ui::pressKey('A', ui::Control));
  // "capture card" is 7 + 1 + 4 = 12 characters, with "card" at 8 to 12.
  EXPECT_EQ(selection(Edit), std::make_pair(DWORD{0}, DWORD{12}));
  ASSERT_TRUE(ui::pressKey('C', ui::Control));
  EXPECT_EQ(clipboardText(), "capture card");
  // The field opens the clipboard under its own window, which makes it the owner.
  EXPECT_EQ(GetClipboardOwner(), Edit);

  // Ctrl+X cuts "card", Ctrl+V puts it back at the start.
  SendMessage(Edit, EM_SETSEL, 8, 12);
  ASSERT_TRUE(ui::pressKey('X', ui::Control));
  EXPECT_EQ(text(Edit), "capture ");
  EXPECT_EQ(clipboardText(), "card");
  EXPECT_TRUE(SendMessage(Edit, EM_GETMODIFY, 0, 0));
  SendMessage(Edit, EM_SETSEL, 0, 0);
  ASSERT_TRUE(ui::pressKey('V', ui::Control));
  EXPECT_EQ(text(Edit), "cardcapture ");
  EXPECT_EQ(selection(Edit), std::make_pair(DWORD{4}, DWORD{4})) << "the caret after the pasted text";

  // The older keys: Ctrl+Ins copies, Shift+Del cuts, Shift+Ins pastes.
  SendMessage(Edit, EM_SETSEL, 4, 11);
  ASSERT_TRUE(ui::pressKey(VK_INSERT, ui::Control));
  EXPECT_EQ(clipboardText(), "capture");
  ASSERT_TRUE(ui::pressKey(VK_DELETE, ui::Shift));
  // Cutting 4 to 11 out of "cardcapture " leaves "card" and the last space, so the paste at 5
  // gives "card capture".
  EXPECT_EQ(text(Edit), "card ");
  SendMessage(Edit, EM_SETSEL, 5, 5);
  ASSERT_TRUE(ui::pressKey(VK_INSERT, ui::Shift));
  EXPECT_EQ(text(Edit), "card capture");

  // The messages do the same; WM_CLEAR deletes without touching the clipboard.
  SendMessage(Edit, EM_SETSEL, 0, 4);
  SendMessage(Edit, WM_COPY, 0, 0);
  EXPECT_EQ(clipboardText(), "card");
  SendMessage(Edit, WM_CLEAR, 0, 0);
  EXPECT_EQ(text(Edit), " capture");
  EXPECT_EQ(clipboardText(), "card");
  SendMessage(Edit, EM_SETSEL, 1, 8);
  SendMessage(Edit, WM_CUT, 0, 0);
  EXPECT_EQ(text(Edit), " ");
  SendMessage(Edit, WM_PASTE, 0, 0);
  // The first paste leaves the caret behind the pasted text, so the second one follows it
  // directly.
  SendMessage(Edit, WM_PASTE, 0, 0);
  EXPECT_EQ(text(Edit), " capturecapture");

  // An empty selection copies nothing (the clipboard keeps what it had).
  SendMessage(Edit, EM_SETSEL, 3, 3);
  SendMessage(Edit, WM_COPY, 0, 0);
  EXPECT_EQ(clipboardText(), "capture");
}

TEST_F(EditTest, PastingFollowsTheFieldsRules) {
  struct Case {
    const char *Name;
    DWORD Style;
    const char *Before;
    // In bytes; 0 leaves the field's own limit in place.
    size_t Limit;
    const char *Clipboard;
    const char *After;
    // Whether the parent must hear EN_MAXTEXT, which tells it that text was cut or refused for
    // lack of room.
    bool MaxText;
  } Cases[] = {
      {"plain", ES_AUTOHSCROLL, "ab", 0, "xyz", "abxyz", false},
      {"one line takes the first line", ES_AUTOHSCROLL, "", 0, "first\r\nsecond", "first", false},
      {"a bare line feed ends the line too", ES_AUTOHSCROLL, "", 0, "one\ntwo", "one", false},
      {"multi-line takes every line", ES_MULTILINE, "", 0, "first\r\nsecond", "first\r\nsecond", false},
      {"the limit cuts", ES_AUTOHSCROLL, "ab", 5, "xyzw", "abxyz", true},
      {"never inside a character", ES_AUTOHSCROLL, "ab", 4, "x\xC3\xA9", "abx", true},
      {"a full field takes nothing", ES_AUTOHSCROLL, "abcd", 4, "x", "abcd", true},
      {"a number field takes pasted letters", ES_NUMBER, "1", 0, "2a", "12a", false},
      {"upper case", ES_UPPERCASE, "", 0, "MiXed", "MIXED", false},
      {"lower case", ES_LOWERCASE, "", 0, "MiXed", "mixed", false},
      {"read-only takes nothing", ES_READONLY, "ab", 0, "xyz", "ab", false},
  };
  // With "ab" and a limit of 5, three of the four bytes of "xyzw" fit. With a limit of 4, the two
  // free bytes would take x and half a letter, so only x goes in.
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    HWND Edit = make(C.Style, C.Before);
    if (C.Limit)
      SendMessage(Edit, EM_LIMITTEXT, C.Limit, 0);
    // Far past the end of these texts, so the caret stops at the end and the paste is appended.
    SendMessage(Edit, EM_SETSEL, 0x7FFF, 0x7FFF);
    putOnClipboard(C.Clipboard);
    int MaxText = 0;
    SetWindowLongPtr(Parent, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&MaxText));
    // A window procedure cannot capture, so the counter travels as a pointer in the parent's user
    // data. The plus sign turns the lambda into a plain function pointer.
    auto Counting = [](HWND W, UINT M, WPARAM Wp, LPARAM Lp) -> LRESULT {
      if (M == WM_COMMAND && HIWORD(Wp) == EN_MAXTEXT)
        ++*reinterpret_cast<int *>(GetWindowLongPtr(W, GWLP_USERDATA));
      return DefWindowProc(W, M, Wp, Lp);
    };
    // Counting is in place only around the paste, so notices from making and filling the field are
    // not counted, and the pointer to MaxText is read only while MaxText lives.
    const LONG_PTR Old = SetWindowLongPtr(Parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+Counting));
    SendMessage(Edit, WM_PASTE, 0, 0);
    SetWindowLongPtr(Parent, GWLP_WNDPROC, Old);
    EXPECT_EQ(text(Edit), C.After);
    EXPECT_EQ(MaxText > 0, C.MaxText);
    DestroyWindow(Edit);
  }
}

TEST_F(EditTest, AMaskedFieldNeverGivesItsTextToTheClipboard) {
  putOnClipboard("before");
  HWND Secret = make(ES_PASSWORD | ES_AUTOHSCROLL, "");
  ASSERT_TRUE(ui::typeText("hunter2"));
  // Selects the whole text, so the copies and cuts that follow are refused because of the mask and
  // not for want of a selection.
  SendMessage(Secret, EM_SETSEL, 0, -1);
  ASSERT_TRUE(ui::pressKey('C', ui::Control));
  ASSERT_TRUE(ui::pressKey('X', ui::Control));
  ASSERT_TRUE(ui::pressKey(VK_INSERT, ui::Control));
  ASSERT_TRUE(ui::pressKey(VK_DELETE, ui::Shift));
  SendMessage(Secret, WM_COPY, 0, 0);
  SendMessage(Secret, WM_CUT, 0, 0);
  EXPECT_EQ(clipboardText(), "before");
  EXPECT_EQ(text(Secret), "hunter2") << "a refused cut deletes nothing either";

  // Pasting into it and clearing it still work.
  SendMessage(Secret, WM_CLEAR, 0, 0);
  // The refused cuts left the selection as it was, so WM_CLEAR removes the whole text.
  EXPECT_EQ(text(Secret), "");
  SendMessage(Secret, WM_PASTE, 0, 0);
  EXPECT_EQ(text(Secret), "before");
}
