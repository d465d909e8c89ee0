// Where the list view's items lie: rows under the header (report), columns
// filled top to bottom (list), rows of small icons, and a grid of large
// icons with their labels under them. Every position is computed from the
// index, so finding an item at a point costs the same for ten items as for
// ten thousand.
#include "platform/comctl/internal/list_view_state.h"

#include <algorithm>

namespace tavisk::comctl {

using tavisk::user::styleOf;

namespace {

// List and small-icon views without a set column width.
constexpr int DefaultCellWidth = 128;

// Rounds toward minus infinity, where plain division rounds toward zero: floorDiv(-1, 20) is -((1
// + 19) / 20), or -1, so a point just before the first cell does not count as in cell 0. B must be
// positive.
int floorDiv(int A, int B) { return A >= 0 ? A / B : -((-A + B - 1) / B); }

RECT unite(const RECT &A, const RECT &B) {
  return RECT{std::min(A.left, B.left), std::min(A.top, B.top), std::max(A.right, B.right),
              std::max(A.bottom, B.bottom)};
}

// The right and bottom edges are outside, so two cells that share an edge never both claim a
// point.
bool inside(const RECT &R, POINT P) {
  return P.x >= R.left && P.x < R.right && P.y >= R.top && P.y < R.bottom;
}

// A row cut off at the bottom does not count: 105 pixels at 20 a row give 5. The result is at
// least 1 because callers divide by it.
int rowsPerColumn(const Metrics &M) {
  return std::max(1, static_cast<int>(M.Client.bottom) / M.RowHeight);
}

// At least 1 for the same reason, even when a cell is wider than the client area.
int perRow(const Metrics &M, int CellWidth) {
  return std::max(1, static_cast<int>(M.Client.right) / std::max(1, CellWidth));
}

bool headerShown(HWND List) {
  return viewOf(List) == LVS_REPORT && !(styleOf(List) & LVS_NOCOLUMNHEADER);
}

// The top left corner of an item's cell, before scrolling.
POINT cellOrigin(HWND List, const Metrics &M, int Index) {
  switch (viewOf(List)) {
  case LVS_REPORT:
    return POINT{0, M.HeaderHeight + Index * M.RowHeight};
  case LVS_LIST: {
    const int Rows = rowsPerColumn(M);
    // With 5 rows, item 7 is in column 1, row 2. hitTest does this sum backwards, so the two must
    // change together.
    return POINT{(Index / Rows) * M.CellWidth, (Index % Rows) * M.RowHeight};
  }
  case LVS_SMALLICON: {
    const int Per = perRow(M, M.CellWidth);
    return POINT{(Index % Per) * M.CellWidth, (Index / Per) * M.RowHeight};
  }
  default: {
    const int Per = perRow(M, M.Spacing.cx);
    return POINT{(Index % Per) * static_cast<int>(M.Spacing.cx),
                 (Index / Per) * static_cast<int>(M.Spacing.cy)};
  }
  }
}

} // namespace

// Measures afresh at each call and keeps nothing. A result passed on to the other functions goes
// stale once the font, the image lists, the header or the window size changes.
Metrics metricsOf(HWND List, ListViewState &S) {
  Metrics M;
  GetClientRect(List, &M.Client);
  HDC Dc = GetDC(List);
  HGDIOBJ Old = S.Font ? SelectObject(Dc, S.Font) : nullptr;
  TEXTMETRIC Text{};
  GetTextMetrics(Dc, &Text);
  if (Old)
    SelectObject(Dc, Old);
  ReleaseDC(List, Dc);
  if (S.Small)
    ImageList_GetIconSize(S.Small, &M.SmallWidth, &M.SmallHeight);
  if (S.Normal)
    ImageList_GetIconSize(S.Normal, &M.IconWidth, &M.IconHeight);
  // Text of 13 and icons of 16 give max(17, 18), or 18. Text starts zeroed, so the height is at
  // least 4 even without metrics, and the divisions by it hold.
  M.RowHeight = std::max<int>(Text.tmHeight + 4, M.SmallHeight + 2);
  if (headerShown(List) && S.Header) {
    RECT H;
    GetWindowRect(S.Header, &H);
    M.HeaderHeight = H.bottom - H.top;
  }
  M.Spacing = S.IconSpacing;
  if (M.Spacing.cx <= 0)
    M.Spacing.cx = std::max(GetSystemMetrics(SM_CXICONSPACING), M.IconWidth + 8);
  if (M.Spacing.cy <= 0)
    M.Spacing.cy = M.IconHeight + 2 * Text.tmHeight + 12;
  M.CellWidth = S.ListColumnWidth > 0 ? S.ListColumnWidth : DefaultCellWidth;
  return M;
}

// The header control holds the widths, so they are asked for at each call; no header or no such
// column counts as width 0. Column is the header's item index.
int columnWidth(const ListViewState &S, int Column) {
  HDITEM Item{};
  Item.mask = HDI_WIDTH;
  if (!S.Header || !SendMessage(S.Header, HDM_GETITEM, static_cast<WPARAM>(Column),
                                reinterpret_cast<LPARAM>(&Item)))
    return 0;
  return Item.cxy;
}

int totalColumnWidth(const ListViewState &S) {
  int Total = 0;
  for (int C = 0; C < static_cast<int>(S.Columns.size()); ++C)
    Total += columnWidth(S, C);
  return Total;
}

// Gives client coordinates: the cell's place in the content less the scroll origin. Index is not
// checked here, and an unknown Part gives the bounds.
RECT itemPart(HWND List, ListViewState &S, const Metrics &M, int Index, int Part) {
  POINT At = cellOrigin(List, M, Index);
  At.x -= S.Origin.x;
  At.y -= S.Origin.y;
  const DWORD View = viewOf(List);
  RECT Icon, Label, Bounds;
  if (View == LVS_ICON) {
    Icon = RECT{At.x + (M.Spacing.cx - M.IconWidth) / 2, At.y + 2,
                At.x + (M.Spacing.cx - M.IconWidth) / 2 + M.IconWidth, At.y + 2 + M.IconHeight};
    Label = RECT{At.x + 2, Icon.bottom + 2, At.x + M.Spacing.cx - 2, At.y + M.Spacing.cy - 2};
    Bounds = unite(Icon, Label);
  } else {
    const int Width = View == LVS_REPORT ? (S.Columns.empty() ? 0 : columnWidth(S, 0))
                                         : M.CellWidth;
    Icon = RECT{At.x + 2, At.y, At.x + 2 + M.SmallWidth, At.y + M.RowHeight};
    // A column narrower than the icon would put the label's right edge before its left; the
    // maximum makes it empty instead.
    Label = RECT{Icon.right, At.y, std::max<int>(Icon.right, At.x + Width), At.y + M.RowHeight};
    Bounds = View == LVS_REPORT
                 ? RECT{At.x, At.y, At.x + totalColumnWidth(S), At.y + M.RowHeight}
                 : RECT{At.x, At.y, At.x + Width, At.y + M.RowHeight};
  }
  switch (Part) {
  case LVIR_ICON:
    return Icon;
  case LVIR_LABEL:
    return Label;
  case LVIR_SELECTBOUNDS:
    if (View == LVS_REPORT && (S.ExStyle & LVS_EX_FULLROWSELECT))
      return Bounds;
    return unite(Icon, Label);
  default:
    return Bounds;
  }
}

// Columns after the first start where the widths before them end: with 100, 60 and 40, column 2
// runs from 160 to 200, counted from the row's left edge, which already has the scrolling in it.
RECT subItemRect(HWND List, ListViewState &S, const Metrics &M, int Index, int Column, int Part) {
  const RECT Row = itemPart(List, S, M, Index, LVIR_BOUNDS);
  if (Column == 0 && Part == LVIR_BOUNDS)
    return Row; // column 0's bounds are the whole row
  if (Column == 0)
    return itemPart(List, S, M, Index, Part);
  int Left = Row.left;
  for (int C = 0; C < Column; ++C)
    Left += columnWidth(S, C);
  RECT R{Left, Row.top, Left + columnWidth(S, Column), Row.bottom};
  if (Part == LVIR_ICON)
    R.right = R.left; // sub-items show no image here
  return R;
}

// Turns the point into an index by arithmetic, then tests it against that one item's rectangles,
// since a cell also has gaps that belong to no part. iItem stays -1 on a miss.
LVHITTESTINFO hitTest(HWND List, ListViewState &S, POINT P, bool SubItems) {
  LVHITTESTINFO Hit{P, 0, -1, 0};
  const Metrics M = metricsOf(List, S);
  if (P.y < 0)
    Hit.flags |= LVHT_ABOVE;
  if (P.y >= M.Client.bottom)
    Hit.flags |= LVHT_BELOW;
  if (P.x < 0)
    Hit.flags |= LVHT_TOLEFT;
  if (P.x >= M.Client.right)
    Hit.flags |= LVHT_TORIGHT;
  if (Hit.flags)
    return Hit;
  Hit.flags = LVHT_NOWHERE;
  const DWORD View = viewOf(List);
  const int X = P.x + S.Origin.x, Y = P.y + S.Origin.y;
  int Index = -1;
  switch (View) {
  case LVS_REPORT:
    // Tests P.y, not Y, because the header stays put while rows scroll beneath it. With a header
    // of 20, rows of 18 and an origin of 36, a point at 30 gives (66 - 20) / 18, item 2.
    if (P.y >= M.HeaderHeight)
      Index = floorDiv(Y - M.HeaderHeight, M.RowHeight);
    break;
  case LVS_LIST: {
    const int Column = floorDiv(X, M.CellWidth), Row = floorDiv(Y, M.RowHeight);
    // The strip under the last whole row belongs to no item; without the row test, row 5 of a
    // 5-row column would name the first item of the next column.
    if (Column >= 0 && Row >= 0 && Row < rowsPerColumn(M))
      Index = Column * rowsPerColumn(M) + Row;
    break;
  }
  default: {
    const int CellW = View == LVS_SMALLICON ? M.CellWidth : static_cast<int>(M.Spacing.cx);
    const int CellH = View == LVS_SMALLICON ? M.RowHeight : static_cast<int>(M.Spacing.cy);
    const int Column = floorDiv(X, CellW), Row = floorDiv(Y, CellH);
    // Likewise the strip to the right of the last cell, which would otherwise name the first item
    // of the next row.
    if (Column >= 0 && Row >= 0 && Column < perRow(M, CellW))
      Index = Row * perRow(M, CellW) + Column;
    break;
  }
  }
  if (!validItem(S, Index))
    return Hit;
  const RECT Icon = itemPart(List, S, M, Index, LVIR_ICON);
  const RECT Label = itemPart(List, S, M, Index, LVIR_LABEL);
  const RECT Bounds = itemPart(List, S, M, Index, LVIR_BOUNDS);
  UINT Flags = 0;
  if (inside(Icon, P))
    Flags = LVHT_ONITEMICON;
  else if (inside(Label, P))
    Flags = LVHT_ONITEMLABEL;
  else if (inside(Bounds, P) && View == LVS_REPORT &&
           ((S.ExStyle & LVS_EX_FULLROWSELECT) || SubItems))
    Flags = LVHT_ONITEMLABEL; // another column of the row
  if (!Flags)
    return Hit;
  Hit.flags = Flags;
  Hit.iItem = Index;
  if (SubItems && View == LVS_REPORT) {
    int Left = Bounds.left;
    for (int C = 0; C < static_cast<int>(S.Columns.size()); ++C) {
      const int W = columnWidth(S, C);
      if (P.x >= Left && P.x < Left + W) {
        Hit.iSubItem = C;
        break;
      }
      Left += W;
    }
  }
  return Hit;
}

// Counts whole rows or columns: in report view 200 pixels less a header of 20, at 18 a row, give
// 10. The icon views answer with the number of items.
int countPerPage(HWND List, ListViewState &S, const Metrics &M) {
  switch (viewOf(List)) {
  case LVS_REPORT:
    return std::max(0, static_cast<int>(M.Client.bottom) - M.HeaderHeight) / M.RowHeight;
  case LVS_LIST:
    return rowsPerColumn(M) * std::max(1, static_cast<int>(M.Client.right) / M.CellWidth);
  default:
    return itemCount(S);
  }
}

int topIndex(HWND List, ListViewState &S, const Metrics &M) {
  switch (viewOf(List)) {
  case LVS_REPORT:
    return std::min(S.Origin.y / M.RowHeight, std::max(0, itemCount(S) - 1));
  case LVS_LIST:
    return std::min((S.Origin.x / M.CellWidth) * rowsPerColumn(M), std::max(0, itemCount(S) - 1));
  default:
    return 0;
  }
}

SIZE contentSize(HWND List, ListViewState &S, const Metrics &M) {
  const int N = itemCount(S);
  switch (viewOf(List)) {
  case LVS_REPORT:
    return SIZE{totalColumnWidth(S), M.HeaderHeight + N * M.RowHeight};
  case LVS_LIST: {
    const int Rows = rowsPerColumn(M);
    // Rounds up to whole columns: 12 items at 5 a column take 16 / 5, or 3. The height is the
    // client's, so list view has nothing to scroll vertically.
    return SIZE{((N + Rows - 1) / Rows) * M.CellWidth, M.Client.bottom};
  }
  case LVS_SMALLICON: {
    const int Per = perRow(M, M.CellWidth);
    return SIZE{Per * M.CellWidth, ((N + Per - 1) / Per) * M.RowHeight};
  }
  default: {
    const int Per = perRow(M, M.Spacing.cx);
    return SIZE{Per * M.Spacing.cx, ((N + Per - 1) / Per) * M.Spacing.cy};
  }
  }
}

namespace {

void clampOrigin(HWND List, ListViewState &S, const Metrics &M) {
  const SIZE Content = contentSize(List, S, M);
  const int MaxX = std::max(0, static_cast<int>(Content.cx - M.Client.right));
  int MaxY = std::max(0, static_cast<int>(Content.cy - M.Client.bottom));
  if (viewOf(List) == LVS_REPORT) {
    // Whole rows: the last row shows in full at the bottom.
    const int Rows = (MaxY + M.RowHeight - 1) / M.RowHeight;
    // With 20 rows of 18, a header of 20 and a client height of 210, MaxY goes from 170 up to 180,
    // and the last row then ends at 200.
    MaxY = Rows * M.RowHeight;
    S.Origin.y = (S.Origin.y / M.RowHeight) * M.RowHeight;
  }
  // Whole columns, except at the far end, which shows the last column in
  // full (so clamping an origin twice leaves it where it was).
  if (viewOf(List) == LVS_LIST)
    S.Origin.x = S.Origin.x >= MaxX ? MaxX : (S.Origin.x / M.CellWidth) * M.CellWidth;
  // Both maxima are at least 0, as std::clamp needs its bounds in order; content that has shrunk
  // pulls the origin back here.
  S.Origin.x = std::clamp(static_cast<int>(S.Origin.x), 0, MaxX);
  S.Origin.y = std::clamp(static_cast<int>(S.Origin.y), 0, MaxY);
  if (viewOf(List) == LVS_LIST)
    S.Origin.y = 0;
}

// Goes to the nearest step, halves away from zero: with a step of 18, 8 gives 0, 9 gives 18 and -9
// gives -18.
int roundToStep(int Pixels, int Step) {
  const int Half = Step / 2;
  return (Pixels >= 0 ? (Pixels + Half) / Step : -((-Pixels + Half) / Step)) * Step;
}

} // namespace

void scrollBy(HWND List, ListViewState &S, int Dx, int Dy) {
  const Metrics M = metricsOf(List, S);
  const POINT Before = S.Origin;
  if (viewOf(List) == LVS_REPORT)
    Dy = roundToStep(Dy, M.RowHeight);
  if (viewOf(List) == LVS_LIST)
    Dx = roundToStep(Dx, M.CellWidth);
  S.Origin.x += Dx;
  S.Origin.y += Dy;
  clampOrigin(List, S, M);
  // Compared after clamping, so a scroll against the end repaints nothing, and a call with 0, 0
  // serves syncScrollBars as a bare clamp.
  if (S.Origin.x != Before.x || S.Origin.y != Before.y) {
    layoutHeader(List, S);
    InvalidateRect(List, nullptr, TRUE);
  }
}

// Moves the view no further than it takes to show the item, in whole rows or columns where the
// view needs them. With Partial, an item cut off at the far edge is left alone.
void ensureVisible(HWND List, ListViewState &S, int Index, bool Partial) {
  if (!validItem(S, Index))
    return;
  const Metrics M = metricsOf(List, S);
  const RECT R = itemPart(List, S, M, Index, LVIR_BOUNDS);
  const int Top = M.HeaderHeight, Bottom = M.Client.bottom;
  int Dx = 0, Dy = 0;
  if (viewOf(List) == LVS_LIST) {
    // The move to the right is rounded up to whole columns but stops at the item's left edge: with
    // columns of 100 and a client width of 250, an item at 200 gives min(200, 149) / 100 * 100, or
    // 100.
    if (R.left < 0)
      Dx = R.left;
    else if (R.right > M.Client.right && !(Partial && R.left < M.Client.right))
      Dx = std::min<int>(R.left, R.right - M.Client.right + M.CellWidth - 1) / M.CellWidth *
           M.CellWidth;
  } else {
    if (R.top < Top)
      Dy = R.top - Top;
    else if (R.bottom > Bottom && !(Partial && R.top < Bottom))
      Dy = std::min<int>(R.top - Top, R.bottom - Bottom);
    // clampOrigin rounds the origin down to a whole row, which would undo part of a row; an
    // overlap of 8 with rows of 18 therefore moves 18.
    if (viewOf(List) == LVS_REPORT && Dy > 0)
      Dy = ((Dy + M.RowHeight - 1) / M.RowHeight) * M.RowHeight;
  }
  if (!Dx && !Dy)
    return;
  S.Origin.x += Dx;
  S.Origin.y += Dy;
  clampOrigin(List, S, M);
  layoutHeader(List, S);
  InvalidateRect(List, nullptr, TRUE);
}

int neighbour(HWND List, ListViewState &S, int Index, UINT Direction) {
  const Metrics M = metricsOf(List, S);
  const int N = itemCount(S);
  int To = -1;
  switch (viewOf(List)) {
  case LVS_REPORT:
    To = Direction == LVNI_ABOVE ? Index - 1 : Direction == LVNI_BELOW ? Index + 1 : -1;
    break;
  case LVS_LIST: {
    const int Rows = rowsPerColumn(M);
    // Above and below run on across columns: with 5 rows, the item above 5 is 4, at the foot of
    // the column before.
    To = Direction == LVNI_ABOVE   ? Index - 1
         : Direction == LVNI_BELOW ? Index + 1
         : Direction == LVNI_TOLEFT ? Index - Rows
                                    : Index + Rows;
    break;
  }
  default: {
    const int Per = perRow(M, viewOf(List) == LVS_SMALLICON ? M.CellWidth : M.Spacing.cx);
    // Left and right stop at the row's ends instead of wrapping: at 4 a row, items 3 and 4 are not
    // neighbours.
    if (Direction == LVNI_TOLEFT)
      To = Index % Per ? Index - 1 : -1;
    else if (Direction == LVNI_TORIGHT)
      To = (Index + 1) % Per ? Index + 1 : -1;
    else
      To = Direction == LVNI_ABOVE ? Index - Per : Index + Per;
    break;
  }
  }
  return To >= 0 && To < N ? To : -1;
}

std::pair<int, int> visibleRange(HWND List, ListViewState &S, const Metrics &M) {
  int First = 0, Count = itemCount(S);
  switch (viewOf(List)) {
  case LVS_REPORT:
    First = S.Origin.y / M.RowHeight;
    Count = std::max(0, static_cast<int>(M.Client.bottom) - M.HeaderHeight) / M.RowHeight + 2;
    break;
  case LVS_LIST:
    First = (S.Origin.x / M.CellWidth) * rowsPerColumn(M);
    Count = rowsPerColumn(M) * (static_cast<int>(M.Client.right) / M.CellWidth + 2);
    break;
  default: {
    const int CellW = viewOf(List) == LVS_SMALLICON ? M.CellWidth : static_cast<int>(M.Spacing.cx);
    const int CellH = viewOf(List) == LVS_SMALLICON ? M.RowHeight : static_cast<int>(M.Spacing.cy);
    First = (S.Origin.y / CellH) * perRow(M, CellW);
    // Two extra rows cover those cut off at the top and the bottom: 200 pixels at 70 give 4 rows,
    // and with an origin of 30 the fourth does show, from 180.
    Count = perRow(M, CellW) * (static_cast<int>(M.Client.bottom) / CellH + 2);
    break;
  }
  }
  First = std::clamp(First, 0, itemCount(S));
  return {First, std::min(itemCount(S), First + Count)};
}

void layoutHeader(HWND List, ListViewState &S) {
  if (!S.Header)
    return;
  if (!headerShown(List)) {
    ShowWindow(S.Header, SW_HIDE);
    return;
  }
  RECT Client;
  GetClientRect(List, &Client);
  WINDOWPOS Place{};
  HDLAYOUT Layout{&Client, &Place};
  // The header writes its place into Place and does not move itself. The move below widens it by
  // what it shifts left: at 300 wide and an origin of 50 it runs from -50 to 300, so no gap opens
  // at the right.
  SendMessage(S.Header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&Layout));
  // The header scrolls sideways with the rows.
  SetWindowPos(S.Header, nullptr, Place.x - S.Origin.x, Place.y, Place.cx + S.Origin.x, Place.cy,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

} // namespace tavisk::comctl
