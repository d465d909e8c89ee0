// The player's reading of programme information files: the format's cases
// where the player reads them its own way (no content type needed, 1,440
// minutes, late hours placed on the next day, full-width forms on every
// system, its result codes, the channel's form per system), and whole files
// from the machine's drive.
#include "roamview/sheet/programme_import.h"

#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace roamview::sheet {
namespace {

// Gives programme information texts to the parser and compares the result code and the record it
// fills. The parser is handed this fixed day as today, so a text without date parts has one right
// answer. programme() builds a text for the 5th of a month in 2001, and at() gives the seconds
// expected for a time. The last test goes through ImportProgramInfo instead, with files on the C
// drive of a temporary root.
const schedwiz::WizTime ImportToday{2001, 1, 3, 12, 0, 0};

uint32_t at(int Year, int Month, int Day, int Hour, int Minute) {
  return uint32_t(schedwiz::epochSecondsOf(schedwiz::WizTime{Year, Month, Day, Hour, Minute, 0}));
}

// Extra follows the title line, so a test can add a key or give the title a second time. Month is
// text, because the cases pass names, digits and full-width digits.
std::string programme(const std::string &Start, const std::string &End, const std::string &Extra = "",
                      const std::string &Month = "Jan") {
  return "version: 2\nstation: News TV\nyear: 2001\nmonth: " + Month + "\ndate: 5\nstart: " + Start +
         "\nend: " + End + "\ntitle: News\n" + Extra;
}

// Hours past 23 count on from the file's date: 25:00 on the 5th is 1:00 on the 6th. An end before
// the start belongs to the next day, so 23:30 to 0:30 lasts 60 minutes. Equal times are an error
// and not a whole day. From 0:00, an end of 24:00 gives exactly 1,440 minutes and passes, while
// 24:01 gives one too many.
TEST(ProgramInfoParse, ThePlayersCases) {
  struct Case {
    const char *Name;
    std::string Text;
    int Result;
    uint32_t Start, Stop; // checked when valid
  } Cases[] = {
      {"no Content-type", programme("21:00", "22:00"), ProgramInfoOk, at(2001, 1, 5, 21, 0), at(2001, 1, 5, 22, 0)},
      {"version 3", "version: 3\nstation: x\nstart: 1:00\nend: 2:00\n", ProgramInfoMissingKey, 0, 0},
      {"no station", "version: 1\nstart: 1:00\nend: 2:00\n", ProgramInfoMissingKey, 0, 0},
      {"past midnight", programme("23:30", "0:30"), ProgramInfoOk, at(2001, 1, 5, 23, 30), at(2001, 1, 6, 0, 30)},
      {"hour 25", programme("25:00", "26:00"), ProgramInfoOk, at(2001, 1, 6, 1, 0), at(2001, 1, 6, 2, 0)},
      {"start hour 30", programme("30:00", "31:00"), ProgramInfoBadTime, 0, 0},
      {"end hour 30", programme("21:00", "30:00"), ProgramInfoBadTime, 0, 0},
      {"no colon", programme("2100", "22:00"), ProgramInfoBadTime, 0, 0},
      {"1,441 minutes", programme("0:00", "24:01"), ProgramInfoBadLength, 0, 0},
      {"1,440 minutes", programme("0:00", "24:00"), ProgramInfoOk, at(2001, 1, 5, 0, 0), at(2001, 1, 6, 0, 0)},
      {"equal times", programme("21:00", "21:00"), ProgramInfoBadLength, 0, 0},
      {"an Error key", programme("21:00", "22:00", "Error: busy\n"), ProgramInfoReportsError, 0, 0},
      {"month Dec", programme("21:00", "22:00", "", "Dec"), ProgramInfoOk, at(2001, 12, 5, 21, 0),
       at(2001, 12, 5, 22, 0)},
      {"full-width 12", programme("21:00", "22:00", "", "\xEF\xBC\x91\xEF\xBC\x92"), ProgramInfoOk,
       at(2001, 12, 5, 21, 0), at(2001, 12, 5, 22, 0)},
      {"month 13", programme("21:00", "22:00", "", "13"), ProgramInfoBadTime, 0, 0},
      {"year 9999", "version: 1\nstation: x\nyear: 9999\nstart: 1:00\nend: 2:00\n", ProgramInfoBadTime, 0, 0},
  };
  // Each case runs under three system languages and expects the same result in all of them,
  // full-width digits included.
  for (const Case &C : Cases)
    for (LANGID Language : {LANGID(0x0409), LANGID(0x0411), LANGID(0x0809)}) {
      ReserveRecord Record;
      setField(Record.Name, "untouched");
      EXPECT_EQ(ParseProgramInfo(C.Text, Language, 2, ImportToday, Record), C.Result) << C.Name;
      if (C.Result != ProgramInfoOk) {
        EXPECT_STREQ(Record.Name, "untouched") << C.Name << ": a failed parse leaves the record";
        // The rows of failing cases hold 0 for both times, so there is nothing further to compare.
        continue;
      }
      EXPECT_EQ(Record.Start, C.Start) << C.Name;
      EXPECT_EQ(Record.Stop, C.Stop) << C.Name;
      // The mode is the 2 passed to the call; the text has no key for it.
      EXPECT_EQ(Record.Mode, 2u) << C.Name;
      EXPECT_STREQ(Record.Name, "News") << C.Name;
    }
}

TEST(ProgramInfoParse, TheBodyGoesIntoTheMemoAheadOfTheTitle) {
  // The first empty line ends the keys and starts the body. No year, month or date is given.
  const std::string Text = "version: 1\r\nstation: News TV\r\nstart: 21:00\r\nend: 21:30\r\nperformer: A. Person\r\n"
                           "title: News\r\nprogram-subtitle: late\r\n\r\nFirst line\r\n\r\nSecond line\r\n";
  ReserveRecord Record;
  ASSERT_EQ(ParseProgramInfo(Text, 0x0409, 0, ImportToday, Record), ProgramInfoOk);
  // The memo takes the performer, then the body without its empty line, then an empty line, then
  // the title. Title and subtitle are joined with a space, as in the name.
  EXPECT_STREQ(Record.Memo, "A. Person\r\nFirst line\r\nSecond line\r\n\r\nNews late\r\n");
  EXPECT_STREQ(Record.Name, "News late");
  EXPECT_EQ(Record.Start, at(2001, 1, 3, 21, 0)) << "the date parts left out are today's";
}

TEST(ProgramInfoParse, TheChannelTextFollowsTheSystem) {
  // Only 0x0409 shows the channel number, set to the right in two places: "Ch 3", "Ch12". In the
  // other cases five spaces take the place of "Ch12 ", so the station begins in the same column.
  const struct {
    LANGID Language;
    const char *Extra;
    const char *Channel;
  } Cases[] = {
      {0x0409, "channel: 3\n", "Ch 3 News TV"},
      {0x0409, "channel: 12\n", "Ch12 News TV"},
      {0x0409, "", "     News TV"},
      {0x0411, "channel: 3\n", "     News TV"},
      {0x0809, "channel: 3\n", "     News TV"},
  };
  for (const auto &C : Cases) {
    ReserveRecord Record;
    ASSERT_EQ(ParseProgramInfo(programme("21:00", "22:00", C.Extra), C.Language, 0, ImportToday, Record),
              ProgramInfoOk);
    EXPECT_STREQ(Record.Channel, C.Channel) << std::hex << C.Language << " " << C.Extra;
  }
}

TEST(ProgramInfoParse, LongTextsAreCutToTheirFieldsBetweenCharacters) {
  std::string Title;
  for (int I = 0; I < 200; ++I)
    Title += "\xE3\x81\x82"; // 600 bytes of a three-byte character
  ReserveRecord Record;
  // programme() has already written "title: News", and the long title comes after it. The expected
  // name therefore also shows that the later of two titles counts.
  ASSERT_EQ(ParseProgramInfo(programme("21:00", "22:00", "title: " + Title + "\n"), 0x0411, 0, ImportToday, Record),
            ProgramInfoOk);
  // The wizard's parser keeps 255 bytes of a title; the field ends on a whole character.
  EXPECT_EQ(std::string(Record.Name), Title.substr(0, 255));
}

TEST(ProgramInfoFile, IsReadFromTheDriveWithOrWithoutItsExtension) {
  tavisk::kernel::test::TempRoot Root;
  std::filesystem::create_directories(Root.path() + "/drives/C");
  // Each stream is a temporary that ends with its statement, so the file is closed before it is
  // imported. In the Shift-JIS text the literal is split after \x9E, because the escape would
  // otherwise take in the digits that follow.
  std::ofstream(Root.path() + "/drives/C/late.tvpi", std::ios::binary) << programme("23:30", "0:30");
  // Shift-JIS: 21時 as a Japanese system's programme guide writes it.
  std::ofstream(Root.path() + "/drives/C/sjis.tvpi", std::ios::binary)
      << "version: 1\nstation: x\nyear: 2001\nmonth: 1\ndate: 5\nstart: 21\x8E\x9E" "00\nend: 22:00\n";
  ReserveRecord Record;
  // The path has no extension, yet late.tvpi is found.
  EXPECT_EQ(ImportProgramInfo("C:\\late", 0x0409, 0, Record), ProgramInfoOk);
  EXPECT_EQ(Record.Stop - Record.Start, 3600u);
  // Under 0x0411 the character between 21 and 00 serves as the colon, so the start is read as
  // 21:00.
  EXPECT_EQ(ImportProgramInfo("C:\\sjis.tvpi", 0x0411, 0, Record), ProgramInfoOk);
  EXPECT_EQ(Record.Start, at(2001, 1, 5, 21, 0));
  EXPECT_EQ(ImportProgramInfo("C:\\missing", 0x0409, 0, Record), ProgramInfoUnreadable);
  // The failed import above and the empty path below differ in their result: unreadable for the
  // first, success for the second, which leaves the start as it was.
  const ReserveRecord Before = Record;
  EXPECT_EQ(ImportProgramInfo("", 0x0409, 0, Record), ProgramInfoOk) << "an empty path imports nothing";
  EXPECT_EQ(Record.Start, Before.Start);
}

} // namespace
} // namespace roamview::sheet
