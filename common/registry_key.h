// CRegistryKey: one open registry key at a time, with 32-bit and text
// values. Every operation answers the registry's own result code (0 for
// success), so callers test it exactly as they would a direct registry call;
// outputs are written only on success, which is how callers keep defaults.
#pragma once

#include "platform/kernel/kernel.h"

#include <string>

class CRegistryKey {
public:
  // Text values are read into a buffer of this many bytes, terminator
  // included; a longer value answers ERROR_MORE_DATA.
  static constexpr DWORD TextBufferBytes = 256;

  CRegistryKey() = default;
  virtual ~CRegistryKey();
  CRegistryKey(const CRegistryKey &) = delete;
  CRegistryKey &operator=(const CRegistryKey &) = delete;

  // Opens (creating it when missing) with all access.
  LONG Create(HKEY Root, const char *SubKey);
  // Opens an existing key for reading only.
  LONG Open(HKEY Root, const char *SubKey);
  void Close();

  LONG WriteDword(const char *Name, DWORD Value);
  LONG WriteString(const char *Name, const char *Text);
  // The stored type is not checked: callers read what they wrote.
  LONG ReadDword(const char *Name, DWORD &Value);
  LONG ReadString(const char *Name, std::string &Text);

  const std::string &path() const { return Path; }
  bool isOpen() const { return Key != nullptr; }

private:
  std::string Path;
  HKEY Key = nullptr;
};
