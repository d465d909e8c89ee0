// Tape passwords are never stored in the clear: the password field of the
// tape table, of every record file and of every copy holds a digest, 16
// lower-case hexadecimal digits (the width of the field) of a SHA-256 over a
// fixed prefix and the password. Opening a tape compares the digest of the
// password given with the stored one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vaultdb {

inline constexpr size_t TapePasswordDigestLength = 16;

// The digest of Password; empty for an empty password (no password).
std::string tapePasswordDigest(std::string_view Password);

// True when Given is the password whose digest is Stored (the field as
// read, trailing blanks already cut); an empty Stored matches only an empty
// Given. The comparison does not stop at the first differing digit.
bool tapePasswordMatches(std::string_view Stored, std::string_view Given);

} // namespace vaultdb
