// Which installed family stands for each face name the suite asks for.
#include "platform/gdi/internal/font.h"

#include <strings.h>

namespace tavisk::gdi {

namespace {

struct FaceMapping {
  const char *face;
  const char *family;
};

// Faces named by dialogs and programs, matched without regard to case.
constexpr FaceMapping kFaces[] = {
    {"MS Shell Dlg", "DejaVu Sans Condensed"},
    {"MS Shell Dlg 2", "DejaVu Sans Condensed"},
    {"MS Sans Serif", "DejaVu Sans Condensed"},
    {"Microsoft Sans Serif", "DejaVu Sans Condensed"},
    {"Tahoma", "DejaVu Sans Condensed"},
    {"MS Gothic", "VL Gothic"},
    {"MS PGothic", "VL PGothic"},
    {"MS UI Gothic", "VL PGothic"},
    {"MS Mincho", "VL Gothic"},
    {"MS PMincho", "VL PGothic"},
    {"Meiryo", "VL PGothic"},
    {"Meiryo UI", "VL PGothic"},
    {"Courier", "DejaVu Sans Mono"},
    {"Courier New", "DejaVu Sans Mono"},
    {"Lucida Console", "DejaVu Sans Mono"},
    {"Terminal", "DejaVu Sans Mono"},
    {"Fixedsys", "DejaVu Sans Mono"},
    {"Times New Roman", "DejaVu Serif"},
    // Our own dialogs name the family itself.
    {"DejaVu Sans Condensed", "DejaVu Sans Condensed"},
    {"Georgia", "DejaVu Serif"},
};

}  // namespace

std::string familyFor(const LOGFONT &log) {
  char face[LF_FACESIZE + 1] = {};
  for (size_t i = 0; i < LF_FACESIZE && log.lfFaceName[i]; ++i)
    face[i] = log.lfFaceName[i];
  for (const FaceMapping &m : kFaces)
    if (strcasecmp(face, m.face) == 0)
      return m.family;
  // A face named in Japanese (any byte outside ASCII) or a Japanese
  // character set asks for a Japanese font.
  for (const char *p = face; *p; ++p)
    if (static_cast<unsigned char>(*p) >= 0x80)
      return "VL PGothic";
  if (log.lfCharSet == SHIFTJIS_CHARSET)
    return "VL PGothic";
  if ((log.lfPitchAndFamily & 0x03) == FIXED_PITCH || (log.lfPitchAndFamily & 0xF0) == FF_MODERN)
    return "DejaVu Sans Mono";
  if ((log.lfPitchAndFamily & 0xF0) == FF_ROMAN)
    return "DejaVu Serif";
  return "DejaVu Sans";
}

}  // namespace tavisk::gdi
