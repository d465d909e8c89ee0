// The tape IDs inside a list tape's list data (little-endian): a 16-byte
// head (u16 kind at 4, u16 beside it at 6, u16 count of 8-byte entries at
// 12, u16 count of 96-byte entries at 14); the 8-byte entries; the 96-byte
// entries; then, when the next 224 bytes begin with "HEEX", that extension
// block (u32 count of 192-byte entries at 8), one 128-byte entry per
// 96-byte entry and the 192-byte entries. Every 8-, 96- and 192-byte entry
// holds a tape ID at its bytes 4-7. Whatever follows is kept as it is.
//
// This is the one reading of list data: the copy and move engine and the
// folder refresh both rename the tapes a list names through it.
#pragma once

#include "vaultdb/kavo_records.h"

#include "platform/kernel/types.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vaultdb {

// Replaces every entry's tape ID by Rename(ID); every other byte stays.
// 2005 when the data is shorter than its counts say (nothing is changed).
DWORD renameListEntries(std::string &Data, const std::function<uint32_t(uint32_t)> &Rename);

// Reads the whole list data of an open list tape from its position on.
DWORD readAllListData(HWND Window, TapeInfo *Tape, std::string &Data);

} // namespace vaultdb
