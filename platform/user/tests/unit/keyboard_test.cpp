// Key state from the key messages a thread takes, TranslateMessage on the
// US layout with Shift, Caps Lock and Ctrl, and the keyboard focus.
#include "support/fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Posts key messages to one window, runs the usual loop over them and compares the characters, key
// state and focus changes that result. keyProc gathers WM_CHAR in Typed and focus messages in
// FocusLog, and SetUp clears both once the window exists. The key state belongs to the thread and
// not to the window, so tests that press Shift or turn Caps Lock on have to undo it before they
// end.
std::string Typed;
std::vector<std::string> FocusLog;

LRESULT CALLBACK keyProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  switch (Message) {
  case WM_CHAR:
    Typed += static_cast<char>(Wp);
    return 0;
  case WM_SETFOCUS:
    FocusLog.push_back("set");
    return 0;
  case WM_KILLFOCUS:
    FocusLog.push_back("kill");
    return 0;
  default:
    return DefWindowProc(W, Message, Wp, Lp);
  }
}

class KeyboardTest : public ::testing::Test {
protected:
  void SetUp() override {
    static bool Registered = false;
    if (!Registered) {
      WNDCLASS Class{};
      Class.lpfnWndProc = keyProc;
      Class.lpszClassName = "KeyWindow";
      ASSERT_NE(RegisterClass(&Class), 0);
      Registered = true;
    }
    W = CreateWindow("KeyWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(W);
    Typed.clear();
    FocusLog.clear();
  }
  void TearDown() override { DestroyWindow(W); }
  // Posts key presses (positive: down, negative: up) and runs the usual
  // loop over them.
  void keys(const std::vector<int> &Presses) {
    // Virtual-key codes are positive, which leaves the sign free to mark a release. Everything is
    // posted before the loop starts, so the state has to change as messages are taken, not as they
    // are posted.
    for (int P : Presses)
      PostMessage(W, P > 0 ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(P > 0 ? P : -P), 1);
    MSG Msg;
    while (PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&Msg);
      DispatchMessage(&Msg);
    }
  }
  HWND W = nullptr;
};

TEST_F(KeyboardTest, TranslateMessageFollowsShiftCapsLockAndCtrl) {
  struct Case {
    const char *What;
    std::vector<int> Presses;
    const char *Typed;
  };
  const int Shift = VK_SHIFT, Caps = VK_CAPITAL, Ctrl = VK_CONTROL;
  // The Caps Lock cases press it a second time at the end, because nothing resets the state
  // between cases and the next one expects it off.
  const Case Cases[] = {
      {"letter", {'A', -'A'}, "a"},
      {"shifted letter", {Shift, 'A', -'A', -Shift}, "A"},
      {"caps lock letter", {Caps, -Caps, 'A', -'A', Caps, -Caps}, "A"},
      {"caps lock and shift", {Caps, -Caps, Shift, 'A', -'A', -Shift, Caps, -Caps}, "a"},
      {"caps lock leaves digits", {Caps, -Caps, '1', -'1', Caps, -Caps}, "1"},
      {"shifted digits", {Shift, '1', '2', '0', -Shift}, "!@)"},
      {"punctuation", {VK_OEM_2, Shift, VK_OEM_2, VK_OEM_1, -Shift}, "/?:"},
      {"left shift counts as shift", {VK_LSHIFT, 'Q', -VK_LSHIFT, 'Q'}, "Qq"},
      {"control letter", {Ctrl, 'C', -'C', -Ctrl}, "\x03"},
      {"keys without characters", {VK_LEFT, VK_F1, VK_RETURN, VK_SPACE}, "\r "},
      {"held key repeats", {'B', 'B', 'B', -'B'}, "bbb"},
  };
  for (const Case &C : Cases) {
    Typed.clear();
    keys(C.Presses);
    EXPECT_EQ(Typed, C.Typed) << C.What;
  }
}

TEST_F(KeyboardTest, KeyStateFollowsTakenMessagesAndCapsLockToggles) {
  keys({VK_SHIFT});
  // The top bit of the result means held, which makes the SHORT negative. The lowest bit, tested
  // below, is the toggle.
  EXPECT_TRUE(GetKeyState(VK_SHIFT) < 0);
  keys({-VK_SHIFT});
  EXPECT_FALSE(GetKeyState(VK_SHIFT) < 0);
  keys({VK_CAPITAL, -VK_CAPITAL});
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
  // Caps Lock is on here. The two presses without a release between them count as one, taking the
  // toggle from 1 to 0; counted separately they would leave it at 1.
  keys({VK_CAPITAL, VK_CAPITAL, -VK_CAPITAL}); // a held key toggles once
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
  BYTE State[256];
  ASSERT_TRUE(GetKeyboardState(State));
  EXPECT_EQ(State[VK_CAPITAL], 0);
  // A key message only looked at does not change the state.
  PostMessage(W, WM_KEYDOWN, VK_SHIFT, 1);
  MSG Msg;
  ASSERT_TRUE(PeekMessage(&Msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_FALSE(GetKeyState(VK_SHIFT) < 0);
  // The Shift press only looked at above is still queued. This takes it and then its release,
  // leaving Shift up and the queue empty.
  keys({-VK_SHIFT});
}

TEST_F(KeyboardTest, FocusMovesWithItsMessagesAndLeavesAGoneWindow) {
  HWND Other = CreateWindow("KeyWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                            nullptr);
  EXPECT_EQ(SetFocus(W), nullptr);
  EXPECT_EQ(GetFocus(), W);
  EXPECT_EQ(SetFocus(Other), W);
  // Both windows share keyProc and this log: W gains the focus, W loses it, Other gains it.
  EXPECT_EQ(FocusLog, (std::vector<std::string>{"set", "kill", "set"}));
  DestroyWindow(Other);
  EXPECT_EQ(GetFocus(), nullptr);
}

} // namespace
