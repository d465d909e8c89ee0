// Menus: the item calls, menus from scripts, the menu bar in the frame,
// the messages of a shown menu in their order, popup menus, the system
// menu and accelerators of disabled items (tests/scripted/u_res.tvrc).
#include "support/fixture.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/input.h"

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace ui = tavisk::testing::ui;
namespace uit = tavisk::user::testing;

// Builds menus by calls and from a resource module, opens them by script, driver, mouse and keys,
// and checks the messages their window hears. frameProc logs each menu message as a line made by
// describe(), and take() hands the lines over and empties the log, so a check sees what came since
// the last take. An open menu runs its own message loop, so a choice or a driver is queued before
// the call or key that opens it. Posted commands reach the log only when messages are pumped.
constexpr UINT IDR_FRAME = 30;
// These have to agree with the script in the resource module. Expected lines such as "command
// 40010/0" spell the numbers out, so a changed id has to be changed there as well.
constexpr UINT ID_OPEN = 40001, ID_SAVE = 40010, ID_ONE = 40011, ID_TWO = 40012,
               ID_EXIT = 40013, ID_BIG = 40014, ID_SMALL = 40015, ID_ABOUT = 40016;

// What the frame heard of its menus, one line a message.
std::vector<std::string> Heard;
// Enables Save when the File popup opens, as an update handler would.
bool EnableSaveOnInit = false;

// Answers an empty string for a message the tests do not follow, which frameProc takes as nothing
// to log.
std::string describe(UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
  case WM_ENTERMENULOOP: return "enter " + std::to_string(W);
  case WM_EXITMENULOOP: return "exit " + std::to_string(W);
  case WM_INITMENU: return "init";
  case WM_INITMENUPOPUP:
    return "popup " + std::to_string(LOWORD(L)) + (HIWORD(L) ? " system" : "");
  case WM_UNINITMENUPOPUP: return "unpopup";
  case WM_MENUSELECT:
    // Flags of 0xFFFF with no menu announce that the menu closed. The test has to come first,
    // since 0xFFFF also contains MF_POPUP and would otherwise read as a selected popup.
    if (HIWORD(W) == 0xFFFF && !L)
      return "select closed";
    // For an item that opens a popup the low word is its position, not an id, so File on the bar
    // gives "select 0 popup".
    return "select " + std::to_string(LOWORD(W)) + ((HIWORD(W) & MF_POPUP) ? " popup" : "");
  // The second number tells the source: 0 for a menu choice, 1 for an accelerator.
  case WM_COMMAND: return "command " + std::to_string(LOWORD(W)) + "/" + std::to_string(HIWORD(W));
  // The system uses the low four bits of a system command itself, so they are masked off before
  // the value is compared with SC_ constants.
  case WM_SYSCOMMAND: return "syscommand " + std::to_string(W & 0xFFF0);
  default: return "";
  }
}

// The line is logged before anything is handled, so messages that the default handling sends in
// turn come after it in the log. All messages go on to DefWindowProc, whatever was logged.
LRESULT CALLBACK frameProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  std::string Line = describe(Message, W, L);
  if (!Line.empty())
    Heard.push_back(Line);
  // WM_INITMENUPOPUP carries the popup's handle in W. It arrives before the popup's items are
  // used, so Save is already enabled when the choice is made.
  if (Message == WM_INITMENUPOPUP && EnableSaveOnInit)
    EnableMenuItem(reinterpret_cast<HMENU>(W), ID_SAVE, MF_BYCOMMAND | MF_ENABLED);
  return DefWindowProc(Window, Message, W, L);
}

class MenuTest : public ::testing::Test {
protected:
  HMODULE Module = nullptr;
  HWND Frame = nullptr;
  void SetUp() override {
    tavisk::user::test::testRoot();
    Module = LoadLibrary("Z:" USER_HELPER_DIR "/u_res.dll");
    ASSERT_NE(Module, nullptr) << GetLastError();
    WNDCLASS Class{};
    Class.lpfnWndProc = frameProc;
    Class.lpszClassName = "MenuFrame";
    Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClass(&Class);
    Frame = CreateWindow("MenuFrame", "Menus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 320, 200,
                         nullptr, LoadMenu(Module, MAKEINTRESOURCE(IDR_FRAME)), nullptr, nullptr);
    ASSERT_NE(Frame, nullptr);
    SetForegroundWindow(Frame);
    SetFocus(Frame);
    // Delivers what creating and activating the window left in the queue, so that the clear below
    // gives the test an empty log.
    ui::pumpMessages();
    Heard.clear();
    EnableSaveOnInit = false;
  }
  void TearDown() override {
    // Some tests close or destroy the frame themselves. The module is freed only after the window
    // is gone.
    if (IsWindow(Frame))
      DestroyWindow(Frame);
    FreeLibrary(Module);
  }
  std::vector<std::string> take() { return std::exchange(Heard, {}); }
};

// The buffer starts as "?" so that one left untouched cannot pass for an item with empty text.
std::string text(HMENU Menu, UINT Item, UINT Flags) {
  char Buffer[64] = "?";
  GetMenuString(Menu, Item, Buffer, sizeof Buffer, Flags);
  return Buffer;
}

} // namespace

TEST(MenuItems, ItemCallsBuildChangeAndTakeApartMenus) {
  HMENU Bar = CreateMenu(), File = CreatePopupMenu(), Sub = CreatePopupMenu();
  ASSERT_TRUE(Bar && File && Sub);
  EXPECT_TRUE(AppendMenu(Sub, MF_STRING, 11, "Eleven"));
  EXPECT_TRUE(AppendMenu(File, MF_STRING, 1, "&One\tCtrl+1"));
  EXPECT_TRUE(AppendMenu(File, MF_SEPARATOR, 0, nullptr));
  EXPECT_TRUE(AppendMenu(File, MF_POPUP, reinterpret_cast<UINT_PTR>(Sub), "&More"));
  // File holds item 1, the separator and More. This goes to position 1, giving 1, 2, separator,
  // More; the next insert names item 1 by its id and lands ahead of it.
  EXPECT_TRUE(InsertMenu(File, 1, MF_BYPOSITION | MF_STRING | MF_GRAYED, 2, "Two"));
  EXPECT_TRUE(InsertMenu(File, 1, MF_BYCOMMAND | MF_STRING, 3, "Three")) << "before item 1";
  EXPECT_TRUE(AppendMenu(Bar, MF_POPUP, reinterpret_cast<UINT_PTR>(File), "&File"));
  EXPECT_FALSE(AppendMenu(Bar, MF_POPUP, 0x1234, "Bad"));

  ASSERT_EQ(GetMenuItemCount(File), 5);
  // The order after both inserts is 3, 1, 2, separator, More. A separator made with id 0 answers
  // 0, and an item that opens a submenu answers -1.
  const UINT Ids[] = {3, 1, 2, 0, static_cast<UINT>(-1)};
  for (int I = 0; I < 5; ++I)
    EXPECT_EQ(GetMenuItemID(File, I), Ids[I]) << I;
  EXPECT_EQ(GetSubMenu(Bar, 0), File);
  EXPECT_EQ(GetSubMenu(File, 4), Sub);
  EXPECT_EQ(text(Bar, 1, MF_BYCOMMAND), "&One\tCtrl+1") << "found through the submenu";
  // Without a buffer the call answers the length of the text, 6 for "Eleven".
  EXPECT_EQ(GetMenuString(File, 11, nullptr, 0, MF_BYCOMMAND), 6);
  char Short[4];
  // Four bytes hold three characters and the terminator, and the answer counts only the
  // characters.
  EXPECT_EQ(GetMenuString(File, 11, Short, sizeof Short, MF_BYCOMMAND), 3);
  EXPECT_STREQ(Short, "Ele");

  // State calls answer the previous state; -1 for no item.
  EXPECT_EQ(EnableMenuItem(Bar, 2, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  // Also puts the gray state back, which the GetMenuState check on item 2 below relies on.
  EXPECT_EQ(EnableMenuItem(Bar, 2, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(Bar, 99, MF_BYCOMMAND | MF_GRAYED), -1);
  EXPECT_EQ(CheckMenuItem(File, 0, MF_BYPOSITION | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(CheckMenuItem(File, 0, MF_BYPOSITION | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  EXPECT_EQ(GetMenuState(File, 2, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
  // The submenu holds one item, Eleven, hence the 1 in the high byte.
  EXPECT_EQ(GetMenuState(File, 4, MF_BYPOSITION), (1u << 8) | MF_POPUP) << "count in the high byte";
  EXPECT_EQ(GetMenuState(File, 77, MF_BYCOMMAND), static_cast<UINT>(-1));

  EXPECT_TRUE(CheckMenuRadioItem(File, 1, 3, 1, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuState(File, 1, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED | MFT_RADIOCHECK));
  // Moving the mark to item 3 has to clear it from item 1, as the range 1 to 3 is one group.
  EXPECT_TRUE(CheckMenuRadioItem(File, 1, 3, 3, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuState(File, 1, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_FALSE(CheckMenuRadioItem(File, 1, 3, 5, MF_BYCOMMAND)) << "outside the range";

  MENUITEMINFO Info{};
  Info.cbSize = sizeof Info;
  // The mask names the fields that are taken from the structure. The id is among them, so item 3
  // at position 0 becomes item 33, and the read below finds it by that id.
  Info.fMask = MIIM_STRING | MIIM_ID | MIIM_STATE | MIIM_DATA;
  Info.dwTypeData = const_cast<char *>("Renamed");
  Info.wID = 33;
  Info.fState = MFS_CHECKED;
  Info.dwItemData = 0xABCD;
  EXPECT_TRUE(SetMenuItemInfo(File, 0, TRUE, &Info));
  char Buffer[32];
  MENUITEMINFO Read{};
  Read.cbSize = sizeof Read;
  Read.fMask = MIIM_STRING | MIIM_ID | MIIM_STATE | MIIM_DATA | MIIM_SUBMENU;
  Read.dwTypeData = Buffer;
  // On the way in this is the room in the buffer, 32; on return it is the length of the text, 7
  // without the terminator.
  Read.cch = sizeof Buffer;
  EXPECT_TRUE(GetMenuItemInfo(File, 33, FALSE, &Read));
  EXPECT_STREQ(Buffer, "Renamed");
  EXPECT_EQ(Read.cch, 7u);
  EXPECT_EQ(Read.wID, 33u);
  EXPECT_EQ(Read.fState, static_cast<UINT>(MFS_CHECKED));
  EXPECT_EQ(Read.dwItemData, 0xABCDu);
  EXPECT_EQ(Read.hSubMenu, nullptr);

  // Modify replaces the item; a submenu it held is destroyed.
  EXPECT_TRUE(ModifyMenu(File, 4, MF_BYPOSITION | MF_STRING, 44, "Flat"));
  EXPECT_FALSE(IsMenu(Sub));
  EXPECT_EQ(GetMenuItemID(File, 4), 44u);

  // Remove keeps a submenu for the caller, Delete destroys it.
  HMENU Kept = CreatePopupMenu();
  AppendMenu(Bar, MF_POPUP, reinterpret_cast<UINT_PTR>(Kept), "Kept");
  EXPECT_TRUE(RemoveMenu(Bar, 1, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(Kept));
  // Kept is still valid after RemoveMenu, so the same handle can be attached again to try
  // DeleteMenu on it.
  AppendMenu(Bar, MF_POPUP, reinterpret_cast<UINT_PTR>(Kept), "Kept");
  EXPECT_TRUE(DeleteMenu(Bar, 1, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(Kept));
  // Item 44 sits in File and not on the bar, so the delete by id searches the submenus too and
  // takes File from five items to four.
  EXPECT_TRUE(DeleteMenu(Bar, 44, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(File), 4);
  EXPECT_FALSE(DeleteMenu(Bar, 44, MF_BYCOMMAND));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MENU_ITEM_NOT_FOUND));

  // Destroying the bar takes its popups along; a destroyed menu is no menu.
  EXPECT_TRUE(DestroyMenu(Bar));
  EXPECT_FALSE(IsMenu(File));
  EXPECT_EQ(GetMenuItemCount(Bar), -1);
  EXPECT_FALSE(DestroyMenu(Bar));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
}

TEST_F(MenuTest, ScriptMenusLoadWithTheirStructureAndStates) {
  HMENU Bar = GetMenu(Frame);
  ASSERT_NE(Bar, nullptr);
  ASSERT_EQ(GetMenuItemCount(Bar), 3);
  EXPECT_EQ(text(Bar, 0, MF_BYPOSITION), "&File");
  MENUITEMINFO Help{};
  Help.cbSize = sizeof Help;
  Help.fMask = MIIM_FTYPE;
  ASSERT_TRUE(GetMenuItemInfo(Bar, 2, TRUE, &Help));
  // Help asked only for the type, so this is the one field of the structure that can be read here.
  EXPECT_TRUE(Help.fType & MFT_RIGHTJUSTIFY);
  HMENU File = GetSubMenu(Bar, 0);
  ASSERT_EQ(GetMenuItemCount(File), 5);
  EXPECT_TRUE(GetMenuState(File, 2, MF_BYPOSITION) & MF_SEPARATOR);
  // The comparison is with the whole state, so Save must be grayed and carry no other flag.
  EXPECT_EQ(GetMenuState(Bar, ID_SAVE, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(Bar, ID_BIG, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED | MFT_RADIOCHECK));
  EXPECT_EQ(text(GetSubMenu(File, 3), 1, MF_BYPOSITION), "&Two");
  EXPECT_EQ(GetMenuItemID(File, 4), ID_EXIT);

  EXPECT_EQ(LoadMenu(Module, MAKEINTRESOURCE(999)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(MenuTest, TheBarTakesALineOfTheFrameAndGoesWithTheWindow) {
  RECT Window, Client;
  GetWindowRect(Frame, &Window);
  GetClientRect(Frame, &Client);
  // Works backwards from the client size: with the menu flag set, the adjusted rectangle must come
  // out as large as the real window.
  RECT Adjusted{0, 0, Client.right, Client.bottom};
  AdjustWindowRect(&Adjusted, WS_OVERLAPPEDWINDOW, TRUE);
  EXPECT_EQ(Adjusted.right - Adjusted.left, Window.right - Window.left);
  EXPECT_EQ(Adjusted.bottom - Adjusted.top, Window.bottom - Window.top) << "the bar counts";

  // The bar is the menu's part of the frame for the mouse.
  POINT OnBar{Window.left + 20, Window.top + 4 + 19 + 5};
  // The point is 28 pixels below the window's top: 4 of frame, 19 of caption and 5 into the bar.
  EXPECT_EQ(SendMessage(Frame, WM_NCHITTEST, 0, MAKELPARAM(OnBar.x, OnBar.y)), HTMENU);

  HMENU Bar = GetMenu(Frame);
  EXPECT_TRUE(SetMenu(Frame, nullptr));
  RECT Without;
  GetClientRect(Frame, &Without);
  EXPECT_EQ(Without.bottom, Client.bottom + 19) << "the line comes back to the client area";
  EXPECT_TRUE(IsMenu(Bar)) << "SetMenu does not destroy the menu it replaces";
  // Attached again so that the bar belongs to the window when it is destroyed below; a detached
  // menu would not go with it.
  EXPECT_TRUE(SetMenu(Frame, Bar));
  EXPECT_EQ(GetMenu(Frame), Bar);

  // Fetched while the window still lives, so that the handle can be tested after the window is
  // gone.
  HMENU System = GetSystemMenu(Frame, FALSE);
  ASSERT_NE(System, nullptr);
  DestroyWindow(Frame);
  EXPECT_FALSE(IsMenu(Bar)) << "a window's menu goes with it";
  EXPECT_FALSE(IsMenu(System));
}

TEST_F(MenuTest, TheFrameWithItsBarRendersAsItsGolden) {
  HMENU Bar = GetMenu(Frame);
  // An open popup's title shows pressed.
  MENUITEMINFO Info{};
  Info.cbSize = sizeof Info;
  Info.fMask = MIIM_STATE;
  Info.fState = MFS_HILITE;
  // Sets the highlight on View by position, so the pressed title is drawn without any menu loop
  // running.
  ASSERT_TRUE(SetMenuItemInfo(Bar, 1, TRUE, &Info));
  EnableMenuItem(Bar, 2, MF_BYPOSITION | MF_GRAYED);
  // Changes to items do not repaint the bar by themselves, so it is asked for before the picture
  // is taken.
  DrawMenuBar(Frame);
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Frame);
  ASSERT_TRUE(Shot);
  EXPECT_TRUE(ui::matchesGolden(*Shot, USER_GOLDEN_DIR "/frame_menu_bar.png", {8, 40}));
}

TEST_F(MenuTest, ChoosingGoesThroughTheInitMessagesInOrderAndRefusesDisabledItems) {
  EXPECT_FALSE(uit::chooseMenu(Frame, "File>Save")) << "grayed in the script";
  const std::vector<std::string> Refused = take();
  ASSERT_FALSE(Refused.empty());
  // A refused choice still opens and closes the menu, so the log ends with the exit line and holds
  // no command.
  EXPECT_EQ(Refused.back(), "exit 0");
  EXPECT_EQ(std::count(Refused.begin(), Refused.end(), "command 40010/0"), 0);

  EnableSaveOnInit = true; // the update handler enables it as the popup opens
  // The path is in lower case and carries an ampersand, so the match must ignore both differences
  // from the script's text.
  EXPECT_TRUE(uit::chooseMenu(Frame, "&file>save"));
  // The bar item is selected before its popup is announced, and Save only after it. The command
  // stands last: it is delivered once the popup has closed and the loop has been left.
  const std::vector<std::string> Expected = {
      "enter 0",     "init",    "select 0 popup", "popup 0",         "select 40010",
      "select closed", "unpopup", "exit 0",       "command 40010/0",
  };
  EXPECT_EQ(take(), Expected);

  // By id, through a nested popup; a popup is not a command.
  EXPECT_TRUE(uit::chooseMenu(Frame, ID_TWO));
  std::vector<std::string> Nested = take();
  // Two lies in Recent, inside File, so two popups open and both have to close.
  EXPECT_EQ(std::count(Nested.begin(), Nested.end(), "unpopup"), 2);
  EXPECT_EQ(Nested.back(), "command 40012/0");
  EXPECT_FALSE(uit::chooseMenu(Frame, "File>Recent"));
  EXPECT_FALSE(uit::chooseMenu(Frame, "File>Nothing"));
  EXPECT_FALSE(uit::chooseMenu(Frame, 12345u));
}

TEST_F(MenuTest, PopupMenusChooseWhatTheScriptSaysAndNothingWithoutOne) {
  // A second copy, not attached to any window. No window will destroy it, so the test does at its
  // end.
  HMENU Loaded = LoadMenu(Module, MAKEINTRESOURCE(IDR_FRAME));
  HMENU View = GetSubMenu(Loaded, 1);

  // No script and no driver: nothing is chosen, but the menu was shown.
  EXPECT_EQ(TrackPopupMenu(View, TPM_RETURNCMD | TPM_RIGHTBUTTON, 50, 60, 0, Frame, nullptr), 0);
  // The 1 after enter and exit marks a popup menu opened by TrackPopupMenu; menus opened from the
  // bar log 0.
  const std::vector<std::string> Shown = {"enter 1", "init", "popup 0", "select closed", "unpopup",
                                          "exit 1"};
  EXPECT_EQ(take(), Shown);

  uit::queueMenuChoice("Small");
  EXPECT_EQ(TrackPopupMenu(View, TPM_RETURNCMD, 50, 60, 0, Frame, nullptr), static_cast<BOOL>(ID_SMALL));
  // Pumped before the log is read, because a command posted by mistake would otherwise stay in the
  // queue unseen.
  ui::pumpMessages();
  std::vector<std::string> Returned = take();
  EXPECT_EQ(std::count(Returned.begin(), Returned.end(), "command 40015/0"), 0)
      << "TPM_RETURNCMD sends nothing";

  uit::queueMenuChoice(ID_BIG);
  // Without TPM_RETURNCMD the result only says that the call succeeded, and the choice travels as
  // a posted WM_COMMAND.
  EXPECT_TRUE(TrackPopupMenu(View, 0, 50, 60, 0, Frame, nullptr));
  ui::pumpMessages();
  EXPECT_EQ(take().back(), "command 40014/0") << "posted after the menu closed";

  EnableMenuItem(View, ID_BIG, MF_BYCOMMAND | MF_GRAYED);
  uit::queueMenuChoice(ID_BIG);
  // Zero is also the answer when nothing is chosen, so a grayed item looks to the caller like a
  // cancelled menu.
  EXPECT_EQ(TrackPopupMenu(View, TPM_RETURNCMD, 50, 60, 0, Frame, nullptr), 0);

  EXPECT_FALSE(TrackPopupMenu(reinterpret_cast<HMENU>(0x55), 0, 0, 0, 0, Frame, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  EXPECT_FALSE(TrackPopupMenu(View, 0, 0, 0, 0, reinterpret_cast<HWND>(0x77), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  DestroyMenu(Loaded);
}

TEST_F(MenuTest, TheMouseAndTheKeysOpenTheBar) {
  RECT Window;
  GetWindowRect(Frame, &Window);
  POINT Origin{0, 0};
  ClientToScreen(Frame, &Origin);
  // "File" on the bar, in client coordinates above the client area.
  const POINT File{Window.left + 4 + 10 - Origin.x, -8};

  // Queued before the click, because pressing on the bar starts the menu loop, which needs its
  // choice by then.
  uit::queueMenuChoice("File>Open");
  ASSERT_TRUE(ui::click(Frame, File));
  ui::pumpMessages();
  std::vector<std::string> Clicked = take();
  ASSERT_FALSE(Clicked.empty());
  EXPECT_EQ(Clicked.back(), "command 40001/0") << ::testing::PrintToString(Clicked);

  uit::queueMenuChoice("View>Small");
  ASSERT_TRUE(ui::pressKey('V', ui::Alt));
  ui::pumpMessages();
  std::vector<std::string> Keyed = take();
  // 61696 is 0xF100, the value of SC_KEYMENU: Alt with a letter reaches the menu through a system
  // command.
  EXPECT_NE(std::find(Keyed.begin(), Keyed.end(), "syscommand 61696"), Keyed.end()) << "SC_KEYMENU";
  EXPECT_EQ(Keyed.back(), "command 40015/0");

  // Without a script the menu shows and nothing is chosen.
  ASSERT_TRUE(ui::pressKey(VK_F10));
  ui::pumpMessages();
  std::vector<std::string> Nothing = take();
  EXPECT_NE(std::find(Nothing.begin(), Nothing.end(), "init"), Nothing.end());
  EXPECT_EQ(Nothing.back(), "exit 0");

  ASSERT_TRUE(ui::pressKey(VK_F4, ui::Alt));
  ui::pumpMessages();
  EXPECT_FALSE(IsWindow(Frame)) << "Alt+F4 closes";
}

TEST_F(MenuTest, TheSystemMenuFollowsTheWindowsState) {
  HMENU System = GetSystemMenu(Frame, FALSE);
  ASSERT_NE(System, nullptr);
  // Asking again gives the same handle, so changes a program makes to its system menu last until
  // it is reset.
  EXPECT_EQ(GetSystemMenu(Frame, FALSE), System);
  EXPECT_EQ(GetMenuItemCount(System), 7);
  EXPECT_EQ(GetMenuDefaultItem(System, FALSE, 0), static_cast<UINT>(SC_CLOSE));

  EXPECT_FALSE(uit::chooseMenu(Frame, SC_RESTORE)) << "grayed while restored";
  EXPECT_TRUE(uit::chooseMenu(Frame, SC_MINIMIZE));
  EXPECT_TRUE(IsIconic(Frame));
  // This local hides the log of the same name, which take() has just emptied.
  std::vector<std::string> Heard = take();
  EXPECT_NE(std::find(Heard.begin(), Heard.end(), "popup 0 system"), Heard.end());
  // 61472 is 0xF020, SC_MINIMIZE. Items of the system menu arrive as WM_SYSCOMMAND and not as
  // WM_COMMAND.
  EXPECT_EQ(Heard.back(), "syscommand 61472");
  // The window is minimised now, so Minimize is refused and Restore, refused before, is accepted.
  EXPECT_FALSE(uit::chooseMenu(Frame, SC_MINIMIZE));
  EXPECT_TRUE(uit::chooseMenu(Frame, SC_RESTORE));
  EXPECT_FALSE(IsIconic(Frame));

  // A program's own item, and the standard menu back.
  EXPECT_TRUE(AppendMenu(System, MF_STRING, 0x0010, "&About"));
  // Resetting answers null and ends the old handle, so the menu has to be fetched again. The count
  // of 7 below shows that the added item is gone.
  EXPECT_EQ(GetSystemMenu(Frame, TRUE), nullptr);
  EXPECT_FALSE(IsMenu(System));
  EXPECT_EQ(GetMenuItemCount(GetSystemMenu(Frame, FALSE)), 7);

  EXPECT_TRUE(uit::chooseMenu(Frame, SC_CLOSE));
  EXPECT_FALSE(IsWindow(Frame));
}

TEST_F(MenuTest, AcceleratorsOfDisabledItemsSendNothing) {
  HACCEL Keys = LoadAccelerators(Module, MAKEINTRESOURCE(IDR_FRAME));
  ASSERT_NE(Keys, nullptr);
  // Keys through the router, taken by the loop a program runs (the input
  // helpers would dispatch them past the accelerators).
  auto press = [&](WORD Key) {
    // Ctrl is held around the key, since the accelerators tested here are Ctrl combinations.
    keybd_event(VK_CONTROL, 0, 0, 0);
    keybd_event(static_cast<BYTE>(Key), 0, 0, 0);
    keybd_event(static_cast<BYTE>(Key), 0, KEYEVENTF_KEYUP, 0);
    keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
    MSG M;
    while (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE)) {
      // Has to come before translation and dispatch. A message it takes is finished, and passing
      // it on would deliver the key a second time as ordinary input.
      if (TranslateAccelerator(Frame, Keys, &M))
        continue;
      TranslateMessage(&M);
      DispatchMessage(&M);
    }
    return take();
  };
  std::vector<std::string> Save = press('S');
  EXPECT_EQ(std::count(Save.begin(), Save.end(), "command 40010/1"), 0) << "Save is grayed";
  EXPECT_NE(std::find(Save.begin(), Save.end(), "init"), Save.end())
      << "after the init messages: " << ::testing::PrintToString(Save);

  EnableSaveOnInit = true;
  // The init messages give the frame its chance to enable Save before the accelerator is judged,
  // so the same key now sends its command.
  Save = press('S');
  ASSERT_FALSE(Save.empty());
  EXPECT_EQ(Save.back(), "command 40010/1");
  std::vector<std::string> Open = press('O');
  ASSERT_FALSE(Open.empty());
  EXPECT_EQ(Open.back(), "command 40001/1");

  ShowWindow(Frame, SW_MINIMIZE);
  // Throws away what minimising logged, so that the check below sees only the key.
  take();
  std::vector<std::string> Minimised = press('O');
  EXPECT_EQ(std::count(Minimised.begin(), Minimised.end(), "command 40001/1"), 0)
      << "not while minimised";
}

// Menus shown in their windows, driven as a user would.
TEST_F(MenuTest, ShownPopupsFollowTheKeysAndRenderAsTheirGolden) {
  HMENU File = GetSubMenu(GetMenu(Frame), 0);
  // Set inside the driver once the picture has been compared. A failed ASSERT there leaves only
  // the lambda, so this flag shows whether the driver got that far.
  bool Rendered = false;
  uit::queueMenuDriver([&](HWND Popup) {
    ASSERT_NE(Popup, nullptr);
    char Class[16] = {};
    GetClassName(Popup, Class, sizeof Class);
    EXPECT_STREQ(Class, "#32768");
    for (int I = 0; I < 3; ++I)
      ui::pressKey(VK_DOWN); // Open, Save (gray but selectable), Recent: the separator is skipped
    ui::pumpMessages();
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Popup);
    ASSERT_TRUE(Shot);
    EXPECT_TRUE(ui::matchesGolden(*Shot, USER_GOLDEN_DIR "/menu_popup.png", {8, 40}));
    Rendered = true;
    ui::pressKey(VK_RIGHT); // into Recent, on One
    ui::pressKey(VK_DOWN);
    // Right opened Recent on its first item and Down moved to Two, so Return chooses ID_TWO, which
    // TrackPopupMenu answers.
    ui::pressKey(VK_RETURN);
  });
  EXPECT_EQ(TrackPopupMenu(File, TPM_RETURNCMD, 60, 80, 0, Frame, nullptr), static_cast<BOOL>(ID_TWO));
  EXPECT_TRUE(Rendered);
  EXPECT_EQ(FindWindow("#32768", nullptr), nullptr) << "the popups are gone";
  std::vector<std::string> Heard = take();
  EXPECT_EQ(std::count(Heard.begin(), Heard.end(), "popup 3"), 1) << "Recent opened as item 3";
  // Nothing follows the exit, because TPM_RETURNCMD hands the choice back without a WM_COMMAND.
  EXPECT_EQ(Heard.back(), "exit 1");
}

TEST_F(MenuTest, ShownPopupsTakeClicksButNotOnDisabledItems) {
  HMENU File = GetSubMenu(GetMenu(Frame), 0);
  // Items are 18 pixels high below a 3-pixel frame: Open, Save, a 9-pixel
  // separator, Recent, Exit.
  uit::queueMenuDriver([&](HWND Popup) {
    // By those heights Open takes y 3 to 20, Save 21 to 38, the separator 39 to 47, Recent 48 to
    // 65 and Exit 66 to 83, so 30 hits Save and 75 hits Exit.
    ui::click(Popup, POINT{30, 30}); // Save: grayed, refused
    EXPECT_NE(FindWindow("#32768", nullptr), nullptr) << "still shown";
    ui::click(Popup, POINT{30, 75}); // Exit
  });
  EXPECT_TRUE(TrackPopupMenu(File, 0, 60, 80, 0, Frame, nullptr));
  ui::pumpMessages();
  EXPECT_EQ(take().back(), "command 40013/0");

  // The point is in the frame's client area, below the end of the popup, which is 87 pixels high.
  uit::queueMenuDriver([&](HWND) { ui::click(Frame, POINT{150, 100}); });
  EXPECT_EQ(TrackPopupMenu(File, TPM_RETURNCMD, 60, 80, 0, Frame, nullptr), 0)
      << "a click outside closes the menu";
  // The driver returns without choosing or closing anything; the call must still come back instead
  // of waiting for input.
  uit::queueMenuDriver([&](HWND) {});
  EXPECT_EQ(TrackPopupMenu(File, TPM_RETURNCMD, 60, 80, 0, Frame, nullptr), 0)
      << "a menu its driver left open chooses nothing";
}

TEST_F(MenuTest, TheBarIsReachedWithF10ArrowsAndMnemonics) {
  uit::queueMenuDriver([&](HWND Popup) {
    EXPECT_EQ(Popup, nullptr) << "F10 selects the bar without opening a popup";
    // F10 leaves the first title, File, selected, so one step to the right reaches View.
    ui::pressKey(VK_RIGHT); // View
    ui::pressKey(VK_DOWN);  // opens it, on Big
    ui::pressKey(VK_DOWN);  // Small
    ui::pressKey(VK_RETURN);
  });
  ASSERT_TRUE(ui::pressKey(VK_F10));
  ui::pumpMessages();
  EXPECT_EQ(take().back(), "command 40015/0");

  uit::queueMenuDriver([&](HWND Popup) {
    EXPECT_NE(Popup, nullptr) << "Alt+F opens File";
    // With the popup open the letter alone is enough, no Alt: it picks the item whose text marks
    // it with an ampersand.
    ui::pressKey('X'); // E&xit
  });
  ASSERT_TRUE(ui::pressKey('F', ui::Alt));
  ui::pumpMessages();
  EXPECT_EQ(take().back(), "command 40013/0");
}
