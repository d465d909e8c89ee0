// Small helpers of the transfer and index verbs: argument scanning, one
// formatted reply line, resource texts with a tape name.
#pragma once

#include "tvserver/connection.h"

#include <cstdint>
#include <string>
#include <string_view>

struct TapeInfo;

namespace tvserver {

// Reads up to Max whole numbers (decimal, optional sign, blanks before
// each), as sscanf with "%d %d ..." would, but 64 bits wide so that no
// value overflows. The count read; a value out of range saturates.
int scanNumbers(const char *Args, int64_t *Out, int Max);

// printf into one reply line.
void sendFormat(Connection &C, const char *Format, ...) __attribute__((format(printf, 2, 3)));

// Resource text Id with its first "%s" replaced by Name; the text is a
// pattern, never a printf format.
std::string resourceWithName(unsigned Id, std::string_view Name);

// The name of an open tape (empty when it has none).
std::string tapeName(const TapeInfo *Tape);

} // namespace tvserver
