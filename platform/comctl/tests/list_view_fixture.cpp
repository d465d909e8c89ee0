/*
 * Gives the control tests a parent window whose procedure turns each WM_NOTIFY it logs into a
 * Notice and then returns the answer the test has set. The log and the answers are static because
 * the window procedure is a plain function with no fixture to reach. SetUp empties both once the
 * window exists; after that a test clears Log itself before the part it wants to examine. The
 * other helpers fill a list view and read it back through messages.
 */
#include "list_view_fixture.h"

#include <cstdio>

namespace comctl_test {

std::vector<Notice> ParentTest::Log;
Answers ParentTest::Answer;

namespace {

// Copies what the tests need, because the notification's structure belongs to the sender and need
// not outlive the message. The code decides which larger structure the header begins, so a code
// may only join a case whose structure fits it.
Notice record(NMHDR *Header) {
  Notice N;
  N.Code = Header->code;
  N.From = Header->hwndFrom;
  switch (Header->code) {
  case LVN_ITEMCHANGING:
  case LVN_ITEMCHANGED:
  case LVN_INSERTITEM:
  case LVN_DELETEITEM:
  case LVN_DELETEALLITEMS:
  case LVN_COLUMNCLICK:
  case LVN_BEGINDRAG:
  case LVN_BEGINRDRAG: {
    auto *L = reinterpret_cast<NMLISTVIEW *>(Header);
    N.Item = L->iItem;
    N.SubItem = L->iSubItem;
    N.NewState = L->uNewState;
    N.OldState = L->uOldState;
    break;
  }
  case NM_CLICK:
  case NM_DBLCLK:
  case NM_RCLICK: {
    auto *A = reinterpret_cast<NMITEMACTIVATE *>(Header);
    N.Item = A->iItem;
    N.SubItem = A->iSubItem;
    break;
  }
  case LVN_BEGINLABELEDIT:
  case LVN_ENDLABELEDIT: {
    auto *D = reinterpret_cast<NMLVDISPINFO *>(Header);
    N.Item = D->item.iItem;
    // A cancelled edit has no text pointer. The marker keeps it apart from an edit that ended with
    // an empty text.
    N.Text = D->item.pszText ? D->item.pszText : "<null>";
    break;
  }
  case LVN_KEYDOWN:
    // Item carries the virtual key code here, not an index.
    N.Item = reinterpret_cast<NMLVKEYDOWN *>(Header)->wVKey;
    break;
  case HDN_ITEMCLICK:
  case HDN_BEGINTRACK:
  case HDN_TRACK:
  case HDN_ENDTRACK:
  case HDN_ITEMCHANGING:
  case HDN_ITEMCHANGED: {
    auto *H = reinterpret_cast<NMHEADER *>(Header);
    N.Item = H->iItem;
    // SubItem carries the width here. It is read only if the mask says it is present, and is -1
    // otherwise.
    N.SubItem = H->pitem && (H->pitem->mask & HDI_WIDTH) ? H->pitem->cxy : -1;
    break;
  }
  default:
    break;
  }
  return N;
}

LRESULT CALLBACK parentProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message != WM_NOTIFY)
    return DefWindowProc(W, Message, Wp, Lp);
  auto *Header = reinterpret_cast<NMHDR *>(Lp);
  // Requests for display text are answered but never logged, nor passed to Any.
  if (Header->code == LVN_GETDISPINFO) {
    if (ParentTest::Answer.DisplayInfo)
      ParentTest::Answer.DisplayInfo(reinterpret_cast<NMLVDISPINFO *>(Lp));
    return 0;
  }
  // Custom draw is left out of the log as well, but a test that sets Any does get to answer it.
  if (Header->code == NM_CUSTOMDRAW && !ParentTest::Answer.Any)
    return CDRF_DODEFAULT;
  // Logged before the answer is asked for, so a notice the test refuses is still on record.
  if (Header->code != NM_CUSTOMDRAW)
    ParentTest::Log.push_back(record(Header));
  // With no answer set the result is 0, which lets changes and drags go on but declines a new
  // label text.
  return ParentTest::Answer.Any ? ParentTest::Answer.Any(Header) : 0;
}

} // namespace

void ParentTest::SetUp() {
  INITCOMMONCONTROLSEX Init{sizeof Init, ICC_LISTVIEW_CLASSES};
  ASSERT_TRUE(InitCommonControlsEx(&Init));
  WNDCLASS Class{};
  Class.lpfnWndProc = parentProc;
  Class.lpszClassName = "ListViewParent";
  Class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  // The result is not checked: the class stays registered after the first test, so later calls
  // fail and the window is made from the class already there.
  RegisterClass(&Class);
  Parent = CreateWindow("ListViewParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                        nullptr, nullptr, nullptr);
  ASSERT_NE(Parent, nullptr);
  SetForegroundWindow(Parent);
  // Cleared after the window is made, so that nothing from the setup or an earlier test is left.
  Log.clear();
  Answer = Answers{};
}

void ParentTest::TearDown() {
  // Dropped before the window is destroyed, since its children may still send notices and a test's
  // answer may refer to locals that are gone.
  Answer = Answers{};
  DestroyWindow(Parent);
}

HWND ParentTest::makeList(DWORD Style, int Width, int Height) {
  HWND List = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | Style, 10, 10, Width,
                             Height, Parent, reinterpret_cast<HMENU>(40), nullptr, nullptr);
  EXPECT_NE(List, nullptr);
  return List;
}

void ParentTest::addColumns(HWND List) {
  LVCOLUMN Column{};
  Column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  Column.pszText = const_cast<LPSTR>("Name");
  Column.cx = 120;
  ASSERT_EQ(SendMessage(List, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&Column)), 0);
  Column.pszText = const_cast<LPSTR>("Size");
  Column.cx = 80;
  Column.fmt = LVCFMT_RIGHT;
  ASSERT_EQ(SendMessage(List, LVM_INSERTCOLUMN, 1, reinterpret_cast<LPARAM>(&Column)), 1);
}

void ParentTest::addItems(HWND List, int Count) {
  for (int I = 0; I < Count; ++I) {
    char Label[32], Size[32];
    std::snprintf(Label, sizeof Label, "Item %d", I);
    std::snprintf(Size, sizeof Size, "%d", I * 7);
    LVITEM Item{};
    Item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    Item.iItem = I;
    Item.pszText = Label;
    Item.lParam = 1000 + I;
    Item.iImage = I % 3;
    ASSERT_EQ(SendMessage(List, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&Item)) >= 0, true);
    // The same structure is used again for the second column: the message takes the row from its
    // WPARAM and the column from iSubItem.
    Item.mask = LVIF_TEXT;
    Item.iSubItem = 1;
    Item.pszText = Size;
    SendMessage(List, LVM_SETITEMTEXT, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(&Item));
  }
}

std::string ParentTest::text(HWND List, int Index, int SubItem) {
  // Starts empty, so a row or column with no text gives an empty string; longer text is cut to 127
  // characters.
  char Buffer[128] = {};
  LVITEM Item{};
  Item.iSubItem = SubItem;
  Item.pszText = Buffer;
  Item.cchTextMax = sizeof Buffer;
  SendMessage(List, LVM_GETITEMTEXT, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&Item));
  return Buffer;
}

UINT ParentTest::state(HWND List, int Index, UINT Mask) {
  return static_cast<UINT>(SendMessage(List, LVM_GETITEMSTATE, static_cast<WPARAM>(Index), Mask));
}

std::vector<Notice> ParentTest::notices(UINT Code) const {
  std::vector<Notice> Out;
  // Code 0 stands for every code, as none of the recorded notices uses it.
  for (const Notice &N : Log)
    if (Code == 0 || N.Code == Code)
      Out.push_back(N);
  return Out;
}

} // namespace comctl_test
