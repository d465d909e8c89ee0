// Single registry values as the area set-up reads and writes them: reads
// open the key read-only, writes create it with all access. A value that is
// missing, of another type or too long reads as nothing, so the caller keeps
// its default.
#pragma once

#include "platform/kernel/kernel.h"

#include <optional>
#include <string>

namespace areatables {

// A REG_SZ value that fits MaxBytes bytes with its terminator.
std::optional<std::string> readRegString(const char *Key, const char *Name, DWORD MaxBytes = 256);
// A REG_DWORD value.
std::optional<DWORD> readRegDword(const char *Key, const char *Name);
// The value's bytes whatever its type, at most MaxBytes of them (a longer
// value reads as nothing), cut at the first zero byte.
std::optional<std::string> readRegText(const char *Key, const char *Name, DWORD MaxBytes);

// An open key that closes itself.
class RegKey {
public:
  RegKey() = default;
  ~RegKey();
  RegKey(const RegKey &) = delete;
  RegKey &operator=(const RegKey &) = delete;

  bool openRead(const std::string &Key);
  bool create(const std::string &Key);
  HKEY get() const { return Handle; }

  std::optional<DWORD> dword(const char *Name) const;
  bool setDword(const char *Name, DWORD Value) const;
  bool setString(const char *Name, const std::string &Value) const;

private:
  HKEY Handle = nullptr;
};

} // namespace areatables
