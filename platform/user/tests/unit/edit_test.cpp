// "Edit": the masked field's text kept private, and a multi-line field's
// caret moved by the lines shown.
#include "support/fixture.h"
#include "tools/testing/ui/input.h"

#include <gtest/gtest.h>
#include <string>

namespace {

namespace ui = tavisk::testing::ui;

class EditTest : public ::testing::Test {
protected:
  HWND Parent = nullptr;
  void SetUp() override {
    tavisk::user::test::testRoot();
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "EditParent";
    RegisterClass(&Class);
    Parent = CreateWindow("EditParent", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                          nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(Parent, nullptr);
    SetForegroundWindow(Parent);
  }
  void TearDown() override { DestroyWindow(Parent); }
  HWND make(DWORD Style, const char *Text, int Width = 200, int Height = 100) {
    HWND Edit = CreateWindow("Edit", Text, WS_CHILD | WS_VISIBLE | Style, 10, 10, Width, Height,
                             Parent, reinterpret_cast<HMENU>(5), nullptr, nullptr);
    SetFocus(Edit);
    return Edit;
  }
  static std::string text(HWND Edit) {
    char Buffer[128] = {};
    GetWindowText(Edit, Buffer, sizeof Buffer);
    return Buffer;
  }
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
  EXPECT_FALSE(GetWindowLong(Secret, GWL_STYLE) & ES_PASSWORD);
  EXPECT_EQ(text(Secret), "hunter2");
  SendMessage(Secret, EM_SETPASSWORDCHAR, '#', 0);
  EXPECT_TRUE(GetWindowLong(Secret, GWL_STYLE) & ES_PASSWORD);
  EXPECT_EQ(SendMessage(Secret, EM_GETPASSWORDCHAR, 0, 0), '#');
  SetWindowText(Secret, "\xC3\xA9t\xC3\xA9");
  char Short[5] = {};
  EXPECT_EQ(GetWindowText(Secret, Short, sizeof Short), 3) << "never a character cut in two";
  EXPECT_STREQ(Short, "\xC3\xA9t");

  HWND Notes = make(ES_MULTILINE | ES_PASSWORD, "plain");
  EXPECT_EQ(SendMessage(Notes, EM_GETPASSWORDCHAR, 0, 0), 0) << "a multi-line field is never masked";
}

TEST_F(EditTest, AMultiLineCaretMovesByTheLinesShown) {
  HWND Edit = make(ES_MULTILINE | ES_AUTOHSCROLL, "first line\r\nsecond\r\nthe third line");
  SendMessage(Edit, EM_SETSEL, 3, 3);
  ASSERT_TRUE(ui::pressKey(VK_DOWN));
  const DWORD OnSecond = caret(Edit);
  EXPECT_GE(OnSecond, 13u);
  EXPECT_LE(OnSecond, 16u) << "below the same x";
  ASSERT_TRUE(ui::pressKey(VK_DOWN));
  ASSERT_TRUE(ui::pressKey(VK_UP));
  ASSERT_TRUE(ui::pressKey(VK_UP));
  EXPECT_EQ(caret(Edit), 3u) << "the x is kept across a shorter line";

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
  const DWORD End = caret(Edit);
  EXPECT_GT(End, 0u);
  EXPECT_LT(End, 22u) << "the first line ends before the text does";
  ASSERT_TRUE(ui::pressKey(VK_DOWN));
  ASSERT_TRUE(ui::pressKey(VK_HOME));
  EXPECT_EQ(caret(Edit), End + 1) << "the next line starts after the space";
}
