// Block transfers: pattern fills, blits between DCs with raster operations,
// stretching, colour-keyed blits, DIBs drawn onto a DC, and single pixels.
#include "platform/gdi/internal/dib.h"
#include "platform/gdi/internal/raster.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

using namespace tavisk::gdi;

namespace {

// Source pixels for a blit, already in the destination's colours. A DIB
// is read in place: the plain copy decodes only the rows it draws, and
// every other operation decodes it whole first (`decodeAll`).
struct SourceImage {
  LONG width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::vector<bool> present;  // rows a partial DIB left out are not drawn
  uint32_t at(LONG x, LONG y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

  // Another bitmap read in place, when its pixels need no conversion.
  const Bitmap *view = nullptr;
  // The DIB not yet decoded: its storage rows [first, end) start at `bits`.
  const DibLayout *dib = nullptr;
  const uint8_t *bits = nullptr;
  UINT first = 0, end = 0;

  // Image row `y` as pixels, or null when the row is not there to draw.
  // `scratch` holds a row decoded from the DIB, `decoded` which one it is.
  const uint32_t *row(LONG y, std::vector<uint32_t> &scratch, LONG &decoded) const {
    if (y < 0 || y >= height)
      return nullptr;
    if (view)
      return view->row(y);
    if (!dib)
      return present[size_t(y)] ? &pixels[size_t(y) * size_t(width)] : nullptr;
    UINT r = UINT(dib->imageRow(y));  // the mapping is its own inverse
    if (r < first || r >= end)
      return nullptr;
    if (decoded != y) {
      scratch.resize(size_t(width));
      decodeDibRow(*dib, bits + size_t(r - first) * dib->stride, scratch.data(), width);
      decoded = y;
    }
    return scratch.data();
  }

  // Copies `n` pixels of image row `y` from column `x` on (all inside the
  // image) to `to`; false when the row is not there to draw.
  bool copyRow(LONG y, LONG x, LONG n, uint32_t *to, std::vector<uint32_t> &scratch, LONG &decoded) const {
    if (dib && dib->bitCount >= 8 && y >= 0 && y < height) {
      UINT r = UINT(dib->imageRow(y));
      if (r < first || r >= end)
        return false;
      decodeDibRow(*dib, bits + size_t(r - first) * dib->stride + size_t(x) * (dib->bitCount / 8), to, n);
      return true;
    }
    const uint32_t *from = row(y, scratch, decoded);
    if (!from)
      return false;
    std::copy(from + x, from + x + n, to);
    return true;
  }

  bool decodeAll() {
    if (view) {
      pixels = view->copy();
      present.assign(size_t(height), true);
      view = nullptr;
      return true;
    }
    if (!dib)
      return true;
    try {
      pixels.assign(size_t(width) * size_t(height), 0);
    } catch (const std::bad_alloc &) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    present.assign(size_t(height), false);
    for (UINT r = first; r < end; ++r) {
      LONG y = dib->imageRow(LONG(r));
      decodeDibRow(*dib, bits + size_t(r - first) * dib->stride, pixels.data() + size_t(y) * size_t(width), width);
      present[size_t(y)] = true;
    }
    dib = nullptr;
    return true;
  }
};

// Copies the source DC's bitmap, so a blit within one bitmap reads the
// pixels as they were before it started; another bitmap of the same kind
// is read in place. A monochrome source takes the
// destination's text colour for black and background colour for white; a
// colour source going to a monochrome one turns its own background colour
// white and every other colour black.
SourceImage snapshot(Dc &src, const Dc &dst) {
  SourceImage s;
  Bitmap &b = *src.state.bitmap;
  b.pull();
  s.width = b.width;
  s.height = b.height;
  bool srcMono = b.mono(), dstMono = dst.state.bitmap->mono();
  if (srcMono == dstMono && src.state.bitmap != dst.state.bitmap) {
    s.view = &b;
    return s;
  }
  s.pixels = b.copy();
  s.present.assign(size_t(b.height), true);
  if (srcMono && !dstMono) {
    uint32_t fg = toPixel(dst.state.textColor), bg = toPixel(dst.state.bkColor);
    for (uint32_t &p : s.pixels)
      p = p ? bg : fg;
  } else if (!srcMono && dstMono) {
    uint32_t key = toPixel(src.state.bkColor);
    for (uint32_t &p : s.pixels)
      p = p == key ? 0xFFFFFFu : 0u;
  }
  return s;
}

struct Blit {
  LONG x, y, w, h;         // destination, device coordinates; negative sizes mirror
  LONG sx, sy, sw, sh;     // source rectangle in the source image
  DWORD rop = SRCCOPY;
  int mode = COLORONCOLOR;
  std::optional<uint32_t> transparent;
};

// The average colour of a source box, for HALFTONE shrinking.
uint32_t average(const SourceImage &s, LONG x0, LONG x1, LONG y0, LONG y1) {
  uint64_t r = 0, g = 0, b = 0, n = 0;
  for (LONG y = y0; y < y1; ++y)
    for (LONG x = x0; x < x1; ++x) {
      uint32_t p = s.at(x, y);
      r += (p >> 16) & 0xFF;
      g += (p >> 8) & 0xFF;
      b += p & 0xFF;
      ++n;
    }
  if (!n)
    return 0;
  return uint32_t(((r + n / 2) / n) << 16 | ((g + n / 2) / n) << 8 | ((b + n / 2) / n));
}

// Draws the source rectangle stretched over the destination rectangle. A
// destination pixel takes the source pixel under its centre (COLORONCOLOR
// and the scan modes) or the average of the source pixels it covers
// (HALFTONE); pixels whose source lies outside the image are left alone.
// The blit most painting is: source pixels copied onto colour pixels, at
// any scale, each destination pixel taking the source pixel under its
// centre (the same choice as the general path below, without its per-pixel
// raster operation and divisions).
void copyStretched(Target &target, const SourceImage &src, const Blit &b, LONG left, LONG top, LONG dw,
                   LONG dh, LONG srcLeft, LONG srcTop, bool flipX, bool flipY) {
  const int64_t sw = std::abs(b.sw), sh = std::abs(b.sh);
  // Unscaled and unmirrored, a row is one run: the columns are consecutive.
  const bool direct = sw == dw && !flipX;
  // Only columns inside the bitmap are ever drawn, so the column map holds
  // just those: far-away coordinates take neither memory nor time.
  const int64_t first = std::max<int64_t>(left, 0);
  const int64_t last = std::min<int64_t>(int64_t(left) + dw, target.bitmap().width);
  if (first >= last)
    return;
  std::vector<int64_t> column;
  if (!direct) {
    column.resize(size_t(last - first));
    for (int64_t x = first; x < last; ++x) {
      int64_t k = flipX ? dw - 1 - (x - left) : x - left;
      column[size_t(x - first)] = srcLeft + (2 * k + 1) * sw / (2 * int64_t(dw));
    }
  }
  std::vector<uint32_t> scratch;
  LONG decoded = -1;
  target.forEachVisibleSpan(left, top, left + dw, top + dh, [&](LONG y, LONG x0, LONG x1) {
    int64_t j = int64_t(y) - top;
    if (flipY)
      j = dh - 1 - j;
    int64_t srow = srcTop + (2 * j + 1) * sh / (2 * int64_t(dh));
    if (srow < 0 || srow >= src.height)
      return;
    if (direct) {
      // Source column of x is x - left + srcLeft; keep those inside the image.
      int64_t shift = int64_t(srcLeft) - left;
      int64_t a = std::max<int64_t>(x0, -shift), z = std::min<int64_t>(x1, src.width - shift);
      if (a < z)
        src.copyRow(LONG(srow), LONG(a + shift), LONG(z - a), target.rowForWriting(y) + a, scratch, decoded);
      return;
    }
    const uint32_t *from = src.row(LONG(srow), scratch, decoded);
    if (!from)
      return;
    uint32_t *to = target.rowForWriting(y);
    for (LONG x = x0; x < x1; ++x) {
      int64_t c = column[size_t(x - first)];
      if (c >= 0 && c < src.width)
        to[x] = from[c];
    }
  });
}

bool transfer(Dc &dst, Target &target, SourceImage *src, const Blit &b) {
  LONG dw = std::abs(b.w), dh = std::abs(b.h), sw = std::abs(b.sw), sh = std::abs(b.sh);
  if (!dw || !dh || (src && (!sw || !sh)))
    return true;
  bool flipX = (b.w < 0) != (b.sw < 0), flipY = (b.h < 0) != (b.sh < 0);
  LONG left = b.w < 0 ? b.x + b.w + 1 : b.x, top = b.h < 0 ? b.y + b.h + 1 : b.y;
  LONG srcLeft = b.sw < 0 ? b.sx + b.sw + 1 : b.sx, srcTop = b.sh < 0 ? b.sy + b.sh + 1 : b.sy;
  bool usesPattern = ropUsesPattern(b.rop);
  Brush &brush = *dst.state.brush;
  BrushSource pattern(dst, brush, dst.state.brushHandle);
  if (usesPattern && pattern.null())
    return true;
  bool halftone = b.mode == HALFTONE && src && (sw > dw || sh > dh);
  if (src && b.rop == SRCCOPY && !b.transparent && !halftone && !target.mono()) {
    copyStretched(target, *src, b, left, top, dw, dh, srcLeft, srcTop, flipX, flipY);
    return true;
  }
  if (src && !src->decodeAll())
    return false;
  target.forEachVisibleSpan(left, top, left + dw, top + dh, [&](LONG y, LONG x0, LONG x1) {
    int64_t j = int64_t(y) - top;
    if (flipY)
      j = dh - 1 - j;
    int64_t srow = srcTop + (2 * j + 1) * sh / (2 * int64_t(dh));
    int64_t srow0 = srcTop + j * sh / dh, srow1 = srcTop + ((j + 1) * sh + dh - 1) / dh;
    for (LONG x = x0; x < x1; ++x) {
      uint32_t s = 0, p = 0;
      if (src) {
        int64_t i = int64_t(x) - left;
        if (flipX)
          i = dw - 1 - i;
        int64_t scol = srcLeft + (2 * i + 1) * sw / (2 * int64_t(dw));
        if (scol < 0 || scol >= src->width || srow < 0 || srow >= src->height || !src->present[size_t(srow)])
          continue;
        if (halftone) {
          int64_t c0 = std::max<int64_t>(0, srcLeft + i * sw / dw);
          int64_t c1 = std::min<int64_t>(src->width, srcLeft + ((i + 1) * sw + dw - 1) / dw);
          s = average(*src, LONG(c0), LONG(c1), LONG(std::max<int64_t>(0, srow0)),
                      LONG(std::min<int64_t>(src->height, srow1)));
        } else {
          s = src->at(LONG(scol), LONG(srow));
        }
        if (b.transparent && s == *b.transparent)
          continue;
      }
      if (usesPattern && !pattern.at(x, y, p))
        continue;
      target.store(x, y, rop3(b.rop, p, s, target.load(x, y)));
    }
  });
  return true;
}

BOOL blit(HDC hdcDest, int x, int y, int w, int h, HDC hdcSrc, int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop,
          std::optional<UINT> transparent) {
  std::lock_guard guard(lock());
  auto dst = getDc(hdcDest);
  if (!dst)
    return FALSE;
  bool needsSource = ropUsesSource(rop) || transparent;
  std::shared_ptr<Dc> src;
  if (needsSource) {
    src = getDc(hdcSrc);
    if (!src)
      return FALSE;
  }
  POINT d = dst->toDevice(x, y);
  Blit b{d.x, d.y, w, h, 0, 0, wSrc, hSrc, rop, dst->state.stretchMode, std::nullopt};
  std::optional<SourceImage> image;
  if (src) {
    POINT s = src->toDevice(xSrc, ySrc);
    b.sx = s.x;
    b.sy = s.y;
    image = snapshot(*src, *dst);
    if (transparent)
      b.transparent = toPixel(*transparent);
  }
  Target target(*dst);
  transfer(*dst, target, image ? &*image : nullptr, b);
  return TRUE;
}

// A DIB to read in place, after its header was checked against its colour
// table; only `first` to `first + lines` of its storage rows are present.
bool describeSource(const BITMAPINFO *bmi, UINT usage, const void *bits, UINT first, UINT lines, SourceImage &out,
                    DibLayout &d) {
  if (!describeDib(bmi, usage, d))
    return false;
  if (!bits) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  out.width = d.width;
  out.height = d.height;
  out.dib = &d;
  out.bits = static_cast<const uint8_t *>(bits);
  out.first = first;
  out.end = std::min<UINT>(UINT(d.height), first + std::min<UINT>(lines, UINT(d.height)));
  return true;
}

}  // namespace

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  if (ropUsesSource(rop)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return blit(hdc, x, y, w, h, nullptr, 0, 0, w, h, rop, std::nullopt);
}

BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, DWORD rop) {
  return blit(dest, x, y, w, h, src, xSrc, ySrc, w, h, rop, std::nullopt);
}

BOOL StretchBlt(HDC dest, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop) {
  return blit(dest, x, y, w, h, src, xSrc, ySrc, wSrc, hSrc, rop, std::nullopt);
}

BOOL TransparentBlt(HDC dest, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, int wSrc, int hSrc,
                    UINT transparent) {
  if (w < 0 || h < 0 || wSrc < 0 || hSrc < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return blit(dest, x, y, w, h, src, xSrc, ySrc, wSrc, hSrc, SRCCOPY, transparent);
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void *bits, const BITMAPINFO *bmi, UINT usage, DWORD rop) {
  std::lock_guard guard(lock());
  auto dst = getDc(hdc);
  if (!dst)
    return 0;
  SourceImage image;
  DibLayout d;
  if (!describeSource(bmi, usage, bits, 0, UINT(INT32_MAX), image, d))
    return 0;
  // The source rectangle of a bottom-up DIB is measured from its bottom row.
  LONG top = d.topDown ? ySrc : d.height - ySrc - srcHeight;
  POINT p = dst->toDevice(xDest, yDest);
  Blit b{p.x, p.y, destWidth, destHeight, xSrc, top, srcWidth, srcHeight, rop, dst->state.stretchMode, std::nullopt};
  Target target(*dst);
  if (!transfer(*dst, target, &image, b))
    return 0;
  return std::abs(srcHeight);
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void *bits, const BITMAPINFO *bmi, UINT usage) {
  std::lock_guard guard(lock());
  auto dst = getDc(hdc);
  if (!dst)
    return 0;
  SourceImage image;
  DibLayout d;
  if (!describeSource(bmi, usage, bits, startScan, lines, image, d))
    return 0;
  if (w > DWORD(kMaxDimension) || h > DWORD(kMaxDimension)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  LONG top = d.topDown ? ySrc : d.height - ySrc - LONG(h);
  POINT p = dst->toDevice(xDest, yDest);
  Blit b{p.x, p.y, LONG(w), LONG(h), xSrc, top, LONG(w), LONG(h), SRCCOPY, COLORONCOLOR, std::nullopt};
  Target target(*dst);
  if (!transfer(*dst, target, &image, b))
    return 0;
  return int(std::min<UINT>(lines, startScan < UINT(d.height) ? UINT(d.height) - startScan : 0));
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  if (!dc)
    return CLR_INVALID;
  POINT p = dc->toDevice(x, y);
  Target target(*dc, p.y, p.y + 1);
  if (!target.visible(p.x, p.y))
    return CLR_INVALID;
  target.store(p.x, p.y, toPixel(color));
  return toColor(target.load(p.x, p.y));
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  if (!dc)
    return CLR_INVALID;
  POINT p = dc->toDevice(x, y);
  Target target(*dc, p.y, p.y + 1);
  if (!target.visible(p.x, p.y))
    return CLR_INVALID;
  return toColor(target.load(p.x, p.y));
}
