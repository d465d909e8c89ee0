/*
 * Reads and writes single values under HKEY_LOCAL_MACHINE, with a RegKey holding the handle for as
 * long as the operation lasts. The two text readers fetch raw bytes through queryRaw and cut them
 * at the first zero, while numbers go through RegKey::dword. A failed read gives an empty optional
 * and a failed write gives false.
 */
#include "setup/common/reg_values.h"

#include <vector>

namespace areatables {

namespace {

// The raw bytes and type of a value, at most MaxBytes of them.
std::optional<std::string> queryRaw(HKEY Key, const char *Name, DWORD MaxBytes, DWORD *Type) {
  // The first call asks only for the size, so a value that is too long is refused before memory is
  // set aside for it.
  DWORD Size = 0;
  if (RegQueryValueEx(Key, Name, nullptr, Type, nullptr, &Size) != ERROR_SUCCESS || Size > MaxBytes)
    return std::nullopt;
  std::string Bytes(Size, '\0');
  if (Size > 0 && RegQueryValueEx(Key, Name, nullptr, Type, reinterpret_cast<BYTE *>(Bytes.data()),
                                  &Size) != ERROR_SUCCESS)
    return std::nullopt;
  // The second call reports the size again; a value that shrank in between loses the padding.
  Bytes.resize(Size);
  return Bytes;
}

// Stored text may come with or without its terminator: the four bytes of "abc" and a zero become
// "abc", and text without a zero stays whole.
std::string cutAtZero(std::string Text) {
  if (size_t End = Text.find('\0'); End != std::string::npos)
    Text.resize(End);
  return Text;
}

} // namespace

RegKey::~RegKey() {
  if (Handle)
    RegCloseKey(Handle);
}

// Open each RegKey once: Handle is overwritten here, and the destructor closes just the last one.
bool RegKey::openRead(const std::string &Key) {
  return RegOpenKeyEx(HKEY_LOCAL_MACHINE, Key.c_str(), 0, KEY_READ, &Handle) == ERROR_SUCCESS;
}

bool RegKey::create(const std::string &Key) {
  return RegCreateKeyEx(HKEY_LOCAL_MACHINE, Key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &Handle, nullptr) == ERROR_SUCCESS;
}

std::optional<DWORD> RegKey::dword(const char *Name) const {
  DWORD Value = 0;
  DWORD Type = 0;
  DWORD Size = sizeof Value;
  if (!Handle ||
      RegQueryValueEx(Handle, Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size) !=
          ERROR_SUCCESS ||
      Type != REG_DWORD || Size != sizeof Value)
    return std::nullopt;
  return Value;
}

bool RegKey::setDword(const char *Name, DWORD Value) const {
  return Handle && RegSetValueEx(Handle, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value),
                                 sizeof Value) == ERROR_SUCCESS;
}

bool RegKey::setString(const char *Name, const std::string &Value) const {
  // The extra byte stores the terminator with the text.
  return Handle && RegSetValueEx(Handle, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()),
                                 DWORD(Value.size() + 1)) == ERROR_SUCCESS;
}

std::optional<std::string> readRegString(const char *Key, const char *Name, DWORD MaxBytes) {
  RegKey K;
  if (!K.openRead(Key))
    return std::nullopt;
  DWORD Type = 0;
  std::optional<std::string> Bytes = queryRaw(K.get(), Name, MaxBytes, &Type);
  // An expandable string is accepted too, but its variables are returned unexpanded.
  if (!Bytes || (Type != REG_SZ && Type != REG_EXPAND_SZ))
    return std::nullopt;
  std::string Text = cutAtZero(std::move(*Bytes));
  // With the default of 256, a text of 255 characters passes; 256 bytes without a terminator do
  // not.
  if (Text.size() >= MaxBytes)
    return std::nullopt;
  return Text;
}

std::optional<DWORD> readRegDword(const char *Key, const char *Name) {
  RegKey K;
  if (!K.openRead(Key))
    return std::nullopt;
  return K.dword(Name);
}

std::optional<std::string> readRegText(const char *Key, const char *Name, DWORD MaxBytes) {
  RegKey K;
  if (!K.openRead(Key))
    return std::nullopt;
  DWORD Type = 0;
  std::optional<std::string> Bytes = queryRaw(K.get(), Name, MaxBytes, &Type);
  if (!Bytes)
    return std::nullopt;
  return cutAtZero(std::move(*Bytes));
}

} // namespace areatables
