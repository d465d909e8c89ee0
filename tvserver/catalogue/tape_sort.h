// The sort orders of "GetCTapeList".
#pragma once

#include "tvserver/catalogue/catalogue_state.h"

#include <string_view>
#include <vector>

namespace tvserver::catalogue {

// Sorts by Mode: 1 record time ascending, -1 descending, 2 name ascending,
// -2 descending; any other mode leaves the order. Entries with equal keys
// keep their order (enumeration order) in every mode.
void sortTapeList(std::vector<TapeListEntry> &List, int Mode);

// Names compare without regard to case. Only ASCII letters fold, so the
// bytes of a multi-byte character are compared as they stand and never
// split or mistaken for letters.
int compareNames(std::string_view A, std::string_view B);

} // namespace tvserver::catalogue
