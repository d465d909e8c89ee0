// The classic frame that DefWindowProc paints on WM_NCPAINT: border, caption
// bar with title and buttons, menu bar line and scroll bar areas.
#include "platform/user/internal/caption.h"
#include "platform/user/internal/menu.h"
#include "platform/user/internal/metrics.h"
#include "platform/user/internal/paint.h"
#include "platform/user/internal/scroll.h"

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
  HGDIOBJ Old = SelectObject(Dc, caption::titleFont(Small));
  int OldMode = SetBkMode(Dc, TRANSPARENT);
  COLORREF OldColour = SetTextColor(Dc, GetSysColor(COLOR_CAPTIONTEXT));
  RECT Text = Bar;
  Text.left += 3;
  DrawText(Dc, Title.c_str(), static_cast<int>(Title.size()), &Text,
           DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  SetTextColor(Dc, OldColour);
  SetBkMode(Dc, OldMode);
  SelectObject(Dc, Old);
}

// The caption buttons from the right: close, then maximise and minimise
// (restore in place of the one whose state the window is in). Returns the
// left edge of the leftmost button, so the title stops there.
LONG drawCaptionButtons(HDC Dc, const RECT &Bar, uint32_t Style, uint32_t Ex) {
  caption::Buttons B = caption::buttonsOf(Bar, Style, Ex);
  if (B.Close)
    DrawFrameControl(Dc, &B.CloseRect, DFC_CAPTION, DFCS_CAPTIONCLOSE);
  if (B.Pair) {
    DrawFrameControl(Dc, &B.MaxRect, DFC_CAPTION,
                     ((Style & WS_MAXIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX) |
                         ((Style & WS_MAXIMIZEBOX) ? 0 : DFCS_INACTIVE));
    DrawFrameControl(Dc, &B.MinRect, DFC_CAPTION,
                     ((Style & WS_MINIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMIN) |
                         ((Style & WS_MINIMIZEBOX) ? 0 : DFCS_INACTIVE));
  }
  return B.Left;
}

// What is left of a minimised window: a raised fixed frame round a caption
// bar with the small icon, as much of the title as fits, and the buttons.
// No menu bar, scroll bars or client area.
void drawMinimisedFrame(HWND Handle, HDC Dc, const WindowRecord &R) {
  RECT Box{0, 0, R.Rect.right - R.Rect.left, R.Rect.bottom - R.Rect.top};
  RECT Inside = Box;
  DrawEdge(Dc, &Inside, EDGE_RAISED, BF_RECT | BF_ADJUST);
  FrameRect(Dc, &Inside, GetSysColorBrush(COLOR_ACTIVEBORDER));
  const RECT Bar = caption::barRect(R.Style, R.ExStyle, Box.right, Box.bottom);
  fillColour(Dc, Bar, COLOR_ACTIVECAPTION);
  RECT TitleBar{Bar.left, Bar.top, drawCaptionButtons(Dc, Bar, R.Style, R.ExStyle), Bar.bottom};
  RECT Icon;
  if (caption::iconRect(Bar, R.Style, R.ExStyle, true, Icon)) {
    DrawIconEx(Dc, Icon.left, Icon.top, caption::smallIcon(Handle), Icon.right - Icon.left,
               Icon.bottom - Icon.top, 0, nullptr, DI_NORMAL);
    TitleBar.left = Icon.right;
  }
  drawTitle(Dc, TitleBar, R.Title, false);
}

} // namespace

void drawClassicFrame(HWND Handle, HDC Dc) {
  std::optional<WindowRecord> R = windowRecord(Handle);
  if (!R)
    return;
  if (R->Style & WS_MINIMIZE) {
    drawMinimisedFrame(Handle, Dc, *R);
    return;
  }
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
    const RECT Bar = caption::barRect(Style, Ex, Box.right, Box.bottom);
    fillColour(Dc, Bar, COLOR_ACTIVECAPTION);
    // The caption's last line is the face colour, between it and the rest.
    fillColour(Dc, RECT{Bar.left, Bar.bottom, Bar.right, Bar.bottom + 1}, COLOR_3DFACE);
    LONG ButtonsLeft = drawCaptionButtons(Dc, Bar, Style, Ex);
    RECT TitleBar{Bar.left, Bar.top, ButtonsLeft, Bar.bottom};
    RECT Icon;
    if (caption::iconRect(Bar, Style, Ex, caption::showsOwnIcon(Handle, Style), Icon)) {
      DrawIconEx(Dc, Icon.left, Icon.top, caption::smallIcon(Handle), Icon.right - Icon.left,
                 Icon.bottom - Icon.top, 0, nullptr, DI_NORMAL);
      TitleBar.left = Icon.right;
    }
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
  scroll::paintWindowBars(Handle, Dc);
}

} // namespace tavisk::user
