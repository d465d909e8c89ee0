/*
 * Validates a BITMAPINFO and converts pixel rows between the packed DIB depths and 32-bit
 * 0x00RRGGBB values. describeDib comes first and produces the layout both row converters depend
 * on; a depth it would refuse matches no case there and leaves the output untouched. The layout
 * points at the caller's colour table instead of copying it, so the BITMAPINFO must outlive it.
 * The converters handle one row at a time, leaving stride and row order to their caller.
 */
#include "platform/gdi/internal/dib.h"

#include "platform/gdi/internal/objects.h"

#include <cstdlib>
#include <cstring>
#include <endian.h>

namespace tavisk::gdi {

bool describeDib(const BITMAPINFO *info, UINT usage, DibLayout &out) {
  if (!info || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const BITMAPINFOHEADER &h = info->bmiHeader;
  bool depthOk = h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8 || h.biBitCount == 24 ||
                 h.biBitCount == 32;
  // INT32_MIN is refused because it has no positive counterpart for the negation below.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || !depthOk || h.biCompression != BI_RGB ||
      h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  DibLayout d;
  d.width = h.biWidth;
  d.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  d.topDown = h.biHeight < 0;
  d.bitCount = h.biBitCount;
  if (d.width > kMaxDimension || d.height > kMaxDimension) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, which round up to 4
  // words or 16 bytes.
  d.stride = ((uint64_t(d.width) * d.bitCount + 31) / 32) * 4;
  d.imageSize = d.stride * size_t(d.height);
  if (d.imageSize > kMaxBytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  // A stated image size is a promise about the data that follows; one too
  // small for the rows means the rows would be read past its end.
  if (h.biSizeImage != 0 && h.biSizeImage < d.imageSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (d.bitCount <= 8) {
    DWORD most = DWORD(1) << d.bitCount;
    if (h.biClrUsed > most) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    d.colourCount = h.biClrUsed ? h.biClrUsed : most;
    d.colours = reinterpret_cast<const RGBQUAD *>(reinterpret_cast<const uint8_t *>(info) + h.biSize);
  }
  // Written only on success, so a refused DIB leaves the caller's layout as it was.
  out = d;
  return true;
}

namespace {

uint32_t fromQuad(const RGBQUAD &q) { return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue; }

// An index past a shortened colour table reads as black instead of running off its end.
uint32_t lookup(const DibLayout &d, unsigned index) {
  return index < d.colourCount ? fromQuad(d.colours[index]) : 0;
}

// Picks the smallest squared RGB distance. Ties go to the lower index, and an exact match ends the
// search.
unsigned nearest(const DibLayout &d, uint32_t p) {
  int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
  unsigned best = 0;
  int bestDistance = INT32_MAX;
  for (unsigned i = 0; i < d.colourCount; ++i) {
    const RGBQUAD &q = d.colours[i];
    int dr = r - q.rgbRed, dg = g - q.rgbGreen, db = b - q.rgbBlue;
    int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
      if (distance == 0)
        break;
    }
  }
  return best;
}

}  // namespace

void decodeDibRow(const DibLayout &d, const uint8_t *src, uint32_t *dst, LONG width) {
  switch (d.bitCount) {
  case 1:
    // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
    for (LONG x = 0; x < width; ++x)
      dst[x] = lookup(d, (src[x >> 3] >> (7 - (x & 7))) & 1);
    break;
  case 4:
    for (LONG x = 0; x < width; ++x)
      dst[x] = lookup(d, (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF);
    break;
  case 8:
    for (LONG x = 0; x < width; ++x)
      dst[x] = lookup(d, src[x]);
    break;
  case 24:
    for (LONG x = 0; x < width; ++x, src += 3)
      dst[x] = (uint32_t(src[2]) << 16) | (uint32_t(src[1]) << 8) | src[0];
    break;
  case 32:
    // Blue, green, red, unused: a little-endian word with the top byte cleared.
    for (LONG x = 0; x < width; ++x) {
      uint32_t v;
      std::memcpy(&v, src + size_t(x) * 4, 4);
      dst[x] = le32toh(v) & 0xFFFFFFu;
    }
    break;
  }
}

void encodeDibRow(const DibLayout &d, const uint32_t *src, uint8_t *dst, LONG width) {
  switch (d.bitCount) {
  case 1:
  case 4: {
    unsigned perByte = 8 / d.bitCount;
    // Pixels are ORed in below, so old bits must be cleared first. Only bytes holding pixels are
    // touched, not the padding up to the stride.
    for (size_t i = 0; i < (size_t(width) * d.bitCount + 7) / 8; ++i)
      dst[i] = 0;
    for (LONG x = 0; x < width; ++x) {
      // At 4 bits, x = 2 gives shift 4 and x = 3 gives shift 0, both in byte 1.
      unsigned shift = 8 - d.bitCount * (unsigned(x) % perByte + 1);
      dst[unsigned(x) / perByte] |= uint8_t(nearest(d, src[x]) << shift);
    }
    break;
  }
  case 8:
    for (LONG x = 0; x < width; ++x)
      dst[x] = uint8_t(nearest(d, src[x]));
    break;
  case 24:
    for (LONG x = 0; x < width; ++x, dst += 3) {
      dst[0] = uint8_t(src[x]);
      dst[1] = uint8_t(src[x] >> 8);
      dst[2] = uint8_t(src[x] >> 16);
    }
    break;
  case 32:
    for (LONG x = 0; x < width; ++x, dst += 4) {
      dst[0] = uint8_t(src[x]);
      dst[1] = uint8_t(src[x] >> 8);
      dst[2] = uint8_t(src[x] >> 16);
      dst[3] = 0;
    }
    break;
  }
}

}  // namespace tavisk::gdi
