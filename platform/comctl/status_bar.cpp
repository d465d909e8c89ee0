// "msctls_statusbar32". Unless told otherwise (CCS_NOPARENTALIGN,
// CCS_NORESIZE) it lies along the bottom of its parent across the whole
// width, and takes that place again whenever it is sent WM_SIZE, as parents
// do from their own WM_SIZE.
#include "platform/comctl/internal/bar_support.h"

#include <string>
#include <vector>

namespace tavisk::comctl {

namespace {

// Keeps a per-window StatusState, reached through states() and dropped at WM_NCDESTROY, and draws
// a bar of text parts from it. The messages that set text, parts or simple mode change that state
// and invalidate the window, and the next WM_PAINT redraws the whole bar. Painting and SB_GETRECT
// both take a part's box from partRect, so they agree on the layout. WM_SIZE leads to place, which
// works out the position and height itself and has to ignore the WM_SIZE caused by its own move.
constexpr int MaxParts = 256;
constexpr int BorderV = 2, BorderBetween = 2; // SB_GETBORDERS: none at the sides
constexpr int GripSize = 14;

struct Part {
  int Right = -1; // client x of its right edge; -1: to the end
  std::string Text;
  UINT Flags = 0; // SBT_*
};

struct StatusState {
  std::vector<Part> Parts{Part{}};
  Part Simple;
  bool SimpleMode = false;
  // Compared with the text height before the borders are added, so the bar ends up taller than
  // this value.
  int MinHeight = 0;
  HFONT Font = nullptr;
  bool Placing = false; // moving itself: the WM_SIZE that follows is its own
};

ControlStates<StatusState> &states() {
  static auto *S = new ControlStates<StatusState>; // never destroyed
  return *S;
}

int textHeight(HWND W, const StatusState &S) {
  HDC Dc = GetDC(W);
  HGDIOBJ Old = SelectObject(Dc, controlFont(S.Font));
  TEXTMETRIC Metrics{};
  GetTextMetrics(Dc, &Metrics);
  SelectObject(Dc, Old);
  ReleaseDC(W, Dc);
  return Metrics.tmHeight;
}

// With a text height of 13 and no minimum this gives 16 + 4 + 2 = 22; a minimum of 30 gives 36.
int barHeight(HWND W, const StatusState &S) {
  return std::max(S.MinHeight, textHeight(W, S) + 3) + 2 * BorderV + 2;
}

// Takes its place along the bottom of the parent.
void place(HWND W) {
  const DWORD Style = styleOf(W);
  HWND Parent = GetParent(W);
  auto S = states().get(W);
  // MoveWindow below sends WM_SIZE back into this function before it returns; the flag ends that
  // recursion.
  if (!Parent || S->Placing)
    return;
  RECT Area{};
  GetClientRect(Parent, &Area);
  RECT Now{};
  GetWindowRect(W, &Now);
  // The window rectangle comes in screen coordinates. Mapping its two corners makes it comparable
  // with Area and usable for MoveWindow, which expects parent client coordinates for a child.
  MapWindowPoints(nullptr, Parent, reinterpret_cast<POINT *>(&Now), 2);
  const int Height = (Style & CCS_NORESIZE) ? Now.bottom - Now.top : barHeight(W, *S);
  int X = Area.left, Width = Area.right - Area.left, Y = Area.bottom - Height;
  if (Style & CCS_NOPARENTALIGN) {
    X = Now.left;
    Y = Now.top;
  }
  if (Style & CCS_NORESIZE)
    Width = Now.right - Now.left;
  // CCS_BOTTOM contains the CCS_TOP bit, so testing that bit alone would send bottom bars to the
  // top as well.
  if ((Style & CCS_TOP) == CCS_TOP && (Style & CCS_BOTTOM) != CCS_BOTTOM && !(Style & CCS_NOPARENTALIGN))
    Y = Area.top;
  // A parent may pass on WM_SIZE when nothing has changed for the bar; it is then neither moved
  // nor repainted from here.
  if (X == Now.left && Y == Now.top && Width == Now.right - Now.left && Height == Now.bottom - Now.top)
    return;
  S->Placing = true;
  MoveWindow(W, X, Y, Width, Height, TRUE);
  S->Placing = false;
}

// The grip appears only while dragging it could resize the parent: the parent needs a sizing frame
// and must not be maximized.
bool hasGrip(HWND W) {
  HWND Parent = GetParent(W);
  return (styleOf(W) & SBARS_SIZEGRIP) && Parent && (styleOf(Parent) & WS_THICKFRAME) && !IsZoomed(Parent);
}

// Index must be SB_SIMPLEID or a valid part unless simple mode is on, when it is ignored. For
// right edges {120, -1} in a client 300 wide, part 0 spans 0 to 120 and part 1 spans 122 to 300,
// or to 286 when the grip takes its 14 pixels. An explicit right edge is not shortened for the
// grip.
RECT partRect(HWND W, const StatusState &S, int Index) {
  RECT C = clientRect(W);
  RECT R{C.left, C.top + BorderV, C.right, C.bottom - BorderV};
  if (S.SimpleMode || Index == SB_SIMPLEID)
    return R;
  R.left = Index > 0 ? S.Parts[Index - 1].Right + BorderBetween : 0;
  const int Right = S.Parts[Index].Right;
  R.right = Right < 0 ? C.right - (hasGrip(W) ? GripSize : 0) : Right;
  return R;
}

// The low byte of Which is the index and the next byte holds SBT_ flags, so 0x1001 means part 1,
// owner-drawn. 0xFF reaches the simple text even outside simple mode. The result points into the
// vector and does not survive a resize by SB_SETPARTS.
Part *partOf(StatusState &S, WPARAM Which) {
  const int Index = static_cast<int>(Which & 0xFF);
  if (Index == SB_SIMPLEID)
    return &S.Simple;
  return Index < static_cast<int>(S.Parts.size()) ? &S.Parts[Index] : nullptr;
}

void paintPart(HWND W, HDC Dc, const Part &P, RECT Box, UINT Id) {
  // BF_ADJUST shrinks Box to the inside of the edge, so owner drawing and text below both stay
  // clear of the border.
  if (!(P.Flags & SBT_NOBORDERS))
    DrawEdge(Dc, &Box, (P.Flags & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  if (P.Flags & SBT_OWNERDRAW) {
    DRAWITEMSTRUCT Item{};
    Item.CtlID = Id;
    Item.itemID = 0;
    Item.hwndItem = W;
    Item.hDC = Dc;
    Item.rcItem = Box;
    Item.itemData = reinterpret_cast<ULONG_PTR>(P.Text.c_str());
    SendMessage(GetParent(W), WM_DRAWITEM, Id, reinterpret_cast<LPARAM>(&Item));
    return;
  }
  RECT Text = Box;
  InflateRect(&Text, -2, 0);
  // Tabs split a part's text into left, centred and right-aligned pieces.
  const UINT Align[] = {DT_LEFT, DT_CENTER, DT_RIGHT};
  size_t Start = 0;
  // "a\tb\tc" gives one piece per alignment, and a third piece keeps any further tabs. "\tMid"
  // draws an empty left piece, then "Mid" centred. Once a piece reaches the end of the text, Start
  // becomes size + 1 and the loop stops.
  for (int Piece = 0; Piece < 3 && Start <= P.Text.size(); ++Piece) {
    size_t End = (P.Flags & SBT_NOTABPARSING) ? std::string::npos : P.Text.find('\t', Start);
    if (Piece == 2 || End == std::string::npos)
      End = P.Text.size();
    DrawText(Dc, P.Text.c_str() + Start, static_cast<int>(End - Start), &Text,
             Align[Piece] | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    Start = End + 1;
  }
}

void paint(HWND W, HDC Dc) {
  auto S = states().get(W);
  RECT C = clientRect(W);
  FillRect(Dc, &C, GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ Old = SelectObject(Dc, controlFont(S->Font));
  SetBkMode(Dc, TRANSPARENT);
  SetTextColor(Dc, GetSysColor(COLOR_BTNTEXT));
  const UINT Id = static_cast<UINT>(GetDlgCtrlID(W));
  if (S->SimpleMode) {
    paintPart(W, Dc, S->Simple, partRect(W, *S, SB_SIMPLEID), Id);
  } else {
    for (size_t I = 0; I < S->Parts.size(); ++I)
      paintPart(W, Dc, S->Parts[I], partRect(W, *S, static_cast<int>(I)), Id);
  }
  if (hasGrip(W)) {
    // Three diagonal ridges in the corner.
    for (int K = 0; K < 3; ++K) {
      // The ridges hold 3, 7 and 11 dots, rising from lower left to upper right, with each third
      // dot light. The longest starts 12 pixels from the right edge, inside GripSize.
      const int Offset = 4 + K * 4;
      for (int D = 0; D < Offset - 1; ++D) {
        RECT Dot{C.right - Offset + D, C.bottom - 2 - D, C.right - Offset + D + 1, C.bottom - 1 - D};
        FillRect(Dc, &Dot, GetSysColorBrush(D % 3 == 2 ? COLOR_3DHILIGHT : COLOR_3DSHADOW));
      }
    }
  }
  SelectObject(Dc, Old);
}

// Length in the low word, flags in the high word: nine characters with SBT_OWNERDRAW give
// 0x10000009.
LRESULT textAnswer(const Part &P) {
  return MAKELONG(static_cast<WORD>(P.Text.size()), static_cast<WORD>(P.Flags));
}

} // namespace

LRESULT CALLBACK statusBarProc(HWND W, UINT Message, WPARAM Wp, LPARAM L) {
  switch (Message) {
  case WM_CREATE: {
    const auto *Create = reinterpret_cast<const CREATESTRUCT *>(L);
    auto S = states().get(W);
    // The name can be a resource ordinal instead of a string pointer, and must not be read as text
    // then.
    if (Create->lpszName && !IS_INTRESOURCE(Create->lpszName))
      S->Parts[0].Text = Create->lpszName;
    return 0;
  }
  case WM_NCDESTROY:
    states().drop(W);
    return DefWindowProc(W, Message, Wp, L);
  case WM_SIZE:
    place(W);
    InvalidateRect(W, nullptr, FALSE);
    return 0;
  case WM_NCHITTEST:
    if (hasGrip(W)) {
      // The coordinates are taken as signed, since screen positions left of or above the primary
      // monitor are negative.
      POINT P{GET_X_LPARAM(L), GET_Y_LPARAM(L)};
      ScreenToClient(W, &P);
      const RECT C = clientRect(W);
      if (P.x >= C.right - GripSize && P.y >= C.bottom - GripSize)
        return HTBOTTOMRIGHT;
    }
    return DefWindowProc(W, Message, Wp, L);
  case SB_SETTEXTA: {
    auto S = states().get(W);
    Part *P = partOf(*S, Wp);
    if (!P)
      return FALSE;
    P->Text = L ? reinterpret_cast<const char *>(L) : "";
    // Flags are replaced along with the text, so setting a text without SBT_OWNERDRAW ends owner
    // drawing for that part.
    P->Flags = static_cast<UINT>(Wp & 0xFF00);
    InvalidateRect(W, nullptr, FALSE);
    return TRUE;
  }
  case SB_GETTEXTA: {
    auto S = states().get(W);
    const Part *P = partOf(*S, Wp);
    if (!P)
      return 0;
    // The message carries no buffer size: the caller needs room for the length from
    // SB_GETTEXTLENGTHA plus the terminator.
    if (L)
      std::copy_n(P->Text.c_str(), P->Text.size() + 1, reinterpret_cast<char *>(L));
    return textAnswer(*P);
  }
  case SB_GETTEXTLENGTHA: {
    auto S = states().get(W);
    const Part *P = partOf(*S, Wp);
    return P ? textAnswer(*P) : 0;
  }
  case WM_SETTEXT:
    // A wParam of 0 means part 0 with no flags, so WM_SETTEXT also resets that part's border and
    // drawing style.
    return SendMessage(W, SB_SETTEXTA, 0, L);
  case WM_GETTEXTLENGTH:
    return static_cast<LRESULT>(states().get(W)->Parts[0].Text.size());
  case WM_GETTEXT:
    return copyText(states().get(W)->Parts[0].Text, Wp, L);
  case SB_SETPARTS: {
    if (!Wp || Wp > MaxParts || !L)
      return FALSE;
    const auto *Rights = reinterpret_cast<const int *>(L);
    auto S = states().get(W);
    // Parts that remain keep their text and flags, added ones start empty, and those cut off lose
    // their text.
    S->Parts.resize(Wp);
    for (size_t I = 0; I < Wp; ++I)
      S->Parts[I].Right = Rights[I];
    InvalidateRect(W, nullptr, FALSE);
    return TRUE;
  }
  case SB_GETPARTS: {
    auto S = states().get(W);
    if (L) {
      auto *Rights = reinterpret_cast<int *>(L);
      for (size_t I = 0; I < std::min<size_t>(Wp, S->Parts.size()); ++I)
        Rights[I] = S->Parts[I].Right;
    }
    // The answer is the full number of parts, even if Wp let fewer edges be copied.
    return static_cast<LRESULT>(S->Parts.size());
  }
  case SB_GETBORDERS:
    if (auto *Borders = reinterpret_cast<int *>(L)) {
      Borders[0] = 0;
      Borders[1] = BorderV;
      Borders[2] = BorderBetween;
      return TRUE;
    }
    return FALSE;
  case SB_GETRECT: {
    auto S = states().get(W);
    const int Index = static_cast<int>(Wp);
    if (!L || Index < 0 || (Index >= static_cast<int>(S->Parts.size()) && Index != SB_SIMPLEID))
      return FALSE;
    *reinterpret_cast<RECT *>(L) = partRect(W, *S, Index);
    return TRUE;
  }
  case SB_SETMINHEIGHT:
    // Only stored here; the height changes when place next runs, on WM_SIZE.
    states().get(W)->MinHeight = static_cast<int>(Wp);
    return 0;
  case SB_SIMPLE: {
    auto S = states().get(W);
    // The parts are left alone, so their texts return when simple mode is switched off.
    S->SimpleMode = Wp != 0;
    InvalidateRect(W, nullptr, FALSE);
    return 0;
  }
  case SB_ISSIMPLE:
    return states().get(W)->SimpleMode ? TRUE : FALSE;
  case WM_SETFONT:
  case WM_GETFONT:
    return fontMessage(W, Message, Wp, L, states().get(W)->Font);
  case WM_ERASEBKGND:
    // paint fills the whole client area, so a separate erase would only add flicker.
    return 1;
  case WM_PAINT:
    return paintWhole(W, paint);
  default:
    return DefWindowProc(W, Message, Wp, L);
  }
}

} // namespace tavisk::comctl

HWND CreateStatusWindow(LONG Style, LPCSTR Text, HWND Parent, UINT Id) {
  // A zero size will do, because place derives the real rectangle from the parent unless the style
  // forbids it.
  return CreateWindowEx(0, STATUSCLASSNAME, Text, static_cast<DWORD>(Style), 0, 0, 0, 0, Parent,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(Id)), nullptr, nullptr);
}
