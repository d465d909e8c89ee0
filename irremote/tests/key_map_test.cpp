// The key-map file parser and its lookups.
#include "irremote/key_map.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace irremote;

KeyMapList parsed(const std::string &Text) {
  KeyMapList List;
  List.parse(Text);
  return List;
}

// First and Second are the values expected after the lookup, including when it fails: -7 means
// that the call left its outputs alone.
struct Cell {
  const char *Name;
  bool Found;
  int32_t First, Second;
};

TEST(KeyMapFile, CellsOfOneBlock) {
  // The lines mix good and bad input. Spaces and the carriage return are trimmed and keywords
  // match in any case. Column E, rows 0 and 15, a cell with a single number and a line without a
  // colon are passed over. The repeated D-14 takes its last pair, and C-1 is clamped at both ends.
  const KeyMapList List = parsed("# a comment\n"
                                 "\n"
                                 "VERSION:3\n"
                                 "APPMAP_BEGIN:\n"
                                 "appname:  Melodrom \r\n"
                                 "RegisterMessage: MelodromRemote\n"
                                 "MAP_M:A-10,28,1\n"
                                 "MAP_M: b-3 ,5,6\n"
                                 "MAP_M:E-1,1,1\n"
                                 "MAP_M:A-15,1,1\n"
                                 "MAP_M:A-0,1,1\n"
                                 "MAP_M:A-1,7\n"
                                 "MAP_M:C-4,0,0\n"
                                 "MAP_M:D-14,3,4\n"
                                 "MAP_M:D-14,9,10\n"
                                 "no colon here\n"
                                 "MAP_M:C-1,99999999999,-99999999999\n"
                                 "APPMAP_END:\n");
  ASSERT_EQ(List.blocks().size(), 1u);
  std::string Message;
  ASSERT_TRUE(List.findAppMessage("MELODROM", Message));
  EXPECT_EQ(Message, "MelodromRemote");
  // Two kinds of failure differ in their outputs. A-1 and C-4 are proper names whose cells hold
  // 0,0, so the lookup writes the zeros and returns false. A name outside the grid returns false
  // before it writes, and -7 stays.
  const Cell Cells[] = {
      {"A-10", true, 28, 1},   {"B-3", true, 5, 6},     {"b-3", true, 5, 6},
      {"A-1", false, 0, 0},    {"C-4", false, 0, 0},    {"D-14", true, 9, 10},
      {"C-1", true, INT_MAX, INT_MIN}, {"UA-5", false, -7, -7}, {"DQV-FP-S4", false, -7, -7},
      {"A-15", false, -7, -7}, {"E-1", false, -7, -7},
  };
  for (const Cell &C : Cells) {
    SCOPED_TRACE(C.Name);
    // Neither a stored value nor the zero of an empty cell, so an untouched output can be told
    // apart from both.
    int32_t First = -7, Second = -7;
    EXPECT_EQ(List.findKeyCell("melodrom", C.Name, First, Second), C.Found);
    EXPECT_EQ(First, C.First);
    EXPECT_EQ(Second, C.Second);
  }
  // No cell beyond the two commas' lines was touched.
  const AppKeyMap &Block = List.blocks()[0];
  // The four filled cells are A-10, B-3, D-14 and C-1. C-4 was read, but a pair of zeros looks the
  // same as an empty cell.
  int Set = 0;
  for (auto &Column : Block.cells)
    for (auto &Pair : Column)
      Set += Pair[0] != 0 || Pair[1] != 0;
  EXPECT_EQ(Set, 4);
}

TEST(KeyMapFile, BlocksOutsideLinesAndRepeatedBegin) {
  // A name before the first block is ignored, a second begin line inside an open block does not
  // start another, and A-3 comes after the end line, so it is lost. The last block has no end line
  // and still counts, which makes four.
  const KeyMapList List = parsed("APPNAME:Before\n"
                                 "APPMAP_BEGIN:\n"
                                 "APPNAME:First\n"
                                 "APPMAP_BEGIN:\n"
                                 "MAP_M:A-2,1,2\n"
                                 "APPMAP_END:\n"
                                 "MAP_M:A-3,1,2\n"
                                 "APPMAP_END:\n"
                                 "APPMAP_BEGIN:\nAPPNAME:Second\nREGISTERMESSAGE:Two\nAPPMAP_END:\n"
                                 "APPMAP_BEGIN:\nAPPNAME:Third\nREGISTERMESSAGE:Three\nAPPMAP_END:\n"
                                 "APPMAP_BEGIN:\nAPPNAME:second\nREGISTERMESSAGE:Shadowed\n");
  ASSERT_EQ(List.blocks().size(), 4u);
  EXPECT_STREQ(List.blocks()[0].appName, "First");
  EXPECT_STREQ(List.blocks()[2].appName, "Third");
  int32_t First = 0, Second = 0;
  EXPECT_TRUE(List.findKeyCell("First", "A-2", First, Second));
  EXPECT_FALSE(List.findKeyCell("First", "A-3", First, Second));
  std::string Message = "untouched";
  EXPECT_TRUE(List.findAppMessage("SECOND", Message));
  // Two blocks match this name when case is ignored; the earlier one wins.
  EXPECT_EQ(Message, "Two");
  Message = "untouched";
  EXPECT_FALSE(List.findAppMessage("Before", Message));
  EXPECT_FALSE(parsed("").findAppMessage("First", Message));
  // A failed search leaves the caller's string as it was.
  EXPECT_EQ(Message, "untouched");
}

// Names are cut to their field, never across a character; a line longer
// than the reader's buffer arrives as several lines.
TEST(KeyMapFile, LongNamesAndLinesAreBounded) {
  // The name is longer than its field and is cut to 99 bytes.
  const std::string LongName(150, 'x');
  // The text is 100 bytes long. A plain cut at 99 would keep two bytes of the last character, so
  // the whole character is left out and 97 remain.
  const std::string Japanese = std::string(97, 'y') + "録"; // 3 bytes from byte 97
  // The line outgrows the reader's buffer. The part with the cell name still holds far more digits
  // than an int32_t can take, so the value is clamped; the rest is digits without a colon and is
  // ignored.
  const std::string LongLine = "MAP_M:A-4,1," + std::string(1100, '5') + "\n";
  const KeyMapList List = parsed("APPMAP_BEGIN:\nAPPNAME:" + LongName +
                                 "\nREGISTERMESSAGE:" + Japanese + "\n" + LongLine +
                                 std::string(1023, ' ') + "MAP_M:A-5,1,1\n" + "APPMAP_END:\n");
  ASSERT_EQ(List.blocks().size(), 1u);
  const AppKeyMap &Block = List.blocks()[0];
  EXPECT_EQ(std::string(Block.appName), std::string(99, 'x'));
  EXPECT_EQ(std::string(Block.registerMessage), std::string(97, 'y'));
  // Indexes are column, row and number of the pair, counted from zero: A-4 is [0][3], and [1] is
  // its second number.
  EXPECT_EQ(Block.cells[0][3][1], INT_MAX);
  // The tail of the padded line, "MAP_M:A-5,1,1", starts a new line.
  EXPECT_EQ(Block.cells[0][4][0], 1);
}

TEST(KeyMapFile, NumbersSaturateInsteadOfOverflowing) {
  // Leading spaces and a sign are accepted, and reading stops at the first character that is not a
  // digit. Text without digits gives 0. The pairs around INT_MAX and INT_MIN check the last value
  // that fits and the first that does not.
  const struct {
    const char *Text;
    int32_t Value;
  } Cases[] = {{"28", 28},           {"  -5x", -5},         {"+7", 7},
               {"", 0},              {"abc", 0},            {"2147483647", INT_MAX},
               {"2147483648", INT_MAX}, {"-2147483648", INT_MIN}, {"-2147483649", INT_MIN},
               {"999999999999999999999999", INT_MAX}};
  for (const auto &C : Cases)
    EXPECT_EQ(clampedNumber(C.Text), C.Value) << C.Text;
}

TEST(KeyMapFile, CellNames) {
  // Letters A to D become columns 0 to 3, and numbers 1 to 14 become rows 0 to 13. Spaces around
  // the parts and text after the number are tolerated. 4294967297 is 2^32 + 1, which would pass
  // for row 1 if it wrapped in 32 bits.
  const struct {
    const char *Name;
    bool Ok;
    int Column, Row;
  } Cases[] = {{"A-1", true, 0, 0},   {"d-14", true, 3, 13},  {" c - 7", true, 2, 6},
               {"B-3x", true, 1, 2},  {"A-0", false, 0, 0},   {"A-15", false, 0, 0},
               {"E-1", false, 0, 0},  {"AB-1", false, 0, 0},  {"A1", false, 0, 0},
               {"UA-5", false, 0, 0}, {"A-4294967297", false, 0, 0}};
  for (const auto &C : Cases) {
    int Column = -1, Row = -1;
    EXPECT_EQ(parseCellName(C.Name, Column, Row), C.Ok) << C.Name;
    // The outputs are compared only for accepted names; what a refused name leaves in them is not
    // fixed here.
    if (C.Ok) {
      EXPECT_EQ(Column, C.Column) << C.Name;
      EXPECT_EQ(Row, C.Row) << C.Name;
    }
  }
}

} // namespace

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing/temp_root.h"

#include <filesystem>
#include <fstream>

namespace {

// The file is found through the suite's install folder and read whatever
// its name says; without the registry value or the file the load fails.
TEST(KeyMapFile, LoadFromTheInstallFolder) {
  // Gives the test its own registry and drive folder, so the first load finds no install path.
  tavisk::kernel::test::TempRoot Root("irremote-keymap");
  irremote::KeyMapList List;
  EXPECT_FALSE(List.load());
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane Corporation\\Tavisk", 0, nullptr,
                            0, KEY_ALL_ACCESS, nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  const char Folder[] = "C:\\Tavisk";
  RegSetValueExA(Key, "INSTALLEDPATH", 0, REG_SZ, reinterpret_cast<const BYTE *>(Folder),
                 sizeof Folder);
  RegCloseKey(Key);
  // The path is now known but the file is not there yet, which is the second way to fail.
  EXPECT_FALSE(List.load());
  std::filesystem::create_directories(Root.path() + "/drives/C/Tavisk");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before load() opens it.
  std::ofstream(Root.path() + "/drives/C/Tavisk/remo_map.dll")
      << "APPMAP_BEGIN:\nAPPNAME:Orvo Media Player\nREGISTERMESSAGE:OrvoRemote\n"
         "MAP_M:D-14,3,4\nAPPMAP_END:\n";
  ASSERT_TRUE(List.load());
  int32_t First = 0, Second = 0;
  EXPECT_TRUE(List.findKeyCell("orvo media player", "D-14", First, Second));
  EXPECT_EQ(First, 3);
  EXPECT_EQ(Second, 4);
}

} // namespace
