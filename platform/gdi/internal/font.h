// Font objects: the LOGFONT as given, and the faces it resolved to through
// fontconfig, with fixed rendering options (grey anti-aliasing, no hinting)
// so a render is the same on every run.
#pragma once

#include "platform/gdi/internal/objects.h"

#include <cairo.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavisk::gdi {

// One character laid out: which face draws it, its glyph, and its advance
// in whole pixels (as the platform's text calls count widths).
struct Glyph {
  cairo_scaled_font_t *font = nullptr;
  unsigned long index = 0;
  LONG advance = 0;
};

// The coverage of one line of text as drawn, relative to its start on the
// baseline: `left`, `top` place the mask's first pixel, one byte a pixel.
struct TextMask {
  LONG left = 0, top = 0;
  int width = 0, height = 0, stride = 0;
  std::vector<uint8_t> alpha;
};

class ResolvedFont {
public:
  explicit ResolvedFont(const LOGFONT &log);
  ~ResolvedFont();
  ResolvedFont(const ResolvedFont &) = delete;
  ResolvedFont &operator=(const ResolvedFont &) = delete;

  const Glyph &glyph(uint32_t codepoint);
  const TEXTMETRIC &metrics() const { return metrics_; }
  const std::string &face() const { return face_; }
  // Masks of lines drawn before, by their glyphs, offsets and decorations:
  // a window repaints the same labels again and again.
  std::unordered_map<std::string, TextMask> &masks() { return masks_; }

private:
  cairo_scaled_font_t *primary_ = nullptr;
  cairo_scaled_font_t *fallback_ = nullptr;  // a Japanese face for what the primary lacks
  void *primaryChars_ = nullptr;              // FcCharSet of each
  void *fallbackChars_ = nullptr;
  TEXTMETRIC metrics_{};
  std::string face_;
  std::unordered_map<uint32_t, Glyph> glyphs_;
  std::unordered_map<std::string, TextMask> masks_;
};

struct FontObject : Object {
  FontObject() : Object(OBJ_FONT) {}
  LOGFONT log{};
  std::unique_ptr<ResolvedFont> resolved;
  ResolvedFont &font() {
    if (!resolved)
      resolved = std::make_unique<ResolvedFont>(log);
    return *resolved;
  }
};

// The stock font of that index, or null when the index names no font.
std::shared_ptr<Object> makeStockFont(int index);

// The fontconfig family a LOGFONT's face name and pitch stand for.
std::string familyFor(const LOGFONT &log);

// Code points of UTF-8 text; each invalid or cut-off sequence gives U+FFFD.
std::vector<uint32_t> decodeUtf8(const char *text, size_t bytes);

}  // namespace tavisk::gdi
