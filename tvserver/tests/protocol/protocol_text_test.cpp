/*
 * Checks the text helpers of the command protocol by calling them directly, with no listener or
 * socket. The two argument parsers run through tables, where a new case is one more row and a
 * failing row does not stop the rest; the other helpers are checked call by call.
 */
#include "tvserver/protocol/protocol_text.h"

#include "platform/net/sockets.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tvserver {
namespace {

TEST(ProtocolTextTest, LoginTokenArgumentKeepsWhatFollowsPEquals) {
  struct Case {
    const char *Args;
    const char *Token;
  };
  const Case Cases[] = {
      {" P=0123456789abcdef", "0123456789abcdef"},
      {"P=0123456789abcdef", "0123456789abcdef"},     // no blank needed
      {" \t P=0123456789abcdef", "0123456789abcdef"}, // any white space
      {" P=0123456789abcdef ", "0123456789abcdef "},  // a trailing blank stays
      {" P=", ""},
      {" 0123456789abcdef", ""}, // "P=" missing
      {" p=0123456789abcdef", ""},
      {"", ""},
      // At most 31 bytes are taken.
      {" P=0123456789abcdef0123456789abcdefXYZ", "0123456789abcdef0123456789abcde"},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(loginTokenArgument(C.Args), C.Token) << "args \"" << C.Args << "\"";
}

TEST(ProtocolTextTest, EchoArgument) {
  struct Case {
    const char *Line;
    EchoChange Change;
  };
  const Case Cases[] = {
      {"echo on", EchoChange::On},    {"echo ON", EchoChange::On},
      {"echo oN", EchoChange::On},    {"echo off", EchoChange::Off},
      {"echo OfF", EchoChange::Off},  {"echo   off", EchoChange::Off},
      {"echo", EchoChange::Keep},     {"echo ", EchoChange::Keep},
      {"echo maybe", EchoChange::Keep}, {"echo on ", EchoChange::Keep},
      {"echoXon", EchoChange::On}, // the fifth byte is skipped whatever it is
      {"echo onn", EchoChange::Keep},
  };
  // The length goes in beside the pointer, so it has to match the row's text: "echo" passes 4,
  // "echo on" 7.
  for (const Case &C : Cases)
    EXPECT_EQ(echoArgument(C.Line, std::strlen(C.Line)), C.Change) << C.Line;
}

TEST(ProtocolTextTest, DottedAddressesBothWays) {
  // The first number lands in the top byte: 192, 168, 1, 20 are C0, A8, 01, 14.
  EXPECT_EQ(parseDottedAddress("192.168.1.20"), 0xC0A80114u);
  EXPECT_EQ(parseDottedAddress("127.0.0.1"), 0x7F000001u);
  EXPECT_EQ(parseDottedAddress("not an address"), 0u);
  EXPECT_EQ(dottedAddress(0xC0A80114u), "192.168.1.20");
  EXPECT_EQ(dottedAddress(0x0A000005u), "10.0.0.5");
}

TEST(ProtocolTextTest, LogTextsHideTokensAndPasswords) {
  EXPECT_EQ(requestLogText("Initialize P=0123456789abcdef"), "Initialize");
  // The token is cut even when no blank separates it from the verb.
  EXPECT_EQ(requestLogText("InitializeP=0123456789abcdef"), "Initialize");
  EXPECT_EQ(requestLogText("GetTapeInfo 3"), "GetTapeInfo 3");
  EXPECT_EQ(requestLogText("CInit"), "CInit");
  EXPECT_EQ(replyLogText("Password:k:0123456789abcdef0123456789abcd"), "Password:");
  // "Password:" hides what follows only at the start of a reply; further in, the text stays whole.
  EXPECT_EQ(replyLogText("Name:Password:x"), "Name:Password:x");
  EXPECT_EQ(replyLogText("OK"), "OK");
}

TEST(ProtocolTextTest, SocketErrorTextNamesUnknownCodes) {
  EXPECT_FALSE(socketErrorText(WSAECONNRESET).empty());
  // Two known codes must differ in text; the wording itself is left open.
  EXPECT_NE(socketErrorText(WSAECONNRESET), socketErrorText(WSAENETDOWN));
  EXPECT_EQ(socketErrorText(12345), "Socket error 12345.");
}

} // namespace
} // namespace tvserver
