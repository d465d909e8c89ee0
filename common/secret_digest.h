// Digests of secrets, shared by every program that stores or checks one: the
// server's password and the login token computed from it on both ends of a
// connection, and the SHA-256 underneath.
//
// No secret is kept in the clear. A server password is turned into a key
// text once, where it enters the system; the key is what the server table,
// the registered servers and the server's settings hold, and the login
// token is computed from the key. A key therefore stands in for the
// password everywhere after that point, which is why a text that already
// is a key passes through deriveServerKey unchanged: a client may hand back
// what it read from the registered servers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavisk {

inline constexpr size_t Sha256Size = 32;

void sha256(const void *Data, size_t Length, uint8_t Out[Sha256Size]);

// Lowercase hexadecimal of the first HexDigits / 2 bytes of the SHA-256 of
// Text. HexDigits is even and at most 64.
std::string sha256Hex(std::string_view Text, size_t HexDigits);

// A server key is "k:" and 30 lowercase hexadecimal digits: 32 characters,
// the most the password fields of the server tables take.
inline constexpr size_t ServerKeyLength = 32;
bool isServerKey(std::string_view Text);
std::string deriveServerKey(std::string_view Password);

// The login token: 16 lowercase hexadecimal digits of a 64-bit value, upper
// half first, computed from the server key and the client's IPv4 address as
// the server sees it (host order: the first dotted number in the top byte).
std::string computeLoginToken(std::string_view Key, uint32_t Ipv4Address);

} // namespace tavisk
