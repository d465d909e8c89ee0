// Reading and writing the class keys under HKEY_CLASSES_ROOT.
#pragma once

#include "platform/com/registration.h"
#include "platform/kernel/kernel.h"

#include <optional>
#include <string>

namespace tavisk::com {

// The string value Name (null: the default value) of HKEY_CLASSES_ROOT\Key.
std::optional<std::string> readClassesRootString(const char *Key, const char *Name);

// Creates HKEY_CLASSES_ROOT\Key and sets its string value Name (null: the
// default value).
LONG writeClassesRootString(const std::string &Key, const char *Name, const std::string &Value);

// A string in task memory, or null when out of memory.
char *taskMemString(const std::string &Text);

} // namespace tavisk::com
