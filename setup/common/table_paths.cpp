#include "setup/common/table_paths.h"

#include "setup/common/area_keys.h"
#include "setup/common/reg_values.h"

#include "lookup/table_folder.h"
#include "platform/kernel/kernel.h"

namespace areatables {

namespace {

std::string resolve(const char *ValueName, const char *FileName) {
  RegKey Key;
  Key.create(SuiteKey);
  // An empty value (shorter than two bytes with its terminator) is unset.
  if (std::optional<std::string> Path = readRegString(SuiteKey, ValueName, MAX_PATH); Path && !Path->empty())
    return *Path;
  std::string Path = lookup::defaultTableFolder() + FileName;
  Key.setString(ValueName, Path);
  return Path;
}

} // namespace

std::string ChannelDbPath() { return resolve("ChannelDB", "CHANNEL.SDB"); }
std::string StationDbPath() { return resolve("StationDB", "STATION.SDB"); }

} // namespace areatables
