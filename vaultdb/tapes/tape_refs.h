// References between list tapes and the movie tapes they play, kept on both
// sides in the folders' capsule lists: a list tape's entry names its movie
// tapes, each movie tape's entry names the list tapes that play it. Entries
// hold capsule IDs of the same folder, each followed by ':' ("12:7:30:").
#pragma once

#include "platform/kernel/types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vaultdb {

// At most this many references per tape; a count at or above the next
// value is refused (1008).
inline constexpr uint32_t ReferenceCountLimit = 7999;

// The entries of a reference text: a leading ':' is passed over, then
// numbers each followed by ':' up to the first blank or the end. 11004 for
// a number outside 1 to 8000, or a character that is neither digit, ':' nor
// blank inside the list (Numbers then holds the entries before it).
DWORD parseReferences(std::string_view Text, std::vector<uint32_t> &Numbers);
// "%d:" for each number; false when the text would not fit its 1025 columns.
bool joinReferences(const std::vector<uint32_t> &Numbers, std::string &Text);

} // namespace vaultdb

// Removes every reference of a tape on both sides: its own entry is left
// with no references, and it is dropped from the entries of the tapes it
// referred to. 9003, 1008 (own count too high), 15008, 9001, 14001, the
// write codes.
DWORD _KavoRefreshTapeReferences(HWND Window, DWORD TapeID);
