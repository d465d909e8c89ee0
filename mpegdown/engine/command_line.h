// The converter's command line and its start at logon.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mpegdown {

struct ConverterArguments {
  bool Hide = false;         // "/hide", exactly so
  std::vector<uint32_t> Ids; // capsule IDs in their order
};

// "/hide" (case-sensitive) starts hidden; an argument that starts with a
// decimal digit is a capsule ID (its leading number; one too large for a
// capsule ID is dropped); anything else is ignored.
ConverterArguments ParseConverterArguments(const std::vector<std::string> &Args);

// The current user's "Run" value "mpegdown.exe": "<ModulePath>" /hide.
bool WriteLogonStart(const std::string &ModulePath);
bool DeleteLogonStart();
// True when the value reads as a non-empty text.
bool LogonStartSet();

} // namespace mpegdown
