/*
 * Checks names and takes them apart by plain scanning, with no state between calls. checkName()
 * tests length and encoding; the two parsers look only for separators and numbers and do not call
 * it, so neither check implies the other.
 */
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
    // The last continuation byte must lie inside the text: a lone C3 at the end gives 0 + 1 >= 1
    // and is refused.
    if (I + More >= Text.size())
      return false;
    for (size_t K = 1; K <= More; ++K) {
      const uint8_t Next = uint8_t(Text[I + K]);
      if ((Next & 0xC0) != 0x80)
        return false;
      // Each continuation byte adds six bits: C3 A9 gives 3 << 6 | 0x29 = 0xE9. C0 80 gives 0,
      // below Least, and is refused as overlong.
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
  // Length is tested first, so a name that is both too long and not text gives NameTooLong.
  // Exactly 260 bytes pass.
  if (Length > MaxNameBytes)
    return NameTooLong;
  return isValidUtf8(std::string_view(Name, Length)) ? S_OK : NameNotText;
}

namespace {

// Decimal digits only, at least one, and a value of at most Max.
std::optional<uint32_t> decimal(std::string_view Text, uint32_t Max) {
  // UINT32_MAX has ten digits, so this bound keeps the 64-bit sum from overflowing. Leading zeros
  // count as digits.
  if (Text.empty() || Text.size() > 10)
    return std::nullopt;
  uint64_t Value = 0;
  for (char C : Text) {
    if (C < '0' || C > '9')
      return std::nullopt;
    Value = Value * 10 + uint64_t(C - '0');
  }
  if (Value > Max)
    return std::nullopt;
  return uint32_t(Value);
}

} // namespace

std::optional<ServerTapeName> parseServerTapeName(std::string_view Name) {
  const size_t Colon = Name.find(':');
  if (Colon == std::string_view::npos || Colon == 0)
    return std::nullopt;
  // The search starts after the colon, so "P=" in the host does not matter. "host:12P=ab" gives
  // host, 12 and ab; the token may be empty.
  const size_t Token = Name.find("P=", Colon + 1);
  if (Token == std::string_view::npos)
    return std::nullopt;
  const auto Tape = decimal(Name.substr(Colon + 1, Token - Colon - 1), UINT32_MAX);
  if (!Tape)
    return std::nullopt;
  return ServerTapeName{std::string(Name.substr(0, Colon)), *Tape, std::string(Name.substr(Token + 2))};
}

std::optional<LiveName> parseLiveName(std::string_view Name) {
  // The last colon splits, so "a:b:80" gives host "a:b" and port 80.
  const size_t Colon = Name.rfind(':');
  if (Colon == std::string_view::npos || Colon == 0)
    return std::nullopt;
  const auto Port = decimal(Name.substr(Colon + 1), 65535);
  if (!Port || *Port == 0)
    return std::nullopt;
  return LiveName{std::string(Name.substr(0, Colon)), uint16_t(*Port)};
}

} // namespace netsrc
