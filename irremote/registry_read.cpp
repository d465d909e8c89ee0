/*
 * Reads single registry values, opening the key anew for each call and holding it in a scoped
 * object, so early returns need no cleanup. Failure to open, a missing value and a wrong type all
 * come back as none, and profileInt turns that into the caller's default.
 */
#include "irremote/registry_read.h"

namespace irremote {
namespace {

// Closes the key on every path.
class OpenKey {
public:
  OpenKey(HKEY Root, const char *Path) {
    if (RegOpenKeyExA(Root, Path, 0, KEY_READ, &Key) != ERROR_SUCCESS)
      Key = nullptr;
  }
  ~OpenKey() {
    if (Key)
      RegCloseKey(Key);
  }
  OpenKey(const OpenKey &) = delete;
  OpenKey &operator=(const OpenKey &) = delete;
  HKEY get() const { return Key; }

private:
  HKEY Key = nullptr;
};

} // namespace

bool registryKeyOpens(HKEY Root, const char *Path) { return OpenKey(Root, Path).get() != nullptr; }

std::optional<std::string> readRegistryString(HKEY Root, const char *Path, const char *Name) {
  OpenKey Key(Root, Path);
  if (!Key.get())
    return std::nullopt;
  // Text too long for the buffer fails to read and gives none; it is not cut short. Expandable
  // text is returned with its variables unexpanded.
  char Text[260] = {};
  DWORD Type = 0, Size = sizeof Text;
  if (RegQueryValueExA(Key.get(), Name, nullptr, &Type, reinterpret_cast<BYTE *>(Text), &Size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  if (Type != REG_SZ && Type != REG_EXPAND_SZ)
    return std::nullopt;
  Text[sizeof Text - 1] = 0;
  return std::string(Text);
}

std::optional<DWORD> readRegistryDword(HKEY Root, const char *Path, const char *Name) {
  OpenKey Key(Root, Path);
  if (!Key.get())
    return std::nullopt;
  DWORD Value = 0, Type = 0, Size = sizeof Value;
  if (RegQueryValueExA(Key.get(), Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size) !=
          ERROR_SUCCESS ||
      Type != REG_DWORD)
    return std::nullopt;
  return Value;
}

int profileInt(const char *Name, int Default) {
  const auto Value = readRegistryDword(HKEY_CURRENT_USER, IrremoteProfileKey, Name);
  // The 32 bits are taken as signed: a stored 0xFFFFFFFF comes back as -1.
  return Value ? static_cast<int>(*Value) : Default;
}

} // namespace irremote
