// The display seam: a backend hears of top-level windows shown, moved,
// repainted and hidden, and feeds host input to the router.
#include "support/fixture.h"

#include "platform/gdi/gdi.h"
#include "platform/user/display.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class Recorder : public tavisk::ui::DisplayBackend {
public:
  void windowShown(HWND, const RECT &R) override { log("shown", R); }
  void windowMoved(HWND, const RECT &R) override { log("moved", R); }
  void windowRepainted(HWND, const RECT &R) override { log("painted", R); }
  void windowHidden(HWND) override { Events.push_back("hidden"); }
  std::vector<std::string> Events;

private:
  void log(const char *What, const RECT &R) {
    Events.push_back(std::string(What) + " " + std::to_string(R.left) + "," + std::to_string(R.top) +
                     "," + std::to_string(R.right) + "," + std::to_string(R.bottom));
  }
};

std::string Typed;

LRESULT CALLBACK displayProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == WM_CHAR) {
    Typed += static_cast<char>(Wp);
    return 0;
  }
  return DefWindowProc(W, Message, Wp, Lp);
}

TEST(DisplayTest, ABackendFollowsTopLevelWindowsAndFeedsInput) {
  WNDCLASS Class{};
  Class.lpfnWndProc = displayProc;
  Class.lpszClassName = "DisplayWindow";
  ASSERT_NE(RegisterClass(&Class), 0);
  Recorder R;
  EXPECT_EQ(tavisk::ui::setDisplayBackend(&R), &tavisk::ui::nullDisplay());
  HWND W = CreateWindow("DisplayWindow", "", WS_POPUP, 10, 20, 50, 40, nullptr, nullptr, nullptr,
                        nullptr);
  HWND Child = CreateWindow("DisplayWindow", "", WS_CHILD | WS_VISIBLE, 5, 5, 10, 10, W, nullptr,
                            nullptr, nullptr);
  ASSERT_TRUE(W && Child);
  ShowWindow(W, SW_SHOW);
  UpdateWindow(W);
  MoveWindow(Child, 6, 6, 10, 10, TRUE); // a child's move is no top-level move
  MoveWindow(W, 30, 40, 50, 40, TRUE);
  ShowWindow(W, SW_HIDE);
  // The frame and the client area paint one after the other.
  const std::vector<std::string> Expected = {"shown 10,20,60,60", "painted 0,0,50,40",
                                             "painted 0,0,50,40", "moved 30,40,80,80", "hidden"};
  EXPECT_EQ(R.Events, Expected);

  // Host input reaches the focus window of the foreground window.
  ShowWindow(W, SW_SHOW);
  SetForegroundWindow(W);
  SetFocus(Child);
  INPUT Key{};
  Key.type = INPUT_KEYBOARD;
  Key.ki.wVk = 'Z';
  tavisk::ui::feedInput(Key);
  MSG Msg;
  while (PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&Msg);
    DispatchMessage(&Msg);
  }
  EXPECT_EQ(Typed, "z");
  R.Events.clear();
  DestroyWindow(W);
  EXPECT_EQ(R.Events, std::vector<std::string>{"hidden"});
  EXPECT_EQ(tavisk::ui::setDisplayBackend(nullptr), &R);
}

} // namespace
