// FILETIME values (100 ns intervals since 1601-01-01 UTC) and Unix time.
#pragma once

#include <cstdint>

namespace tavisk::kernel {

// 100 ns intervals between 1601-01-01 and 1970-01-01 (UTC).
constexpr int64_t FileTimeUnixEpoch = 116444736000000000LL;

} // namespace tavisk::kernel
