/*
 * Looks characters up in constant bitmaps, so the pointers it returns stay valid for good.
 */
#include "platform/dshow/tvcard/picture_font.h"

namespace tavisk::tvcard {

namespace {

// The 1's second row, 6, is binary 110: left and middle pixels set.
const uint8_t Digits[10][GlyphHeight] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};
const uint8_t Colon[GlyphHeight] = {0, 2, 0, 2, 0};

} // namespace

const uint8_t *glyphOf(char Character) {
  if (Character >= '0' && Character <= '9')
    return Digits[Character - '0'];
  if (Character == ':')
    return Colon;
  return nullptr;
}

} // namespace tavisk::tvcard
