// "SysTabControl32": one row of tabs above a raised panel, the classic
// look. The parent hears TCN_SELCHANGING (and may refuse the change) and
// TCN_SELCHANGE when the user picks a tab by mouse or arrow keys; the
// program's own TCM_SETCURSEL changes the selection silently.
#include "platform/comctl/property_sheet.h"

#include "platform/comctl/internal/tab_control.h"
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tavisk::comctl {

namespace {

// Implements a tab control whose TabState hangs off the window's extra bytes from WM_NCCREATE to
// WM_NCDESTROY. No layout is stored: itemRects measures the texts anew on each call, and painting,
// hit testing and TCM_GETITEMRECT all build on it, so a change to texts, font or padding only
// needs an invalidate. Mouse, arrow keys and TCM_SETCURFOCUS go through userSelect, which asks the
// parent first and tells it afterwards, while TCM_SETCURSEL writes the selection directly. The
// parent may destroy the control inside a notification, which frees the state, so code that runs
// on after one has to be written with that in mind.
struct TabItem {
  std::string Text;
  int Image = -1;
  LPARAM Param = 0;
  DWORD State = 0;
};

struct TabState {
  std::vector<TabItem> Items;
  // Index into Items, or -1 for none. Inserting and deleting adjust it so that it stays with the
  // same tab.
  int Selected = -1;
  bool Focused = false;
  bool Pressed = false; // the left button went down on a tab
  HFONT Font = nullptr;
  HANDLE ImageList = nullptr; // kept for the program; images are not drawn
  // The width counts only with TCS_FIXEDWIDTH, the height whatever the style; 0 means sized from
  // the text.
  int FixedWidth = 0, FixedHeight = 0;
  int PadX = 6, PadY = 3;
  int MinWidth = -1; // -1: the default
};

// Null before WM_NCCREATE has stored the state and after WM_NCDESTROY has cleared it.
TabState *stateOf(HWND Tab) {
  return reinterpret_cast<TabState *>(GetWindowLongPtr(Tab, 0));
}

DWORD styleOf(HWND Tab) { return static_cast<DWORD>(GetWindowLong(Tab, GWL_STYLE)); }

// Returns the parent's answer. Without a parent it is 0, which userSelect takes as consent.
LRESULT notify(HWND Tab, UINT Code) {
  NMHDR Header{Tab, static_cast<UINT_PTR>(GetDlgCtrlID(Tab)), Code};
  HWND Parent = GetParent(Tab);
  return Parent ? SendMessage(Parent, WM_NOTIFY, Header.idFrom, reinterpret_cast<LPARAM>(&Header))
                : 0;
}

// Measures with the control's font on a screen DC.
struct Measure {
  int TextHeight = 13;
  std::vector<int> TextWidths;
};

Measure measure(HWND Tab, const TabState &S) {
  Measure M;
  HDC Dc = GetDC(Tab);
  if (!Dc)
    return M;
  // Without a font set, the DC's own default font is measured, and paint draws with the same
  // default.
  HGDIOBJ Old = S.Font ? SelectObject(Dc, S.Font) : nullptr;
  TEXTMETRIC Metrics{};
  if (GetTextMetrics(Dc, &Metrics))
    M.TextHeight = Metrics.tmHeight;
  for (const TabItem &Item : S.Items) {
    SIZE Size{0, 0};
    GetTextExtentPoint32(Dc, Item.Text.c_str(), static_cast<int>(Item.Text.size()), &Size);
    M.TextWidths.push_back(Size.cx);
  }
  if (Old)
    SelectObject(Dc, Old);
  ReleaseDC(Tab, Dc);
  return M;
}

// The height of the row of tabs, from the top of the control to the top
// of the panel.
int rowHeight(const TabState &S, int TextHeight) {
  // A text height of 13 with padding 3 gives 19, and 21 with the two pixels above the tabs, into
  // which the selected tab grows.
  const int ItemHeight = S.FixedHeight > 0 ? S.FixedHeight : TextHeight + 2 * S.PadY;
  return ItemHeight + 2;
}

// Every tab's rectangle as it is drawn unselected (a selected tab grows by
// two pixels round it).
std::vector<RECT> itemRects(HWND Tab, const TabState &S, int *Row = nullptr) {
  // With text widths 20 and 50, padding 6 and the default minimum of 42, the first tab is 42 wide
  // (2 to 44) and the second 62 (44 to 106). Both run from y = 2 down to the row height.
  const Measure M = measure(Tab, S);
  const int Height = rowHeight(S, M.TextHeight);
  if (Row)
    *Row = Height;
  std::vector<RECT> Out;
  int X = 2;
  const bool Fixed = (styleOf(Tab) & TCS_FIXEDWIDTH) && S.FixedWidth > 0;
  const int MinWidth = S.MinWidth >= 0 ? S.MinWidth : 42;
  for (size_t I = 0; I < S.Items.size(); ++I) {
    const int Width = Fixed ? S.FixedWidth : std::max(MinWidth, M.TextWidths[I] + 2 * S.PadX);
    Out.push_back(RECT{X, 2, X + Width, Height});
    X += Width;
  }
  return Out;
}

int rowHeightOf(HWND Tab, const TabState &S) {
  return rowHeight(S, measure(Tab, S).TextHeight);
}

// The selected tab is tested at its grown size. Where that overlaps a neighbour the lower index
// wins: with tabs at 2 to 44 and 44 to 106 and the second selected, x = 43 still hits the first.
int hitTest(HWND Tab, const TabState &S, POINT At) {
  const std::vector<RECT> Rects = itemRects(Tab, S);
  for (size_t I = 0; I < Rects.size(); ++I) {
    RECT R = Rects[I];
    if (static_cast<int>(I) == S.Selected)
      InflateRect(&R, 2, 2);
    if (PtInRect(&R, At))
      return static_cast<int>(I);
  }
  return -1;
}

void invalidate(HWND Tab) { InvalidateRect(Tab, nullptr, TRUE); }

// A change the user asked for: the parent may refuse it.
void userSelect(HWND Tab, TabState &S, int Index) {
  // Choosing the current tab again is no change and sends nothing. This also absorbs arrow keys
  // clamped at either end, and any index when there are no tabs.
  if (Index < 0 || Index >= static_cast<int>(S.Items.size()) || Index == S.Selected)
    return;
  if (notify(Tab, TCN_SELCHANGING))
    return;
  // The handler may have destroyed the control, and S would then refer to freed memory.
  if (!IsWindow(Tab))
    return;
  S.Selected = Index;
  invalidate(Tab);
  // Comes last because the parent may destroy the control here too; S must not be touched
  // afterwards.
  notify(Tab, TCN_SELCHANGE);
}

void fillSpan(HDC Dc, int X, int Y, int Width, int Height, int Color) {
  RECT R{X, Y, X + Width, Y + Height};
  FillRect(Dc, &R, GetSysColorBrush(Color));
}

// A tab: light left and top edges with a cut corner, shadowed right edge.
void paintTabFrame(HDC Dc, RECT R) {
  fillSpan(Dc, R.left, R.top + 2, 1, R.bottom - R.top - 2, COLOR_BTNHIGHLIGHT);
  fillSpan(Dc, R.left + 1, R.top + 1, 1, 1, COLOR_BTNHIGHLIGHT);
  fillSpan(Dc, R.left + 2, R.top, R.right - R.left - 4, 1, COLOR_BTNHIGHLIGHT);
  fillSpan(Dc, R.right - 2, R.top + 1, 1, R.bottom - R.top - 1, COLOR_BTNSHADOW);
  fillSpan(Dc, R.right - 1, R.top + 2, 1, R.bottom - R.top - 2, COLOR_3DDKSHADOW);
}

void paint(HWND Tab, HDC Dc) {
  TabState &S = *stateOf(Tab);
  RECT Client;
  GetClientRect(Tab, &Client);
  int Row = 0;
  const std::vector<RECT> Rects = itemRects(Tab, S, &Row);
  // The row of tabs and the panel's edge; the panel's inside is left to
  // the parent's background and to what lies in it (a sheet's page sits
  // under the control in the z-order, after it in Tab order).
  const RECT Strip{Client.left, Client.top, Client.right, Client.top + Row};
  FillRect(Dc, &Strip, GetSysColorBrush(COLOR_BTNFACE));
  RECT Panel{Client.left, Client.top + Row, Client.right, Client.bottom};
  // BF_RECT without BF_MIDDLE draws the border alone. It has to precede the tabs, because the
  // selected one paints over part of it.
  DrawEdge(Dc, &Panel, EDGE_RAISED, BF_RECT);

  HGDIOBJ OldFont = S.Font ? SelectObject(Dc, S.Font) : nullptr;
  SetBkMode(Dc, TRANSPARENT);
  SetTextColor(Dc, GetSysColor(COLOR_BTNTEXT));
  for (size_t I = 0; I < Rects.size(); ++I) {
    const bool Selected = static_cast<int>(I) == S.Selected;
    RECT R = Rects[I];
    if (Selected) {
      // With a row height of 21 the bottom becomes 22, and the fill below then covers rows 1 to
      // 22. Rows 21 and 22 are the panel's two-pixel edge, which is how the opening arises.
      R = RECT{R.left - 2, R.top - 2, R.right + 2, R.bottom + 1};
      // The selected tab opens into the panel below it.
      fillSpan(Dc, R.left + 1, R.top + 1, R.right - R.left - 2, R.bottom - R.top, COLOR_BTNFACE);
    }
    paintTabFrame(Dc, R);
    RECT Label{R.left + 2, R.top + 1, R.right - 2, R.bottom - 1};
    if (Selected)
      OffsetRect(&Label, 0, -1);
    const TabItem &Item = S.Items[I];
    DrawText(Dc, Item.Text.c_str(), static_cast<int>(Item.Text.size()), &Label,
             DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (Selected && S.Focused) {
      RECT Focus = Label;
      InflateRect(&Focus, -1, -1);
      DrawFocusRect(Dc, &Focus);
    }
  }
  if (OldFont)
    SelectObject(Dc, OldFont);
}

// Fields not named in the mask keep their value, so the same code serves new tabs, which start
// from defaults, and partial updates.
void readItem(const TCITEMA &In, TabItem &Item) {
  if ((In.mask & TCIF_TEXT) && In.pszText)
    Item.Text = In.pszText;
  if (In.mask & TCIF_IMAGE)
    Item.Image = In.iImage;
  if (In.mask & TCIF_PARAM)
    Item.Param = In.lParam;
  if (In.mask & TCIF_STATE)
    Item.State = (Item.State & ~In.dwStateMask) | (In.dwState & In.dwStateMask);
}

void writeItem(const TabItem &Item, TCITEMA &Out) {
  if ((Out.mask & TCIF_TEXT) && Out.pszText && Out.cchTextMax > 0) {
    // Text is cut to leave room for the terminator: "General" into a buffer of 4 gives "Gen".
    const size_t Length = std::min(Item.Text.size(), static_cast<size_t>(Out.cchTextMax - 1));
    Item.Text.copy(Out.pszText, Length);
    Out.pszText[Length] = 0;
  }
  if (Out.mask & TCIF_IMAGE)
    Out.iImage = Item.Image;
  if (Out.mask & TCIF_PARAM)
    Out.lParam = Item.Param;
  if (Out.mask & TCIF_STATE)
    Out.dwState = Item.State & Out.dwStateMask;
}

// An index of -1 arrives as a huge WPARAM and is rejected like one past the end.
bool inRange(const TabState &S, WPARAM Index) {
  return static_cast<INT_PTR>(Index) >= 0 && static_cast<size_t>(Index) < S.Items.size();
}

LRESULT CALLBACK tabProc(HWND Tab, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_NCCREATE) {
    SetWindowLongPtr(Tab, 0, reinterpret_cast<LONG_PTR>(new TabState));
    return DefWindowProc(Tab, Message, W, L);
  }
  TabState *State = stateOf(Tab);
  // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE and find no state yet.
  if (!State)
    return DefWindowProc(Tab, Message, W, L);
  TabState &S = *State;
  switch (Message) {
  case WM_NCDESTROY:
    // Cleared before the delete, so a later message finds null and goes to the default procedure.
    SetWindowLongPtr(Tab, 0, 0);
    delete State;
    return DefWindowProc(Tab, Message, W, L);

  case TCM_GETITEMCOUNT:
    return static_cast<LRESULT>(S.Items.size());
  case TCM_INSERTITEMA: {
    const auto *In = reinterpret_cast<const TCITEMA *>(L);
    if (!In || static_cast<INT_PTR>(W) < 0)
      return -1;
    // A position past the end appends; the answer is the index actually used.
    const size_t At = std::min(static_cast<size_t>(W), S.Items.size());
    TabItem Item;
    readItem(*In, Item);
    S.Items.insert(S.Items.begin() + static_cast<std::ptrdiff_t>(At), std::move(Item));
    // This also applies after the selected tab was deleted: the next insertion selects tab 0,
    // wherever the new tab went. Otherwise the selection follows its tab, so inserting at 0 with
    // tab 1 selected makes it 2. The parent is not notified.
    if (S.Selected < 0)
      S.Selected = 0; // the first tab is chosen until the program picks another
    else if (S.Selected >= static_cast<int>(At))
      ++S.Selected;
    invalidate(Tab);
    return static_cast<LRESULT>(At);
  }
  case TCM_SETITEMA: {
    const auto *In = reinterpret_cast<const TCITEMA *>(L);
    if (!In || !inRange(S, W))
      return FALSE;
    readItem(*In, S.Items[W]);
    invalidate(Tab);
    return TRUE;
  }
  case TCM_GETITEMA: {
    auto *Out = reinterpret_cast<TCITEMA *>(L);
    if (!Out || !inRange(S, W))
      return FALSE;
    writeItem(S.Items[W], *Out);
    return TRUE;
  }
  case TCM_DELETEITEM:
    if (!inRange(S, W))
      return FALSE;
    S.Items.erase(S.Items.begin() + static_cast<std::ptrdiff_t>(W));
    // Deleting the selected tab leaves none selected, and no neighbour takes over. Deleting tab 0
    // while 2 is selected makes it 1.
    if (S.Selected == static_cast<int>(W))
      S.Selected = -1;
    else if (S.Selected > static_cast<int>(W))
      --S.Selected;
    invalidate(Tab);
    return TRUE;
  case TCM_DELETEALLITEMS:
    S.Items.clear();
    S.Selected = -1;
    invalidate(Tab);
    return TRUE;
  case TCM_GETITEMRECT: {
    auto *Out = reinterpret_cast<RECT *>(L);
    if (!Out || !inRange(S, W))
      return FALSE;
    *Out = itemRects(Tab, S)[W];
    return TRUE;
  }
  case TCM_GETCURSEL:
  case TCM_GETCURFOCUS:
    return S.Selected;
  case TCM_SETCURSEL: {
    if (!inRange(S, W))
      return -1;
    const int Old = S.Selected;
    S.Selected = static_cast<int>(W);
    invalidate(Tab);
    return Old;
  }
  case TCM_SETCURFOCUS:
    // Unlike TCM_SETCURSEL this counts as a user's choice: the parent is notified and can refuse.
    userSelect(Tab, S, static_cast<int>(W));
    return 0;
  case TCM_HITTEST: {
    auto *Info = reinterpret_cast<TCHITTESTINFO *>(L);
    if (!Info)
      return -1;
    const int Hit = hitTest(Tab, S, Info->pt);
    Info->flags = Hit < 0 ? TCHT_NOWHERE : TCHT_ONITEMLABEL;
    return Hit;
  }
  case TCM_SETITEMEXTRA:
    // Item data is one LPARAM; more than that cannot be kept.
    return S.Items.empty() && W <= sizeof(LPARAM);
  case TCM_ADJUSTRECT: {
    auto *R = reinterpret_cast<RECT *>(L);
    if (!R)
      return 0;
    // With a row height of 21, a window rectangle of 0, 0, 200, 100 gives a display area of 4, 25,
    // 196, 96; the other direction is the exact inverse.
    const int Row = rowHeightOf(Tab, S);
    if (W) // display area -> window
      *R = RECT{R->left - 4, R->top - Row - 4, R->right + 4, R->bottom + 4};
    else
      *R = RECT{R->left + 4, R->top + Row + 4, R->right - 4, R->bottom - 4};
    return 0;
  }
  case TCM_SETITEMSIZE: {
    // Measured before the new size is stored, since the answer is the old one. The height returned
    // is the one in effect even if it came from the font, while the width is 0 if none was set.
    const int Row = rowHeightOf(Tab, S);
    const LRESULT Old = MAKELONG(S.FixedWidth, Row - 2);
    S.FixedWidth = LOWORD(L);
    S.FixedHeight = HIWORD(L);
    invalidate(Tab);
    return Old;
  }
  case TCM_SETPADDING:
    S.PadX = LOWORD(L);
    S.PadY = HIWORD(L);
    invalidate(Tab);
    return 0;
  case TCM_GETROWCOUNT:
    return 1;
  case TCM_SETMINTABWIDTH: {
    const int Old = S.MinWidth >= 0 ? S.MinWidth : 42;
    // A negative value brings back the default of 42.
    S.MinWidth = static_cast<int>(L);
    invalidate(Tab);
    return Old;
  }
  case TCM_GETIMAGELIST:
    return reinterpret_cast<LRESULT>(S.ImageList);
  case TCM_SETIMAGELIST: {
    HANDLE Old = S.ImageList;
    S.ImageList = reinterpret_cast<HANDLE>(L);
    return reinterpret_cast<LRESULT>(Old);
  }
  // Images above the removed one move down in the list, so the tabs' indexes follow: removing 1
  // turns 0, 1, 3 into 0, -1, 2.
  case TCM_REMOVEIMAGE:
    for (TabItem &Item : S.Items)
      if (Item.Image == static_cast<int>(W))
        Item.Image = -1;
      else if (Item.Image > static_cast<int>(W))
        --Item.Image;
    return 0;
  case TCM_HIGHLIGHTITEM:
    if (!inRange(S, W))
      return FALSE;
    S.Items[W].State = LOWORD(L) ? (S.Items[W].State | TCIS_HIGHLIGHTED)
                                 : (S.Items[W].State & ~TCIS_HIGHLIGHTED);
    invalidate(Tab);
    return TRUE;
  case TCM_DESELECTALL:
    return 0;

  case WM_SETFONT:
    S.Font = reinterpret_cast<HFONT>(W);
    if (L)
      invalidate(Tab);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(S.Font);
  case WM_GETDLGCODE:
    // Without DLGC_WANTARROWS a dialog would use the arrow keys to move between its controls, and
    // WM_KEYDOWN would not see them.
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    S.Focused = Message == WM_SETFOCUS;
    invalidate(Tab);
    notify(Tab, S.Focused ? NM_SETFOCUS : NM_KILLFOCUS);
    return 0;
  case WM_KEYDOWN: {
    NMTCKEYDOWN Key{};
    Key.hdr = NMHDR{Tab, static_cast<UINT_PTR>(GetDlgCtrlID(Tab)), TCN_KEYDOWN};
    Key.wVKey = static_cast<WORD>(W);
    Key.flags = static_cast<UINT>(HIWORD(L));
    // The parent hears of the key before it acts, and may destroy the control in response, hence
    // the check that follows.
    if (HWND Parent = GetParent(Tab))
      SendMessage(Parent, WM_NOTIFY, Key.hdr.idFrom, reinterpret_cast<LPARAM>(&Key));
    if (!IsWindow(Tab))
      return 0;
    const int Last = static_cast<int>(S.Items.size()) - 1;
    switch (W) {
    case VK_LEFT:
    case VK_UP:
      // With nothing selected, both directions lead to tab 0: max(0, -2) here and min(Last, 0)
      // below.
      userSelect(Tab, S, std::max(0, S.Selected - 1));
      break;
    case VK_RIGHT:
    case VK_DOWN:
      userSelect(Tab, S, std::min(Last, S.Selected + 1));
      break;
    case VK_HOME:
      userSelect(Tab, S, 0);
      break;
    case VK_END:
      userSelect(Tab, S, Last);
      break;
    default:
      break;
    }
    return 0;
  }
  case WM_LBUTTONDOWN: {
    // Taken as signed, since client coordinates can be negative while the mouse is captured.
    const POINT At{static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L))};
    const int Hit = hitTest(Tab, S, At);
    // Remembered for WM_LBUTTONUP, which sends NM_CLICK only if the press began on a tab, whether
    // or not it changed the selection.
    S.Pressed = Hit >= 0;
    if (Hit < 0)
      return 0;
    if ((styleOf(Tab) & TCS_FOCUSONBUTTONDOWN) && !(styleOf(Tab) & TCS_FOCUSNEVER))
      SetFocus(Tab);
    userSelect(Tab, S, Hit);
    return 0;
  }
  case WM_NCHITTEST: {
    // Only the tabs are the control's: a click on its body goes through to
    // what lies beneath (a property sheet's page).
    POINT At{GET_X_LPARAM(L), GET_Y_LPARAM(L)};
    ScreenToClient(Tab, &At);
    return hitTest(Tab, S, At) < 0 ? HTTRANSPARENT : DefWindowProc(Tab, Message, W, L);
  }
  case WM_LBUTTONUP:
    if (S.Pressed) {
      // Reset before notifying, because the state may be gone once the parent returns.
      S.Pressed = false;
      notify(Tab, NM_CLICK);
    }
    return 0;
  case WM_RBUTTONUP:
    notify(Tab, NM_RCLICK);
    return 0;
  case WM_ERASEBKGND:
    // paint fills the strip itself, and the panel's inside must stay untouched.
    return 1;
  case WM_PAINT: {
    PAINTSTRUCT Paint;
    HDC Dc = BeginPaint(Tab, &Paint);
    if (Dc)
      paint(Tab, Dc);
    EndPaint(Tab, &Paint);
    return 0;
  }
  default:
    return DefWindowProc(Tab, Message, W, L);
  }
}

} // namespace

bool registerTabControlClass() {
  WNDCLASS Class{};
  Class.style = CS_GLOBALCLASS | CS_DBLCLKS;
  Class.lpfnWndProc = tabProc;
  // Room for the TabState pointer that stateOf reads at offset 0.
  Class.cbWndExtra = sizeof(void *);
  Class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  Class.lpszClassName = WC_TABCONTROL;
  // A class registered earlier counts as success, so calling this again does no harm.
  return RegisterClass(&Class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

} // namespace tavisk::comctl
