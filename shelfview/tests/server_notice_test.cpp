// The refreshed-server notice: an unknown server's name left empty in the
// text, the link underlined once on entry and restored once on exit, a
// click beside it doing nothing and a click on it opening the notice's
// address with the shell and closing the notice; its render.
#include "shelfview_texts.h"

#include "shelfview/app/server_notice_dialog.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

#include "platform/shell/testing.h"
#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

namespace shelfview::test {
namespace {

class ServerNoticeTest : public ExplorerTexts {};

LPARAM pointOf(const RECT &Box, int Dx) { return MAKELPARAM((Box.left + Box.right) / 2 + Dx, (Box.top + Box.bottom) / 2); }

TEST_F(ServerNoticeTest, TheLinkUnderlinesWhileHoveredAndAClickOnItOpensTheAddress) {
  CTapeApi Api;
  CServerNoticeDlg Notice(Api, 77);
  ASSERT_TRUE(Notice.Create(ids::ServerNoticeDialog, nullptr));
  HWND W = Notice.GetSafeHwnd();
  CString Text;
  Notice.GetDlgItemText(ids::ServerNoticeText, Text);
  EXPECT_STREQ(Text.GetString(), "The entry of the server \"\" was refreshed.");
  HWND Link = ::GetDlgItem(W, ids::ServerNoticeLink);
  RECT Box{};
  ::GetWindowRect(Link, &Box);
  ::MapWindowPoints(nullptr, W, reinterpret_cast<POINT *>(&Box), 2);
  const LPARAM Inside = pointOf(Box, 0), Beside = MAKELPARAM(Box.left + 2, Box.bottom + 12);
  const HFONT Template = HFONT(SendMessage(Link, WM_GETFONT, 0, 0));
  LOGFONT Font{};
  SendMessage(W, WM_MOUSEMOVE, 0, Inside);
  const HFONT Hovered = HFONT(SendMessage(Link, WM_GETFONT, 0, 0));
  ASSERT_NE(Hovered, Template);
  ASSERT_TRUE(GetObject(Hovered, sizeof Font, &Font));
  EXPECT_TRUE(Font.lfUnderline);
  SendMessage(W, WM_MOUSEMOVE, 0, pointOf(Box, 3));
  EXPECT_EQ(HFONT(SendMessage(Link, WM_GETFONT, 0, 0)), Hovered);
  SendMessage(W, WM_MOUSEMOVE, 0, Beside);
  EXPECT_EQ(HFONT(SendMessage(Link, WM_GETFONT, 0, 0)), Template);

  tavisk::shell::testing::takeExecutes();
  SendMessage(W, WM_LBUTTONDOWN, MK_LBUTTON, Beside);
  EXPECT_TRUE(tavisk::shell::testing::takeExecutes().empty());
  SendMessage(W, WM_LBUTTONDOWN, MK_LBUTTON, Inside);
  const auto Opened = tavisk::shell::testing::takeExecutes();
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Opened[0].Verb, "open");
  EXPECT_EQ(Opened[0].File, resText(ids::ServerNoticeTarget));
  EXPECT_EQ(Opened[0].Show, SW_SHOWNORMAL);
  // The OK it posted closes the notice (a modeless one hides).
  MSG M;
  while (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE))
    DispatchMessage(&M);
  EXPECT_FALSE(Notice.IsWindowVisible());
}

TEST_F(ServerNoticeTest, RendersAsItsGolden) {
  CTapeApi Api;
  CServerNoticeDlg Notice(Api, 77);
  ASSERT_TRUE(Notice.Create(ids::ServerNoticeDialog, nullptr));
  Notice.ShowWindow(SW_SHOW);
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Notice.GetSafeHwnd());
  ASSERT_TRUE(Shot);
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, SHELFVIEW_GOLDEN_DIR "/server_notice.png", {8, 40}));
}

} // namespace
} // namespace shelfview::test
