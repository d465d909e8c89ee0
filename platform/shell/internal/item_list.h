// The item lists of this family: one item holding a suite path.
#pragma once

#include "platform/shell/browse_folder.h"

#include <optional>
#include <string>

namespace tavisk::shell {

// A new list in task memory naming Path ("" for the computer); null when
// memory runs out.
LPITEMIDLIST makeItemList(const std::string &Path);
// The path a list of ours names; nullopt for anything else.
std::optional<std::string> itemListPath(LPCITEMIDLIST List);

} // namespace tavisk::shell
