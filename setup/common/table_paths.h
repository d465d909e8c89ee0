// Where the channel table and the station table live: the suite key's
// "ChannelDB" and "StationDB", or, while unset, the file in the machine's
// table folder (its installation folder; see lookup/table_folder.h), which is
// then stored. The channel database resolves "ChannelDB" the same way.
#pragma once

#include <string>

namespace areatables {

std::string ChannelDbPath();
std::string StationDbPath();

} // namespace areatables
