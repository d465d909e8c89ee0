/*
 * Loads the resource library named in the registry, fetches texts from it and puts one number into
 * them. A library that cannot be loaded makes get() return empty texts, and format() then works on
 * an empty text.
 */
#include "lookup/chandb/suite_strings.h"

#include "lookup/regvalue.h"

#include <cstdio>
#include <cstring>

namespace chandb {

SuiteStrings::SuiteStrings() {
  std::optional<std::string> Path =
      lookup::readRegString(HKEY_LOCAL_MACHINE, lookup::SuiteKey, "RESOURCEPATH", MAX_PATH);
  if (Path && !Path->empty())
    Library = LoadLibrary(Path->c_str());
}

SuiteStrings::~SuiteStrings() {
  if (Library)
    FreeLibrary(Library);
}

std::string SuiteStrings::get(UINT Id) const {
  if (!Library)
    return {};
  char Buf[1024];
  int N = LoadString(Library, Id, Buf, sizeof Buf);
  return N > 0 ? std::string(Buf, static_cast<size_t>(N)) : std::string();
}

std::string SuiteStrings::format(UINT Id, int Number) const { return formatOneNumber(get(Id), Number); }

std::string formatOneNumber(const std::string &Format, int Number) {
  std::string Out;
  bool Used = false;
  for (size_t I = 0; I < Format.size(); ++I) {
    if (Format[I] != '%') {
      Out += Format[I];
      continue;
    }
    if (I + 1 < Format.size() && Format[I + 1] == '%') {
      Out += '%';
      ++I;
      continue;
    }
    // %[-+ 0#]*[0-9]*[diu]
    size_t J = I + 1;
    while (J < Format.size() && std::strchr("-+ 0#", Format[J]))
      ++J;
    while (J < Format.size() && Format[J] >= '0' && Format[J] <= '9' && J - I < 8)
      ++J;
    // Only the percent sign is copied here and the loop goes on behind it, so the rest follows as
    // plain text: "%d-%d" with 5 gives "5-%d".
    if (Used || J >= Format.size() || !std::strchr("diu", Format[J])) {
      Out += '%';
      continue;
    }
    // The conversion letter is replaced by d, which fits the int argument: "%03u" becomes "%03d",
    // and 7 prints as "007".
    std::string Spec = Format.substr(I, J - I) + 'd';
    char Buf[64];
    std::snprintf(Buf, sizeof Buf, Spec.c_str(), Number);
    Out += Buf;
    Used = true;
    I = J;
  }
  return Out;
}

} // namespace chandb
