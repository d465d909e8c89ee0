// A 3 x 5 pixel font of the digits and the colon, for the picture's text.
#pragma once

#include <cstdint>

namespace tavisk::tvcard {

inline constexpr int GlyphWidth = 3;
inline constexpr int GlyphHeight = 5;

// The rows of Character's glyph, top first, the leftmost pixel in bit 2;
// null for a character the font lacks (drawn as a blank).
const uint8_t *glyphOf(char Character);

} // namespace tavisk::tvcard
