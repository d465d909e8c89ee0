// Time as the recording half keeps it: 64-bit seconds since 1970 (UTC)
// inside, local calendar parts only where the database or a text wants them.
#pragma once

#include "platform/kernel/kernel.h"
#include "vaultdb/kavo_records.h"

#include <cstdint>
#include <string>

namespace schedmgr {

// Now, from the platform's wall clock (which tests can move).
int64_t nowSeconds();
// Seconds of a local date as the database stores it (the seconds field is
// taken as written); -1 when the date is not a calendar date.
int64_t localPartsToSeconds(const KavoDateParts &Parts);
// The local calendar time of a moment.
SYSTEMTIME localTimeOf(int64_t Seconds);
// A moment formatted with a strftime-style pattern: %Y %y %m %d %H %M %S and
// %% are understood, any other character is copied.
std::string formatTime(const std::string &Pattern, int64_t Seconds);

} // namespace schedmgr
