// Icons, cursors, bitmaps and accelerator tables from a module's resources
// (tests/scripted/u_res.tvrc), and tables made in memory.
#include "support/fixture.h"
#include "tools/testing/ui/input.h" // the modifier names

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

namespace ui = tavisk::testing::ui;

class ResourceLoadTest : public ::testing::Test {
protected:
  HMODULE Module = nullptr;
  void SetUp() override {
    tavisk::user::test::testRoot();
    Module = LoadLibrary("Z:" USER_HELPER_DIR "/u_res.dll");
    ASSERT_NE(Module, nullptr) << GetLastError();
  }
  void TearDown() override { FreeLibrary(Module); }
};

// Filled by the window procedure, which has no access to the test's locals; press empties it
// before each key.
std::vector<MSG> Commands;
LRESULT CALLBACK commandProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == WM_COMMAND || Message == WM_SYSCOMMAND) {
    Commands.push_back(MSG{W, Message, Wp, Lp, 0, {}});
    return 0; // a close asked by a key stays a record here
  }
  return DefWindowProc(W, Message, Wp, Lp);
}

} // namespace

TEST_F(ResourceLoadTest, IconsCursorsAndBitmapsComeFromTheModule) {
  HICON Icon = LoadIcon(Module, MAKEINTRESOURCE(10));
  ASSERT_NE(Icon, nullptr) << GetLastError();
  // "#10" is the string spelling of integer id 10, so both forms must find the same resource.
  EXPECT_EQ(LoadIcon(Module, "#10"), Icon) << "one handle per module and id";
  SIZE Size{};
  POINT Hot{};
  ASSERT_TRUE(GetIconGeometry(Icon, &Size, &Hot));
  EXPECT_EQ(Size.cx, 16);
  EXPECT_EQ(Hot.x, 8) << "an icon's hot spot is its centre";
  EXPECT_TRUE(DestroyIcon(Icon));
  // Both outputs may be null; the call then merely tells whether the handle is still good.
  EXPECT_TRUE(GetIconGeometry(Icon, nullptr, nullptr)) << "a loaded icon outlives DestroyIcon";

  HCURSOR Cursor = static_cast<HCURSOR>(LoadImage(Module, MAKEINTRESOURCE(11), IMAGE_CURSOR, 0, 0, 0));
  ASSERT_NE(Cursor, nullptr);
  EXPECT_EQ(Cursor, LoadCursor(Module, MAKEINTRESOURCE(11)));
  ASSERT_TRUE(GetIconGeometry(Cursor, &Size, &Hot));
  // Unlike an icon, a cursor has a hot spot of its own, here (1, 2).
  EXPECT_EQ(Hot.x, 1);
  EXPECT_EQ(Hot.y, 2);

  HBITMAP Strip = LoadBitmap(Module, MAKEINTRESOURCE(12));
  ASSERT_NE(Strip, nullptr);
  BITMAP Info{};
  ASSERT_EQ(GetObject(Strip, sizeof Info, &Info), static_cast<int>(sizeof Info));
  EXPECT_EQ(Info.bmWidth, 48);
  EXPECT_EQ(Info.bmHeight, 16);
  // The strip's third button is (200, 80, 40).
  HDC Dc = CreateCompatibleDC(nullptr);
  HGDIOBJ Old = SelectObject(Dc, Strip);
  // The strip is three 16-pixel squares, so x = 2 * 16 + 8 = 40 and y = 8 hit the middle of the
  // third.
  EXPECT_EQ(GetPixel(Dc, 40, 8), RGB(200, 80, 40));
  // A bitmap still selected into a device context cannot be deleted, so the old one goes back
  // first.
  SelectObject(Dc, Old);
  DeleteDC(Dc);
  DeleteObject(Strip);

  SetLastError(0);
  // Id 12 exists, but as a bitmap. The lookup goes by type and id together, so asking for an icon
  // finds nothing; id 10 below is the reverse case.
  HANDLE NoIcon = LoadIcon(Module, MAKEINTRESOURCE(12));
  EXPECT_EQ(NoIcon, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  SetLastError(0);
  EXPECT_EQ(LoadBitmap(Module, MAKEINTRESOURCE(10)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  SetLastError(0);
  // An integer id cannot name a file, so the call is refused for its arguments before any lookup
  // by name.
  EXPECT_EQ(LoadImage(Module, MAKEINTRESOURCE(10), IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ResourceLoadTest, AcceleratorsTurnKeysIntoCommands) {
  WNDCLASS Class{};
  Class.lpfnWndProc = commandProc;
  Class.lpszClassName = "AcceleratedWindow";
  ASSERT_NE(RegisterClass(&Class), 0);
  HWND Window = CreateWindow("AcceleratedWindow", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                             100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(Window, nullptr);
  SetFocus(Window);
  HACCEL Keys = LoadAccelerators(Module, MAKEINTRESOURCE(20));
  ASSERT_NE(Keys, nullptr) << GetLastError();
  EXPECT_EQ(LoadAccelerators(Module, MAKEINTRESOURCE(20)), Keys);
  // With no destination the call returns the number of entries.
  EXPECT_EQ(CopyAcceleratorTable(Keys, nullptr, 0), 4);

  // Keys as the queue would hold them, through the loop a program runs.
  const auto press = [&](WORD Key, unsigned Modifiers) {
    Commands.clear();
    std::vector<WORD> Held;
    if (Modifiers & ui::Control)
      Held.push_back(VK_CONTROL);
    if (Modifiers & ui::Alt)
      Held.push_back(VK_MENU);
    if (Modifiers & ui::Shift)
      Held.push_back(VK_SHIFT);
    // With Alt held, keys arrive as the WM_SYSKEY messages.
    const UINT Down = (Modifiers & ui::Alt) ? WM_SYSKEYDOWN : WM_KEYDOWN;
    const UINT Up = (Modifiers & ui::Alt) ? WM_SYSKEYUP : WM_KEYUP;
    // The modifiers are posted like any key: the key state follows the messages as they are
    // retrieved, so they must come before the key, and their releases after it, or the next case
    // would start with them held.
    for (WORD H : Held)
      PostMessage(Window, Down, H, 1);
    PostMessage(Window, Down, Key, 1);
    PostMessage(Window, Up, Key, 1);
    for (WORD H : Held)
      PostMessage(Window, Up, H, 1);
    MSG M;
    while (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE)) {
      // A key turned into a command skips the rest, so it is not also typed. Any other goes to
      // TranslateMessage, whose WM_CHAR comes back through this loop, where an entry for a
      // character can match it.
      if (TranslateAccelerator(Window, Keys, &M))
        continue;
      TranslateMessage(&M);
      DispatchMessage(&M);
    }
    return Commands;
  };
  struct Case {
    const char *What;
    WORD Key;
    unsigned Modifiers;
    UINT Message; // 0: none
    WPARAM W;
  };
  // The high word 1 in WM_COMMAND marks an accelerator as the source. VK_F1 + 3 is F4, so the last
  // row is Alt+F4, and its wParam is the bare SC_CLOSE.
  const Case Cases[] = {
      {"Ctrl+O", 'O', ui::Control, WM_COMMAND, MAKEWPARAM(40001, 1)},
      {"O alone is no command", 'O', 0, 0, 0},
      {"Ctrl+Shift+O is another key", 'O', ui::Control | ui::Shift, 0, 0},
      {"F1", VK_F1, 0, WM_COMMAND, MAKEWPARAM(40002, 1)},
      {"a typed character", VK_OEM_PLUS, ui::Shift, WM_COMMAND, MAKEWPARAM(40003, 1)},
      {"a system command", VK_F1 + 3, ui::Alt, WM_SYSCOMMAND, 0xF060},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    std::vector<MSG> Got = press(C.Key, C.Modifiers);
    if (!C.Message) {
      EXPECT_TRUE(Got.empty());
      continue;
    }
    // Exactly one: neither the key's release nor the modifiers may give a second command.
    ASSERT_EQ(Got.size(), 1u);
    EXPECT_EQ(Got[0].message, C.Message);
    EXPECT_EQ(Got[0].wParam, C.W);
  }

  ACCEL Own[] = {{FVIRTKEY, VK_F2, 7}};
  HACCEL Made = CreateAcceleratorTable(Own, 1);
  ASSERT_NE(Made, nullptr);
  ACCEL Copy{};
  EXPECT_EQ(CopyAcceleratorTable(Made, &Copy, 1), 1);
  EXPECT_EQ(Copy.cmd, 7);
  EXPECT_TRUE(DestroyAcceleratorTable(Made));
  // A table made in memory is freed by the first call, so the second finds no such handle.
  EXPECT_FALSE(DestroyAcceleratorTable(Made));
  // A loaded table reports success too, but its four entries can still be read afterwards.
  EXPECT_TRUE(DestroyAcceleratorTable(Keys)) << "a module's table stays";
  EXPECT_EQ(CopyAcceleratorTable(Keys, nullptr, 0), 4);
  DestroyWindow(Window);
}
