// The explorer's diagnostic log: numbered lines, newest last and in view,
// and the oldest going once the list holds more than 10000.
#include "shelfview_texts.h"

#include "shelfview/app/trace_window.h"
#include "shelfview/res/resource_ids.h"

#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <cstring>

namespace shelfview::test {
namespace {

class TraceWindowTest : public ExplorerTexts {};

// Gives an empty string when the list has no line at Index, since Text then stays as it was set.
// LB_GETTEXT is told no buffer size, so a line read here must fit in 512 bytes with its
// terminator.
std::string lineAt(HWND List, int Index) {
  char Text[512] = "";
  SendMessage(List, LB_GETTEXT, WPARAM(Index), reinterpret_cast<LPARAM>(Text));
  return Text;
}

TEST_F(TraceWindowTest, LinesAreNumberedAndTheOldestGoPastTenThousand) {
  CTraceWindow Trace;
  ASSERT_TRUE(Trace.CreateHidden());
  EXPECT_FALSE(Trace.IsWindowVisible());
  HWND List = ::GetDlgItem(Trace.GetSafeHwnd(), ids::TraceList);
  ASSERT_NE(List, nullptr);
  Trace.AddLine("first");
  const std::string First = lineAt(List, 0);
  // rfind from position 0 can match only at the very start, so this is a prefix test; the text
  // after the colon varies and is left out.
  EXPECT_EQ(First.rfind("[1:", 0), 0u) << First;
  EXPECT_NE(First.find("] first"), std::string::npos) << First;
  for (int I = 2; I <= 10002; ++I)
    Trace.AddLine("line " + std::to_string(I));
  // More than 10000 before a line comes: the first goes.
  EXPECT_EQ(SendMessage(List, LB_GETCOUNT, 0, 0), 10001);
  EXPECT_NE(lineAt(List, 0).find("] line 2"), std::string::npos) << lineAt(List, 0);
  // One line has gone from the front, so a line's number is its index plus 2: index 0 holds 2 and
  // index 10000 holds 10002.
  EXPECT_EQ(lineAt(List, 10000).rfind("[10002:", 0), 0u);
  // Scrolled to the new line, as far as the list scrolls.
  EXPECT_GT(SendMessage(List, LB_GETTOPINDEX, 0, 0), 9950);
  Trace.Toggle();
  EXPECT_TRUE(Trace.IsWindowVisible());
  Trace.Toggle();
  EXPECT_FALSE(Trace.IsWindowVisible());
}

// An empty result means no CF_TEXT data, while a clipboard that can't be opened gives its own
// text, so a comparison tells the two apart. The clipboard owns the handle: the text is copied out
// before the unlock and the handle is not freed.
std::string clipboardText() {
  std::string Text;
  if (!OpenClipboard(nullptr))
    return "(not opened)";
  if (HANDLE Data = GetClipboardData(CF_TEXT)) {
    if (const char *At = static_cast<const char *>(GlobalLock(Data))) {
      Text = At;
      GlobalUnlock(Data);
    }
  }
  CloseClipboard();
  return Text;
}

// A failed ASSERT_TRUE leaves only this helper, not the test that called it.
void putOnClipboard(const std::string &Text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL Memory = GlobalAlloc(GMEM_MOVEABLE, Text.size() + 1);
  std::memcpy(GlobalLock(Memory), Text.c_str(), Text.size() + 1);
  GlobalUnlock(Memory);
  // Once set, the memory belongs to the system, so it is unlocked before this call and not freed
  // after it.
  SetClipboardData(CF_TEXT, Memory);
  CloseClipboard();
}

TEST_F(TraceWindowTest, ClearKeepsTheNumberingAndCopyJoinsTheLinesWithCrLf) {
  CTraceWindow Trace;
  ASSERT_TRUE(Trace.CreateHidden());
  HWND Window = Trace.GetSafeHwnd();
  HWND List = ::GetDlgItem(Window, ids::TraceList);
  // An empty list leaves the clipboard as it was.
  putOnClipboard("kept");
  // SendMessage returns after the window has handled the click, so the clipboard can be read at
  // once.
  SendMessage(Window, WM_COMMAND, MAKEWPARAM(ids::TraceCopy, BN_CLICKED), LPARAM(::GetDlgItem(Window, ids::TraceCopy)));
  EXPECT_EQ(clipboardText(), "kept");
  Trace.AddLine("one");
  Trace.AddLine("two");
  SendMessage(Window, WM_COMMAND, MAKEWPARAM(ids::TraceClear, BN_CLICKED), LPARAM(::GetDlgItem(Window, ids::TraceClear)));
  EXPECT_EQ(SendMessage(List, LB_GETCOUNT, 0, 0), 0);
  Trace.AddLine("three");
  Trace.AddLine("four");
  // "one" and "two" took numbers 1 and 2 before the clear, so "three" gets 3 though it stands at
  // index 0.
  EXPECT_EQ(lineAt(List, 0).rfind("[3:", 0), 0u) << lineAt(List, 0);
  SendMessage(Window, WM_COMMAND, MAKEWPARAM(ids::TraceCopy, BN_CLICKED), LPARAM(::GetDlgItem(Window, ids::TraceCopy)));
  EXPECT_EQ(clipboardText(), lineAt(List, 0) + "\r\n" + lineAt(List, 1) + "\r\n");
  // Esc hides; the toggle shows it again with its lines.
  Trace.Toggle();
  ASSERT_TRUE(Trace.IsWindowVisible());
  // IDCANCEL is the command a dialog gets for Esc.
  SendMessage(Window, WM_COMMAND, IDCANCEL, 0);
  EXPECT_FALSE(Trace.IsWindowVisible());
  EXPECT_TRUE(IsWindow(Window));
  Trace.Toggle();
  EXPECT_TRUE(Trace.IsWindowVisible());
  EXPECT_EQ(SendMessage(List, LB_GETCOUNT, 0, 0), 2);
}

TEST_F(TraceWindowTest, RendersAsItsGolden) {
  CTraceWindow Trace;
  ASSERT_TRUE(Trace.CreateHidden());
  for (const char *Text : {"UpdateIconView(12)", "RebuildIndex : 340", "UpdateIconView(3)"})
    Trace.AddLine(Text);
  Trace.ShowWindow(SW_SHOW);
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Trace.GetSafeHwnd());
  ASSERT_TRUE(Shot);
  // The tick counts differ from run to run: the list's text is masked.
  RECT ListRect{};
  // GetWindowRect answers in screen coordinates; mapping both corners makes the mask relative to
  // the trace window.
  HWND List = ::GetDlgItem(Trace.GetSafeHwnd(), ids::TraceList);
  ::GetWindowRect(List, &ListRect);
  ::MapWindowPoints(nullptr, Trace.GetSafeHwnd(), reinterpret_cast<POINT *>(&ListRect), 2);
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, SHELFVIEW_GOLDEN_DIR "/trace_window.png", {8, 40}, {ListRect}));
}

} // namespace
} // namespace shelfview::test
