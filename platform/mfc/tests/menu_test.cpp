// CMenu: owning and borrowing menu handles, the item calls through the
// object, a popup's choice, and the menu messages' handlers; CScrollBar's
// scroll information.
#include "platform/mfc/menu.h"
#include "platform/mfc/mfc.h"
#include "platform/user/testing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds menus from a small template in memory and checks who owns a handle, what a popup's choice
// returns and what the menu messages hand to their handlers; a last test covers scroll bar
// arithmetic. The template is a flat list: the MF_POPUP entry opens a level, and MF_END closes the
// level it stands in. "&File" is therefore the bar's only item, and the two entries after it form
// its popup.
const TaviskMenuItem Items[] = {
    {"&File", 0, MF_POPUP | MF_END},
    {"&Open", 100, 0},
    {"&Quit", 101, MF_GRAYED | MF_END},
};
// The count covers the entries of both levels, not just the bar's.
const TaviskMenuTemplate Template{3, Items};

} // namespace

TEST(CMenuTest, AnObjectOwnsItsMenuAndLendsOthers) {
  // Declared outside the block so that the handle can be tested after Bar and Other are gone.
  HMENU Kept = nullptr;
  {
    CMenu Bar;
    ASSERT_TRUE(Bar.LoadMenuIndirect(&Template));
    EXPECT_FALSE(Bar.CreateMenu()) << "one menu per object";
    EXPECT_EQ(CMenu::FromHandle(Bar.m_hMenu), &Bar);
    EXPECT_EQ(Bar.GetMenuItemCount(), 1u);

    CMenu *File = Bar.GetSubMenu(0);
    ASSERT_NE(File, nullptr);
    EXPECT_EQ(Bar.GetSubMenu(0), File) << "one temporary per handle";
    EXPECT_EQ(File->GetMenuItemID(1), 101u);
    // The return value is the state before the call, and the template created this item grayed.
    EXPECT_EQ(File->EnableMenuItem(101, MF_BYCOMMAND | MF_ENABLED), static_cast<UINT>(MF_GRAYED));
    EXPECT_TRUE(File->CheckMenuRadioItem(100, 101, 100, MF_BYCOMMAND));
    EXPECT_TRUE(File->GetMenuState(100, MF_BYCOMMAND) & MF_CHECKED);
    char Text[16] = {};
    EXPECT_EQ(File->GetMenuString(0, Text, sizeof Text, MF_BYPOSITION), 5);
    EXPECT_STREQ(Text, "&Open");
    // The handle is copied first because DeleteTempMap deletes the object File points to.
    HMENU SubHandle = File->m_hMenu;
    CMenu::DeleteTempMap();
    EXPECT_TRUE(IsMenu(SubHandle)) << "a temporary never destroys its menu";

    CMenu Other;
    ASSERT_TRUE(Other.CreatePopupMenu());
    Kept = Other.Detach();
    EXPECT_EQ(Other.m_hMenu, nullptr);
  }
  EXPECT_TRUE(IsMenu(Kept)) << "detached before the object went";
  CMenu Again;
  EXPECT_TRUE(Again.Attach(Kept));
  // Refused because Again already holds a menu.
  EXPECT_FALSE(Again.Attach(Kept));
  // Detach left the handle without an owner, so the object that attached it destroys it.
  EXPECT_TRUE(Again.DestroyMenu());
  EXPECT_FALSE(IsMenu(Kept));
  EXPECT_FALSE(Again.LoadMenu(4242u)) << "no such resource";
}

TEST(CMenuTest, APopupsChoiceComesBack) {
  CWnd Owner;
  ASSERT_TRUE(Owner.CreateEx(0, nullptr, "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
  CMenu Bar;
  ASSERT_TRUE(Bar.LoadMenuIndirect(&Template));
  // Queued beforehand, since TrackPopupMenu does not return until the popup is finished. The label
  // is given without its ampersand.
  tavisk::user::testing::queueMenuChoice("Open");
  // TPM_RETURNCMD makes the chosen item's id the return value; 0 means that nothing was chosen.
  EXPECT_EQ(Bar.GetSubMenu(0)->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, 10, 10, &Owner), 100);
  tavisk::user::testing::queueMenuChoice("Quit");
  EXPECT_EQ(Bar.GetSubMenu(0)->TrackPopupMenu(TPM_RETURNCMD, 10, 10, &Owner), 0) << "grayed";
  Owner.DestroyWindow();
}

namespace {

// A window whose map takes the menu messages with menu objects.
class MenuWatcher : public CWnd {
public:
  // Filled by both handlers, while Indices and System are filled by the popup handler alone: three
  // messages give three menus but two indices.
  std::vector<HMENU> Menus;
  std::vector<UINT> Indices;
  std::vector<BOOL> System;

protected:
  afx_msg void OnInitMenu(CMenu *pMenu) { Menus.push_back(pMenu ? pMenu->m_hMenu : nullptr); }
  afx_msg void OnInitMenuPopup(CMenu *pPopupMenu, UINT nIndex, BOOL bSysMenu) {
    Menus.push_back(pPopupMenu ? pPopupMenu->m_hMenu : nullptr);
    Indices.push_back(nIndex);
    System.push_back(bSysMenu);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MenuWatcher, CWnd)
  ON_WM_INITMENU()
  ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

} // namespace

TEST(CMenuTest, InitMenuHandlersGetMenuObjects) {
  CMenu Bar;
  ASSERT_TRUE(Bar.LoadMenuIndirect(&Template));
  MenuWatcher Window;
  ASSERT_TRUE(Window.CreateEx(0, nullptr, "watcher", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
  HMENU File = ::GetSubMenu(Bar.m_hMenu, 0);
  Window.SendMessage(WM_INITMENU, reinterpret_cast<WPARAM>(Bar.m_hMenu));
  Window.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(File), MAKELPARAM(0, 0));
  // The low word is the popup's position, 2, and the high word is the system menu flag, 1.
  Window.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(File), MAKELPARAM(2, 1));
  EXPECT_EQ(Window.Menus, (std::vector<HMENU>{Bar.m_hMenu, File, File}));
  EXPECT_EQ(Window.Indices, (std::vector<UINT>{0, 2}));
  EXPECT_EQ(Window.System, (std::vector<BOOL>{FALSE, TRUE}));
  Window.DestroyWindow();
}

TEST(CScrollBarTest, ScrollInfoSetsRangePageAndPositionTogether) {
  CWnd Owner;
  ASSERT_TRUE(Owner.CreateEx(0, nullptr, "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
  CScrollBar Bar;
  ASSERT_TRUE(Bar.Create(WS_CHILD | WS_VISIBLE | SBS_HORZ, CRect(0, 0, 150, 16), &Owner, 7));
  SCROLLINFO Info{};
  Info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  Info.nMin = 0;
  Info.nMax = 99;
  Info.nPage = 10;
  Info.nPos = 200; // past the end: clamped to the last full page
  EXPECT_TRUE(Bar.SetScrollInfo(&Info));
  SCROLLINFO Read{};
  ASSERT_TRUE(Bar.GetScrollInfo(&Read));
  EXPECT_EQ(Read.nMax, 99);
  EXPECT_EQ(Read.nPage, 10u);
  // The last position that still shows a full page is nMax - nPage + 1 = 99 - 10 + 1 = 90, so 200
  // is brought back to 90.
  EXPECT_EQ(Read.nPos, 90);
  EXPECT_EQ(Bar.GetScrollLimit(), 90);
  EXPECT_EQ(Bar.GetScrollPos(), 90);
  EXPECT_FALSE(Bar.SetScrollInfo(nullptr));
  Owner.DestroyWindow();
}
