// The kernel tests' temporary machine root (the suite's one fixture,
// platform/kernel/testing/temp_root.h), and where their helper programs are.
#pragma once

#include "platform/kernel/testing/temp_root.h"

#include <string>

namespace tavisk::kernel::test {

// The host path of a helper program built from tests/helpers/NAME.cpp.
std::string helperPath(const std::string &Name);

} // namespace tavisk::kernel::test
