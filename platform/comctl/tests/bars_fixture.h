// A parent window for the bar controls' tests: it records the scroll
// messages, commands and notifications its children send, in order, and
// answers the notifications that ask something as the test tells it.
#pragma once

#include "platform/comctl/comctl.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tavisk::comctl::test {

// How the parent answers.
struct Answers {
  bool RefuseDelta = false;             // UDN_DELTAPOS
  std::optional<int> Delta;             // UDN_DELTAPOS: the delta to use instead
  std::string TipText = "from parent";  // TTN_GETDISPINFO
};

class BarsTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A child control of Parent at the given client rectangle.
  HWND child(const char *ClassName, DWORD Style, int X, int Y, int Width, int Height, int Id = 100,
             const char *Text = "");
  // Gives a control the keyboard, as a user clicking into the window would.
  void focus(HWND Control);
  // The records since the last call, oldest first: "hscroll 5 40" (code and
  // position), "vscroll 8 0", "command 7 0" (id and code), "notify 100 -16"
  // (id and code), "deltapos 3 1" (position and delta).
  std::vector<std::string> take();

  HWND Parent = nullptr;

public:
  static Answers Answer;
};

} // namespace tavisk::comctl::test
