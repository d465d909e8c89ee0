#include "setup/tunerprefs/prefs_records.h"

namespace tunerprefs {

CountryClass countryClassOf(int CountryCode) {
  if (CountryCode == 81)
    return CountryClass::Japan;
  if (CountryCode == 1)
    return CountryClass::UnitedStates;
  return CountryClass::Other;
}

std::string cutUtf8(const std::string &Text, size_t MaxBytes) {
  if (Text.size() <= MaxBytes)
    return Text;
  size_t End = MaxBytes;
  // Step back over continuation bytes to the start of the character that
  // the cut would split; a character that ends exactly at the cut stays.
  size_t Start = End;
  while (Start > 0 && (static_cast<unsigned char>(Text[Start]) & 0xC0) == 0x80)
    --Start;
  return Text.substr(0, Start);
}

} // namespace tunerprefs
