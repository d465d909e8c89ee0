// The header control: items, layout, hit testing, clicks, and widths
// changed by dragging a divider, with the parent's notices in order.
#include "list_view_fixture.h"
#include "tools/testing/ui/input.h"

namespace {

namespace ui = tavisk::testing::ui;
using comctl_test::Notice;

// Builds on the list view tests' parent window, so a header's notices land in the same Log and can
// be answered through Answer.
class HeaderControlTest : public comctl_test::ParentTest {
protected:
  // The items get widths 100, 80 and 60, so they span 0 to 100, 100 to 180 and 180 to 240, and the
  // last 60 pixels of the 300 stay empty. The positions used in the tests rest on these numbers.
  HWND makeHeader(DWORD Style) {
    HWND Header = CreateWindowEx(0, WC_HEADER, "", WS_CHILD | WS_VISIBLE | Style, 0, 0, 300, 20,
                                 Parent, reinterpret_cast<HMENU>(5), nullptr, nullptr);
    EXPECT_NE(Header, nullptr);
    for (int I = 0; I < 3; ++I) {
      HDITEM Item{};
      Item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT | HDI_LPARAM;
      Item.pszText = const_cast<LPSTR>(I == 0 ? "Title" : I == 1 ? "Channel" : "Length");
      Item.cxy = 100 - I * 20;
      Item.fmt = HDF_STRING | (I == 2 ? HDF_RIGHT : HDF_LEFT);
      Item.lParam = 50 + I;
      // Index 99 is past the end each time, so the returned indexes must be 0, 1 and 2 in turn.
      EXPECT_EQ(SendMessage(Header, HDM_INSERTITEM, 99, reinterpret_cast<LPARAM>(&Item)), I)
          << "an index past the end appends";
    }
    return Header;
  }
  static int width(HWND Header, int Index) {
    HDITEM Item{};
    Item.mask = HDI_WIDTH;
    // -7 is no real width; it comes back when the header does not fill the field, so a failed read
    // cannot pass for a width.
    Item.cxy = -7;
    SendMessage(Header, HDM_GETITEM, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&Item));
    return Item.cxy;
  }
  // Keeps the order of arrival, which is what the drag test compares.
  std::vector<UINT> codes() const {
    std::vector<UINT> Out;
    for (const Notice &N : Log)
      Out.push_back(N.Code);
    return Out;
  }
};

} // namespace

TEST_F(HeaderControlTest, ItemsLayoutAndHitTests) {
  HWND Header = makeHeader(HDS_BUTTONS);
  EXPECT_EQ(SendMessage(Header, HDM_GETITEMCOUNT, 0, 0), 3);
  // Room for three characters and the terminating null, so "Channel" must come back as "Cha".
  char Text[4] = {};
  HDITEM Item{};
  Item.mask = HDI_TEXT | HDI_LPARAM | HDI_FORMAT;
  Item.pszText = Text;
  Item.cchTextMax = sizeof Text;
  ASSERT_TRUE(SendMessage(Header, HDM_GETITEM, 1, reinterpret_cast<LPARAM>(&Item)));
  EXPECT_STREQ(Text, "Cha") << "cut to the caller's buffer";
  EXPECT_EQ(Item.lParam, 51);

  RECT R{};
  ASSERT_TRUE(SendMessage(Header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&R)));
  EXPECT_EQ(R.left, 100);
  EXPECT_EQ(R.right, 180);

  RECT Area{0, 0, 250, 200};
  WINDOWPOS Place{};
  // The layout request passes both structures by pointer: the header writes its own place into
  // Place and moves the top of Area down by its height.
  HDLAYOUT Layout{&Area, &Place};
  ASSERT_TRUE(SendMessage(Header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&Layout)));
  EXPECT_GT(Place.cy, 10);
  EXPECT_EQ(Place.cx, 250);
  EXPECT_EQ(Area.top, Place.cy) << "the rest of the area is left below the header";

  // Dividers lie at 100 and 180. A point one pixel to either side still hits the divider, and the
  // item reported is the one on its left: 99 gives item 0 and 181 gives item 1. 280 is past the
  // last item, which ends at 240.
  struct Probe {
    int X;
    UINT Flags;
    int Item;
  };
  for (Probe P : {Probe{10, HHT_ONHEADER, 0}, Probe{99, HHT_ONDIVIDER, 0},
                  Probe{150, HHT_ONHEADER, 1}, Probe{181, HHT_ONDIVIDER, 1},
                  Probe{280, HHT_NOWHERE, -1}, Probe{-5, HHT_TOLEFT, -1}}) {
    HDHITTESTINFO Hit{{P.X, 5}, 0, 0};
    EXPECT_EQ(SendMessage(Header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&Hit)), P.Item) << P.X;
    EXPECT_EQ(Hit.flags, P.Flags) << P.X;
  }

  // 3 is one past the last index, and -1 becomes the largest WPARAM. Both must be refused without
  // touching the items, as the count afterwards confirms.
  for (WPARAM Bad : {WPARAM(3), WPARAM(-1)}) {
    EXPECT_FALSE(SendMessage(Header, HDM_GETITEMRECT, Bad, reinterpret_cast<LPARAM>(&R)));
    EXPECT_FALSE(SendMessage(Header, HDM_DELETEITEM, Bad, 0));
    EXPECT_FALSE(SendMessage(Header, HDM_SETITEM, Bad, reinterpret_cast<LPARAM>(&Item)));
  }
  EXPECT_EQ(SendMessage(Header, HDM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_TRUE(SendMessage(Header, HDM_DELETEITEM, 0, 0));
  // With "Title" gone, "Channel" moves to index 0 and brings its width of 80 along.
  EXPECT_EQ(width(Header, 0), 80);
}

TEST_F(HeaderControlTest, ClickAndDividerDragNotifyInOrder) {
  HWND Header = makeHeader(HDS_BUTTONS);
  // x 40 is well inside the first item, away from the divider at 100 where a press would start a
  // drag.
  ASSERT_TRUE(ui::click(Header, {40, 8}));
  ASSERT_EQ(notices(HDN_ITEMCLICK).size(), 1u);
  EXPECT_EQ(notices(HDN_ITEMCLICK)[0].Item, 0);

  Log.clear();
  // The divider at 100 moves right by 30, so the width of item 0 goes from 100 to 130.
  ASSERT_TRUE(ui::drag(Header, {100, 8}, {130, 8}, 3));
  EXPECT_EQ(width(Header, 0), 130);
  const std::vector<UINT> Codes = codes();
  // The least a drag can send is begin, one track, end, changing and changed. The number of track
  // notices may vary, so the last three are counted from the back, which needs this size check
  // first.
  ASSERT_GE(Codes.size(), 5u);
  EXPECT_EQ(Codes.front(), HDN_BEGINTRACK);
  EXPECT_EQ(Codes[1], HDN_TRACK);
  EXPECT_EQ(Codes[Codes.size() - 3], HDN_ENDTRACK);
  EXPECT_EQ(Codes[Codes.size() - 2], HDN_ITEMCHANGING);
  EXPECT_EQ(Codes.back(), HDN_ITEMCHANGED);
  // For header notices the fixture stores the item's width in SubItem.
  EXPECT_EQ(Log.back().SubItem, 130) << "the new width travels with the change";
  EXPECT_TRUE(notices(HDN_ITEMCLICK).empty()) << "a drag is no click";

  // The parent refuses the change: the width stays.
  Answer.Any = [](NMHDR *H) -> LRESULT { return H->code == HDN_ITEMCHANGING; };
  // A nonzero answer to HDN_ITEMCHANGING is a veto. Without it the width would end at 60.
  ASSERT_TRUE(ui::drag(Header, {130, 8}, {60, 8}, 2));
  EXPECT_EQ(width(Header, 0), 130);
  // Or refuses the drag itself.
  Log.clear();
  Answer.Any = [](NMHDR *H) -> LRESULT { return H->code == HDN_BEGINTRACK; };
  ASSERT_TRUE(ui::drag(Header, {130, 8}, {60, 8}, 2));
  EXPECT_EQ(width(Header, 0), 130);
  // Refused at its start, the drag must not report any movement.
  EXPECT_TRUE(notices(HDN_TRACK).empty());
}
