/*
 * Wraps the registry calls around a single owned key handle, which is closed before another key is
 * opened and again on destruction. Reads land in local variables first, so a failed one leaves the
 * caller's value alone.
 */
#include "common/registry_key.h"

#include <cstring>

CRegistryKey::~CRegistryKey() { Close(); }

LONG CRegistryKey::Create(HKEY Root, const char *SubKey) {
  Close();
  // Kept even when the call below fails, so path() names the last key asked for.
  Path = SubKey ? SubKey : "";
  return RegCreateKeyEx(Root, Path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &Key,
                        nullptr);
}

LONG CRegistryKey::Open(HKEY Root, const char *SubKey) {
  Close();
  Path = SubKey ? SubKey : "";
  return RegOpenKeyEx(Root, Path.c_str(), 0, KEY_READ, &Key);
}

void CRegistryKey::Close() {
  if (!Key)
    return;
  RegCloseKey(Key);
  Key = nullptr;
}

LONG CRegistryKey::WriteDword(const char *Name, DWORD Value) {
  return RegSetValueEx(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof(Value));
}

LONG CRegistryKey::WriteString(const char *Name, const char *Text) {
  const std::string Value = Text ? Text : "";
  // The size counts the terminator: "abc" is stored as 4 bytes.
  return RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()),
                       DWORD(Value.size() + 1));
}

LONG CRegistryKey::ReadDword(const char *Name, DWORD &Value) {
  // Size goes in as the room available, so stored data longer than 4 bytes fails with
  // ERROR_MORE_DATA.
  DWORD Read = 0, Size = sizeof(Read);
  LONG Result = RegQueryValueEx(Key, Name, nullptr, nullptr, reinterpret_cast<BYTE *>(&Read), &Size);
  if (Result == ERROR_SUCCESS)
    Value = Read;
  return Result;
}

LONG CRegistryKey::ReadString(const char *Name, std::string &Text) {
  // One byte more than a value may fill, so the text always ends even when
  // the stored data carries no terminator of its own.
  char Buffer[TextBufferBytes + 1] = {};
  DWORD Size = TextBufferBytes;
  LONG Result = RegQueryValueEx(Key, Name, nullptr, nullptr, reinterpret_cast<BYTE *>(Buffer), &Size);
  if (Result != ERROR_SUCCESS)
    return Result;
  // Size now holds the stored byte count. The text stops at the first zero byte or at Size,
  // whichever comes first.
  Text.assign(Buffer, strnlen(Buffer, Size));
  return Result;
}
