/*
 * Checks how raw bytes become command lines: linesOf cuts a stream into pieces, feeds them in
 * order to one assembler and collects the lines it reports. The piece size only moves the read
 * boundaries, so the expected lines must not depend on it. The tests cover editing, split lines
 * and the length cap.
 */
#include "tvserver/protocol/line_assembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvserver {
namespace {

// The lines a byte stream gives, fed in pieces of Chunk bytes.
std::vector<std::string> linesOf(const std::string &Stream, size_t Chunk = 255) {
  LineAssembler Assembler;
  std::vector<std::string> Lines;
  for (size_t At = 0; At < Stream.size(); At += Chunk) {
    std::string Piece = Stream.substr(At, Chunk);
    Assembler.feed(Piece.data(), Piece.size(), [&](const char *Line, size_t Length) {
      EXPECT_EQ(Line[Length], '\0') << "a line must end with a zero byte";
      // The explicit length keeps zero bytes inside a line; copying up to the first zero would
      // turn "a\0b" into "a".
      Lines.emplace_back(Line, Length);
    });
  }
  return Lines;
}

TEST(LineAssemblerTest, EditingRules) {
  struct Case {
    const char *What;
    std::string Stream;
    std::vector<std::string> Lines;
  };
  const Case Cases[] = {
      {"bare LF ends a line", "FirstTape\n", {"FirstTape"}},
      {"CR LF ends a line alike", "FirstTape\r\nNextTape\r\n", {"FirstTape", "NextTape"}},
      {"CR inside a line is dropped", "Fi\rrst\n", {"First"}},
      {"backspace takes back a byte", std::string("abc\b\bxy\n"), {"axy"}},
      {"backspace stops at an empty line", std::string("\b\b\bab\n"), {"ab"}},
      {"no line without LF", "Help", {}},
      {"empty lines are lines", "\n\r\n", {"", ""}},
      {"zero bytes are kept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(linesOf(C.Stream), C.Lines) << C.What;
}

TEST(LineAssemblerTest, LineSplitOverManyReadsIsWhole) {
  std::string Stream = "GetTapeInfo 12\r\nIAA\n";
  EXPECT_EQ(linesOf(Stream, 1), (std::vector<std::string>{"GetTapeInfo 12", "IAA"}));
  // Pieces of 3 part the CR from its LF: "12\r" ends one piece and "\nIA" is the next.
  EXPECT_EQ(linesOf(Stream, 3), (std::vector<std::string>{"GetTapeInfo 12", "IAA"}));
}

TEST(LineAssemblerTest, LongLineKeepsItsFirst8191Bytes) {
  std::string Long;
  for (int I = 0; I < 9000; ++I)
    Long.push_back(char('a' + I % 26));
  std::vector<std::string> Lines = linesOf(Long + "\nIAA\n");
  ASSERT_EQ(Lines.size(), 2u);
  EXPECT_EQ(Lines[0], Long.substr(0, LineAssembler::MaxLine));
  EXPECT_EQ(Lines[1], "IAA") << "the next line starts clean";
}

TEST(LineAssemblerTest, BackspaceAtTheCapTakesBackTheLastKeptByte) {
  // The five bytes past the cap must leave no trace: the backspace then removes a kept x, leaving
  // MaxLine - 1 of them, and Z takes the freed place.
  std::string Stream(LineAssembler::MaxLine + 5, 'x');
  Stream += "\bZ\n";
  std::vector<std::string> Lines = linesOf(Stream);
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_EQ(Lines[0], std::string(LineAssembler::MaxLine - 1, 'x') + "Z");
}

} // namespace
} // namespace tvserver
