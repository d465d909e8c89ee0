// What the list view's tests share: a parent window that records every
// notification it gets (and answers as a test tells it), and helpers that
// fill a list.
#pragma once

#include "platform/comctl/comctl.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace comctl_test {

struct Notice {
  UINT Code = 0;
  int Item = -1;
  int SubItem = 0;
  UINT NewState = 0, OldState = 0;
  std::string Text; // label edits: the text offered ("<null>" when none)
  HWND From = nullptr;
};

// The parent's answers; each sees the notice as it arrived.
struct Answers {
  std::function<LRESULT(NMHDR *)> Any; // asked first; a non-empty answer wins
  std::function<void(NMLVDISPINFO *)> DisplayInfo;
};

class ParentTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A child list view of Parent, 300 x 200 at (10, 10), id 40.
  HWND makeList(DWORD Style, int Width = 300, int Height = 200);
  // Columns "Name" (120 wide) and "Size" (80 wide) in report view.
  void addColumns(HWND List);
  // Items "Item 0".. with lParam 1000 + i and sub-item 1 "i * 7".
  void addItems(HWND List, int Count);
  static std::string text(HWND List, int Index, int SubItem = 0);
  static UINT state(HWND List, int Index, UINT Mask = 0xFFFF);
  // The notices of one code (or of every code) since the last clear.
  std::vector<Notice> notices(UINT Code) const;

  HWND Parent = nullptr;

public:
  // Shared with the parent's window procedure.
  static std::vector<Notice> Log;
  static Answers Answer;
};

} // namespace comctl_test
