/*
 * Runs the parent window that control tests send their messages to. parentProc turns what it
 * receives into text lines in Records, and take hands them over and empties the list. Records and
 * Answer are static because a window procedure has no fixture object to reach, so SetUp resets
 * both before it creates the window.
 */
#include "bars_fixture.h"

#include "tools/testing/ui/input.h"

namespace tavisk::comctl::test {

Answers BarsTest::Answer;

namespace {

std::vector<std::string> Records;

void record(const std::string &What, long long A, long long B) {
  Records.push_back(What + " " + std::to_string(A) + " " + std::to_string(B));
}

LRESULT CALLBACK parentProc(HWND W, UINT Message, WPARAM Wp, LPARAM L) {
  switch (Message) {
  case WM_HSCROLL:
  case WM_VSCROLL:
    // The position is read as signed 16 bits, so one above 32767 would be recorded as negative.
    record(Message == WM_HSCROLL ? "hscroll" : "vscroll", LOWORD(Wp), static_cast<short>(HIWORD(Wp)));
    return 0;
  case WM_COMMAND: {
    // The buddy edits' own notifications are not what these tests watch.
    char Class[32] = "";
    GetClassName(reinterpret_cast<HWND>(L), Class, sizeof Class);
    if (std::string(Class) == "Edit")
      return 0;
    record("command", LOWORD(Wp), HIWORD(Wp));
    return 0;
  }
  case WM_NOTIFY: {
    auto *Header = reinterpret_cast<NMHDR *>(L);
    if (Header->code == UDN_DELTAPOS) {
      auto *Change = reinterpret_cast<NMUPDOWN *>(L);
      // Recorded before the answer is applied, so the line shows the delta the control proposed,
      // not the one the test substitutes.
      record("deltapos", Change->iPos, Change->iDelta);
      if (BarsTest::Answer.Delta)
        Change->iDelta = *BarsTest::Answer.Delta;
      return BarsTest::Answer.RefuseDelta ? 1 : 0;
    }
    if (Header->code == TTN_GETDISPINFO) {
      auto *Info = reinterpret_cast<NMTTDISPINFO *>(L);
      // Longer texts are cut to the buffer inside the notification, which lpszText then points at,
      // so no string has to outlive the call.
      snprintf(Info->szText, sizeof Info->szText, "%s", BarsTest::Answer.TipText.c_str());
      Info->lpszText = Info->szText;
    }
    // Notification codes are negative numbers held in an unsigned field; the cast records -16
    // instead of a value above four billion.
    record("notify", static_cast<long long>(Header->idFrom), static_cast<int>(Header->code));
    return 0;
  }
  default:
    return DefWindowProc(W, Message, Wp, L);
  }
}

} // namespace

void BarsTest::SetUp() {
  Answer = Answers{};
  Records.clear();
  InitCommonControls();
  INITCOMMONCONTROLSEX Init{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES | ICC_DATE_CLASSES};
  ASSERT_TRUE(InitCommonControlsEx(&Init));
  WNDCLASS Class{};
  Class.lpfnWndProc = parentProc;
  Class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  Class.lpszClassName = "BarsTestParent";
  // The result is ignored: from the second test in a process on, the class already exists and
  // creating the window still works.
  RegisterClass(&Class);
  Parent = CreateWindowEx(0, "BarsTestParent", "Bars", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 420,
                          300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(Parent, nullptr);
  SetForegroundWindow(Parent);
  // Lets activation and first painting finish before the test begins.
  tavisk::testing::ui::pumpMessages();
}

void BarsTest::TearDown() {
  // Takes the child controls with it. Parent is null if SetUp stopped early.
  if (Parent)
    DestroyWindow(Parent);
}

HWND BarsTest::child(const char *ClassName, DWORD Style, int X, int Y, int Width, int Height, int Id,
                     const char *Text) {
  HWND C = CreateWindowEx(0, ClassName, Text, WS_CHILD | WS_VISIBLE | Style, X, Y, Width, Height, Parent,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), nullptr, nullptr);
  EXPECT_NE(C, nullptr) << ClassName;
  return C;
}

void BarsTest::focus(HWND Control) {
  SetForegroundWindow(Parent);
  SetFocus(Control);
  tavisk::testing::ui::pumpMessages();
}

std::vector<std::string> BarsTest::take() {
  std::vector<std::string> Out;
  Out.swap(Records);
  return Out;
}

} // namespace tavisk::comctl::test
