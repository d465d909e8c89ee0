// File-name patterns as FindFirstFile reads them: '*' and '?' matched without
// regard to (ASCII) case, with the platform's old-style rules that make
// "*.*" match every name, "*." match names without an extension, and a '?'
// before a dot or at the end match nothing as well as one character.
#pragma once

#include "platform/kernel/types.h"

#include <string_view>

namespace tavisk::kernel {

TAVISK_PLATFORM_API bool matchFileName(std::string_view Pattern, std::string_view Name);

} // namespace tavisk::kernel
