// The texts of the manager's resource library "schedres", found beside the
// suite's resource library that "RESOURCEPATH" names, and the one format
// helper every text of the manager goes through.
#pragma once

#include "platform/kernel/kernel.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

namespace schedmgr {

// A value for a text's conversion: a number or a text.
using TextArg = std::variant<int64_t, std::string>;

// The library "schedres" beside the suite's resource library; null when it
// cannot be loaded. Loaded once, never freed.
HMODULE resLibrary();
// Resource string Id; empty when the library or the string is missing.
std::string resText(UINT Id);
// Pattern with its %d %u %x %X %s conversions (an optional 'l' or 'I64' size
// is accepted and ignored) taken from Args in order; a conversion without a
// value, or of the other kind, is copied as it stands, so a text can never
// read beyond what it was given.
std::string formatText(const std::string &Pattern, std::initializer_list<TextArg> Args);
// Resource string Id formatted with Args.
std::string resFormat(UINT Id, std::initializer_list<TextArg> Args);
// A moment formatted with date-format string Id (303, 304, 307, 6012).
std::string resTime(UINT Id, int64_t Seconds);

} // namespace schedmgr
