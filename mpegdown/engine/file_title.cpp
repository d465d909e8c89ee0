#include "mpegdown/engine/file_title.h"

#include <cstdint>
#include <cstring>

namespace mpegdown {

namespace {

// The full-width forms of the Japanese character set, in UTF-8.
struct FullWidth {
  char Ascii;
  const char *Wide;
};
const FullWidth kFullWidth[] = {
    {char(0x21), "\xEF\xBC\x81"}, // ！ U+FF01
    {char(0x22), "\xE2\x80\x9D"}, // ” U+201D
    {char(0x23), "\xEF\xBC\x83"}, // ＃ U+FF03
    {char(0x24), "\xEF\xBC\x84"}, // ＄ U+FF04
    {char(0x25), "\xEF\xBC\x85"}, // ％ U+FF05
    {char(0x26), "\xEF\xBC\x86"}, // ＆ U+FF06
    {char(0x27), "\xE2\x80\x99"}, // ’ U+2019
    {char(0x28), "\xEF\xBC\x88"}, // （ U+FF08
    {char(0x29), "\xEF\xBC\x89"}, // ） U+FF09
    {char(0x3D), "\xEF\xBC\x9D"}, // ＝ U+FF1D
    {char(0x7E), "\xEF\xBF\xA3"}, // ￣ U+FFE3
    {char(0x5E), "\xEF\xBC\xBE"}, // ＾ U+FF3E
    {char(0x7C), "\xEF\xBD\x9C"}, // ｜ U+FF5C
    {char(0x5C), "\xEF\xBF\xA5"}, // ￥ U+FFE5
    {char(0x60), "\xE2\x80\x98"}, // ‘ U+2018
    {char(0x5B), "\xEF\xBC\xBB"}, // ［ U+FF3B
    {char(0x7B), "\xEF\xBD\x9B"}, // ｛ U+FF5B
    {char(0x5D), "\xEF\xBC\xBD"}, // ］ U+FF3D
    {char(0x7D), "\xEF\xBD\x9D"}, // ｝ U+FF5D
    {char(0x3A), "\xEF\xBC\x9A"}, // ： U+FF1A
    {char(0x2A), "\xEF\xBC\x8A"}, // ＊ U+FF0A
    {char(0x3B), "\xEF\xBC\x9B"}, // ； U+FF1B
    {char(0x2B), "\xEF\xBC\x8B"}, // ＋ U+FF0B
    {char(0x3F), "\xEF\xBC\x9F"}, // ？ U+FF1F
    {char(0x2F), "\xEF\xBC\x8F"}, // ／ U+FF0F
    {char(0x2E), "\xEF\xBC\x8E"}, // ． U+FF0E
    {char(0x3E), "\xEF\xBC\x9E"}, // ＞ U+FF1E
    {char(0x2C), "\xEF\xBC\x8C"}, // ， U+FF0C
    {char(0x3C), "\xEF\xBC\x9C"}, // ＜ U+FF1C
};

} // namespace

std::string MakeFileTitle(const std::string &Name, bool Japanese) {
  std::string Out;
  Out.reserve(Name.size());
  for (const char C : Name) {
    // Bytes of a multibyte character are all 0x80 or above: never a sign.
    if (Japanese) {
      const FullWidth *Found = nullptr;
      for (const FullWidth &F : kFullWidth)
        if (F.Ascii == C)
          Found = &F;
      if (Found)
        Out += Found->Wide;
      else
        Out += C;
      continue;
    }
    Out += (C && std::strchr(":<>\\/*?|\"", C)) ? '_' : C;
  }
  return Out;
}

std::string cutUtf8(const std::string &Text, size_t Bytes) {
  if (Text.size() <= Bytes)
    return Text;
  size_t End = Bytes;
  // Back off continuation bytes so that the cut falls before a lead byte.
  while (End > 0 && (uint8_t(Text[End]) & 0xC0) == 0x80)
    --End;
  return Text.substr(0, End);
}

} // namespace mpegdown
