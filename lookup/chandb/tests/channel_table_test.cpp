// CHANNEL.SDB's text form and the table's bookkeeping, without files.
#include "lookup/chandb/channel_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace chandb {
namespace {

std::string manyLines(int Count) {
  std::string Text = "# version: 2\r\n";
  for (int I = 1; I <= Count; ++I)
    Text += std::to_string(I) + ",3,0,1," + std::to_string(I) + ",Ch " + std::to_string(I) +
            ",Ch " + std::to_string(I) + "\r\n";
  return Text;
}

// Without a version line the functions field is absent and filled with 3, so "7,0,0,4,ABC,ABC 4"
// reads as 7/3/0/0/4. A line needs its first caption field to count, though that may be empty; the
// second caption may be missing altogether. Numbers keep their low 16 bits: 65537 gives 1 and -1
// gives 65535.
TEST(ChannelFile, ReadsBothVersionsAndSkipsWhatIsNotAChannel) {
  struct Case {
    const char *Name;
    std::string File;
    ChandbResult Want;
    std::vector<std::string> Entries; // "button/functions/field3/band/channel/caption/caption2"
  };
  const Case Cases[] = {
      {"version 2", "# version: 2\r\n# a comment\r\n5,3,0,1,12,NBC,NBC\r\n", 0,
       {"5/3/0/1/12/NBC/NBC"}},
      {"version 1 lacks functions", "7,0,0,4,ABC,ABC 4\n9,1,1,3,X\n", 0,
       {"7/3/0/0/4/ABC/ABC 4", "9/3/1/1/3/X/"}},
      {"caption 2 keeps its commas", "# version: 2\n1,2,3,4,5,cap,two, three\n", 0,
       {"1/2/3/4/5/cap/two, three"}},
      {"short lines are dropped", "# version: 2\n7\n1,3,0,0\n\n2,3,0,0,2,,\n3,3,0,0,3,C3\n", 0,
       {"2/3/0/0/2//", "3/3/0/0/3/C3/"}},
      {"version 3 is refused", "# version: 3\n1,3,0,0,2,A,A\n", CHANDB_E_READ, {}},
      {"version 1 line is refused too", "# version: 1\n", CHANDB_E_READ, {}},
      {"numbers wrap to 16 bits", "# version: 2\n65537,-1,0,0,2,A,A\n", 0, {"1/65535/0/0/2/A/A"}},
      {"empty file", "", 0, {}},
  };
  for (const Case &C : Cases) {
    ChannelTable T;
    EXPECT_EQ(T.parse(C.File), C.Want) << C.Name;
    // Only the code matters for a refused file; what the table holds then is not checked.
    if (C.Want != 0)
      continue;
    std::vector<std::string> Got;
    for (size_t I = 0; I < T.size(); ++I) {
      const ChannelEntry &E = T.at(I);
      Got.push_back(std::to_string(E.Button) + "/" + std::to_string(E.Functions) + "/" +
                    std::to_string(E.Field3) + "/" + std::to_string(E.Band) + "/" +
                    std::to_string(E.Channel) + "/" + E.Caption + "/" + E.Caption2);
    }
    EXPECT_EQ(Got, C.Entries) << C.Name;
  }
}

TEST(ChannelFile, ALineLongerThanTheReadBufferContinuesAsTheNextLine) {
  std::string Long(1500, 'x');
  std::string File = "# version: 2\n1,3,0,0,2," + Long + "\n";
  ChannelTable T;
  ASSERT_EQ(T.parse(File), 0);
  // The first 1023 characters make one entry; the rest has no comma and is
  // dropped.
  ASSERT_EQ(T.size(), 1u);
  // The five numbers and their commas take 10 characters, which leaves 1013 for the caption. The
  // other 487 go to the dropped line.
  EXPECT_EQ(T.at(0).Caption.size(), 1023u - std::strlen("1,3,0,0,2,"));
}

// The limit holds at the file only. Reading 200 lines keeps 128, add() then grows the table to
// 130, and format() writes the first 128 again.
TEST(ChannelFile, ReadsAndWritesAtMost128Entries) {
  ChannelTable T;
  ASSERT_EQ(T.parse(manyLines(200)), 0);
  EXPECT_EQ(T.size(), 128u);
  EXPECT_EQ(T.at(127).Caption, "Ch 128");

  ChannelEntry Extra;
  Extra.Caption = "extra";
  T.add(Extra);
  T.add(Extra);
  EXPECT_EQ(T.size(), 130u);
  ChannelTable Back;
  ASSERT_EQ(Back.parse(T.format("# comment\n")), 0);
  EXPECT_EQ(Back.size(), 128u);
  EXPECT_EQ(Back.at(127).Caption, "Ch 128");
}

TEST(ChannelFile, WritesVersionCommentAndEntriesWithCrLf) {
  ChannelTable T;
  // There is no version line here, so the fields are button, field 3, band, channel and captions.
  // The written line gains the functions value 3 after the button.
  ASSERT_EQ(T.parse("3,0,0,5,Five,Five\n"), 0);
  EXPECT_FALSE(T.hadVersionLine());
  EXPECT_EQ(T.format("# Channels\n"),
            "# version: 2\r\n# Channels\r\n3,3,0,0,5,Five,Five\r\n");
  // A comment without a line end must not swallow the first entry.
  EXPECT_EQ(T.format("# Channels"), "# version: 2\r\n# Channels\r\n3,3,0,0,5,Five,Five\r\n");
}

// Counter N is the number of entries whose functions have bit N set. The functions 3, 3 and 1 give
// 3 for bit 0 and 2 for bit 1.
TEST(ChannelTableCounters, FollowEveryChangeAndGiveTheSmallestNonZeroCount) {
  ChannelTable T;
  ASSERT_EQ(T.parse("# version: 2\n1,3,0,0,1,A,A\n2,3,0,0,2,B,B\n3,1,0,0,3,C,C\n"), 0);
  EXPECT_EQ(T.counter(0), 3);
  EXPECT_EQ(T.counter(1), 2);
  EXPECT_EQ(T.funcOnSize(3), 2);
  EXPECT_EQ(T.funcOnSize(1), 3);
  EXPECT_EQ(T.funcOnSize(0x8001), 0); // a later empty function is the smallest
  EXPECT_EQ(T.funcOnSize(0x8000), 0);
  EXPECT_EQ(T.funcOnSize(0), 0);
  ChannelTable OnlyFunction1;
  ASSERT_EQ(OnlyFunction1.parse("# version: 2\n1,2,0,0,1,A,A\n2,2,0,0,2,B,B\n"), 0);
  EXPECT_EQ(OnlyFunction1.funcOnSize(3), 2); // an empty first function is passed over

  ChannelEntry E;
  // 0x8002 sets bits 1 and 15, so the insert raises counter 1 from 2 to 3 and counter 15 from 0 to
  // 1.
  E.Functions = 0x8002;
  T.insert(0, E);
  EXPECT_EQ(T.counter(1), 3);
  EXPECT_EQ(T.counter(15), 1);
  EXPECT_EQ(T.funcOnSize(0x8002), 1);
  // The old entry's bits must be taken off before the new one's are added. The default entry sets
  // neither bit, so both counters fall back.
  T.replace(0, ChannelEntry{});
  EXPECT_EQ(T.counter(15), 0);
  EXPECT_EQ(T.counter(1), 2);
  // Index 1 is the former first entry, A with functions 3, because the insert moved it up. Both
  // counters drop by one.
  T.remove(1);
  EXPECT_EQ(T.counter(0), 2);
  EXPECT_EQ(T.counter(1), 1);
}

// The first caption ends at the next comma, so a comma inside it would shift the rest into the
// second caption. The second caption is the last field and may hold commas. A carriage return or
// line feed is refused in both.
TEST(ChannelRecords, CaptionsThatWouldBreakTheFileAreRefused) {
  struct Case {
    const char *Caption;
    const char *Caption2;
    bool Accepted;
  } const Cases[] = {
      {"NBC", "NBC 4", true},      {"", "", true},
      {"A,B", "x", false},         {"A\nB", "x", false},
      {"A\rB", "x", false},        {"A", "two, parts", true},
      {"A", "line\nbreak", false}, {"A", "cr\r", false},
  };
  for (const Case &C : Cases) {
    ChandbChannel R{};
    R.Version = 1;
    std::strcpy(R.Caption, C.Caption);
    std::strcpy(R.Caption2, C.Caption2);
    ChannelEntry E;
    EXPECT_EQ(entryFromRecord(R, &E), C.Accepted) << C.Caption << "|" << C.Caption2;
  }
}

TEST(ChannelRecords, UnterminatedCaptionsAreCutTo255Characters) {
  ChandbChannel R;
  // Filling the whole record leaves both captions without a terminating zero, so the reader has to
  // stop at the array's end by itself. Version is set afterwards because the fill overwrites it.
  std::memset(&R, 'a', sizeof R);
  R.Version = 1;
  ChannelEntry E;
  ASSERT_TRUE(entryFromRecord(R, &E));
  EXPECT_EQ(E.Caption.size(), 255u);
  EXPECT_EQ(E.Caption2.size(), 255u);

  E.Caption = std::string(400, 'b');
  // Out is left uninitialised on purpose: the version and the terminating zero found below can
  // only come from recordFromEntry.
  ChandbChannel Out;
  recordFromEntry(E, &Out);
  EXPECT_EQ(std::strlen(Out.Caption), 255u);
  EXPECT_EQ(Out.Version, 1);
}

} // namespace
} // namespace chandb
