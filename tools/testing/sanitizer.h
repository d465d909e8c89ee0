// Whether this build runs under the address sanitizer, and how much slower
// that makes the same code. A test that bounds the processor time some work
// may use scales its budget by SanitizerSlowdown, so the normal build keeps
// its tight bound and the sanitizer build the same bound relative to its
// speed.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TAVISK_TESTING_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVISK_TESTING_SANITIZED 1
#endif
#endif

namespace tavisk::testing {

#ifdef TAVISK_TESTING_SANITIZED
// The address and undefined-behaviour checks at -O1 against the normal
// build's -O2: about three times the processor time for the same work.
inline constexpr int SanitizerSlowdown = 3;
#else
inline constexpr int SanitizerSlowdown = 1;
#endif

} // namespace tavisk::testing
