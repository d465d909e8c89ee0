// "ComboBox": the three kinds, their list, field and notifications.
#include "support/fixture.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/input.h"

#include "platform/user/render.h"
#include "platform/user/testing.h"

#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace ui = tavisk::testing::ui;

std::vector<int> Notes;
// Records the notification code of each WM_COMMAND from control 9, the id that make() gives its
// combo boxes. Notes is shared by the whole program, so SetUp empties it for each test.
LRESULT CALLBACK parentProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == WM_COMMAND && LOWORD(Wp) == 9)
    Notes.push_back(HIWORD(Wp));
  return DefWindowProc(W, Message, Wp, Lp);
}

class ComboBoxTest : public ::testing::Test {
protected:
  HWND Parent = nullptr;
  void SetUp() override {
    tavisk::user::test::testRoot();
    WNDCLASS Class{};
    Class.lpfnWndProc = parentProc;
    Class.lpszClassName = "ComboParent";
    RegisterClass(&Class);
    Parent = CreateWindow("ComboParent", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300,
                          nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(Parent, nullptr);
    SetForegroundWindow(Parent);
    Notes.clear();
  }
  void TearDown() override { DestroyWindow(Parent); }
  // The height of 120 is that of the combo box with its list down; shut, a drop-down list measures
  // only its field. For a child window the menu argument is the control id, which parentProc
  // filters on. The three strings get the indexes 0 to 2 that the tests count on.
  HWND make(DWORD Kind) {
    HWND Combo = CreateWindow("ComboBox", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | Kind, 10, 10, 150,
                              120, Parent, reinterpret_cast<HMENU>(9), nullptr, nullptr);
    for (const char *T : {"Channel 1", "Channel 2", "Video"})
      SendMessage(Combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(T));
    return Combo;
  }
  static std::string textOf(HWND W) {
    char Text[64] = {};
    GetWindowText(W, Text, sizeof Text);
    return Text;
  }
};

} // namespace

// Follows one combo box through selection by message, by arrow key and by mouse, checking the text
// after each, then compares the whole run of notifications.
TEST_F(ComboBoxTest, ADropDownListDropsChoosesAndCloses) {
  HWND Combo = make(CBS_DROPDOWNLIST);
  ASSERT_NE(Combo, nullptr);
  RECT Shut;
  GetWindowRect(Combo, &Shut);
  EXPECT_EQ(Shut.bottom - Shut.top, 21) << "only the field until it drops";
  EXPECT_EQ(SendMessage(Combo, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessage(Combo, CB_SETCURSEL, 1, 0), 1);
  EXPECT_EQ(textOf(Combo), "Channel 2");
  // Index 7 is past the three items. The failed call must leave item 1 selected or the field's
  // text intact for the next step, where Down moves from "Channel 2" to "Video".
  EXPECT_EQ(SendMessage(Combo, CB_SETCURSEL, 7, 0), CB_ERR);

  SetFocus(Combo);
  // Drops whatever taking the focus reported, so that the list compared at the end begins with the
  // Down key.
  Notes.clear();
  ui::pressKey(VK_DOWN); // the next item, without dropping
  EXPECT_EQ(textOf(Combo), "Video");
  ui::pressKey(VK_F4);
  EXPECT_TRUE(SendMessage(Combo, CB_GETDROPPEDSTATE, 0, 0));
  RECT Dropped;
  GetWindowRect(Combo, &Dropped);
  EXPECT_EQ(Dropped.bottom - Dropped.top, 120);
  // A click on the first item of the dropped list chooses it and closes.
  RECT Item{};
  // The list is a child window of the combo box, and LB_GETITEMRECT answers in the list's own
  // client coordinates, so the click can use the rectangle without converting it.
  HWND List = FindWindowEx(Combo, nullptr, "ListBox", nullptr);
  ASSERT_NE(List, nullptr);
  SendMessage(List, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&Item));
  ui::click(List, {Item.left + 4, Item.top + 2});
  EXPECT_FALSE(SendMessage(Combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(textOf(Combo), "Channel 1");
  // The first CBN_SELCHANGE comes from Down and CBN_DROPDOWN from F4. The last three come from the
  // click, which reports the accepted choice and the closing before the changed selection.
  const std::vector<int> Expected = {CBN_SELCHANGE, CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP,
                                     CBN_SELCHANGE};
  EXPECT_EQ(Notes, Expected);
}

TEST_F(ComboBoxTest, AnEditableComboTypesAndFinds) {
  HWND Combo = make(CBS_DROPDOWN | CBS_AUTOHSCROLL);
  HWND Edit = FindWindowEx(Combo, nullptr, "Edit", nullptr);
  ASSERT_NE(Edit, nullptr);
  // With a limit of 6, the nine characters typed below are cut to "host:1".
  SendMessage(Combo, CB_LIMITTEXT, 6, 0);
  SetFocus(Combo);
  EXPECT_EQ(GetFocus(), Edit) << "the field takes the focus";
  ui::typeText("host:1234");
  EXPECT_EQ(textOf(Combo), "host:1");
  // A start index of -1 searches from the first item. Case is ignored and a prefix is enough, so
  // "vid" finds item 2, while the exact search refuses "chan" because no item is just that.
  EXPECT_EQ(SendMessage(Combo, CB_FINDSTRING, -1, reinterpret_cast<LPARAM>("vid")), 2);
  EXPECT_EQ(SendMessage(Combo, CB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>("chan")), CB_ERR);
  EXPECT_EQ(SendMessage(Combo, CB_SELECTSTRING, -1, reinterpret_cast<LPARAM>("channel 2")), 1);
  EXPECT_EQ(textOf(Combo), "Channel 2");
  int Changes = 0;
  for (int N : Notes)
    Changes += N == CBN_EDITCHANGE;
  // One CBN_EDITCHANGE is expected for each of the six characters that fitted; the lower bound
  // leaves room for further ones.
  EXPECT_GE(Changes, 6);

  HWND Simple = make(CBS_SIMPLE);
  HWND List = FindWindowEx(Simple, nullptr, "ListBox", nullptr);
  ASSERT_NE(List, nullptr);
  EXPECT_TRUE(IsWindowVisible(List)) << "a simple combo box always shows its list";
  char Buffer[32] = {};
  // The result is the text's length without its terminator, 5 for "Video"; index 3 is one past the
  // last item.
  EXPECT_EQ(SendMessage(Simple, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(Buffer)), 5);
  EXPECT_STREQ(Buffer, "Video");
  EXPECT_EQ(SendMessage(Simple, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(Buffer)), CB_ERR);
}

// Drop-down lists in a dialog, driven through the router as a person would:
// the dialog manager and the lists share Enter, Esc, Tab and the mouse.
namespace {

constexpr WORD IdcFirst = 101, IdcSecond = 102, IdcTyped = 103;

std::vector<std::string> DialogNotes;
// Fills the three lists, then logs the opening and closing notifications as text such as
// "101:drop". An Enter or Esc that a list does not take arrives here as IDOK or IDCANCEL and ends
// the dialog, which is how the tests notice a key that went to the wrong place.
INT_PTR CALLBACK listsProc(HWND Dialog, UINT Message, WPARAM W, LPARAM) {
  if (Message == WM_INITDIALOG) {
    for (int Id : {IdcFirst, IdcSecond, IdcTyped})
      for (const char *T : {"Channel 1", "Channel 2", "Video"})
        SendDlgItemMessage(Dialog, Id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(T));
    return TRUE;
  }
  if (Message != WM_COMMAND)
    return FALSE;
  const int Id = LOWORD(W), Code = HIWORD(W);
  if (Id == IDOK || Id == IDCANCEL) {
    EndDialog(Dialog, Id);
    return TRUE;
  }
  const char *Name = Code == CBN_DROPDOWN      ? "drop"
                     : Code == CBN_CLOSEUP     ? "closeup"
                     : Code == CBN_SELENDOK    ? "endok"
                     : Code == CBN_SELENDCANCEL ? "endcancel"
                                               : nullptr;
  if (Name)
    DialogNotes.push_back(std::to_string(Id) + ":" + Name);
  return TRUE;
}

// The first list, dropped, covers OK and Cancel.
const TaviskDialogItem ListItems[] = {
    {"ComboBox", IdcFirst, 10, 10, 80, 70, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, "", 0},
    {"Button", IDOK, 10, 36, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, "OK", 0},
    {"Button", IDCANCEL, 10, 54, 50, 14, WS_VISIBLE | WS_TABSTOP, 0, "Cancel", 0},
    {"ComboBox", IdcSecond, 100, 10, 80, 70, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, "", 0},
    {"ComboBox", IdcTyped, 100, 80, 80, 40, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN, 0, "", 0},
};
const TaviskDialogTemplate ListDialog{WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 20, 20, 190, 100, "Lists", 0, 8, 0,
                                      std::size(ListItems), ListItems};

class ComboInDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    tavisk::user::test::testRoot();
    DialogNotes.clear();
    // The result is thrown away: taking the records here keeps earlier dialogs out of the count a
    // test makes later.
    tavisk::user::testing::takeShownDialogs();
  }
  static bool dropped(HWND Dialog, int Id) { return SendDlgItemMessage(Dialog, Id, CB_GETDROPPEDSTATE, 0, 0); }
  // A click on a combo box's field, open or not.
  static bool clickField(HWND Dialog, int Id) {
    RECT R{};
    GetWindowRect(GetDlgItem(Dialog, Id), &R);
    // Measured from the top because the window rectangle grows downwards when the list drops; an
    // offset from the bottom would miss the field of an open combo box.
    POINT Spot{R.right - 8, R.top + 10}; // on the button
    ScreenToClient(Dialog, &Spot);
    return ui::click(Dialog, Spot);
  }
  static std::string chosen(HWND Dialog, int Id) {
    char Text[32] = {};
    GetDlgItemText(Dialog, Id, Text, sizeof Text);
    return Text;
  }
};

} // namespace

// Opens each list by key or by click, moves down one item and closes it with Enter or Esc. The
// driver only collects problems as text, each naming its control and key, and they are checked
// after the modal call returns.
TEST_F(ComboInDialogTest, EnterAndEscCloseOnlyTheListAndEnterKeepsTheChoice) {
  struct Case {
    int Id;
    WORD Opener; // 0: a click on the field
    WORD Closer;
    const char *Chosen;
    const char *End;
  };
  // Esc cases expect "Channel 2" too: the item reached with Down stays chosen, and only the
  // notification tells a cancelled list from an accepted one.
  const Case Cases[] = {
      {IdcFirst, 0, VK_RETURN, "Channel 2", "endok"},
      {IdcFirst, VK_F4, VK_ESCAPE, "Channel 2", "endcancel"},
      {IdcTyped, VK_F4, VK_RETURN, "Channel 2", "endok"},
      {IdcTyped, 0, VK_ESCAPE, "Channel 2", "endcancel"},
  };
  std::vector<std::string> Problems;
  // Queued before the dialog is made, because DialogBoxIndirectParam does not return until the
  // dialog ends. The lambda may capture locals by reference since they outlive that call.
  tavisk::user::testing::queueDialogDriver("Lists", [&](HWND Dialog) {
    SetForegroundWindow(Dialog);
    for (const Case &C : Cases) {
      const std::string Name = std::to_string(C.Id) + (C.Closer == VK_RETURN ? " Enter: " : " Esc: ");
      // Starting again from item 0 makes the single Down land on "Channel 2" in every case.
      SendDlgItemMessage(Dialog, C.Id, CB_SETCURSEL, 0, 0);
      SetFocus(GetDlgItem(Dialog, C.Id));
      if (C.Opener)
        ui::pressKey(C.Opener);
      else
        clickField(Dialog, C.Id);
      if (!dropped(Dialog, C.Id))
        Problems.push_back(Name + "did not drop");
      ui::pressKey(VK_DOWN);
      // Emptied after opening and moving, so that only what the closing key caused is compared
      // with Want.
      DialogNotes.clear();
      ui::pressKey(C.Closer);
      if (!IsWindowVisible(Dialog)) {
        Problems.push_back(Name + "ended the dialog");
        // The remaining cases need a dialog that is still up, so the driver stops here.
        return;
      }
      if (dropped(Dialog, C.Id))
        Problems.push_back(Name + "left the list down");
      if (chosen(Dialog, C.Id) != C.Chosen)
        Problems.push_back(Name + "shows \"" + chosen(Dialog, C.Id) + "\"");
      const std::vector<std::string> Want = {std::to_string(C.Id) + ":" + C.End,
                                             std::to_string(C.Id) + ":closeup"};
      if (DialogNotes != Want)
        Problems.push_back(Name + "told " + ::testing::PrintToString(DialogNotes));
    }
    ui::pressKey(VK_ESCAPE); // with every list up, Esc is the dialog's again
  });
  // IDCANCEL shows that the last Esc reached the dialog through listsProc; an Enter that got
  // through would have given IDOK.
  EXPECT_EQ(DialogBoxIndirectParam(nullptr, &ListDialog, nullptr, listsProc, 0), IDCANCEL);
  EXPECT_EQ(Problems, std::vector<std::string>{});
  const auto Shown = tavisk::user::testing::takeShownDialogs();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_FALSE(Shown[0].LeftOpen);
}

TEST_F(ComboInDialogTest, AListClosesOnASecondClickOnTabOnFocusLossAndWhenAnotherOpens) {
  // Each field starts at the opposite of what is expected, so a driver that never ran or stopped
  // early fails the checks instead of passing them.
  struct Seen {
    bool FirstDown = false, AfterSecondClick = true, AfterTab = true, TabMovedOn = false;
    bool FirstAfterOther = true, OtherDown = false, OtherAfterFocusLoss = true, TypedAfterFocusLoss = true;
  } S;
  tavisk::user::testing::queueDialogDriver("Lists", [&](HWND Dialog) {
    SetForegroundWindow(Dialog);
    clickField(Dialog, IdcFirst);
    S.FirstDown = dropped(Dialog, IdcFirst);
    clickField(Dialog, IdcFirst); // soon after the first: a double click
    S.AfterSecondClick = dropped(Dialog, IdcFirst);

    // The second click left the list shut, so this one opens it again for the Tab step.
    clickField(Dialog, IdcFirst);
    ui::pressKey(VK_TAB);
    S.AfterTab = dropped(Dialog, IdcFirst);
    // OK follows the first list in ListItems and is a tab stop, so it is the next control to get
    // the focus.
    S.TabMovedOn = GetFocus() == GetDlgItem(Dialog, IDOK);

    clickField(Dialog, IdcFirst);
    // The second list starts at x 100 and the first ends at 90, so the open list does not cover
    // the spot clicked.
    clickField(Dialog, IdcSecond);
    S.FirstAfterOther = dropped(Dialog, IdcFirst);
    S.OtherDown = dropped(Dialog, IdcSecond);
    SetFocus(GetDlgItem(Dialog, IDCANCEL));
    S.OtherAfterFocusLoss = dropped(Dialog, IdcSecond);

    clickField(Dialog, IdcTyped);
    SetFocus(GetDlgItem(Dialog, IDCANCEL));
    S.TypedAfterFocusLoss = dropped(Dialog, IdcTyped);
    EndDialog(Dialog, IDCANCEL);
  });
  DialogBoxIndirectParam(nullptr, &ListDialog, nullptr, listsProc, 0);
  EXPECT_TRUE(S.FirstDown);
  EXPECT_FALSE(S.AfterSecondClick) << "a second click closes the list";
  EXPECT_FALSE(S.AfterTab) << "Tab closes the list";
  EXPECT_TRUE(S.TabMovedOn) << "and moves on";
  EXPECT_FALSE(S.FirstAfterOther) << "two lists were down at once";
  EXPECT_TRUE(S.OtherDown);
  EXPECT_FALSE(S.OtherAfterFocusLoss);
  EXPECT_FALSE(S.TypedAfterFocusLoss) << "an editable combo box's list closes with its field's focus";
}

// Compares the dialog just after its list closed with the same dialog after a forced full repaint;
// pixels left over from the list would make the two differ.
TEST_F(ComboInDialogTest, WhatAClosedListCoveredIsPaintedAgain) {
  bool OkCovered = false, Closed = false, SameAsRepainted = false;
  tavisk::user::testing::queueDialogDriver("Lists", [&](HWND Dialog) {
    SetForegroundWindow(Dialog);
    RECT List{}, Ok{};
    clickField(Dialog, IdcFirst);
    GetWindowRect(GetDlgItem(Dialog, IdcFirst), &List);
    GetWindowRect(GetDlgItem(Dialog, IDOK), &Ok);
    // Confirms the overlap the test depends on. In dialog units the open list reaches down to 10 +
    // 70 = 80, while OK ends at 36 + 14 = 50.
    OkCovered = dropped(Dialog, IdcFirst) && List.bottom > Ok.bottom;
    // Rendering now puts the open list into the picture; without this the closing might have
    // nothing to paint over.
    std::optional<tavisk::ui::Image> Open = tavisk::ui::renderWindow(Dialog); // the list painted
    ui::pressKey(VK_F4);
    Closed = !dropped(Dialog, IdcFirst);
    // Must be taken before RedrawWindow, which invalidates the dialog and its children and would
    // hide a region the closing failed to repaint.
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Dialog);
    RedrawWindow(Dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    std::optional<tavisk::ui::Image> Repainted = tavisk::ui::renderWindow(Dialog);
    if (Open && Shot && Repainted) {
      // A tolerance of 0 counts any differing pixel. If one of the three renderings is missing,
      // SameAsRepainted stays false and the test fails.
      const ui::Comparison C = ui::compareImages(*Shot, *Repainted, 0);
      SameAsRepainted = C.SameSize && C.Differing == 0;
    }
    EndDialog(Dialog, IDCANCEL);
  });
  DialogBoxIndirectParam(nullptr, &ListDialog, nullptr, listsProc, 0);
  EXPECT_TRUE(OkCovered) << "the test's list must lie over OK";
  EXPECT_TRUE(Closed);
  EXPECT_TRUE(SameAsRepainted) << "after the list closed the dialog shows what a full repaint shows";
}
