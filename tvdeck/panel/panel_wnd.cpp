/*
 * Shows the button row as a child window and turns mouse clicks into CBasicOperationWnd::OnButton
 * calls. Create makes the window and hands it its object pointer, which windowProc stores and uses
 * to route later messages to onMessage. Painting and hit testing both take their rectangles from
 * panelButtonRect with the layout saved by LayoutButtons, so what is drawn and what can be clicked
 * stay in step. The button states are read afresh from the panel object at each paint and click.
 */
#include "tvdeck/panel/panel_wnd.h"

namespace tvdeck {

using namespace panel;

namespace {

constexpr const char *PanelClass = "TvdeckBasicOperation";

struct ButtonPlace {
  UINT ID;
  int CompactX, CompactWidth, StandardX, StandardWidth;
  bool RightSide; // moved right by the extra video width
  const char *Label;
};
// The last button ends at 276 in the compact layout (254 + 32 less the 10 by which Play and Pause
// differ in width is not used; 254 + 22 = 276) and at 582 in the standard one (550 + 32), the base
// widths in panelPlace. Change them together.
constexpr ButtonPlace Places[] = {
    {ChDown, 0, 14, 0, 20, false, "-"},       {ChMenu, 14, 28, 20, 40, false, "CH"},
    {ChUp, 42, 14, 60, 20, false, "+"},       {Tape, 61, 28, 90, 40, false, "Tape"},
    {VolDown, 94, 14, 140, 20, false, "-"},   {VolPopup, 108, 28, 160, 40, false, "VOL"},
    {VolUp, 136, 14, 200, 20, false, "+"},    {Rec, 162, 32, 396, 56, true, "Rec"},
    {Stop, 197, 22, 457, 32, true, "Stop"},   {Play, 222, 32, 494, 56, true, "Play"},
    {Pause, 254, 22, 550, 32, true, "Pause"},
};

const ButtonPlace *placeOf(UINT ID) {
  for (const ButtonPlace &P : Places)
    if (P.ID == ID)
      return &P;
  return nullptr;
}

void fill(HDC Dc, const RECT &R, COLORREF Colour) {
  HBRUSH Brush = CreateSolidBrush(Colour);
  FillRect(Dc, &R, Brush);
  DeleteObject(Brush);
}

// The transport buttons' symbols, centred in Face.
void symbol(HDC Dc, UINT ID, const RECT &Face, COLORREF Colour) {
  const int CX = (Face.left + Face.right) / 2, CY = (Face.top + Face.bottom) / 2;
  // The brush is selected for Ellipse and Polygon, which fill with the current brush; the null pen
  // keeps them from drawing an outline.
  HBRUSH Brush = CreateSolidBrush(Colour);
  HGDIOBJ OldBrush = SelectObject(Dc, Brush);
  HGDIOBJ OldPen = SelectObject(Dc, GetStockObject(NULL_PEN));
  if (ID == Rec) {
    Ellipse(Dc, CX - 5, CY - 5, CX + 6, CY + 6);
  } else if (ID == Stop) {
    const RECT Square{CX - 4, CY - 4, CX + 5, CY + 5};
    FillRect(Dc, &Square, Brush);
  } else if (ID == Play) {
    const POINT Triangle[] = {{CX - 4, CY - 5}, {CX + 5, CY}, {CX - 4, CY + 5}};
    Polygon(Dc, Triangle, 3);
  } else if (ID == Pause) {
    // FillRect leaves out the right and bottom edges, so these are two bars 3 pixels wide with a
    // gap of 3, 9 in all, centred on CX.
    const RECT Left{CX - 4, CY - 4, CX - 1, CY + 5}, Right{CX + 2, CY - 4, CX + 5, CY + 5};
    FillRect(Dc, &Left, Brush);
    FillRect(Dc, &Right, Brush);
  }
  // The old objects go back first, because a brush must not be deleted while it is selected into a
  // device context.
  SelectObject(Dc, OldPen);
  SelectObject(Dc, OldBrush);
  DeleteObject(Brush);
}

} // namespace

// Coordinates are relative to the panel. With W = 100 the standard Rec button runs from 496 to
// 552. An unknown id gives an empty rectangle, which no point can hit.
RECT panelButtonRect(UINT ID, bool Compact, int W) {
  const ButtonPlace *P = placeOf(ID);
  if (!P)
    return RECT{};
  const int X = (Compact ? P->CompactX : P->StandardX) + (P->RightSide ? W : 0);
  return RECT{X, 0, X + (Compact ? P->CompactWidth : P->StandardWidth), 20};
}

// Extra video height moves the panel down and extra width stretches it. Standard with W = 100 and
// H = 50 gives left 6, top 551, right 688, bottom 585.
RECT panelPlace(bool Compact, int W, int H) {
  return Compact ? RECT{6, H + 309, 6 + W + 276, H + 309 + 34} : RECT{6, H + 501, 6 + W + 582, H + 501 + 34};
}

CBasicOperationPanelWnd::~CBasicOperationPanelWnd() {
  // Destroying the parent also destroys this child, so the handle may no longer name a window
  // here.
  if (m_hWnd && IsWindow(m_hWnd))
    DestroyWindow(m_hWnd);
}

bool CBasicOperationPanelWnd::Create(HWND Parent, UINT ID) {
  WNDCLASS Class{};
  Class.lpfnWndProc = windowProc;
  Class.lpszClassName = PanelClass;
  Class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  // The result is not checked: for a second panel the class already exists and registering fails,
  // yet CreateWindowEx can still use it.
  RegisterClass(&Class);
  // A starting place without extra size; LayoutButtons sets the real one.
  const RECT R = panelPlace(false, 0, 0);
  m_hWnd = CreateWindowEx(0, PanelClass, "", WS_CHILD | WS_VISIBLE, R.left, R.top, R.right - R.left, R.bottom - R.top,
                          Parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ID)), nullptr, this);
  return m_hWnd != nullptr;
}

void CBasicOperationPanelWnd::LayoutButtons(bool Compact, int W, int H) {
  // Saved before the repaint, since UpdateWindow delivers WM_PAINT at once and paint reads both
  // fields. Create must have succeeded first: InvalidateRect with a null handle would invalidate
  // all windows.
  m_bCompact = Compact;
  m_nExtraWidth = W;
  const RECT R = panelPlace(Compact, W, H);
  SetWindowPos(m_hWnd, nullptr, R.left, R.top, R.right - R.left, R.bottom - R.top, SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(m_hWnd, nullptr, TRUE);
  UpdateWindow(m_hWnd);
}

void CBasicOperationPanelWnd::paint(HDC Dc) {
  RECT Client{};
  GetClientRect(m_hWnd, &Client);
  // The window class has no background brush, so the whole client area is filled here.
  fill(Dc, Client, RGB(0, 0, 0));
  HGDIOBJ OldFont = Font ? SelectObject(Dc, Font) : nullptr;
  SetBkMode(Dc, TRANSPARENT);
  for (const ButtonPlace &P : Places) {
    const PanelButton &B = Panel.button(P.ID);
    const RECT Face = panelButtonRect(P.ID, m_bCompact, m_nExtraWidth);
    const bool IsLit = B.State == Lit;
    // Disabled wins over lit for the ink, while the face colour below follows the lit state alone.
    const COLORREF Ink = !B.Enabled ? RGB(96, 96, 96) : IsLit ? RGB(0, 0, 0) : RGB(230, 230, 230);
    fill(Dc, Face, IsLit ? RGB(255, 148, 8) : RGB(60, 60, 64));
    RECT Inner{Face.left + 1, Face.top + 1, Face.right - 1, Face.bottom - 1};
    FrameRect(Dc, &Face, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    // Transport buttons get a symbol instead of their label. Image code 0x60006 makes the Rec disc
    // red whether the button is enabled or not.
    if (P.ID == Rec || P.ID == Stop || P.ID == Play || P.ID == Pause) {
      // The second Rec mode shows its symbol hollow.
      symbol(Dc, P.ID, Inner, P.ID == Rec && B.Image == 0x60006 ? RGB(200, 40, 40) : Ink);
      continue;
    }
    SetTextColor(Dc, Ink);
    DrawText(Dc, P.Label, -1, &Inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  if (OldFont)
    SelectObject(Dc, OldFont);
}

LRESULT CALLBACK CBasicOperationPanelWnd::windowProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_NCCREATE) {
    auto *Create = reinterpret_cast<CREATESTRUCT *>(L);
    // The pointer is the this passed to CreateWindowEx; storing it at WM_NCCREATE makes it
    // available to the messages that follow.
    SetWindowLongPtr(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Create->lpCreateParams));
  }
  auto *Self = reinterpret_cast<CBasicOperationPanelWnd *>(GetWindowLongPtr(Window, GWLP_USERDATA));
  // While CreateWindowEx is still running m_hWnd is null, so the early messages take the default
  // handling.
  if (!Self || Self->m_hWnd != Window)
    return DefWindowProc(Window, Message, W, L);
  return Self->onMessage(Message, W, L);
}

LRESULT CBasicOperationPanelWnd::onMessage(UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
  case WM_PAINT: {
    PAINTSTRUCT Paint;
    HDC Dc = BeginPaint(m_hWnd, &Paint);
    paint(Dc);
    EndPaint(m_hWnd, &Paint);
    return 0;
  }
  case WM_LBUTTONUP: {
    // Through short, because client coordinates can be negative and LOWORD and HIWORD are
    // unsigned.
    const POINT At{short(LOWORD(L)), short(HIWORD(L))};
    for (UINT ID : Buttons) {
      const RECT Face = panelButtonRect(ID, m_bCompact, m_nExtraWidth);
      // PtInRect leaves out the right and bottom edges, so adjoining buttons never both match: in
      // the standard layout x = 20 belongs to ChMenu, not ChDown.
      if (PtInRect(&Face, At) && Panel.button(ID).Enabled) {
        Panel.OnButton(ID);
        // A press may have changed a lit state, so the panel is painted again.
        InvalidateRect(m_hWnd, nullptr, FALSE);
        return 0;
      }
    }
    return 0;
  }
  default:
    return DefWindowProc(m_hWnd, Message, W, L);
  }
}

} // namespace tvdeck
