// The command lines byte for byte, the refusal of control characters and the
// memo's escaping.
#include "common/netline/command_line.h"
#include "vaultdb/network/net_codes.h"

#include <gtest/gtest.h>

namespace {

// The expected lines include the single line feed that ends each command. Times are written
// without leading zeros, so five past nine in the evening is 21:5:0, and a reservation joins date
// and time with a comma where SetRecordDate uses a space.
TEST(CommandLine, EveryCommandByteForByte) {
  KavoDateParts Start{2026, 12, 16, 21, 5, 0, 0};
  KavoDateParts End{2026, 12, 16, 22, 30, 15, 0};
  // Some rows guard number formats: 0x123456789 must come out as 4886718345, beyond 32 bits, while
  // the movie handle 0x80000001 is printed as a signed 32-bit number, -2147483647. Starting a
  // movie stream is a ReadSSG of size 0.
  struct Case {
    std::string Line;
    const char *Expected;
  } Cases[] = {
      {netline::login("0123456789abcdef"), "Initialize P=0123456789abcdef\n"},
      {netline::getFunction(), "GetFunction\n"},
      {netline::createTape(2, "News"), "CreateTape 2 N=News\n"},
      {netline::createTape2(1, 7, ""), "CreateTape2 1 7 N=\n"},
      {netline::deleteTape(12, false), "DeleteTape 12\n"},
      {netline::deleteTape(12, true), "DeleteTape 12 0\n"},
      {netline::getTapeList(1), "GetTapeList 1\n"},
      {netline::getTapeInfo(31), "GetTapeInfo 31\n"},
      {netline::getLibList(), "GetLibList\n"},
      {netline::getLibInfo(4), "GetLibInfo 4\n"},
      {netline::createReserve(9, Start, End, 1024, "Film 4"),
       "CreateReserve 9 S=2026/12/16,21:5:0 E=2026/12/16,22:30:15 CH=1024,Film 4\n"},
      {netline::getReserveList(), "GetReserveList\n"},
      {netline::setTapeName(5, "A name"), "SetTapeName 5 N=A name\n"},
      {netline::getMemo(5), "GetMemo 5\n"},
      {netline::setMemo(5, "a\\r\\nb"), "SetMemo 5 M=a\\r\\nb\n"},
      {netline::setChannelCaption(5, "BBC1"), "SetChannelCaption 5 CH=BBC1\n"},
      {netline::setRecordDate(5, End), "SetRecordDate 5 2026/12/16 22:30:15\n"},
      {netline::readOpenTape(8), "ReadOpenTape 8\n"},
      {netline::writeOpenTape(8), "WriteOpenTape 8\n"},
      {netline::closeTape(3), "CloseTape 3\n"},
      {netline::writeCloseTape(3, 0x123456789LL), "WriteCloseTape 3 4886718345\n"},
      {netline::readData(false, 3, 0x80000), "ReadSSG 3 524288\n"},
      {netline::readData(true, 3, 0x10000), "ReadSSX 3 65536\n"},
      {netline::seekData(false, 3, 2, -328), "SeekSSG 3 2 -328\n"},
      {netline::seekData(true, 3, 0, 5000000000LL), "SeekSSX 3 0 5000000000\n"},
      {netline::streamMovie(3), "ReadSSG 3 0\n"},
      {netline::pauseMovie(3), "PauseSSG 3\n"},
      {netline::resumeMovie(0x80000001u), "ResumeSSG -2147483647\n"},
      {netline::getMovieSize(42), "GetMovieSize 42\n"},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Line, C.Expected);
}

// A line feed ends a command, so one inside a name would split it in two. Tab and 0x7F are refused
// as well, while bytes above 0x7F pass, which lets UTF-8 names through.
TEST(CommandLine, TextsWithControlCharactersAreRefused) {
  for (const char *Text : {"a\nb", "a\rb", "name\b", "\t", "x\x7f"})
    EXPECT_EQ(netCheckLineText(Text), NET_E_CONTROL_CHARACTER) << Text;
  // The length is given because a plain C string would end at the zero byte and hide it from the
  // check.
  EXPECT_EQ(netCheckLineText(std::string_view("a\0b", 3)), NET_E_CONTROL_CHARACTER);
  for (const char *Text : {"", "News at 9", "Caf\xc3\xa9", "100% [HD] ~/\\"})
    EXPECT_EQ(netCheckLineText(Text), 0u) << Text;
}

// Memos follow a looser rule than other texts: CR and LF become the two characters of their
// escapes and a tab passes as it is, but other control characters are still refused.
TEST(CommandLine, MemoEscaping) {
  struct Case {
    std::string Memo;
    uint32_t Result;
    std::string Escaped;
  } Cases[] = {
      {"a\r\nb", 0, "a\\r\\nb"},
      {"line\nonly LF", 0, "line\\nonly LF"},
      {"tab\tkept", 0, "tab\tkept"},
      {"", 0, ""},
      {"bell\a", NET_E_CONTROL_CHARACTER, ""},
      {"back\bspace", NET_E_CONTROL_CHARACTER, ""},
  };
  for (const Case &C : Cases) {
    // Filled beforehand to show that the output is replaced in every case, and left empty when the
    // memo is refused.
    std::string Escaped = "junk";
    EXPECT_EQ(netEscapeMemo(C.Memo, Escaped), C.Result) << C.Memo;
    EXPECT_EQ(Escaped, C.Escaped);
  }
}

TEST(CommandLine, MemoIsCutAt4096WithoutSplittingAnEscapeOrACharacter) {
  std::string Escaped;
  // 4095 characters then a line break: its escape would need 4097.
  ASSERT_EQ(netEscapeMemo(std::string(4095, 'x') + "\nmore", Escaped), 0u);
  // The cut ends the memo: "more" is dropped along with the line break, although one of its
  // letters would still have fitted in the last byte.
  EXPECT_EQ(Escaped, std::string(4095, 'x'));
  // 4094 characters then "é" (2 bytes) fits exactly; 4095 then "é" does not.
  ASSERT_EQ(netEscapeMemo(std::string(4094, 'x') + "\xc3\xa9", Escaped), 0u);
  EXPECT_EQ(Escaped.size(), 4096u);
  ASSERT_EQ(netEscapeMemo(std::string(4095, 'x') + "\xc3\xa9", Escaped), 0u);
  EXPECT_EQ(Escaped, std::string(4095, 'x'));
  // Each line feed doubles to two bytes, so 2048 of the 5000 fill the 4096 exactly. The limit
  // applies to the escaped text, not to the memo as given.
  ASSERT_EQ(netEscapeMemo(std::string(5000, '\n'), Escaped), 0u);
  EXPECT_EQ(Escaped.size(), 4096u);
}

} // namespace
