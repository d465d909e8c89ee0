// The list view's scroll bars: the window's own bars (the user family's),
// ranged over the whole content in pixels with a page of the client area,
// kept in step with the view's origin after every change of items, columns,
// size or position; the bars' codes scroll the view.
#include "platform/comctl/internal/list_view_state.h"

#include <algorithm>

namespace tavisk::comctl {

using tavisk::user::styleOf;

void syncScrollBars(HWND List, ListViewState &S) {
  if (S.SyncingBars || (styleOf(List) & LVS_NOSCROLL))
    return;
  S.SyncingBars = true;
  // A bar that appears narrows the client area, which may call for the
  // other bar: a few rounds settle it.
  for (int Round = 0; Round < 3; ++Round) {
    Metrics M = metricsOf(List, S);
    scrollBy(List, S, 0, 0); // the origin within the content as it is now
    const SIZE Content = contentSize(List, S, M);
    SCROLLINFO V{sizeof V, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max<int>(0, Content.cy - 1),
                 static_cast<UINT>(std::max<LONG>(0, M.Client.bottom)), S.Origin.y, 0};
    SCROLLINFO H{sizeof H, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max<int>(0, Content.cx - 1),
                 static_cast<UINT>(std::max<LONG>(0, M.Client.right)), S.Origin.x, 0};
    if (viewOf(List) == LVS_REPORT) {
      // Whole rows: a page is the rows that show under the header, and the
      // range ends one row's room below the last, as the origin does.
      const int Rows = std::max(1, static_cast<int>(M.Client.bottom - M.HeaderHeight) / M.RowHeight);
      V.nPage = static_cast<UINT>(M.HeaderHeight + Rows * M.RowHeight);
    }
    SetScrollInfo(List, SB_VERT, &V, TRUE);
    SetScrollInfo(List, SB_HORZ, &H, TRUE);
    RECT After{};
    GetClientRect(List, &After);
    if (After.right == M.Client.right && After.bottom == M.Client.bottom)
      break;
    layoutHeader(List, S);
  }
  S.SyncingBars = false;
}

LRESULT listScroll(HWND List, ListViewState &S, bool Vertical, WPARAM W) {
  const Metrics M = metricsOf(List, S);
  const int Page = Vertical ? std::max(M.RowHeight, static_cast<int>(M.Client.bottom - M.HeaderHeight))
                            : std::max(1, static_cast<int>(M.Client.right));
  int Line = M.RowHeight;
  if (!Vertical)
    Line = viewOf(List) == LVS_LIST ? M.CellWidth : std::max(1, M.RowHeight);
  else if (viewOf(List) == LVS_ICON)
    Line = M.Spacing.cy;
  const int Now = Vertical ? S.Origin.y : S.Origin.x;
  int To = Now;
  switch (LOWORD(W)) {
  case SB_LINEUP:
    To = Now - Line;
    break;
  case SB_LINEDOWN:
    To = Now + Line;
    break;
  case SB_PAGEUP:
    To = Now - Page;
    break;
  case SB_PAGEDOWN:
    To = Now + Page;
    break;
  case SB_TOP:
    To = 0;
    break;
  case SB_BOTTOM: {
    const SIZE Content = contentSize(List, S, M);
    To = Vertical ? Content.cy : Content.cx;
    break;
  }
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION: {
    SCROLLINFO Info{sizeof Info, SIF_TRACKPOS | SIF_POS, 0, 0, 0, 0, 0};
    GetScrollInfo(List, Vertical ? SB_VERT : SB_HORZ, &Info);
    To = LOWORD(W) == SB_THUMBTRACK ? Info.nTrackPos : Info.nPos;
    if (Vertical && viewOf(List) == LVS_REPORT)
      To = (To + M.RowHeight / 2) / M.RowHeight * M.RowHeight; // the nearest row
    break;
  }
  default:
    return 0;
  }
  if (Vertical)
    scrollBy(List, S, 0, To - Now);
  else
    scrollBy(List, S, To - Now, 0);
  return 0;
}

} // namespace tavisk::comctl
