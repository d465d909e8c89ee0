// What the cabinet pane, the icon view in both modes, the details list, the
// context menus and the delete question look like, each against its golden
// picture (TAVISK_UPDATE_GOLDEN=1 writes them anew).
#include "view_fixture.h"

#include "shelfview/app/cabinet_view.h"
#include "shelfview/app/details_view.h"
#include "shelfview/res/resource_ids.h"

#include "platform/user/render.h"
#include "platform/user/testing.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/input.h"

#include <gtest/gtest.h>

namespace shelfview::test {
namespace {

namespace vgold = tavisk::testing::ui;
namespace vgui = tavisk::testing::ui;
namespace vguit = tavisk::user::testing;

constexpr vgold::Tolerance GoldenTolerance{8, 40};

// Builds one small library with a fixed clock, fixed names and fixed sizes, so that each picture
// comes out the same on every run.
class ViewGoldenTest : public ViewMachine {
protected:
  void SetUp() override {
    ViewMachine::SetUp();
    if (HasFatalFailure())
      return;
    // The clock is set before the first capsule is made, so times taken from it do not change
    // between runs.
    setClock(localTime(2026, 12, 17, 20, 30));
    Films = makeCabinet("Films");
    News = makeCabinet("\xE3\x83\x8B\xE3\x83\xA5\xE3\x83\xBC\xE3\x82\xB9"); // "News" in katakana
    // The movie sizes in Films all differ (5000, 120000 and 70000 bytes), which gives the sort by
    // size a definite order.
    makeTape("Evening news", Films, 0, 1, std::string(5000, 'x'));
    makeTape("\xE6\x98\xA0\xE7\x94\xBB\xE3\x81\xAE\xE5\xA4\x95\xE3\x81\xB9", Films, 0, 2, std::string(120000, 'x'));
    makeTape("Playlist", Films, 1);
    Protected = makeTape("Protected", Films, 0, 1, std::string(70000, 'x'));
    EXPECT_EQ(KavoSetTapeWriteProtected(client(), Protected, 1), 0u);
    makeTape("Weather", News, 0, 1, std::string(300, 'x'));
    // The capsules and the write protection were set through the database, so the index is rebuilt
    // before a view is filled from it.
    Api->RebuildIndex();
    Parent.MoveWindow(0, 0, 760, 360);
  }
  // The caller owns the pane and must keep it while its window is in use. It uses EXPECT because
  // ASSERT cannot stand in a function that returns a value.
  std::unique_ptr<CIconViewContainer> makePane() {
    auto View = std::make_unique<CIconViewContainer>(*Api, Host);
    EXPECT_TRUE(View->CreateIn(&Parent, CRect(0, 0, 740, 320), 1));
    View->ShowWindow(SW_SHOW);
    View->FillCabinetList(int(Films));
    return View;
  }
  ::testing::AssertionResult looksLike(HWND Window, const char *Name) {
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Window);
    if (!Shot)
      return ::testing::AssertionFailure() << "no render of " << Name;
    return vgold::matchesGolden(*Shot, std::string(SHELFVIEW_GOLDEN_DIR "/") + Name, GoldenTolerance);
  }

  DWORD Films = 0, News = 0, Protected = 0;
};

TEST_F(ViewGoldenTest, CabinetPaneWithLargeAndSmallIcons) {
  auto View = makePane();
  View->SelectCapsule(Protected, true);
  EXPECT_TRUE(looksLike(View->GetSafeHwnd(), "cabinet-large-icons.png"));
  // The same pane is switched over, so the capsule selected for the first picture is still
  // selected in this one.
  View->SetReportMode();
  View->SortBy(ColumnSize);
  EXPECT_TRUE(looksLike(View->GetSafeHwnd(), "cabinet-report.png"));
}

TEST_F(ViewGoldenTest, DetailsListSortedByCabinetDescending) {
  Parent.MoveWindow(0, 0, 980, 300);
  CListViewContainer View(*Api, Host);
  ASSERT_TRUE(View.CreateIn(&Parent, CRect(0, 0, 960, 260), 2));
  View.ShowWindow(SW_SHOW);
  View.FillList(false);
  View.SortBy(ColumnCabinet);
  // The list is already sorted by cabinet, so a click on that column's header turns the order
  // round. The notice is built by hand: subitem 3 is the cabinet column, and -1 says that no item
  // was hit.
  NMLISTVIEW Click{};
  Click.hdr.hwndFrom = View.List().GetSafeHwnd();
  Click.hdr.idFrom = CListViewContainer::DetailsListId;
  Click.hdr.code = LVN_COLUMNCLICK;
  Click.iItem = -1;
  Click.iSubItem = 3;
  View.SendMessage(WM_NOTIFY, Click.hdr.idFrom, LPARAM(&Click));
  ASSERT_EQ(View.GetSortKey(), ColumnCabinet | SortDescending);
  EXPECT_TRUE(looksLike(View.GetSafeHwnd(), "details-list.png"));
}

TEST_F(ViewGoldenTest, ContextMenusOfCapsulesAndCabinets) {
  auto View = makePane();
  struct Case {
    const char *Golden;
    bool OnCabinet;
  };
  for (const Case C : {Case{"menu-capsule.png", false}, Case{"menu-cabinet.png", true}}) {
    // Set by the driver. Without it, a menu that never opened would pass, since the picture check
    // would not run.
    bool Rendered = false;
    // Queued before the click, because the menu runs its own loop and control comes back only when
    // it has closed.
    vguit::queueMenuDriver([&](HWND Menu) {
      EXPECT_TRUE(looksLike(Menu, C.Golden));
      Rendered = true;
    });
    CListCtrl &List = C.OnCabinet ? View->CabinetList() : View->IconView();
    // Items are found by the ID they carry, so the test does not depend on their order in the
    // list.
    const int Item = C.OnCabinet ? FindItemByData(List, Films) : FindItemByData(List, Protected);
    CRect R;
    List.GetItemRect(Item, &R, LVIR_LABEL);
    tavisk::kernel::stepMonotonicClock(1'000'000'000);
    vgui::click(List.GetSafeHwnd(), CPoint(R.CenterPoint()), vgui::MouseButton::Right);
    vgui::pumpMessages();
    EXPECT_TRUE(Rendered) << C.Golden;
  }
}

TEST_F(ViewGoldenTest, DeleteQuestion) {
  auto View = makePane();
  View->SelectCapsule(Protected, true);
  // The driver has to be waiting before DeleteSelection opens the dialog. It ends the dialog with
  // Cancel, so the capsule must still be in the index afterwards.
  vguit::queueDialogDriver(WORD(ids::DeleteConfirmDialog), [&](HWND Dialog) {
    EXPECT_TRUE(looksLike(Dialog, "delete-question.png"));
    EndDialog(Dialog, IDCANCEL);
  });
  View->DeleteSelection();
  EXPECT_TRUE(Api->HasCapsule(Protected));
}

} // namespace
} // namespace shelfview::test
