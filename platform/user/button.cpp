// "Button": push buttons, check boxes (two and three states), radio buttons,
// group boxes and owner-drawn buttons, with their classic looks.
#include "platform/user/user.h"

#include "platform/gdi/gdi.h"
#include "platform/user/internal/control_state.h"
#include "platform/user/internal/disabled_look.h"
#include "platform/user/internal/system_classes.h"

namespace tavisk::user {

namespace {

// What a button remembers beyond its window style and text. Check holds a BST_ value from 0 to 2.
// Font and Image are handles that came in by message; nothing here deletes them, so they remain
// the sender's.
struct ButtonState {
  UINT Check = BST_UNCHECKED;
  bool Pushed = false;
  bool Focused = false;
  bool Tracking = false; // the left button went down on it
  HFONT Font = nullptr;
  HANDLE Image = nullptr; // BS_ICON / BS_BITMAP
};

// An entry lasts until buttonProc drops it at WM_NCDESTROY.
ControlStates<ButtonState> &states() {
  static auto *S = new ControlStates<ButtonState>; // never destroyed
  return *S;
}

// The button type is a number in the low style bits, not a set of flags, so it has to be masked
// out and compared whole.
DWORD typeOf(HWND W) { return styleOf(W) & BS_TYPEMASK; }

bool isRadio(DWORD Type) { return Type == BS_RADIOBUTTON || Type == BS_AUTORADIOBUTTON; }
bool isCheck(DWORD Type) {
  return Type == BS_CHECKBOX || Type == BS_AUTOCHECKBOX || Type == BS_3STATE ||
         Type == BS_AUTO3STATE;
}
bool isPush(DWORD Type) {
  return Type == BS_PUSHBUTTON || Type == BS_DEFPUSHBUTTON || Type == BS_PUSHBOX;
}

// An automatic radio button chosen: the others of its group let go.
void uncheckGroup(HWND Button) {
  HWND Parent = GetParent(Button);
  if (!Parent)
    return;
  // Walks back to the sibling that starts the group, the nearest one with WS_GROUP, or to the
  // first sibling when none has it.
  HWND First = Button;
  while (!(styleOf(First) & WS_GROUP)) {
    HWND Previous = GetWindow(First, GW_HWNDPREV);
    if (!Previous)
      break;
    First = Previous;
  }
  // Runs forward until the next WS_GROUP. Among siblings A (group), B, C, D (group), choosing C
  // starts at A, visits A, B and C, and stops at D. First is exempt from the stop test because it
  // usually carries WS_GROUP itself.
  for (HWND C = First; C; C = GetWindow(C, GW_HWNDNEXT)) {
    if (C != First && (styleOf(C) & WS_GROUP))
      break;
    if (C != Button && typeOf(C) == BS_AUTORADIOBUTTON)
      SendMessage(C, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// The action shared by mouse, space bar and BM_CLICK. Automatic types change their check first and
// the parent is told last, so a handler that asks for the check gets the new one. Other types
// leave the check to the parent.
void click(HWND Button) {
  const DWORD Type = typeOf(Button);
  if (Type == BS_AUTOCHECKBOX) {
    const auto S = states().get(Button);
    SendMessage(Button, BM_SETCHECK, S->Check ? BST_UNCHECKED : BST_CHECKED, 0);
  } else if (Type == BS_AUTO3STATE) {
    const auto S = states().get(Button);
    // Steps through the three states: 0 to 1, 1 to 2, and 2 back to 0.
    SendMessage(Button, BM_SETCHECK, (S->Check + 1) % 3, 0);
  } else if (Type == BS_AUTORADIOBUTTON) {
    SendMessage(Button, BM_SETCHECK, BST_CHECKED, 0);
    uncheckGroup(Button);
  }
  notifyParent(Button, BN_CLICKED);
}

void paintText(HWND Button, HDC Dc, RECT Box, UINT Format, bool Enabled) {
  // Text beyond 511 bytes is not drawn, as the buffer also holds the terminating NUL.
  char Text[512];
  const int Length = GetWindowText(Button, Text, sizeof Text);
  if (Length <= 0)
    return;
  SetBkMode(Dc, TRANSPARENT);
  if (Enabled)
    DrawText(Dc, Text, Length, &Box, Format);
  else
    drawDisabledText(Dc, Text, Length, Box, Format);
}

void paint(HWND Button, HDC Dc) {
  const auto S = states().get(Button);
  const DWORD Style = styleOf(Button), Type = Style & BS_TYPEMASK;
  const bool Enabled = IsWindowEnabled(Button);
  RECT Client;
  GetClientRect(Button, &Client);
  // The font is selected before any branch runs because measuring text depends on it as well as
  // drawing. It is put back at the end, so the caller's device context does not keep it.
  HGDIOBJ OldFont = S->Font ? SelectObject(Dc, S->Font) : nullptr;

  if (Type == BS_OWNERDRAW) {
    DRAWITEMSTRUCT Item{};
    Item.CtlType = ODT_BUTTON;
    Item.CtlID = static_cast<UINT>(GetDlgCtrlID(Button));
    Item.itemAction = ODA_DRAWENTIRE;
    Item.itemState = (S->Pushed ? ODS_SELECTED : 0) | (S->Focused ? ODS_FOCUS : 0) |
                     (Enabled ? 0 : ODS_DISABLED);
    Item.hwndItem = Button;
    Item.hDC = Dc;
    Item.rcItem = Client;
    // Sent rather than posted: Item is on the stack, and the parent has to finish drawing before
    // the paint ends.
    SendMessage(GetParent(Button), WM_DRAWITEM, Item.CtlID, reinterpret_cast<LPARAM>(&Item));
  } else if (isPush(Type)) {
    HBRUSH Brush = controlColors(Button, Dc, WM_CTLCOLORBTN);
    FillRect(Dc, &Client, Brush);
    RECT Face = Client;
    if (Type == BS_DEFPUSHBUTTON && Enabled) {
      // The default button's extra black frame; a disabled button cannot
      // be pressed by Enter, so it shows none.
      FrameRect(Dc, &Face, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      // Shrinks the face by a pixel on each side so that the button's own edge lies within the
      // black frame and does not cover it.
      InflateRect(&Face, -1, -1);
    }
    DrawFrameControl(Dc, &Face, DFC_BUTTON, DFCS_BUTTONPUSH | (S->Pushed ? DFCS_PUSHED : 0));
    RECT Label = Face;
    // A pressed button's label moves one pixel right and down with the face.
    if (S->Pushed)
      OffsetRect(&Label, 1, 1);
    if ((Style & (BS_ICON | BS_BITMAP)) && S->Image) {
      // 16 by 16 is the starting size used to centre the picture; for an icon, GetIconGeometry is
      // asked for the real one.
      SIZE Size{16, 16};
      if (Style & BS_ICON)
        GetIconGeometry(static_cast<HICON>(S->Image), &Size, nullptr);
      const int X = (Label.left + Label.right - Size.cx) / 2, Y = (Label.top + Label.bottom - Size.cy) / 2;
      if ((Style & BS_ICON) && Enabled)
        DrawIconEx(Dc, X, Y, static_cast<HICON>(S->Image), 0, 0, 0, nullptr, DI_NORMAL);
      else if (Style & BS_ICON)
        drawDisabledIcon(Dc, X, Y, static_cast<HICON>(S->Image), Size.cx, Size.cy);
    } else {
      SetTextColor(Dc, GetSysColor(COLOR_BTNTEXT));
      paintText(Button, Dc, Label, DT_CENTER | DT_VCENTER | DT_SINGLELINE, Enabled);
    }
    if (S->Focused) {
      // Measured from Face and not from Label, so the focus frame stays put while the label shifts
      // under a press.
      RECT Focus = Face;
      InflateRect(&Focus, -4, -4);
      DrawFocusRect(Dc, &Focus);
    }
  } else if (Type == BS_GROUPBOX) {
    HBRUSH Brush = controlColors(Button, Dc, WM_CTLCOLORSTATIC);
    TEXTMETRIC Metrics{};
    GetTextMetrics(Dc, &Metrics);
    RECT Frame = Client;
    // The frame starts half a text line down, so its top edge runs through the middle of the
    // caption.
    Frame.top += Metrics.tmHeight / 2;
    DrawEdge(Dc, &Frame, EDGE_ETCHED, BF_RECT);
    char Text[256];
    const int Length = GetWindowText(Button, Text, sizeof Text);
    if (Length > 0) {
      RECT Label{Client.left + 8, Client.top, Client.right - 8, Client.top + Metrics.tmHeight};
      // DT_CALCRECT draws nothing and shrinks Label to the size of the text. The fill below then
      // clears the frame line just behind the caption, with two pixels to spare on either side.
      DrawText(Dc, Text, Length, &Label, DT_CALCRECT | DT_SINGLELINE);
      RECT Back = Label;
      InflateRect(&Back, 2, 0);
      FillRect(Dc, &Back, Brush);
      paintText(Button, Dc, Label, DT_LEFT | DT_SINGLELINE, Enabled);
    }
  } else {
    // Check boxes and radio buttons: a 13-pixel box, the text beside it.
    HBRUSH Brush = controlColors(Button, Dc, WM_CTLCOLORSTATIC);
    FillRect(Dc, &Client, Brush);
    constexpr int Side = 13;
    const bool Left = Style & BS_LEFTTEXT;
    // Centres the box vertically: in a client area 20 pixels high, (20 - 13) / 2 puts it from 3 to
    // 16.
    const int Top = (Client.top + Client.bottom - Side) / 2;
    RECT Box = Left ? RECT{Client.right - Side, Top, Client.right, Top + Side}
                    : RECT{Client.left, Top, Client.left + Side, Top + Side};
    UINT State = isRadio(Type) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
    // The indeterminate case replaces the state instead of adding to it, since the three-state box
    // is a kind of its own. It therefore has to come before the pushed and inactive flags are
    // added.
    if (S->Check == BST_CHECKED)
      State |= DFCS_CHECKED;
    else if (S->Check == BST_INDETERMINATE)
      State = DFCS_BUTTON3STATE | DFCS_CHECKED;
    if (S->Pushed)
      State |= DFCS_PUSHED;
    if (!Enabled)
      State |= DFCS_INACTIVE;
    DrawFrameControl(Dc, &Box, DFC_BUTTON, State);
    // The text gets the rest of the width, less a gap of 4 pixels between it and the box.
    RECT Label = Left ? RECT{Client.left, Client.top, Client.right - Side - 4, Client.bottom}
                      : RECT{Client.left + Side + 4, Client.top, Client.right, Client.bottom};
    const UINT Format = ((Style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE) | DT_VCENTER;
    char Text[512];
    const int Length = GetWindowText(Button, Text, sizeof Text);
    if (Style & BS_MULTILINE) {
      // Lines are not centred by DT_VCENTER: the block of them is, here,
      // so the focus frame below goes round them.
      RECT Block = Label;
      DrawText(Dc, Text, Length, &Block, DT_CALCRECT | Format);
      Label.top = (Client.top + Client.bottom - (Block.bottom - Block.top)) / 2;
      Label.bottom = Label.top + (Block.bottom - Block.top);
    }
    paintText(Button, Dc, Label, Format, Enabled);
    if (S->Focused) {
      RECT Focus = Label;
      DrawText(Dc, Text, Length, &Focus, DT_CALCRECT | Format);
      // Centres the measured text and mirrors the top to get the bottom. For text 13 high in a
      // client area of 20, the frame runs from (20 - 13) / 2 - 1 = 2 to 20 - 2 = 18.
      Focus.top = (Client.top + Client.bottom - (Focus.bottom - Focus.top)) / 2 - 1;
      Focus.bottom = Client.bottom - (Focus.top - Client.top);
      InflateRect(&Focus, 1, 0);
      DrawFocusRect(Dc, &Focus);
    }
  }
  if (OldFont)
    SelectObject(Dc, OldFont);
}

} // namespace

// The window procedure of the class. Input handlers change the pushed and checked state by sending
// BM_SETSTATE and BM_SETCHECK to the button itself, so the comparison and repaint sit in one place
// and a subclass procedure sees the change too.
LRESULT CALLBACK buttonProc(HWND Button, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
  case WM_NCDESTROY:
    // WM_NCDESTROY is the last message a window gets, so no later handler needs the state.
    states().drop(Button);
    return DefWindowProc(Button, Message, W, L);
  // Tells the dialog code how to treat the button, for instance which one is the default that
  // Enter presses and which ones the arrow keys move between.
  case WM_GETDLGCODE: {
    const DWORD Type = typeOf(Button);
    if (Type == BS_GROUPBOX)
      return DLGC_STATIC;
    if (Type == BS_DEFPUSHBUTTON)
      return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    if (isPush(Type))
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    if (isRadio(Type))
      return DLGC_BUTTON | DLGC_RADIOBUTTON;
    return DLGC_BUTTON;
  }
  case WM_NCHITTEST:
    // A group box is a frame round other controls, not a target.
    if (typeOf(Button) == BS_GROUPBOX)
      return HTTRANSPARENT;
    return DefWindowProc(Button, Message, W, L);
  case BM_GETCHECK:
    return states().get(Button)->Check;
  case BM_SETCHECK: {
    const DWORD Type = typeOf(Button);
    if (!isCheck(Type) && !isRadio(Type))
      return 0;
    UINT Check = static_cast<UINT>(W);
    // A two-state box or radio button cannot show the third state, so it becomes checked.
    if (Check == BST_INDETERMINATE && Type != BS_3STATE && Type != BS_AUTO3STATE)
      Check = BST_CHECKED;
    auto S = states().get(Button);
    // Repaints when the value really changes, so setting the same check again causes no flicker.
    if (S->Check != Check) {
      S->Check = Check;
      InvalidateRect(Button, nullptr, FALSE);
    }
    return 0;
  }
  case BM_GETSTATE: {
    auto S = states().get(Button);
    return S->Check | (S->Pushed ? BST_PUSHED : 0) | (S->Focused ? BST_FOCUS : 0);
  }
  case BM_SETSTATE: {
    auto S = states().get(Button);
    if (S->Pushed != (W != 0)) {
      S->Pushed = W != 0;
      InvalidateRect(Button, nullptr, FALSE);
    }
    return 0;
  }
  case BM_SETSTYLE:
    // Replaces the low 16 bits, which hold the button's own styles, and keeps the general window
    // styles above them: 0x50010000 with W = 1 becomes 0x50010001.
    SetWindowLong(Button, GWL_STYLE, static_cast<LONG>((styleOf(Button) & 0xFFFF0000u) | (W & 0xFFFF)));
    if (L)
      InvalidateRect(Button, nullptr, FALSE);
    return 0;
  case BM_CLICK:
    if (IsWindowEnabled(Button))
      click(Button);
    return 0;
  case BM_GETIMAGE:
    return reinterpret_cast<LRESULT>(states().get(Button)->Image);
  case BM_SETIMAGE: {
    // The previous image goes back to the caller, who can then free it; the button holds just the
    // new one.
    auto S = states().get(Button);
    HANDLE Old = S->Image;
    S->Image = reinterpret_cast<HANDLE>(L);
    InvalidateRect(Button, nullptr, FALSE);
    return reinterpret_cast<LRESULT>(Old);
  }
  case WM_SETFONT:
    states().get(Button)->Font = reinterpret_cast<HFONT>(W);
    if (L)
      InvalidateRect(Button, nullptr, FALSE);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(states().get(Button)->Font);
  case WM_LBUTTONDOWN:
  // A double click counts as another press, so the second of two quick clicks is not lost.
  case WM_LBUTTONDBLCLK: {
    if (typeOf(Button) == BS_GROUPBOX)
      return 0;
    SetFocus(Button);
    // With the capture held, the button-up message arrives here even when the mouse has left the
    // button.
    SetCapture(Button);
    auto S = states().get(Button);
    S->Tracking = true;
    SendMessage(Button, BM_SETSTATE, TRUE, 0);
    return 0;
  }
  case WM_LBUTTONUP: {
    auto S = states().get(Button);
    // A release with no press on this button, such as a drag that began elsewhere, is ignored.
    if (!S->Tracking)
      return 0;
    S->Tracking = false;
    ReleaseCapture();
    SendMessage(Button, BM_SETSTATE, FALSE, 0);
    RECT Client;
    GetClientRect(Button, &Client);
    // The macros keep the sign, so a release left of or above the button gives negative
    // coordinates and fails the test below. Letting go outside is how a user cancels a click.
    const POINT P{GET_X_LPARAM(L), GET_Y_LPARAM(L)};
    // The click comes after the button is released and redrawn, and no state is touched after it,
    // as the parent's handler may destroy the window.
    if (PtInRect(&Client, P))
      click(Button);
    return 0;
  }
  case WM_KEYDOWN:
    // Auto-repeat sends this again while the key is held; BM_SETSTATE ignores a state that is
    // already set.
    if (W == VK_SPACE) {
      SendMessage(Button, BM_SETSTATE, TRUE, 0);
      return 0;
    }
    return DefWindowProc(Button, Message, W, L);
  case WM_KEYUP:
    // Needs Pushed, so a space pressed in another window and released here does not click.
    if (W == VK_SPACE && states().get(Button)->Pushed) {
      SendMessage(Button, BM_SETSTATE, FALSE, 0);
      click(Button);
      return 0;
    }
    return DefWindowProc(Button, Message, W, L);
  case WM_SETFOCUS:
  case WM_KILLFOCUS: {
    auto S = states().get(Button);
    S->Focused = Message == WM_SETFOCUS;
    // Losing the focus while space is held lets the button up without a click. A press by mouse is
    // left alone, because its button-up message settles it.
    if (Message == WM_KILLFOCUS && S->Pushed && !S->Tracking)
      SendMessage(Button, BM_SETSTATE, FALSE, 0);
    InvalidateRect(Button, nullptr, FALSE);
    if (styleOf(Button) & BS_NOTIFY)
      notifyParent(Button, Message == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
    return 0;
  }
  case WM_ENABLE:
    InvalidateRect(Button, nullptr, FALSE);
    return 0;
  case WM_SETTEXT: {
    // The default procedure stores the text first, so the repaint that follows finds the new
    // label.
    const LRESULT Done = DefWindowProc(Button, Message, W, L);
    InvalidateRect(Button, nullptr, FALSE);
    return Done;
  }
  case WM_ERASEBKGND:
    return 1; // painted whole in WM_PAINT
  case WM_PAINT: {
    PAINTSTRUCT Paint;
    HDC Dc = BeginPaint(Button, &Paint);
    if (Dc)
      paint(Button, Dc);
    EndPaint(Button, &Paint);
    return 0;
  }
  default:
    return DefWindowProc(Button, Message, W, L);
  }
}

} // namespace tavisk::user
