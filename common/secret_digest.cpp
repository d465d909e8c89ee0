/*
 * Derives a server key from a password, and a login token from that key and a client address, by
 * hashing labelled input with SHA-256 and keeping the front of the digest. Callers run
 * deriveServerKey first and hand its result to computeLoginToken. Both ends of a connection must
 * agree on labels, byte order and truncation, or their tokens differ.
 */
#include "common/secret_digest.h"

#include <nettle/sha2.h>

#include <cstdio>

namespace tavisk {

// Each kind of digest hashes its own label first, so a digest of one kind
// never equals a digest of another made from the same text.
static constexpr std::string_view ServerKeyLabel = "tavisk server key";
// Changing either label changes every digest made with it, so keys already stored would no longer
// match their passwords.
static constexpr std::string_view LoginTokenLabel = "tavisk login token";

static_assert(SHA256_DIGEST_SIZE == Sha256Size);

void sha256(const void *Data, size_t Length, uint8_t Out[Sha256Size]) {
  sha256_ctx Context;
  sha256_init(&Context);
  sha256_update(&Context, Length, static_cast<const uint8_t *>(Data));
  sha256_digest(&Context, Sha256Size, Out);
}

static std::string hexOf(const uint8_t *Bytes, size_t HexDigits) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string Text;
  Text.reserve(HexDigits);
  for (size_t I = 0; I < HexDigits / 2; ++I) {
    Text += Digits[Bytes[I] >> 4];
    Text += Digits[Bytes[I] & 15];
  }
  return Text;
}

std::string sha256Hex(std::string_view Text, size_t HexDigits) {
  if (HexDigits > 2 * Sha256Size)
    HexDigits = 2 * Sha256Size;
  uint8_t Digest[Sha256Size];
  sha256(Text.data(), Text.size(), Digest);
  // Clearing the lowest bit rounds an odd count down to whole bytes: 7 gives 6 digits.
  return hexOf(Digest, HexDigits & ~size_t(1));
}

// The label, a zero byte, the text, then fixed-size values: the text is the
// only part of variable length, so two different inputs never run together.
static void labelledDigest(std::string_view Label, std::string_view Text, const uint8_t *Extra,
                           size_t ExtraLength, uint8_t Out[Sha256Size]) {
  sha256_ctx Context;
  sha256_init(&Context);
  sha256_update(&Context, Label.size(), reinterpret_cast<const uint8_t *>(Label.data()));
  const uint8_t Zero = 0;
  sha256_update(&Context, 1, &Zero);
  sha256_update(&Context, Text.size(), reinterpret_cast<const uint8_t *>(Text.data()));
  // Extra may be null when there is nothing to add, as for server keys.
  if (ExtraLength)
    sha256_update(&Context, ExtraLength, Extra);
  sha256_digest(&Context, Sha256Size, Out);
}

bool isServerKey(std::string_view Text) {
  if (Text.size() != ServerKeyLength || Text.substr(0, 2) != "k:")
    return false;
  // Uppercase digits do not qualify, so a text containing them is hashed as a password.
  for (char C : Text.substr(2))
    if (!((C >= '0' && C <= '9') || (C >= 'a' && C <= 'f')))
      return false;
  return true;
}

std::string deriveServerKey(std::string_view Password) {
  if (isServerKey(Password))
    return std::string(Password);
  uint8_t Digest[Sha256Size];
  labelledDigest(ServerKeyLabel, Password, nullptr, 0, Digest);
  // 30 digits take the first 15 of the digest's 32 bytes.
  return "k:" + hexOf(Digest, ServerKeyLength - 2);
}

std::string computeLoginToken(std::string_view Key, uint32_t Ipv4Address) {
  // Shifts fix the byte order whatever the machine's own is: 0x7F000001 is hashed as 127, 0, 0, 1.
  const uint8_t Address[4] = {uint8_t(Ipv4Address >> 24), uint8_t(Ipv4Address >> 16),
                              uint8_t(Ipv4Address >> 8), uint8_t(Ipv4Address)};
  uint8_t Digest[Sha256Size];
  labelledDigest(LoginTokenLabel, Key, Address, sizeof(Address), Digest);
  // Packed with the first byte on top, so the token shows the digest's first eight bytes in order.
  // The %08x format keeps leading zeros, which holds the length at 16.
  uint32_t High = uint32_t(Digest[0]) << 24 | uint32_t(Digest[1]) << 16 | uint32_t(Digest[2]) << 8 |
                  Digest[3];
  uint32_t Low = uint32_t(Digest[4]) << 24 | uint32_t(Digest[5]) << 16 | uint32_t(Digest[6]) << 8 |
                 Digest[7];
  char Text[17];
  std::snprintf(Text, sizeof(Text), "%08x%08x", High, Low);
  return Text;
}

} // namespace tavisk
