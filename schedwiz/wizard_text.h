// The wizard's texts: strings of its resource library, which the library
// object loads at start (tests load it themselves), and the one format
// helper the texts need.
#pragma once

#include "platform/kernel/kernel.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

namespace schedwiz {

// The module the texts come from; null: none loaded (every text is empty).
void setTextModule(HMODULE Module);
HMODULE textModule();

std::string wizText(UINT Id);

// printf-style %d, %u and %s (with an optional width and zero flag for
// numbers) filled from Args in order; a directive without an argument left
// is dropped, so a resource text never reads past what it is given.
using TextArg = std::variant<int64_t, std::string>;
std::string formatText(const std::string &Pattern, std::initializer_list<TextArg> Args);

// What a failed store, change or deletion tells the user: the text of the
// database's result followed by the text of the wizard's mode.
std::string SaveErrorText(DWORD Code, uint32_t Mode);

} // namespace schedwiz
