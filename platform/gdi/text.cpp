// Fonts and text output.
#include "platform/gdi/internal/font.h"
#include "platform/gdi/internal/raster.h"
#include "platform/gdi/internal/shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace tavisk::gdi;

namespace {

// A line measured but not yet placed. The two vectors run in step, and width is the sum of the
// advances, not the extent of the ink: advances of 7 and 5 give offsets 0 and 7 and a width of 12.
struct Layout {
  std::vector<Glyph> glyphs;
  std::vector<LONG> offsets;  // of each glyph from the start
  LONG width = 0;
};

// Turns UTF-8 into glyphs with a running position. A given dx replaces the fonts' advances and is
// read once per decoded character, not per byte: two kanji in 6 bytes read dx[0] and dx[1].
Layout layout(ResolvedFont &font, const char *text, size_t bytes, const INT *dx) {
  Layout l;
  std::vector<uint32_t> codepoints = decodeUtf8(text, bytes);
  LONG x = 0;
  for (size_t i = 0; i < codepoints.size(); ++i) {
    const Glyph &g = font.glyph(codepoints[i]);
    l.glyphs.push_back(g);
    l.offsets.push_back(x);
    x += dx ? dx[i] : g.advance;
  }
  l.width = x;
  return l;
}

// The cast is unchecked, so it relies on the DC's font slot holding nothing but a FontObject.
FontObject &fontOf(Dc &dc) { return static_cast<FontObject &>(*dc.state.font); }

// Lines whose whole mask (widened by the font's height on each side) stays
// under this many pixels are kept per font; longer ones are drawn only
// where they show. The cache is emptied when it holds too many lines, so a
// font never keeps more than a few megabytes of them.
constexpr LONG kCachedMaskPixels = 16 * 1024;
// Limits the number of lines, while the pixel limit above bounds each one: 256 masks of about 16
// KiB come to some 4 MiB.
constexpr size_t kCachedMasks = 256;

// Renders the glyphs and decorations of a line starting at (x, baseline)
// into a mask covering `box`.
TextMask renderMask(const Layout &l, LONG x, LONG baseline, const RECT &box, const TEXTMETRIC &m,
                    const LOGFONT &log) {
  TextMask mask;
  // The mask's corner is stored relative to the start of the line, so one mask serves wherever the
  // line lands: a start at 10 with a box from -3 gives a left of -13, and blendMask adds the new
  // start again.
  mask.left = box.left - x;
  mask.top = box.top - baseline;
  mask.width = int(box.right - box.left);
  mask.height = int(box.bottom - box.top);
  mask.stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, mask.width);
  mask.alpha.assign(size_t(mask.stride) * size_t(mask.height), 0);
  // Cairo draws straight into the vector's memory, so alpha must not be resized or moved until the
  // surface is destroyed.
  cairo_surface_t *surface = cairo_image_surface_create_for_data(mask.alpha.data(), CAIRO_FORMAT_A8, mask.width,
                                                                 mask.height, mask.stride);
  cairo_t *cr = cairo_create(surface);
  // Glyphs go to Cairo in runs of one font (fallback faces break a run).
  std::vector<cairo_glyph_t> run;
  cairo_scaled_font_t *runFont = nullptr;
  auto flush = [&] {
    if (!run.empty()) {
      cairo_set_scaled_font(cr, runFont);
      cairo_show_glyphs(cr, run.data(), int(run.size()));
    }
    run.clear();
  };
  for (size_t i = 0; i < l.glyphs.size(); ++i) {
    const Glyph &g = l.glyphs[i];
    // A glyph without a font draws nothing, but its advance is already in the offsets, so the gap
    // stays.
    if (!g.font)
      continue;
    // The run collected so far belongs to the old font and has to be shown before runFont changes.
    if (g.font != runFont) {
      flush();
      runFont = g.font;
    }
    // Offsets and start are whole pixels, so a glyph is rendered the same wherever the line
    // begins; this is what makes a kept mask valid at another position.
    run.push_back(cairo_glyph_t{g.index, double(x + l.offsets[i] - box.left), double(baseline - box.top)});
  }
  flush();
  // One sixteenth of the cell height, rounded, and at least one pixel: a height of 16 gives 1 and
  // a height of 40 gives 3.
  LONG thickness = std::max<LONG>(1, LONG(std::lround(m.tmHeight / 16.0)));
  if (log.lfUnderline)
    cairo_rectangle(cr, x - box.left, baseline - box.top + std::max<LONG>(1, m.tmDescent / 2), l.width, thickness);
  if (log.lfStrikeOut)
    cairo_rectangle(cr, x - box.left, baseline - box.top - m.tmAscent / 3, l.width, thickness);
  // Fills both bars in one go; without decorations the path is empty and nothing is drawn.
  cairo_fill(cr);
  cairo_destroy(cr);
  // Pending drawing must reach alpha before the surface goes, as the mask is returned from that
  // memory.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return mask;
}

// What makes two lines of one font draw the same mask.
std::string maskKey(const Layout &l, const LOGFONT &log) {
  // The key is raw bytes: the two decoration flags, then font, index and offset for each glyph,
  // then the width. Position and colour are left out because a mask holds only coverage relative
  // to the line's start.
  std::string key;
  key.reserve(2 + l.glyphs.size() * (sizeof(void *) + sizeof(unsigned long) + sizeof(LONG)));
  key.push_back(char(log.lfUnderline ? 1 : 0));
  key.push_back(char(log.lfStrikeOut ? 1 : 0));
  auto put = [&key](const auto &v) { key.append(reinterpret_cast<const char *>(&v), sizeof v); };
  for (size_t i = 0; i < l.glyphs.size(); ++i) {
    put(l.glyphs[i].font);
    put(l.glyphs[i].index);
    put(l.offsets[i]);
  }
  // A caller's last dx changes no offset, only the width, and with it the length of an underline
  // and the size of the mask.
  put(l.width);
  return key;
}

// Moves each pixel of `box` towards the text colour by the mask's coverage
// (grey anti-aliasing). The mask, placed at (x, baseline), covers the box.
void blendMask(Target &target, const TextMask &mask, LONG x, LONG baseline, const RECT &box, uint32_t colour) {
  // The device position of the mask's top left pixel, against which the row and column lookups
  // below are made.
  LONG mx = x + mask.left, my = baseline + mask.top;
  target.forEachVisibleSpan(box.left, box.top, box.right, box.bottom, [&](LONG y, LONG left, LONG right) {
    const uint8_t *row = mask.alpha.data() + size_t(y - my) * size_t(mask.stride);
    for (LONG px = left; px < right; ++px) {
      unsigned a = row[px - mx];
      if (!a)
        continue;
      // Full coverage replaces the pixel, so the inside of a stroke needs no read from the target.
      if (a == 255) {
        target.store(px, y, colour);
        continue;
      }
      uint32_t d = target.load(px, y), out = 0;
      // Blends one channel at a time, with 127 added to round to the nearest: black at coverage
      // 128 over white gives (255 * 127 + 127) / 255 = 127.
      for (int shift : {16, 8, 0}) {
        unsigned c = (colour >> shift) & 0xFF, b = (d >> shift) & 0xFF;
        out |= uint32_t((b * (255 - a) + c * a + 127) / 255) << shift;
      }
      target.store(px, y, out);
    }
  });
}

// Draws a line of text whose glyphs start at (x, baseline), inside `box`;
// `whole` is the box the line's mask may cover at most (`box` lies in it).
void drawGlyphs(Target &target, ResolvedFont &font, const Layout &l, LONG x, LONG baseline, const RECT &box,
                const RECT &whole, uint32_t colour, const LOGFONT &log) {
  // A line wholly outside the bitmap or its clip ends here, before renderMask would take a size
  // from an empty or reversed box.
  if (box.right <= box.left || box.bottom <= box.top)
    return;
  const TEXTMETRIC &m = font.metrics();
  int64_t wholeArea = int64_t(whole.right - whole.left) * int64_t(whole.bottom - whole.top);
  if (wholeArea > kCachedMaskPixels) {
    blendMask(target, renderMask(l, x, baseline, box, m, log), x, baseline, box, colour);
    return;
  }
  auto &masks = font.masks();
  std::string key = maskKey(l, log);
  auto it = masks.find(key);
  if (it == masks.end()) {
    // Emptying the map invalidates its iterators, which does no harm here as the lookup found
    // nothing and the insert below returns a new one.
    if (masks.size() >= kCachedMasks)
      masks.clear();
    // Renders the whole line even if only part of it shows now, since a later draw with another
    // clip will use the same mask. The blend below still keeps to box.
    it = masks.emplace(std::move(key), renderMask(l, x, baseline, whole, m, log)).first;
  }
  blendMask(target, it->second, x, baseline, box, colour);
}

}  // namespace

HFONT CreateFontIndirect(const LOGFONT *log) {
  std::lock_guard guard(lock());
  if (!log) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto font = std::make_shared<FontObject>();
  font->log = *log;
  // The caller's array may be full without a terminator, so the last byte is forced to zero in the
  // copy.
  font->log.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(insert(font));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCSTR face) {
  // The face starts as zeros, so the copy of at most LF_FACESIZE - 1 bytes stays terminated and a
  // null face leaves the name empty.
  LOGFONT log{height, width, escapement, orientation, weight, BYTE(italic), BYTE(underline), BYTE(strikeOut),
              BYTE(charSet), BYTE(outPrecision), BYTE(clipPrecision), BYTE(quality), BYTE(pitchAndFamily), {}};
  if (face)
    std::strncpy(log.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&log);
}

// Stores the flags unchecked and returns the former ones; ExtTextOut gives them their meaning when
// it draws.
UINT SetTextAlign(HDC hdc, UINT align) {
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  if (!dc)
    return GDI_TA_ERROR;
  UINT old = dc->state.textAlign;
  dc->state.textAlign = align;
  return old;
}

UINT GetTextAlign(HDC hdc) {
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  return dc ? dc->state.textAlign : GDI_TA_ERROR;
}

// Lays the line out, moves its start by the alignment, maps it to device pixels, paints the
// background and then blends the glyphs over it. The background has to come first, as the glyph
// edges mix with whatever is there.
BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT *rect, LPCSTR text, UINT count, const INT *dx) {
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  if (!dc)
    return FALSE;
  // Null text is accepted with a count of zero, so a call can fill just the rectangle.
  if ((count && !text) || count > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FontObject &fontObject = fontOf(*dc);
  ResolvedFont &font = fontObject.font();
  const TEXTMETRIC &m = font.metrics();
  Layout l = layout(font, text ? text : "", count, dx);

  UINT align = dc->state.textAlign;
  // With TA_UPDATECP the line starts at the DC's current position and the x and y passed in are
  // ignored.
  POINT ref = (align & TA_UPDATECP) ? dc->state.current : POINT{x, y};
  LONG left = ref.x;
  // TA_CENTER contains the bit of TA_RIGHT, so the full pattern is compared first; a plain bit
  // test would take right-aligned text for centred.
  if ((align & TA_CENTER) == TA_CENTER)
    left -= l.width / 2;
  else if (align & TA_RIGHT)
    left -= l.width;
  LONG top = ref.y;
  // The same holds here: TA_BASELINE contains the bit of TA_BOTTOM and has to be tested first.
  if ((align & TA_BASELINE) == TA_BASELINE)
    top -= m.tmAscent;
  else if (align & TA_BOTTOM)
    top -= m.tmHeight;
  // Moves the current position to where the next piece of text joins on: from 100 with a width of
  // 30, left-aligned text leaves it at 130 and right-aligned text at 70.
  if (align & TA_UPDATECP)
    dc->state.current.x = (align & TA_RIGHT) && (align & TA_CENTER) != TA_CENTER ? left : left + l.width;

  POINT origin = dc->toDevice(left, top);
  RECT cell{origin.x, origin.y, origin.x + l.width, origin.y + m.tmHeight};
  RECT given{};
  if (rect) {
    POINT a = dc->toDevice(rect->left, rect->top), b = dc->toDevice(rect->right, rect->bottom);
    // The corners are sorted because the caller's rectangle may be reversed, and the tests below
    // expect left and top to be the smaller.
    given = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }
  Target target(*dc);
  RECT area{0, 0, dc->state.bitmap->width, dc->state.bitmap->height};
  if (rect && (options & ETO_OPAQUE))
    fillShape(target, target.visibleRect(given), toPixel(dc->state.bkColor), R2_COPYPEN);
  RECT box = cell;
  if (rect && (options & ETO_CLIPPED))
    box = intersect(box, given);
  // If the opaque rectangle was painted above, the cell is not filled as well, so the background
  // does not spread past the rectangle given.
  if (dc->state.bkMode == OPAQUE && !(rect && (options & ETO_OPAQUE)))
    fillShape(target, target.visibleRect(box), toPixel(dc->state.bkColor), R2_COPYPEN);
  // Glyphs may reach past their advance (italics, overhangs): draw into a
  // box widened by the font's height unless the caller clipped.
  RECT widened{cell.left - m.tmHeight, cell.top, cell.right + m.tmHeight, cell.bottom};
  // Either choice lies inside widened, which drawGlyphs needs: a kept mask covers widened and no
  // more.
  RECT glyphBox = rect && (options & ETO_CLIPPED) ? box : widened;
  // Cutting to the bitmap keeps the mask of a very long line down to what can show.
  glyphBox = intersect(glyphBox, area);
  drawGlyphs(target, font, l, origin.x, origin.y + m.tmAscent, glyphBox, widened, toPixel(dc->state.textColor),
             fontObject.log);
  return TRUE;
}

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count) {
  // Refused before the cast, which would turn -1 into 4294967295. The lock is left to ExtTextOut.
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOut(hdc, x, y, 0, nullptr, text, UINT(count), nullptr);
}

// Uses the same layout as drawing does, so the width matches what ExtTextOut advances without a
// dx. Empty text has width 0 but still the full cell height.
BOOL GetTextExtentPoint32(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  if (!dc)
    return FALSE;
  if (!size || count < 0 || (count && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ResolvedFont &font = fontOf(*dc).font();
  Layout l = layout(font, text ? text : "", size_t(count), nullptr);
  *size = SIZE{l.width, font.metrics().tmHeight};
  return TRUE;
}

BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC metrics) {
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  if (!dc)
    return FALSE;
  if (!metrics) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *metrics = fontOf(*dc).font().metrics();
  return TRUE;
}

// A null buffer returns the size needed with the terminator, while a copy returns the length
// without it: for "DejaVu Sans" these are 12 and 11.
int GetTextFace(HDC hdc, int count, LPSTR face) {
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  if (!dc)
    return 0;
  const std::string &name = fontOf(*dc).font().face();
  if (!face)
    return int(name.size() + 1);
  if (count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // One byte is kept for the terminator, so a buffer of 5 receives "Deja" and the result is 4.
  size_t n = std::min(name.size(), size_t(count - 1));
  std::memcpy(face, name.data(), n);
  face[n] = 0;
  return int(n);
}
