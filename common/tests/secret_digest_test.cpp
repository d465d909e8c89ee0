/*
 * Pins down the digest helpers: SHA-256 as hex text cut to a wanted length, the server key derived
 * from a secret, and the login token computed from a key and an address. Fixed values catch a
 * change that still looks well formed, while the other cases check form, repeatability and that a
 * changed input changes the output.
 */
#include "common/secret_digest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Sha256, KnownAnswers) {
  // The 56-byte text leaves no room for the padding in its first 64-byte block, so it needs a
  // second one; the million letters run through many blocks.
  struct Case {
    std::string Input;
    const char *Hex;
  } Cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(tavisk::sha256Hex(C.Input, 64), C.Hex) << C.Input.substr(0, 20);
    // The length counts hex digits, so 16 gives the first 8 bytes of the digest.
    EXPECT_EQ(tavisk::sha256Hex(C.Input, 16), std::string(C.Hex, 16));
  }
}

// The values were computed apart from this code, from the definition: SHA-256
// of the label, a zero byte, the text (and for the token the four address
// bytes, first dotted number first). Server and clients must agree on them.
TEST(ServerKey, FixedValues) {
  EXPECT_EQ(tavisk::deriveServerKey("secret"), "k:1c13a6809297a6c819ea5afe3e325c");
  EXPECT_EQ(tavisk::computeLoginToken("k:1c13a6809297a6c819ea5afe3e325c", 0x7f000001),
            "a7728cf1ae615868");
}

TEST(ServerKey, FormAndIdempotence) {
  std::string Key = tavisk::deriveServerKey("pass word");
  EXPECT_EQ(Key.size(), tavisk::ServerKeyLength);
  EXPECT_TRUE(tavisk::isServerKey(Key));
  EXPECT_EQ(tavisk::deriveServerKey(Key), Key) << "a key handed back is kept as it is";
  EXPECT_NE(tavisk::deriveServerKey("pass word2"), Key);
  EXPECT_NE(tavisk::deriveServerKey(""), Key);

  // Apart from the first two, each text breaks one rule: 29 or 31 digits instead of 30, upper-case
  // digits, an upper-case prefix, a letter that is no hex digit.
  const char *NotKeys[] = {"", "secret", "k:1c13a6809297a6c819ea5afe3e325",
                           "k:1c13a6809297a6c819ea5afe3e325cc", "k:1C13A6809297A6C819EA5AFE3E325C",
                           "K:1c13a6809297a6c819ea5afe3e325c", "k:1c13a6809297a6c819ea5afe3e325g"};
  for (const char *Text : NotKeys)
    EXPECT_FALSE(tavisk::isServerKey(Text)) << Text;
}

TEST(LoginToken, FormAndInputs) {
  std::string Key = tavisk::deriveServerKey("secret");
  std::string Token = tavisk::computeLoginToken(Key, 0xC0A80001);
  ASSERT_EQ(Token.size(), 16u);
  EXPECT_EQ(Token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(tavisk::computeLoginToken(Key, 0xC0A80001), Token);
  EXPECT_NE(tavisk::computeLoginToken(Key, 0xC0A80002), Token) << "another address";
  // The same four address bytes in reverse order.
  EXPECT_NE(tavisk::computeLoginToken(Key, 0x0100A8C0), Token) << "byte order matters";
  EXPECT_NE(tavisk::computeLoginToken(tavisk::deriveServerKey("secreT"), 0xC0A80001), Token);
}

} // namespace
