// The fixed-width record codec, checked against lines written by hand.
#include "vaultdb/core/client_format.h"
#include "vaultdb/core/record_codec.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vaultdb;

namespace {

// Registered window 1234 (its own owner), client type 4, registered on
// 2003-08-04 at 09:05:07.
const std::string ClientLine = "0000001234"        // cols 0-9   ClientWindow "%010d"
                               ":"                 // col  10
                               "0000001234"        // cols 11-20 OwnerWindow "%010d"
                               ":"                 // col  21
                               "    4"             // cols 22-26 ClientType "%5d"
                               ":"                 // col  27
                               "20030804090507000" // cols 28-44 RegisteredAt
                               ":"                 // col  45
                               "\r\n";             // cols 46-47

// The seventh date part, 0, gives the closing "000" of the 17-character date.
const KavoClientRecord ClientRecord = {1234, 1234, 4, {2003, 8, 4, 9, 5, 7, 0}};

// The dates are compared as raw bytes, which works only while KavoDateParts has no padding between
// its members.
bool sameRecord(const KavoClientRecord &A, const KavoClientRecord &B) {
  return A.ClientWindow == B.ClientWindow && A.OwnerWindow == B.OwnerWindow && A.ClientType == B.ClientType &&
         std::memcmp(&A.RegisteredAt, &B.RegisteredAt, sizeof(KavoDateParts)) == 0;
}

TEST(ClientRecordCodec, FormatsAndParsesTheHandWrittenLine) {
  // 10 + 1 + 10 + 1 + 5 + 1 + 17 + 1 + 2 = 48 characters.
  ASSERT_EQ(ClientLine.size(), sizeof(char) * ClientRecordSize);
  char Line[ClientRecordSize];
  ASSERT_EQ(_KavoFormatClientRecord(&ClientRecord, Line), 0u);
  // The line buffer has no room for a terminating NUL, so the string must be built with an
  // explicit length.
  EXPECT_EQ(std::string(Line, ClientRecordSize), ClientLine);

  KavoClientRecord Parsed{};
  ASSERT_EQ(_KavoParseClientRecord(ClientLine.data(), &Parsed), 0u);
  EXPECT_TRUE(sameRecord(Parsed, ClientRecord));
}

TEST(ClientRecordCodec, RefusesDamagedLines) {
  struct Case {
    const char *What;
    // Each case changes one byte of a good line, so only that column can cause the refusal. Column
    // 26 holds the only digit of the type "    4"; blanking it leaves the field empty.
    size_t Column;
    char Byte;
  } Cases[] = {
      {"separator after ClientWindow", 10, ' '},
      {"separator after the date", 45, '#'},
      {"letter in OwnerWindow", 15, 'x'},
      {"letter in the date", 30, 'y'},
      {"blank ClientType", 26, ' '},
      {"missing CR", 46, ' '},
      {"missing LF", 47, '\r'},
  };
  for (const Case &C : Cases) {
    // A fresh copy for each case keeps the damage from adding up.
    std::string Line = ClientLine;
    Line[C.Column] = C.Byte;
    KavoClientRecord Parsed{};
    EXPECT_EQ(_KavoParseClientRecord(Line.data(), &Parsed), uint32_t(KAVO_E_TABLE_DAMAGED)) << C.What;
  }
}

TEST(ClientRecordCodec, DecodingSkipsBlankDamagedAndPartialLines) {
  std::string Other = ClientLine;
  // Only columns 0-9 change, so this record has window 77 and owner 1234. The two handles need not
  // match.
  Other.replace(0, 10, "0000000077");
  std::string Damaged = ClientLine;
  Damaged[10] = '!';
  // Good lines stand after blank and damaged ones, so decoding has to step on by 48 bytes instead
  // of stopping. The last 20 bytes are too short for a line and are dropped.
  std::string Lines = std::string(blankClientLine()) + ClientLine + Damaged + std::string(blankClientLine()) +
                      Other + ClientLine.substr(0, 20);
  std::vector<KavoClientRecord> List = decodeClientRecords(Lines);
  ASSERT_EQ(List.size(), 2u);
  EXPECT_EQ(List[0].ClientWindow, 1234u);
  EXPECT_EQ(List[1].ClientWindow, 77u);
}

TEST(ClientRecordCodec, EncodingBlanksEveryLineAfterTheRecords) {
  std::vector<KavoClientRecord> List = {ClientRecord};
  // The 3 is the number of lines to fill, not of records: one record is followed by two blank
  // lines.
  std::string Lines = encodeClientRecords(List, 3);
  EXPECT_EQ(Lines, ClientLine + std::string(blankClientLine()) + std::string(blankClientLine()));
  // Pins the blank line to hand-written bytes, since the check above takes it from the code under
  // test.
  EXPECT_EQ(std::string(blankClientLine()), std::string(46, ' ') + "\r\n");
}

// A record that exercises every kind of field the tables use: a text kept
// with its length, a negative zero-padded number, a 64-bit size, a single
// character, '#' filler and the record's ID again before CR LF.
struct SampleRecord {
  int32_t Id;
  // One byte more than the eight columns, for the terminating NUL; Label likewise has five bytes
  // for four columns.
  char Name[9];
  int32_t Mark;
  int64_t Size;
  uint8_t State;
  KavoDateParts When;
  char Label[5];
};

// The numbers are first column and width; the last argument says whether a ':' follows. Name
// appears twice, once for its length and once for its text. The second Id has no separator because
// CR LF comes right after it.
constexpr FieldSpec SampleFields[] = {
    KAVO_FIELD(SampleRecord, Id, "Id", 0, 5, Number, true),
    KAVO_FIELD(SampleRecord, Name, "(sizeof)Name", 6, 2, TextLength, true),
    KAVO_FIELD(SampleRecord, Name, "Name", 9, 8, Text, true),
    KAVO_FIELD(SampleRecord, Mark, "Mark", 18, 8, Number, true),
    KAVO_FIELD(SampleRecord, Size, "Size", 27, 11, Number, true),
    KAVO_FIELD(SampleRecord, State, "State", 39, 1, Char, true),
    KAVO_FIELD(SampleRecord, When, "When", 41, 17, Date, true),
    KAVO_FIELD(SampleRecord, Label, "Label", 59, 4, Text, true),
    KAVO_FIELD(SampleRecord, Id, "Id", 70, 5, Number, false),
};
// 77 is the whole line with CR LF. The '#' filler runs from column 64 up to, but not including,
// column 70, where the second Id starts.
const RecordLayout SampleLayout = {"Sample", 77, 64, 70, SampleFields};

const std::string SampleLine = "00042"             // 0-4    Id "%05d"
                               ":"                 //
                               "06"                // 6-7    length of Name
                               ":"                 //
                               "ab cd   "          // 9-16   Name: "ab cd " keeps its trailing blank
                               ":"                 //
                               "-0000001"          // 18-25  Mark "%08d" of -1
                               ":"                 //
                               "04294967296"       // 27-37  Size "%011I64d" of 2^32
                               ":"                 //
                               "W"                 // 39     State "%c"
                               ":"                 //
                               "19991231235958000" // 41-57  When
                               ":"                 //
                               "x   "              // 59-62  Label, trailing blanks trimmed
                               ":"                 // 63
                               "######"            // 64-69  filler
                               "00042"             // 70-74  Id again
                               "\r\n";

TEST(RecordCodec, SampleRecordMatchesItsHandWrittenLine) {
  ASSERT_TRUE(layoutIsConsistent(SampleLayout));
  ASSERT_EQ(SampleLine.size(), 77u);
  // 2^32 is one more than 32 bits can hold, so a Size cut to 32 bits on the way would come back as
  // 0.
  SampleRecord Record{42, "ab cd ", -1, int64_t(1) << 32, 'W', {1999, 12, 31, 23, 59, 58, 0}, "x"};
  char Line[77];
  ASSERT_TRUE(formatRecord(SampleLayout, &Record, Line));
  EXPECT_EQ(std::string(Line, 77), SampleLine);

  SampleRecord Parsed{};
  ASSERT_TRUE(parseRecord(SampleLayout, SampleLine, &Parsed));
  EXPECT_EQ(Parsed.Id, 42);
  // The stored length 06 tells the trailing blank of the name from the two padding blanks after
  // it. Label has no length field, so its trailing blanks are lost.
  EXPECT_STREQ(Parsed.Name, "ab cd ");
  EXPECT_EQ(Parsed.Mark, -1);
  EXPECT_EQ(Parsed.Size, int64_t(1) << 32);
  EXPECT_EQ(Parsed.State, 'W');
  EXPECT_EQ(Parsed.When.Second, 58);
  EXPECT_STREQ(Parsed.Label, "x");
}

TEST(RecordCodec, NumbersThatDoNotFitTheirColumnsAreRefused) {
  // Everything but the field under test fits its columns, so a refusal can only come from that
  // field.
  SampleRecord Record{42, "", 0, 0, ' ', {}, ""};
  char Line[77];
  Record.Id = 100000; // six digits in a five-digit field would shift every later column
  EXPECT_FALSE(formatRecord(SampleLayout, &Record, Line));
  // Id gets a value that fits again; otherwise the second refusal could still be due to the first
  // field.
  Record.Id = 1;
  Record.Mark = -10000000; // the sign needs a ninth character
  EXPECT_FALSE(formatRecord(SampleLayout, &Record, Line));
}

TEST(RecordCodec, LongTextIsCutOnACharacterBoundary) {
  // "ab" and a 3-byte character in a 4-byte field: a cut at 4 would split
  // the character, so only "ab" is kept, and its length says 2.
  const FieldSpec Narrow[] = {
      KAVO_FIELD(SampleRecord, Name, "(sizeof)Name", 0, 2, TextLength, true),
      KAVO_FIELD(SampleRecord, Name, "Name", 3, 4, Text, true),
  };
  // Ten bytes: length in 0-1, text in 3-6, separators in 2 and 7, CR LF in 8-9. Filler start and
  // end are both 8, which means no filler.
  const RecordLayout Layout = {"Narrow", 10, 8, 8, Narrow};
  ASSERT_TRUE(layoutIsConsistent(Layout));
  SampleRecord Record{};
  // Six bytes are copied: two letters, one 3-byte character and the NUL.
  std::memcpy(Record.Name, "ab\xE3\x81\x82", 6);
  char Line[10];
  ASSERT_TRUE(formatRecord(Layout, &Record, Line));
  EXPECT_EQ(std::string(Line, 10), "02:ab  :\r\n");
  // The second 3-byte character would end at byte 8, past the limit of 7, so the prefix ends after
  // the first one: 2 + 3 = 5.
  EXPECT_EQ(utf8PrefixLength("ab\xE3\x81\x82\xE3\x81\x84", 7), 5u);
  // A limit beyond the end of the text gives the text's own length.
  EXPECT_EQ(utf8PrefixLength("abc", 7), 3u);
}

TEST(RecordCodec, RefusesALengthLongerThanItsText) {
  std::string Line = SampleLine;
  // Name has eight columns, so a length of 9 would reach into the separator and leave no room for
  // the NUL in the nine-byte member.
  Line.replace(6, 2, "09");
  SampleRecord Parsed{};
  EXPECT_FALSE(parseRecord(SampleLayout, Line, &Parsed));
}

TEST(RecordCodec, LayoutCheckFindsOverlapsAndBadMembers) {
  // The layout used for the real client table has to pass the same check.
  EXPECT_TRUE(layoutIsConsistent(ClientRecordLayout));
  const FieldSpec Overlapping[] = {
      KAVO_FIELD(SampleRecord, Id, "Id", 0, 5, Number, true),
      KAVO_FIELD(SampleRecord, Mark, "Mark", 5, 8, Number, true), // starts on Id's ':'
  };
  // Id takes columns 0-4 and its separator column 5, so Mark could start at 6 at the earliest. The
  // filler is empty here (38 to 38), which leaves the overlap as the only reason to refuse.
  EXPECT_FALSE(layoutIsConsistent({"Bad", 40, 38, 38, Overlapping}));
  const FieldSpec IntoFiller[] = {KAVO_FIELD(SampleRecord, Id, "Id", 0, 5, Number, true)};
  // The filler would start at column 3, inside Id's columns 0-4.
  EXPECT_FALSE(layoutIsConsistent({"Bad", 40, 3, 10, IntoFiller}));
  const FieldSpec TooSmallText[] = {KAVO_FIELD(SampleRecord, Label, "Label", 0, 8, Text, true)};
  // Eight columns of text need nine bytes with the NUL, but Label has five, so parsing such a
  // field would write past the member.
  EXPECT_FALSE(layoutIsConsistent({"Bad", 40, 38, 38, TooSmallText}));
}

} // namespace
