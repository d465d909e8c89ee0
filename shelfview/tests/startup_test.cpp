// The explorer's command line, its settings and the programs it starts.
#include "shelfview/lib/command_line.h"
#include "shelfview/lib/suite_programs.h"

#include "tools/testing/temp_machine_root.h"
#include "platform/shell/help.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace shelfview::test {
namespace {

// Each line is parsed on its own and compared with a whole StartRequest: the capsule, the number
// after "markvis" and the drive letter. With nothing given these are -3, -1 and 0. Of several
// plain words the last one wins, so "123 456" gives 456, and a word that is no number gives 0. The
// word after a markvis code is not taken as a capsule, while one before it is: "5 markvis 0012"
// gives 5 and 12, the zeros not making it octal.
TEST(CommandLine, EachFormNamesACapsuleADriveOrACode) {
  struct Case {
    const char *Line;
    StartRequest Request;
  };
  const Case Cases[] = {
      {"", {-3, -1, 0}},
      {"   ", {-3, -1, 0}},
      {"123", {123, -1, 0}},
      {"123 456", {456, -1, 0}},
      {" \t123\t 456  ", {456, -1, 0}},
      {"abc", {0, -1, 0}},
      // The letter after "mount" is read as a word too; a mount ignores it.
      {"mount e", {0, -1, 'E'}},
      {"MOUNT f 77", {77, -1, 'F'}},
      {"markvis 1234", {-3, 1234, 0}},
      {"MarkVis 1234 99", {-3, 1234, 0}},
      {"5 markvis 0012", {5, 12, 0}},
      {"ssfile C:\\Video\\0042-abc.mpg", {42, -1, 0}},
      {"ssfile C:\\My Videos\\0042-abc.mpg", {42, -1, 0}},
      // Without the '-' after four characters the path is read as words.
      {"ssfile C:\\Video\\abc.mpg", {0, -1, 0}},
      {"SSFILE C:\\Video\\42-abc.mpg", {0, -1, 0}},
      {"ssfile 7", {7, -1, 0}},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(parseCommandLine(C.Line), C.Request) << "\"" << C.Line << "\"";
}

TEST(CommandLine, AutoMountTakesTheLettersThatStartAPiece) {
  // The pieces are "e", "F", a blank and "1g". Only the first character of a piece counts, so the
  // last two give nothing, and the letters come out in upper case.
  EXPECT_EQ(autoMountLetters("e,F, ,1g"), "EF");
  EXPECT_EQ(autoMountLetters(""), "");
  EXPECT_EQ(autoMountLetters(",,h"), "H");
  EXPECT_EQ(autoMountLetters("drive d"), "D");
}

TEST(ExplorerHelp, EveryRequestShowsATopicByNumber) {
  // 0x10080 has a topic of its own, 1001, and not its low word 0x80, whereas 0x20093 below is cut
  // to its low word 0x93. The two commands other than HELP_CONTEXT give 1000 whatever the number.
  EXPECT_EQ(explorerHelpTopic(0x10080, HELP_CONTEXT), 1001u);
  EXPECT_EQ(explorerHelpTopic(5, HELP_CONTEXT), 5u);
  EXPECT_EQ(explorerHelpTopic(0x20093, HELP_CONTEXT), 0x93u);
  EXPECT_EQ(explorerHelpTopic(5, HELP_FINDER), 1000u);
  EXPECT_EQ(explorerHelpTopic(0x10080, HELP_HELPONHELP), 1000u);
}

class SuiteSettings : public tavisk::testing::TempMachineRoot {
protected:
  static void setText(const std::string &Key, const char *Name, const std::string &Value) {
    HKEY Handle = nullptr;
    // RegCreateKeyEx makes missing parent keys and opens a key that exists, so repeated calls
    // gather values under one key. A failed ASSERT leaves only this helper; the test itself runs
    // on.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Handle,
                             nullptr),
              ERROR_SUCCESS);
    // The size of a REG_SZ value includes its closing null, hence the + 1. An empty Name sets the
    // key's default value.
    RegSetValueEx(Handle, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()), DWORD(Value.size() + 1));
    RegCloseKey(Handle);
  }
  static void setDword(const std::string &Key, const char *Name, DWORD Value) {
    HKEY Handle = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Handle,
                             nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(Handle, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
    RegCloseKey(Handle);
  }
  const std::string Suite = "Software\\Corvane Corporation\\Tavisk";
};

TEST_F(SuiteSettings, SuiteValuesComeFromTheirKeys) {
  setText(Suite, "zqrpath", "C:\\Suite\\tvdeck");
  setText(Suite + "\\AreaSetup", "ApplicationName", "C:\\Suite\\areasetup");
  setText(Suite + "\\Transcoder", "GOPLimit", "12");
  const std::string Long(400, 'x');
  setText(Suite, "helppath", Long);
  // The number given to ReadSuiteValue picks both the key and the value name: 1 and 5 read from
  // the suite's own key, 6 and 9 from subkeys.
  std::string Value = "unchanged";
  EXPECT_TRUE(ReadSuiteValue(1, Value));
  EXPECT_EQ(Value, "C:\\Suite\\tvdeck");
  EXPECT_TRUE(ReadSuiteValue(6, Value));
  EXPECT_EQ(Value, "C:\\Suite\\areasetup");
  EXPECT_TRUE(ReadSuiteValue(9, Value));
  EXPECT_EQ(Value, "12");
  // Longer than the first buffer: read again whole.
  EXPECT_TRUE(ReadSuiteValue(5, Value));
  EXPECT_EQ(Value, Long);
  Value = "unchanged";
  // A failed read must leave the caller's string as it was, so a default put there beforehand
  // survives.
  EXPECT_FALSE(ReadSuiteValue(8, Value));
  EXPECT_EQ(Value, "unchanged");
  EXPECT_FALSE(ReadSuiteValue(10, Value));
}

TEST_F(SuiteSettings, TheLastWvkOrTheFirstBurnwayIsTheDvdPlugIn) {
  const std::string PlugIns = Suite + "\\PlugIns";
  setText(PlugIns + "\\Burnway", "", "Burn a DVD");
  setText(PlugIns + "\\Burnway", "path", "C:\\Burn\\burn");
  setText(PlugIns + "\\wvk", "", "Author");
  // Burnway is entry 0 and wvk entry 1, so the later wvk takes the place of the Burnway found
  // first. It counts here even though it has no path; GetPlugIn refuses it below.
  EXPECT_EQ(LoadPlugIns().DvdPlugIn, 1);
  // Option starts with old text to show that a plug-in without an option clears it rather than
  // leaving it.
  std::string Name, Path, Option = "old";
  EXPECT_TRUE(GetPlugIn("Burnway", Name, Path, Option));
  EXPECT_EQ(Name, "Burn a DVD");
  EXPECT_EQ(Path, "C:\\Burn\\burn");
  EXPECT_EQ(Option, "");
  // Without a path there is no plug-in.
  Name = "kept";
  EXPECT_FALSE(GetPlugIn("wvk", Name, Path, Option));
  EXPECT_EQ(Name, "kept");
}

TEST_F(SuiteSettings, ABurnwayAfterAWvkDoesNotTakeItsPlace) {
  const std::string PlugIns = Suite + "\\PlugIns";
  setText(PlugIns + "\\wvk", "", "Author");
  setText(PlugIns + "\\zBurnway", "", "not this one");
  setText(PlugIns + "\\Burnway", "", "Burn");
  const shelfview::PlugIns Found = LoadPlugIns();
  ASSERT_EQ(Found.Names.size(), 3u);
  // The choice is checked by name through its index, so the test does not depend on the order in
  // which the registry lists the keys.
  EXPECT_EQ(Found.Names[size_t(Found.DvdPlugIn)], "wvk");
}

TEST_F(SuiteSettings, RemovableLibrariesAreOffUnlessTurnedOn) {
  const std::string Own = Suite + "\\Reelbrowse";
  EXPECT_TRUE(IsExtMediaDisabled());
  setDword(Own, "EnableExtMedia", 1);
  EXPECT_FALSE(IsExtMediaDisabled());
  // EnableExtMedia is still 1 here, so this shows that DisableExtMedia wins when both are set. The
  // last step shows that a DisableExtMedia of 0 does not turn the libraries on by itself.
  setDword(Own, "DisableExtMedia", 1);
  EXPECT_TRUE(IsExtMediaDisabled());
  setDword(Own, "DisableExtMedia", 0);
  setDword(Own, "EnableExtMedia", 0);
  EXPECT_TRUE(IsExtMediaDisabled());
}

// The program starts with its arguments as words, never through a shell: a
// ';' or a quote in an argument stays in that argument.
TEST_F(SuiteSettings, AProgramStartsWithItsArgumentsAsWords) {
  const std::string Report = rootHostPath() + "/args.txt";
  ::setenv("SHELFVIEW_ARGS_REPORT", Report.c_str(), 1);
  // The probe is a host program, reached through drive Z: with its slashes turned into
  // backslashes. It learns from the environment variable where to write its arguments.
  std::string Probe = "Z:" + std::string(SHELFVIEW_ARGS_PROBE);
  for (char &C : Probe)
    if (C == '/')
      C = '\\';
  setText(Suite, "zqrpath", Probe);
  ASSERT_TRUE(StartProgram(1, "play 42;rm -rf x   ", true));
  ::unsetenv("SHELFVIEW_ARGS_REPORT");
  // The report is read as soon as StartProgram returns, so the probe must have finished by then.
  std::ifstream In(Report);
  std::stringstream Text;
  Text << In.rdbuf();
  // One argument stands on each line. Only blanks separate words, so "42;rm" stays whole, and the
  // trailing blanks add no empty argument.
  EXPECT_EQ(Text.str(), "play\n42;rm\n-rf\nx\n");
  // A missing path starts nothing.
  EXPECT_FALSE(StartProgram(4, "", false));
  // Now there is a path but no program at its end, which must also be reported as false.
  setText(Suite, "qozpath", "C:\\nothing\\here");
  EXPECT_FALSE(StartProgram(4, "", false));
}

} // namespace
} // namespace shelfview::test
