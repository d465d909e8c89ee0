// GUID text forms and making GUIDs.
#include "platform/kernel/kernel.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// One GUID with both of its spellings. They differ in letter case as well as braces, and the test
// compares them exactly, so hex letters must be upper case in Braced and lower case in Unbraced.
struct RoundTrip {
  GUID Value;
  const char *Braced;   // as StringFromGUID2 writes it
  const char *Unbraced; // as UuidToString writes it
};

// MalformedTextIsRefused picks entries by position: 0 as the nil GUID and 2 as an ordinary one.
// Add new rows at the end.
const RoundTrip RoundTrips[] = {
    {{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
     "{00000000-0000-0000-0000-000000000000}",
     "00000000-0000-0000-0000-000000000000"},
    {{0xFFFFFFFFu, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
     "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}",
     "ffffffff-ffff-ffff-ffff-ffffffffffff"},
    // Data1..3 print as numbers (most significant digit first), Data4 byte
    // by byte: a swapped field shows here.
    {{0x6B29FC40u, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}},
     "{6B29FC40-CA47-1067-B31D-00DD010662DA}",
     "6b29fc40-ca47-1067-b31d-00dd010662da"},
    {{0x00000001u, 0x0203, 0x0405, {0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D}},
     "{00000001-0203-0405-0607-08090A0B0C0D}",
     "00000001-0203-0405-0607-08090a0b0c0d"},
};

} // namespace

TEST(GuidTest, TextFormsRoundTrip) {
  for (const RoundTrip &R : RoundTrips) {
    SCOPED_TRACE(R.Braced);
    // 32 hex digits, 4 dashes and 2 braces make 38 characters; the terminating zero makes 39. The
    // returned count includes that zero.
    char Text[39];
    EXPECT_EQ(StringFromGUID2(R.Value, Text, sizeof Text), 39);
    EXPECT_STREQ(Text, R.Braced);
    RPC_CSTR Unbraced = nullptr;
    ASSERT_EQ(UuidToString(&R.Value, &Unbraced), RPC_S_OK);
    EXPECT_STREQ(reinterpret_cast<char *>(Unbraced), R.Unbraced);
    // UuidToString allocates the string, so each pass must free it. RpcStringFree takes the
    // pointer's address because it also resets the pointer to null.
    EXPECT_EQ(RpcStringFree(&Unbraced), RPC_S_OK);
    EXPECT_EQ(Unbraced, nullptr);

    CLSID Parsed{};
    EXPECT_EQ(CLSIDFromString(R.Braced, &Parsed), NOERROR);
    EXPECT_TRUE(IsEqualGUID(Parsed, R.Value));
    UUID FromUnbraced{};
    EXPECT_EQ(UuidFromString(reinterpret_cast<RPC_CSTR>(const_cast<char *>(R.Unbraced)), &FromUnbraced),
              RPC_S_OK);
    EXPECT_TRUE(IsEqualGUID(FromUnbraced, R.Value));
    // Either case parses.
    std::string Lower = R.Braced;
    for (char &C : Lower)
      C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    EXPECT_EQ(CLSIDFromString(Lower.c_str(), &Parsed), NOERROR);
    EXPECT_TRUE(Parsed == R.Value);
  }
}

TEST(GuidTest, MalformedTextIsRefused) {
  const char *BadBraced[] = {
      "6B29FC40-CA47-1067-B31D-00DD010662DA",   // no braces
      "{6B29FC40-CA47-1067-B31D-00DD010662DA",  // no closing brace
      "{6B29FC40-CA47-1067-B31D-00DD010662DA}x", // trailing character
      "{6B29FC40-CA47-1067-B31D00-DD010662DA}", // dash out of place
      "{6B29FC4G-CA47-1067-B31D-00DD010662DA}", // not hex
      "{6B29FC40-CA47-1067-B31D-00DD010662D}",  // short
      "",
  };
  for (const char *Text : BadBraced) {
    SCOPED_TRACE(Text);
    CLSID Out{};
    EXPECT_EQ(CLSIDFromString(Text, &Out), CO_E_CLASSSTRING);
  }
  // UuidFromString takes only the bare form, so the braces CLSIDFromString insists on are an error
  // here.
  const char *BadUnbraced[] = {
      "{6b29fc40-ca47-1067-b31d-00dd010662da}",
      "6b29fc40-ca47-1067-b31d-00dd010662d",
      "6b29fc40+ca47-1067-b31d-00dd010662da",
      "6b29fc40-ca47-1067-b31d-00dd010662dz",
  };
  for (const char *Text : BadUnbraced) {
    SCOPED_TRACE(Text);
    UUID Out{};
    EXPECT_EQ(UuidFromString(reinterpret_cast<RPC_CSTR>(const_cast<char *>(Text)), &Out),
              RPC_S_INVALID_STRING_UUID);
  }
  UUID Nil;
  // The non-zero fill proves that the call itself writes the nil UUID when given a null string.
  std::memset(&Nil, 0xAB, sizeof Nil);
  EXPECT_EQ(UuidFromString(nullptr, &Nil), RPC_S_OK);
  EXPECT_TRUE(Nil == RoundTrips[0].Value);
  // One byte too few: the 38 characters would fit but not their terminating zero, so the result is
  // 0.
  char Short[38];
  EXPECT_EQ(StringFromGUID2(RoundTrips[2].Value, Short, sizeof Short), 0);
}

TEST(GuidTest, NewGuidsAreRandomVersion4) {
  GUID A{}, B{};
  ASSERT_EQ(CoCreateGuid(&A), S_OK);
  ASSERT_EQ(UuidCreate(&B), RPC_S_OK);
  EXPECT_FALSE(IsEqualGUID(A, B));
  for (const GUID &G : {A, B}) {
    // The top four bits of Data3 hold the version: 0x4A1B >> 12 gives 4.
    EXPECT_EQ(G.Data3 >> 12, 4);
    // The top two bits of this byte hold the variant and must be binary 10, so it lies between
    // 0x80 and 0xBF: 0xB3 & 0xC0 gives 0x80.
    EXPECT_EQ(G.Data4[0] & 0xC0, 0x80);
  }
}
