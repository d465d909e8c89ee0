// Header blocks of the table files: the client table's bytes, count
// rewrites, rulers and the free-slot search.
#include "vaultdb/core/client_format.h"
#include "vaultdb/core/table_header.h"

#include <gtest/gtest.h>

using namespace vaultdb;

namespace {

// A new client table is one header block of 4096 bytes followed by ten blank records of 48 bytes,
// 4576 bytes in all, and every byte counts.
TEST(ClientTableBytes, NewTableMatchesItsLayout) {
  const std::string Text = "# VAULTDBClient\r\n"
                           "# This file is used for Vidmora.\r\n"
                           "# You CANNOT edit/remove/rename/move this file.\r\n"
                           "FileVersion: 01.00.00.990402\r\n"
                           "CurrentNumClient:0\r\n";
  // The text is filled with spaces up to byte 4094, so the closing CR LF brings the block to
  // exactly 4096 bytes. Changing the text leaves that size alone, as the filler takes up the
  // difference.
  std::string Expected = Text + std::string(4094 - Text.size(), ' ') + "\r\n";
  for (int I = 0; I < 10; ++I)
    Expected += std::string(46, ' ') + "\r\n";
  std::string Table = newClientTable();
  ASSERT_EQ(Table.size(), 4096u + 10 * 48);
  EXPECT_EQ(Table, Expected);
}

// A rewritten block must equal, byte for byte, a block built afresh with the new count. Going from
// 9 to 10 takes one byte of the filler and going back returns it, so the block neither grows nor
// loses the CR LF at its end.
TEST(HeaderCount, GrowingAndShrinkingDigitsKeepTheBlockSize) {
  struct Case {
    uint32_t From, To;
  } Cases[] = {{9, 10}, {10, 9}, {99, 100}, {0, 1}, {1234, 0}};
  for (const Case &C : Cases) {
    std::string Block = clientHeaderBlock(C.From);
    ASSERT_EQ(rewriteCount(Block, ClientCountKey, C.To, 0), CountRewrite::Done);
    EXPECT_EQ(Block, clientHeaderBlock(C.To)) << C.From << " -> " << C.To;
    EXPECT_EQ(Block.size(), 4096u);
    EXPECT_EQ(Block.substr(4094), "\r\n");
  }
}

TEST(HeaderCount, PaddedCountersKeepTheirWidthAndTheLastLine) {
  std::string Block;
  ASSERT_TRUE(HeaderBuilder()
                  .line("# VAULTDBTape")
                  .counter("CurrentNumTape:", 9, 4)
                  .counter("PrevCreateTape:", 1, 4)
                  .finish(128, '#', "# TapeID:Name\r\n", Block));
  // The last argument is the length of the closing line that must not move: "# TapeID:Name" plus
  // CR LF is 15 bytes. The client block has no such line and passes 0.
  ASSERT_EQ(rewriteCount(Block, "CurrentNumTape:", 10, 15), CountRewrite::Done);
  std::string_view Value;
  ASSERT_TRUE(findKeyValue(Block, "CurrentNumTape:", Value));
  EXPECT_EQ(Value, "0010");
  // Five digits outgrow the padded width of 4, so the value takes one filler byte and the
  // PrevCreateTape line moves along by one. The block size, the closing line and the other counter
  // must come through unchanged.
  ASSERT_EQ(rewriteCount(Block, "CurrentNumTape:", 12345, 15), CountRewrite::Done);
  ASSERT_TRUE(findKeyValue(Block, "CurrentNumTape:", Value));
  EXPECT_EQ(Value, "12345");
  EXPECT_EQ(Block.size(), 128u);
  EXPECT_EQ(Block.substr(128 - 17), "\r\n# TapeID:Name\r\n");
  ASSERT_TRUE(findKeyValue(Block, "PrevCreateTape:", Value));
  EXPECT_EQ(Value, "0001");
}

TEST(HeaderCount, MissingKeyOrNoFillerIsReported) {
  std::string Block = clientHeaderBlock(3);
  EXPECT_EQ(rewriteCount(Block, "CurrentNumTape:", 4, 0), CountRewrite::KeyMissing);
  // This block is a single line without filler, so the second digit of 10 has nowhere to go. The
  // refusal must leave the text as it was, not half rewritten.
  std::string Full = "CurrentNumClient:9\r\n";
  EXPECT_EQ(rewriteCount(Full, ClientCountKey, 10, 0), CountRewrite::NoRoom);
  EXPECT_EQ(Full, "CurrentNumClient:9\r\n");
  // A value counts only when its line is ended, so this reports a missing key rather than a lack
  // of room.
  std::string NoLineEnd = "CurrentNumClient:9";
  EXPECT_EQ(rewriteCount(NoLineEnd, ClientCountKey, 10, 0), CountRewrite::KeyMissing);
}

TEST(HeaderKeys, KeysCountOnlyAtTheStartOfALine) {
  // The first line holds the key text too, but in the middle of a comment, so a plain substring
  // search would wrongly give 7.
  std::string Block = "# old CurrentNumClient:7 was here\r\nCurrentNumClient:3\r\n";
  std::string_view Value;
  ASSERT_TRUE(findKeyValue(Block, ClientCountKey, Value));
  EXPECT_EQ(Value, "3");
  EXPECT_FALSE(findKeyValue("CurrentNumClient:3", ClientCountKey, Value));
}

TEST(HeaderBuilder, RefusesTextLongerThanTheBlock) {
  std::string Block;
  // Each line adds CR LF and the block needs a CR LF of its own at the end. 96 characters are
  // therefore the most that fit in 100 bytes (96 + 2 + 2), which leaves no filler at all.
  EXPECT_FALSE(HeaderBuilder().line(std::string(100, 'x')).finish(100, '#', "", Block));
  EXPECT_TRUE(HeaderBuilder().line(std::string(96, 'x')).finish(100, '#', "", Block));
  EXPECT_EQ(Block, std::string(96, 'x') + "\r\n\r\n");
}

// An ID stands at position ID - 1, in the rulers as in the index, and position 0 holds '#' instead
// of a digit for ID 1. The 1 over ID 10 is therefore at position 9.
TEST(HeaderRulers, DigitsStandAboveTheirIndexCharacters) {
  // IDs 2 to 25: tens digits over 10 and 20, units over every ID.
  EXPECT_EQ(rulerTens(25), "#        1         2     ");
  EXPECT_EQ(rulerUnits(25), "#234567890123456789012345");
  // Over 100 the tens digit starts again: ID 100 shows 0, 110 shows 1.
  std::string Tens = rulerTens(110);
  EXPECT_EQ(Tens[100 - 1], '0');
  EXPECT_EQ(Tens[110 - 1], '1');
  // The index block: both rulers, the key line, then one character per ID.
  std::string Block;
  // The rulers are as wide as the index, here 3. The four lines take 27 of the 40 bytes, so 11
  // filler characters and the closing CR LF make up the rest.
  ASSERT_TRUE(HeaderBuilder().index("TapeIndex:", "N-L").finish(40, '#', "", Block));
  EXPECT_EQ(Block, "#  \r\n#23\r\nTapeIndex:\r\nN-L\r\n###########\r\n");
}

// PrevCreate is an ID counted from 1 while the slot is a position counted from 0, so PrevCreate
// used as a position is already the slot after that ID. In "NN-N-" with 3, the free position 2 is
// passed over because the search starts at 3.
TEST(FreeSlot, SearchStartsAfterTheLastCreatedAndWraps) {
  struct Case {
    const char *Index;
    uint32_t PrevCreate;
    int Slot;
  } Cases[] = {
      {"-----", 1, 1},  // after ID 1 comes position 1 (ID 2)
      {"NN-N-", 3, 4},  // positions after ID 3: the first '-' at 4
      {"-NNNN", 3, 0},  // nothing after, wrap to the start
      {"NNNNN", 2, -1}, // full
      {"N-NNN", 5, 1},  // after the last ID, wrap
      {"-NNNN", 0, 0},  // no tape created yet
  };
  for (const Case &C : Cases)
    EXPECT_EQ(findFreeSlot(C.Index, C.PrevCreate), C.Slot) << C.Index << " after " << C.PrevCreate;
}

} // namespace
