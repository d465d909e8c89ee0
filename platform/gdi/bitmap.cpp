// Bitmaps: device-dependent ones, DIB sections, and the DIB transfers that
// read and write their rows.
#include "platform/gdi/internal/dib.h"
#include "platform/gdi/internal/objects.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace tavisk::gdi;

namespace {

// 16 bits is not in the list, so CreateBitmap refuses it.
bool depthAllowed(UINT bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; }

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void *bits) {
  std::lock_guard guard(lock());
  if (planes != 1 || !depthAllowed(bitCount)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->bitsPixel = WORD(bitCount);
  if (!allocatePixels(*bitmap, width, height))
    return nullptr;
  if (bits) {
    // Device-dependent rows are top-down and padded to 16 bits.
    DibLayout d;
    d.width = width;
    d.height = height;
    d.topDown = true;
    d.bitCount = WORD(bitCount);
    // A 24-bit row 3 pixels wide has 72 bits: (72 + 15) / 16 is 5 words, so 10 bytes.
    d.stride = ((size_t(width) * bitCount + 15) / 16) * 2;
    d.colours = defaultColours(d.bitCount, d.colourCount);
    for (LONG y = 0; y < height; ++y)
      decodeDibRow(d, static_cast<const uint8_t *>(bits) + size_t(y) * d.stride, bitmap->row(y), width);
  }
  return static_cast<HBITMAP>(insert(bitmap));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  if (!dc)
    return nullptr;
  auto bitmap = std::make_shared<Bitmap>();
  // A zero size gives the 1 x 1 monochrome bitmap, as callers expect.
  if (width == 0 || height == 0) {
    bitmap->bitsPixel = 1;
    width = height = 1;
  } else {
    // Only monochrome or 32-bit comes out: a DC whose bitmap is 8 or 24 bits deep also gets 32.
    bitmap->bitsPixel = dc->state.bitmap->mono() ? 1 : 32;
  }
  if (!allocatePixels(*bitmap, width, height))
    return nullptr;
  return static_cast<HBITMAP>(insert(bitmap));
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO *bmi, UINT usage, void **bits, HANDLE section, DWORD) {
  std::lock_guard guard(lock());
  // Cleared before the first exit, so a caller never finds an old pointer after a failure.
  if (bits)
    *bits = nullptr;
  if (hdc && !getDc(hdc))
    return nullptr;
  if (section) {  // sections in file mappings are not offered
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DibLayout d;
  if (!describeDib(bmi, usage, d))
    return nullptr;
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->isSection = true;
  bitmap->bitsPixel = d.bitCount;
  bitmap->header = bmi->bmiHeader;
  bitmap->header.biSize = sizeof(BITMAPINFOHEADER);
  bitmap->header.biSizeImage = DWORD(d.imageSize);
  // The table is copied into the bitmap, so the colours outlive the caller's BITMAPINFO.
  if (d.bitCount <= 8)
    bitmap->colours.assign(d.colours, d.colours + d.colourCount);
  bitmap->header.biClrUsed = DWORD(bitmap->colours.size());
  try {
    bitmap->dibBits.reset(new uint8_t[d.imageSize]());
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  bitmap->dibSize = d.imageSize;
  // 32-bit rows are our pixel layout: draw into them directly.
  if (d.bitCount == 32) {
    bitmap->aliased = true;
    bitmap->width = d.width;
    bitmap->height = d.height;
    auto *first = reinterpret_cast<uint32_t *>(bitmap->dibBits.get());
    // Row 0 is the top of the image, which a bottom-up section stores last. For 4 x 3 pixels the
    // pointer starts 8 pixels in and the stride is -4, so the rows lie at 8, 4 and 0.
    bitmap->pixels = d.topDown ? first : first + ptrdiff_t(d.height - 1) * d.width;
    bitmap->stride = d.topDown ? d.width : -ptrdiff_t(d.width);
  } else if (!allocatePixels(*bitmap, d.width, d.height)) {
    return nullptr;
  }
  // The memory belongs to the bitmap's dibBits, so the pointer handed out lasts no longer than the
  // bitmap.
  if (bits)
    *bits = bitmap->dibBits.get();
  return static_cast<HBITMAP>(insert(bitmap));
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER *header, DWORD init, const void *bits, const BITMAPINFO *bmi,
                       UINT usage) {
  std::lock_guard guard(lock());
  // INT32_MIN is refused because it has no positive counterpart for the negation below.
  if (!header || header->biSize < sizeof(BITMAPINFOHEADER) || header->biWidth <= 0 || header->biHeight == 0 ||
      header->biHeight == INT32_MIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<Dc> dc;
  if (hdc && !(dc = getDc(hdc)))
    return nullptr;
  LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->bitsPixel = dc && dc->state.bitmap->mono() ? 1 : 32;
  if (!allocatePixels(*bitmap, header->biWidth, height))
    return nullptr;
  HBITMAP handle = static_cast<HBITMAP>(insert(bitmap));
  // SetDIBits finds the bitmap by its handle, so it has to be inserted first and taken out again
  // when no rows were set. The call takes lock() a second time on the same thread, so the lock
  // must allow that.
  if ((init & CBM_INIT) && SetDIBits(hdc, handle, 0, UINT(height), bits, bmi, usage) == 0) {
    erase(handle);
    return nullptr;
  }
  return handle;
}

int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO bmi, UINT usage) {
  std::lock_guard guard(lock());
  if (!getDc(hdc))
    return 0;
  auto bitmap = get<Bitmap>(hbm, OBJ_BITMAP);
  if (!bitmap)
    return 0;
  if (!bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAPINFOHEADER &h = bmi->bmiHeader;
  // Asked only for the format: describe the bitmap as a bottom-up DIB.
  if (!bits && h.biBitCount == 0) {
    h.biWidth = bitmap->width;
    h.biHeight = bitmap->height;
    h.biPlanes = 1;
    h.biBitCount = bitmap->bitsPixel;
    h.biCompression = BI_RGB;
    // Rows are rounded up to 32 bits: 10 pixels at 24 bits are 240 bits, which makes 8 units or 32
    // bytes a row.
    h.biSizeImage = DWORD(((uint64_t(bitmap->width) * h.biBitCount + 31) / 32) * 4 * uint64_t(bitmap->height));
    h.biClrUsed = 0;
    return 1;
  }
  // Nothing is scaled or cropped: the size must be the bitmap's own, and the sign of the height
  // only picks the row order.
  if (h.biWidth != bitmap->width || (h.biHeight != bitmap->height && h.biHeight != -bitmap->height)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Overwritten before describeDib reads the header, so whatever the caller left in these fields
  // has no effect.
  h.biPlanes = 1;
  h.biCompression = BI_RGB;
  h.biClrUsed = 0;
  DibLayout d;
  if (!describeDib(bmi, usage, d))
    return 0;
  h.biSizeImage = DWORD(d.imageSize);
  if (d.bitCount <= 8) {
    // A section reports its own table; any other bitmap the default one.
    const RGBQUAD *table;
    DWORD count;
    if (bitmap->isSection && bitmap->bitsPixel == d.bitCount && !bitmap->colours.empty()) {
      table = bitmap->colours.data();
      count = DWORD(bitmap->colours.size());
    } else {
      table = defaultColours(d.bitCount, count);
    }
    // The table follows the header, whatever size the caller's header is.
    auto *colours = reinterpret_cast<RGBQUAD *>(reinterpret_cast<uint8_t *>(bmi) + h.biSize);
    // The caller must leave room for count entries after the header. The layout then points at
    // this copy, so the rows are encoded against the very table returned.
    std::memcpy(colours, table, count * sizeof(RGBQUAD));
    d.colours = colours;
    d.colourCount = count;
  }
  if (!bits)
    return 1;
  if (start >= UINT(d.height))
    return 0;
  UINT count = std::min<UINT>(lines, UINT(d.height) - start);
  bitmap->pull();
  for (UINT i = 0; i < count; ++i) {
    LONG r = LONG(start + i);
    // Rows are numbered in storage order from start, but the first one lands at the beginning of
    // bits; imageRow turns the storage number into the image row.
    encodeDibRow(d, bitmap->row(d.imageRow(r)), static_cast<uint8_t *>(bits) + size_t(i) * d.stride, d.width);
  }
  return int(count);
}

int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void *bits, const BITMAPINFO *bmi, UINT usage) {
  std::lock_guard guard(lock());
  if (hdc && !getDc(hdc))
    return 0;
  auto bitmap = get<Bitmap>(hbm, OBJ_BITMAP);
  if (!bitmap)
    return 0;
  DibLayout d;
  if (!describeDib(bmi, usage, d))
    return 0;
  if (!bits || start >= UINT(d.height)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT count = std::min<UINT>(lines, UINT(d.height) - start);
  LONG width = std::min(d.width, bitmap->width);
  // Whole DIB rows are decoded into a buffer because the DIB may be wider than the bitmap; only
  // the columns both have are copied.
  std::vector<uint32_t> row(size_t(d.width));
  bitmap->pull();
  for (UINT i = 0; i < count; ++i) {
    LONG y = d.imageRow(LONG(start + i));
    // A DIB taller than the bitmap has rows with no place in it. They are skipped but still
    // counted in the return value.
    if (y >= bitmap->height)
      continue;
    decodeDibRow(d, static_cast<const uint8_t *>(bits) + size_t(i) * d.stride, row.data(), d.width);
    uint32_t *out = bitmap->row(y);
    for (LONG x = 0; x < width; ++x)
      out[x] = bitmap->mono() ? monoPixel(row[size_t(x)]) : row[size_t(x)];
  }
  bitmap->push();
  return int(count);
}
