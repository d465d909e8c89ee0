/*
 * Turns the 36-character text of a UUID into a GUID. Digit pairs become sixteen bytes, which are
 * then packed into the fields, and the result is stored only after the whole text has passed.
 */
#include "lookup/qualtab/guid_text.h"

namespace qualtab {

static int hexValue(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  return -1;
}

bool parseUuidText(std::string_view Text, GUID *Out) {
  if (Text.size() != 36)
    return false;
  uint8_t Bytes[16];
  size_t Byte = 0;
  for (size_t I = 0; I < Text.size();) {
    if (I == 8 || I == 13 || I == 18 || I == 23) {
      if (Text[I] != '-')
        return false;
      ++I;
      continue;
    }
    int Hi = hexValue(Text[I]);
    // Each group has an even number of digits, so a pair never straddles a hyphen and I + 1 is at
    // most 35.
    int Lo = hexValue(Text[I + 1]);
    if (Hi < 0 || Lo < 0)
      return false;
    Bytes[Byte++] = static_cast<uint8_t>(Hi << 4 | Lo);
    I += 2;
  }
  // The text lists the first three fields most significant byte first.
  GUID G;
  G.Data1 = uint32_t(Bytes[0]) << 24 | uint32_t(Bytes[1]) << 16 | uint32_t(Bytes[2]) << 8 | Bytes[3];
  G.Data2 = static_cast<uint16_t>(Bytes[4] << 8 | Bytes[5]);
  G.Data3 = static_cast<uint16_t>(Bytes[6] << 8 | Bytes[7]);
  for (int I = 0; I < 8; ++I)
    G.Data4[I] = Bytes[8 + I];
  *Out = G;
  return true;
}

} // namespace qualtab
