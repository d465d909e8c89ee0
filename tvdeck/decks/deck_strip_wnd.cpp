/*
 * Puts a strip on the screen: it registers the window class, paints the fields and passes mouse
 * and timer messages on to CDeckInfo. Create hands the object to the window, and windowProc keeps
 * the pointer in the window's user data to find it again for later messages. Each WM_PAINT reads
 * the current values through drawDeckStrip, so a change shows once the window is invalidated. The
 * CDeckInfo is held by reference and must outlive the window.
 */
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
void field(HDC Dc, HFONT Font, const RECT &Unscaled, float Scale, const std::string &Text) {
  const RECT Area = scaledRect(Unscaled, Scale);
  // Without a font the one already in the DC is used. A selected font is put back afterwards, so
  // the DC does not keep hold of it.
  HGDIOBJ Old = Font ? SelectObject(Dc, Font) : nullptr;
  ExtTextOut(Dc, Area.left, Area.top, ETO_CLIPPED, &Area, Text.c_str(), UINT(Text.size()), nullptr);
  if (Old)
    SelectObject(Dc, Old);
}

// The audio mode: one bar for the default, two for code 1, three for code 2.
void audioIcon(HDC Dc, uint16_t Code, COLORREF Colour, float Scale) {
  // Codes other than 1 and 2, including deck B's initial 0, get one bar.
  const int Bars = Code == 1 ? 2 : Code == 2 ? 3 : 1;
  for (int N = 0; N < Bars; ++N) {
    // Bars are 3 wide and 5 apart, so the third spans 63 to 66 and ends exactly at the area's
    // right edge.
    const RECT Bar{AudioArea.left + 1 + N * 5, AudioArea.top + 1, AudioArea.left + 4 + N * 5, AudioArea.bottom - 1};
    fill(Dc, scaledRect(Bar, Scale), Colour);
  }
}

} // namespace

RECT scaledRect(const RECT &R, float Scale) {
  // Size is scaled apart from position, so a field's width does not vary with where it stands. At
  // 1.5 the deck button (7 to 46) becomes 10 to 68, although 46 * 1.5 is 69.
  const int Left = int(R.left * Scale), Top = int(R.top * Scale);
  return RECT{Left, Top, Left + int((R.right - R.left) * Scale), Top + int((R.bottom - R.top) * Scale)};
}

void drawDeckStrip(HDC Dc, CDeckInfo &Info, const DeckStripFonts &Fonts, float Scale, SIZE Client) {
  const bool Active = Info.active();
  const COLORREF Text = Active ? ActiveText : InactiveText;
  const RECT Whole{0, 0, Client.cx, Client.cy};
  const int Border = int(3 * Scale);
  fill(Dc, Whole, Active ? ActiveFrame : InactiveFrame);
  // Black over the frame colour leaves only a border, 3 pixels at scale 1.
  fill(Dc, RECT{Border, Border, Whole.right - Border, Whole.bottom - Border}, RGB(0, 0, 0));
  SetTextColor(Dc, Text);
  SetBkColor(Dc, RGB(0, 0, 0));
  SetBkMode(Dc, OPAQUE);

  // The deck button's face.
  RECT Button = scaledRect(DeckButtonArea, Scale);
  fill(Dc, Button, Active ? ActiveFrame : InactiveFrame);
  const std::string Deck = Info.deck() == 0 ? "A" : "B";
  // Transparent only for the deck letter, which would otherwise get a black box on the coloured
  // button.
  SetBkMode(Dc, TRANSPARENT);
  HGDIOBJ Old = Fonts.DeckText ? SelectObject(Dc, Fonts.DeckText) : nullptr;
  DrawText(Dc, Deck.c_str(), -1, &Button, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (Old)
    SelectObject(Dc, Old);
  SetBkMode(Dc, OPAQUE);

  const std::string Pad(20, ' ');
  field(Dc, Fonts.DeckText, TitleArea, Scale, Info.title() + Pad);
  // Painting can change the data: for deck A with no recording under way this call clears the
  // stored upper time.
  field(Dc, Fonts.UpperTime, UpperTimeArea, Scale, Info.upperTimeText());
  field(Dc, Fonts.LowerTime, LowerTimeArea, Scale, Info.lowerTimeText());
  field(Dc, Fonts.DeckText, ChannelArea, Scale, Info.channel() + Pad);
  field(Dc, Fonts.DeckText, QualityArea, Scale, Info.quality() + Pad);
  audioIcon(Dc, Info.audioIcon(), Text, Scale);
}

CDeckInfoWnd::~CDeckInfoWnd() {
  // A parent window destroys its children along with itself, so the handle may already be dead
  // here.
  if (m_hWnd && IsWindow(m_hWnd))
    DestroyWindow(m_hWnd);
}

bool CDeckInfoWnd::Create(HWND Parent, int X, int Y, UINT ID) {
  // No background brush is set, so Windows does not erase the strip before painting, which would
  // bring flicker back.
  WNDCLASS Class{};
  Class.lpfnWndProc = windowProc;
  Class.lpszClassName = StripClass;
  Class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  RegisterClass(&Class); // a second strip finds the class there
  // m_Size is read here, and CMaxDeckInfoWnd replaces it in its constructor body, so Create must
  // be called on the finished object.
  m_hWnd = CreateWindowEx(0, StripClass, "", WS_CHILD | WS_VISIBLE, X, Y, m_Size.cx, m_Size.cy, Parent,
                          reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ID)), nullptr, this);
  return m_hWnd != nullptr;
}

LRESULT CALLBACK CDeckInfoWnd::windowProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_NCCREATE) {
    auto *Create = reinterpret_cast<CREATESTRUCT *>(L);
    SetWindowLongPtr(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Create->lpCreateParams));
  }
  auto *Self = reinterpret_cast<CDeckInfoWnd *>(GetWindowLongPtr(Window, GWLP_USERDATA));
  // m_hWnd is assigned only when CreateWindowEx returns, so messages sent during creation,
  // WM_NCCREATE included, get the default handling.
  if (!Self || Self->m_hWnd != Window)
    return DefWindowProc(Window, Message, W, L);
  return Self->onMessage(Message, W, L);
}

LRESULT CDeckInfoWnd::onMessage(UINT Message, WPARAM W, LPARAM L) {
  // The coordinates are signed 16-bit values. With the mouse captured the pointer can be left of
  // or above the strip, and 0xFFFF must read as -1.
  const POINT At{short(LOWORD(L)), short(HIWORD(L))};
  switch (Message) {
  case WM_PAINT: {
    PAINTSTRUCT Paint;
    HDC Dc = BeginPaint(m_hWnd, &Paint);
    // Drawn whole in memory and copied at once: no flicker while times run.
    RECT Client{};
    GetClientRect(m_hWnd, &Client);
    HDC Memory = CreateCompatibleDC(Dc);
    // Made from the window's DC: a new memory DC holds a monochrome bitmap, and one compatible
    // with that would lose the colours.
    HBITMAP Bitmap = CreateCompatibleBitmap(Dc, Client.right, Client.bottom);
    HGDIOBJ Old = SelectObject(Memory, Bitmap);
    drawDeckStrip(Memory, Info, Fonts, m_fScale, SIZE{Client.right, Client.bottom});
    BitBlt(Dc, 0, 0, Client.right, Client.bottom, Memory, 0, 0, SRCCOPY);
    // The bitmap must be out of the DC before it can be deleted.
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
    // The full-screen strip ignores presses, so it neither arms a drag nor captures the mouse.
    if (!m_bFullScreen)
      Info.OnLButtonDown(At);
    return 0;
  case WM_MOUSEMOVE:
    if (!m_bFullScreen)
      Info.OnMouseMove(At);
    return 0;
  case WM_LBUTTONUP:
    if (m_bFullScreen)
      Info.SelectDeck();
    else
      Info.OnLButtonUp(At);
    return 0;
  default:
    return DefWindowProc(m_hWnd, Message, W, L);
  }
}

} // namespace tvdeck
