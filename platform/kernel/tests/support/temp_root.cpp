/*
 * Builds helper paths from KERNEL_HELPER_DIR, which is fixed at compile time.
 */
#include "support/temp_root.h"

namespace tavisk::kernel::test {

std::string helperPath(const std::string &Name) { return std::string(KERNEL_HELPER_DIR) + "/" + Name; }

} // namespace tavisk::kernel::test
