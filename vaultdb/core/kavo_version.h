// "FileVersion:" values of the table files and the library's own version.
#pragma once

#include "vaultdb/kavo_records.h"

// Parses the text after "FileVersion: ": three numbers cut at the first three
// '.', then the date up to the next CR, given its century ("9..." is 19xx,
// "0".."8" is 20xx). 0, or 11007 when a '.' or the CR is missing, the date
// starts with anything else, or it is too long for KavoVersion::Date.
DWORD _KavoParseFileVersion(const char *Text, KavoVersion *Version);

// Compares major, then minor, then build; -1, 0 or 1. The date takes no part.
int _KavoCompareVersion(const KavoVersion &A, const KavoVersion &B);

namespace vaultdb {
// The version the library reports with KavoGetVersionInfo.
extern const KavoVersionInfo LibraryVersion;
} // namespace vaultdb
