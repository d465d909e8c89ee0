// Small helpers of the transfer and index verbs: argument scanning and tape
// names (reply texts: protocol/reply_text.h).
#pragma once

#include "tvserver/connection.h"
#include "tvserver/protocol/reply_text.h"

#include <cstdint>
#include <string>
#include <string_view>

struct TapeInfo;

namespace tvserver {

// Reads up to Max whole numbers (decimal, optional sign, blanks before
// each), as sscanf with "%d %d ..." would, but 64 bits wide so that no
// value overflows. The count read; a value out of range saturates.
int scanNumbers(const char *Args, int64_t *Out, int Max);

// The name of an open tape (empty when it has none).
std::string tapeName(const TapeInfo *Tape);

} // namespace tvserver
