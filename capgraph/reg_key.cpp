/*
 * Wraps one registry key handle and the typed reads and writes made through it. Create or Open
 * must succeed first; until then the value methods return false. The free functions open a key for
 * a single value and let the destructor close it.
 */
#include "capgraph/reg_key.h"

namespace capgraph {

bool RegKey::Create(HKEY Root, const std::string &Path, bool *Created) {
  // Any key held before is released first, since the call below overwrites the handle.
  Close();
  DWORD Disposition = 0;
  if (RegCreateKeyEx(Root, Path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, &Disposition) !=
      ERROR_SUCCESS) {
    Key = nullptr;
    return false;
  }
  if (Created)
    *Created = Disposition == REG_CREATED_NEW_KEY;
  return true;
}

bool RegKey::Open(HKEY Root, const std::string &Path) {
  Close();
  if (RegOpenKeyEx(Root, Path.c_str(), 0, KEY_READ, &Key) != ERROR_SUCCESS) {
    Key = nullptr;
    return false;
  }
  return true;
}

void RegKey::Close() {
  if (Key)
    RegCloseKey(Key);
  Key = nullptr;
}

bool RegKey::SetDword(const char *Name, DWORD Value) {
  return Key && RegSetValueEx(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value) ==
                    ERROR_SUCCESS;
}

bool RegKey::SetString(const char *Name, const std::string &Value) {
  // The size of a REG_SZ value includes its terminating zero.
  return Key && RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()),
                              DWORD(Value.size() + 1)) == ERROR_SUCCESS;
}

bool RegKey::QueryDword(const char *Name, DWORD *Value) const {
  // Reading into a local leaves the caller's value unchanged on failure or on a wrong type.
  DWORD Type = 0, Data = 0, Size = sizeof Data;
  if (!Key || RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Data), &Size) != ERROR_SUCCESS ||
      Type != REG_DWORD)
    return false;
  *Value = Data;
  return true;
}

bool RegKey::QueryString(const char *Name, std::string *Value) const {
  char Text[257] = {};
  DWORD Type = 0, Size = 256;
  if (!Key || RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Text), &Size) != ERROR_SUCCESS ||
      Type != REG_SZ)
    return false;
  // Stored strings may lack a terminator, so the spare 257th byte leaves room for one even after
  // 256 bytes of data.
  Text[Size < 256 ? Size : 256] = 0;
  *Value = Text;
  return true;
}

bool RegKey::Has(const char *Name) const {
  // With no buffers passed, this tests for presence, whatever the type.
  return Key && RegQueryValueEx(Key, Name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

DWORD readDword(HKEY Root, const std::string &Path, const char *Name, DWORD Default) {
  RegKey Key;
  DWORD Value = Default;
  if (!Key.Open(Root, Path) || !Key.QueryDword(Name, &Value))
    return Default;
  return Value;
}

bool writeDword(HKEY Root, const std::string &Path, const char *Name, DWORD Value) {
  RegKey Key;
  return Key.Create(Root, Path) && Key.SetDword(Name, Value);
}

} // namespace capgraph
