// Any bytes as CHANNEL.SDB: reading must not crash, and what it reads must be
// writable without breaking the file.
#include "lookup/chandb/channel_table.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size > 1 << 20)
    return 0;
  chandb::ChannelTable Table;
  if (Table.parse(std::string_view(reinterpret_cast<const char *>(Data), Size)) != 0)
    return 0;
  if (Table.size() > CHANDB_MAX_CHANNELS)
    std::abort();
  for (size_t I = 0; I < Table.size(); ++I) {
    const chandb::ChannelEntry &E = Table.at(I);
    if (E.Caption.find_first_of(",\n") != std::string::npos ||
        E.Caption2.find('\n') != std::string::npos)
      std::abort();
  }
  chandb::ChannelTable Again;
  if (Again.parse(Table.format("# comment\n")) != 0)
    std::abort();
  return 0;
}
