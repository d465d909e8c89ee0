#include "vaultdb/core/password_digest.h"

#include "common/secret_digest.h"

#include <algorithm>

namespace vaultdb {

// The prefix separates tape-password digests from any other use of the same
// hash: a digest taken from this field cannot be replayed elsewhere.
static constexpr std::string_view DigestPrefix = "VAULTDB tape password\n";

std::string tapePasswordDigest(std::string_view Password) {
  if (Password.empty())
    return {};
  std::string Input;
  Input.reserve(DigestPrefix.size() + Password.size());
  Input.append(DigestPrefix).append(Password);
  std::string Digest = tavisk::sha256Hex(Input, TapePasswordDigestLength);
  // The clear text does not stay behind in freed memory.
  std::fill(Input.begin(), Input.end(), '\0');
  return Digest;
}

bool tapePasswordMatches(std::string_view Stored, std::string_view Given) {
  if (Stored.empty() || Given.empty())
    return Stored.empty() && Given.empty();
  std::string Expected = tapePasswordDigest(Given);
  if (Expected.size() != Stored.size())
    return false;
  unsigned char Difference = 0;
  for (size_t I = 0; I < Expected.size(); ++I)
    Difference |= static_cast<unsigned char>(Expected[I] ^ Stored[I]);
  return Difference == 0;
}

} // namespace vaultdb
