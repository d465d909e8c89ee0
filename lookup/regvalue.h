// Reading single registry values, as the lookup libraries do it: open the key
// for reading, read one value, close the key. A value of the wrong type or
// that does not fit counts as missing.
#pragma once

#include "platform/kernel/kernel.h"

#include <optional>
#include <string>

namespace lookup {

// The suite's key and the keys below it.
inline constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";

// A string value of at most MaxBytes bytes, terminator included. A longer
// value counts as missing, or with CutToFit is cut to MaxBytes - 1 bytes.
inline std::optional<std::string> readRegString(HKEY Root, const char *SubKey, const char *Name,
                                                DWORD MaxBytes = 1024, bool CutToFit = false) {
  HKEY Key;
  if (RegOpenKeyEx(Root, SubKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD Type = 0;
  DWORD Size = 0;
  LONG R = RegQueryValueEx(Key, Name, nullptr, &Type, nullptr, &Size);
  std::string Text(Size, '\0');
  if (R == ERROR_SUCCESS && Size > 0)
    R = RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Text.data()), &Size);
  RegCloseKey(Key);
  if (R != ERROR_SUCCESS || (Type != REG_SZ && Type != REG_EXPAND_SZ))
    return std::nullopt;
  Text.resize(Size);
  // The stored size counts the terminator; keep the text before it.
  if (size_t End = Text.find('\0'); End != std::string::npos)
    Text.resize(End);
  if (Text.size() >= MaxBytes) {
    if (!CutToFit)
      return std::nullopt;
    Text.resize(MaxBytes - 1);
  }
  return Text;
}

inline std::optional<DWORD> readRegDword(HKEY Root, const char *SubKey, const char *Name) {
  HKEY Key;
  if (RegOpenKeyEx(Root, SubKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD Value = 0;
  DWORD Type = 0;
  DWORD Size = sizeof Value;
  LONG R = RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size);
  RegCloseKey(Key);
  if (R != ERROR_SUCCESS || Type != REG_DWORD || Size != sizeof Value)
    return std::nullopt;
  return Value;
}

} // namespace lookup
