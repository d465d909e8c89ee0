// Opening, reading and writing the user's channel table, and the handles
// that callers hold meanwhile.
#pragma once

#include "lookup/chandb/channel_table.h"

#include <string>

namespace chandb {

inline constexpr char HandleTag[4] = {'O', 'R', 'V', 'O'};

struct ChandbHandleData {
  char Tag[4];
  ChannelTable Table;
  std::string Path; // where the table was read from and is written back to
  // Index of the entry last returned by the enumeration; -1 before the first.
  long Cursor = -1;
};

// The handle's data, or null when Handle is null or lacks the tag.
ChandbHandleData *handleData(ChandbHandle Handle);

// CHANDB_Open: runs the area setup program when no table is registered,
// then reads the table. 0 and a new handle, or a CHANDB_E_* code.
ChandbResult openChannelDb(ChandbHandleData **Out);
// Writes the table back (the version line, the suite's comment line and at
// most CHANDB_MAX_CHANNELS entries). The file is replaced in one step, so a
// failed write leaves the old table in place.
ChandbResult writeChannelDb(const ChandbHandleData &Data);
void freeHandle(ChandbHandleData *Data);

// The path of CHANNEL.SDB: the registry value "ChannelDB", or, when unset,
// CHANNEL.SDB in the machine's table folder (lookup/table_folder.h), which is
// then registered.
std::string channelDbPath();

} // namespace chandb
