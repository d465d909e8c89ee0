// The names the network sources take apart: refused when a separator or a
// number is missing, so that nothing reads past the end of a name.
#include "netsrcfilt/source_name.h"

#include <gtest/gtest.h>

namespace netsrc {
namespace {

TEST(SourceNames, ServerTapeNames) {
  struct Case {
    const char *Name;
    bool Taken;
    const char *Host;
    uint32_t Tape;
    const char *Token;
  } Cases[] = {
      {"tvbox:1234P=0123abcd", true, "tvbox", 1234, "0123abcd"},
      {"tvbox:7P=", true, "tvbox", 7, ""},
      {"10.0.0.2:4294967295P=x", true, "10.0.0.2", 4294967295u, "x"},
      {"tvbox:1234", false, "", 0, ""},          // no "P="
      {"tvbox1234P=abc", false, "", 0, ""},      // no ":"
      {":12P=abc", false, "", 0, ""},            // no host
      {"tvbox:P=abc", false, "", 0, ""},         // no tape number
      {"tvbox:12aP=abc", false, "", 0, ""},      // not decimal
      {"tvbox:4294967296P=x", false, "", 0, ""}, // too large
      {"", false, "", 0, ""},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto Parsed = parseServerTapeName(C.Name);
    ASSERT_EQ(Parsed.has_value(), C.Taken);
    if (!C.Taken)
      continue;
    EXPECT_EQ(Parsed->Host, C.Host);
    EXPECT_EQ(Parsed->Tape, C.Tape);
    EXPECT_EQ(Parsed->Token, C.Token);
  }
}

TEST(SourceNames, LiveNames) {
  struct Case {
    const char *Name;
    bool Taken;
    const char *Host;
    uint16_t Port;
  } Cases[] = {
      {"tvbox:5000", true, "tvbox", 5000},
      {"tvbox:65535", true, "tvbox", 65535},
      {"tvbox", false, "", 0},
      {"tvbox:", false, "", 0},
      {"tvbox:0", false, "", 0},
      {"tvbox:65536", false, "", 0},
      {":5000", false, "", 0},
      {"tvbox:50x0", false, "", 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto Parsed = parseLiveName(C.Name);
    ASSERT_EQ(Parsed.has_value(), C.Taken);
    if (C.Taken) {
      EXPECT_EQ(Parsed->Host, C.Host);
      EXPECT_EQ(Parsed->Port, C.Port);
    }
  }
}

TEST(SourceNames, TextChecks) {
  struct Case {
    std::string Name;
    HRESULT Result;
  } Cases[] = {
      {std::string(260, 'a'), S_OK},
      {std::string(261, 'a'), NameTooLong},
      {"\xF0\x9F\x8E\xA5 film", S_OK},    // a four-byte character
      {"\xF4\x90\x80\x80", NameNotText},  // past U+10FFFF
      {"\xE0\x80\xAF", NameNotText},      // overlong
      {"\xFF", NameNotText},
      {"\xE2\x82", NameNotText},          // cut
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(checkName(C.Name.c_str()), C.Result);
  }
}

} // namespace
} // namespace netsrc
