// "ListBox": a list of texts (or owner-drawn items) with their data, kept
// sorted when asked, with single, multiple or extended selection.
#include "platform/user/user.h"

#include "platform/gdi/gdi.h"
#include "platform/user/internal/control_state.h"
#include "platform/user/internal/system_classes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace tavisk::user {

namespace {

// One row. Text is filled in lists that carry strings; otherwise insert puts the caller's value in
// Data. Selected is what painting and the multiple-selection queries read, while a
// single-selection list also tracks its choice in ListState::Current.
struct Item {
  std::string Text;
  ULONG_PTR Data = 0;
  bool Selected = false;
  int Height = 0; // LBS_OWNERDRAWVARIABLE: as the owner measured it
};

// The state of one list window. Current, Caret, Anchor and Top are indices into Items, so code
// that adds or removes items has to consider them. The caret can rest on an item that is not
// selected. An ItemHeight of 0 means not measured yet, and itemHeight then fills it in.
struct ListState {
  std::vector<Item> Items;
  int Current = -1; // single selection: the selected item
  int Caret = 0;    // the item with the focus rectangle
  int Anchor = 0;   // extended selection: where a Shift range starts
  int Top = 0;
  int ItemHeight = 0;
  int HorizontalExtent = 0;
  int Left = 0;       // pixels scrolled to the left, within the extent
  DWORD Bars = 0;     // the scroll bars asked for at creation
  bool Focused = false;
  bool Redraw = true; // WM_SETREDRAW: off while a caller adds many items
  HFONT Font = nullptr;
};

// Kept on the heap behind a static pointer, so no static destructor takes the states away while
// the process exits.
ControlStates<ListState> &states() {
  static auto *S = new ControlStates<ListState>; // never destroyed
  return *S;
}


// Covers both owner-drawn styles. Such lists send WM_DRAWITEM and WM_DELETEITEM to the parent, and
// their row height is not reset by a new font.
bool ownerDraw(DWORD Style) { return Style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE); }
// Whether items carry texts (an owner-drawn list without LBS_HASSTRINGS
// keeps only the value it was given).
bool hasStrings(DWORD Style) { return !ownerDraw(Style) || (Style & LBS_HASSTRINGS); }
// True for either multi-selection style. LB_SETCURSEL refuses these lists, while LB_SETSEL,
// LB_SELITEMRANGE, LB_GETSELCOUNT and LB_GETSELITEMS refuse the others.
bool multiple(DWORD Style) { return Style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }
bool variable(DWORD Style) { return Style & LBS_OWNERDRAWVARIABLE; }

// The common row height, measured from the list's font on first use and then cached. WM_SETFONT
// clears the cache for lists that are not owner-drawn, and LB_SETITEMHEIGHT overwrites it.
int itemHeight(HWND List, ListState &S) {
  if (S.ItemHeight)
    return S.ItemHeight;
  HDC Dc = GetDC(List);
  HGDIOBJ Old = S.Font ? SelectObject(Dc, S.Font) : nullptr;
  TEXTMETRIC Metrics{};
  GetTextMetrics(Dc, &Metrics);
  if (Old)
    SelectObject(Dc, Old);
  ReleaseDC(List, Dc);
  // At least 1, because visibleRows and rowAt divide by this value and because 0 in the cache
  // would mean not measured.
  S.ItemHeight = std::max<int>(Metrics.tmHeight, 1);
  return S.ItemHeight;
}

// The height of row Index: its own in a variable-height list.
int rowHeight(HWND List, ListState &S, int Index) {
  if (variable(styleOf(List)) && Index >= 0 && Index < static_cast<int>(S.Items.size()))
    return std::max(1, S.Items[static_cast<size_t>(Index)].Height);
  return itemHeight(List, S);
}

// The top of row Index in client coordinates, counted from the top row.
int rowTop(HWND List, ListState &S, int Index) {
  // With rows of 16 pixels and Top 3, row 5 starts at 32 and row 1 at -32. A variable-height list
  // has to add up the rows in between instead, downwards or upwards from Top.
  if (!variable(styleOf(List)))
    return (Index - S.Top) * itemHeight(List, S);
  int Y = 0;
  for (int I = S.Top; I < Index; ++I)
    Y += rowHeight(List, S, I);
  for (int I = Index; I < S.Top; ++I)
    Y -= rowHeight(List, S, I);
  return Y;
}

// The rows that fit whole from the top row (at least one).
int visibleRows(HWND List, ListState &S) {
  RECT Client;
  GetClientRect(List, &Client);
  const int Height = static_cast<int>(Client.bottom - Client.top);
  if (!variable(styleOf(List)))
    return std::max(1, Height / itemHeight(List, S));
  int Rows = 0, Y = 0;
  for (int I = S.Top; I < static_cast<int>(S.Items.size()); ++I) {
    Y += rowHeight(List, S, I);
    // A row ending exactly at the client's bottom still counts as whole; the first one to pass it
    // ends the count.
    if (Y > Height)
      break;
    ++Rows;
  }
  return std::max(1, Rows);
}

// The row under client height Y, or the count when below the last.
int rowAt(HWND List, ListState &S, int Y) {
  // The result can exceed the last index when Y lies below the items, so the caller compares it
  // with the count. Y must not be negative.
  if (!variable(styleOf(List)))
    return S.Top + Y / itemHeight(List, S);
  int Top = 0;
  for (int I = S.Top; I < static_cast<int>(S.Items.size()); ++I) {
    Top += rowHeight(List, S, I);
    if (Y < Top)
      return I;
  }
  return static_cast<int>(S.Items.size());
}

// The scroll bars follow the items, the rows shown and the extent: each is
// shown while there is something to scroll (kept disabled with
// LBS_DISABLENOSCROLL).
void updateScrollBars(HWND List, ListState &S) {
  // With redrawing off they follow once it is back on.
  if (!S.Redraw)
    return;
  const int N = static_cast<int>(S.Items.size());
  const int Rows = visibleRows(List, S);
  // Removing items or enlarging the window can leave Top too far down. With 10 items and 4 rows
  // shown, Top is held to 6, so the last page stays full.
  S.Top = std::clamp(S.Top, 0, std::max(0, N - Rows));
  const UINT Keep = (styleOf(List) & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0;
  if (S.Bars & WS_VSCROLL) {
    // With the page size set, the furthest position a bar can reach is maximum - page + 1. For 10
    // items and 4 rows that is 9 - 4 + 1 = 6, the same limit as the clamp on Top.
    SCROLLINFO V{sizeof V, SIF_RANGE | SIF_PAGE | SIF_POS | Keep, 0, std::max(0, N - 1),
                 static_cast<UINT>(Rows), S.Top, 0};
    SetScrollInfo(List, SB_VERT, &V, TRUE);
  }
  if (S.Bars & WS_HSCROLL) {
    RECT Client;
    GetClientRect(List, &Client);
    const int Width = std::max<int>(1, Client.right - Client.left);
    // The horizontal counterpart in pixels: an extent of 300 in a client 100 wide lets Left reach
    // 200.
    S.Left = std::clamp(S.Left, 0, std::max(0, S.HorizontalExtent - Width));
    SCROLLINFO H{sizeof H, SIF_RANGE | SIF_PAGE | SIF_POS | Keep, 0,
                 std::max(0, S.HorizontalExtent - 1), static_cast<UINT>(Width), S.Left, 0};
    SetScrollInfo(List, SB_HORZ, &H, TRUE);
  }
}

// A scroll bar's code applied to the top row (vertical) or the left edge
// (horizontal, in pixels).
void scrollBy(HWND List, ListState &S, bool Vertical, WPARAM W) {
  RECT Client;
  GetClientRect(List, &Client);
  const int Page = Vertical ? visibleRows(List, S) : std::max<int>(1, Client.right - Client.left);
  const int Line = Vertical ? 1 : 8;
  const int Last = Vertical ? static_cast<int>(S.Items.size()) : S.HorizontalExtent;
  // A reference, so the code below moves Top or Left without caring which one it is.
  int &At = Vertical ? S.Top : S.Left;
  int To = At;
  switch (LOWORD(W)) {
  case SB_LINEUP: To -= Line; break;
  case SB_LINEDOWN: To += Line; break;
  case SB_PAGEUP: To -= Page; break;
  case SB_PAGEDOWN: To += Page; break;
  case SB_TOP: To = 0; break;
  // Deliberately past the end: the clamp in updateScrollBars brings it back to the last full page.
  case SB_BOTTOM: To = Last; break;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION: {
    SCROLLINFO Info{sizeof Info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    // The position is asked from the bar because the message itself has room for only 16 bits of
    // it, too few for a long list or a wide extent.
    GetScrollInfo(List, Vertical ? SB_VERT : SB_HORZ, &Info);
    To = Info.nTrackPos;
    break;
  }
  default:
    return;
  }
  if (To == At && LOWORD(W) != SB_BOTTOM)
    return;
  // Only the lower bound is applied here; the upper one is left to updateScrollBars, so the call
  // must follow the assignment.
  At = std::max(0, To);
  updateScrollBars(List, S);
  InvalidateRect(List, nullptr, TRUE);
}

// Notifications reach the parent only when the list was created with, or now has, LBS_NOTIFY.
void notify(HWND List, WORD Code) {
  if (styleOf(List) & LBS_NOTIFY)
    notifyParent(List, Code);
}

// The first index at or after Start (wrapping) whose text begins with (or,
// Exact, equals) Text, without regard to case; LB_ERR when none.
int find(const ListState &S, int Start, const char *Text, bool Exact) {
  const int N = static_cast<int>(S.Items.size());
  if (!Text || N == 0)
    return LB_ERR;
  const size_t Length = std::strlen(Text);
  // The search begins after Start and looks at Start itself last. With 5 items and Start 3 the
  // order is 4, 0, 1, 2, 3. A Start of -1 or one out of range begins at item 0.
  const int From = Start < 0 || Start >= N ? 0 : Start + 1;
  for (int Step = 0; Step < N; ++Step) {
    const std::string &T = S.Items[static_cast<size_t>((From + Step) % N)].Text;
    const bool Match = Exact ? strcasecmp(T.c_str(), Text) == 0
                             : T.size() >= Length && strncasecmp(T.c_str(), Text, Length) == 0;
    if (Match)
      return (From + Step) % N;
  }
  return LB_ERR;
}

// Adds one item and returns its index, or LB_ERR for a position outside the list. L is a text
// pointer or a bare value, depending on hasStrings; a null text becomes an empty one. Sorted is
// set by LB_ADDSTRING alone, so LB_INSERTSTRING keeps the position it was given even in a sorted
// list.
int insert(HWND List, ListState &S, int Index, LPARAM L, bool Sorted) {
  const DWORD Style = styleOf(List);
  Item New;
  if (hasStrings(Style))
    New.Text = L ? reinterpret_cast<const char *>(L) : "";
  else
    New.Data = static_cast<ULONG_PTR>(L);
  const int N = static_cast<int>(S.Items.size());
  if (Sorted && (Style & LBS_SORT) && hasStrings(Style)) {
    // upper_bound places a new text after those equal to it without regard to case: adding "pear"
    // to "apple", "Pear" gives index 2. The binary search relies on the items already being in
    // this order.
    auto It = std::upper_bound(S.Items.begin(), S.Items.end(), New, [](const Item &A, const Item &B) {
      return strcasecmp(A.Text.c_str(), B.Text.c_str()) < 0;
    });
    Index = static_cast<int>(It - S.Items.begin());
  } else if (Index < 0 || Index > N) {
    // -1 means append. Other positions below 0 or above N are refused before anything changes.
    if (Index != -1)
      return LB_ERR;
    Index = N;
  }
  if (variable(Style)) {
    // Each item of a variable-height list is measured by the owner as it comes.
    MEASUREITEMSTRUCT Measure{};
    Measure.CtlType = ODT_LISTBOX;
    Measure.CtlID = static_cast<UINT>(GetDlgCtrlID(List));
    Measure.itemID = static_cast<UINT>(Index);
    // The common height is offered first and stands if the parent leaves the field alone.
    Measure.itemHeight = static_cast<UINT>(itemHeight(List, S));
    Measure.itemData = static_cast<ULONG_PTR>(L);
    SendMessage(GetParent(List), WM_MEASUREITEM, Measure.CtlID, reinterpret_cast<LPARAM>(&Measure));
    New.Height = std::max(1, static_cast<int>(Measure.itemHeight));
  }
  S.Items.insert(S.Items.begin() + Index, std::move(New));
  // Keeps Current on the same item: with item 2 selected, inserting at 2 or before makes it 3. A
  // Current of -1 stays as it is, since Index is at least 0 here.
  if (S.Current >= Index)
    ++S.Current;
  updateScrollBars(List, S);
  InvalidateRect(List, nullptr, TRUE);
  return Index;
}

// Removes one item; the index must be valid. Scroll bars and repainting are left to the caller, so
// that emptying a list does them once and not for each item.
void removeItem(HWND List, ListState &S, int Index) {
  const DWORD Style = styleOf(List);
  if (ownerDraw(Style)) {
    DELETEITEMSTRUCT Delete{};
    Delete.CtlType = ODT_LISTBOX;
    Delete.CtlID = static_cast<UINT>(GetDlgCtrlID(List));
    Delete.itemID = static_cast<UINT>(Index);
    Delete.hwndItem = List;
    Delete.itemData = S.Items[static_cast<size_t>(Index)].Data;
    // Sent before the erase, while the item and its index still exist, so the owner can release
    // what itemData refers to.
    SendMessage(GetParent(List), WM_DELETEITEM, Delete.CtlID, reinterpret_cast<LPARAM>(&Delete));
  }
  S.Items.erase(S.Items.begin() + Index);
  // Removing the selected item leaves no selection; removing one above it moves Current up by one.
  // The caret is then held within the remaining items, or at 0 when none are left.
  if (S.Current == Index)
    S.Current = -1;
  else if (S.Current > Index)
    --S.Current;
  S.Caret = std::clamp(S.Caret, 0, std::max(0, static_cast<int>(S.Items.size()) - 1));
}

// WPARAM is unsigned, so a caller's -1 arrives as a huge number and fails this one comparison.
bool valid(const ListState &S, WPARAM Index) { return Index < S.Items.size(); }

// Sets Current and the Selected flags together so they agree. An Index of -1 clears the selection;
// any other must be in range.
void selectOnly(ListState &S, int Index) {
  for (Item &I : S.Items)
    I.Selected = false;
  S.Current = Index;
  if (Index >= 0)
    S.Items[static_cast<size_t>(Index)].Selected = true;
}

// Scrolls no further than needed. With 4 rows shown from Top 0, asking for item 6 moves Top to 3,
// which shows rows 3 to 6. visibleRows is asked again at each step because in a variable-height
// list the number that fits changes with Top.
void ensureVisible(HWND List, ListState &S, int Index) {
  if (Index < S.Top) {
    S.Top = Index;
  } else {
    // Down a row at a time until the row fits whole (or is the top one).
    while (Index > S.Top && Index >= S.Top + visibleRows(List, S))
      ++S.Top;
  }
  S.Top = std::max(0, S.Top);
  updateScrollBars(List, S);
}

// A user's choice of item Index (click or key), as each selection kind takes it.
void choose(HWND List, ListState &S, int Index, bool Toggle, bool Range) {
  const DWORD Style = styleOf(List);
  if (Index < 0 || Index >= static_cast<int>(S.Items.size()))
    return;
  S.Caret = Index;
  // Here a choice without Toggle moves the caret but changes no selection. This style is tested
  // first, so it wins if both multi-selection styles are set.
  if (Style & LBS_MULTIPLESEL) {
    if (Toggle)
      S.Items[static_cast<size_t>(Index)].Selected = !S.Items[static_cast<size_t>(Index)].Selected;
  } else if (Style & LBS_EXTENDEDSEL) {
    if (Range) {
      // The range works in both directions: Anchor 5 and Index 2 select items 2 to 5 and clear the
      // rest. Anchor is not moved, so the next Shift choice grows or shrinks the range from the
      // same end.
      const int From = std::min(S.Anchor, Index), To = std::max(S.Anchor, Index);
      for (int I = 0; I < static_cast<int>(S.Items.size()); ++I)
        S.Items[static_cast<size_t>(I)].Selected = I >= From && I <= To;
    } else if (Toggle) {
      S.Items[static_cast<size_t>(Index)].Selected = !S.Items[static_cast<size_t>(Index)].Selected;
      S.Anchor = Index;
    } else {
      selectOnly(S, Index);
      S.Anchor = Index;
    }
  } else {
    // Choosing the selected item again is no change, so the parent gets no LBN_SELCHANGE.
    if (S.Current == Index)
      return;
    selectOnly(S, Index);
  }
  ensureVisible(List, S, Index);
  InvalidateRect(List, nullptr, TRUE);
  // Sent last, so a parent that queries the list in its handler finds the new selection.
  notify(List, LBN_SELCHANGE);
}

// Draws from the top row down to the first row that starts below the client area, with each item
// either handed to the parent or drawn here as text. The background is filled first, since
// WM_ERASEBKGND leaves that to this function.
void paint(HWND List, HDC Dc) {
  auto S = states().get(List);
  const DWORD Style = styleOf(List);
  RECT Client;
  GetClientRect(List, &Client);
  HBRUSH Brush = controlColors(List, Dc, WM_CTLCOLORLISTBOX);
  FillRect(Dc, &Client, Brush);
  HGDIOBJ OldFont = S->Font ? SelectObject(Dc, S->Font) : nullptr;
  // Read after controlColors, so a text colour set there is the one used. It has to be kept
  // because selected rows change the colour in the DC.
  const COLORREF Text = GetTextColor(Dc);
  SetBkMode(Dc, TRANSPARENT);
  int Y = 0;
  for (int I = S->Top; I < static_cast<int>(S->Items.size()); Y += rowHeight(List, *S, I), ++I) {
    const int Height = rowHeight(List, *S, I);
    if (Y >= Client.bottom)
      break;
    const Item &It = S->Items[static_cast<size_t>(I)];
    // The row covers the whole extent, shifted by the scrolled pixels: client width 100, extent
    // 300 and Left 50 give -50 to 250.
    RECT Row{-S->Left, Y, std::max<LONG>(Client.right, S->HorizontalExtent) - S->Left, Y + Height};
    const bool Focus = S->Focused && I == S->Caret;
    if (ownerDraw(Style)) {
      DRAWITEMSTRUCT Draw{};
      Draw.CtlType = ODT_LISTBOX;
      Draw.CtlID = static_cast<UINT>(GetDlgCtrlID(List));
      Draw.itemID = static_cast<UINT>(I);
      Draw.itemAction = ODA_DRAWENTIRE;
      Draw.itemState = (It.Selected ? ODS_SELECTED : 0) | (Focus ? ODS_FOCUS : 0);
      Draw.hwndItem = List;
      Draw.hDC = Dc;
      Draw.rcItem = Row;
      Draw.itemData = It.Data;
      SendMessage(GetParent(List), WM_DRAWITEM, Draw.CtlID, reinterpret_cast<LPARAM>(&Draw));
      continue;
    }
    if (It.Selected) {
      FillRect(Dc, &Row, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(Dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(Dc, IsWindowEnabled(List) ? Text : GetSysColor(COLOR_GRAYTEXT));
    }
    RECT Label = Row;
    Label.left += 2;
    DrawText(Dc, It.Text.c_str(), static_cast<int>(It.Text.size()), &Label,
             DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER |
                 ((Style & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0));
    if (Focus)
      DrawFocusRect(Dc, &Row);
  }
  if (OldFont)
    SelectObject(Dc, OldFont);
}

LRESULT keyDown(HWND List, ListState &S, WPARAM Key) {
  const int N = static_cast<int>(S.Items.size());
  if (N == 0)
    return 0;
  const bool Shift = GetKeyState(VK_SHIFT) & 0x8000, Control = GetKeyState(VK_CONTROL) & 0x8000;
  // Movement starts at the caret in multi-selection lists and at the selected item in single ones,
  // where no selection counts as item 0.
  const int From = styleOf(List) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL) ? S.Caret
                                                                        : std::max(S.Current, 0);
  int To = From;
  switch (Key) {
  case VK_UP: case VK_LEFT: To = From - 1; break;
  // With nothing selected in a single-selection list, the first press picks item 0 instead of
  // skipping to 1.
  case VK_DOWN: case VK_RIGHT: To = S.Current < 0 && !multiple(styleOf(List)) ? 0 : From + 1; break;
  case VK_HOME: To = 0; break;
  case VK_END: To = N - 1; break;
  // A page overlaps by one row: with 4 rows shown, going from item 5 leads to 2 here and to 8 with
  // VK_NEXT.
  case VK_PRIOR: To = From - visibleRows(List, S) + 1; break;
  case VK_NEXT: To = From + visibleRows(List, S) - 1; break;
  case VK_SPACE:
    // Space toggles the item in multi-selection lists. A single-selection list ignores Toggle and
    // just selects it.
    choose(List, S, From, true, false);
    return 0;
  default:
    return 0;
  }
  // Moves past either end stop at the first or last item; in a single-selection list choose then
  // sees no change and stays silent.
  To = std::clamp(To, 0, N - 1);
  if (styleOf(List) & LBS_MULTIPLESEL) {
    S.Caret = To; // the caret moves; space chooses
    ensureVisible(List, S, To);
    InvalidateRect(List, nullptr, TRUE);
    return 0;
  }
  choose(List, S, To, false, Shift && !Control);
  return 0;
}

} // namespace

// The window procedure: messages from the program change the state directly, while clicks and keys
// go through choose, which also tells the parent. N is the count on entry, so cases that remove
// items read the size again afterwards.
LRESULT CALLBACK listBoxProc(HWND List, UINT Message, WPARAM W, LPARAM L) {
  auto S = states().get(List);
  const int N = static_cast<int>(S->Items.size());
  switch (Message) {
  case WM_CREATE: {
    const DWORD Style = styleOf(List);
    // Recorded once, so later updates go by what was asked for at creation and not by the current
    // style bits.
    S->Bars = Style & (WS_VSCROLL | WS_HSCROLL);
    if (Style & LBS_OWNERDRAWFIXED) {
      MEASUREITEMSTRUCT Measure{};
      Measure.CtlType = ODT_LISTBOX;
      Measure.CtlID = static_cast<UINT>(GetDlgCtrlID(List));
      Measure.itemHeight = 13;
      SendMessage(GetParent(List), WM_MEASUREITEM, Measure.CtlID, reinterpret_cast<LPARAM>(&Measure));
      // A height of 0 from the parent makes itemHeight fall back to the font's height.
      // Variable-height lists are instead measured item by item in insert.
      S->ItemHeight = static_cast<int>(Measure.itemHeight);
    }
    return 0;
  }
  // Items go one by one so that an owner-drawing parent hears of each, and from the end so that no
  // others have to shift. The state may be dropped only after that.
  case WM_NCDESTROY:
    while (!S->Items.empty())
      removeItem(List, *S, static_cast<int>(S->Items.size()) - 1);
    states().drop(List);
    return DefWindowProc(List, Message, W, L);
  case WM_GETDLGCODE:
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
  case LB_ADDSTRING:
    return insert(List, *S, -1, L, true);
  case LB_INSERTSTRING:
    return insert(List, *S, static_cast<int>(static_cast<intptr_t>(W)), L, false);
  case LB_DELETESTRING:
    if (!valid(*S, W))
      return LB_ERR;
    removeItem(List, *S, static_cast<int>(W));
    updateScrollBars(List, *S);
    InvalidateRect(List, nullptr, TRUE);
    return static_cast<LRESULT>(S->Items.size());
  case LB_RESETCONTENT:
    while (!S->Items.empty())
      removeItem(List, *S, static_cast<int>(S->Items.size()) - 1);
    S->Current = -1;
    S->Top = S->Caret = S->Anchor = 0;
    updateScrollBars(List, *S);
    InvalidateRect(List, nullptr, TRUE);
    return 0;
  case LB_GETCOUNT:
    return N;
  case LB_GETTEXT:
    if (!valid(*S, W) || !L)
      return LB_ERR;
    if (!hasStrings(styleOf(List))) {
      // A list without strings hands back the stored value itself, so the buffer needs room for a
      // ULONG_PTR.
      std::memcpy(reinterpret_cast<void *>(L), &S->Items[W].Data, sizeof(ULONG_PTR));
      return sizeof(ULONG_PTR);
    }
    // The NUL is copied but not counted: "abc" writes 4 bytes and returns 3. The caller's buffer
    // must hold LB_GETTEXTLEN's result plus one.
    std::memcpy(reinterpret_cast<char *>(L), S->Items[W].Text.c_str(), S->Items[W].Text.size() + 1);
    return static_cast<LRESULT>(S->Items[W].Text.size());
  case LB_GETTEXTLEN:
    if (!valid(*S, W))
      return LB_ERR;
    return hasStrings(styleOf(List)) ? static_cast<LRESULT>(S->Items[W].Text.size())
                                     : static_cast<LRESULT>(sizeof(ULONG_PTR));
  case LB_GETITEMDATA:
    return valid(*S, W) ? static_cast<LRESULT>(S->Items[W].Data) : LB_ERR;
  case LB_SETITEMDATA:
    if (!valid(*S, W))
      return LB_ERR;
    S->Items[W].Data = static_cast<ULONG_PTR>(L);
    return TRUE;
  case LB_SETCURSEL: {
    if (multiple(styleOf(List)))
      return LB_ERR;
    const int Index = static_cast<int>(static_cast<intptr_t>(W));
    if (Index < -1 || Index >= N)
      return LB_ERR;
    selectOnly(*S, Index);
    if (Index >= 0) {
      S->Caret = Index;
      ensureVisible(List, *S, Index);
    }
    InvalidateRect(List, nullptr, TRUE);
    // Clearing the selection with -1 also returns LB_ERR, although the change has been made. No
    // LBN_SELCHANGE is sent for a selection set by message.
    return Index < 0 ? LB_ERR : Index;
  }
  case LB_GETCURSEL:
    if (multiple(styleOf(List)))
      return N ? S->Caret : LB_ERR;
    return S->Current;
  case LB_SETSEL: {
    if (!multiple(styleOf(List)))
      return LB_ERR;
    const int Index = static_cast<int>(static_cast<intptr_t>(L));
    if (Index < -1 || Index >= N)
      return LB_ERR;
    // An index of -1 applies the new state to every item.
    for (int I = 0; I < N; ++I)
      if (Index == -1 || I == Index)
        S->Items[static_cast<size_t>(I)].Selected = W != 0;
    InvalidateRect(List, nullptr, TRUE);
    return 0;
  }
  case LB_GETSEL:
    return valid(*S, W) ? S->Items[W].Selected : LB_ERR;
  case LB_SELITEMRANGE: {
    if (!multiple(styleOf(List)))
      return LB_ERR;
    // The end is cut to the last item: 3 to 50 in a list of 10 covers 3 to 9. A reversed range or
    // an empty list selects nothing.
    const int From = LOWORD(L), To = std::min<int>(HIWORD(L), N - 1);
    for (int I = From; I <= To; ++I)
      S->Items[static_cast<size_t>(I)].Selected = W != 0;
    InvalidateRect(List, nullptr, TRUE);
    return 0;
  }
  case LB_GETSELCOUNT:
    if (!multiple(styleOf(List)))
      return LB_ERR;
    return std::count_if(S->Items.begin(), S->Items.end(), [](const Item &I) { return I.Selected; });
  case LB_GETSELITEMS: {
    if (!multiple(styleOf(List)) || !L)
      return LB_ERR;
    auto *Out = reinterpret_cast<int *>(L);
    int Count = 0;
    // W is the number of entries the caller's array holds; further selected items are left out.
    for (int I = 0; I < N && Count < static_cast<int>(W); ++I)
      if (S->Items[static_cast<size_t>(I)].Selected)
        Out[Count++] = I;
    return Count;
  }
  case LB_FINDSTRING:
  case LB_FINDSTRINGEXACT:
    // Without texts the stored value is compared instead, from item 0, whatever start W names.
    if (!hasStrings(styleOf(List))) {
      for (int I = 0; I < N; ++I)
        if (S->Items[static_cast<size_t>(I)].Data == static_cast<ULONG_PTR>(L))
          return I;
      return LB_ERR;
    }
    return find(*S, static_cast<int>(static_cast<intptr_t>(W)), reinterpret_cast<const char *>(L),
                Message == LB_FINDSTRINGEXACT);
  case LB_SELECTSTRING: {
    const int Index = find(*S, static_cast<int>(static_cast<intptr_t>(W)),
                           reinterpret_cast<const char *>(L), false);
    // A multi-selection list gets the index back with its selection unchanged.
    if (Index != LB_ERR && !multiple(styleOf(List)))
      SendMessage(List, LB_SETCURSEL, static_cast<WPARAM>(Index), 0);
    return Index;
  }
  case LB_GETTOPINDEX:
    return S->Top;
  case LB_SETTOPINDEX:
    // 0 is also accepted for an empty list, where no index is valid.
    if (!valid(*S, W) && !(W == 0 && N == 0))
      return LB_ERR;
    S->Top = static_cast<int>(W);
    // May lower Top again: with 10 items and 4 rows shown, a request for 8 ends at 6.
    updateScrollBars(List, *S);
    InvalidateRect(List, nullptr, TRUE);
    return 0;
  case LB_GETCARETINDEX:
    return S->Caret;
  case LB_SETCARETINDEX:
    if (!valid(*S, W))
      return LB_ERR;
    S->Caret = static_cast<int>(W);
    ensureVisible(List, *S, S->Caret);
    InvalidateRect(List, nullptr, TRUE);
    return 0;
  case LB_GETANCHORINDEX:
    return S->Anchor;
  case LB_SETANCHORINDEX:
    if (!valid(*S, W))
      return LB_ERR;
    S->Anchor = static_cast<int>(W);
    return 0;
  case LB_GETITEMHEIGHT:
    if (variable(styleOf(List)))
      return valid(*S, W) ? rowHeight(List, *S, static_cast<int>(W)) : LB_ERR;
    return itemHeight(List, *S);
  case LB_SETITEMHEIGHT:
    if (LOWORD(L) == 0 || LOWORD(L) > 255)
      return LB_ERR;
    if (variable(styleOf(List))) {
      if (!valid(*S, W))
        return LB_ERR;
      S->Items[W].Height = LOWORD(L);
    } else {
      S->ItemHeight = LOWORD(L);
    }
    updateScrollBars(List, *S);
    InvalidateRect(List, nullptr, TRUE);
    return 0;
  case LB_GETITEMRECT: {
    if (!valid(*S, W) || !L)
      return LB_ERR;
    RECT Client;
    GetClientRect(List, &Client);
    // The rectangle may lie outside the client area for a row scrolled out of view; its top is
    // negative for rows above Top.
    const int Index = static_cast<int>(W), Top = rowTop(List, *S, Index);
    *reinterpret_cast<RECT *>(L) = RECT{0, Top, Client.right, Top + rowHeight(List, *S, Index)};
    return 0;
  }
  case LB_GETHORIZONTALEXTENT:
    return S->HorizontalExtent;
  case LB_SETHORIZONTALEXTENT:
    S->HorizontalExtent = static_cast<int>(W);
    updateScrollBars(List, *S);
    InvalidateRect(List, nullptr, TRUE);
    return 0;
  case WM_VSCROLL:
  case WM_HSCROLL:
    scrollBy(List, *S, Message == WM_VSCROLL, W);
    return 0;
  case WM_SIZE:
    updateScrollBars(List, *S);
    return 0;
  case WM_SETFONT:
    S->Font = reinterpret_cast<HFONT>(W);
    // An owner-drawn list keeps its height, which came from the parent and not from the font.
    if (!ownerDraw(styleOf(List)))
      S->ItemHeight = 0; // measured again with the new font
    updateScrollBars(List, *S);
    if (L)
      InvalidateRect(List, nullptr, TRUE);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(S->Font);
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK: {
    // A combo box's list leaves the focus with the combo box's field.
    char ParentClass[16] = {};
    if (!GetClassName(GetParent(List), ParentClass, sizeof ParentClass) ||
        strcasecmp(ParentClass, "ComboBox") != 0)
      SetFocus(List);
    // Division rounds towards zero, so a Y just above the client would otherwise count as the top
    // row.
    if (GET_Y_LPARAM(L) < 0)
      return 0;
    const int Index = rowAt(List, *S, GET_Y_LPARAM(L));
    if (Index >= N)
      return 0;
    // A plain click toggles in an LBS_MULTIPLESEL list; elsewhere toggling takes Ctrl, and Shift
    // asks for a range.
    choose(List, *S, Index, (W & MK_CONTROL) || (styleOf(List) & LBS_MULTIPLESEL),
           (W & MK_SHIFT) != 0);
    // The second press has gone through choose first, so LBN_DBLCLK follows any LBN_SELCHANGE it
    // caused.
    if (Message == WM_LBUTTONDBLCLK)
      notify(List, LBN_DBLCLK);
    return 0;
  }
  case WM_KEYDOWN:
    return keyDown(List, *S, W);
  case WM_CHAR: {
    // A typed letter goes to the next item beginning with it.
    if (W < 0x20 || !hasStrings(styleOf(List)))
      return 0;
    const char Prefix[2] = {static_cast<char>(W), 0};
    // Searching on from the caret makes repeated presses of one letter step through the matching
    // items and wrap round.
    const int Index = find(*S, S->Caret, Prefix, false);
    if (Index != LB_ERR)
      choose(List, *S, Index, false, false);
    return 0;
  }
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    S->Focused = Message == WM_SETFOCUS;
    InvalidateRect(List, nullptr, FALSE);
    notify(List, Message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
    return 0;
  case WM_ERASEBKGND:
    // Reports the background as erased, because paint fills the whole client area.
    return 1;
  case WM_PAINT: {
    PAINTSTRUCT Paint;
    HDC Dc = BeginPaint(List, &Paint);
    if (Dc)
      paint(List, Dc);
    EndPaint(List, &Paint);
    return 0;
  }
  case WM_SETREDRAW:
    S->Redraw = W != 0;
    DefWindowProc(List, Message, W, L);
    // Catches up on the items added or removed while updateScrollBars was returning early.
    if (S->Redraw)
      updateScrollBars(List, *S);
    return 0;
  default:
    return DefWindowProc(List, Message, W, L);
  }
}

} // namespace tavisk::user
