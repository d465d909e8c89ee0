// Filter registrations, kept under HKEY_CLASSES_ROOT
//   CLSID\{category}\Instance\{filter clsid}
//     "FriendlyName" (string), "CLSID" (string, braced), "Merit" (DWORD)
//     Pins\<pin name>: "Direction" (DWORD, 0 input, 1 output),
//                      "Rendered", "Many", "Zero" (DWORD 0 or 1)
//       Types\<n>: "MajorType", "SubType" (braced strings; the null GUID
//                  matches any)
// The mapper writes them; the graph reads them to find a filter to insert.
#pragma once

#include "platform/dshow/dshow.h"

#include <string>
#include <vector>

namespace tavisk::dshow {

struct RegisteredPinType {
  GUID Major{};
  GUID Sub{};
};

struct RegisteredPin {
  std::string Name;
  bool Output = false;
  bool Rendered = false;
  bool Many = false;
  bool Zero = false;
  std::vector<RegisteredPinType> Types;
};

struct RegisteredFilter {
  CLSID Clsid{};
  std::string Name;
  DWORD Merit = MERIT_DO_NOT_USE;
  std::vector<RegisteredPin> Pins;
};

// The pins of a REGFILTER2 (either version) as stored.
std::vector<RegisteredPin> pinsOf(const REGFILTER2 &Registration);

HRESULT writeFilterRegistration(REFCLSID Category, const RegisteredFilter &Filter);
HRESULT removeFilterRegistration(REFCLSID Category, REFCLSID Filter);
// Every filter of the category; entries that cannot be read are left out.
std::vector<RegisteredFilter> readFilterRegistrations(REFCLSID Category);

} // namespace tavisk::dshow
