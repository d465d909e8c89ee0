#include "setup/common/table_paths.h"

#include "setup/common/area_keys.h"
#include "setup/common/reg_values.h"

#include "platform/kernel/kernel.h"

namespace areatables {

namespace {

std::string resolve(const char *ValueName, const char *FileName) {
  RegKey Key;
  Key.create(SuiteKey);
  // An empty value (shorter than two bytes with its terminator) is unset.
  if (std::optional<std::string> Path = readRegString(SuiteKey, ValueName, MAX_PATH); Path && !Path->empty())
    return *Path;
  char Module[MAX_PATH] = "";
  HMODULE Library = GetModuleHandle("VAULTDB.DLL");
  DWORD N = GetModuleFileName(Library, Module, MAX_PATH);
  std::string Path(Module, N < MAX_PATH ? N : 0);
  size_t Slash = Path.rfind('\\');
  Path = (Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1)) + FileName;
  Key.setString(ValueName, Path);
  return Path;
}

} // namespace

std::string ChannelDbPath() { return resolve("ChannelDB", "CHANNEL.SDB"); }
std::string StationDbPath() { return resolve("StationDB", "STATION.SDB"); }

} // namespace areatables
