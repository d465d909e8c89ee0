/*
 * Turns a LOGFONT into fonts cairo can measure and draw with, and breaks UTF-8 text into code
 * points. A ResolvedFont asks fontconfig for two faces, one for the mapped family and one for
 * Japanese, scales both to the same em size and fills its metrics from the first. Glyphs are
 * resolved one code point at a time and cached in the object, taking the Japanese face only where
 * the first is known to lack the character. Both fonts and both patterns must be in place before
 * the first glyph() call, which the constructor itself makes for the average width.
 */
#include "platform/gdi/internal/font.h"

#include <cairo-ft.h>
#include <cmath>
#include <cstring>
#include <fontconfig/fontconfig.h>

namespace tavisk::gdi {

namespace {

// The face fontconfig offers for a family, with the rendering settings of
// the machine's configuration replaced by our fixed ones.
FcPattern *matchFamily(const char *family, const char *lang, const LOGFONT &log) {
  // The caller owns the pattern returned. A null family or lang leaves that property out of the
  // request.
  FcPattern *pattern = FcPatternCreate();
  if (family)
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family));
  if (lang)
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8 *>(lang));
  // Weights collapse to two: 600 and above asks for bold, and anything lower, including 0 for
  // "don't care", asks for regular.
  FcPatternAddInteger(pattern, FC_WEIGHT, log.lfWeight >= FW_SEMIBOLD ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, log.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // FcFontMatch expects a pattern that has been through both substitutions, the configuration's
  // rules first and then defaults for what is still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern *match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match)
    return nullptr;
  // Adding a value appends it behind those already present, and readers take the first, so the old
  // values must go before the fixed ones are added.
  for (const char *key : {FC_ANTIALIAS, FC_HINTING, FC_HINT_STYLE, FC_AUTOHINT, FC_RGBA, FC_EMBEDDED_BITMAP})
    FcPatternDel(match, key);
  FcPatternAddBool(match, FC_ANTIALIAS, FcTrue);
  FcPatternAddBool(match, FC_HINTING, FcFalse);
  FcPatternAddInteger(match, FC_HINT_STYLE, FC_HINT_NONE);
  FcPatternAddBool(match, FC_AUTOHINT, FcFalse);
  FcPatternAddInteger(match, FC_RGBA, FC_RGBA_NONE);
  FcPatternAddBool(match, FC_EMBEDDED_BITMAP, FcFalse);
  return match;
}

// The caller owns the result. The font matrix carries the em size and the CTM is the identity, so
// extents come back in pixels.
cairo_scaled_font_t *scaledFont(FcPattern *match, double em) {
  cairo_font_face_t *face = cairo_ft_font_face_create_for_pattern(match);
  cairo_matrix_t size, ctm;
  cairo_matrix_init_scale(&size, em, em);
  cairo_matrix_init_identity(&ctm);
  cairo_font_options_t *options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  // Extents and advances stay fractional here; the constructor and glyph() do their own rounding.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_scaled_font_t *font = cairo_scaled_font_create(face, &size, &ctm, options);
  cairo_font_options_destroy(options);
  cairo_font_face_destroy(face);
  return font;
}

// The set belongs to the pattern: it must not be destroyed and lasts only as long as the pattern
// does.
FcCharSet *charsOf(FcPattern *match) {
  FcCharSet *chars = nullptr;
  if (match && FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch)
    return chars;
  return nullptr;
}

}  // namespace

ResolvedFont::ResolvedFont(const LOGFONT &log) {
  std::string family = familyFor(log);
  FcPattern *primary = matchFamily(family.c_str(), nullptr, log);
  FcPattern *fallback = matchFamily(nullptr, "ja", log);
  // A face has several family names ("DejaVu Sans", "DejaVu Sans
  // Condensed"); report the one asked for when the face carries it.
  FcChar8 *name = nullptr;
  for (int i = 0; primary && FcPatternGetString(primary, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (i == 0 || family == reinterpret_cast<const char *>(name))
      face_ = reinterpret_cast<const char *>(name);
  }
  // A positive height is the cell (ascent plus descent), a negative one the
  // character's em size, zero a default size.
  double em = 12;
  if (log.lfHeight < 0) {
    // Converting before negating keeps the most negative LONG from overflowing. A height of -11
    // gives an em of 11.
    em = -double(log.lfHeight);
  } else if (log.lfHeight > 0 && primary) {
    // Measure at an em of 100, then scale: if ascent plus descent is 116 there, a cell height of
    // 16 gives 16 * 100 / 116, about 13.8.
    cairo_scaled_font_t *unit = scaledFont(primary, 100);
    cairo_font_extents_t e;
    cairo_scaled_font_extents(unit, &e);
    cairo_scaled_font_destroy(unit);
    em = e.ascent + e.descent > 0 ? log.lfHeight * 100 / (e.ascent + e.descent) : log.lfHeight;
  }
  if (primary)
    primary_ = scaledFont(primary, em);
  if (fallback)
    fallback_ = scaledFont(fallback, em);
  // These keep the whole patterns, not just character sets; the destructor releases them.
  primaryChars_ = primary;
  fallbackChars_ = fallback;

  TEXTMETRIC &m = metrics_;
  cairo_font_extents_t e{};
  if (primary_)
    cairo_scaled_font_extents(primary_, &e);
  // The epsilon stops floating-point noise from adding a pixel: 12.0000001 gives 12, while 12.01
  // gives 13.
  m.tmAscent = LONG(std::ceil(e.ascent - 1e-6));
  m.tmDescent = LONG(std::ceil(e.descent - 1e-6));
  m.tmHeight = m.tmAscent + m.tmDescent;
  m.tmInternalLeading = std::max<LONG>(0, m.tmHeight - LONG(std::lround(em)));
  m.tmMaxCharWidth = LONG(std::ceil(e.max_x_advance - 1e-6));
  m.tmAveCharWidth = glyph('x').advance;
  m.tmWeight = log.lfWeight ? log.lfWeight : FW_NORMAL;
  m.tmDigitizedAspectX = m.tmDigitizedAspectY = 96;
  m.tmFirstChar = 0x20;
  m.tmLastChar = 0xFF;
  m.tmDefaultChar = '?';
  m.tmBreakChar = ' ';
  m.tmItalic = log.lfItalic;
  m.tmUnderlined = log.lfUnderline;
  m.tmStruckOut = log.lfStrikeOut;
  m.tmCharSet = log.lfCharSet;
  // The "fixed pitch" bit set means a variable-pitch font.
  bool fixed = family.find("Mono") != std::string::npos;
  m.tmPitchAndFamily = BYTE((fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                            (log.lfPitchAndFamily & 0xF0));
}

ResolvedFont::~ResolvedFont() {
  if (primary_)
    cairo_scaled_font_destroy(primary_);
  if (fallback_)
    cairo_scaled_font_destroy(fallback_);
  if (primaryChars_)
    FcPatternDestroy(static_cast<FcPattern *>(primaryChars_));
  if (fallbackChars_)
    FcPatternDestroy(static_cast<FcPattern *>(fallbackChars_));
}

const Glyph &ResolvedFont::glyph(uint32_t codepoint) {
  auto it = glyphs_.find(codepoint);
  if (it != glyphs_.end())
    return it->second;
  Glyph g;
  FcCharSet *primaryChars = charsOf(static_cast<FcPattern *>(primaryChars_));
  FcCharSet *fallbackChars = charsOf(static_cast<FcPattern *>(fallbackChars_));
  // The primary font stays in use when neither face has the character. Without a primary match the
  // font is null, and a default Glyph is cached.
  g.font = primary_;
  if (primaryChars && !FcCharSetHasChar(primaryChars, codepoint) && fallback_ && fallbackChars &&
      FcCharSetHasChar(fallbackChars, codepoint))
    g.font = fallback_;
  if (g.font) {
    // Room for four bytes and a terminator, so the code point must not exceed 0x10FFFF, a limit
    // decodeUtf8 keeps.
    char utf8[5] = {};
    int n = FcUcs4ToUtf8(codepoint, reinterpret_cast<FcChar8 *>(utf8));
    // A null array asks cairo to allocate one, which is why it is freed below.
    cairo_glyph_t *glyphs = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(g.font, 0, 0, utf8, n, &glyphs, &count, nullptr, nullptr, nullptr) ==
            CAIRO_STATUS_SUCCESS &&
        count > 0) {
      g.index = glyphs[0].index;
      cairo_text_extents_t extents;
      cairo_scaled_font_glyph_extents(g.font, glyphs, 1, &extents);
      g.advance = LONG(std::lround(extents.x_advance));
    }
    cairo_glyph_free(glyphs);
  }
  return glyphs_.emplace(codepoint, g).first->second;
}

// Returns null for an index that is not a font, such as DEFAULT_PALETTE.
std::shared_ptr<Object> makeStockFont(int index) {
  auto font = std::make_shared<FontObject>();
  LOGFONT &lf = font->log;
  lf.lfWeight = FW_NORMAL;
  switch (index) {
  case SYSTEM_FONT:
  case DEVICE_DEFAULT_FONT:
    lf.lfHeight = 16;
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "System");
    break;
  case ANSI_VAR_FONT:
  case DEFAULT_GUI_FONT:
    // Negative, so this is an em size; the other stock fonts give a cell height.
    lf.lfHeight = -11;
    std::strcpy(lf.lfFaceName, "MS Shell Dlg");
    break;
  case OEM_FIXED_FONT:
  case ANSI_FIXED_FONT:
  case SYSTEM_FIXED_FONT:
    lf.lfHeight = 12;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    std::strcpy(lf.lfFaceName, "Courier");
    break;
  default:
    return nullptr;
  }
  return font;
}

std::vector<uint32_t> decodeUtf8(const char *text, size_t bytes) {
  std::vector<uint32_t> out;
  const auto *p = reinterpret_cast<const unsigned char *>(text);
  size_t i = 0;
  while (i < bytes) {
    unsigned char b = p[i];
    // Length 0 marks a byte that cannot start a sequence: a stray continuation byte, or 0xF8 and
    // above.
    size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    uint32_t cp = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    bool valid = length != 0 && i + length <= bytes;
    for (size_t k = 1; valid && k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80)
        valid = false;
      else
        cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past the last plane are not
    // characters either.
    static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid && (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
      valid = false;
    if (!valid) {
      out.push_back(0xFFFD);
      // Skip the lead byte and any continuation bytes that follow it.
      ++i;
      // One bad sequence yields one U+FFFD: E3 81 followed by "A" skips both bytes and resumes at
      // "A". The length test keeps the skip within what the lead byte announced.
      while (i < bytes && (p[i] & 0xC0) == 0x80 && length > 1) {
        ++i;
        --length;
      }
      continue;
    }
    out.push_back(cp);
    i += length;
  }
  return out;
}

}  // namespace tavisk::gdi
