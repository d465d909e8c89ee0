// CPropertySheet and CPropertyPage: page virtuals called in order with
// their answers obeyed, data exchange on leaving and applying, modified
// pages, wizards, pages added and removed while shown, and the keyboard
// stepping into a page of a modal sheet.
#include "platform/kernel/testing.h"
#include "platform/mfc/mfc.h"
#include "platform/mfc/tests/mfc_res.h"
#include "platform/user/testing.h"
#include "tools/testing/ui/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace ui = tavisk::testing::ui;
namespace uit = tavisk::user::testing;
using Events = std::vector<std::string>;

// A page that logs its virtuals, answers as told, and moves one value.
class LoggingPage : public CPropertyPage {
public:
  LoggingPage(const char *Name, UINT Template, UINT Caption, Events &Log)
      : CPropertyPage(Template, Caption), Name(Name), Log(Log) {}

  std::string Name;
  // The pages of a test share one log, so its order also shows how calls to different pages
  // interleave.
  Events &Log;
  CString Text = "Ada";
  int Count = 3;
  BOOL AllowFinish = TRUE, AllowCancel = TRUE;
  // Zero lets the wizard move on to the next page; -1 keeps it on this one.
  LRESULT NextAnswer = 0;
  // Zero leaves the sheet's buttons alone, so pages of an ordinary sheet make no wizard call.
  DWORD Buttons = 0;

  BOOL OnSetActive() override {
    note("setactive");
    // The page's window is a child of the sheet's, so GetParent yields the CPropertySheet. The
    // cast holds only while the page sits in a sheet, which is so whenever it is being activated.
    if (Buttons)
      static_cast<CPropertySheet *>(GetParent())->SetWizardButtons(Buttons);
    return CPropertyPage::OnSetActive();
  }
  BOOL OnKillActive() override {
    note("killactive");
    // The base class does the data exchange here and returns FALSE when a check fails, which is
    // what keeps the sheet on the page.
    return CPropertyPage::OnKillActive();
  }
  BOOL OnApply() override {
    note("apply");
    return CPropertyPage::OnApply();
  }
  void OnReset() override { note("reset"); }
  BOOL OnQueryCancel() override {
    note("querycancel");
    return AllowCancel;
  }
  LRESULT OnWizardNext() override {
    note("next");
    return NextAnswer;
  }
  LRESULT OnWizardBack() override {
    note("back");
    return 0;
  }
  BOOL OnWizardFinish() override {
    note("finish");
    return AllowFinish;
  }

protected:
  // One class serves both templates: whichever edit control exists in the window tells which value
  // to move. Each DDV check directly follows the DDX call for its control, since a failed check
  // sends the user back to the control last exchanged.
  void DoDataExchange(CDataExchange *pDX) override {
    if (GetDlgItem(IDC_PAGE_NAME)) {
      DDX_Text(pDX, IDC_PAGE_NAME, Text);
      DDV_MaxChars(pDX, Text, 8);
    } else {
      DDX_Text(pDX, IDC_PAGE_COUNT, Count);
      DDV_MinMaxInt(pDX, Count, 0, 99);
    }
  }
  // Entries read "page:call", for example "count:apply".
  void note(const char *What) { Log.push_back(Name + ":" + What); }
};

class PropertySheetTest : public ::testing::Test {
protected:
  // Declared before the pages, because they keep a reference to it: it is built before them and
  // destroyed after them.
  Events Log;
  LoggingPage NamePage{"name", IDD_PAGE_NAME, 0, Log};
  LoggingPage CountPage{"count", IDD_PAGE_COUNT, IDS_COUNT_TITLE, Log};

  // What earlier cases of the program showed is not this case's.
  void SetUp() override {
    // Both lists belong to the whole program and taking them empties them, so the counts checked
    // below start from zero.
    uit::takeShownDialogs();
    tavisk::kernel::takeShownMessageBoxes();
  }

  // Reads at most 63 characters; the zeroed buffer makes a missing control read as an empty
  // string.
  static std::string text(HWND Dialog, int Id) {
    char Buffer[64] = {};
    GetDlgItemText(Dialog, Id, Buffer, sizeof Buffer);
    return Buffer;
  }
  // The control copies the caption into the caller's buffer, so pszText and cchTextMax must be set
  // before the message is sent.
  static std::string tabText(HWND Tab, int Index) {
    char Text[32] = "";
    TCITEM Item{};
    Item.mask = TCIF_TEXT;
    Item.pszText = Text;
    Item.cchTextMax = sizeof Text;
    SendMessage(Tab, TCM_GETITEM, Index, reinterpret_cast<LPARAM>(&Item));
    return Text;
  }
};

// DoModal returns only when the sheet has closed, so everything done to the open sheet sits in a
// driver queued beforehand under the sheet's caption.
TEST_F(PropertySheetTest, AModalSheetExchangesDataAndAppliesOnOk) {
  CPropertySheet Sheet("Tuner");
  Sheet.AddPage(&NamePage);
  Sheet.AddPage(&CountPage);
  Sheet.AddPage(&NamePage); // once only
  EXPECT_EQ(Sheet.GetPageCount(), 2);
  // Shows that the driver was really run; without it the expectations inside could be skipped
  // unnoticed.
  bool Ran = false;
  uit::queueDialogDriver("Tuner", [&](HWND Window) {
    EXPECT_EQ(CWnd::FromHandlePermanent(Window), &Sheet) << "bound before the driver runs";
    EXPECT_EQ(tabText(Sheet.GetTabControlHandle(), 1), "How many");
    EXPECT_EQ(Sheet.GetActivePage(), &NamePage);
    EXPECT_EQ(text(NamePage.m_hWnd, IDC_PAGE_NAME), "Ada");
    HWND Apply = GetDlgItem(Window, ID_APPLY_NOW);
    EXPECT_FALSE(IsWindowEnabled(Apply));
    NamePage.SetModified();
    EXPECT_TRUE(IsWindowEnabled(Apply));
    EXPECT_TRUE(NamePage.IsModified());

    // A value that fails its check keeps the page.
    SetDlgItemText(NamePage.m_hWnd, IDC_PAGE_NAME, "far too long");
    // The text has 12 characters and the page allows 8, so the exchange on leaving fails, one
    // message box is shown and page 0 stays active.
    EXPECT_FALSE(Sheet.SetActivePage(&CountPage));
    EXPECT_EQ(Sheet.GetActiveIndex(), 0);
    EXPECT_EQ(tavisk::kernel::takeShownMessageBoxes().size(), 1u);
    SetDlgItemText(NamePage.m_hWnd, IDC_PAGE_NAME, "Grace");
    EXPECT_TRUE(Sheet.SetActivePage(1));
    EXPECT_EQ(Sheet.GetActivePage(), &CountPage);
    EXPECT_EQ(NamePage.Text, "Grace") << "read back on leaving";
    // The count page gets its window on this first activation and shows the initial value of its
    // member.
    EXPECT_EQ(text(CountPage.m_hWnd, IDC_PAGE_COUNT), "3");
    SetDlgItemText(CountPage.m_hWnd, IDC_PAGE_COUNT, "42");
    // Drops the activations so far, leaving only what the OK button causes.
    Log.clear();
    Sheet.PressButton(PSBTN_OK);
    Ran = true;
  });
  EXPECT_EQ(Sheet.DoModal(), IDOK);
  EXPECT_TRUE(Ran);
  // Only the active page is asked to let go; the name page did so when it was left. Then both
  // pages are applied in page order, the count page too, though SetModified was never called on
  // it.
  EXPECT_EQ(Log, (Events{"count:killactive", "name:apply", "count:apply"}));
  EXPECT_EQ(CountPage.Count, 42);
  EXPECT_FALSE(NamePage.IsModified()) << "applied";
  EXPECT_EQ(Sheet.m_hWnd, nullptr);
  EXPECT_EQ(NamePage.m_hWnd, nullptr);
}

// Covers a refused cancel, an accepted one, and a sheet that cannot be built at all.
TEST_F(PropertySheetTest, CancelAsksTheActivePageAndResetsEveryPageMade) {
  CPropertySheet Sheet("Tuner");
  Sheet.AddPage(&NamePage);
  Sheet.AddPage(&CountPage);
  NamePage.AllowCancel = FALSE;
  uit::queueDialogDriver("Tuner", [&](HWND Window) {
    // The active page answers FALSE, so this press must leave the sheet open. The log is cleared
    // afterwards, so the expectation below covers the second attempt alone.
    Sheet.PressButton(PSBTN_CANCEL);
    EXPECT_TRUE(IsWindowVisible(Window)) << "the page refused";
    NamePage.AllowCancel = TRUE;
    Log.clear();
    // Escape takes the same way as the Cancel button: the page is asked first and reset after it
    // agrees.
    ui::pressKey(VK_ESCAPE);
  });
  EXPECT_EQ(Sheet.DoModal(), IDCANCEL);
  EXPECT_EQ(Log, (Events{"name:querycancel", "name:reset"})) << "the count page was never made";

  CPropertySheet Broken("Broken");
  // The id must stay unused in the test resources: the missing template is what makes DoModal
  // return -1.
  CPropertyPage Missing(999);
  Broken.AddPage(&Missing);
  EXPECT_EQ(Broken.DoModal(), -1);
}

TEST_F(PropertySheetTest, AWizardFollowsItsPagesAnswers) {
  CPropertySheet Wizard("Setup");
  Wizard.SetWizardMode();
  Wizard.AddPage(&NamePage);
  Wizard.AddPage(&CountPage);
  // Each page sets its own buttons when it becomes active, so Back is disabled on the first page
  // and enabled on the second.
  NamePage.Buttons = PSWIZB_NEXT;
  CountPage.Buttons = PSWIZB_BACK | PSWIZB_FINISH;
  // Both pages start out refusing, so each button is pressed twice: once against a refusal and
  // once after the driver has changed the answer.
  NamePage.NextAnswer = -1;
  CountPage.AllowFinish = FALSE;
  uit::queueDialogDriver("Setup", [&](HWND Window) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Window, ID_WIZBACK)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Window, ID_WIZNEXT)));
    Wizard.PressButton(PSBTN_NEXT);
    EXPECT_EQ(Wizard.GetActiveIndex(), 0) << "the page said stay";
    NamePage.NextAnswer = 0;
    Wizard.PressButton(PSBTN_NEXT);
    EXPECT_EQ(Wizard.GetActivePage(), &CountPage);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Window, ID_WIZBACK)));
    Wizard.PressButton(PSBTN_FINISH);
    EXPECT_TRUE(IsWindowVisible(Window)) << "finish refused";
    CountPage.AllowFinish = TRUE;
    Wizard.PressButton(PSBTN_FINISH);
  });
  EXPECT_EQ(Wizard.DoModal(), ID_WIZFINISH);
  // The first "name:next" was answered with -1, so nothing follows it. The second is followed by
  // killactive on the old page and setactive on the new one. Of the two finishes the first was
  // refused, and neither brings a killactive.
  EXPECT_EQ(Log, (Events{"name:setactive", "name:next", "name:next", "name:killactive", "count:setactive",
                         "count:finish", "count:finish"}));
}

// No driver is needed here: Create returns while the sheet is up, so the test body works on it
// directly.
TEST_F(PropertySheetTest, PagesComeAndGoWhileAModelessSheetIsShown) {
  CPropertySheet Sheet("Live");
  Sheet.AddPage(&NamePage);
  ASSERT_TRUE(Sheet.Create());
  ASSERT_NE(Sheet.m_hWnd, nullptr);
  // Adding to a sheet already on screen must update both the page list and the tab control, which
  // are counted separately.
  Sheet.AddPage(&CountPage);
  EXPECT_EQ(Sheet.GetPageCount(), 2);
  EXPECT_EQ(TabCtrl_GetItemCount(Sheet.GetTabControlHandle()), 2);
  EXPECT_TRUE(Sheet.SetActivePage(&CountPage));
  // Activating the page is what gives it a window.
  EXPECT_NE(CountPage.m_hWnd, nullptr);
  EXPECT_FALSE(Sheet.SetActivePage(5)) << "out of range";
  EXPECT_EQ(Sheet.GetPage(5), nullptr);

  // Apply saves only the changed page and leaves the sheet open.
  CountPage.SetModified();
  Log.clear();
  ASSERT_TRUE(ui::click(GetDlgItem(Sheet.m_hWnd, ID_APPLY_NOW), POINT{5, 5}));
  // The name page has a window too but was not modified, so it gets no apply. OK in the modal test
  // differs: it applied an unmodified page as well.
  EXPECT_EQ(Log, (Events{"count:killactive", "count:apply"}));
  EXPECT_TRUE(IsWindowVisible(Sheet.m_hWnd));

  // Only the window goes; the page object belongs to the fixture and can still be queried below.
  Sheet.RemovePage(&NamePage);
  EXPECT_EQ(Sheet.GetPageCount(), 1);
  EXPECT_EQ(Sheet.GetPageIndex(&NamePage), -1);
  EXPECT_EQ(NamePage.m_hWnd, nullptr) << "its window went with it";
  EXPECT_EQ(TabCtrl_GetItemCount(Sheet.GetTabControlHandle()), 1);
  Sheet.RemovePage(7); // nothing there: nothing happens
  EXPECT_EQ(Sheet.GetPageCount(), 1);

  Sheet.DestroyWindow();
  EXPECT_EQ(Sheet.m_hWnd, nullptr);
  EXPECT_EQ(CountPage.m_hWnd, nullptr);
}

// Pages die before their sheet when they are members of a class derived
// from it (members go before the base's destructor runs), or when a program
// deletes one: the page leaves the sheet, shown or not, and the sheet
// neither lists it nor reaches it afterwards.
class SheetWithPages : public CPropertySheet {
public:
  // The base is built before the members, so the pages can be added only in the constructor's
  // body, once they exist. On destruction Second goes first, then First, then the sheet itself.
  explicit SheetWithPages(Events &Log) : CPropertySheet("Owned"), First("first", IDD_PAGE_NAME, 0, Log),
                                          Second("second", IDD_PAGE_COUNT, 0, Log) {
    AddPage(&First);
    AddPage(&Second);
  }
  LoggingPage First, Second;
};

TEST_F(PropertySheetTest, APageDestroyedFirstLeavesItsSheet) {
  {
    CPropertySheet Sheet("Hidden");
    // Made on the heap so that the test picks the moment the page dies, ahead of its sheet.
    auto *Gone = new LoggingPage("gone", IDD_PAGE_COUNT, 0, Log);
    Sheet.AddPage(&NamePage);
    Sheet.AddPage(Gone);
    delete Gone;
    EXPECT_EQ(Sheet.GetPageCount(), 1);
    // The name page keeps index 0, so index 1 now lies past the end.
    EXPECT_EQ(Sheet.GetPage(1), nullptr);
  }
  {
    CPropertySheet Sheet("Shown");
    auto *Gone = new LoggingPage("gone", IDD_PAGE_COUNT, 0, Log);
    Sheet.AddPage(Gone);
    Sheet.AddPage(&NamePage);
    ASSERT_TRUE(Sheet.Create());
    ASSERT_NE(Gone->m_hWnd, nullptr) << "the first page is shown";
    // The page being deleted is the active one. The name page moves from index 1 to 0, becomes
    // active and gets its window.
    delete Gone;
    EXPECT_EQ(Sheet.GetPageCount(), 1);
    EXPECT_EQ(TabCtrl_GetItemCount(Sheet.GetTabControlHandle()), 1) << "gone from the window too";
    EXPECT_EQ(Sheet.GetActivePage(), &NamePage);
    EXPECT_NE(NamePage.m_hWnd, nullptr);
    Sheet.DestroyWindow();
  }
  // A sheet whose pages are its members, ended while shown and after a
  // modal run; its destructor runs after theirs.
  {
    // Leaving this scope without DestroyWindow is the point: the pages are destroyed while the
    // sheet's window still exists.
    SheetWithPages Sheet(Log);
    ASSERT_TRUE(Sheet.Create());
    EXPECT_NE(Sheet.First.m_hWnd, nullptr);
  }
  {
    SheetWithPages Sheet(Log);
    // By the time the sheet goes out of scope its window has already closed, so the pages leave a
    // sheet that has been shown but no longer is.
    uit::queueDialogDriver("Owned", [&](HWND) { Sheet.PressButton(PSBTN_OK); });
    EXPECT_EQ(Sheet.DoModal(), IDOK);
  }
}

// The dialog manager steps into the shown page: Tab goes from control to
// control inside it and then on to the sheet's own controls.
TEST_F(PropertySheetTest, TabMovesThroughThePageOfAModalSheet) {
  CPropertySheet Sheet("Tuner");
  Sheet.AddPage(&NamePage);
  Sheet.AddPage(&CountPage);
  std::vector<int> Ids;
  bool LeftForTheSheet = false;
  uit::queueDialogDriver("Tuner", [&](HWND Window) {
    // Puts the focus on a known control, so the steps below do not depend on where the sheet first
    // placed it.
    SetFocus(GetDlgItem(NamePage.m_hWnd, IDC_PAGE_NAME));
    ui::pressKey(VK_TAB);
    Ids.push_back(GetDlgCtrlID(GetFocus()));
    ui::pressKey(VK_TAB);
    // A control inside the page has the page as its parent, so this holds only once the focus has
    // reached one of the sheet's own controls.
    LeftForTheSheet = GetParent(GetFocus()) == Window;
    ui::pressKey(VK_TAB, ui::Shift);
    Ids.push_back(GetDlgCtrlID(GetFocus()));
    ui::pressKey(VK_TAB, ui::Shift);
    Ids.push_back(GetDlgCtrlID(GetFocus()));
    ui::pressKey(VK_ESCAPE);
  });
  EXPECT_EQ(Sheet.DoModal(), IDCANCEL);
  // Tab goes from the name to IDC_PAGE_LOUD, and a second Tab leaves the page. Shift+Tab comes
  // back to IDC_PAGE_LOUD, and a second one returns to the name.
  EXPECT_EQ(Ids, (std::vector<int>{IDC_PAGE_LOUD, IDC_PAGE_LOUD, IDC_PAGE_NAME}));
  EXPECT_TRUE(LeftForTheSheet) << "past the page's last control, on to the sheet's";
}

// A global, because the callback is a plain function and gets no pointer through which it could
// reach the test.
std::vector<UINT> ProgramCallbacks;
int CALLBACK programCallback(HWND, UINT Message, LPARAM) {
  ProgramCallbacks.push_back(Message);
  return 0;
}

TEST_F(PropertySheetTest, TheProgramsOwnCallbackIsKeptAndThePageFollowsTheTabs) {
  ProgramCallbacks.clear();
  CPropertySheet Sheet("Called");
  Sheet.AddPage(&NamePage);
  // The function pointer counts only when this flag is set with it. Both must be in place before
  // Create, as PSCB_INITIALIZED is sent while the sheet is being made.
  Sheet.m_psh.dwFlags |= PSH_USECALLBACK;
  Sheet.m_psh.pfnCallback = programCallback;
  ASSERT_TRUE(Sheet.Create());
  EXPECT_NE(std::find(ProgramCallbacks.begin(), ProgramCallbacks.end(), static_cast<UINT>(PSCB_INITIALIZED)),
            ProgramCallbacks.end());
  EXPECT_EQ(CWnd::FromHandlePermanent(Sheet.m_hWnd), &Sheet) << "the object is bound all the same";

  // Tab order: the tab control, the page, then the sheet's buttons.
  HWND Tabs = Sheet.GetTabControlHandle();
  ASSERT_NE(NamePage.m_hWnd, nullptr);
  // The dialog manager walks sibling windows in this order, so the page must directly follow the
  // tab control for Tab to enter it from there.
  EXPECT_EQ(GetWindow(Tabs, GW_HWNDNEXT), NamePage.m_hWnd);
  Sheet.DestroyWindow();

  // Run again, the program's callback is still the one called.
  ProgramCallbacks.clear();
  // The sheet is created again without touching m_psh, so the first run must have left the
  // program's callback in it.
  ASSERT_TRUE(Sheet.Create());
  EXPECT_FALSE(ProgramCallbacks.empty());
  Sheet.DestroyWindow();
}

// Enters the page from both sides: forwards from the tabs to its first control, and backwards from
// OK to its last one.
TEST_F(PropertySheetTest, TabGoesFromTheTabsIntoThePageAndOnToTheButtons) {
  CPropertySheet Sheet("Order");
  Sheet.AddPage(&NamePage);
  std::vector<int> Reached;
  uit::queueDialogDriver("Order", [&](HWND Window) {
    ::SetFocus(Sheet.GetTabControlHandle());
    ui::pressKey(VK_TAB);
    Reached.push_back(GetDlgCtrlID(GetFocus()));
    ::SetFocus(GetDlgItem(Window, IDOK));
    ui::pressKey(VK_TAB, ui::Shift);
    Reached.push_back(GetDlgCtrlID(GetFocus()));
    ui::pressKey(VK_ESCAPE);
  });
  EXPECT_EQ(Sheet.DoModal(), IDCANCEL);
  EXPECT_EQ(Reached, (std::vector<int>{IDC_PAGE_NAME, IDC_PAGE_LOUD}));
}

} // namespace
