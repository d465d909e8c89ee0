// The input flags and the driver setting they come from: the 4-byte value
// "IO Support" under HKEY_LOCAL_MACHINE "Software\Corvane Corporation\Hollin\VxD".
#pragma once

#include "platform/kernel/types.h"

#include <optional>

namespace inputcaps {

inline constexpr const char *DriverKey = "Software\\Corvane Corporation\\Hollin\\VxD";
inline constexpr const char *IoSupportValue = "IO Support";

struct InputFlags {
  bool Rear;
  bool Front;
  bool Digital;
};

// Without a setting every model has its rear input and nothing else; with
// one, bit 1 is the front input, bit 2 the rear and bit 3 the digital input.
constexpr InputFlags flagsFromIoSupport(std::optional<DWORD> IoSupport) {
  if (!IoSupport)
    return {true, false, false};
  return {(*IoSupport & 0x4) != 0, (*IoSupport & 0x2) != 0, (*IoSupport & 0x8) != 0};
}

} // namespace inputcaps
