// The explorer's diagnostic log: numbered lines, newest last and in view,
// and the oldest going once the list holds more than 10000.
#include "shelfview_texts.h"

#include "shelfview/app/trace_window.h"
#include "shelfview/res/resource_ids.h"

#include <gtest/gtest.h>

namespace shelfview::test {
namespace {

class TraceWindowTest : public ExplorerTexts {};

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
  EXPECT_EQ(First.rfind("[1:", 0), 0u) << First;
  EXPECT_NE(First.find("] first"), std::string::npos) << First;
  for (int I = 2; I <= 10002; ++I)
    Trace.AddLine("line " + std::to_string(I));
  // More than 10000 before a line comes: the first goes.
  EXPECT_EQ(SendMessage(List, LB_GETCOUNT, 0, 0), 10001);
  EXPECT_NE(lineAt(List, 0).find("] line 2"), std::string::npos) << lineAt(List, 0);
  EXPECT_EQ(lineAt(List, 10000).rfind("[10002:", 0), 0u);
  // Scrolled to the new line, as far as the list scrolls.
  EXPECT_GT(SendMessage(List, LB_GETTOPINDEX, 0, 0), 9950);
  Trace.Toggle();
  EXPECT_TRUE(Trace.IsWindowVisible());
  Trace.Toggle();
  EXPECT_FALSE(Trace.IsWindowVisible());
}

} // namespace
} // namespace shelfview::test
