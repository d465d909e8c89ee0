/*
 * Keeps a copy of the last picture and draws it, scaled, through a memory bitmap onto a DC. take
 * fills Picture; draw sizes the scratch bitmap to the target, scales into it and copies it out.
 * With a key, draw first reads the window back and compares it with what it drew before, so the
 * scratch buffers carry state from one keyed draw to the next. Lock guards the picture and that
 * state; ensureScratch and scale run inside draw with it already held and must not take it again.
 */
#include "platform/dshow/render/frame_painter.h"

#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cairo.h>
#include <cstring>

namespace tavisk::dshow::render {

namespace {

// A COLORREF has red in its low byte, so 0x000000FF becomes 0x00FF0000, the order of the DIB's
// pixels.
uint32_t pixelOf(COLORREF Color) {
  return uint32_t(GetRValue(Color)) << 16 | uint32_t(GetGValue(Color)) << 8 | GetBValue(Color);
}

bool sameRect(const RECT &A, const RECT &B) {
  return A.left == B.left && A.top == B.top && A.right == B.right && A.bottom == B.bottom;
}

} // namespace

FramePainter::~FramePainter() { releaseScratch(); }

// The old bitmap is selected back first, because GDI does not delete a bitmap that is still
// selected into a DC. Clearing the members lets ensureScratch start over after a failure.
void FramePainter::releaseScratch() {
  if (Memory && Previous)
    SelectObject(Memory, Previous);
  if (Scratch)
    DeleteObject(static_cast<HBITMAP>(Scratch));
  if (Memory)
    DeleteDC(Memory);
  Memory = nullptr;
  Scratch = nullptr;
  Previous = nullptr;
  Bits = nullptr;
  ScratchWidth = ScratchHeight = 0;
}

bool FramePainter::take(const FrameLayout &Layout, const BYTE *Data, size_t Length) {
  // Checked before the resize, so a short sample leaves the earlier picture and its size
  // untouched.
  if (!Data || Length < Layout.bytes())
    return false;
  std::lock_guard<std::mutex> Guard(Lock);
  Picture.resize(size_t(Layout.Width) * size_t(Layout.Rows));
  Width = Layout.Width;
  Height = Layout.Rows;
  return convertFrame(Layout, Data, Length, Picture.data(), size_t(Width));
}

bool FramePainter::hasPicture() const {
  std::lock_guard<std::mutex> Guard(Lock);
  return !Picture.empty();
}

SIZE FramePainter::pictureSize() const {
  std::lock_guard<std::mutex> Guard(Lock);
  return SIZE{Width, Height};
}

void FramePainter::paintClient(HDC Dc, const RECT &Client) {
  // The empty source rectangle asks for the whole picture. Black also covers the case where a
  // picture exists but drawing it failed.
  if (Dc && !draw(Dc, RECT{}, Client, std::nullopt))
    FillRect(Dc, &Client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void FramePainter::forgetPlace() {
  std::lock_guard<std::mutex> Guard(Lock);
  // Drawn can keep its old values, as it is consulted only where Shown is set.
  std::fill(Shown.begin(), Shown.end(), 0);
  LastTarget = RECT{};
}

bool FramePainter::ensureScratch(LONG W, LONG H) {
  // The scratch is reused while the size stays the same. A new size clears Shown, so the next
  // keyed draw recognises only the key colour itself.
  if (Memory && ScratchWidth == W && ScratchHeight == H)
    return true;
  releaseScratch();
  Memory = CreateCompatibleDC(nullptr);
  if (!Memory)
    return false;
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biWidth = W;
  Info.bmiHeader.biHeight = -H; // top row first, like Cairo's images
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  void *Pixels = nullptr;
  HBITMAP Made = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Pixels, nullptr, 0);
  // Stored before the check so that releaseScratch can delete the bitmap if the check fails.
  Scratch = Made;
  if (!Made || !Pixels) {
    releaseScratch();
    return false;
  }
  Previous = SelectObject(Memory, Made);
  Bits = static_cast<uint32_t *>(Pixels);
  ScratchWidth = W;
  ScratchHeight = H;
  const size_t Count = size_t(W) * size_t(H);
  Scaled.assign(Count, 0);
  Drawn.assign(Count, 0);
  Shown.assign(Count, 0);
  return true;
}

// Source (inside the picture) scaled to Width x Height into Out.
void FramePainter::scale(const RECT &Source, LONG W, LONG H, uint32_t *Out) {
  const LONG SourceWidth = Source.right - Source.left, SourceHeight = Source.bottom - Source.top;
  // Points at the source's top left pixel. Rows are still a full picture Width apart, which is why
  // both the copy and Cairo's stride use Width and not SourceWidth.
  const uint32_t *From = Picture.data() + size_t(Source.top) * size_t(Width) + size_t(Source.left);
  if (SourceWidth == W && SourceHeight == H) {
    for (LONG Y = 0; Y < H; ++Y)
      std::memcpy(Out + size_t(Y) * size_t(W), From + size_t(Y) * size_t(Width), size_t(W) * 4);
    return;
  }
  cairo_surface_t *In = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char *>(const_cast<uint32_t *>(From)), CAIRO_FORMAT_RGB24, SourceWidth, SourceHeight,
      int(Width) * 4);
  cairo_surface_t *To =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(Out), CAIRO_FORMAT_RGB24, W, H, int(W) * 4);
  cairo_t *Cr = cairo_create(To);
  cairo_scale(Cr, double(W) / SourceWidth, double(H) / SourceHeight);
  cairo_set_source_surface(Cr, In, 0, 0);
  cairo_pattern_t *Pattern = cairo_get_source(Cr);
  cairo_pattern_set_filter(Pattern, CAIRO_FILTER_BILINEAR);
  // The edge pixels stretch outwards instead of fading to black.
  cairo_pattern_set_extend(Pattern, CAIRO_EXTEND_PAD);
  cairo_set_operator(Cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(Cr);
  cairo_destroy(Cr);
  // Finishes Cairo's drawing before the caller reads the pixels through Out.
  cairo_surface_flush(To);
  cairo_surface_destroy(To);
  cairo_surface_destroy(In);
}

bool FramePainter::draw(HDC Dc, const RECT &Asked, const RECT &Target, std::optional<COLORREF> Key) {
  if (!Dc)
    return false;
  std::lock_guard<std::mutex> Guard(Lock);
  if (Picture.empty())
    return false;
  RECT Source = Asked;
  // Tested before the clamping, so only a rectangle that was empty when passed in means the whole
  // picture. One from 700 to 800 on a picture 640 wide clamps to 640..640 and is refused below.
  if (Source.right <= Source.left || Source.bottom <= Source.top)
    Source = RECT{0, 0, Width, Height};
  Source.left = std::clamp(Source.left, LONG(0), Width);
  Source.right = std::clamp(Source.right, LONG(0), Width);
  Source.top = std::clamp(Source.top, LONG(0), Height);
  Source.bottom = std::clamp(Source.bottom, LONG(0), Height);
  const LONG W = Target.right - Target.left, H = Target.bottom - Target.top;
  if (Source.right <= Source.left || Source.bottom <= Source.top || W <= 0 || H <= 0)
    return false;
  if (!ensureScratch(W, H))
    return false;
  if (!Key) {
    scale(Source, W, H, Bits);
    return BitBlt(Dc, Target.left, Target.top, W, H, Memory, 0, 0, SRCCOPY) != FALSE;
  }

  // What the window shows there now decides where the picture goes.
  if (!sameRect(Target, LastTarget))
    std::fill(Shown.begin(), Shown.end(), 0);
  LastTarget = Target;
  // Copies the window's present pixels into the DIB, where Bits reads them.
  if (!BitBlt(Memory, 0, 0, W, H, Dc, Target.left, Target.top, SRCCOPY))
    return false;
  scale(Source, W, H, Scaled.data());
  const uint32_t KeyPixel = pixelOf(*Key);
  const size_t Count = size_t(W) * size_t(H);
  for (size_t I = 0; I < Count; ++I) {
    const uint32_t Now = Bits[I] & 0xFFFFFF;
    // If 0x102030 was drawn here and is still there, the pixel is the picture's to replace; if the
    // owner has since painted another colour, it is left alone until the key returns.
    const bool Keyed = Now == KeyPixel || (Shown[I] && Now == Drawn[I]);
    uint32_t Pixel = Scaled[I] & 0xFFFFFF;
    // The key colour marks what is left alone below; a picture pixel of
    // exactly that colour is moved by one step of blue.
    if (Pixel == KeyPixel)
      Pixel ^= 1;
    Shown[I] = Keyed;
    Drawn[I] = Pixel;
    Bits[I] = Keyed ? Pixel : KeyPixel;
  }
  // Only the keyed pixels are written: what the owner paints meanwhile
  // elsewhere in the rectangle stays.
  return TransparentBlt(Dc, Target.left, Target.top, W, H, Memory, 0, 0, W, H, *Key) != FALSE;
}

} // namespace tavisk::dshow::render
