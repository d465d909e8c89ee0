// CMenu: owning and borrowing menu handles, the item calls through the
// object, and a popup's choice.
#include "platform/mfc/menu.h"
#include "platform/mfc/mfc.h"
#include "platform/user/testing.h"

#include <gtest/gtest.h>

namespace {

const TaviskMenuItem Items[] = {
    {"&File", 0, MF_POPUP | MF_END},
    {"&Open", 100, 0},
    {"&Quit", 101, MF_GRAYED | MF_END},
};
const TaviskMenuTemplate Template{3, Items};

} // namespace

TEST(CMenuTest, AnObjectOwnsItsMenuAndLendsOthers) {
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
    EXPECT_EQ(File->EnableMenuItem(101, MF_BYCOMMAND | MF_ENABLED), static_cast<UINT>(MF_GRAYED));
    EXPECT_TRUE(File->CheckMenuRadioItem(100, 101, 100, MF_BYCOMMAND));
    EXPECT_TRUE(File->GetMenuState(100, MF_BYCOMMAND) & MF_CHECKED);
    char Text[16] = {};
    EXPECT_EQ(File->GetMenuString(0, Text, sizeof Text, MF_BYPOSITION), 5);
    EXPECT_STREQ(Text, "&Open");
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
  EXPECT_FALSE(Again.Attach(Kept));
  EXPECT_TRUE(Again.DestroyMenu());
  EXPECT_FALSE(IsMenu(Kept));
  EXPECT_FALSE(Again.LoadMenu(4242u)) << "no such resource";
}

TEST(CMenuTest, APopupsChoiceComesBack) {
  CWnd Owner;
  ASSERT_TRUE(Owner.CreateEx(0, nullptr, "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
  CMenu Bar;
  ASSERT_TRUE(Bar.LoadMenuIndirect(&Template));
  tavisk::user::testing::queueMenuChoice("Open");
  EXPECT_EQ(Bar.GetSubMenu(0)->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, 10, 10, &Owner), 100);
  tavisk::user::testing::queueMenuChoice("Quit");
  EXPECT_EQ(Bar.GetSubMenu(0)->TrackPopupMenu(TPM_RETURNCMD, 10, 10, &Owner), 0) << "grayed";
  Owner.DestroyWindow();
}
