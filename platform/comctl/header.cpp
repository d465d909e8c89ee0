// "SysHeader32": a row of column titles with widths, clicked as buttons and
// sized by dragging their right dividers.
#include "platform/comctl/internal/header.h"

#include "platform/comctl/list_view.h"
#include "platform/gdi/gdi.h"
#include "platform/user/internal/control_state.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tavisk::comctl {

namespace {

using tavisk::user::ControlStates;
using tavisk::user::styleOf;

// Runs the header control: it keeps a row of columns, draws them as buttons and turns mouse input
// into clicks and width drags. Positions are not stored; they come from adding up the widths from
// the left. headerProc fetches the window's state and hands button and move messages to mouse,
// which uses hitTest to choose between a divider and an item. Width changes from a drag and
// changes from HDM_SETITEM both pass through changeItem, so the parent can refuse them. A drag
// runs from Tracking being set to endTrack, which also serves cancellation.
struct Column {
  std::string Text;
  int Width = 0;
  int Format = HDF_LEFT;
  LPARAM Param = 0;
  int Image = -1;
};

// Pressed and Tracking are -1 when idle and otherwise index Columns. The image list and font are
// handles set by the program; nothing here destroys them.
struct HeaderState {
  std::vector<Column> Columns;
  HIMAGELIST Images = nullptr;
  HFONT Font = nullptr;
  int Pressed = -1;    // the item whose button is held down
  int Tracking = -1;   // the item whose divider is dragged
  int TrackOffset = 0; // pointer x minus the divider's x when the drag began
  // The width to put back when the drag is cancelled.
  int TrackStartWidth = 0;
};

ControlStates<HeaderState> &states() {
  static auto *S = new ControlStates<HeaderState>; // never destroyed
  return *S;
}

// How far either side of a divider a press starts a drag.
constexpr int DividerReach = 4;
// Space at both sides of an item, and also the gap between image and text.
constexpr int TextPadding = 6;

// Adds the widths before Index: with widths 50 and 80, index 0 starts at 0 and index 2 at 130.
int leftOf(const HeaderState &S, int Index) {
  int X = 0;
  for (int I = 0; I < Index; ++I)
    X += S.Columns[static_cast<size_t>(I)].Width;
  return X;
}

// Index must name an existing column; headerProc checks it before calling.
RECT itemRect(HWND Header, const HeaderState &S, int Index) {
  RECT Client;
  GetClientRect(Header, &Client);
  const int Left = leftOf(S, Index);
  return RECT{Left, 0, Left + S.Columns[static_cast<size_t>(Index)].Width, Client.bottom};
}

// The message is sent, not posted, so the parent's answer is the return value. Callers of
// HDN_ITEMCHANGING, HDN_BEGINTRACK and HDN_TRACK take nonzero as a refusal. Item may be null for
// notifications that carry no item data.
LRESULT notify(HWND Header, UINT Code, int Index, HDITEM *Item, int Button = 0) {
  NMHEADER N{};
  N.hdr.hwndFrom = Header;
  N.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(Header));
  N.hdr.code = Code;
  N.iItem = Index;
  N.iButton = Button;
  N.pitem = Item;
  return SendMessage(GetParent(Header), WM_NOTIFY, N.hdr.idFrom, reinterpret_cast<LPARAM>(&N));
}

// Points outside the client area can combine two flags, such as above and to the left, and keep
// the item at -1. Inside, the answer is a divider, an item or nowhere, in that order.
HDHITTESTINFO hitTest(HWND Header, const HeaderState &S, POINT P) {
  HDHITTESTINFO Hit{P, 0, -1};
  RECT Client;
  GetClientRect(Header, &Client);
  if (P.y < 0)
    Hit.flags |= HHT_ABOVE;
  if (P.y >= Client.bottom)
    Hit.flags |= HHT_BELOW;
  if (P.x < 0)
    Hit.flags |= HHT_TOLEFT;
  if (P.x >= Client.right)
    Hit.flags |= HHT_TORIGHT;
  if (Hit.flags)
    return Hit;
  // Dividers first, the rightmost within reach winning, so a column dragged
  // to width 0 can still be widened again.
  int X = 0;
  int Divider = -1;
  for (int I = 0; I < static_cast<int>(S.Columns.size()); ++I) {
    X += S.Columns[static_cast<size_t>(I)].Width;
    // With widths 50 and 80 the first divider is at 50 and takes x from 46 to 53. The first pixels
    // of the second item therefore belong to that divider.
    if (P.x >= X - DividerReach && P.x < X + DividerReach)
      Divider = I;
  }
  if (Divider >= 0) {
    Hit.flags = HHT_ONDIVIDER;
    Hit.iItem = Divider;
    return Hit;
  }
  X = 0;
  for (int I = 0; I < static_cast<int>(S.Columns.size()); ++I) {
    const int Width = S.Columns[static_cast<size_t>(I)].Width;
    if (P.x >= X && P.x < X + Width) {
      Hit.flags = HHT_ONHEADER;
      Hit.iItem = I;
      return Hit;
    }
    X += Width;
  }
  // Inside the control but to the right of the last item.
  Hit.flags = HHT_NOWHERE;
  return Hit;
}

// Copies out just what the caller's mask asks for and leaves the other members alone.
void fillItem(const Column &C, HDITEM &Out) {
  if (Out.mask & HDI_WIDTH)
    Out.cxy = C.Width;
  if (Out.mask & HDI_FORMAT)
    Out.fmt = C.Format;
  if (Out.mask & HDI_LPARAM)
    Out.lParam = C.Param;
  if (Out.mask & HDI_IMAGE)
    Out.iImage = C.Image;
  if ((Out.mask & HDI_TEXT) && Out.pszText && Out.cchTextMax > 0) {
    // cchTextMax counts the terminator, so a buffer of 10 receives at most 9 characters.
    // string::copy adds no terminator, hence the line that writes it.
    const size_t N = std::min(C.Text.size(), static_cast<size_t>(Out.cchTextMax - 1));
    C.Text.copy(Out.pszText, N);
    Out.pszText[N] = 0;
  }
}

// Members outside the mask keep their value: the defaults for a new column, the present ones for
// an existing column. Negative widths become 0, which keeps the summed positions from running
// backwards.
void applyItem(Column &C, const HDITEM &In) {
  if (In.mask & HDI_WIDTH)
    C.Width = std::max(0, In.cxy);
  if (In.mask & HDI_FORMAT)
    C.Format = In.fmt;
  if (In.mask & HDI_LPARAM)
    C.Param = In.lParam;
  if (In.mask & HDI_IMAGE)
    C.Image = In.iImage;
  // LPSTR_TEXTCALLBACK is a marker and not a readable string, so it must not be copied; the title
  // becomes empty.
  if (In.mask & HDI_TEXT)
    C.Text = In.pszText && In.pszText != LPSTR_TEXTCALLBACK ? In.pszText : "";
}

// A change asked by a program or a drag: the parent may refuse it first.
bool changeItem(HWND Header, HeaderState &S, int Index, const HDITEM &Change) {
  // The parent gets a copy, so what it writes there does not alter the change being applied. The
  // copy is filled again before the second notification.
  HDITEM Copy = Change;
  if (notify(Header, HDN_ITEMCHANGING, Index, &Copy))
    return false;
  applyItem(S.Columns[static_cast<size_t>(Index)], Change);
  InvalidateRect(Header, nullptr, TRUE);
  Copy = Change;
  notify(Header, HDN_ITEMCHANGED, Index, &Copy);
  return true;
}

// Measures with the control's font, or with the DC's own font when none was set.
int textHeight(HWND Header, const HeaderState &S) {
  HDC Dc = GetDC(Header);
  HGDIOBJ Old = S.Font ? SelectObject(Dc, S.Font) : nullptr;
  TEXTMETRIC Metrics{};
  GetTextMetrics(Dc, &Metrics);
  if (Old)
    SelectObject(Dc, Old);
  ReleaseDC(Header, Dc);
  return Metrics.tmHeight;
}

void paintItem(HDC Dc, const HeaderState &S, const Column &C, RECT R, bool Pressed) {
  FillRect(Dc, &R, GetSysColorBrush(COLOR_BTNFACE));
  RECT Edge = R;
  DrawEdge(Dc, &Edge, Pressed ? BDR_SUNKENOUTER : EDGE_RAISED,
           Pressed ? BF_RECT | BF_FLAT : BF_RECT | BF_SOFT);
  RECT Inner{R.left + TextPadding, R.top, R.right - TextPadding, R.bottom};
  // Moving the content by one pixel makes the button look pushed in.
  if (Pressed)
    OffsetRect(&Inner, 1, 1);
  if ((C.Format & HDF_IMAGE) && S.Images && C.Image >= 0) {
    int W = 0, H = 0;
    ImageList_GetIconSize(S.Images, &W, &H);
    // An image wider than the space left is not drawn, and the text keeps the full width.
    if (Inner.right - Inner.left >= W) {
      // Centred vertically: an image 16 high in an item 20 high starts 2 pixels down.
      const int Y = Inner.top + (Inner.bottom - Inner.top - H) / 2;
      const int X = (C.Format & HDF_BITMAP_ON_RIGHT) ? Inner.right - W : Inner.left;
      ImageList_Draw(S.Images, C.Image, Dc, X, Y, ILD_TRANSPARENT);
      // The image's side of the rectangle is cut off so the text does not run over it.
      if (C.Format & HDF_BITMAP_ON_RIGHT)
        Inner.right -= W + TextPadding;
      else
        Inner.left += W + TextPadding;
    }
  }
  // The justification is a value within a mask, so it is compared whole instead of tested bit by
  // bit.
  const UINT Align = (C.Format & HDF_JUSTIFYMASK) == HDF_RIGHT    ? DT_RIGHT
                     : (C.Format & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                                                                  : DT_LEFT;
  SetTextColor(Dc, GetSysColor(COLOR_BTNTEXT));
  // DT_NOPREFIX shows an ampersand as it is, and DT_END_ELLIPSIS shortens a title that does not
  // fit.
  DrawText(Dc, C.Text.c_str(), static_cast<int>(C.Text.size()), &Inner,
           Align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void paint(HWND Header, HDC Dc, const HeaderState &S) {
  RECT Client;
  GetClientRect(Header, &Client);
  HGDIOBJ OldFont = S.Font ? SelectObject(Dc, S.Font) : nullptr;
  SetBkMode(Dc, TRANSPARENT);
  int X = 0;
  for (int I = 0; I < static_cast<int>(S.Columns.size()); ++I) {
    const Column &C = S.Columns[static_cast<size_t>(I)];
    // Columns from here on lie beyond the right edge.
    if (X >= Client.right)
      break;
    if (C.Width > 0) {
      // The clip is limited to one item so that its drawing cannot spill into the next.
      // IntersectClipRect can only shrink a clip, so it must be restored before the following
      // item.
      const int Saved = SaveDC(Dc);
      IntersectClipRect(Dc, X, 0, X + C.Width, Client.bottom);
      paintItem(Dc, S, C, RECT{X, 0, X + C.Width, Client.bottom}, I == S.Pressed);
      RestoreDC(Dc, Saved);
    }
    X += C.Width;
  }
  // The space right of the last item is an empty raised button.
  if (X < Client.right) {
    RECT Rest{X, 0, Client.right, Client.bottom};
    FillRect(Dc, &Rest, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(Dc, &Rest, EDGE_RAISED, BF_RECT | BF_SOFT);
  }
  if (OldFont)
    SelectObject(Dc, OldFont);
}

// Ends a drag by release or cancellation. X is read only when not cancelled, which is why
// cancelling callers may pass 0.
void endTrack(HWND Header, HeaderState &S, int X, bool Cancelled) {
  const int Index = S.Tracking;
  // Reset before ReleaseCapture, which sends WM_CAPTURECHANGED: that handler would otherwise see a
  // running drag and end it a second time.
  S.Tracking = -1;
  if (GetCapture() == Header)
    ReleaseCapture();
  HDITEM Item{};
  Item.mask = HDI_WIDTH;
  // For a column starting at 50 and 80 wide, a press at 132 gives an offset of 2. Release at 160
  // then makes the width 160 - 2 - 50 = 108. A pointer left of the column gives 0.
  Item.cxy = Cancelled ? S.TrackStartWidth
                       : std::max(0, X - S.TrackOffset - leftOf(S, Index));
  notify(Header, HDN_ENDTRACK, Index, &Item);
  // A full drag has already applied the width; the last one is applied
  // here, or the first width put back when the drag was cancelled.
  if (Item.cxy != S.Columns[static_cast<size_t>(Index)].Width)
    changeItem(Header, S, Index, Item);
}

LRESULT mouse(HWND Header, HeaderState &S, UINT Message, WPARAM W, LPARAM L) {
  const POINT P{GET_X_LPARAM(L), GET_Y_LPARAM(L)};
  switch (Message) {
  case WM_LBUTTONDOWN: {
    const HDHITTESTINFO Hit = hitTest(Header, S, P);
    if (Hit.flags & HHT_ONDIVIDER) {
      HDITEM Item{};
      Item.mask = HDI_WIDTH;
      Item.cxy = S.Columns[static_cast<size_t>(Hit.iItem)].Width;
      if (notify(Header, HDN_BEGINTRACK, Hit.iItem, &Item))
        return 0; // the parent keeps this column's width
      S.Tracking = Hit.iItem;
      S.TrackStartWidth = Item.cxy;
      // Remembering how far from the divider the press landed keeps the width from jumping on the
      // first move.
      S.TrackOffset = P.x - (leftOf(S, Hit.iItem) + Item.cxy);
      // With the capture held, moves and the release arrive even when the pointer leaves the
      // header.
      SetCapture(Header);
      return 0;
    }
    // Without HDS_BUTTONS items do not press, so they send no HDN_ITEMCLICK either.
    if ((Hit.flags & HHT_ONHEADER) && (styleOf(Header) & HDS_BUTTONS)) {
      S.Pressed = Hit.iItem;
      SetCapture(Header);
      InvalidateRect(Header, nullptr, FALSE);
    }
    return 0;
  }
  case WM_LBUTTONDBLCLK: {
    const HDHITTESTINFO Hit = hitTest(Header, S, P);
    if (Hit.flags & HHT_ONDIVIDER)
      notify(Header, HDN_DIVIDERDBLCLICK, Hit.iItem, nullptr);
    else if (Hit.flags & HHT_ONHEADER)
      notify(Header, HDN_ITEMDBLCLICK, Hit.iItem, nullptr);
    return 0;
  }
  case WM_MOUSEMOVE: {
    // Moves matter only during a drag with the left button still down.
    if (S.Tracking < 0 || !(W & MK_LBUTTON))
      return 0;
    HDITEM Item{};
    Item.mask = HDI_WIDTH;
    Item.cxy = std::max(0, P.x - S.TrackOffset - leftOf(S, S.Tracking));
    // A nonzero answer cancels the drag and the column returns to its starting width.
    if (notify(Header, HDN_TRACK, S.Tracking, &Item)) {
      endTrack(Header, S, P.x, true);
      return 0;
    }
    // With HDS_FULLDRAG the column follows the pointer; otherwise the width changes in endTrack.
    if (styleOf(Header) & HDS_FULLDRAG)
      changeItem(Header, S, S.Tracking, Item);
    return 0;
  }
  case WM_LBUTTONUP: {
    if (S.Tracking >= 0) {
      endTrack(Header, S, P.x, false);
      return 0;
    }
    // Taken out before the capture is released, because WM_CAPTURECHANGED clears Pressed and the
    // item would be lost.
    const int Pressed = std::exchange(S.Pressed, -1);
    if (GetCapture() == Header)
      ReleaseCapture();
    if (Pressed < 0)
      return 0;
    InvalidateRect(Header, nullptr, FALSE);
    const HDHITTESTINFO Hit = hitTest(Header, S, P);
    // A click counts when the button goes up over the same item. Sliding off it, or onto a
    // divider, sends nothing.
    if ((Hit.flags & HHT_ONHEADER) && Hit.iItem == Pressed)
      notify(Header, HDN_ITEMCLICK, Pressed, nullptr);
    return 0;
  }
  default:
    return 0;
  }
}

} // namespace

LRESULT CALLBACK headerProc(HWND Header, UINT Message, WPARAM W, LPARAM L) {
  auto S = states().get(Header);
  // The column count when the message arrived, used below to check indexes.
  const int N = static_cast<int>(S->Columns.size());
  switch (Message) {
  case WM_NCDESTROY:
    states().drop(Header);
    return DefWindowProc(Header, Message, W, L);
  case HDM_GETITEMCOUNT:
    return N;
  case HDM_INSERTITEM: {
    const auto *In = reinterpret_cast<const HDITEM *>(L);
    // Going through intptr_t keeps the sign, so an index passed as -1 is seen as negative and
    // refused.
    const int Index = static_cast<int>(static_cast<intptr_t>(W));
    if (!In || Index < 0)
      return -1;
    Column C;
    applyItem(C, *In);
    // An index past the end appends: 10 with three columns inserts at 3, and that position is
    // returned.
    const int At = std::min(Index, N);
    S->Columns.insert(S->Columns.begin() + At, std::move(C));
    InvalidateRect(Header, nullptr, TRUE);
    return At;
  }
  case HDM_DELETEITEM: {
    const int Index = static_cast<int>(static_cast<intptr_t>(W));
    if (Index < 0 || Index >= N)
      return FALSE;
    S->Columns.erase(S->Columns.begin() + Index);
    InvalidateRect(Header, nullptr, TRUE);
    return TRUE;
  }
  case HDM_GETITEM: {
    const int Index = static_cast<int>(static_cast<intptr_t>(W));
    if (Index < 0 || Index >= N || !L)
      return FALSE;
    fillItem(S->Columns[static_cast<size_t>(Index)], *reinterpret_cast<HDITEM *>(L));
    return TRUE;
  }
  case HDM_SETITEM: {
    const int Index = static_cast<int>(static_cast<intptr_t>(W));
    if (Index < 0 || Index >= N || !L)
      return FALSE;
    // The parent is asked through changeItem here too, and FALSE also means that it refused.
    return changeItem(Header, *S, Index, *reinterpret_cast<const HDITEM *>(L)) ? TRUE : FALSE;
  }
  case HDM_LAYOUT: {
    auto *Layout = reinterpret_cast<HDLAYOUT *>(L);
    if (!Layout || !Layout->prc || !Layout->pwpos)
      return FALSE;
    RECT &Area = *Layout->prc;
    // The header is 7 pixels taller than its text. With text 13 high and an area starting at 0,
    // the header gets 20 and the area left to the caller starts at 20. A hidden header takes no
    // height.
    const int Height = (styleOf(Header) & HDS_HIDDEN) ? 0 : textHeight(Header, *S) + 7;
    *Layout->pwpos = WINDOWPOS{Header, nullptr, Area.left, Area.top,
                               Area.right - Area.left, Height, SWP_NOZORDER};
    Area.top += Height;
    return TRUE;
  }
  case HDM_HITTEST: {
    auto *Hit = reinterpret_cast<HDHITTESTINFO *>(L);
    if (!Hit)
      return -1;
    *Hit = hitTest(Header, *S, Hit->pt);
    return Hit->iItem;
  }
  case HDM_GETITEMRECT: {
    const int Index = static_cast<int>(static_cast<intptr_t>(W));
    if (Index < 0 || Index >= N || !L)
      return FALSE;
    *reinterpret_cast<RECT *>(L) = itemRect(Header, *S, Index);
    return TRUE;
  }
  case HDM_SETIMAGELIST: {
    // The previous list goes back to the caller and is not destroyed.
    HIMAGELIST Old = std::exchange(S->Images, reinterpret_cast<HIMAGELIST>(L));
    InvalidateRect(Header, nullptr, TRUE);
    return reinterpret_cast<LRESULT>(Old);
  }
  case HDM_GETIMAGELIST:
    return reinterpret_cast<LRESULT>(S->Images);
  case HDM_ORDERTOINDEX:
    return static_cast<LRESULT>(W); // columns keep their order
  case WM_SETFONT:
    S->Font = reinterpret_cast<HFONT>(W);
    if (L)
      InvalidateRect(Header, nullptr, TRUE);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(S->Font);
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
  case WM_LBUTTONUP:
  case WM_MOUSEMOVE:
    return mouse(Header, *S, Message, W, L);
  case WM_CAPTURECHANGED:
    // L names the window gaining the capture. When it is the header itself, the drag or press goes
    // on.
    if (reinterpret_cast<HWND>(L) != Header) {
      if (S->Tracking >= 0) {
        // Lost to another window: the drag ends where it began.
        endTrack(Header, *S, 0, true);
      }
      if (S->Pressed >= 0) {
        // The button comes up again and no click is sent.
        S->Pressed = -1;
        InvalidateRect(Header, nullptr, FALSE);
      }
    }
    return 0;
  case WM_KEYDOWN:
    // Escape during a drag puts the first width back.
    if (W == VK_ESCAPE && S->Tracking >= 0)
      endTrack(Header, *S, 0, true);
    return 0;
  case WM_SETCURSOR: {
    // The message does not carry client coordinates, so the pointer is read from the screen and
    // converted.
    POINT P;
    GetCursorPos(&P);
    ScreenToClient(Header, &P);
    if (hitTest(Header, *S, P).flags & HHT_ONDIVIDER) {
      SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
      // TRUE stops further handling, which could otherwise replace the sizing cursor.
      return TRUE;
    }
    return DefWindowProc(Header, Message, W, L);
  }
  case WM_ERASEBKGND:
    // paint covers the full width, including the part right of the last item, so erasing first
    // would just flicker.
    return 1;
  case WM_PAINT: {
    PAINTSTRUCT Paint;
    HDC Dc = BeginPaint(Header, &Paint);
    if (Dc)
      paint(Header, Dc, *S);
    // EndPaint is called even when no DC was obtained, so that BeginPaint is always matched.
    EndPaint(Header, &Paint);
    return 0;
  }
  default:
    return DefWindowProc(Header, Message, W, L);
  }
}

} // namespace tavisk::comctl
