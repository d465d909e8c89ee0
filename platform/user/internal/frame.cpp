// The classic frame that DefWindowProc paints on WM_NCPAINT: border, caption
// bar with title and buttons, menu bar line and scroll bar areas.
#include "platform/user/internal/menu.h"
#include "platform/user/internal/metrics.h"
#include "platform/user/internal/paint.h"

#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

#include <algorithm>

namespace tavisk::user {

namespace {

void fillColour(HDC Dc, const RECT &R, int Colour) {
  if (R.right > R.left && R.bottom > R.top)
    FillRect(Dc, &R, GetSysColorBrush(Colour));
}

// The caption's title in the classic bold dialog face.
void drawTitle(HDC Dc, const RECT &Bar, const std::string &Title, bool Small) {
  HFONT Font = CreateFont(Small ? -10 : -11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                          "MS Sans Serif");
  HGDIOBJ Old = SelectObject(Dc, Font);
  int OldMode = SetBkMode(Dc, TRANSPARENT);
  COLORREF OldColour = SetTextColor(Dc, GetSysColor(COLOR_CAPTIONTEXT));
  RECT Text = Bar;
  Text.left += 3;
  DrawText(Dc, Title.c_str(), static_cast<int>(Title.size()), &Text,
           DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  SetTextColor(Dc, OldColour);
  SetBkMode(Dc, OldMode);
  SelectObject(Dc, Old);
  DeleteObject(Font);
}

// The caption buttons from the right: close, then maximise and minimise.
// Returns the left edge of the leftmost button, so the title stops there.
LONG drawCaptionButtons(HDC Dc, const RECT &Bar, uint32_t Style, bool Small) {
  LONG Right = Bar.right - 2;
  const LONG H = (Bar.bottom - Bar.top) - 4;
  const LONG W = Small ? H : H + 2;
  if (!(Style & WS_SYSMENU))
    return Bar.right;
  RECT Close{Right - W, Bar.top + 2, Right, Bar.top + 2 + H};
  DrawFrameControl(Dc, &Close, DFC_CAPTION, DFCS_CAPTIONCLOSE);
  Right = Close.left - 2;
  if (Style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
    RECT Max{Right - W, Close.top, Right, Close.bottom};
    DrawFrameControl(Dc, &Max, DFC_CAPTION,
                     ((Style & WS_MAXIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX) |
                         ((Style & WS_MAXIMIZEBOX) ? 0 : DFCS_INACTIVE));
    RECT Min{Max.left - W, Close.top, Max.left, Close.bottom};
    DrawFrameControl(Dc, &Min, DFC_CAPTION,
                     ((Style & WS_MINIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMIN) |
                         ((Style & WS_MINIMIZEBOX) ? 0 : DFCS_INACTIVE));
    Right = Min.left;
  }
  return Right;
}

} // namespace

void drawClassicFrame(HWND Handle, HDC Dc) {
  std::optional<WindowRecord> R = windowRecord(Handle);
  if (!R)
    return;
  std::shared_ptr<Window> Own = localWindow(Handle);
  const bool HasMenu = Own && Own->Menu;
  const uint32_t Style = R->Style, Ex = R->ExStyle;
  RECT Box{0, 0, R->Rect.right - R->Rect.left, R->Rect.bottom - R->Rect.top};
  // The insets without the edges, which are drawn on their own below.
  RECT Frame = frameInsets(Style, Ex & ~static_cast<uint32_t>(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), false);
  const int Border = Frame.left;
  if (Border == 1) {
    FrameRect(Dc, &Box, GetSysColorBrush(COLOR_WINDOWFRAME));
  } else if (Border > 1) {
    RECT Inside = Box;
    DrawEdge(Dc, &Inside, EDGE_RAISED, BF_RECT | BF_ADJUST);
    // What the two edge lines leave of a wider frame is the border colour.
    for (int I = 2; I < Border; ++I) {
      FrameRect(Dc, &Inside, GetSysColorBrush(COLOR_ACTIVEBORDER));
      Inside = RECT{Inside.left + 1, Inside.top + 1, Inside.right - 1, Inside.bottom - 1};
    }
  }
  RECT Inner{Border, Border, Box.right - Border, Box.bottom - Border};
  if ((Style & WS_CAPTION) == WS_CAPTION) {
    const bool Small = Ex & WS_EX_TOOLWINDOW;
    const LONG Height = Small ? 15 : 19;
    RECT Bar{Inner.left, Inner.top, Inner.right, Inner.top + Height - 1};
    fillColour(Dc, Bar, COLOR_ACTIVECAPTION);
    // The caption's last line is the face colour, between it and the rest.
    fillColour(Dc, RECT{Bar.left, Bar.bottom, Bar.right, Bar.bottom + 1}, COLOR_3DFACE);
    LONG ButtonsLeft = drawCaptionButtons(Dc, Bar, Style, Small);
    RECT TitleBar{Bar.left, Bar.top, ButtonsLeft, Bar.bottom};
    drawTitle(Dc, TitleBar, R->Title, Small);
    Inner.top += Height;
  }
  if (HasMenu) {
    menus::paintBar(Handle, Dc);
    Inner.top += menus::BarHeight;
  }
  if (Ex & WS_EX_CLIENTEDGE)
    DrawEdge(Dc, &Inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (Ex & WS_EX_STATICEDGE)
    DrawEdge(Dc, &Inner, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  // Scroll bars: the track in its colour with an arrow button at each end.
  if (Style & WS_VSCROLL) {
    RECT Bar{Inner.right - 16, Inner.top, Inner.right,
             Inner.bottom - ((Style & WS_HSCROLL) ? 16 : 0)};
    fillColour(Dc, Bar, COLOR_SCROLLBAR);
    RECT Up{Bar.left, Bar.top, Bar.right, Bar.top + 16};
    RECT Down{Bar.left, Bar.bottom - 16, Bar.right, Bar.bottom};
    DrawFrameControl(Dc, &Up, DFC_SCROLL, DFCS_SCROLLUP);
    DrawFrameControl(Dc, &Down, DFC_SCROLL, DFCS_SCROLLDOWN);
  }
  if (Style & WS_HSCROLL) {
    RECT Bar{Inner.left, Inner.bottom - 16, Inner.right - ((Style & WS_VSCROLL) ? 16 : 0),
             Inner.bottom};
    fillColour(Dc, Bar, COLOR_SCROLLBAR);
    RECT Left{Bar.left, Bar.top, Bar.left + 16, Bar.bottom};
    RECT Right{Bar.right - 16, Bar.top, Bar.right, Bar.bottom};
    DrawFrameControl(Dc, &Left, DFC_SCROLL, DFCS_SCROLLLEFT);
    DrawFrameControl(Dc, &Right, DFC_SCROLL, DFCS_SCROLLRIGHT);
    if (Style & WS_VSCROLL)
      fillColour(Dc, RECT{Bar.right, Bar.top, Inner.right, Bar.bottom}, COLOR_3DFACE);
  }
}

} // namespace tavisk::user
