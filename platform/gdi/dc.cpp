// Memory device contexts: creation, saved states, object selection,
// attributes and the device's capabilities.
#include "platform/gdi/internal/objects.h"

#include <cstdio>
#include <cstdlib>

namespace tavisk::gdi {
// Supplies the handle of the bitmap that CreateCompatibleDC puts into each new DC.
HGDIOBJ defaultBitmapHandle();
}

using namespace tavisk::gdi;

namespace {

// Runs `f` on the DC's state under the lock, or fails with `failure`.
template <class R, class F> R withDc(HDC hdc, R failure, F &&f) {
  // Held until `f` has returned, so a read and the write that follows it cannot be split by
  // another thread that takes the same lock.
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  if (!dc)
    return failure;
  return f(*dc);
}

// The screen size, as the user family reports it (TAVISK_SCREEN=WxH).
SIZE screenSize() {
  SIZE s{1024, 768};
  if (const char *env = std::getenv("TAVISK_SCREEN")) {
    int w = 0, h = 0;
    // Both numbers must parse and be positive, otherwise 1024 x 768 stands. "800x600" gives 800 by
    // 600, while "800" or "0x600" is ignored.
    if (std::sscanf(env, "%dx%d", &w, &h) == 2 && w > 0 && h > 0)
      s = {w, h};
  }
  return s;
}

// Compares bitmap objects rather than handles, and looks at saved states too, because a later
// RestoreDC could bring one of those back. The DC passed as `except` is skipped altogether. Call
// it with the lock held, since it walks the list of all DCs.
bool bitmapInUse(const std::shared_ptr<Bitmap> &bitmap, const Dc *except) {
  for (const auto &dc : allDcs()) {
    if (dc.get() == except)
      continue;
    if (dc->state.bitmap == bitmap)
      return true;
    for (const DcState &s : dc->saved)
      if (s.bitmap == bitmap)
        return true;
  }
  return false;
}

}  // namespace

// A null `hdc` is accepted. Any other value is only checked for being a DC: nothing is copied from
// it, and the new DC starts with the default bitmap and stock objects.
HDC CreateCompatibleDC(HDC hdc) {
  std::lock_guard guard(lock());
  if (hdc && !getDc(hdc))
    return nullptr;
  auto dc = std::make_shared<Dc>();
  // Each selection is stored as a pair: the handle, which is given back to callers, and the shared
  // pointer, which drawing uses and which keeps the object alive. Change both together.
  DcState &s = dc->state;
  s.bitmapHandle = defaultBitmapHandle();
  s.bitmap = std::static_pointer_cast<Bitmap>(find(s.bitmapHandle));
  s.penHandle = stockHandle(BLACK_PEN);
  s.pen = std::static_pointer_cast<Pen>(find(s.penHandle));
  s.brushHandle = stockHandle(WHITE_BRUSH);
  s.brush = std::static_pointer_cast<Brush>(find(s.brushHandle));
  s.fontHandle = stockHandle(SYSTEM_FONT);
  s.font = find(s.fontHandle);
  return static_cast<HDC>(insert(dc));
}

BOOL DeleteDC(HDC hdc) {
  std::lock_guard guard(lock());
  // Checked first so that a handle to some other kind of object, such as a pen, is refused here
  // and not erased from the table.
  if (!getDc(hdc))
    return FALSE;
  erase(hdc);
  return TRUE;
}

// Pushes a copy of the live state and returns the new depth, so the first save returns 1. That
// number is the level RestoreDC accepts, and 0 is left to mean failure.
int SaveDC(HDC hdc) {
  return withDc(hdc, 0, [](Dc &dc) {
    dc.saved.push_back(dc.state);
    return int(dc.saved.size());
  });
}

BOOL RestoreDC(HDC hdc, int nSavedDC) {
  return withDc(hdc, FALSE, [&](Dc &dc) -> BOOL {
    int depth = int(dc.saved.size());
    // A positive argument is a level as returned by SaveDC, and a negative one counts back from
    // the newest. With three saves, -1 becomes level 3 and -3 becomes level 1, while -4 becomes 0
    // and is rejected, as is 0 itself.
    int level = nSavedDC < 0 ? depth + 1 + nSavedDC : nSavedDC;
    if (level < 1 || level > depth) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // The bitmap being restored may have been selected elsewhere meanwhile.
    const DcState &target = dc.saved[size_t(level - 1)];
    if (target.bitmap != dc.state.bitmap && !target.bitmap->stock) {
      // This test comes before any change, so a refused restore leaves both the live state and the
      // saved stack as they were.
      for (const auto &other : allDcs())
        if (other.get() != &dc && other->state.bitmap == target.bitmap) {
          SetLastError(ERROR_BUSY);
          return FALSE;
        }
    }
    // `target` refers into `saved`, so it must be copied before the resize destroys it. Restoring
    // level 2 of 3 copies saved[1] and keeps one entry, so levels 2 and 3 are both gone and the
    // next SaveDC returns 2.
    dc.state = target;
    dc.saved.resize(size_t(level - 1));
    return TRUE;
  });
}

// The object's own type decides which slot it replaces. Pens, brushes, fonts and bitmaps return
// the handle they displace, so the caller can select it again later; null means failure.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  if (!dc)
    return nullptr;
  auto object = find(h);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  DcState &s = dc->state;
  HGDIOBJ old = nullptr;
  switch (object->type) {
  case OBJ_PEN:
    old = s.penHandle;
    s.pen = std::static_pointer_cast<Pen>(object);
    s.penHandle = h;
    return old;
  case OBJ_BRUSH:
    old = s.brushHandle;
    s.brush = std::static_pointer_cast<Brush>(object);
    s.brushHandle = h;
    return old;
  case OBJ_FONT:
    old = s.fontHandle;
    s.font = object;
    s.fontHandle = h;
    return old;
  case OBJ_BITMAP: {
    auto bitmap = std::static_pointer_cast<Bitmap>(object);
    // A bitmap lives in one DC at a time (the shared 1 x 1 default aside).
    if (!bitmap->stock && bitmapInUse(bitmap, dc.get())) {
      SetLastError(ERROR_BUSY);
      return nullptr;
    }
    old = s.bitmapHandle;
    s.bitmap = bitmap;
    s.bitmapHandle = h;
    // Any bitmap selection drops the clip region, even when the bitmap is the same one. A caller
    // that wants clipping has to select the region after the bitmap.
    s.clip.reset();
    return old;
  }
  case OBJ_REGION: {
    // No region handle is kept. The return value is the region's kind cast to a handle, so it must
    // not be passed back to SelectObject.
    s.clip = static_cast<RegionObject &>(*object).region;
    return reinterpret_cast<HGDIOBJ>(intptr_t(s.clip->kind()));
  }
  default:
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
}

// Reads the handles that SelectObject stores. Regions have none, so OBJ_REGION ends in the default
// case with an error.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  return withDc(hdc, HGDIOBJ(nullptr), [&](Dc &dc) -> HGDIOBJ {
    switch (type) {
    case OBJ_PEN: return dc.state.penHandle;
    case OBJ_BRUSH: return dc.state.brushHandle;
    case OBJ_FONT: return dc.state.fontHandle;
    case OBJ_BITMAP: return dc.state.bitmapHandle;
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
  });
}

int GetDeviceCaps(HDC hdc, int index) {
  return withDc(hdc, 0, [&](Dc &) {
    // Read from the environment on each call, so a changed TAVISK_SCREEN shows up in the next
    // query.
    SIZE screen = screenSize();
    switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Millimetres at 96 dots per inch: 25.4 / 96 is written as 254 / 960 to stay in integers. 1024
    // pixels give 270 and 768 give 203, rounded down. Keep this in step with LOGPIXELSX and
    // LOGPIXELSY.
    case HORZSIZE: return int(screen.cx * 254 / 960);
    case VERTSIZE: return int(screen.cy * 254 / 960);
    case HORZRES: return int(screen.cx);
    case VERTRES: return int(screen.cy);
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS: return -1;
    case NUMFONTS: return 0;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return 0;
    case COLORRES: return 24;
    default: return 0;
    }
  });
}

// Generates a setter and getter pair for one field of DcState. `check` is an expression over the
// setter's parameter `value`, so that name must not change. It is tested before the field is
// touched, and a rejected value leaves the old one in place.
#define TAVISK_ATTRIBUTE(Set, Get, field, type, failure, check)                    \
  type Set(HDC hdc, type value) {                                                 \
    return withDc(hdc, type(failure), [&](Dc &dc) -> type {                      \
      if (!(check)) {                                                             \
        SetLastError(ERROR_INVALID_PARAMETER);                                    \
        return type(failure);                                                     \
      }                                                                           \
      type old = dc.state.field;                                                  \
      dc.state.field = value;                                                     \
      return old;                                                                 \
    });                                                                           \
  }                                                                               \
  type Get(HDC hdc) {                                                             \
    return withDc(hdc, type(failure), [&](Dc &dc) -> type { return dc.state.field; }); \
  }

// Colours are stored without a range check. The modes below accept only their listed values, none
// of which is 0, so 0 can serve as their failure result.
TAVISK_ATTRIBUTE(SetBkColor, GetBkColor, bkColor, COLORREF, CLR_INVALID, true)
TAVISK_ATTRIBUTE(SetTextColor, GetTextColor, textColor, COLORREF, CLR_INVALID, true)
TAVISK_ATTRIBUTE(SetBkMode, GetBkMode, bkMode, int, 0, value == TRANSPARENT || value == OPAQUE)
TAVISK_ATTRIBUTE(SetROP2, GetROP2, rop2, int, 0, value >= R2_BLACK && value <= R2_WHITE)
TAVISK_ATTRIBUTE(SetStretchBltMode, GetStretchBltMode, stretchMode, int, 0, value >= BLACKONWHITE && value <= HALFTONE)
TAVISK_ATTRIBUTE(SetPolyFillMode, GetPolyFillMode, polyFillMode, int, 0, value == ALTERNATE || value == WINDING)
#undef TAVISK_ATTRIBUTE

COLORREF SetDCBrushColor(HDC hdc, COLORREF color) {
  return withDc(hdc, COLORREF(CLR_INVALID), [&](Dc &dc) {
    COLORREF old = dc.state.dcBrushColor;
    dc.state.dcBrushColor = color;
    return old;
  });
}

// The colour is stored whichever pen is selected, but it affects lines only while the stock DC_PEN
// handle is the current pen.
COLORREF SetDCPenColor(HDC hdc, COLORREF color) {
  return withDc(hdc, COLORREF(CLR_INVALID), [&](Dc &dc) {
    COLORREF old = dc.state.dcPenColor;
    dc.state.dcPenColor = color;
    return old;
  });
}

namespace {

// Shared by the origin setters, with the member pointer choosing the field. `old` may be null, and
// it is filled before the field changes. A relative call adds to the present value: (10, 5) offset
// by (3, -2) becomes (13, 3).
BOOL setPoint(HDC hdc, POINT DcState::*field, int x, int y, LPPOINT old, bool relative) {
  return withDc(hdc, FALSE, [&](Dc &dc) {
    POINT &p = dc.state.*field;
    if (old)
      *old = p;
    p = relative ? POINT{p.x + x, p.y + y} : POINT{x, y};
    return TRUE;
  });
}

BOOL getPoint(HDC hdc, POINT DcState::*field, LPPOINT out) {
  return withDc(hdc, FALSE, [&](Dc &dc) {
    // Unlike the setters, where the pointer is optional, a getter has nothing else to deliver and
    // so fails on null.
    if (!out) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    *out = dc.state.*field;
    return TRUE;
  });
}

}  // namespace

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return setPoint(hdc, &DcState::viewportOrg, x, y, old, false);
}
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
  return setPoint(hdc, &DcState::viewportOrg, dx, dy, old, true);
}
BOOL GetViewportOrgEx(HDC hdc, LPPOINT org) { return getPoint(hdc, &DcState::viewportOrg, org); }
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return setPoint(hdc, &DcState::windowOrg, x, y, old, false);
}
BOOL GetWindowOrgEx(HDC hdc, LPPOINT org) { return getPoint(hdc, &DcState::windowOrg, org); }
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return setPoint(hdc, &DcState::brushOrg, x, y, old, false);
}
BOOL GetBrushOrgEx(HDC hdc, LPPOINT org) { return getPoint(hdc, &DcState::brushOrg, org); }

BOOL GdiFlush(void) { return TRUE; }
