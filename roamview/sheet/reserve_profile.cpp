/*
 * Reads and writes typed values under one registry key that is handed over already open. A reader
 * takes a value if its registry type matches the one asked for, and otherwise answers with
 * nothing, the given default or an empty string. A writer reports success as a bool. With a null
 * key the readers give those same fallbacks and the writers return false.
 */
#include "roamview/sheet/reserve_profile.h"

#include <cstring>

namespace roamview::sheet {

RegistryReserveProfile::~RegistryReserveProfile() {
  if (Key)
    RegCloseKey(Key);
}

std::optional<std::vector<uint8_t>> RegistryReserveProfile::binary(const std::string &Entry) {
  DWORD Type = 0, Size = 0;
  if (!Key || RegQueryValueEx(Key, Entry.c_str(), nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS ||
      Type != REG_BINARY)
    return std::nullopt;
  // The first query asks for type and size alone, the second fills the buffer. Size then holds the
  // bytes really read, so the later resize trims a value that shrank in between; one that grew
  // fails the second query.
  std::vector<uint8_t> Bytes(Size);
  if (RegQueryValueEx(Key, Entry.c_str(), nullptr, &Type, Bytes.data(), &Size) != ERROR_SUCCESS)
    return std::nullopt;
  Bytes.resize(Size);
  return Bytes;
}

bool RegistryReserveProfile::writeBinary(const std::string &Entry, const void *Data, size_t Size) {
  return Key && RegSetValueEx(Key, Entry.c_str(), 0, REG_BINARY, static_cast<const BYTE *>(Data), DWORD(Size)) ==
                    ERROR_SUCCESS;
}

int RegistryReserveProfile::number(const std::string &Entry, int Default) {
  DWORD Type = 0, Value = 0, Size = sizeof Value;
  if (!Key ||
      RegQueryValueEx(Key, Entry.c_str(), nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size) != ERROR_SUCCESS ||
      Type != REG_DWORD || Size != sizeof Value)
    return Default;
  return int(Value);
}

bool RegistryReserveProfile::writeNumber(const std::string &Entry, int Value) {
  // Negative numbers survive the round trip: -1 is stored as 0xFFFFFFFF and number() casts it back
  // to -1.
  const DWORD Stored = DWORD(Value);
  return Key && RegSetValueEx(Key, Entry.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Stored),
                              sizeof Stored) == ERROR_SUCCESS;
}

std::string RegistryReserveProfile::text(const std::string &Entry) {
  DWORD Type = 0, Size = 0;
  if (!Key || RegQueryValueEx(Key, Entry.c_str(), nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS || Type != REG_SZ)
    return {};
  std::string Value(Size, '\0');
  if (RegQueryValueEx(Key, Entry.c_str(), nullptr, &Type, reinterpret_cast<BYTE *>(Value.data()), &Size) !=
      ERROR_SUCCESS)
    return {};
  // The stored size normally counts the terminating zero, and a registry string may also lack one.
  // Cutting at the first zero or at Size handles both: "abc" stored in 4 bytes comes back with
  // length 3.
  Value.resize(strnlen(Value.data(), Size));
  return Value;
}

bool RegistryReserveProfile::writeText(const std::string &Entry, const std::string &Value) {
  return Key && RegSetValueEx(Key, Entry.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()),
                              DWORD(Value.size() + 1)) == ERROR_SUCCESS;
}

} // namespace roamview::sheet
