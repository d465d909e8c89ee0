// The one small registry key class every part of the component goes
// through; the key closes when the object goes.
#pragma once

#include "platform/kernel/kernel.h"

#include <string>

namespace capgraph {

inline constexpr const char *CapgraphKey = "Software\\Corvane Corporation\\Tavisk\\CAPGRAPH";

class RegKey {
public:
  RegKey() = default;
  ~RegKey() { Close(); }
  RegKey(const RegKey &) = delete;
  RegKey &operator=(const RegKey &) = delete;

  // Full access, made when missing; Created tells whether it was new.
  bool Create(HKEY Root, const std::string &Path, bool *Created = nullptr);
  // Read access.
  bool Open(HKEY Root, const std::string &Path);
  void Close();

  bool SetDword(const char *Name, DWORD Value);
  bool SetString(const char *Name, const std::string &Value);
  bool QueryDword(const char *Name, DWORD *Value) const;
  // At most 256 bytes with the terminating zero.
  bool QueryString(const char *Name, std::string *Value) const;
  bool Has(const char *Name) const;

private:
  HKEY Key = nullptr;
};

// One DWORD of a key, Default when it cannot be read.
DWORD readDword(HKEY Root, const std::string &Path, const char *Name, DWORD Default);
// Writes one DWORD, making the key when missing.
bool writeDword(HKEY Root, const std::string &Path, const char *Name, DWORD Value);

// The per-user values of the component's key: 0 when missing.
inline DWORD userDword(const char *Name) { return readDword(HKEY_CURRENT_USER, CapgraphKey, Name, 0); }
inline void setUserDword(const char *Name, DWORD Value) { writeDword(HKEY_CURRENT_USER, CapgraphKey, Name, Value); }

// Window handles are 32-bit numbers in the registry.
inline HWND windowOf(DWORD Value) { return reinterpret_cast<HWND>(uintptr_t(Value)); }
inline DWORD valueOf(HWND Window) { return DWORD(reinterpret_cast<uintptr_t>(Window)); }

} // namespace capgraph
