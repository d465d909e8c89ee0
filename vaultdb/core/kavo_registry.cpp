/*
 * Looks up one string setting by listing a key's values and comparing names, instead of asking the
 * registry for the name directly. SetKey stores the path parts that QueryString joins, so it has
 * to run first. QueryString tries the user's root and then the machine's, and stops at the first
 * match.
 */
#include "vaultdb/core/kavo_registry.h"

#include "vaultdb/core/platform.h"

void CKavoRegistryKey::SetKey(const char *Company, const char *Product, const char *Subkey) {
  m_Company = Company ? Company : "";
  m_Product = Product ? Product : "";
  m_Subkey = Subkey ? Subkey : "";
}

static bool sameName(const char *A, const char *B) {
  for (; *A && *B; ++A, ++B) {
    char X = (*A >= 'A' && *A <= 'Z') ? char(*A - 'A' + 'a') : *A;
    char Y = (*B >= 'A' && *B <= 'Z') ? char(*B - 'A' + 'a') : *B;
    if (X != Y)
      return false;
  }
  // Equal only if both strings ended together: "Path" against "Paths" stops with '\0' against 's'
  // and gives false.
  return *A == *B;
}

// Walks the values of one key and takes the first string value named Name.
static bool findStringValue(HKEY Key, const char *Name, std::string &Value) {
  for (DWORD Index = 0;; ++Index) {
    char ValueName[256];
    DWORD NameLength = sizeof(ValueName);
    BYTE Data[1024];
    DWORD DataLength = sizeof(Data);
    DWORD Type = 0;
    LONG Status = RegEnumValue(Key, Index, ValueName, &NameLength, nullptr, &Type, Data, &DataLength);
    if (Status == ERROR_MORE_DATA)
      continue; // a value too large for a path is no value of ours
    if (Status != ERROR_SUCCESS)
      return false;
    if (!sameName(ValueName, Name) || (Type != REG_SZ && Type != REG_EXPAND_SZ))
      continue;
    const char *Text = reinterpret_cast<const char *>(Data);
    size_t Length = 0;
    // Registry strings may be stored without a terminator, so the scan is also bounded by the byte
    // count the call returned.
    while (Length < DataLength && Text[Length] != '\0')
      ++Length;
    Value.assign(Text, Length);
    return true;
  }
}

bool CKavoRegistryKey::QueryString(const char *Name, std::string &Value) const {
  std::string Path = "Software\\" + m_Company + "\\" + m_Product;
  if (!m_Subkey.empty())
    Path += "\\" + m_Subkey;
  for (HKEY Root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    HKEY Key = nullptr;
    if (RegOpenKeyEx(Root, Path.c_str(), 0, KEY_READ, &Key) != ERROR_SUCCESS)
      continue;
    // A key that opens but lacks the name falls through to the next root.
    bool Found = findStringValue(Key, Name, Value);
    RegCloseKey(Key);
    if (Found)
      return true;
  }
  return false;
}
