// A 720 x 480 window in the classic look, repainted whole: its sizing
// frame, caption with buttons, a menu bar, and a page of standard controls
// (push buttons, check boxes, radio buttons, a group box, edit fields, a
// list box, a drop-down list and labels). Once through the user and gdi
// families (RedrawWindow of the frame, the client area and every child),
// once as the same rectangles, lines and texts in plain Cairo, in one run.
// Then DrawEdge alone against filling its eight lines directly with Cairo.
//
// Usage: ui_window_bench [rounds [folder]]; with a folder, both pictures
// are written there as ours.png and cairo.png to be looked at. Each figure is min / median / max
// milliseconds (microseconds for DrawEdge) per call over the rounds; the
// ratio is ours over Cairo's median (the target is at most 3).
#include "platform/gdi/gdi.h"
#include "platform/user/render.h"
#include "platform/user/user.h"

#include <algorithm>
#include <cairo.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The outer size, with frame, caption and menu bar; the client area is smaller.
constexpr int WindowW = 720, WindowH = 480;

struct Figure {
  double Min, Median, Max;
};

// Scale converts milliseconds to the unit printed: 1 keeps them, 1000 gives microseconds. A round
// of 2000 calls taking 10 ms with Scale 1000 yields 10 * 1000 / 2000 = 5 us per call.
Figure measure(int Rounds, int Calls, double Scale, const std::function<void()> &Call) {
  std::vector<double> Each;
  for (int R = 0; R < Rounds; ++R) {
    auto Start = Clock::now();
    for (int I = 0; I < Calls; ++I)
      Call();
    Each.push_back(std::chrono::duration<double, std::milli>(Clock::now() - Start).count() * Scale / Calls);
  }
  std::sort(Each.begin(), Each.end());
  return {Each.front(), Each[Each.size() / 2], Each.back()};
}

void print(const char *Name, const Figure &F) {
  std::printf("%-48s %10.3f %10.3f %10.3f\n", Name, F.Min, F.Median, F.Max);
}

// ---- The window through the platform.

HFONT pageFont() {
  // Created on the first call and shared by all the controls. WM_SETFONT hands over no ownership,
  // so the font has to outlive every control that uses it.
  static HFONT Font = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0,
                                 DEFAULT_PITCH | FF_SWISS, "MS Shell Dlg");
  return Font;
}

HWND control(HWND Parent, const char *Class, const char *Text, DWORD Style, DWORD ExStyle, int X, int Y,
             int W, int H, int Id) {
  // For a child window the menu parameter carries the control's id, which is widened to pointer
  // size before the cast.
  HWND C = CreateWindowEx(ExStyle, Class, Text, WS_CHILD | WS_VISIBLE | Style, X, Y, W, H, Parent,
                          reinterpret_cast<HMENU>(static_cast<intptr_t>(Id)), nullptr, nullptr);
  // FALSE asks for no immediate redraw; the window is repainted whole later on.
  SendMessage(C, WM_SETFONT, reinterpret_cast<WPARAM>(pageFont()), FALSE);
  return C;
}

// plainWindow draws these same strings in a loop with a fixed count of 12, so a change in length
// here needs one there too.
const char *const ListItems[] = {"Channel 1",  "Channel 3",  "Channel 4",  "Channel 6",
                                 "Channel 8",  "Channel 10", "Channel 12", "Channel 21",
                                 "Channel 23", "Channel 25", "Channel 27", "Channel 30"};

LRESULT CALLBACK pageProc(HWND W, UINT M, WPARAM Wp, LPARAM Lp) {
  // BeginPaint also validates the update region; without it the window would stay invalid and
  // WM_PAINT would keep coming. The panel rectangle is repeated in client coordinates near the end
  // of plainWindow, and the two must agree.
  if (M == WM_PAINT) {
    PAINTSTRUCT Paint;
    HDC Dc = BeginPaint(W, &Paint);
    RECT Panel{16, 360, 700, 400};
    DrawEdge(Dc, &Panel, EDGE_ETCHED, BF_RECT);
    EndPaint(W, &Paint);
    return 0;
  }
  return DefWindowProc(W, M, Wp, Lp);
}

HWND makeWindow() {
  WNDCLASS Class{};
  Class.lpfnWndProc = pageProc;
  Class.hbrBackground = GetSysColorBrush(COLOR_3DFACE);
  Class.lpszClassName = "BenchPage";
  RegisterClass(&Class);
  HMENU Bar = CreateMenu();
  // Each heading gets an empty popup, enough for the bar to be drawn. Once attached to the window,
  // the bar and its popups are destroyed along with it.
  for (const char *Item : {"&File", "&Edit", "&View", "&Help"})
    AppendMenu(Bar, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), Item);
  // WS_CLIPCHILDREN keeps the page's own background and panel out of the areas its controls cover.
  HWND W = CreateWindow("BenchPage", "Channel Settings", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                        0, 0, WindowW, WindowH, nullptr, Bar, nullptr, nullptr);
  control(W, "Button", "Tuning", BS_GROUPBOX, 0, 12, 8, 330, 160, 100);
  control(W, "Static", "&Country:", SS_LEFT, 0, 24, 30, 80, 14, 101);
  // The height of 120 includes the dropped list; the closed field is much lower, and plainWindow
  // draws it 21 pixels high.
  HWND Combo = control(W, "ComboBox", "", CBS_DROPDOWNLIST | WS_TABSTOP, 0, 110, 26, 200, 120, 102);
  for (const char *Country : {"Japan", "United States", "Germany"})
    SendMessage(Combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Country));
  // Picks "Japan", the text plainWindow draws highlighted in its copy of the field.
  SendMessage(Combo, CB_SETCURSEL, 0, 0);
  control(W, "Static", "&Name:", SS_LEFT, 0, 24, 60, 80, 14, 103);
  control(W, "Edit", "Evening news", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 110, 56, 200, 21, 104);
  control(W, "Static", "&Frequency:", SS_LEFT, 0, 24, 90, 80, 14, 105);
  control(W, "Edit", "91.25 MHz", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 110, 86, 200, 21, 106);
  control(W, "Button", "Fine tuning", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 24, 118, 140, 16, 107);
  control(W, "Button", "Skip when scanning", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 24, 140, 140, 16, 108);
  control(W, "Button", "Sound", BS_GROUPBOX, 0, 12, 176, 330, 120, 110);
  control(W, "Button", "&Stereo", BS_AUTORADIOBUTTON | WS_GROUP, 0, 24, 198, 140, 16, 111);
  control(W, "Button", "&Main language", BS_AUTORADIOBUTTON, 0, 24, 220, 140, 16, 112);
  control(W, "Button", "S&ub language", BS_AUTORADIOBUTTON, 0, 24, 242, 140, 16, 113);
  control(W, "Button", "Mute at start", BS_AUTOCHECKBOX, 0, 24, 266, 140, 16, 114);
  control(W, "Static", "C&hannels:", SS_LEFT, 0, 360, 12, 100, 14, 115);
  HWND List = control(W, "ListBox", "", LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 360, 30,
                      200, 266, 116);
  for (const char *Item : ListItems)
    SendMessage(List, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Item));
  // Index 2 is "Channel 4", the row plainWindow draws highlighted.
  SendMessage(List, LB_SETCURSEL, 2, 0);
  control(W, "Button", "&Add", BS_PUSHBUTTON | WS_TABSTOP, 0, 580, 30, 110, 23, 117);
  control(W, "Button", "&Remove", BS_PUSHBUTTON | WS_TABSTOP, 0, 580, 60, 110, 23, 118);
  control(W, "Button", "Move &up", BS_PUSHBUTTON | WS_TABSTOP, 0, 580, 90, 110, 23, 119);
  control(W, "Button", "Move do&wn", BS_PUSHBUTTON | WS_TABSTOP, 0, 580, 120, 110, 23, 120);
  control(W, "Static", "Changes take effect when the tuner is next started.", SS_LEFT, 0, 24, 372, 600, 14,
          121);
  // The default button has an additional dark border, which plainButton draws when its Default
  // argument is true.
  control(W, "Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 420, 412, 85, 23, 1);
  control(W, "Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 0, 512, 412, 85, 23, 2);
  control(W, "Button", "&Apply", BS_PUSHBUTTON | WS_TABSTOP, 0, 604, 412, 85, 23, 122);
  return W;
}

// ---- The same content in plain Cairo.

struct Painter {
  // Borrowed: whoever makes the Painter creates the context and destroys it.
  cairo_t *Cr;
  void colour(uint32_t Rgb) {
    // Colours are 0xRRGGBB, not the 0x00BBGGRR order of a COLORREF. 0x000080 becomes red 0, green
    // 0 and blue 128 / 255, about 0.5.
    cairo_set_source_rgb(Cr, ((Rgb >> 16) & 0xFF) / 255.0, ((Rgb >> 8) & 0xFF) / 255.0, (Rgb & 0xFF) / 255.0);
  }
  void fill(double X, double Y, double W, double H, uint32_t Rgb) {
    colour(Rgb);
    cairo_rectangle(Cr, X, Y, W, H);
    cairo_fill(Cr);
  }
  // One edge line pair: top and left in one colour, bottom and right in another.
  void edge(int L, int T, int R, int B, uint32_t TopLeft, uint32_t BottomRight) {
    // R and B are exclusive, as in a RECT: a box from 40 to 200 has its right line at x = 199. The
    // bottom and right lines come last, so the top-right and bottom-left corner pixels take the
    // BottomRight colour.
    fill(L, T, R - L, 1, TopLeft);
    fill(L, T, 1, B - T, TopLeft);
    fill(L, B - 1, R - L, 1, BottomRight);
    fill(R - 1, T, 1, B - T, BottomRight);
  }
  void text(const char *S, double X, double Y, uint32_t Rgb = 0) {
    colour(Rgb);
    // Callers give the top of the text; 10 pixels down is the baseline Cairo wants.
    cairo_move_to(Cr, X, Y + 10);
    cairo_show_text(Cr, S);
  }
};

constexpr uint32_t Face = 0xC0C0C0, Light = 0xDFDFDF, Hilight = 0xFFFFFF, Shadow = 0x808080, Dark = 0x000000;

void plainButton(Painter &P, int X, int Y, int W, int H, const char *Text, bool Default) {
  if (Default) {
    P.edge(X, Y, X + W, Y + H, Dark, Dark);
    // The rest of the button moves inside the dark border: OK at 420, 412 sized 85 x 23 continues
    // as 421, 413 sized 83 x 21.
    ++X, ++Y, W -= 2, H -= 2;
  }
  P.fill(X, Y, W, H, Face);
  P.edge(X, Y, X + W, Y + H, Hilight, Dark);
  P.edge(X + 1, Y + 1, X + W - 1, Y + H - 1, Light, Shadow);
  // The text is not measured; each caption starts 12 pixels left of the middle, so "Add" starts at
  // 580 + 55 - 12 = 623.
  P.text(Text, X + W / 2 - 12, Y + 5);
}

void plainCheck(Painter &P, int X, int Y, const char *Text, bool Radio) {
  if (Radio) {
    P.colour(Shadow);
    // 6.3 is slightly more than a full turn of 2 pi, so the circle closes. The white disc of
    // radius 4 over this one of radius 6 leaves a ring 2 pixels wide.
    cairo_arc(P.Cr, X + 6.5, Y + 8.5, 6, 0, 6.3);
    cairo_fill(P.Cr);
    P.colour(Hilight);
    cairo_arc(P.Cr, X + 6.5, Y + 8.5, 4, 0, 6.3);
    cairo_fill(P.Cr);
  } else {
    // Two nested one-pixel edges in a box of 13 x 13 leave the 9 x 9 white interior filled below.
    P.edge(X, Y + 2, X + 13, Y + 15, Shadow, Hilight);
    P.edge(X + 1, Y + 3, X + 12, Y + 14, Dark, Light);
    P.fill(X + 2, Y + 4, 9, 9, Hilight);
  }
  P.text(Text, X + 17, Y + 2);
}

void plainField(Painter &P, int X, int Y, int W, int H) {
  // Dark lines at the top left and light ones at the bottom right make the field look sunken, the
  // reverse of plainButton.
  P.edge(X, Y, X + W, Y + H, Shadow, Hilight);
  P.edge(X + 1, Y + 1, X + W - 1, Y + H - 1, Dark, Light);
  P.fill(X + 2, Y + 2, W - 4, H - 4, Hilight);
}

void plainGroup(Painter &P, int X, int Y, int W, int H, const char *Text) {
  // The second edge, one pixel further in with the colours swapped, turns the line into an etched
  // groove. It starts 6 pixels down so that it runs behind the caption, and the Face fill then
  // clears that stretch before the text is drawn.
  P.edge(X, Y + 6, X + W, Y + H, Shadow, Hilight);
  P.edge(X + 1, Y + 7, X + W - 1, Y + H - 1, Hilight, Shadow);
  P.fill(X + 6, Y, 60, 14, Face);
  P.text(Text, X + 8, Y);
}

void plainWindow(cairo_surface_t *Surface) {
  // A new context for every call starts without the translation made further down, so a repeated
  // call begins at the window's corner again.
  Painter P{cairo_create(Surface)};
  cairo_select_font_face(P.Cr, "DejaVu Sans Condensed", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(P.Cr, 11);
  // The sizing frame, the caption with its buttons, the menu bar.
  P.edge(0, 0, WindowW, WindowH, Light, Dark);
  // Together with the lines before and after, this makes four nested rings of one pixel, the
  // 4-pixel frame that the caption and client area start behind.
  P.edge(1, 1, WindowW - 1, WindowH - 1, Hilight, Shadow);
  P.edge(2, 2, WindowW - 2, WindowH - 2, Face, Face);
  P.edge(3, 3, WindowW - 3, WindowH - 3, Face, Face);
  P.fill(4, 4, WindowW - 8, 18, 0x000080);
  P.text("Channel Settings", 8, 6, Hilight);
  for (int B = 0; B < 3; ++B) {
    // Positions run from right to left with a gap of 2 pixels after the first button: x is 698,
    // 680 and 664 for B = 0, 1 and 2.
    const int X = WindowW - 6 - 16 * (B + 1) - (B ? 2 : 0);
    P.fill(X, 6, 16, 14, Face);
    P.edge(X, 6, X + 16, 20, Hilight, Dark);
    P.edge(X + 1, 7, X + 15, 19, Light, Shadow);
    P.fill(X + 4, 12, 8, 2, Dark);
  }
  P.fill(4, 22, WindowW - 8, 19, Face);
  int MenuX = 10;
  for (const char *Item : {"File", "Edit", "View", "Help"}) {
    P.text(Item, MenuX, 25);
    MenuX += 40;
  }
  // The client area and its controls.
  const int Cx = 4, Cy = 42;
  // From here on coordinates are relative to the client area, so the numbers match those passed to
  // control() in makeWindow.
  cairo_translate(P.Cr, Cx, Cy);
  // 46 is the 42 pixels above the client area plus the 4 of the lower frame, so the fill ends at
  // 476 of 480.
  P.fill(0, 0, WindowW - 8, WindowH - 46, Face);
  plainGroup(P, 12, 8, 330, 160, "Tuning");
  P.text("Country:", 24, 30);
  plainField(P, 110, 26, 200, 21);
  P.fill(113, 28, 176, 17, 0x000080);
  P.text("Japan", 116, 30, Hilight);
  P.fill(292, 28, 16, 17, Face);
  P.edge(292, 28, 308, 45, Light, Dark);
  P.edge(293, 29, 307, 44, Hilight, Shadow);
  // The arrow is four rows of 7, 5, 3 and 1 pixels, each indented by one more, so all are centred
  // on the column at x = 300.
  P.fill(297, 35, 7, 1, Dark);
  P.fill(298, 36, 5, 1, Dark);
  P.fill(299, 37, 3, 1, Dark);
  P.fill(300, 38, 1, 1, Dark);
  P.text("Name:", 24, 60);
  plainField(P, 110, 56, 200, 21);
  P.text("Evening news", 114, 60);
  P.text("Frequency:", 24, 90);
  plainField(P, 110, 86, 200, 21);
  P.text("91.25 MHz", 114, 90);
  plainCheck(P, 24, 118, "Fine tuning", false);
  plainCheck(P, 24, 140, "Skip when scanning", false);
  plainGroup(P, 12, 176, 330, 120, "Sound");
  plainCheck(P, 24, 198, "Stereo", true);
  plainCheck(P, 24, 220, "Main language", true);
  plainCheck(P, 24, 242, "Sub language", true);
  plainCheck(P, 24, 266, "Mute at start", false);
  P.text("Channels:", 360, 12);
  plainField(P, 360, 30, 200, 266);
  // Rows are 13 pixels high, so the selected row 2 starts at 32 + 26 = 58. Its bar has to be
  // filled before its text is drawn, or it would hide it.
  for (int I = 0; I < 12; ++I) {
    if (I == 2)
      P.fill(362, 32 + 13 * I, 180, 13, 0x000080);
    P.text(ListItems[I], 364, 32 + 13 * I, I == 2 ? Hilight : 0);
  }
  plainButton(P, 580, 30, 110, 23, "Add", false);
  plainButton(P, 580, 60, 110, 23, "Remove", false);
  plainButton(P, 580, 90, 110, 23, "Move up", false);
  plainButton(P, 580, 120, 110, 23, "Move down", false);
  // The same etched panel that pageProc draws with DrawEdge: a sunken edge with a raised one
  // inside it.
  P.edge(16, 360, 700, 400, Shadow, Hilight);
  P.edge(17, 361, 699, 399, Hilight, Shadow);
  P.text("Changes take effect when the tuner is next started.", 24, 372);
  plainButton(P, 420, 412, 85, 23, "OK", true);
  plainButton(P, 512, 412, 85, 23, "Cancel", false);
  plainButton(P, 604, 412, 85, 23, "Apply", false);
  // Only the context goes; the surface belongs to the caller and keeps the picture for the next
  // call or for the PNG.
  cairo_destroy(P.Cr);
  cairo_surface_flush(Surface);
}

} // namespace

int main(int Argc, char **Argv) {
  const int Rounds = Argc >= 2 ? std::max(3, std::atoi(Argv[1])) : 9;
  char Root[] = "/tmp/ui_window_bench.XXXXXX";
  if (!::mkdtemp(Root))
    return 1;
  ::setenv("TAVISK_ROOT", Root, 1);

  HWND Window = makeWindow();
  // RDW_UPDATENOW makes the painting happen before the call returns, so that it falls inside the
  // timing; this program runs no message loop that would deliver the paint later. RDW_FRAME adds
  // the frame and caption, RDW_ALLCHILDREN the controls.
  auto ours = [&] {
    RedrawWindow(Window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  };
  cairo_surface_t *Surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, WindowW, WindowH);
  auto plain = [&] { plainWindow(Surface); };

  // DrawEdge on the window's client area, against its eight lines filled
  // in Cairo on a surface of the same size.
  HDC WindowDc = GetDC(Window);
  RECT Box{40, 40, 200, 100};
  auto edge = [&] {
    // DrawEdge takes a rectangle it may modify, so each call gets a fresh copy and Box stays the
    // same for the Cairo side.
    RECT R = Box;
    DrawEdge(WindowDc, &R, EDGE_RAISED, BF_RECT);
  };
  // A context of its own, kept for all calls, so the cost of creating one stays out of the line
  // figures. The full Cairo repaint, by contrast, includes it.
  cairo_t *EdgeCr = cairo_create(Surface);
  Painter Lines{EdgeCr};
  auto lines = [&] {
    // Two edges of four fills each give the eight lines, with the outer pair in Light and Dark and
    // the inner in Hilight and Shadow.
    Lines.edge(Box.left, Box.top, Box.right, Box.bottom, Light, Dark);
    Lines.edge(Box.left + 1, Box.top + 1, Box.right - 1, Box.bottom - 1, Hilight, Shadow);
  };

  ours(); // warm the font caches of both before measuring
  plain();
  // A full repaint must cover the whole window: paint it over in a colour
  // no part of it has, repaint, and look for that colour.
  HDC Whole = GetWindowDC(Window);
  RECT All{0, 0, WindowW, WindowH};
  // Magenta has equal red and blue, so it reads 0xFF00FF in both the COLORREF and the 0xRRGGBB
  // order.
  HBRUSH Marker = CreateSolidBrush(RGB(255, 0, 255));
  FillRect(Whole, &All, Marker);
  ReleaseDC(Window, Whole);
  DeleteObject(Marker);
  ours();
  const std::optional<tavisk::ui::Image> Check = tavisk::ui::renderWindow(Window);
  // No image counts as not covered. The mask drops the top byte, so only the colour is compared.
  const bool Covered = Check && std::none_of(Check->Pixels.begin(), Check->Pixels.end(),
                                             [](uint32_t P) { return (P & 0xFFFFFFu) == 0xFF00FFu; });
  // Saved before the measurements, because the DrawEdge and line runs leave their box on the
  // window and on Surface.
  if (Argc >= 3) {
    tavisk::ui::renderWindowToPng(Window, std::string(Argv[2]) + "/ours.png");
    cairo_surface_write_to_png(Surface, (std::string(Argv[2]) + "/cairo.png").c_str());
  }
  // Repaints run 20 to a round and stay in milliseconds; the far shorter edge calls run 2000 to a
  // round and are scaled to microseconds.
  const Figure Ours = measure(Rounds, 20, 1, ours);
  const Figure Plain = measure(Rounds, 20, 1, plain);
  const Figure Edge = measure(Rounds, 2000, 1000, edge);
  const Figure Lined = measure(Rounds, 2000, 1000, lines);
  std::printf("%-48s %10s %10s %10s\n", "", "min", "median", "max");
  print("full repaint, user + gdi (ms)", Ours);
  print("the same in plain Cairo (ms)", Plain);
  print("DrawEdge EDGE_RAISED on a window DC (us)", Edge);
  print("its eight lines in plain Cairo (us)", Lined);
  std::printf("the repaint covers the whole window: %s\n", Covered ? "yes" : "NO");
  // Lower is better: 6 ms for ours against 2 ms for Cairo prints 3.00, just at the target.
  std::printf("repaint ratio (ours / Cairo, target <= 3): %.2f\n", Ours.Median / Plain.Median);
  std::printf("DrawEdge ratio (ours / Cairo, target <= 3): %.2f\n", Edge.Median / Lined.Median);

  cairo_destroy(EdgeCr);
  cairo_surface_destroy(Surface);
  ReleaseDC(Window, WindowDc);
  DestroyWindow(Window);
  std::string Clean = std::string("rm -rf ") + Root;
  // The exit code tells only whether the folder was removed; neither the coverage check nor the
  // ratios change it.
  return std::system(Clean.c_str()) == 0 ? 0 : 1;
}
