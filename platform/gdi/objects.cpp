// The object table, stock objects, and the calls common to every object.
#include "platform/gdi/internal/objects.h"

#include "platform/gdi/internal/dib.h"
#include "platform/gdi/internal/font.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tavisk::gdi {

namespace {

// Keeps every GDI object in one process-wide table that maps an opaque handle, really an integer
// id, to a shared pointer. The public calls at the end take lock(), resolve the handle with find()
// and then act on the object's type; the table helpers take no lock themselves, so their callers
// must hold it. Device contexts are indexed a second time so that deletion can check what is
// selected. A bitmap draws on 32-bit working pixels, and pull() and push() convert rows between
// those and a section's own bits.
constexpr int kStockCount = DC_PEN + 1;
constexpr int kDefaultBitmap = kStockCount;  // the 1 x 1 bitmap of a new memory DC

struct Table {
  std::map<uintptr_t, std::shared_ptr<Object>> objects;
  // The device contexts among them: the questions whether a bitmap or a
  // pen is selected anywhere walk these, not every bitmap, pen and font.
  std::map<uintptr_t, std::shared_ptr<Dc>> dcs;
  // Ids only grow from here, so a deleted object's handle is not handed out again. The start lies
  // above the stock ids, which begin at 0x100 and step by 4.
  uintptr_t next = 0x10000;
  HGDIOBJ stock[kStockCount + 1] = {};
  Table();
};

std::shared_ptr<Object> makeStock(int index) {
  auto solid = [](COLORREF c) {
    auto b = std::make_shared<Brush>();
    b->log = {BS_SOLID, c, 0};
    return b;
  };
  auto pen = [](UINT style, COLORREF c) {
    auto p = std::make_shared<Pen>();
    p->log = {style, {1, 0}, c};
    return p;
  };
  switch (index) {
  case WHITE_BRUSH: return solid(RGB(255, 255, 255));
  case LTGRAY_BRUSH: return solid(RGB(192, 192, 192));
  case GRAY_BRUSH: return solid(RGB(128, 128, 128));
  case DKGRAY_BRUSH: return solid(RGB(64, 64, 64));
  case BLACK_BRUSH: return solid(RGB(0, 0, 0));
  case NULL_BRUSH: {
    auto b = std::make_shared<Brush>();
    b->log = {BS_NULL, 0, 0};
    return b;
  }
  case WHITE_PEN: return pen(PS_SOLID, RGB(255, 255, 255));
  case BLACK_PEN: return pen(PS_SOLID, RGB(0, 0, 0));
  case NULL_PEN: return pen(PS_NULL, RGB(0, 0, 0));
  // The DC brush and pen take their colour from the DC they are selected in.
  case DC_BRUSH: return solid(RGB(255, 255, 255));
  case DC_PEN: return pen(PS_SOLID, RGB(0, 0, 0));
  case kDefaultBitmap: {
    auto b = std::make_shared<Bitmap>();
    b->bitsPixel = 1;
    allocatePixels(*b, 1, 1);
    return b;
  }
  default: return makeStockFont(index);
  }
}

Table::Table() {
  // Runs up to and including kDefaultBitmap. An index for which makeStock gives nothing keeps a
  // null handle. Index 4, for example, gets id 0x110.
  for (int i = 0; i <= kStockCount; ++i) {
    auto object = makeStock(i);
    if (!object)
      continue;
    object->stock = true;
    uintptr_t id = 0x100 + uintptr_t(i) * 4;
    objects[id] = object;
    stock[i] = reinterpret_cast<HGDIOBJ>(id);
  }
}

// Built on first use. The Table constructor must not call table() or insert(), since it runs
// inside this static's initialisation.
Table &table() {
  static Table *t = new Table;  // never destroyed: objects may be used from exit handlers
  return *t;
}

}  // namespace

// Recursive, so code that already holds it can call the public functions, which lock again.
std::recursive_mutex &lock() {
  static std::recursive_mutex m;
  return m;
}

HGDIOBJ insert(std::shared_ptr<Object> object) {
  Table &t = table();
  uintptr_t id = t.next;
  t.next += 4;
  // The DC index must be filled first: the move below leaves `object` empty.
  if (object->type == OBJ_MEMDC)
    t.dcs[id] = std::static_pointer_cast<Dc>(object);
  t.objects[id] = std::move(object);
  return reinterpret_cast<HGDIOBJ>(id);
}

std::shared_ptr<Object> find(HGDIOBJ handle) {
  Table &t = table();
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

void erase(HGDIOBJ handle) {
  table().objects.erase(reinterpret_cast<uintptr_t>(handle));
  table().dcs.erase(reinterpret_cast<uintptr_t>(handle));
}

// Returns a copy of the list, so the caller can keep using it, and the DCs in it, even if entries
// are erased.
std::vector<std::shared_ptr<Dc>> allDcs() {
  std::vector<std::shared_ptr<Dc>> dcs;
  dcs.reserve(table().dcs.size());
  for (auto &[id, dc] : table().dcs)
    dcs.push_back(dc);
  return dcs;
}

HGDIOBJ stockHandle(int index) {
  if (index < 0 || index > kStockCount)
    return nullptr;
  return table().stock[index];
}

HGDIOBJ defaultBitmapHandle() { return stockHandle(kDefaultBitmap); }

// Gives the bitmap zeroed storage of one 32-bit word per pixel, whatever bitsPixel says. The size
// fields change only once the allocation has succeeded, and stride counts pixels, not bytes.
bool allocatePixels(Bitmap &bitmap, LONG width, LONG height) {
  if (width <= 0 || height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (width > kMaxDimension || height > kMaxDimension || uint64_t(width) * uint64_t(height) * 4 > kMaxBytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  try {
    bitmap.own.assign(size_t(width) * size_t(height), bitmap.bitsPixel == 1 ? 0u : 0u);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  bitmap.width = width;
  bitmap.height = height;
  bitmap.pixels = bitmap.own.data();
  bitmap.stride = width;
  return true;
}

// Packs the rows without gaps, width pixels each, even where the bitmap's stride is larger.
std::vector<uint32_t> Bitmap::copy() const {
  std::vector<uint32_t> out(size_t(width) * size_t(height));
  for (LONG y = 0; y < height; ++y)
    std::copy(row(y), row(y) + width, out.begin() + ptrdiff_t(y) * width);
  return out;
}

namespace {

// The layout of a section's own bits, with its own colour table.
DibLayout sectionLayout(const Bitmap &b) {
  DibLayout d;
  describeDib(reinterpret_cast<const BITMAPINFO *>(&b.header), DIB_RGB_COLORS, d);
  // The colours come from the bitmap's own vector, because only the header was passed in above.
  // The layout borrows that pointer and must not outlive the bitmap.
  d.colours = b.colours.data();
  d.colourCount = DWORD(b.colours.size());
  return d;
}

}  // namespace

// Refreshes working rows first up to but not including last from the section's bits, overwriting
// what was drawn there and not yet pushed. The range is clamped: -3 to 500 on a height of 100
// covers rows 0 to 99.
void Bitmap::pull(LONG first, LONG last) {
  if (!isSection || aliased)
    return;
  DibLayout d = sectionLayout(*this);
  for (LONG y = std::max<LONG>(first, 0); y < std::min(last, height); ++y) {
    LONG r = d.imageRow(y);  // the mapping is its own inverse
    decodeDibRow(d, dibBits.get() + size_t(r) * d.stride, row(y), width);
  }
}

// The reverse of pull(), with the same clamping.
void Bitmap::push(LONG first, LONG last) {
  if (!isSection || aliased)
    return;
  DibLayout d = sectionLayout(*this);
  for (LONG y = std::max<LONG>(first, 0); y < std::min(last, height); ++y) {
    LONG r = d.imageRow(y);
    encodeDibRow(d, row(y), dibBits.get() + size_t(r) * d.stride, width);
  }
}

namespace {

// Whether any DC, in its current or a saved state, holds the object.
bool selectedAnywhere(const std::shared_ptr<Object> &object) {
  auto holds = [&](const DcState &s) {
    return s.bitmap == object || s.pen == object || s.brush == object || s.font == object;
  };
  for (const auto &dc : allDcs()) {
    if (holds(dc->state))
      return true;
    // Saved states count too, since restoring one would select the object again.
    for (const DcState &s : dc->saved)
      if (holds(s))
        return true;
  }
  return false;
}

// A null buffer asks for the size. A short one fails with nothing written, and a larger one is
// filled only up to sizeof(T).
template <class T> int copyOut(const T &value, int c, LPVOID pv) {
  if (!pv)
    return int(sizeof(T));
  if (c < int(sizeof(T))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::memcpy(pv, &value, sizeof(T));
  return int(sizeof(T));
}

}  // namespace

}  // namespace tavisk::gdi

using namespace tavisk::gdi;

HGDIOBJ GetStockObject(int i) {
  std::lock_guard guard(lock());
  return i == DEFAULT_PALETTE ? nullptr : stockHandle(i);
}

DWORD GetObjectType(HGDIOBJ h) {
  std::lock_guard guard(lock());
  auto object = find(h);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return object->type;
}

BOOL DeleteObject(HGDIOBJ h) {
  std::lock_guard guard(lock());
  auto object = find(h);
  if (!object || object->type == OBJ_MEMDC) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Deleting a stock object is harmless and does nothing.
  if (object->stock)
    return TRUE;
  if (selectedAnywhere(object)) {
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  // Drops only the table's reference; anyone still holding the shared pointer keeps the object
  // alive.
  erase(h);
  return TRUE;
}

int GetObject(HGDIOBJ h, int c, LPVOID pv) {
  std::lock_guard guard(lock());
  auto object = find(h);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  switch (object->type) {
  case OBJ_PEN: return copyOut(static_cast<Pen &>(*object).log, c, pv);
  case OBJ_BRUSH: return copyOut(static_cast<Brush &>(*object).log, c, pv);
  case OBJ_FONT: return copyOut(static_cast<FontObject &>(*object).log, c, pv);
  case OBJ_BITMAP: {
    auto &b = static_cast<Bitmap &>(*object);
    BITMAP bm{};
    bm.bmWidth = b.width;
    bm.bmHeight = b.height;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = b.bitsPixel;
    if (b.isSection) {
      // Section rows are padded to 32 bits: 10 pixels at 1 bit take (10 + 31) / 32 * 4 = 4 bytes.
      bm.bmWidthBytes = LONG(((uint64_t(b.width) * b.bitsPixel + 31) / 32) * 4);
      bm.bmBits = b.dibBits.get();
      // Only a buffer with room for the full DIBSECTION gets one. A smaller buffer, or a size
      // query with null, is answered as a plain BITMAP.
      if (pv && c >= int(sizeof(DIBSECTION))) {
        DIBSECTION ds{};
        ds.dsBm = bm;
        ds.dsBmih = b.header;
        ds.dsBmih.biSizeImage = DWORD(b.dibSize);
        return copyOut(ds, c, pv);
      }
    } else {
      // Other bitmaps report rows padded to 16 bits, so the same 10 pixels take 2 bytes.
      bm.bmWidthBytes = LONG(((uint64_t(b.width) * b.bitsPixel + 15) / 16) * 2);
    }
    return copyOut(bm, c, pv);
  }
  default:
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
}
