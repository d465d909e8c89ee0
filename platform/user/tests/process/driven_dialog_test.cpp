// A program's dialog and message box in driven mode, answered by another
// process through the input router as a user at the desktop would.
#include "support/fixture.h"
#include "tools/testing/ui/input.h"

#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using namespace tavisk::user::test;
namespace ui = tavisk::testing::ui;

// The centre of a control, in its dialog's client coordinates.
POINT centreOf(HWND Dialog, int Id) {
  RECT R{};
  GetWindowRect(GetDlgItem(Dialog, Id), &R);
  POINT Centre{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
  ScreenToClient(Dialog, &Centre);
  return Centre;
}

} // namespace

TEST(DrivenDialogTest, AnotherProcessTypesIntoADialogClicksOkAndAnswersNo) {
  Child Peer("user_peer", {"dialog", "Z:" USER_HELPER_DIR "/u_res.dll"}, true, {"TAVISK_UI=driven"});
  HWND Dialog = waitForShownWindow("#32770", "Every control");
  ASSERT_TRUE(Dialog) << "the peer's dialog was not shown";
  ASSERT_TRUE(SetForegroundWindow(Dialog));
  HWND Name = GetDlgItem(Dialog, 1001);
  ASSERT_TRUE(Name);
  ASSERT_TRUE(ui::click(Dialog, centreOf(Dialog, 1001)));
  ASSERT_TRUE(ui::typeText("Zed"));
  ASSERT_TRUE(pumpUntil([Name] { return GetWindowTextLength(Name) == 3; }));
  ASSERT_TRUE(ui::click(Dialog, centreOf(Dialog, IDOK)));

  HWND Box = waitForShownWindow("#32770", "Keep");
  ASSERT_TRUE(Box) << "the message box was not shown";
  ASSERT_TRUE(GetDlgItem(Box, IDNO));
  ASSERT_TRUE(SetForegroundWindow(Box));
  ASSERT_TRUE(ui::click(Box, centreOf(Box, IDNO)));
  ASSERT_EQ(Peer.wait(10000), 0);
  EXPECT_EQ(Peer.output(), "name=Zed answer=7\n");
}
