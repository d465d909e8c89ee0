// Windows need a machine root: one temporary root per test program, removed
// when it ends.
#include "platform/kernel/testing/temp_root.h"

namespace {
[[maybe_unused]] const std::string &Root = tavisk::kernel::test::programTempRoot("tavisk-comctl");
} // namespace
