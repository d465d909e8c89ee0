// The gdi object table and the objects it holds. Handles are small numbers
// looked up under one lock, so a deleted, foreign or wrong-kind handle is
// recognised and refused rather than followed.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/gdi/internal/region.h"
#include "platform/kernel/errors.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavisk::gdi {

struct Object {
  explicit Object(DWORD t) : type(t) {}
  virtual ~Object() = default;
  DWORD type;
  bool stock = false;
};

// Pixels are 0x00RRGGBB words, top row first: the layout of a Cairo RGB24
// image surface, so Cairo can draw straight into them.
struct Bitmap : Object {
  Bitmap() : Object(OBJ_BITMAP) {}
  LONG width = 0;
  LONG height = 0;
  WORD bitsPixel = 32;  // 1 for a monochrome bitmap; the DIB's depth for a section
  uint32_t *pixels = nullptr;  // the top row
  ptrdiff_t stride = 0;        // pixels from one row to the next; negative for bottom-up rows
  std::vector<uint32_t> own;

  // A DIB section: the caller reads and writes `dibBits` in the DIB's own
  // layout. A 32-bit one is our pixel layout, in either row order, and gdi
  // draws into it directly; any other depth is refreshed into `pixels`
  // before gdi reads them and written back after gdi draws.
  bool isSection = false;
  BITMAPINFOHEADER header{};
  std::vector<RGBQUAD> colours;
  std::unique_ptr<uint8_t[]> dibBits;
  size_t dibSize = 0;
  bool aliased = false;

  uint32_t *row(LONG y) { return pixels + ptrdiff_t(y) * stride; }
  const uint32_t *row(LONG y) const { return pixels + ptrdiff_t(y) * stride; }
  // The rows one after another, `width` pixels each.
  std::vector<uint32_t> copy() const;
  bool mono() const { return bitsPixel == 1 && !isSection; }
  // Rows [first, last) of a section between its bits and the pixels.
  void pull(LONG first = 0, LONG last = INT32_MAX);
  void push(LONG first = 0, LONG last = INT32_MAX);
};

struct Pen : Object {
  Pen() : Object(OBJ_PEN) {}
  LOGPEN log{};
};

struct Brush : Object {
  Brush() : Object(OBJ_BRUSH) {}
  LOGBRUSH log{};
  // A pattern brush keeps its own copy of the pattern, as deleting the
  // bitmap afterwards is allowed.
  LONG patternWidth = 0, patternHeight = 0;
  std::vector<uint32_t> pattern;
  bool patternMono = false;
};

struct RegionObject : Object {
  RegionObject() : Object(OBJ_REGION) {}
  Region region;
};

struct FontObject;

struct DcState {
  std::shared_ptr<Bitmap> bitmap;
  std::shared_ptr<Pen> pen;
  std::shared_ptr<Brush> brush;
  std::shared_ptr<Object> font;
  HGDIOBJ bitmapHandle = nullptr, penHandle = nullptr, brushHandle = nullptr, fontHandle = nullptr;
  COLORREF bkColor = RGB(255, 255, 255);
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF dcBrushColor = RGB(255, 255, 255);
  COLORREF dcPenColor = RGB(0, 0, 0);
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int stretchMode = BLACKONWHITE;
  int polyFillMode = ALTERNATE;
  UINT textAlign = 0;
  POINT viewportOrg{0, 0};
  POINT windowOrg{0, 0};
  POINT brushOrg{0, 0};
  POINT current{0, 0};
  std::optional<Region> clip;  // device coordinates; none means the whole bitmap
};

struct Dc : Object {
  Dc() : Object(OBJ_MEMDC) {}
  DcState state;
  std::vector<DcState> saved;
  // A window's DC is confined to the window's visible part of the shared
  // surface (device coordinates), whatever clipping its user selects.
  std::optional<Region> meta;
  // Logical to device coordinates, kept within +-2^30 so later sums of
  // far-away points cannot overflow.
  POINT toDevice(LONG x, LONG y) const {
    auto map = [](int64_t v, LONG window, LONG viewport) {
      v = v - window + viewport;
      return LONG(v < -(int64_t(1) << 30) ? -(int64_t(1) << 30) : v > (int64_t(1) << 30) ? (int64_t(1) << 30) : v);
    };
    return {map(x, state.windowOrg.x, state.viewportOrg.x), map(y, state.windowOrg.y, state.viewportOrg.y)};
  }
};

// The one lock over every gdi object of the process.
std::recursive_mutex &lock();

HGDIOBJ insert(std::shared_ptr<Object> object);
std::shared_ptr<Object> find(HGDIOBJ handle);
void erase(HGDIOBJ handle);
std::vector<std::shared_ptr<Dc>> allDcs();
HGDIOBJ stockHandle(int index);

// The object of that kind behind the handle, or null with
// ERROR_INVALID_HANDLE as the last error.
template <class T> std::shared_ptr<T> get(HGDIOBJ handle, DWORD type) {
  auto object = find(handle);
  if (!object || object->type != type) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(object);
}
inline std::shared_ptr<Dc> getDc(HDC hdc) { return get<Dc>(hdc, OBJ_MEMDC); }

// Bitmap limits: beyond them creation fails with ERROR_NOT_ENOUGH_MEMORY.
constexpr LONG kMaxDimension = 16384;
constexpr uint64_t kMaxBytes = uint64_t(256) << 20;
// Allocates the pixels of a bitmap of that size; false (last error set) when
// the size is refused.
bool allocatePixels(Bitmap &bitmap, LONG width, LONG height);

// Colours: COLORREF is 0x00BBGGRR, a pixel 0x00RRGGBB.
inline uint32_t toPixel(COLORREF c) {
  return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF toColor(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }
// The colour a monochrome surface keeps: white where brighter than mid grey.
inline uint32_t monoPixel(uint32_t p) {
  unsigned sum = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
  return sum >= 384 ? 0xFFFFFFu : 0u;
}

}  // namespace tavisk::gdi
