// The order the explorer's lists sort texts in: the user's language's
// collation of UTF-8 text, without regard to case (the lists' name, kind,
// channel and other text columns). Texts from outside (a capsule's name as
// another program or server stored it) may hold byte sequences that are not
// UTF-8; they compare as the replacement character and never stop a sort.
#pragma once

#include <string_view>

namespace shelfview {

// <0, 0 or >0 as A sorts before, with or after B. Thread-safe: each thread
// keeps its own collator for the language it was made for.
int collateText(std::string_view A, std::string_view B);

} // namespace shelfview
