// The library file "QvxXLib.sdb" byte for byte, its readers on damaged
// input, and the Keycode.
#include "vaultdb/extmedia/ext_library_file.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

using namespace vaultdb;

namespace {

// The header block as the format defines it, written out by hand.
std::string handHeader() {
  std::string Lines = "# QvxXLib\r\n"
                      "# This file is used for Vidmora and will be modified automaticaly.\r\n"
                      "# You CANNOT edit/remove/rename/move this file.\r\n"
                      "FileVersion: 02.00.00.990913\r\n"
                      "# (sizeof)ExtTapelibName:ExtTapelibName:InitializedDate:Keycode\r\n";
  // Filler up to 3070 bytes and the line end make a block of 3072 bytes.
  return Lines + std::string(3070 - Lines.size(), '#') + "\r\n";
}

// Builds the 1024-byte record by its columns: name length at 0, name at 4, date at 261, key length
// at 279, key at 283, with a ':' closing each field. Name may have at most 256 characters and Key
// 128, or the padding counts would wrap around.
std::string handRecord(const std::string &Name, const std::string &Date, const std::string &Key) {
  char Length[8];
  // Three digits and the ':' take four characters, so "Holiday" gives "007:" and Length has room
  // to spare.
  std::snprintf(Length, sizeof(Length), "%03zu:", Name.size());
  std::string Record = Length + Name + std::string(256 - Name.size(), ' ') + ":" + Date + ":";
  std::snprintf(Length, sizeof(Length), "%03zu:", Key.size());
  Record += Length + Key + std::string(128 - Key.size(), ' ') + ":";
  return Record + std::string(1024 - Record.size(), '#');
}

// The last part, milliseconds, is 0, which appears as the final "000" of the 17 date digits.
KavoDateParts date(uint16_t Y, uint8_t Mo, uint8_t D, uint8_t H, uint8_t Mi, uint8_t S) {
  return KavoDateParts{Y, Mo, D, H, Mi, S, 0};
}

} // namespace

TEST(ExtLibraryFile, HeaderAndRecordAreTheFormatsBytes) {
  EXPECT_EQ(buildExtLibraryHeader(), handHeader());
  ExtLibraryRecord Record{"Holiday", date(2003, 8, 4, 9, 5, 7), "KEY-1"};
  std::string Bytes = buildExtLibraryRecord(Record);
  EXPECT_EQ(Bytes, handRecord("Holiday", "20030804090507000", "KEY-1"));
  // The fixed columns: the ':' after each field and the filler from 412.
  EXPECT_EQ(Bytes.substr(259, 2), " :");
  EXPECT_EQ(Bytes[278], ':');
  EXPECT_EQ(Bytes[411], ':');
  // The last ':' is at 411, so 1024 - 412 = 612 bytes of filler remain.
  EXPECT_EQ(Bytes.substr(412), std::string(612, '#'));
}

TEST(ExtLibraryFile, ReadsBackWhatItWrites) {
  // Name and key fill their fields completely, so no padding marks where they end and only the
  // stored lengths do.
  ExtLibraryRecord Written{std::string(256, 'n'), date(1999, 12, 31, 23, 59, 58), std::string(128, 'k')};
  ExtLibraryRecord Read;
  ASSERT_EQ(parseExtLibraryRecord(buildExtLibraryRecord(Written), Read), 0u);
  EXPECT_EQ(Read.Name, Written.Name);
  EXPECT_EQ(Read.Keycode, Written.Keycode);
  EXPECT_EQ(Read.InitializedDate.Year, 1999);
  EXPECT_EQ(Read.InitializedDate.Second, 58);

  KavoVersionInfo Version{};
  ASSERT_EQ(parseExtLibraryHeader(handHeader(), Version), 0u);
  EXPECT_EQ(Version.Major, 2u);
  EXPECT_EQ(Version.Minor, 0u);
  EXPECT_EQ(Version.Build, 0u);
  // The file holds "990913" with a two-digit year; the reader puts the century in front.
  EXPECT_STREQ(Version.Date, "19990913");
}

// Each row damages one part of a good record. The lengths 257 and 129 are one more than their
// fields hold, and the cut at 411 removes just the closing ':' of the key. A bad date is no reason
// to refuse the record.
TEST(ExtLibraryFile, DamagedMediaAreRefusedWithinTheirBytes) {
  const std::string Good = handRecord("Holiday", "20030804090507000", "KEY");
  struct Case {
    const char *What;
    std::string Record;
    DWORD Result;
  } Cases[] = {
      {"name length past its field", "257:" + Good.substr(4), KAVO_E_EXT_LIBRARY_DAMAGED},
      {"name length not digits", "x07:" + Good.substr(4), KAVO_E_EXT_LIBRARY_DAMAGED},
      {"key length past its field", Good.substr(0, 279) + "129" + Good.substr(282), KAVO_E_EXT_LIBRARY_DAMAGED},
      {"record cut short", Good.substr(0, 411), KAVO_E_EXT_LIBRARY_DAMAGED},
      {"date not digits", handRecord("Holiday", "2003080409050700x", "KEY"), 0},
  };
  for (const Case &C : Cases) {
    ExtLibraryRecord Read;
    EXPECT_EQ(parseExtLibraryRecord(C.Record, Read), C.Result) << C.What;
  }
  ExtLibraryRecord Read;
  // Parsed once more because the loop checks only the result, not what becomes of the date.
  ASSERT_EQ(parseExtLibraryRecord(handRecord("Holiday", "2003080409050700x", "KEY"), Read), 0u);
  EXPECT_EQ(Read.InitializedDate.Year, 0) << "a damaged date reads as none";

  KavoVersionInfo Version;
  std::string NoVersion = handHeader();
  // The replacement is also 11 characters long, so the block keeps its size and only the key can
  // no longer be found.
  NoVersion.replace(NoVersion.find("FileVersion"), 11, "FileVersino");
  EXPECT_EQ(parseExtLibraryHeader(NoVersion, Version), KAVO_E_EXT_LIBRARY_DAMAGED);
  std::string BadDate = handHeader();
  // Only the first digit of the date changes, giving "x90913". The key is still found, so the
  // error is about the version and not the library.
  BadDate.replace(BadDate.find("990913"), 1, "x");
  EXPECT_EQ(parseExtLibraryHeader(BadDate, Version), KAVO_E_BAD_VERSION);
  // A version text that runs to the end of what was read, without its CR.
  EXPECT_EQ(parseExtLibraryHeader("FileVersion: 02.00.00.990913", Version), KAVO_E_BAD_VERSION);
}

TEST(ExtLibraryFile, KeycodeIsStampPathAndRandomFill) {
  KavoDateParts Now = date(2003, 8, 4, 9, 5, 7);
  std::string Key = makeExtKeycode(Now, "E:\\QvxXLib.sdb", 1);
  ASSERT_EQ(Key.size(), 128u);
  // Eight date digits, '-', six time digits and '-' make 16 characters; the 14 of the path and
  // another '-' bring it to 31. The random fill takes the other 97.
  EXPECT_EQ(Key.substr(0, 31), "20030804-090507-E-\\QvxXLib.sdb-") << "':' becomes '-'";
  for (char C : Key.substr(31))
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(C))) << C;
  // Time and path are the same in both calls, so the difference comes from the last argument
  // alone.
  EXPECT_NE(Key, makeExtKeycode(Now, "E:\\QvxXLib.sdb", 2)) << "two media initialised at once differ";
  std::string Long(200, 'p');
  // After the 16 characters of the stamp there is room for 112 of the path, so a long path leaves
  // no random fill at all.
  EXPECT_EQ(makeExtKeycode(Now, Long, 1).substr(16), Long.substr(0, 112)) << "cut to 128";
}
