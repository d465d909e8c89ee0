// The list view as it shows: a report with full-row selection, grid lines,
// a small image list and selected, cut and focused items; and an icon view
// over a masked image list. Each matches its golden picture, texts masked.
#include "list_view_fixture.h"
#include "platform/kernel/kernel.h"
#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"

namespace {

using tavisk::ui::Image;

// Builds list views in the fixture's parent window, puts items into chosen states, renders the
// parent to an image and checks pixels in it. SetUp loads the module whose bitmap feeds the image
// lists. Because the picture is of the parent, list coordinates are shifted before a pixel is
// read: the tests add 10 on both axes, while textMasks works the shift out from the window. Pixels
// read as 0xRRGGBB, the reverse of a COLORREF. The custom draw test compares a log of draw stages
// instead of a golden picture.
constexpr COLORREF Magenta = RGB(255, 0, 255);

class ListViewRenderTest : public comctl_test::ParentTest {
protected:
  HMODULE Module = nullptr;
  void SetUp() override {
    ParentTest::SetUp();
    Module = LoadLibrary("Z:" COMCTL_HELPER_DIR "/c_res.dll");
    ASSERT_NE(Module, nullptr);
  }
  // TearDown runs even when the assertion in SetUp failed, so Module can be null here.
  void TearDown() override {
    ParentTest::TearDown();
    FreeLibrary(Module);
  }
  void select(HWND List, int Index, UINT State) {
    LVITEM Item{};
    // Mask and value are the same bits, so this can set states but not clear them.
    Item.stateMask = Item.state = State;
    SendMessage(List, LVM_SETITEMSTATE, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&Item));
  }
  // The label areas of the items shown, less a margin, so glyphs are not
  // compared but highlight edges and grid lines are.
  std::vector<RECT> textMasks(HWND List, int Count, bool Report) {
    std::vector<RECT> Masks;
    RECT Window;
    GetWindowRect(List, &Window);
    POINT Offset{Window.left, Window.top};
    ScreenToClient(Parent, &Offset);
    for (int I = 0; I < Count; ++I) {
      for (int C = 0; C < (Report ? 2 : 1); ++C) {
        // LVM_GETSUBITEMRECT takes its input from the rectangle it fills: left is the part wanted,
        // top the column. So it is set up afresh for each cell.
        RECT R{LVIR_LABEL, C, 0, 0};
        const bool Ok = Report ? SendMessage(List, LVM_GETSUBITEMRECT, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(&R))
                               : SendMessage(List, LVM_GETITEMRECT, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(&R));
        if (!Ok)
          continue;
        // For column 0 the sub-item message describes the whole row, icon included, so the label
        // alone is fetched with LVM_GETITEMRECT. Otherwise the mask would hide the icon too.
        if (C == 0 && Report) {
          RECT Label{LVIR_LABEL, 0, 0, 0};
          SendMessage(List, LVM_GETITEMRECT, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(&Label));
          R = Label;
        }
        Masks.push_back(RECT{R.left + Offset.x + 2, R.top + Offset.y + 2, R.right + Offset.x - 2,
                             R.bottom + Offset.y - 2});
      }
    }
    // The header's titles.
    Masks.push_back(RECT{Offset.x + 3, Offset.y + 3, Offset.x + 240, Offset.y + 17});
    return Masks;
  }
};

} // namespace

TEST_F(ListViewRenderTest, ReportWithGridFullRowSelectionAndImages) {
  HWND List = makeList(LVS_REPORT | LVS_SHOWSELALWAYS, 300, 200);
  addColumns(List);
  HIMAGELIST Small = ImageList_LoadBitmap(Module, MAKEINTRESOURCE(142), 16, 1, Magenta);
  ASSERT_NE(Small, nullptr);
  SendMessage(List, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(Small));
  // A zero mask in WPARAM means that the whole extended style is replaced.
  SendMessage(List, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  addItems(List, 30);
  select(List, 2, LVIS_SELECTED | LVIS_FOCUSED);
  select(List, 4, LVIS_SELECTED);
  select(List, 5, LVIS_CUT);
  // Focus comes before rendering, since an unfocused list draws its selection in another colour
  // than COLOR_HIGHLIGHT.
  SetFocus(List);
  std::optional<Image> Shot = tavisk::ui::renderWindow(Parent);
  ASSERT_TRUE(Shot);
  // The selected row is highlighted across every column; the others not.
  RECT Row{LVIR_BOUNDS, 0, 0, 0};
  SendMessage(List, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&Row));
  // Swaps red and blue: RGB(10, 20, 30) is the COLORREF 0x1E140A and becomes 0x0A141E, as the
  // image gives its pixels.
  const uint32_t Highlight = [] {
    const COLORREF C = GetSysColor(COLOR_HIGHLIGHT);
    return static_cast<uint32_t>((GetRValue(C) << 16) | (GetGValue(C) << 8) | GetBValue(C));
  }();
  // List x 190 lies in the second column, so a highlight on the first column alone would fail
  // here.
  EXPECT_EQ(Shot->at(10 + 190, 10 + Row.top + 2), Highlight);
  EXPECT_NE(Shot->at(10 + 190, 10 + Row.bottom + 3), Highlight);
  for (int Y = 0; Y < Shot->Height; ++Y)
    for (int X = 0; X < Shot->Width; ++X)
      ASSERT_NE(Shot->at(X, Y), 0xFF00FFu) << "the image list's key never shows " << X << "," << Y;
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, COMCTL_GOLDEN_DIR "/list_view_report.png",
                                                 {2, 20}, textMasks(List, 30, true)));
}

TEST_F(ListViewRenderTest, IconViewOverAMaskedImageList) {
  HWND List = makeList(LVS_ICON | LVS_AUTOARRANGE, 300, 200);
  HIMAGELIST Large = ImageList_LoadBitmap(Module, MAKEINTRESOURCE(142), 16, 1, Magenta);
  ASSERT_NE(Large, nullptr);
  SendMessage(List, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(Large));
  SendMessage(List, LVM_SETBKCOLOR, 0, RGB(240, 240, 200));
  addItems(List, 6);
  select(List, 1, LVIS_SELECTED | LVIS_FOCUSED);
  SetFocus(List);
  std::optional<Image> Shot = tavisk::ui::renderWindow(Parent);
  ASSERT_TRUE(Shot);
  RECT Icon{LVIR_ICON, 0, 0, 0};
  SendMessage(List, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&Icon));
  // The 16-pixel image is centred in the icon rectangle, so its left edge is the middle less 8: a
  // rectangle from 0 to 40 gives 12. Item 0 is used because it is not selected, so no highlight
  // tints it.
  const int X = 10 + (Icon.left + Icon.right) / 2 - 8, Y = 10 + Icon.top;
  EXPECT_EQ(Shot->at(X, Y), 0xF0F0C8u) << "the key colour shows the list's background";
  EXPECT_EQ(Shot->at(X + 5, Y + 5), 0xC80000u) << "the image itself";
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, COMCTL_GOLDEN_DIR "/list_view_icons.png",
                                                 {2, 20}, textMasks(List, 6, false)));
}

// Custom draw: the stages the parent subscribes to, in order, and a cell
// coloured by the parent's answer.
TEST_F(ListViewRenderTest, CustomDrawStagesForItemsAndSubItems) {
  HWND List = makeList(LVS_REPORT, 300, 200);
  addColumns(List);
  addItems(List, 4);
  struct Stage {
    DWORD Stage;
    DWORD_PTR Item;
    int SubItem;
  };
  std::vector<Stage> Stages;
  Answer.Any = [&Stages](NMHDR *H) -> LRESULT {
    if (H->code != NM_CUSTOMDRAW)
      return 0;
    auto *D = reinterpret_cast<NMLVCUSTOMDRAW *>(H);
    Stages.push_back({D->nmcd.dwDrawStage, D->nmcd.dwItemSpec, D->iSubItem});
    switch (D->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      // Both flags are needed: without the first no item stage is sent, without the second no
      // closing CDDS_POSTPAINT.
      return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPREPAINT:
      // Only item 2 asks for its cells, which is why the expected log has "2.0" and "2.1" but no
      // cells for the other items.
      return D->nmcd.dwItemSpec == 2 ? CDRF_NOTIFYSUBITEMDRAW : CDRF_DODEFAULT;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
      if (D->iSubItem == 1)
        D->clrTextBk = RGB(0, 200, 0);
      return CDRF_DODEFAULT;
    default:
      return CDRF_DODEFAULT;
    }
  };
  std::optional<Image> Shot = tavisk::ui::renderWindow(Parent);
  ASSERT_TRUE(Shot);
  // The handler holds a reference to the local Stages, so it is removed before the messages that
  // follow.
  Answer.Any = nullptr;
  ASSERT_GE(Stages.size(), 8u);
  EXPECT_EQ(Stages.front().Stage, static_cast<DWORD>(CDDS_PREPAINT));
  EXPECT_EQ(Stages.back().Stage, static_cast<DWORD>(CDDS_POSTPAINT));
  std::vector<std::string> Seen;
  // The whole-view stages lack the CDDS_ITEM bit and drop out. Of the eight stages six remain, and
  // the exact match also means that the view was painted once.
  for (const Stage &S : Stages)
    if (S.Stage & CDDS_ITEM)
      Seen.push_back(std::to_string(S.Item) + ((S.Stage & CDDS_SUBITEM) ? "." + std::to_string(S.SubItem) : ""));
  EXPECT_EQ(Seen, (std::vector<std::string>{"0", "1", "2", "2.0", "2.1", "3"}));
  RECT Cell{LVIR_BOUNDS, 1, 0, 0};
  ASSERT_TRUE(SendMessage(List, LVM_GETSUBITEMRECT, 2, reinterpret_cast<LPARAM>(&Cell)));
  EXPECT_EQ(Shot->at(10 + Cell.left + 3, 10 + Cell.top + 2), 0x00C800u) << "the parent's colour";
  // The same column one row up stays white, so the colour set for one cell does not leak into
  // others.
  RECT Other{LVIR_BOUNDS, 1, 0, 0};
  SendMessage(List, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&Other));
  EXPECT_EQ(Shot->at(10 + Other.left + 3, 10 + Other.top + 2), 0xFFFFFFu);
}
