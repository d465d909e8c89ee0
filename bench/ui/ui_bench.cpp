// A shelf of recordings as the viewer paints it: 140 thumbnails of 80 x 60
// and 100 text lines drawn into a 1600 x 74 canvas, which is then blitted
// to a window. Once through the gdi family (StretchDIBits, TextOut, BitBlt
// onto the window's DC), once in plain Cairo on image surfaces, in one run.
//
// Usage: ui_bench [rounds]. Each figure is min / median / max milliseconds
// per frame over the rounds; the ratio is Cairo's median over ours (1.0:
// as fast as plain Cairo; the target is at least 0.5).
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

#include <algorithm>
#include <cairo.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The canvas height of 74 is the 60 rows of a thumbnail plus a 14-pixel strip below it for the
// text lines.
constexpr int CanvasW = 1600, CanvasH = 74;
constexpr int ThumbW = 80, ThumbH = 60;
// More pictures and lines than the strip has room for: at 20 slots each slot is painted over with
// 7 thumbnails and 5 texts per frame. Thumbnail 23, for example, lands in slot 3, at x = 240.
constexpr int Thumbs = 140, Lines = 100;
constexpr int Slots = CanvasW / ThumbW;

struct Figure {
  double Min, Median, Max;
};

// Times each round as one block of Frames calls and divides, so the clock is read only twice a
// round. Rounds must be at least 1, as front() and back() need an element.
Figure measure(int Rounds, int Frames, const std::function<void()> &Frame) {
  std::vector<double> Each;
  for (int R = 0; R < Rounds; ++R) {
    auto Start = Clock::now();
    for (int I = 0; I < Frames; ++I)
      Frame();
    Each.push_back(std::chrono::duration<double, std::milli>(Clock::now() - Start).count() / Frames);
  }
  std::sort(Each.begin(), Each.end());
  // After sorting, the middle element is the median: index 4 of 9 rounds. With an even count it is
  // the upper of the two middle values.
  return {Each.front(), Each[Each.size() / 2], Each.back()};
}

// The thumbnails: 32-bit pixels, top row first, each a different picture.
std::vector<std::vector<uint32_t>> makeThumbnails() {
  std::vector<std::vector<uint32_t>> Out(Thumbs);
  for (int T = 0; T < Thumbs; ++T) {
    Out[T].resize(ThumbW * ThumbH);
    // Pixels are 0x00RRGGBB, each channel masked to 8 bits so that larger sums wrap. For T = 1, X
    // = 2, Y = 3 the channels are 7, 19 and 6, giving 0x071306.
    for (int Y = 0; Y < ThumbH; ++Y)
      for (int X = 0; X < ThumbW; ++X)
        Out[T][Y * ThumbW + X] = static_cast<uint32_t>(((X * 3 + T) & 0xFF) << 16 |
                                                       ((Y * 4 + T * 7) & 0xFF) << 8 | ((X + Y + T) & 0xFF));
  }
  return Out;
}

std::string lineText(int I) {
  char Text[32];
  // The minutes run from 10 to 59, so they keep two digits: I = 75 gives "Ch 16 21:35".
  std::snprintf(Text, sizeof Text, "Ch %d 21:%02d", I % 60 + 1, 10 + I % 50);
  return Text;
}

LRESULT CALLBACK quietProc(HWND W, UINT M, WPARAM Wp, LPARAM Lp) {
  // Returning 1 reports the background as erased, so DefWindowProc does no filling of its own.
  if (M == WM_ERASEBKGND)
    return 1;
  return DefWindowProc(W, M, Wp, Lp);
}

} // namespace

int main(int Argc, char **Argv) {
  // atoi gives 0 for text that is no number, which the lower bound turns into 3 rounds.
  int Rounds = Argc >= 2 ? std::max(3, std::atoi(Argv[1])) : 9;
  const int Frames = 20;
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char Root[] = "/tmp/ui_bench.XXXXXX";
  if (!::mkdtemp(Root))
    return 1;
  ::setenv("TAVISK_ROOT", Root, 1);
  std::vector<std::vector<uint32_t>> Pictures = makeThumbnails();
  std::vector<std::string> Texts;
  for (int I = 0; I < Lines; ++I)
    Texts.push_back(lineText(I));

  // ---- Through the platform.
  WNDCLASS Class{};
  Class.lpfnWndProc = quietProc;
  Class.lpszClassName = "ShelfStrip";
  RegisterClass(&Class);
  HWND Window = CreateWindow("ShelfStrip", "", WS_POPUP | WS_VISIBLE, 0, 0, CanvasW, CanvasH,
                             nullptr, nullptr, nullptr, nullptr);
  HDC Canvas = CreateCompatibleDC(nullptr);
  HBITMAP CanvasBits = CreateBitmap(CanvasW, CanvasH, 1, 32, nullptr);
  // The old bitmap and font are kept because they must go back into the DC before ours can be
  // deleted.
  HGDIOBJ OldBits = SelectObject(Canvas, CanvasBits);
  // A negative height asks for a character height of 11 pixels rather than a cell height, the
  // counterpart of Cairo's font size of 11 below.
  HFONT Font = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
  HGDIOBJ OldFont = SelectObject(Canvas, Font);
  SetBkMode(Canvas, TRANSPARENT);
  BITMAPINFO Info{};
  // The negative height marks the rows as top row first, the order makeThumbnails writes; a
  // positive one would show the pictures upside down.
  Info.bmiHeader = {sizeof(BITMAPINFOHEADER), ThumbW, -ThumbH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  RECT All{0, 0, CanvasW, CanvasH};
  auto ours = [&] {
    FillRect(Canvas, &All, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (int T = 0; T < Thumbs; ++T)
      StretchDIBits(Canvas, (T % Slots) * ThumbW, 0, ThumbW, ThumbH, 0, 0, ThumbW, ThumbH,
                    Pictures[T].data(), &Info, DIB_RGB_COLORS, SRCCOPY);
    for (int I = 0; I < Lines; ++I)
      TextOut(Canvas, (I % Slots) * ThumbW + 2, ThumbH, Texts[I].c_str(),
              static_cast<int>(Texts[I].size()));
    // The window's DC is fetched and released in every frame, so its cost is part of the measured
    // time.
    HDC Dc = GetDC(Window);
    BitBlt(Dc, 0, 0, CanvasW, CanvasH, Canvas, 0, 0, SRCCOPY);
    ReleaseDC(Window, Dc);
  };

  // ---- Plain Cairo: the same canvas, then painted onto a window-sized surface.
  cairo_surface_t *CairoCanvas = cairo_image_surface_create(CAIRO_FORMAT_RGB24, CanvasW, CanvasH);
  cairo_surface_t *CairoWindow = cairo_image_surface_create(CAIRO_FORMAT_RGB24, CanvasW, CanvasH);
  std::vector<cairo_surface_t *> CairoThumbs;
  // These surfaces use the pixel memory in Pictures without copying it, so the vectors must not be
  // resized or freed while the surfaces exist.
  for (auto &P : Pictures)
    CairoThumbs.push_back(cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char *>(P.data()), CAIRO_FORMAT_RGB24, ThumbW, ThumbH, ThumbW * 4));
  auto plain = [&] {
    cairo_t *Cr = cairo_create(CairoCanvas);
    cairo_set_source_rgb(Cr, 1, 1, 1);
    cairo_paint(Cr);
    for (int T = 0; T < Thumbs; ++T) {
      cairo_set_source_surface(Cr, CairoThumbs[T], (T % Slots) * ThumbW, 0);
      cairo_rectangle(Cr, (T % Slots) * ThumbW, 0, ThumbW, ThumbH);
      cairo_fill(Cr);
    }
    cairo_select_font_face(Cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(Cr, 11);
    cairo_set_source_rgb(Cr, 0, 0, 0);
    for (int I = 0; I < Lines; ++I) {
      // Cairo places text by its baseline while TextOut by default takes the top of the cell,
      // hence the extra 10 pixels.
      cairo_move_to(Cr, (I % Slots) * ThumbW + 2, ThumbH + 10);
      cairo_show_text(Cr, Texts[I].c_str());
    }
    cairo_destroy(Cr);
    cairo_surface_flush(CairoCanvas);
    cairo_t *Blit = cairo_create(CairoWindow);
    cairo_set_source_surface(Blit, CairoCanvas, 0, 0);
    // SOURCE replaces the target pixels without blending, as SRCCOPY does in the BitBlt above.
    cairo_set_operator(Blit, CAIRO_OPERATOR_SOURCE);
    cairo_paint(Blit);
    cairo_destroy(Blit);
    cairo_surface_flush(CairoWindow);
  };

  ours(); // warm the font caches of both before measuring
  plain();
  Figure Ours = measure(Rounds, Frames, ours);
  Figure Plain = measure(Rounds, Frames, plain);
  std::printf("%-44s %10s %10s %10s\n", "ms per frame", "min", "median", "max");
  std::printf("%-44s %10.3f %10.3f %10.3f\n", "gdi + user (StretchDIBits, TextOut, BitBlt)", Ours.Min,
              Ours.Median, Ours.Max);
  std::printf("%-44s %10.3f %10.3f %10.3f\n", "plain Cairo", Plain.Min, Plain.Median, Plain.Max);
  // Higher is better here: Cairo at 2 ms against ours at 4 ms prints 0.50.
  std::printf("ratio (Cairo / ours, target >= 0.5): %.2f\n", Plain.Median / Ours.Median);

  for (cairo_surface_t *S : CairoThumbs)
    cairo_surface_destroy(S);
  cairo_surface_destroy(CairoCanvas);
  cairo_surface_destroy(CairoWindow);
  SelectObject(Canvas, OldFont);
  SelectObject(Canvas, OldBits);
  DeleteObject(Font);
  DeleteObject(CanvasBits);
  DeleteDC(Canvas);
  DestroyWindow(Window);
  std::string Clean = std::string("rm -rf ") + Root;
  // The exit code reflects only whether the temporary folder could be removed; the ratio is
  // printed but does not affect it.
  return std::system(Clean.c_str()) == 0 ? 0 : 1;
}
