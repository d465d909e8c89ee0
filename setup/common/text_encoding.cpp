#include "setup/common/text_encoding.h"

#include <cerrno>
#include <iconv.h>

namespace areatables {

namespace {

// One conversion descriptor, closed with the object.
class Converter {
public:
  Converter(const char *To, const char *From) : Cd(iconv_open(To, From)) {}
  ~Converter() {
    if (ok())
      iconv_close(Cd);
  }
  Converter(const Converter &) = delete;
  Converter &operator=(const Converter &) = delete;

  bool ok() const { return Cd != reinterpret_cast<iconv_t>(-1); }

  std::string convert(std::string_view Text) {
    std::string Out;
    char *In = const_cast<char *>(Text.data());
    size_t InLeft = Text.size();
    char Buf[1024];
    while (InLeft > 0) {
      char *O = Buf;
      size_t OutLeft = sizeof Buf;
      size_t R = iconv(Cd, &In, &InLeft, &O, &OutLeft);
      Out.append(Buf, size_t(O - Buf));
      if (R != size_t(-1) || errno == E2BIG)
        continue;
      // An invalid or cut-off sequence: mark it and go on after its first byte.
      Out += '?';
      ++In;
      --InLeft;
      iconv(Cd, nullptr, nullptr, nullptr, nullptr);
    }
    return Out;
  }

private:
  iconv_t Cd;
};

// Length of the UTF-8 sequence that Lead begins, 0 when it cannot begin one.
size_t sequenceLength(unsigned char Lead) {
  if (Lead < 0x80)
    return 1;
  if (Lead >= 0xC2 && Lead <= 0xDF)
    return 2;
  if (Lead >= 0xE0 && Lead <= 0xEF)
    return 3;
  if (Lead >= 0xF0 && Lead <= 0xF4)
    return 4;
  return 0;
}

} // namespace

bool isValidUtf8(std::string_view Text) {
  for (size_t I = 0; I < Text.size();) {
    auto Byte = [&](size_t K) { return static_cast<unsigned char>(Text[K]); };
    size_t N = sequenceLength(Byte(I));
    if (N == 0 || I + N > Text.size())
      return false;
    for (size_t K = 1; K < N; ++K) {
      if ((Byte(I + K) & 0xC0) != 0x80)
        return false;
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((Byte(I) == 0xE0 && Byte(I + 1) < 0xA0) || (Byte(I) == 0xED && Byte(I + 1) >= 0xA0) ||
        (Byte(I) == 0xF0 && Byte(I + 1) < 0x90) || (Byte(I) == 0xF4 && Byte(I + 1) >= 0x90))
      return false;
    I += N;
  }
  return true;
}

std::string utf8FromJapaneseCodePage(std::string_view Text) {
  if (isValidUtf8(Text))
    return std::string(Text);
  Converter C("UTF-8", "CP932");
  if (!C.ok())
    return std::string(Text);
  return C.convert(Text);
}

} // namespace areatables
