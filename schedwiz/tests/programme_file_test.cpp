// Programme information files: the format's rules as a table of texts and
// their results, and whole files read from the machine's drive (Shift-JIS,
// the size limit, the path without its extension) into the wizard's state.
#include "schedwiz/tests/wizard_fixture.h"

#include "schedwiz/programme_file.h"
#include "schedwiz/programme_text.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace schedwiz::test {
namespace {

// Checks the programme text parser on literal texts, then the import that reads a file and fills
// the wizard's state. The parser tests call ParseProgrammeText directly with this fixed Today, so
// a text without a date of its own still has one known result. The file tests load the channel
// table first, then write a file to drive C: and import it into the fixture's State, which a later
// import in the same test writes over.
const WizTime Today{2001, 1, 3, 12, 0, 0};

// The date is 5 January 2001, two days after Today, so a result on the 5th must come from the
// text. The header is left open: Extra brings its own line ends, a blank line in it starts the
// body, and a station repeated in it replaces the one here.
std::string header(const std::string &Start, const std::string &End, const std::string &Extra = "") {
  return "version: 1\nstation: News TV\nyear: 2001\nmonth: Jan\ndate: 5\nstart: " + Start + "\nend: " + End + "\n" +
         Extra;
}

TEST(ProgrammeText, TheExampleFile) {
  const std::string Text = "Content-type: text/x-tv-program-info\r\nversion: 1\r\nstation: News TV\r\nyear: 2001\r\n"
                           "month: Jan\r\ndate: 5\r\nstart: 23:30\r\nend: 0:15\r\ntitle: News\r\n\r\n"
                           "First line\r\nSecond line\r\n";
  ProgrammeInfo Info;
  ASSERT_EQ(ParseProgrammeText(Text, false, Today, Info), ProgrammeValid);
  EXPECT_EQ(Info.Start, (WizTime{2001, 1, 5, 23, 30, 0}));
  // An end earlier on the clock than the start falls on the next day: 0:15 counts as 24:15, which
  // is 45 minutes after 23:30.
  EXPECT_EQ(Info.End, (WizTime{2001, 1, 6, 0, 15, 0}));
  EXPECT_EQ(Info.LengthSeconds, 45 * 60);
  EXPECT_EQ(Info.BroadcastType, "antenna");
  EXPECT_EQ(Info.Memo, "First line\r\nSecond line\r\n\r\nNews\r\n");
  EXPECT_EQ(Info.Title, "News");
  EXPECT_EQ(Info.Station, "News TV");
  EXPECT_TRUE(Info.ContentTypeRecognised);
}

struct TextCase {
  const char *Name;
  std::string Text;
  bool Japan;
  int Result;
  WizTime Start; // checked when valid
};

TEST(ProgrammeText, RulesOfTheFormat) {
  const WizTime Any{};
  // Hours past midnight stay as written, so 25:10 remains hour 25 of the 5th, while hour 30 is
  // refused. A length of 720 minutes is the longest accepted: 10:00 to 22:00 is exactly that, and
  // 22:01 makes 721. Equal times fail as a length, not as a time. Where the text gives no date, as
  // in the row with mixed-case keys, Today supplies 3 January 2001.
  const TextCase Cases[] = {
      {"late-night start", header("25:10", "26:00"), false, ProgrammeValid, {2001, 1, 5, 25, 10, 0}},
      {"an hour of 30", header("30:00", "31:00"), false, ProgrammeBadTime, Any},
      {"no colon", header("2130", "22:00"), false, ProgrammeBadTime, Any},
      {"a minute of 60", header("21:60", "22:00"), false, ProgrammeBadTime, Any},
      {"721 minutes", header("10:00", "22:01"), false, ProgrammeBadLength, Any},
      {"720 minutes", header("10:00", "22:00"), false, ProgrammeValid, {2001, 1, 5, 10, 0, 0}},
      {"equal times", header("21:00", "21:00"), false, ProgrammeBadLength, Any},
      {"an Error key", header("21:00", "22:00", "Error: busy\n"), false, ProgrammeReportsError, Any},
      {"no version", "station: x\nstart: 1:00\nend: 2:00\n", false, ProgrammeNotInfo, Any},
      {"version 3", "version: 3\nstation: x\nstart: 1:00\nend: 2:00\n", false, ProgrammeNotInfo, Any},
      {"no station", "version: 1\nstart: 1:00\nend: 2:00\n", false, ProgrammeNotInfo, Any},
      {"keys in any case, CR CR LF", "VERSION: 1\r\r\nStation: x\r\r\nSTART: 1:00\r\r\nEnd: 2:00\r\r\n", false,
       ProgrammeValid, {2001, 1, 3, 1, 0, 0}},
      {"full-width time in Japan", header("２１時３０分", "２２時"), true, ProgrammeValid, {2001, 1, 5, 21, 30, 0}},
      {"full-width time elsewhere", header("２１時３０分", "22:00"), false, ProgrammeBadTime, Any},
      {"Japanese date words", "version: 1\nstation: x\nyear: 2001年\nmonth: ３月\ndate: ７日\nstart: 9:00\nend: 10:00\n",
       true, ProgrammeValid, {2001, 3, 7, 9, 0, 0}},
      {"header line without colon", header("21:00", "22:00", "just text\n"), false, ProgrammeValid,
       {2001, 1, 5, 21, 0, 0}},
      {"month out of range", "version: 1\nstation: x\nmonth: 13\nstart: 9:00\nend: 10:00\n", false,
       ProgrammeBadTime, Any},
  };
  for (const TextCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    ProgrammeInfo Info;
    EXPECT_EQ(ParseProgrammeText(C.Text, C.Japan, Today, Info), C.Result);
    if (C.Result == ProgrammeValid) {
      EXPECT_EQ(Info.Start, C.Start);
    }
  }
}

TEST(ProgrammeText, ContentTypeParametersAndMemoOrder) {
  // The type is compared without regard to case and ends at the semicolon, so a charset may follow
  // directly; the space before the semicolon in the second row is enough to leave it unrecognised.
  struct {
    const char *Line;
    bool Recognised;
  } const Types[] = {
      {"content-TYPE: Text/TV-Program-Info;charset=Shift_JIS", true},
      {"Content-type: text/tv-program-info ;charset=Shift_JIS", false},
      {"Content-type: application/x-tv-program-info", true},
      {"Content-type: text/plain", false},
  };
  for (const auto &T : Types) {
    SCOPED_TRACE(T.Line);
    ProgrammeInfo Info;
    ASSERT_EQ(ParseProgrammeText(std::string(T.Line) + "\n" + header("21:00", "22:00"), false, Today, Info),
              ProgrammeValid)
        << "an unrecognised type is no error";
    EXPECT_EQ(Info.ContentTypeRecognised, T.Recognised);
  }
  ProgrammeInfo Info;
  // Empty lines before the first key do not end the header. The second title replaces Old, and the
  // subtitle joins it after a space. The memo takes performer, memo key and body in that order,
  // drops the empty lines inside the body, gives body 2 the line break it lacked, and closes with
  // the title.
  ASSERT_EQ(ParseProgrammeText("\n\nversion: 2\nstation: x\nstart: 1:00\nend: 2:00\nperformer: A\ntitle: Old\n"
                               "title: T\nprogram-subtitle: two\nmemo: M\nchannel: 12\nbroadcast-type: cable\n\n"
                               "body 1\n\n\nbody 2",
                               false, Today, Info),
            ProgrammeValid);
  EXPECT_EQ(Info.Title, "T two");
  EXPECT_EQ(Info.Memo, "A\r\nM\r\nbody 1\r\nbody 2\r\n\r\nT two\r\n");
  EXPECT_EQ(Info.ChannelNumber, 12);
  EXPECT_EQ(Info.BroadcastType, "cable");
}

TEST(ProgrammeText, FieldsAreCutToWhatTheDatabaseHolds) {
  ProgrammeInfo Info;
  const std::string Long(400, 'x');
  std::string Title;
  for (int I = 0; I < 100; ++I)
    Title += "番組";
  ASSERT_EQ(ParseProgrammeText(header("21:00", "22:00", "title: " + Title + "\nstation: " + Long + "\n"), false,
                               Today, Info),
            ProgrammeValid);
  // The title went in as 600 bytes, 200 characters of three UTF-8 bytes each. It may end short of
  // the limit, as a character that does not fit whole is dropped, while the one-byte letters of
  // the station fill the limit exactly.
  EXPECT_LE(Info.Title.size(), ProgrammeFieldLimit);
  EXPECT_EQ(Info.Title.size() % 3, 0u) << "never cut inside a character";
  EXPECT_EQ(Info.Station.size(), ProgrammeFieldLimit);
}

class ProgrammeFileTest : public WizardMachine {
protected:
  std::string write(const std::string &Name, const std::string &Bytes) {
    const std::string Path = "C:\\" + Name;
    HANDLE F = CreateFile(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(F, INVALID_HANDLE_VALUE);
    DWORD Written = 0;
    WriteFile(F, Bytes.data(), DWORD(Bytes.size()), &Written, nullptr);
    // The file was opened with no sharing, so it has to be closed before the import can open it.
    CloseHandle(F);
    return Path;
  }
  // The text in Shift-JIS, made by the iconv program.
  std::string shiftJis(const std::string &Utf8) {
    // The text goes through a file because a pipe opened for reading carries iconv's output and
    // cannot also feed it.
    const std::string In = rootHostPath() + "/utf8.txt";
    std::FILE *F = std::fopen(In.c_str(), "wb");
    std::fwrite(Utf8.data(), 1, Utf8.size(), F);
    std::fclose(F);
    std::FILE *P = popen(("iconv -f UTF-8 -t SHIFT_JIS '" + In + "'").c_str(), "r");
    std::string Out;
    char Buf[512];
    size_t N = 0;
    while ((N = std::fread(Buf, 1, sizeof Buf, P)) > 0)
      Out.append(Buf, N);
    // pclose waits for iconv and returns its exit status, so a missing program or a character it
    // cannot convert shows up here.
    EXPECT_EQ(pclose(P), 0);
    return Out;
  }
};

TEST_F(ProgrammeFileTest, AShiftJisFileInAJapaneseSetting) {
  loadChannels(true);
  const std::string Bytes = shiftJis("version: 1\r\nstation: NHK\r\nstart: ２１時３０分\r\nend: ２２時００分\r\n"
                                     "title: ニュース\r\n\r\n本文\r\n");
  // Guards the test itself: had the conversion passed the text through unchanged, the import could
  // succeed without decoding Shift-JIS.
  ASSERT_EQ(Bytes.find("２"), std::string::npos) << "the file is not UTF-8";
  const std::string Path = write("news.tvpi", Bytes);
  const ImportOutcome Got = ImportProgrammeFile(Path, State, Channels);
  ASSERT_TRUE(Got.Ok) << Got.Result;
  EXPECT_EQ(State.start.Hour, 21);
  EXPECT_EQ(State.start.Minute, 30);
  EXPECT_EQ(State.title, "ニュース");
  EXPECT_EQ(State.memo, "本文\r\n\r\nニュース\r\n");
  // "NHK" is written with full-width letters in the table's aliases.
  EXPECT_EQ(State.channelName, "Channel 3") << "the entry's name: no alias is written so";
}

TEST_F(ProgrammeFileTest, PathsSizeLimitAndMessages) {
  loadChannels();
  const std::string Text = header("21:00", "22:00", "title: Late\n\n");
  write("late.tvpi", Text);
  ImportOutcome Got = ImportProgrammeFile("C:\\late", State, Channels);
  ASSERT_TRUE(Got.Ok) << "the path without its extension";
  EXPECT_EQ(State.channelName, "News TV") << "no entry has the station: the text stays";

  Got = ImportProgrammeFile("C:\\missing", State, Channels);
  EXPECT_FALSE(Got.Ok);
  EXPECT_EQ(Got.Message, 3157u);

  // A body that runs past 8,192 bytes: only what lies within is read.
  std::string Big = header("21:00", "22:00", "station: Station A\n\n");
  // The division rounds down, so the filler stops at most nine bytes short of the limit. The
  // header with its blank line takes 102 bytes; with the limit at 8,192 that leaves 8,090, or 809
  // lines exactly.
  const size_t Lines = (ProgrammeFileLimit - Big.size()) / 10;
  for (size_t I = 0; I < Lines; ++I)
    Big += "line " + std::to_string(1000 + I) + "\n"; // 10 bytes each
  // The word searched for below starts 13 bytes into this line, more than the largest gap of nine,
  // so it lies outside the part that is read.
  Big += "the end lies beyond the limit\n";
  std::string Read;
  ASSERT_TRUE(ReadProgrammeFile(write("big.tvpi", Big), Read));
  EXPECT_EQ(Read.size(), ProgrammeFileLimit);
  ASSERT_TRUE(ImportProgrammeFile("C:\\big.tvpi", State, Channels).Ok);
  EXPECT_EQ(State.memo.find("beyond"), std::string::npos);
  EXPECT_EQ(State.channelName, "1 Channel 1") << "an alias after the comma";

  write("bad.tvpi", header("30:00", "31:00"));
  Got = ImportProgrammeFile("C:\\bad.tvpi", State, Channels);
  EXPECT_EQ(Got.Result, ProgrammeBadTime);
  EXPECT_EQ(ImportMessageText(Got.Message),
            "Error 3159: The programme information file gives a time that cannot be read.");
}

TEST_F(ProgrammeFileTest, AChannelNumberChoosesAmongTheStationsEntries) {
  loadChannels();
  // Version 2 with a channel: the entry with that number and the alias.
  write("v2.tvpi", "version: 2\nstation: Cable 4\nchannel: 4\nstart: 21:00\nend: 22:00\n");
  ASSERT_TRUE(ImportProgrammeFile("C:\\v2.tvpi", State, Channels).Ok);
  EXPECT_EQ(State.channelName, "4 Cable 4");
  EXPECT_EQ(State.fileChannelNumber, 4);
  // Version 2 without one keeps 0, and the station alone chooses.
  write("v2b.tvpi", "version: 2\nstation: Station A\nstart: 21:00\nend: 22:00\n");
  ASSERT_TRUE(ImportProgrammeFile("C:\\v2b.tvpi", State, Channels).Ok);
  // State still held 4 from the import before, so this shows that a file without a channel resets
  // the number and does not inherit the old one.
  EXPECT_EQ(State.fileChannelNumber, 0);
  EXPECT_EQ(State.channelName, "1 Channel 1");
}

} // namespace
} // namespace schedwiz::test
