// Where dialogs and message boxes appear: a top-level dialog is kept whole
// on the work area, wherever its template or owner would put it; a message
// box centres on its owner, within the screen.
#include "support/fixture.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing.h"
#include "platform/user/testing.h"

#include <gtest/gtest.h>

namespace {

namespace uit = tavisk::user::testing;

// Returns TRUE for WM_INITDIALOG, which leaves the first focus to the dialog manager, and FALSE
// for every other message, which leaves it to the default dialog handling.
INT_PTR CALLBACK quietProc(HWND, UINT Message, WPARAM, LPARAM) { return Message == WM_INITDIALOG; }

RECT workArea() {
  RECT Work{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &Work, 0);
  return Work;
}

// Right and bottom edges are exclusive, so a window flush with the edge of the work area still
// counts as on it.
bool onWorkArea(const RECT &R) {
  const RECT Work = workArea();
  return R.left >= Work.left && R.top >= Work.top && R.right <= Work.right && R.bottom <= Work.bottom;
}

class PlacementTest : public ::testing::Test {
protected:
  void SetUp() override {
    tavisk::user::test::testRoot();
    tavisk::kernel::resetMessageBoxes();
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "PlacedOwner";
    // The result goes unchecked because SetUp runs before each test: once the name is taken, a
    // further registration is refused and the existing class serves.
    RegisterClass(&Class);
  }
  // Each owner is recorded and lives until TearDown, so the owners made for earlier rows of a
  // table are still open while later rows run.
  HWND owner(int X, int Y, int W, int H) {
    HWND Owner = CreateWindow("PlacedOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, X, Y, W, H, nullptr,
                              nullptr, nullptr, nullptr);
    Owners.push_back(Owner);
    return Owner;
  }
  void TearDown() override {
    for (HWND W : Owners)
      DestroyWindow(W);
  }
  std::vector<HWND> Owners;
};

TEST_F(PlacementTest, ATopLevelDialogIsKeptWholeOnTheWorkArea) {
  const RECT Work = workArea();
  const struct {
    const char *What;
    short X, Y;
    DWORD Style;
    int OwnerX, OwnerY; // no owner when OwnerX is -1000
    POINT Expected;     // the top-left corner; -1 where only "on the work area" is asked
  } Cases[] = {
      {"a template at (0, 0) without an owner", 0, 0, 0, -1000, 0, {0, 0}},
      {"a template at (0, 0) over an owner above and left of the screen", 0, 0, 0, -300, -200, {0, 0}},
      {"a template beyond the right and bottom", 600, 500, 0, -1000, 0, {-1, -1}},
      {"centred over an owner half off the bottom right", 0, 0, DS_CENTER, int(Work.right) - 100,
       int(Work.bottom) - 60, {-1, -1}},
      {"centred over an owner above and left of the screen", 0, 0, DS_CENTER, -350, -250, {0, 0}},
  };
  for (const auto &C : Cases) {
    // Owners are 400 by 300. One at (-350, -250) has its centre at (-150, -100), so a dialog
    // centred there must be pulled back to (0, 0). One at (Right - 100, Bottom - 60) has its
    // centre 100 right of and 90 below the work area.
    HWND Owner = C.OwnerX == -1000 ? nullptr : owner(C.OwnerX, C.OwnerY, 400, 300);
    TaviskDialogTemplate T{};
    T.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | C.Style;
    T.X = C.X;
    T.Y = C.Y;
    T.Width = 180;
    T.Height = 90;
    T.Caption = "Placed";
    T.FontSize = 8;
    HWND Dialog = CreateDialogIndirectParam(nullptr, &T, Owner, quietProc, 0);
    ASSERT_NE(Dialog, nullptr) << C.What;
    RECT R;
    GetWindowRect(Dialog, &R);
    EXPECT_TRUE(onWorkArea(R)) << C.What << ": " << R.left << "," << R.top << " - " << R.right << ","
                               << R.bottom;
    // Only x marks a row without an exact corner, so a row gives both coordinates or neither.
    if (C.Expected.x >= 0) {
      EXPECT_EQ(R.left, C.Expected.x) << C.What;
      EXPECT_EQ(R.top, C.Expected.y) << C.What;
    }
    DestroyWindow(Dialog);
  }
}

TEST_F(PlacementTest, AChildDialogStaysWhereItsTemplatePutsIt) {
  // The parent's corner is off the screen, so a child pulled onto the work area would no longer
  // sit at the template's (0, 0).
  HWND Parent = owner(-200, -100, 400, 300);
  TaviskDialogTemplate T{};
  T.Style = WS_CHILD | DS_CONTROL;
  T.Width = 100;
  T.Height = 50;
  T.FontSize = 8;
  HWND Page = CreateDialogIndirectParam(nullptr, &T, Parent, quietProc, 0);
  ASSERT_NE(Page, nullptr);
  RECT R;
  GetWindowRect(Page, &R);
  POINT Corner{R.left, R.top};
  // GetWindowRect answers in screen coordinates; a child's template position is relative to the
  // parent's client area.
  ScreenToClient(Parent, &Corner);
  EXPECT_EQ(Corner.x, 0);
  EXPECT_EQ(Corner.y, 0);
  DestroyWindow(Page);
}

TEST_F(PlacementTest, AMessageBoxCentresOnItsOwnerWithinTheScreen) {
  const struct {
    const char *What;
    int X, Y, W, H;
    bool Centred; // centred on the owner exactly (the owner leaves room)
  } Cases[] = {
      {"an owner in the middle", 200, 150, 500, 400, true},
      {"an owner above and left of the screen", -3, -22, 120, 80, false},
      {"an owner off the bottom right", 900, 700, 300, 200, false},
  };
  for (const auto &C : Cases) {
    HWND Owner = owner(C.X, C.Y, C.W, C.H);
    RECT Box{};
    // Must be queued before MessageBox, which does not return until the box is closed. The driver
    // notes the rectangle while the box is still up, then ends it.
    uit::queueDialogDriver("Where", [&](HWND Shown) {
      GetWindowRect(Shown, &Box);
      EndDialog(Shown, IDOK);
    });
    MessageBox(Owner, "A box placed over its owner.", "Where", MB_OK);
    EXPECT_TRUE(onWorkArea(Box)) << C.What << ": " << Box.left << "," << Box.top;
    if (C.Centred) {
      // For the middle owner the centre is 200 + 500 / 2 = 450 across and 150 + 400 / 2 = 350
      // down; the tolerance of 1 absorbs the halving of odd sizes.
      EXPECT_NEAR((Box.left + Box.right) / 2, C.X + C.W / 2, 1) << C.What;
      EXPECT_NEAR((Box.top + Box.bottom) / 2, C.Y + C.H / 2, 1) << C.What;
    }
  }
}

} // namespace
