// Property sheets with tabs: pages from templates, the page notifications
// in order, OK/Cancel/Apply, modal and modeless, pages added and removed,
// and bad input.
#include "property_fixture.h"

#include "platform/user/testing.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/input.h"

#include <string>
#include <vector>

namespace {

namespace ui = tavisk::testing::ui;
namespace uit = tavisk::user::testing;
using namespace comctl_test;
using Events = std::vector<std::string>;

// Header points at Pages, and each page points at its script, all members that last as long as the
// test. Tests adjust flags, counts or scripts after SetUp and before PropertySheet reads them.
class PropertySheetTest : public PropertyFixture {
protected:
  PageScript General{"General"}, Details{"Details"}, Extra{"Extra"};
  PROPSHEETPAGE Pages[3]{};
  PROPSHEETHEADER Header{};

  void SetUp() override {
    PropertyFixture::SetUp();
    Pages[0] = pageFor(Module, IDD_GENERAL, General);
    Pages[1] = pageFor(Module, IDD_DETAILS, Details);
    Pages[2] = pageFor(Module, IDD_EXTRA, Extra);
    // Without this flag the tab takes the caption of the page's template; with it the title comes
    // from the string resource, which reads "More".
    Pages[2].dwFlags |= PSP_USETITLE;
    Pages[2].pszTitle = MAKEINTRESOURCE(IDS_EXTRA_TITLE);
    Header.dwSize = sizeof Header;
    // PSH_PROPSHEETPAGE says that the pages come as the structures in ppsp rather than as handles.
    // PSH_PROPTITLE puts "Properties for" before the caption, so "Tuner" shows as "Properties for
    // Tuner".
    Header.dwFlags = PSH_PROPSHEETPAGE | PSH_PROPTITLE;
    Header.hwndParent = Owner;
    Header.hInstance = Module;
    Header.pszCaption = "Tuner";
    Header.nPages = 3;
    Header.ppsp = Pages;
  }

  static std::string tabText(HWND Sheet, int Index) {
    char Text[32] = "";
    TCITEM Item{};
    Item.mask = TCIF_TEXT;
    Item.pszText = Text;
    Item.cchTextMax = sizeof Text;
    SendMessage(PropSheet_GetTabControl(Sheet), TCM_GETITEM, Index, reinterpret_cast<LPARAM>(&Item));
    return Text;
  }
  // The point is in the tab control's own coordinates, so clicks must be aimed at that control and
  // not at the sheet.
  static POINT tabCentre(HWND Sheet, int Index) {
    RECT R{};
    SendMessage(PropSheet_GetTabControl(Sheet), TCM_GETITEMRECT, Index, reinterpret_cast<LPARAM>(&R));
    return POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
  }
};

} // namespace

TEST_F(PropertySheetTest, AModalSheetShowsItsPagesAndOkAppliesEveryPageMade) {
  // Set on the driver's last line, as a failed ASSERT inside the lambda leaves only the lambda and
  // the test would go on.
  bool Checked = false;
  // A modal PropertySheet does not return until the sheet closes, so the checks are queued first,
  // under the title the sheet will have.
  uit::queueDialogDriver("Properties for Tuner", [&](HWND Sheet) {
    EXPECT_EQ(tabText(Sheet, 0), "General");
    EXPECT_EQ(tabText(Sheet, 2), "More") << "a title from the page's string";
    for (int Id : {IDOK, IDCANCEL, ID_APPLY_NOW})
      EXPECT_TRUE(IsWindowVisible(GetDlgItem(Sheet, Id))) << Id;
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(Sheet, IDHELP))) << "no PSH_HASHELP";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Sheet, ID_APPLY_NOW))) << "nothing changed yet";
    HWND First = PropSheet_GetCurrentPageHwnd(Sheet);
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(GetParent(First), Sheet);
    EXPECT_NE(GetDlgItem(First, IDC_NAME), nullptr);

    // The user picks the second tab: the page is made when first shown.
    ASSERT_TRUE(ui::click(PropSheet_GetTabControl(Sheet), tabCentre(Sheet, 1)));
    HWND Second = PropSheet_GetCurrentPageHwnd(Sheet);
    EXPECT_NE(Second, First);
    EXPECT_TRUE(IsWindowVisible(Second));
    EXPECT_FALSE(IsWindowVisible(First));
    EXPECT_EQ(PropSheet_HwndToIndex(Sheet, Second), 1);
    EXPECT_EQ(PropSheet_IndexToHwnd(Sheet, 2), nullptr) << "never shown, never made";
    EXPECT_EQ(PropSheet_IdToIndex(Sheet, IDD_EXTRA), 2);
    SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    Checked = true;
  });
  EXPECT_EQ(PropertySheet(&Header), 1);
  EXPECT_TRUE(Checked);
  // The page shown is asked to let go before the next is made, hence General's killactive ahead of
  // Details:init. OK asks the current page once more, then applies the made pages in tab order.
  // Extra was never shown, so it is never told anything.
  EXPECT_EQ(events(), (Events{"General:init", "General:setactive", "General:killactive", "Details:init",
                              "Details:setactive", "Details:killactive", "General:apply(1)",
                              "Details:apply(1)"}));
  const std::vector<uit::ShownDialog> Shown = uit::takeShownDialogs();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Title, "Properties for Tuner");
  EXPECT_FALSE(Shown[0].LeftOpen);
  EXPECT_TRUE(IsWindowEnabled(Owner)) << "enabled again";
}

TEST_F(PropertySheetTest, PagesRefuseToBeLeftAndCancelAsksFirst) {
  General.OnKillActive = TRUE; // the page's fields are not valid
  Details.OnApply = PSNRET_INVALID;
  uit::queueDialogDriver("Properties for Tuner", [&](HWND Sheet) {
    // General answers its killactive with TRUE, which keeps the sheet on page 0.
    EXPECT_FALSE(PropSheet_SetCurSel(Sheet, nullptr, 1)) << "the page would not be left";
    EXPECT_EQ(PropSheet_HwndToIndex(Sheet, PropSheet_GetCurrentPageHwnd(Sheet)), 0);
    ASSERT_TRUE(ui::click(PropSheet_GetTabControl(Sheet), tabCentre(Sheet, 1)));
    // The tab control has a selection of its own, which must stay in step with the page shown when
    // a click is turned down.
    EXPECT_EQ(TabCtrl_GetCurSel(PropSheet_GetTabControl(Sheet)), 0) << "the click is refused too";

    General.OnKillActive = FALSE;
    EXPECT_TRUE(PropSheet_SetCurSel(Sheet, nullptr, 1));
    // The trip to Details and back makes both pages and leaves General in front, so the OK below
    // has to bring Details forward itself.
    EXPECT_TRUE(PropSheet_SetCurSel(Sheet, nullptr, 0));
    // Details refuses its changes: OK leaves the sheet open on that page.
    SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    EXPECT_TRUE(IsWindowVisible(Sheet));
    EXPECT_EQ(PropSheet_HwndToIndex(Sheet, PropSheet_GetCurrentPageHwnd(Sheet)), 1);

    // Details is the page in front after its refusal, so it is the one asked about cancelling.
    Details.OnQueryCancel = TRUE;
    SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    EXPECT_NE(PropSheet_GetCurrentPageHwnd(Sheet), nullptr) << "cancel refused";
    Details.OnQueryCancel = FALSE;
    // Emptied here so that the log holds just what the Escape key causes.
    events().clear();
    ui::pressKey(VK_ESCAPE);
  });
  EXPECT_EQ(PropertySheet(&Header), 1) << "General's changes were applied before Details refused";
  // Only the page in front is asked whether to cancel, but each page made so far is then reset.
  // Extra was not made and hears nothing.
  EXPECT_EQ(events(), (Events{"Details:querycancel", "General:reset", "Details:reset"}));
}

TEST_F(PropertySheetTest, WithNoOneToAnswerAnOwnedSheetEndsCancelledAfterItsFirstPage) {
  // No driver is queued, so nothing presses a button, and the call must still return, with the 0
  // of a cancelled sheet.
  EXPECT_EQ(PropertySheet(&Header), 0);
  EXPECT_EQ(events(), (Events{"General:init", "General:setactive"}));
  ASSERT_EQ(uit::takeShownDialogs().size(), 1u);
}

TEST_F(PropertySheetTest, BadPagesAndIndicesFailAndChangeNothing) {
  PageScript Missing{"Missing"};
  // No template has the id 999, while the pages on either side of this one are good.
  Pages[1] = pageFor(Module, 999, Missing);
  EXPECT_EQ(PropertySheet(&Header), -1) << "a page without a template";
  // The good first page was not started either: the sheet fails before any page is made.
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(CreatePropertySheetPage(&Pages[1]), nullptr);
  // Without PSH_PROPSHEETPAGE the header is read as a list of handles. The address used below is a
  // real pointer, but not one that CreatePropertySheetPage returned.
  Header.dwFlags = PSH_PROPTITLE; // handles, none of them live
  HPROPSHEETPAGE Dead[1] = {reinterpret_cast<HPROPSHEETPAGE>(&Missing)};
  Header.phpage = Dead;
  Header.nPages = 1;
  EXPECT_EQ(PropertySheet(&Header), -1);
  EXPECT_FALSE(DestroyPropertySheetPage(Dead[0]));

  Pages[1] = pageFor(Module, IDD_DETAILS, Details);
  Header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS;
  // Set again because, as Windows declares the header, ppsp and phpage share the same storage.
  Header.ppsp = Pages;
  Header.nPages = 3;
  // A modeless call returns at once, with the sheet's window in place of a result.
  auto Sheet = reinterpret_cast<HWND>(PropertySheet(&Header));
  ASSERT_TRUE(IsWindow(Sheet));
  events().clear();
  // With three pages, 3 is the first index past the end, and -1 becomes the largest unsigned
  // value.
  for (WPARAM Bad : {WPARAM(3), WPARAM(-1)}) {
    EXPECT_FALSE(PropSheet_SetCurSel(Sheet, nullptr, Bad));
    EXPECT_FALSE(PropSheet_RemovePage(Sheet, Bad, nullptr));
    EXPECT_EQ(PropSheet_IndexToHwnd(Sheet, Bad), nullptr);
  }
  EXPECT_FALSE(PropSheet_SetCurSelByID(Sheet, 999));
  EXPECT_FALSE(PropSheet_AddPage(Sheet, Dead[0]));
  EXPECT_TRUE(events().empty()) << "no page heard anything";
  EXPECT_EQ(PropSheet_HwndToIndex(Sheet, PropSheet_GetCurrentPageHwnd(Sheet)), 0);
  EXPECT_EQ(TabCtrl_GetItemCount(PropSheet_GetTabControl(Sheet)), 3);
  DestroyWindow(Sheet);
}

TEST_F(PropertySheetTest, AModelessSheetAppliesOnlyChangedPages) {
  Header.dwFlags |= PSH_MODELESS;
  auto Sheet = reinterpret_cast<HWND>(PropertySheet(&Header));
  ASSERT_TRUE(IsWindow(Sheet));
  EXPECT_TRUE(IsWindowVisible(Sheet));
  EXPECT_TRUE(IsWindowEnabled(Owner)) << "a modeless sheet leaves its owner alone";
  // Visiting pages 1 and 2 makes their windows. Until a page is shown PropSheet_IndexToHwnd gives
  // null, and the change marks below need a window.
  ASSERT_TRUE(PropSheet_SetCurSel(Sheet, nullptr, 1));
  ASSERT_TRUE(PropSheet_SetCurSel(Sheet, nullptr, 2));
  HWND Apply = GetDlgItem(Sheet, ID_APPLY_NOW);
  PropSheet_Changed(Sheet, PropSheet_IndexToHwnd(Sheet, 1));
  EXPECT_TRUE(IsWindowEnabled(Apply));
  PropSheet_Changed(Sheet, PropSheet_IndexToHwnd(Sheet, 0));
  // Takes back General's mark alone; Details keeps its own, so Apply stays enabled with one page
  // to save.
  PropSheet_UnChanged(Sheet, PropSheet_IndexToHwnd(Sheet, 0));

  events().clear();
  ASSERT_TRUE(ui::click(Apply, POINT{5, 5}));
  // The page in front, Extra, is asked to let go even though it has no changes, then the one
  // marked page is applied. The 0 tells it that the sheet stays open, where OK sends 1.
  EXPECT_EQ(events(), (Events{"Extra:killactive", "Details:apply(0)"}));
  EXPECT_FALSE(IsWindowEnabled(Apply));
  EXPECT_EQ(PropSheet_GetResult(Sheet), -1) << "still open";

  // Its program's loop hands keys to the sheet: Tab moves within the page.
  ASSERT_TRUE(PropSheet_SetCurSel(Sheet, nullptr, 0));
  HWND Page = PropSheet_GetCurrentPageHwnd(Sheet);
  SetFocus(GetDlgItem(Page, IDC_NAME));
  // Built by hand in place of a message from the queue: a Tab key pressed in the name field.
  MSG Key{GetDlgItem(Page, IDC_NAME), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_TRUE(PropSheet_IsDialogMessage(Sheet, &Key));
  EXPECT_EQ(GetFocus(), GetDlgItem(Page, IDC_LOUD));

  events().clear();
  SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
  EXPECT_EQ(PropSheet_GetCurrentPageHwnd(Sheet), nullptr) << "the program's sign to destroy it";
  EXPECT_EQ(PropSheet_GetResult(Sheet), 1) << "changes had been applied";
  // Cancel resets all three pages, Details included, though its changes were already applied.
  EXPECT_EQ(events(), (Events{"General:querycancel", "General:reset", "Details:reset", "Extra:reset"}));
  DestroyWindow(Sheet);
}

namespace {
std::vector<std::string> Callbacks;
// Runs for the page structure and not for a window, so the name comes from the script in lParam.
// The return value matters on creation, where 0 would keep the page from being made.
UINT CALLBACK pageCallback(HWND, UINT Message, PROPSHEETPAGE *Page) {
  Callbacks.push_back(reinterpret_cast<PageScript *>(Page->lParam)->Name + ":" + std::to_string(Message));
  return 1;
}
// The first call comes before the window exists, so Sheet is null and the entry has no "+window".
// L is then the dialog template in memory, which may still be changed, here to centre the sheet.
int CALLBACK sheetCallback(HWND Sheet, UINT Message, LPARAM L) {
  Callbacks.push_back("sheet:" + std::to_string(Message) + (Sheet ? "+window" : ""));
  if (Message == PSCB_PRECREATE)
    reinterpret_cast<TaviskDialogTemplate *>(L)->Style |= DS_CENTER;
  return 0;
}
} // namespace

TEST_F(PropertySheetTest, PagesComeAndGoAtRunTimeWithTheirCallbacks) {
  Callbacks.clear();
  Header.dwFlags |= PSH_MODELESS | PSH_USECALLBACK | PSH_HASHELP | PSH_NOAPPLYNOW;
  Header.pfnCallback = sheetCallback;
  // Starts with General alone, leaving Details to be added while the sheet is open.
  Header.nPages = 1;
  Pages[0].dwFlags |= PSP_USECALLBACK;
  Pages[0].pfnCallback = pageCallback;
  auto Sheet = reinterpret_cast<HWND>(PropertySheet(&Header));
  ASSERT_TRUE(IsWindow(Sheet));
  // 2 is PSCB_PRECREATE and then 1 is PSCB_INITIALIZED for the sheet; for the page, 2 is
  // PSPCB_CREATE.
  EXPECT_EQ(Callbacks, (Events{"sheet:2", "sheet:1+window", "General:2"}));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(Sheet, IDHELP)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(Sheet, ID_APPLY_NOW)));

  HPROPSHEETPAGE Added = CreatePropertySheetPage(&Pages[1]);
  ASSERT_NE(Added, nullptr);
  EXPECT_TRUE(PropSheet_AddPage(Sheet, Added));
  EXPECT_FALSE(PropSheet_AddPage(Sheet, Added)) << "once only";
  EXPECT_EQ(tabText(Sheet, 1), "Details");
  // The handle wins over the index: 0 is passed, yet the sheet goes to page 1, where Added sits.
  ASSERT_TRUE(PropSheet_SetCurSel(Sheet, Added, 0));
  EXPECT_EQ(PropSheet_HwndToIndex(Sheet, PropSheet_GetCurrentPageHwnd(Sheet)), 1);

  Details.OnQuerySiblings = 7;
  // The pages are asked in turn until one answers other than 0. General's script says 0, so the
  // question goes on to Details, which says 7.
  EXPECT_EQ(PropSheet_QuerySiblings(Sheet, 1, 2), 7);
  SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_HELP, 0);
  // Just the last two entries are compared, which leaves out the start of the log and General's
  // own siblings entry.
  EXPECT_EQ(Events(events().end() - 2, events().end()), (Events{"Details:siblings", "Details:help"}))
      << "only pages already made are asked";

  // Removing the page shown shows its neighbour; the removed handle is gone.
  events().clear();
  // Here too the handle decides, not the index 0, which is General's.
  EXPECT_TRUE(PropSheet_RemovePage(Sheet, 0, Added));
  EXPECT_EQ(TabCtrl_GetItemCount(PropSheet_GetTabControl(Sheet)), 1);
  EXPECT_EQ(PropSheet_HwndToIndex(Sheet, PropSheet_GetCurrentPageHwnd(Sheet)), 0);
  // General was made earlier, so it is only activated and not initialised again; the removed page
  // gets no notification.
  EXPECT_EQ(events(), (Events{"General:setactive"}));
  EXPECT_FALSE(DestroyPropertySheetPage(Added));

  // Tells the user that the changes can no longer be undone: Cancel is disabled and OK is renamed.
  SendMessage(Sheet, PSM_CANCELTOCLOSE, 0, 0);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Sheet, IDCANCEL)));
  char Text[32];
  GetDlgItemText(Sheet, IDOK, Text, sizeof Text);
  EXPECT_STREQ(Text, "Close");
  PropSheet_SetTitle(Sheet, PSH_PROPTITLE, "Card");
  GetWindowText(Sheet, Text, sizeof Text);
  EXPECT_STREQ(Text, "Properties for Card");

  Callbacks.clear();
  DestroyWindow(Sheet);
  // 1 is PSPCB_RELEASE. General is the one page left and the one with a callback.
  EXPECT_EQ(Callbacks, (Events{"General:1"})) << "the sheet releases its pages";
}

TEST_F(PropertySheetTest, TheSheetRendersAsItsGolden) {
  Header.dwFlags |= PSH_MODELESS;
  auto Sheet = reinterpret_cast<HWND>(PropertySheet(&Header));
  ASSERT_TRUE(IsWindow(Sheet));
  // Fixed text in the field, so that the picture also shows an edit control with content.
  SetDlgItemText(PropSheet_GetCurrentPageHwnd(Sheet), IDC_NAME, "Kitchen tuner");
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Sheet);
  ASSERT_TRUE(Shot);
  EXPECT_TRUE(ui::matchesGolden(*Shot, COMCTL_GOLDEN_DIR "/property_sheet.png", {8, 40}));
  DestroyWindow(Sheet);
}
