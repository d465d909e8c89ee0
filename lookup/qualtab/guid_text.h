// The UUID text form of a class identifier: 36 characters, hexadecimal digits
// in groups of 8, 4, 4, 4 and 12 joined by hyphens, no braces.
#pragma once

#include "platform/kernel/types.h"

#include <string_view>

namespace qualtab {

// False (and Out untouched) unless Text is exactly that form.
bool parseUuidText(std::string_view Text, GUID *Out);

} // namespace qualtab
