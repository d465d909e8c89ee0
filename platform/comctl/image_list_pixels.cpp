/*
 * Converts bitmaps and icons to top-down 32-bit pixels and composes one such image onto a device
 * context. Icons are rendered and images composed on a Canvas, an off-screen section whose pixels
 * the code reads and writes directly. The blending helpers expect premultiplied colour, with no
 * channel above its alpha, and iconPixels makes sure of that. Nothing is shared between calls;
 * each one creates and releases its own GDI objects.
 */
#include "platform/comctl/internal/image_list_pixels.h"

#include "platform/user/user.h"

#include <algorithm>
#include <cstring>

namespace tavisk::comctl {

namespace {

// The negative height puts the top row first, and 32-bit rows need no padding, so pixel (X, Y) is
// at Y * Width + X.
BITMAPINFO topDown32(int Width, int Height) {
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biWidth = Width;
  Info.bmiHeader.biHeight = -Height;
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  return Info;
}

// A memory DC holding a fresh 32-bit top-down section; every handle goes
// with the object.
class Canvas {
public:
  // A failed step leaves the later handles null, so ok() must be checked before dc() or bits() is
  // used.
  Canvas(HDC Like, int Width, int Height) : Width(Width), Height(Height) {
    Dc = CreateCompatibleDC(Like);
    if (!Dc)
      return;
    BITMAPINFO Info = topDown32(Width, Height);
    Bitmap = CreateDIBSection(Dc, &Info, DIB_RGB_COLORS, &Raw, nullptr, 0);
    if (Bitmap)
      Old = SelectObject(Dc, Bitmap);
  }
  ~Canvas() {
    // The bitmap must be deselected before it is deleted, and the DC goes last.
    if (Old)
      SelectObject(Dc, Old);
    if (Bitmap)
      DeleteObject(Bitmap);
    if (Dc)
      DeleteDC(Dc);
  }
  Canvas(const Canvas &) = delete;
  Canvas &operator=(const Canvas &) = delete;

  bool ok() const { return Dc && Bitmap && Raw; }
  HDC dc() const { return Dc; }
  uint32_t *bits() const {
    // GDI may batch its drawing; without the flush, the memory could be read or written before
    // earlier drawing has reached it. Call this after drawing, not before.
    GdiFlush();
    return static_cast<uint32_t *>(Raw);
  }
  size_t count() const { return static_cast<size_t>(Width) * Height; }

private:
  int Width, Height;
  HDC Dc = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Old = nullptr;
  void *Raw = nullptr;
};

uint32_t channel(uint32_t P, int Shift) { return (P >> Shift) & 0xFF; }

// Src (premultiplied, alpha A) over the opaque Under.
uint32_t over(uint32_t Src, uint32_t Under) {
  const uint32_t A = Src >> 24;
  uint32_t Out = 0xFF000000u;
  for (int Shift = 0; Shift < 24; Shift += 8) {
    // Src is already multiplied by its alpha, so only Under is scaled; 127 rounds to nearest.
    // Half-transparent red 0x80800000 over white gives 128 + 127 = 255 for red and 127 for the
    // others, 0xFFFF7F7F. The clamp stops a colour brighter than its alpha from spilling into the
    // next channel.
    const uint32_t C = channel(Src, Shift) + (channel(Under, Shift) * (255 - A) + 127) / 255;
    Out |= std::min<uint32_t>(C, 255) << Shift;
  }
  return Out;
}

// A premultiplied pixel's colour moved toward Tint by Part/4 (selection and
// focus blending), keeping its alpha.
uint32_t tint(uint32_t Src, uint32_t Tint, int Part) {
  const uint32_t A = Src >> 24;
  uint32_t Out = A << 24;
  for (int Shift = 0; Shift < 24; Shift += 8) {
    // Tint is scaled by the pixel's alpha first, so the result stays premultiplied and clear
    // pixels stay clear. For an opaque channel of 200, a tint of 100 and Part 1, the result is
    // (600 + 100) / 4 = 175.
    const uint32_t T = (channel(Tint, Shift) * A + 127) / 255;
    Out |= ((channel(Src, Shift) * static_cast<uint32_t>(4 - Part) + T * static_cast<uint32_t>(Part)) / 4)
           << Shift;
  }
  return Out;
}

} // namespace

std::optional<Picture> readBitmap(HBITMAP Bitmap) {
  BITMAP Info{};
  if (!Bitmap || GetObject(Bitmap, sizeof Info, &Info) == 0 || Info.bmWidth <= 0 ||
      Info.bmHeight <= 0)
    return std::nullopt;
  Picture P;
  P.Width = Info.bmWidth;
  P.Height = Info.bmHeight;
  P.Bits.resize(static_cast<size_t>(P.Width) * P.Height);
  BITMAPINFO Format = topDown32(P.Width, P.Height);
  HDC Dc = CreateCompatibleDC(nullptr);
  const int Lines = GetDIBits(Dc, Bitmap, 0, static_cast<UINT>(P.Height), P.Bits.data(), &Format,
                              DIB_RGB_COLORS);
  DeleteDC(Dc);
  // A partial read counts as failure, since the remaining rows would be left zero.
  if (Lines != P.Height)
    return std::nullopt;
  // One nonzero alpha byte is enough. If all are zero, the alpha is taken as unused and not as a
  // wholly transparent picture.
  P.HasAlpha = std::any_of(P.Bits.begin(), P.Bits.end(), [](uint32_t X) { return X >> 24; });
  return P;
}

std::optional<Pixels> iconPixels(HICON Icon, int Width, int Height) {
  // Drawn once over black and once over white: over black each channel is
  // the premultiplied colour, and the white one's excess gives the alpha.
  Canvas Black(nullptr, Width, Height), White(nullptr, Width, Height);
  if (!Black.ok() || !White.ok())
    return std::nullopt;
  if (!DrawIconEx(Black.dc(), 0, 0, Icon, Width, Height, 0,
                  static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), DI_NORMAL) ||
      !DrawIconEx(White.dc(), 0, 0, Icon, Width, Height, 0,
                  static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), DI_NORMAL))
    return std::nullopt;
  const uint32_t *B = Black.bits(), *W = White.bits();
  Pixels Out(Black.count());
  for (size_t I = 0; I < Out.size(); ++I) {
    // Green alone is measured. A half-transparent red has green 0 over black and 127 over white,
    // so Gap is 127 and Alpha 128. The min keeps the unsigned subtraction from wrapping.
    const uint32_t Gap = channel(W[I], 8) - std::min(channel(W[I], 8), channel(B[I], 8));
    const uint32_t Alpha = 255 - Gap;
    uint32_t P = Alpha << 24;
    // Rounding can leave a channel just above Alpha; capping it keeps the pixel validly
    // premultiplied.
    for (int Shift = 0; Shift < 24; Shift += 8)
      P |= std::min(channel(B[I], Shift), Alpha) << Shift;
    Out[I] = P;
  }
  return Out;
}

// Composes off screen and copies the result in one blit, so half-drawn states don't show. An empty
// area counts as success.
bool composeImage(HDC Dc, int X, int Y, const DrawRequest &R) {
  if (R.Width <= 0 || R.Height <= 0)
    return true;
  Canvas Work(Dc, R.Width, R.Height);
  if (!Work.ok())
    return false;
  // What lies beneath, unless a background colour stands in for it.
  if (R.Background == CLR_NONE)
    BitBlt(Work.dc(), 0, 0, R.Width, R.Height, Dc, X, Y, SRCCOPY);
  uint32_t *Out = Work.bits();
  const uint32_t Back = 0xFF000000u | colourToPixel(R.Background);
  // If both blend bits are set, the 50 percent one wins; the value is the Part in quarters that
  // tint takes.
  const int Blend = (R.Style & ILD_BLEND50) ? 2 : (R.Style & ILD_BLEND25) ? 1 : 0;
  const uint32_t Tint = colourToPixel(R.Foreground);
  for (int Row = 0; Row < R.Height; ++Row)
    for (int Col = 0; Col < R.Width; ++Col) {
      // The source steps by the full image width and the target by the drawn width, which differ
      // when the drawing is clipped.
      uint32_t Src = R.Image[static_cast<size_t>(Row) * R.ImageWidth + Col];
      uint32_t &Dst = Out[static_cast<size_t>(Row) * R.Width + Col];
      if (R.Style & ILD_MASK) {
        // The mask alone: black where the image shows, white elsewhere.
        Dst = (R.Masked && (Src >> 24) == 0) ? 0xFFFFFFFFu : 0xFF000000u;
        continue;
      }
      if (!R.Masked)
        Src |= 0xFF000000u;
      if (Blend && R.Foreground != CLR_NONE)
        Src = tint(Src, Tint, Blend);
      // The copied background may have any alpha byte; over ignores it and always gives an opaque
      // pixel.
      Dst = over(Src, R.Background == CLR_NONE ? Dst : Back);
    }
  return BitBlt(Dc, X, Y, R.Width, R.Height, Work.dc(), 0, 0, SRCCOPY) != FALSE;
}

} // namespace tavisk::comctl
