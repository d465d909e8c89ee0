// The tape password digest: what the password fields hold instead of the
// password.
#include "vaultdb/core/password_digest.h"

#include <gtest/gtest.h>

using namespace vaultdb;

namespace {

TEST(PasswordDigest, SixteenHexDigitsThatOnlyTheSamePasswordMatches) {
  // SHA-256 of "VAULTDB tape password\n" followed by the password, first
  // eight bytes in lower-case hexadecimal (computed outside the suite).
  EXPECT_EQ(tapePasswordDigest("secret"), "9cda06665c2e8627");
  EXPECT_TRUE(tapePasswordMatches("9cda06665c2e8627", "secret"));
  EXPECT_FALSE(tapePasswordMatches("9cda06665c2e8627", "Secret"));
  EXPECT_FALSE(tapePasswordMatches("9cda06665c2e8627", ""));
  // No password: an empty field, matched only by an empty password.
  EXPECT_EQ(tapePasswordDigest(""), "");
  EXPECT_TRUE(tapePasswordMatches("", ""));
  EXPECT_FALSE(tapePasswordMatches("", "secret"));
  // A field holding the clear text is no digest of it.
  EXPECT_FALSE(tapePasswordMatches("secret", "secret"));
}

} // namespace
