// Where the channel table and the station table live: the suite key's
// "ChannelDB" and "StationDB", or, while unset, the file beside the
// recordings database library (beside this program when that is not
// loaded), which is then stored.
#pragma once

#include <string>

namespace areatables {

std::string ChannelDbPath();
std::string StationDbPath();

} // namespace areatables
