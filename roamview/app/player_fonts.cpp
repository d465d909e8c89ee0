/*
 * Builds the descriptions of the three player fonts from the system language, without creating any
 * font objects. One helper fills in the attributes they share, and the caller makes the real fonts
 * from the result.
 */
#include "roamview/app/player_fonts.h"

#include <cstring>

namespace roamview {
namespace {

constexpr LANGID Japanese = 0x411;

LOGFONT font(const char *Face, BYTE CharSet, LONG Height, LONG Width, LONG Weight) {
  LOGFONT F{};
  // A negative height asks for a character height rather than a cell height, and a width of 0
  // leaves the width to the font mapper.
  F.lfHeight = Height;
  F.lfWidth = Width;
  F.lfWeight = Weight;
  F.lfCharSet = CharSet;
  F.lfOutPrecision = OUT_STROKE_PRECIS;
  F.lfClipPrecision = CLIP_STROKE_PRECIS;
  F.lfQuality = DRAFT_QUALITY;
  F.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  // The structure starts zeroed, so copying at most LF_FACESIZE - 1 characters keeps the name
  // terminated.
  std::strncpy(F.lfFaceName, Face, LF_FACESIZE - 1);
  return F;
}

} // namespace

PlayerFontSpecs PlayerFontsFor(LANGID SystemLanguage) {
  PlayerFontSpecs S;
  if (SystemLanguage == Japanese) {
    S.Normal = font("MS UI Gothic", SHIFTJIS_CHARSET, -12, 0, FW_NORMAL);
    S.Bold = font("MS UI Gothic", SHIFTJIS_CHARSET, -12, 0, FW_HEAVY);
    S.Large = font("MS UI Gothic", SHIFTJIS_CHARSET, -12, 0, FW_NORMAL);
    return S;
  }
  S.Normal = font("MS Sans Serif", DEFAULT_CHARSET, -8, 0, FW_NORMAL);
  S.Bold = font("MS Sans Serif", DEFAULT_CHARSET, -8, 0, FW_HEAVY);
  S.Large = font("MS Sans Serif", DEFAULT_CHARSET, -16, 10, FW_NORMAL);
  return S;
}

} // namespace roamview
