// The test framework's header, compiled once for every test source (it is
// most of a small test file's compile time). Marked as a system header so
// the compiler keeps treating the framework's and the standard library's
// code as it does when they are included the ordinary way: their warnings
// stay theirs.
#pragma GCC system_header
#include <gtest/gtest.h>
