// The progress of a copy, the caution notice and the forward location from
// the player's resource library: percentages, Cancel reported once, the
// owner disabled meanwhile (and left disabled when it was before), the
// caution's two ways of closing, and the location's texts; rendered.
#include "roamview/sheet/progress_dialogs.h"

#include "roamview/app/player_messages.h"
#include "roamview/res/resource_ids.h"

#include "platform/kernel/machine.h"
#include "platform/user/render.h"
#include "tools/testing/temp_machine_root.h"

#include <cstdlib>

namespace roamview::sheet {
namespace {

// Opens the small dialogs without a modal loop, so that a test can send them commands and read
// their controls directly. The fixture loads the resource library and creates a real owner window,
// attached to a CWnd that the dialogs take as parent. The tests watch that window for its enabled
// state or, with another window procedure, for the message the caution sends. Dialogs that do not
// close themselves are destroyed by the test, or by leaving the block they live in.
class SmallDialogsTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    Resources = LoadLibrary("roamviewres.dll");
    ASSERT_NE(Resources, nullptr);
    Previous = AfxGetResourceHandle();
    AfxSetResourceHandle(Resources);
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "SmallDialogsOwner";
    RegisterClass(&Class);
    OwnerWindow = CreateWindowEx(0, "SmallDialogsOwner", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_TRUE(OwnerWindow);
    Owner.Attach(OwnerWindow);
  }
  void TearDown() override {
    // Detached first, since the destructor of a CWnd destroys a window it still holds, and this
    // one is destroyed by its handle on the next line.
    Owner.Detach();
    DestroyWindow(OwnerWindow);
    if (Resources) {
      // Put back before the library is freed, so that no later lookup uses its handle.
      AfxSetResourceHandle(Previous);
      FreeLibrary(Resources);
    }
    TempMachineRoot::TearDown();
  }
  // The first picture goes into the temporary root. A folder named in TAVISK_KEEP_PNG gets a
  // second one that stays after the test.
  void render(HWND Window, const std::string &Name) {
    EXPECT_TRUE(tavisk::ui::renderWindowToPng(Window, rootHostPath() + "/" + Name));
    if (const char *Keep = std::getenv("TAVISK_KEEP_PNG"))
      tavisk::ui::renderWindowToPng(Window, std::string(Keep) + "/" + Name);
  }
  HINSTANCE Resources = nullptr, Previous = nullptr;
  HWND OwnerWindow = nullptr;
  CWnd Owner;
};

TEST(ProgressPercent, OfAPosition) {
  EXPECT_EQ(CProgressDialog::percentText(0, 0, 100), "0%");
  EXPECT_EQ(CProgressDialog::percentText(50, 0, 100), "50%");
  EXPECT_EQ(CProgressDialog::percentText(100, 0, 100), "100%");
  // Low and high are both 5, so the width to divide by is 0; the text is then "0%" whatever the
  // position.
  EXPECT_EQ(CProgressDialog::percentText(7, 5, 5), "0%") << "an empty range divides nothing";
}

TEST_F(SmallDialogsTest, TheProgressDisablesItsOwnerAndReportsCancelOnce) {
  {
    // The dialog lives in its own block, so its destructor has run by the time the owner is
    // checked again.
    CProgressDialog Progress;
    ASSERT_TRUE(Progress.CreateProgress(&Owner));
    EXPECT_FALSE(::IsWindowEnabled(OwnerWindow));
    char Text[16] = "";
    ::GetDlgItemText(Progress.GetSafeHwnd(), res::ProgressPercent, Text, sizeof Text);
    EXPECT_STREQ(Text, " 0 %") << "the resource's text until the first step";
    EXPECT_EQ(Progress.SetProgress(50), 0);
    ::GetDlgItemText(Progress.GetSafeHwnd(), res::ProgressPercent, Text, sizeof Text);
    EXPECT_STREQ(Text, "50%");
    render(Progress.GetSafeHwnd(), "progress-50.png");
    Progress.SendMessage(WM_COMMAND, IDCANCEL, 0);
    // Asking clears the flag: the first call gives true and the second false. A caller has to act
    // on the first true it gets.
    EXPECT_TRUE(Progress.CheckCancelled());
    EXPECT_FALSE(Progress.CheckCancelled()) << "reported once";
    EXPECT_TRUE(Progress.IsWindowVisible()) << "Cancel only sets the flag";
  }
  EXPECT_TRUE(::IsWindowEnabled(OwnerWindow));

  ::EnableWindow(OwnerWindow, FALSE);
  {
    CProgressDialog Progress;
    // The owner was already disabled here, so the dialog must remember the earlier state and not
    // simply enable the owner at its end.
    ASSERT_TRUE(Progress.CreateProgress(&Owner));
  }
  EXPECT_FALSE(::IsWindowEnabled(OwnerWindow)) << "an owner disabled before stays disabled";
}

// Kept outside the fixture because a window procedure is a plain function without a test object to
// reach.
std::vector<WPARAM> CautionHeard;
LRESULT CALLBACK cautionOwnerProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == PlayerMessageId(MsgCautionDialog))
    CautionHeard.push_back(Wp);
  return DefWindowProc(W, Message, Wp, Lp);
}

TEST_F(SmallDialogsTest, ACautionWithoutOwnerClosesItselfAndOneWithAnOwnerTellsIt) {
  CCautionDialog Alone;
  ASSERT_TRUE(Alone.ShowCaution("The connected computer stopped the transmission."));
  render(Alone.GetSafeHwnd(), "caution.png");
  Alone.SendMessage(WM_COMMAND, IDOK, 0);
  // Without an owner nobody else would close the caution, so OK destroys the window itself.
  EXPECT_FALSE(::IsWindow(Alone.GetSafeHwnd()));

  // The list outlives a single test, so it is emptied before the procedure that fills it is set.
  CautionHeard.clear();
  ::SetWindowLongPtr(OwnerWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(cautionOwnerProc));
  CCautionDialog Owned(&Owner);
  ASSERT_TRUE(Owned.ShowCaution("first"));
  Owned.SetCautionText("second");
  char Text[64] = "";
  ::GetDlgItemText(Owned.GetSafeHwnd(), res::CautionText, Text, sizeof Text);
  EXPECT_STREQ(Text, "second");
  Owned.SendMessage(WM_COMMAND, IDOK, 0);
  MSG Msg;
  // A posted message reaches the owner's procedure only through this loop. After it exactly one
  // notice must have been heard.
  while (::PeekMessage(&Msg, OwnerWindow, 0, 0, PM_REMOVE))
    ::DispatchMessage(&Msg);
  EXPECT_EQ(CautionHeard.size(), 1u);
  EXPECT_TRUE(::IsWindow(Owned.GetSafeHwnd())) << "the owner closes it";
  // OK left this window open, so the test destroys it before the owner gets its plain procedure
  // back.
  Owned.DestroyWindow();
  ::SetWindowLongPtr(OwnerWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProc));
}

TEST_F(SmallDialogsTest, TheLocationOfACopiedCapsule) {
  CForwardLocationDialog Here;
  // Set before Create. The path is split at its last backslash: "D:\Capsules" is the folder and
  // "0012" the file name.
  Here.SetLocalLocation("D:\\Capsules\\0012");
  ASSERT_TRUE(Here.Create(res::LocationDialog));
  EXPECT_EQ(Here.text(), "Folder: D:\\Capsules\r\nFile name: 0012\r\n");
  Here.ShowWindow(SW_SHOW);
  render(Here.GetSafeHwnd(), "forward-location.png");
  Here.DestroyWindow();
  CForwardLocationDialog There;
  There.SetServerLocation("DEN", "Films", "Evening news");
  ASSERT_TRUE(There.Create(res::LocationDialog));
  // The labels are compared with their exact spacing, such as the blank before the first colon and
  // the two blanks after the last one.
  EXPECT_EQ(There.text(), "Computer name : DEN\r\nCabinet name: Films\r\nVideo Capsule name:  Evening news\r\n");
  There.DestroyWindow();
}

} // namespace
} // namespace roamview::sheet

#include "roamview/sheet/reserve_dialogs.h"

namespace roamview::sheet {
namespace {

TEST_F(SmallDialogsTest, TheCountersIgnoreEscapeAndShowTheirCount) {
  CReserveDeleteCountDialog Count(&Owner);
  // The total is set before the window exists and shows only with the first count: SetCount(2)
  // gives "2 / 3".
  Count.SetTotal(3);
  ASSERT_TRUE(Count.Create(res::ReserveDeleteCountDialog, &Owner));
  Count.ShowWindow(SW_SHOW);
  char Text[32] = "";
  ::GetDlgItemText(Count.GetSafeHwnd(), res::ReserveCountText, Text, sizeof Text);
  EXPECT_STREQ(Text, "10/10") << "the resource's text until the first count";
  Count.SetCount(2);
  ::GetDlgItemText(Count.GetSafeHwnd(), res::ReserveCountText, Text, sizeof Text);
  EXPECT_STREQ(Text, "2 / 3");
  ::SetFocus(Count.GetSafeHwnd());
  // The key goes through IsDialogMessage, which turns Escape into a cancel command. TRUE means the
  // key was handled, so the dialog is still there because it ignored the command and not because
  // the key was lost.
  MSG Key{Count.GetSafeHwnd(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
  EXPECT_TRUE(::IsDialogMessage(Count.GetSafeHwnd(), &Key));
  EXPECT_TRUE(Count.IsWindowVisible()) << "Escape leaves it open";
  Count.DestroyWindow();
}

} // namespace
} // namespace roamview::sheet
