#include "netsrcfilt/source_name.h"

#include <cstring>

namespace netsrc {

bool isValidUtf8(std::string_view Text) {
  size_t I = 0;
  while (I < Text.size()) {
    const uint8_t Lead = uint8_t(Text[I]);
    if (Lead < 0x80) {
      ++I;
      continue;
    }
    size_t More = 0;
    uint32_t Code = 0, Least = 0;
    if ((Lead & 0xE0) == 0xC0) {
      More = 1, Code = Lead & 0x1F, Least = 0x80;
    } else if ((Lead & 0xF0) == 0xE0) {
      More = 2, Code = Lead & 0x0F, Least = 0x800;
    } else if ((Lead & 0xF8) == 0xF0) {
      More = 3, Code = Lead & 0x07, Least = 0x10000;
    } else {
      return false;
    }
    if (I + More >= Text.size())
      return false;
    for (size_t K = 1; K <= More; ++K) {
      const uint8_t Next = uint8_t(Text[I + K]);
      if ((Next & 0xC0) != 0x80)
        return false;
      Code = Code << 6 | (Next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not text.
    if (Code < Least || (Code >= 0xD800 && Code <= 0xDFFF) || Code > 0x10FFFF)
      return false;
    I += More + 1;
  }
  return true;
}

HRESULT checkName(LPCOLESTR Name) {
  const size_t Length = std::strlen(Name);
  if (Length > MaxNameBytes)
    return NameTooLong;
  return isValidUtf8(std::string_view(Name, Length)) ? S_OK : NameNotText;
}

} // namespace netsrc
