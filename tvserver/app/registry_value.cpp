/*
 * Reads one registry value per call and turns a missing key, a failed query or a wrong type into
 * an empty optional, so callers have a single case to handle. OpenKey closes the handle on every
 * return path. Text takes two queries, one for the size and one for the bytes, while a number is
 * read straight into a DWORD.
 */
#include "tvserver/app/registry_value.h"

#include <vector>

namespace tvserver {

namespace {

class OpenKey {
public:
  OpenKey(HKEY Root, const std::string &Key) {
    if (RegOpenKeyEx(Root, Key.c_str(), 0, KEY_READ, &Handle) != ERROR_SUCCESS)
      Handle = nullptr;
  }
  ~OpenKey() {
    if (Handle)
      RegCloseKey(Handle);
  }
  OpenKey(const OpenKey &) = delete;
  OpenKey &operator=(const OpenKey &) = delete;
  HKEY get() const { return Handle; }

private:
  HKEY Handle = nullptr;
};

bool isText(DWORD Type) { return Type == REG_SZ || Type == REG_EXPAND_SZ; }

// The bytes read up to their first zero.
std::string textOf(const std::vector<char> &Buffer, DWORD Size) {
  // The registry does not promise a terminating zero: the three bytes "ab\0" give "ab", and two
  // bytes "ab" without a zero give the same.
  std::string Text(Buffer.data(), Size);
  if (size_t End = Text.find('\0'); End != std::string::npos)
    Text.resize(End);
  return Text;
}

} // namespace

std::optional<std::string> readRegText(HKEY Root, const std::string &Key, const char *Name,
                                       size_t Limit) {
  OpenKey K(Root, Key);
  if (!K.get())
    return std::nullopt;
  DWORD Type = 0;
  DWORD Size = 0;
  if (RegQueryValueEx(K.get(), Name, nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS ||
      !isText(Type))
    return std::nullopt;
  // The size reported counts the terminating zero; a value longer than the
  // limit does not fit the caller's buffer and reads as missing.
  std::vector<char> Buffer(Size + 1, '\0');
  // The value can change between the two queries: one that has grown fails here with
  // ERROR_MORE_DATA and reads as missing, and the type is tested again for the same reason.
  DWORD Read = Size;
  if (RegQueryValueEx(K.get(), Name, nullptr, &Type, reinterpret_cast<BYTE *>(Buffer.data()),
                      &Read) != ERROR_SUCCESS ||
      !isText(Type))
    return std::nullopt;
  std::string Text = textOf(Buffer, Read);
  if (Limit != 0 && Text.size() > Limit)
    return std::nullopt;
  return Text;
}

std::optional<DWORD> readRegDword(HKEY Root, const std::string &Key, const char *Name) {
  OpenKey K(Root, Key);
  if (!K.get())
    return std::nullopt;
  DWORD Type = 0;
  DWORD Value = 0;
  DWORD Size = sizeof(Value);
  if (RegQueryValueEx(K.get(), Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size) !=
          ERROR_SUCCESS ||
      Type != REG_DWORD || Size != sizeof(Value))
    return std::nullopt;
  return Value;
}

} // namespace tvserver
