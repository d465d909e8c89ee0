// "Static": text, icons, bitmaps, frames and rectangles, which a dialog
// shows and never focuses.
#include "platform/user/user.h"

#include "platform/gdi/gdi.h"
#include "platform/user/internal/control_state.h"
#include "platform/user/internal/system_classes.h"

namespace tavisk::user {

namespace {

struct StaticState {
  HFONT Font = nullptr;
  HANDLE Image = nullptr; // SS_ICON: an HICON; SS_BITMAP: an HBITMAP
};

ControlStates<StaticState> &states() {
  static auto *S = new ControlStates<StaticState>; // never destroyed
  return *S;
}


// An icon or bitmap static names its image "#id" in its text, loaded from
// the module the dialog was made from.
void loadImage(HWND Static, const CREATESTRUCT &Create) {
  const DWORD Type = static_cast<DWORD>(Create.style) & SS_TYPEMASK;
  // IS_INTRESOURCE has to come before the first character is read, as an integer resource name is
  // no address. Whatever fails a test here leaves Image null, and paint then shows only the
  // background.
  if ((Type != SS_ICON && Type != SS_BITMAP) || !Create.lpszName || IS_INTRESOURCE(Create.lpszName) ||
      Create.lpszName[0] == 0)
    return;
  const LPCSTR Name = Create.lpszName;
  HANDLE Image = Type == SS_ICON ? static_cast<HANDLE>(LoadIcon(Create.hInstance, Name))
                                 : static_cast<HANDLE>(LoadBitmap(Create.hInstance, Name));
  states().get(Static)->Image = Image;
}

void paint(HWND Static, HDC Dc) {
  const auto S = states().get(Static);
  // The types are numbers, not separate flags, so the masked value is compared whole.
  const DWORD Style = styleOf(Static), Type = Style & SS_TYPEMASK;
  RECT Client;
  GetClientRect(Static, &Client);
  HBRUSH Brush = controlColors(Static, Dc, WM_CTLCOLORSTATIC);
  // Selected before the switch so that an owner drawing the item gets the font too; the old one
  // goes back at the end, since the DC is not this function's own.
  HGDIOBJ OldFont = S->Font ? SelectObject(Dc, S->Font) : nullptr;
  switch (Type) {
  case SS_ICON:
    FillRect(Dc, &Client, Brush);
    // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size.
    if (S->Image)
      DrawIconEx(Dc, 0, 0, static_cast<HICON>(S->Image), 0, 0, 0, nullptr, DI_NORMAL);
    break;
  case SS_BITMAP:
    FillRect(Dc, &Client, Brush);
    if (S->Image) {
      HDC Memory = CreateCompatibleDC(Dc);
      // The bitmap is copied at its own size from the top left corner, through a memory DC. It
      // must be selected out again before that DC goes, because a bitmap can be in only one DC at
      // a time.
      HGDIOBJ Old = SelectObject(Memory, S->Image);
      BITMAP Info{};
      GetObject(S->Image, sizeof Info, &Info);
      BitBlt(Dc, 0, 0, Info.bmWidth, Info.bmHeight, Memory, 0, 0, SRCCOPY);
      SelectObject(Memory, Old);
      DeleteDC(Memory);
    }
    break;
  case SS_BLACKRECT:
  case SS_GRAYRECT:
  case SS_WHITERECT:
    FillRect(Dc, &Client,
             GetSysColorBrush(Type == SS_BLACKRECT ? COLOR_3DDKSHADOW
                              : Type == SS_GRAYRECT ? COLOR_3DSHADOW
                                                    : COLOR_3DHILIGHT));
    break;
  case SS_BLACKFRAME:
  case SS_GRAYFRAME:
  case SS_WHITEFRAME:
    FillRect(Dc, &Client, Brush);
    FrameRect(Dc, &Client,
              GetSysColorBrush(Type == SS_BLACKFRAME ? COLOR_3DDKSHADOW
                               : Type == SS_GRAYFRAME ? COLOR_3DSHADOW
                                                      : COLOR_3DHILIGHT));
    break;
  case SS_ETCHEDHORZ:
  case SS_ETCHEDVERT:
  case SS_ETCHEDFRAME:
    FillRect(Dc, &Client, Brush);
    // The horizontal and vertical kinds draw a single etched line, along the top or left edge;
    // only the frame goes all round.
    DrawEdge(Dc, &Client, EDGE_ETCHED,
             Type == SS_ETCHEDHORZ ? BF_TOP : Type == SS_ETCHEDVERT ? BF_LEFT : BF_RECT);
    break;
  // Nothing is filled here: with WM_ERASEBKGND answered as done, the parent has to paint the whole
  // rectangle itself.
  case SS_OWNERDRAW: {
    DRAWITEMSTRUCT Item{};
    Item.CtlType = ODT_STATIC;
    Item.CtlID = static_cast<UINT>(GetDlgCtrlID(Static));
    Item.itemAction = ODA_DRAWENTIRE;
    Item.hwndItem = Static;
    Item.hDC = Dc;
    Item.rcItem = Client;
    SendMessage(GetParent(Static), WM_DRAWITEM, Item.CtlID, reinterpret_cast<LPARAM>(&Item));
    break;
  }
  default: {
    FillRect(Dc, &Client, Brush);
    char Text[1024];
    // Text beyond 1023 characters is cut, as the buffer also holds the closing null.
    const int Length = GetWindowText(Static, Text, sizeof Text);
    UINT Format = Type == SS_CENTER ? DT_CENTER : Type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    if (Type == SS_SIMPLE || Type == SS_LEFTNOWORDWRAP)
      Format |= DT_SINGLELINE;
    else
      Format |= DT_WORDBREAK | DT_EXPANDTABS;
    if (Style & SS_NOPREFIX)
      Format |= DT_NOPREFIX;
    // SS_WORDELLIPSIS covers the bits of the other ellipsis styles, so the masked value is
    // compared with SS_ENDELLIPSIS and not just tested for nonzero.
    if ((Style & SS_WORDELLIPSIS) == SS_ENDELLIPSIS)
      Format = (Format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_END_ELLIPSIS;
    // DT_VCENTER works only with DT_SINGLELINE, so word breaking has to go.
    if (Style & SS_CENTERIMAGE)
      Format = (Format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    SetBkMode(Dc, TRANSPARENT);
    // Comes after controlColors, so the gray replaces a text color set there.
    if (!IsWindowEnabled(Static))
      SetTextColor(Dc, GetSysColor(COLOR_GRAYTEXT));
    if (Length > 0)
      DrawText(Dc, Text, Length, &Client, Format);
  }
  }
  if (OldFont)
    SelectObject(Dc, OldFont);
}

} // namespace

LRESULT CALLBACK staticProc(HWND Static, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
  case WM_CREATE:
    loadImage(Static, *reinterpret_cast<const CREATESTRUCT *>(L));
    return 0;
  case WM_NCDESTROY:
    states().drop(Static);
    return DefWindowProc(Static, Message, W, L);
  case WM_NCCALCSIZE: {
    // A sunken static keeps its edge out of its client area.
    const LRESULT Done = DefWindowProc(Static, Message, W, L);
    if ((styleOf(Static) & SS_SUNKEN) && L) {
      // With W set, L points to NCCALCSIZE_PARAMS, whose first rectangle becomes the client area;
      // otherwise it is a plain RECT. A client area of 100 by 20 shrinks to 98 by 18, which leaves
      // the one pixel that WM_NCPAINT draws the edge in.
      RECT &R = W ? reinterpret_cast<NCCALCSIZE_PARAMS *>(L)->rgrc[0] : *reinterpret_cast<RECT *>(L);
      InflateRect(&R, -1, -1);
    }
    return Done;
  }
  case WM_NCPAINT: {
    const LRESULT Done = DefWindowProc(Static, Message, W, L);
    if (styleOf(Static) & SS_SUNKEN) {
      if (HDC Dc = GetWindowDC(Static)) {
        RECT Edge;
        GetWindowRect(Static, &Edge);
        // A window DC has its origin at the window's corner, while GetWindowRect gives screen
        // coordinates; the rectangle is moved to 0, 0 to match.
        OffsetRect(&Edge, -Edge.left, -Edge.top);
        DrawEdge(Dc, &Edge, BDR_SUNKENOUTER, BF_RECT);
        ReleaseDC(Static, Dc);
      }
    }
    return Done;
  }
  case WM_GETDLGCODE:
    return DLGC_STATIC;
  case WM_NCHITTEST:
    // Only a static that notifies takes the mouse.
    return (styleOf(Static) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
  case WM_LBUTTONDOWN:
    if (styleOf(Static) & SS_NOTIFY)
      notifyParent(Static, STN_CLICKED);
    return 0;
  case WM_LBUTTONDBLCLK:
    if (styleOf(Static) & SS_NOTIFY)
      notifyParent(Static, STN_DBLCLK);
    return 0;
  case STM_SETICON:
  case STM_SETIMAGE: {
    auto S = states().get(Static);
    HANDLE Old = S->Image;
    // STM_SETICON carries the handle in W, STM_SETIMAGE in L. paint casts it by the window's
    // style, so its kind must fit SS_ICON or SS_BITMAP. The previous handle goes back to the
    // sender.
    S->Image = reinterpret_cast<HANDLE>(Message == STM_SETICON ? W : L);
    InvalidateRect(Static, nullptr, TRUE);
    return reinterpret_cast<LRESULT>(Old);
  }
  case STM_GETICON:
  case STM_GETIMAGE:
    return reinterpret_cast<LRESULT>(states().get(Static)->Image);
  case WM_SETFONT:
    states().get(Static)->Font = reinterpret_cast<HFONT>(W);
    if (L)
      InvalidateRect(Static, nullptr, TRUE);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(states().get(Static)->Font);
  case WM_SETTEXT: {
    // The default procedure stores the text first; the repaint then reads it back with
    // GetWindowText.
    const LRESULT Done = DefWindowProc(Static, Message, W, L);
    InvalidateRect(Static, nullptr, TRUE);
    return Done;
  }
  case WM_ENABLE:
    // paint looks up the enabled state itself, so a repaint is enough to gray the text or restore
    // it.
    InvalidateRect(Static, nullptr, TRUE);
    return 0;
  case WM_ERASEBKGND:
    // Claims the background is erased: paint fills it together with the contents, which avoids a
    // flash between the two.
    return 1;
  case WM_PAINT: {
    PAINTSTRUCT Paint;
    HDC Dc = BeginPaint(Static, &Paint);
    if (Dc)
      paint(Static, Dc);
    EndPaint(Static, &Paint);
    return 0;
  }
  default:
    return DefWindowProc(Static, Message, W, L);
  }
}

} // namespace tavisk::user
