// Painting the list view in the classic look, with the parent's custom draw
// asked at each stage it subscribed to: the whole control, each item, and
// in report view each sub-item.
#include "platform/comctl/internal/list_view_state.h"

#include <algorithm>

namespace tavisk::comctl {

using tavisk::user::styleOf;

namespace {

// CLR_NONE passes through, and fill then paints nothing.
COLORREF resolve(COLORREF C, int System) { return C == CLR_DEFAULT ? GetSysColor(System) : C; }

struct ItemLook {
  bool Highlighted = false;
  COLORREF Text = 0;
  COLORREF TextBack = CLR_NONE; // CLR_NONE: the list's background shows
};

// A drop target is highlighted with or without the focus. A selected item has the highlight
// colours while the list has the focus, a grey back with its own text colour when
// LVS_SHOWSELALWAYS is set, and otherwise looks unselected.
ItemLook lookOf(HWND List, const ListViewState &S, UINT State) {
  ItemLook L;
  L.Text = resolve(S.TextColour, COLOR_WINDOWTEXT);
  L.TextBack = S.TextBackground == CLR_DEFAULT ? CLR_NONE : S.TextBackground;
  const bool Shown = S.HasFocus || (styleOf(List) & LVS_SHOWSELALWAYS);
  if ((State & LVIS_DROPHILITED) || ((State & LVIS_SELECTED) && S.HasFocus)) {
    L.Highlighted = true;
    L.Text = GetSysColor(COLOR_HIGHLIGHTTEXT);
    L.TextBack = GetSysColor(COLOR_HIGHLIGHT);
  } else if ((State & LVIS_SELECTED) && Shown) {
    L.Highlighted = true;
    L.TextBack = GetSysColor(COLOR_BTNFACE);
  }
  return L;
}

// Carries the window and the DC of one painting pass, and owns neither.
class CustomDraw {
public:
  CustomDraw(HWND List, HDC Dc) : List(List), Dc(Dc) {}
  // The colours go out in the notification and come back into Look, which is how the parent
  // recolours an item; the returned flags tell the caller what to skip and which later stages to
  // send.
  LRESULT send(DWORD Stage, const RECT &R, int Index, int SubItem, UINT State, LPARAM Param,
               ItemLook &Look) {
    NMLVCUSTOMDRAW N{};
    N.nmcd.dwDrawStage = Stage;
    N.nmcd.hdc = Dc;
    N.nmcd.rc = R;
    N.nmcd.dwItemSpec = static_cast<DWORD_PTR>(Index);
    N.nmcd.uItemState = ((State & LVIS_SELECTED) ? CDIS_SELECTED : 0) |
                        ((State & LVIS_FOCUSED) ? CDIS_FOCUS : 0);
    N.nmcd.lItemlParam = Param;
    N.clrText = Look.Text;
    // CLR_NONE goes out as CLR_DEFAULT, and CLR_DEFAULT coming back changes nothing, so a parent
    // that leaves the colour alone keeps the see-through background.
    N.clrTextBk = Look.TextBack == CLR_NONE ? CLR_DEFAULT : Look.TextBack;
    N.iSubItem = SubItem;
    const LRESULT R0 = sendNotify(List, N.nmcd.hdr, NM_CUSTOMDRAW);
    // The CDDS_ITEM bit is set in the sub-item stages too; colours set at the whole control's
    // stages are not taken over.
    if (Stage & CDDS_ITEM) {
      Look.Text = N.clrText;
      if (N.clrTextBk != CLR_DEFAULT)
        Look.TextBack = N.clrTextBk;
    }
    return R0;
  }

private:
  HWND List;
  HDC Dc;
};

void fill(HDC Dc, const RECT &R, COLORREF C) {
  if (C == CLR_NONE || R.right <= R.left)
    return;
  HBRUSH B = CreateSolidBrush(C);
  FillRect(Dc, &R, B);
  DeleteObject(B);
}

UINT alignOf(int Format) {
  switch (Format & LVCFMT_JUSTIFYMASK) {
  case LVCFMT_RIGHT:
    return DT_RIGHT;
  case LVCFMT_CENTER:
    return DT_CENTER;
  default:
    return DT_LEFT;
  }
}

void drawImage(HWND List, ListViewState &S, HDC Dc, HIMAGELIST Images, int Index, const RECT &At,
               UINT State, const ItemLook &Look) {
  // Tested before itemImage, so the parent is not asked for an image that cannot be drawn.
  if (!Images)
    return;
  const int Image = itemImage(List, S, Index);
  if (Image < 0)
    return;
  int W = 0, H = 0;
  ImageList_GetIconSize(Images, &W, &H);
  UINT Style = ILD_TRANSPARENT;
  COLORREF Tint = CLR_DEFAULT;
  // Selection comes before the cut look, but a selected item without the focus can still be
  // ghosted.
  if (Look.Highlighted && S.HasFocus)
    Style |= ILD_SELECTED;
  else if (State & LVIS_CUT) {
    Style |= ILD_SELECTED; // ghosted toward the background
    Tint = resolve(S.Background, COLOR_WINDOW);
  }
  const int Y = At.top + (At.bottom - At.top - H) / 2;
  ImageList_DrawEx(Images, Image, Dc, At.left, Y, 0, 0, CLR_NONE, Tint, Style);
}

// DT_NOPREFIX shows an ampersand as it is instead of underlining the next letter.
void drawText(HDC Dc, const std::string &Text, RECT R, UINT Format, COLORREF Colour) {
  SetTextColor(Dc, Colour);
  DrawText(Dc, Text.c_str(), static_cast<int>(Text.size()), &R,
           Format | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void paintReportItem(HWND List, HDC Dc, ListViewState &S, const Metrics &M, int Index,
                     CustomDraw &Custom, bool ItemDraw) {
  const ListItem &It = S.Items[static_cast<size_t>(Index)];
  // State and Param are copied first, since the item may be gone after the notification.
  const UINT State = It.State;
  const LPARAM Param = It.Param;
  const RECT Row = itemPart(List, S, M, Index, LVIR_BOUNDS);
  ItemLook Look = lookOf(List, S, State);
  LRESULT ItemResult = CDRF_DODEFAULT;
  if (ItemDraw)
    ItemResult = Custom.send(CDDS_ITEMPREPAINT, Row, Index, 0, State, Param, Look);
  if (ItemResult & CDRF_SKIPDEFAULT)
    return;
  if (!validItem(S, Index))
    return; // the parent emptied the list while painting
  const bool FullRow = S.ExStyle & LVS_EX_FULLROWSELECT;
  for (int C = 0; C < static_cast<int>(S.Columns.size()); ++C) {
    const int SubItem = S.Columns[static_cast<size_t>(C)].SubItem;
    RECT Cell = subItemRect(List, S, M, Index, C, LVIR_LABEL);
    if (C == 0) {
      Cell = Row; // the label's column, image included
      Cell.right = Cell.left + columnWidth(S, 0);
    }
    // Columns wholly off either side cost no notification and no text.
    if (Cell.left >= M.Client.right || Cell.right <= 0)
      continue;
    // A copy for each cell, so colours the parent sets for one sub-item do not carry over to the
    // next.
    ItemLook CellLook = Look;
    if (!FullRow && C > 0 && Look.Highlighted)
      CellLook = lookOf(List, S, 0); // only the label shows the selection
    if (ItemResult & CDRF_NOTIFYSUBITEMDRAW) {
      if (Custom.send(CDDS_ITEMPREPAINT | CDDS_SUBITEM, Cell, Index, SubItem, State, Param,
                      CellLook) &
          CDRF_SKIPDEFAULT)
        continue;
      if (!validItem(S, Index))
        return;
    }
    // Clips long text and wide images to the column; RestoreDC below takes the clip away before
    // the next one.
    const int Saved = SaveDC(Dc);
    IntersectClipRect(Dc, Cell.left, Cell.top, Cell.right, Cell.bottom);
    RECT Text = Cell;
    if (C == 0) {
      const RECT Icon = itemPart(List, S, M, Index, LVIR_ICON);
      // Without full-row selection the highlight begins after the icon.
      RECT Back = FullRow ? Cell : itemPart(List, S, M, Index, LVIR_LABEL);
      fill(Dc, Back, CellLook.TextBack);
      drawImage(List, S, Dc, S.Small, Index, Icon, State, Look);
      Text.left = Icon.right;
    } else {
      fill(Dc, Cell, CellLook.TextBack);
    }
    Text.left += 4;
    Text.right -= 4;
    drawText(Dc, cellText(List, S, Index, SubItem), Text,
             alignOf(S.Columns[static_cast<size_t>(C)].Format) | DT_SINGLELINE | DT_VCENTER,
             CellLook.Text);
    RestoreDC(Dc, Saved);
  }
  // Drawn after the cells, whose backgrounds would cover it.
  if (S.HasFocus && S.Focus == Index) {
    const RECT Focus = FullRow ? Row : itemPart(List, S, M, Index, LVIR_LABEL);
    DrawFocusRect(Dc, &Focus);
  }
  if (ItemResult & CDRF_NOTIFYPOSTPAINT)
    Custom.send(CDDS_ITEMPOSTPAINT, Row, Index, 0, State, Param, Look);
}

void paintIconItem(HWND List, HDC Dc, ListViewState &S, const Metrics &M, int Index,
                   CustomDraw &Custom, bool ItemDraw) {
  const UINT State = S.Items[static_cast<size_t>(Index)].State;
  const LPARAM Param = S.Items[static_cast<size_t>(Index)].Param;
  const RECT Bounds = itemPart(List, S, M, Index, LVIR_BOUNDS);
  ItemLook Look = lookOf(List, S, State);
  LRESULT ItemResult = CDRF_DODEFAULT;
  if (ItemDraw)
    ItemResult = Custom.send(CDDS_ITEMPREPAINT, Bounds, Index, 0, State, Param, Look);
  if ((ItemResult & CDRF_SKIPDEFAULT) || !validItem(S, Index))
    return;
  const bool Large = viewOf(List) == LVS_ICON;
  const RECT Icon = itemPart(List, S, M, Index, LVIR_ICON);
  drawImage(List, S, Dc, Large ? S.Normal : S.Small, Index, Icon, State, Look);
  const std::string Text = cellText(List, S, Index, 0);
  RECT Label = itemPart(List, S, M, Index, LVIR_LABEL);
  // The highlight covers the text, not the whole cell.
  RECT Extent = Label;
  const UINT Format = Large ? DT_CENTER | DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER;
  // DT_CALCRECT measures without drawing and sets Extent, using the font paintList selected. For
  // large icons the text wraps within the label's width, so Extent may grow downward.
  DrawText(Dc, Text.c_str(), static_cast<int>(Text.size()), &Extent,
           Format | DT_NOPREFIX | DT_CALCRECT);
  // Four pixels of margin, but no wider than the label.
  const int TextW = std::min<int>(Extent.right - Extent.left + 4, Label.right - Label.left);
  RECT Back = Label;
  if (Large) {
    // Centres the highlight: a label 71 wide with TextW 41 leaves 15 on the left.
    Back.left = Label.left + (Label.right - Label.left - TextW) / 2;
    Back.bottom = std::min<int>(Label.bottom, Label.top + (Extent.bottom - Extent.top) + 2);
  }
  Back.right = Back.left + TextW;
  fill(Dc, Back, Look.TextBack);
  RECT TextAt = Label;
  if (!Large)
    TextAt.left += 2;
  drawText(Dc, Text, TextAt, Format, Look.Text);
  if (S.HasFocus && S.Focus == Index)
    DrawFocusRect(Dc, &Back);
  if (ItemResult & CDRF_NOTIFYPOSTPAINT)
    Custom.send(CDDS_ITEMPOSTPAINT, Bounds, Index, 0, State, Param, Look);
}

// Drawn over the items. The lines run on below the last row to the bottom of the client area.
void paintGrid(HWND List, HDC Dc, ListViewState &S, const Metrics &M) {
  HPEN Pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
  HGDIOBJ Old = SelectObject(Dc, Pen);
  int X = -S.Origin.x;
  for (int C = 0; C < static_cast<int>(S.Columns.size()); ++C) {
    X += columnWidth(S, C);
    // X is the first pixel after the column, so X - 1 is its last.
    MoveToEx(Dc, X - 1, M.HeaderHeight, nullptr);
    LineTo(Dc, X - 1, M.Client.bottom);
  }
  const int Right = X;
  // Starts at the last pixel of the first row showing: a header of 20, rows of 18 and an origin of
  // 36 give 20 - 0 + 17, or 37.
  for (int Y = M.HeaderHeight - S.Origin.y % M.RowHeight + M.RowHeight - 1; Y < M.Client.bottom;
       Y += M.RowHeight) {
    MoveToEx(Dc, -S.Origin.x, Y, nullptr);
    LineTo(Dc, Right, Y);
  }
  // A pen must be out of the DC before it is deleted.
  SelectObject(Dc, Old);
  DeleteObject(Pen);
  (void)List;
}

} // namespace

// The background and the font are set before the parent's first stage, so a parent that skips the
// default drawing still finds both in place.
void paintList(HWND List, HDC Dc, ListViewState &S) {
  const Metrics M = metricsOf(List, S);
  const RECT Area{0, M.HeaderHeight, M.Client.right, M.Client.bottom};
  fill(Dc, Area, resolve(S.Background, COLOR_WINDOW));
  HGDIOBJ OldFont = S.Font ? SelectObject(Dc, S.Font) : nullptr;
  SetBkMode(Dc, TRANSPARENT);
  CustomDraw Custom(List, Dc);
  ItemLook Plain = lookOf(List, S, 0);
  const LRESULT Whole = Custom.send(CDDS_PREPAINT, M.Client, 0, 0, 0, 0, Plain);
  if (!(Whole & CDRF_SKIPDEFAULT)) {
    const int Saved = SaveDC(Dc);
    // Items and grid lines are kept below the header; the post-paint stage runs after this clip is
    // gone.
    IntersectClipRect(Dc, Area.left, Area.top, Area.right, Area.bottom);
    const bool ItemDraw = Whole & CDRF_NOTIFYITEMDRAW;
    auto [First, Last] = visibleRange(List, S, M);
    // The count is read again at each step because a custom draw or text request lets the parent
    // remove items.
    for (int I = First; I < Last && I < itemCount(S); ++I) {
      if (viewOf(List) == LVS_REPORT)
        paintReportItem(List, Dc, S, M, I, Custom, ItemDraw);
      else
        paintIconItem(List, Dc, S, M, I, Custom, ItemDraw);
    }
    if (viewOf(List) == LVS_REPORT && (S.ExStyle & LVS_EX_GRIDLINES))
      paintGrid(List, Dc, S, M);
    RestoreDC(Dc, Saved);
  }
  // Sent even when the default drawing was skipped, if the parent asked for it.
  if (Whole & CDRF_NOTIFYPOSTPAINT)
    Custom.send(CDDS_POSTPAINT, M.Client, 0, 0, 0, 0, Plain);
  // The DC is the caller's, so it gets its own font back.
  if (OldFont)
    SelectObject(Dc, OldFont);
}

} // namespace tavisk::comctl
