// Fuzzes the DIB calls with a header, colour table and rows taken from the
// input. The harness keeps the one promise a caller makes that gdi cannot
// check, that the buffers are as long as the header says (the colour table
// and rows are zero-padded to it); every other disagreement is gdi's to
// refuse without reading past what it was given.
#include "platform/gdi/gdi.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < sizeof(BITMAPINFOHEADER))
    return 0;
  BITMAPINFOHEADER h;
  std::memcpy(&h, data, sizeof h);
  // Keep each run small: the size limits have their own tests.
  int64_t width = h.biWidth, height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
  if (h.biSize > 1024 || width > 256 || height > 256)
    return 0;
  size_t stride = width > 0 ? size_t((width * 32 + 31) / 32 * 4) : 0;
  size_t infoBytes = std::max<size_t>(h.biSize, sizeof(BITMAPINFOHEADER)) + 256 * sizeof(RGBQUAD);
  size_t rowBytes = stride * size_t(height);
  std::vector<uint8_t> buffer(infoBytes + rowBytes, 0);
  std::memcpy(buffer.data(), data, std::min(size, buffer.size()));
  auto *info = reinterpret_cast<BITMAPINFO *>(buffer.data());
  const uint8_t *rows = buffer.data() + infoBytes;
  UINT usage = size > sizeof h ? data[sizeof h] & 1 : DIB_RGB_COLORS;

  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateBitmap(16, 16, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  SetDIBitsToDevice(dc, 0, 0, 16, 16, 0, 0, 0, UINT(height), rows, info, usage);
  SetStretchBltMode(dc, HALFTONE);
  StretchDIBits(dc, 0, 0, 16, 16, 0, 0, int(width), int(height), rows, info, usage, SRCCOPY);
  void *bits = nullptr;
  if (HBITMAP section = CreateDIBSection(dc, info, usage, &bits, nullptr, 0)) {
    SetDIBits(dc, section, 0, UINT(height), rows, info, usage);
    std::vector<uint8_t> out(rowBytes + 4);
    GetDIBits(dc, section, 0, UINT(height), out.data(), info, usage);
    DeleteObject(section);
  }
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  return 0;
}
