// The external tape file: the bytes written checked at the offsets of its
// layout, a written file read back, and damaged or foreign files refused
// with their result codes.
#include "roamview/store/tape_file.h"

#include "roamview/store/tests/store_files.h"

#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

namespace roamview {
namespace {

using testing::exists;
using testing::getFile;
using testing::putFile;

// Writes capsules with WriteTapeFile and checks the raw bytes at literal offsets, then reads files
// back and compares the fields. The offsets are spelled out here and not taken from the code under
// test, so a shifted field cannot go unnoticed. Damaged files start as a good one from
// FormatTapeFile and have a few bytes replaced, which leaves one fault for each expected result
// code.
class TapeFileTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(CreateDirectory("C:\\Caps", nullptr)); }

  // Every field not set here keeps the default of a new record, including Status 3 and NotPlayed
  // 1, which the writer replaces with 0.
  static TapeFileInfo capsule() {
    TapeFileInfo C;
    C.TapeID = 12;
    C.TapeName = "Evening news";
    C.Caption = "Ch 5 News";
    C.RecDate = KavoDateParts{2003, 4, 5, 21, 30, 15, 0};
    C.Length = 1800000;
    C.Quality = 7;
    C.Channel = 5;
    C.Memo = "memo";
    return C;
  }

  tavisk::kernel::test::TempRoot Root{"roamview-tape"};
  const std::string Path = "C:\\Caps\\TAPE0012.SDB";
};

TEST_F(TapeFileTest, WrittenFileHasTheFixedLayout) {
  TapeFileInfo C = capsule();
  // One byte short of the memo field, so the last blank of padding shows at 5,124, just before the
  // ':' at 5,125.
  C.Memo = std::string(4095, 'm');
  ASSERT_EQ(WriteTapeFile(C, 123456789, 4321, Path), 0);
  std::string F = getFile(Path);
  ASSERT_EQ(F.size(), 8192u);

  // The header block: the column line ends the block at 2,048.
  EXPECT_EQ(F.rfind("#\r\n# TapeID:(sizeof)CreatorName:", 2048), 1778u - 3);
  EXPECT_EQ(F.substr(2046, 2), "\r\n");
  EXPECT_EQ(F.find("FileVersion: 02.00.00.990913\r\n"), 135u);

  // Dropping the header makes the offsets below the same as those of the record block.
  const std::string R = F.substr(2048);
  // 1,022 is missing on purpose: the repeated tape ID is followed by CR LF and not by a ':'.
  for (int Colon : {4, 7, 72, 74, 78, 89, 107, 125, 143, 155, 167, 177, 179, 182, 187, 444, 449, 451, 453, 464, 475,
                    484, 486, 490, 747, 752, 757, 775, 778, 795, 1028, 5125})
    EXPECT_EQ(R[Colon], ':') << "offset " << Colon;
  // The modified date at 126 is left out because it comes from the clock; its form is checked
  // after the table.
  struct Expect {
    size_t Offset;
    std::string Text;
  } const Fields[] = {
      {0, "0012"},
      {5, "08"},
      {8, "tvserver" + std::string(56, ' ')},
      {73, "0"},
      {75, "000"},
      {79, "0000000000"},
      {90, "20030405213015000"},
      {108, std::string(17, '0')},
      {144, "00123456789"},
      {156, "00000004321"},
      {168, "001800000"},
      {178, "0"},
      {180, "07"},
      {183, "0009"},
      {188, "Ch 5 News" + std::string(247, ' ')},
      {445, "0005"},
      {450, "0"},
      {452, "0"},
      {454, "0000000000"},
      {465, "0000000000"},
      {476, "-0000001"},
      {485, "0"},
      {487, "012"},
      {491, "Evening news" + std::string(244, ' ')},
      {748, "0000"},
      {753, "0000"},
      {758, std::string(17, '0')},
      {776, "00"},
      {779, std::string(16, ' ')},
      {796, std::string(1018 - 796, '#')},
      {1018, "0012\r\n"},
      {1024, "4095"},
      {1029, std::string(4095, 'm') + " "},
      {5126, std::string(6142 - 5126, '#') + "\r\n"},
  };
  // Compares as many bytes as the expected text has, so padding and fill are checked where the
  // text spells them out.
  for (const Expect &E : Fields)
    EXPECT_EQ(R.substr(E.Offset, E.Text.size()), E.Text) << "offset " << E.Offset;
  // The time of writing, as fourteen digits and "000".
  EXPECT_EQ(R.substr(140, 3), "000");
  EXPECT_EQ(R.substr(126, 14).find_first_not_of("0123456789"), std::string::npos);
  // After a successful write the temporary file has been renamed away.
  EXPECT_FALSE(exists(Path + ".new"));
}

TEST_F(TapeFileTest, ReadingBackGivesTheFieldsWritten) {
  TapeFileInfo C = capsule();
  C.Caption = std::string(300, 'c'); // longer than its field: cut to 256
  // 5,000,000,000 needs more than 32 bits but has ten digits, so it fits the 11-wide field and
  // must come back whole.
  ASSERT_EQ(WriteTapeFile(C, 5000000000LL, 777, Path), 0);
  std::unique_ptr<TapeFileInfo> Info;
  ASSERT_EQ(ReadTapeFile(Path, Info), 0);
  ASSERT_TRUE(Info);
  EXPECT_EQ(Info->TapeID, 12u);
  EXPECT_EQ(Info->TapeName, "Evening news");
  EXPECT_EQ(Info->CreatorName, "tvserver");
  EXPECT_EQ(Info->Caption, std::string(256, 'c'));
  EXPECT_EQ(Info->Memo, "memo");
  EXPECT_EQ(Info->MovieSize, 5000000000LL);
  EXPECT_EQ(Info->IndexSize, 777);
  EXPECT_EQ(Info->Length, 1800000u);
  EXPECT_EQ(Info->Quality, 7u);
  EXPECT_EQ(Info->Channel, 5);
  // Stored as "-0000001" and read back through -1.
  EXPECT_EQ(Info->Markvis, 0xFFFFFFFFu);
  // The capsule held 3 and the file gives 0: the writer stores a fixed value here, as it does for
  // NotPlayed.
  EXPECT_EQ(Info->Status, 0u);
  EXPECT_EQ(Info->NotPlayed, 0u);
  EXPECT_EQ(Info->RecDate.Year, 2003);
  EXPECT_EQ(Info->RecDate.Month, 4);
  EXPECT_EQ(Info->RecDate.Second, 15);
  EXPECT_EQ(Info->FileVersion.Major, 2u);
  // The file holds the six digits "990913"; the century is added in reading.
  EXPECT_EQ(Info->FileVersion.Date, "19990913");
}

TEST_F(TapeFileTest, TextsAreCutAtWholeCharacters) {
  TapeFileInfo C = capsule();
  C.TapeName = std::string(255, 'a') + "\xE3\x83\x86"; // a three-byte character across the end
  ASSERT_EQ(WriteTapeFile(C, 0, 0, Path), 0);
  std::unique_ptr<TapeFileInfo> Info;
  ASSERT_EQ(ReadTapeFile(Path, Info), 0);
  EXPECT_EQ(Info->TapeName, std::string(255, 'a'));
}

TEST_F(TapeFileTest, RewritingALongerFileLeavesExactlyOneTapeFile) {
  // 20,000 bytes are there first, so writing over them in place would leave a tail beyond 8,192.
  ASSERT_TRUE(putFile(Path, std::string(20000, 'x')));
  ASSERT_EQ(WriteTapeFile(capsule(), 0, 0, Path), 0);
  EXPECT_EQ(getFile(Path).size(), 8192u);
}

TEST_F(TapeFileTest, AFolderThatIsMissingGivesCannotOpenAndLeavesNothing) {
  // The temporary file goes into the same missing folder, so the first open already fails and
  // nothing is made.
  EXPECT_EQ(WriteTapeFile(capsule(), 0, 0, "C:\\Missing\\T.SDB"), 7021);
  EXPECT_FALSE(exists("C:\\Missing\\T.SDB.new"));
}

// A good file to damage: the one WriteTapeFile makes.
std::string goodFile() { return FormatTapeFile(TapeFileInfo{}, 0, 0, KavoDateParts{}); }

std::string withVersion(const std::string &Line) {
  std::string F = goodFile();
  size_t At = F.find("FileVersion: 02.00.00.990913\r\n");
  // Replaces exactly as many bytes as Line has, so the file keeps its length and all later offsets
  // hold.
  F.replace(At, Line.size(), Line);
  return F;
}

TEST_F(TapeFileTest, DamagedFilesAreRefusedWithTheirCodes) {
  std::string NoVersion = goodFile();
  // 13 is the length of "FileVersion: ", and the fill of equal length keeps everything after it in
  // place.
  NoVersion.replace(NoVersion.find("FileVersion: "), 13, std::string(13, '#'));
  std::string NoCR = goodFile();
  // The version's date runs into the '#' fill and never meets a CR before
  // the column line; the '9' is kept so only the CR is wrong.
  NoCR.replace(NoCR.find("990913\r\n"), 8, "990913##");
  // The header-only and the cut file carry a good version, so they get past that check and fail on
  // the record's size, the second by a single byte. In the 1900s case the date starts with '1',
  // which stands for no century.
  struct Case {
    const char *Name;
    std::string Bytes;
    int Result;
  } const Cases[] = {
      {"empty", "", 7024},
      {"header only", goodFile().substr(0, 2048), 7024},
      {"cut in the record", goodFile().substr(0, 8191), 7024},
      {"no version", NoVersion, 13023},
      {"date from the 1900s before 1990", withVersion("FileVersion: 02.00.00.190913\r\n"), 11007},
      {"missing dot", withVersion("FileVersion: 02.00-00.990913\r\n"), 11007},
      {"letters in the date", withVersion("FileVersion: 02.00.00.99O913\r\n"), 11007},
      {"no CR after the date", NoCR, 11007},
  };
  for (const Case &C : Cases) {
    ASSERT_TRUE(putFile(Path, C.Bytes));
    std::unique_ptr<TapeFileInfo> Info;
    EXPECT_EQ(ReadTapeFile(Path, Info), C.Result) << C.Name;
    // A record from a failed read must not reach the caller, whatever the code.
    EXPECT_FALSE(Info) << C.Name;
  }
  std::unique_ptr<TapeFileInfo> Info;
  EXPECT_EQ(ReadTapeFile("C:\\Caps\\NONE.SDB", Info), 7021);
}

TEST_F(TapeFileTest, LaterVersionsAndOversizedLengthsAreRead) {
  std::string F = withVersion("FileVersion: 03.00.00.020222\r\n");
  // 2,048 is the header block, and the rest is the field's offset in the record block.
  F.replace(2048 + 183, 4, "9999");       // caption length beyond its field
  F.replace(2048 + 1024, 4, "-012");      // a negative memo length
  F.replace(2048 + 5, 2, "99");           // creator length beyond its field
  ASSERT_TRUE(putFile(Path, F));
  std::unique_ptr<TapeFileInfo> Info;
  ASSERT_EQ(ReadTapeFile(Path, Info), 0);
  EXPECT_EQ(Info->FileVersion.Major, 3u);
  EXPECT_EQ(Info->FileVersion.Build, 0u);
  EXPECT_EQ(Info->FileVersion.Date, "20020222");
  // 9999 is held to the width of 256. The caption of the default record is empty, so these are the
  // blanks of its padding.
  EXPECT_EQ(Info->Caption.size(), 256u);
  EXPECT_EQ(Info->CreatorName.size(), 64u);
  // -12 is raised to 0, so the memo comes back empty.
  EXPECT_EQ(Info->Memo, "");
}

TEST(QualityFamilyTest, CodesFallIntoTheirFamilies) {
  // The index is the quality code. The last two entries, 17 and 18, lie beyond the highest code
  // with a family.
  const int Families[] = {0, 1, 2, 3, 0, 1, 1, 2, 2, 0, 2, 1, 1, 0, 1, 1, 1, 3, 3};
  for (uint32_t Code = 0; Code < std::size(Families); ++Code) {
    TapeFileInfo I;
    I.Quality = Code;
    EXPECT_EQ(QualityFamily(I), Families[Code]) << "quality " << Code;
  }
  TapeFileInfo Odd;
  // The largest code shows that the default applies to everything above the table, not just to the
  // next few codes.
  Odd.Quality = 0xFFFFFFFFu;
  EXPECT_EQ(QualityFamily(Odd), 3);
}

} // namespace
} // namespace roamview
