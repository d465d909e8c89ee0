// The explorer's registered messages are an interface: other programs reach
// the explorer by registering the same name strings, the cut-off ones too.
#include "shelfview/lib/explorer_messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace shelfview::test {
namespace {

// A name's position is its index in explorerMessages(), so the order counts as much as the
// spelling. Entries 1, 5 and 14 lack their closing parenthesis and must stay that way.
constexpr const char *RegisteredNames[ExplorerMessageCount] = {
    "WmSetNewTapeID(set for PreviewWnd)",
    "WmSelectTape(Select new tape",
    "WmDestroyDialog(Modeless Dialog Now destroy)",
    "WmListColumnApply(used to preference)",
    "WmTapeDriveApply(used to preference)",
    "WmStanderdTapeApply(used to preference",
    "WmDiskInfoUpdate(update disk-info area)",
    "WmSelChangeCalView(CalenderView changed Select tape)",
    "WmPlayStream(CalenderView dblclk)",
    "WmUpdateToolTips(CalenderView)",
    "WmUpdateView(changed tapeinfo on property)",
    "WmCcRecognize(Recognized Markvis)",
    "WmYeltReleaseMsg(Exec other Vidmora APP)",
    "WmYeltError(Yelt error)",
    "WmDenySuspend(Using Markvis not suspend",
    "WmRunPreview(Starting Scene preview)",
    "WmResetPassword(Show password dialog)",
    "WmMountCabinet(Mount External Cabinet)",
    "WmShowMessage(WM_QUERYENDSESSION DENY)",
    "WmUpdateViewEx(Update info and view)",
};

TEST(ExplorerMessagesTest, AnotherProgramRegisteringTheNamesGetsTheExplorersNumbers) {
  const UINT *Numbers = explorerMessages();
  std::set<UINT> Distinct;
  for (int I = 0; I < ExplorerMessageCount; ++I) {
    SCOPED_TRACE(RegisteredNames[I]);
    EXPECT_STREQ(explorerMessageName(I), RegisteredNames[I]);
    // Registered messages lie from 0xC000 up; a failed registration gives 0 and is caught here
    // too.
    EXPECT_GE(Numbers[I], 0xC000u);
    // Registering a string again returns the number it already has, so this call stands in for the
    // other program.
    EXPECT_EQ(RegisterWindowMessage(RegisteredNames[I]), Numbers[I]);
    Distinct.insert(Numbers[I]);
  }
  // Two names sharing a number would leave the set smaller than the table.
  EXPECT_EQ(Distinct.size(), size_t(ExplorerMessageCount));
  EXPECT_EQ(WmSelectTape, Numbers[1]);
  EXPECT_EQ(WmMountCabinet, Numbers[17]);
  EXPECT_EQ(explorerMessageName(ExplorerMessageCount), nullptr);
}

TEST(ExplorerMessagesTest, ACorrectedNameOfACutOffOneIsAnotherMessage) {
  for (int I : {1, 5, 14}) {
    const std::string Name = RegisteredNames[I];
    SCOPED_TRACE(Name);
    // If the table's name were closed, the line below would compare a doubled parenthesis and
    // still pass.
    ASSERT_NE(Name.back(), ')');
    EXPECT_NE(RegisterWindowMessage((Name + ")").c_str()), explorerMessages()[I]);
  }
}

} // namespace
} // namespace shelfview::test
