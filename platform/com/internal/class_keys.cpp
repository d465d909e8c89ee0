/*
 * Formats GUIDs, reads and writes string values under HKEY_CLASSES_ROOT, deletes key trees there
 * and copies strings into task memory. The registry functions open their own key handle and close
 * it before returning, so calls share no state.
 */
#include "platform/com/internal/class_keys.h"

#include "platform/com/objbase.h"

#include <cstring>
#include <vector>

namespace tavisk::com {

std::string guidText(REFGUID Guid) {
  // A braced GUID is 38 characters, 39 with its NUL.
  char Text[40];
  StringFromGUID2(Guid, Text, sizeof Text);
  return Text;
}

std::optional<std::string> readClassesRootString(const char *Key, const char *Name) {
  HKEY Handle = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, Key, 0, KEY_READ, &Handle) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD Type = 0, Size = 0;
  std::optional<std::string> Value;
  // The first query only learns type and size. A missing key, a missing value and a value that is
  // not a string all give nullopt; REG_EXPAND_SZ text is returned unexpanded.
  if (RegQueryValueEx(Handle, Name, nullptr, &Type, nullptr, &Size) == ERROR_SUCCESS &&
      (Type == REG_SZ || Type == REG_EXPAND_SZ)) {
    std::string Bytes(Size, '\0');
    if (RegQueryValueEx(Handle, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Bytes.data()), &Size) ==
        ERROR_SUCCESS) {
      // The second query sets Size again, and the value may have become shorter since the first.
      Bytes.resize(std::min<size_t>(Size, Bytes.size()));
      // The stored size counts the terminating NUL.
      Bytes.resize(strnlen(Bytes.data(), Bytes.size()));
      Value = std::move(Bytes);
    }
  }
  RegCloseKey(Handle);
  return Value;
}

LONG writeClassesRootString(const std::string &Key, const char *Name, const std::string &Value) {
  HKEY Handle = nullptr;
  LONG Error =
      RegCreateKeyEx(HKEY_CLASSES_ROOT, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Handle, nullptr);
  if (Error != ERROR_SUCCESS)
    return Error;
  Error = RegSetValueEx(Handle, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()),
                        DWORD(Value.size() + 1));
  RegCloseKey(Handle);
  return Error;
}

static LONG deleteTree(HKEY Parent, const std::string &Key) {
  HKEY Handle = nullptr;
  LONG Error = RegOpenKeyEx(Parent, Key.c_str(), 0, KEY_ALL_ACCESS, &Handle);
  // A key that is already gone counts as deleted, so removal can be repeated.
  if (Error == ERROR_FILE_NOT_FOUND)
    return ERROR_SUCCESS;
  if (Error != ERROR_SUCCESS)
    return Error;
  // Children first: a key with subkeys cannot be deleted. Names are read
  // before deleting, since deleting renumbers the enumeration.
  std::vector<std::string> Children;
  for (DWORD I = 0;; ++I) {
    char Name[256];
    DWORD Length = sizeof Name;
    if (RegEnumKeyEx(Handle, I, Name, &Length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    Children.emplace_back(Name, Length);
  }
  // The first failure stops the loop and is returned once the handle is closed; children deleted
  // before it stay deleted.
  for (const std::string &Child : Children)
    if ((Error = deleteTree(Handle, Child)) != ERROR_SUCCESS)
      break;
  RegCloseKey(Handle);
  if (Error != ERROR_SUCCESS)
    return Error;
  Error = RegDeleteKey(Parent, Key.c_str());
  return Error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : Error;
}

LONG deleteClassesRootTree(const std::string &Key) { return deleteTree(HKEY_CLASSES_ROOT, Key); }

char *taskMemString(const std::string &Text) {
  // The caller owns the copy and frees it with CoTaskMemFree.
  auto *Copy = static_cast<char *>(CoTaskMemAlloc(Text.size() + 1));
  if (Copy)
    std::memcpy(Copy, Text.c_str(), Text.size() + 1);
  return Copy;
}

} // namespace tavisk::com
