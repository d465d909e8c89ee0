#include "tvdeck/decks/deck_strip_wnd.h"

#include <string>

namespace tvdeck {

using namespace deckinfo;

namespace {

constexpr COLORREF ActiveText = RGB(255, 148, 8), InactiveText = RGB(121, 124, 106);
constexpr COLORREF ActiveFrame = RGB(96, 64, 24), InactiveFrame = RGB(56, 58, 50);
constexpr const char *StripClass = "TvdeckDeckInfo";

void fill(HDC Dc, const RECT &R, COLORREF Colour) {
  HBRUSH Brush = CreateSolidBrush(Colour);
  FillRect(Dc, &R, Brush);
  DeleteObject(Brush);
}

// A field's text from its left edge, clipped to its rectangle.
void field(HDC Dc, HFONT Font, const RECT &Area, const std::string &Text) {
  HGDIOBJ Old = Font ? SelectObject(Dc, Font) : nullptr;
  ExtTextOut(Dc, Area.left, Area.top, ETO_CLIPPED, &Area, Text.c_str(), UINT(Text.size()), nullptr);
  if (Old)
    SelectObject(Dc, Old);
}

// The audio mode: one bar for the default, two for code 1, three for code 2.
void audioIcon(HDC Dc, uint16_t Code, COLORREF Colour) {
  const int Bars = Code == 1 ? 2 : Code == 2 ? 3 : 1;
  for (int N = 0; N < Bars; ++N) {
    const RECT Bar{AudioArea.left + 1 + N * 5, AudioArea.top + 1, AudioArea.left + 4 + N * 5, AudioArea.bottom - 1};
    fill(Dc, Bar, Colour);
  }
}

} // namespace

void drawDeckStrip(HDC Dc, CDeckInfo &Info, const DeckStripFonts &Fonts) {
  const bool Active = Info.active();
  const COLORREF Text = Active ? ActiveText : InactiveText;
  fill(Dc, RECT{0, 0, Width, Height}, Active ? ActiveFrame : InactiveFrame);
  fill(Dc, RECT{3, 3, Width - 3, Height - 3}, RGB(0, 0, 0));
  SetTextColor(Dc, Text);
  SetBkColor(Dc, RGB(0, 0, 0));
  SetBkMode(Dc, OPAQUE);

  // The deck button's face.
  fill(Dc, DeckButtonArea, Active ? ActiveFrame : InactiveFrame);
  const std::string Deck = Info.deck() == 0 ? "A" : "B";
  SetBkMode(Dc, TRANSPARENT);
  RECT Button = DeckButtonArea;
  HGDIOBJ Old = Fonts.DeckText ? SelectObject(Dc, Fonts.DeckText) : nullptr;
  DrawText(Dc, Deck.c_str(), -1, &Button, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (Old)
    SelectObject(Dc, Old);
  SetBkMode(Dc, OPAQUE);

  const std::string Pad(20, ' ');
  field(Dc, Fonts.DeckText, TitleArea, Info.title() + Pad);
  field(Dc, Fonts.UpperTime, UpperTimeArea, Info.upperTimeText());
  field(Dc, Fonts.LowerTime, LowerTimeArea, Info.lowerTimeText());
  field(Dc, Fonts.DeckText, ChannelArea, Info.channel() + Pad);
  field(Dc, Fonts.DeckText, QualityArea, Info.quality() + Pad);
  audioIcon(Dc, Info.audioIcon(), Text);
}

CDeckInfoWnd::~CDeckInfoWnd() {
  if (m_hWnd && IsWindow(m_hWnd))
    DestroyWindow(m_hWnd);
}

bool CDeckInfoWnd::Create(HWND Parent, int X, int Y, UINT ID) {
  WNDCLASS Class{};
  Class.lpfnWndProc = windowProc;
  Class.lpszClassName = StripClass;
  Class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  RegisterClass(&Class); // a second strip finds the class there
  m_hWnd = CreateWindowEx(0, StripClass, "", WS_CHILD | WS_VISIBLE, X, Y, Width, Height, Parent,
                          reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ID)), nullptr, this);
  return m_hWnd != nullptr;
}

LRESULT CALLBACK CDeckInfoWnd::windowProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_NCCREATE) {
    auto *Create = reinterpret_cast<CREATESTRUCT *>(L);
    SetWindowLongPtr(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Create->lpCreateParams));
  }
  auto *Self = reinterpret_cast<CDeckInfoWnd *>(GetWindowLongPtr(Window, GWLP_USERDATA));
  if (!Self || Self->m_hWnd != Window)
    return DefWindowProc(Window, Message, W, L);
  return Self->onMessage(Message, W, L);
}

LRESULT CDeckInfoWnd::onMessage(UINT Message, WPARAM W, LPARAM L) {
  const POINT At{short(LOWORD(L)), short(HIWORD(L))};
  switch (Message) {
  case WM_PAINT: {
    PAINTSTRUCT Paint;
    HDC Dc = BeginPaint(m_hWnd, &Paint);
    // Drawn whole in memory and copied at once: no flicker while times run.
    HDC Memory = CreateCompatibleDC(Dc);
    HBITMAP Bitmap = CreateCompatibleBitmap(Dc, Width, Height);
    HGDIOBJ Old = SelectObject(Memory, Bitmap);
    drawDeckStrip(Memory, Info, Fonts);
    RECT Client{};
    GetClientRect(m_hWnd, &Client);
    BitBlt(Dc, 0, 0, Client.right, Client.bottom, Memory, 0, 0, SRCCOPY);
    SelectObject(Memory, Old);
    DeleteObject(Bitmap);
    DeleteDC(Memory);
    EndPaint(m_hWnd, &Paint);
    return 0;
  }
  case WM_TIMER:
    Info.OnTimer(UINT(W));
    return 0;
  case WM_LBUTTONDOWN:
    Info.OnLButtonDown(At);
    return 0;
  case WM_MOUSEMOVE:
    Info.OnMouseMove(At);
    return 0;
  case WM_LBUTTONUP:
    Info.OnLButtonUp(At);
    return 0;
  default:
    return DefWindowProc(m_hWnd, Message, W, L);
  }
}

} // namespace tvdeck
