// The segmented movie file: a new set split at 4,294,967,295 bytes (the
// first segment made large and sparse, so no test writes gigabytes), reads
// that run across segments and past the end, listing and deleting.
#include "roamview/store/segmented_file.h"

#include "roamview/store/tests/store_files.h"

#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

namespace roamview {
namespace {

using testing::exists;
using testing::getFile;
using testing::putFile;

// Drives one segmented file through creating, writing, reading, listing and deleting in a
// temporary root. Each test opens a set with params, which ties the access mode to the
// disposition, and then checks the segment files from outside through extend, sizeOf and the store
// helpers. Large segments are made by moving the end of a file, so the limits are reached without
// writing the data.
class SegmentedFileTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(CreateDirectory("C:\\Mov", nullptr)); }

  static SegmentOpenParams params(DWORD Disposition, uint64_t Expected, const std::string &Base = "C:\\Mov\\B") {
    SegmentOpenParams P;
    P.BasePath = Base;
    P.CreationDisposition = Disposition;
    // A new set needs write access for the tests to fill it; an existing one is opened for reading
    // only.
    P.DesiredAccess = Disposition == CREATE_NEW ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    P.ShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;
    P.ExpectedSize = Expected;
    return P;
  }

  // Makes a file this long without writing its bytes.
  static void extend(const std::string &Path, uint64_t Size) {
    HANDLE F = CreateFile(Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(F, INVALID_HANDLE_VALUE);
    LARGE_INTEGER At{};
    At.QuadPart = static_cast<LONGLONG>(Size);
    // SetEndOfFile cuts or extends at the current position, so the seek has to come first.
    EXPECT_TRUE(SetFilePointerEx(F, At, nullptr, FILE_BEGIN));
    EXPECT_TRUE(SetEndOfFile(F));
    CloseHandle(F);
  }

  static uint64_t sizeOf(const std::string &Path) {
    // A file that cannot be queried reports 0, the same as an empty one.
    WIN32_FILE_ATTRIBUTE_DATA Data{};
    if (!GetFileAttributesEx(Path.c_str(), GetFileExInfoStandard, &Data))
      return 0;
    return (static_cast<uint64_t>(Data.nFileSizeHigh) << 32) | Data.nFileSizeLow;
  }

  tavisk::kernel::test::TempRoot Root{"roamview-seg"};
  CSegmentedFile File;
};

TEST_F(SegmentedFileTest, FiveGigabytesSplitAtTheSegmentRoom) {
  // 5,000,000,000 is more than one segment of 4,294,967,295 and less than two, so two files are
  // made at once.
  ASSERT_EQ(File.Open(params(CREATE_NEW, 5000000000ull)), 1);
  EXPECT_EQ(File.segmentCount(), 2u);
  ASSERT_TRUE(exists("C:\\Mov\\B.MPG"));
  ASSERT_TRUE(exists("C:\\Mov\\B-001.SMG"));
  // All but the last 1,000 bytes of the first segment are already there.
  extend("C:\\Mov\\B.MPG", SegmentRoom - 1000);
  std::string Data(5000, '\0');
  for (size_t I = 0; I < Data.size(); ++I)
    Data[I] = static_cast<char>('a' + I % 26);
  // The file grew through another handle after the open, so the write has to go by the segment's
  // real end. 1,000 bytes fill the first segment and the other 4,000 go to the second.
  ASSERT_EQ(File.Write(Data.data(), static_cast<DWORD>(Data.size())), 1);
  File.Close();
  EXPECT_EQ(sizeOf("C:\\Mov\\B.MPG"), SegmentRoom);
  EXPECT_EQ(getFile("C:\\Mov\\B-001.SMG"), Data.substr(1000));
}

TEST_F(SegmentedFileTest, AWriteIntoAFullSegmentGoesWhollyToTheNext) {
  // One byte over the room is the smallest expected size that gives a second segment.
  ASSERT_EQ(File.Open(params(CREATE_NEW, SegmentRoom + 1)), 1);
  extend("C:\\Mov\\B.MPG", SegmentRoom);
  ASSERT_EQ(File.Write("0123456789", 10), 1);
  EXPECT_EQ(sizeOf("C:\\Mov\\B.MPG"), SegmentRoom);
  EXPECT_EQ(getFile("C:\\Mov\\B-001.SMG"), "0123456789");
  // No room left anywhere: refused.
  extend("C:\\Mov\\B-001.SMG", SegmentRoom - 4);
  // Four bytes are left in the last segment and ten are offered. The set does not grow by itself
  // beyond the segments it was opened with.
  EXPECT_EQ(File.Write("0123456789", 10), 0);
}

TEST_F(SegmentedFileTest, NewSetOfNoExpectedSizeIsOneFile) {
  ASSERT_EQ(File.Open(params(CREATE_NEW, 0)), 1);
  EXPECT_EQ(File.segmentCount(), 1u);
  EXPECT_FALSE(exists("C:\\Mov\\B-001.SMG"));
  // Creating over existing files fails and leaves nothing open.
  CSegmentedFile Again;
  EXPECT_EQ(Again.Open(params(CREATE_NEW, 0)), 0);
  EXPECT_EQ(Again.segmentCount(), 0u);
}

TEST_F(SegmentedFileTest, ReadsRunAcrossSegmentsAndStopShortAtTheEnd) {
  ASSERT_TRUE(putFile("C:\\Mov\\B.MPG", "0123456789"));
  ASSERT_TRUE(putFile("C:\\Mov\\B-001.SMG", "abcdefghij"));
  ASSERT_TRUE(putFile("C:\\Mov\\B-002.SMG", "KLMNO"));
  // The expected size decides how many segments are opened: as many as it takes for their sizes to
  // reach it. The first file's 10 bytes satisfy 10, while 11 already needs the second; 0 opens
  // just the first.
  struct Case {
    uint64_t Expected;
    size_t Segments;
    std::string All;
  } const Cases[] = {
      {0, 1, "0123456789"},
      {10, 1, "0123456789"},
      {11, 2, "0123456789abcdefghij"},
      {20, 2, "0123456789abcdefghij"},
      {21, 3, "0123456789abcdefghijKLMNO"},
  };
  for (const Case &C : Cases) {
    CSegmentedFile F;
    ASSERT_EQ(F.Open(params(OPEN_EXISTING, C.Expected)), 1) << C.Expected;
    EXPECT_EQ(F.segmentCount(), C.Segments) << C.Expected;
    std::string Got;
    // Seven does not divide ten, so reads cross the segment borders: the second one returns
    // "789abcd" from two files.
    char Buffer[7];
    DWORD Count = 0;
    while (F.Read(Buffer, sizeof Buffer, Count) == 1 && Count > 0) {
      Got.append(Buffer, Count);
      if (Count < sizeof Buffer)
        break; // the end of the last segment: a short count
    }
    EXPECT_EQ(Got, C.All) << C.Expected;
    // Reading at the end is a success with a count of 0, not a failure.
    EXPECT_EQ(F.Read(Buffer, sizeof Buffer, Count), 1);
    EXPECT_EQ(Count, 0u);
    F.Close();
  }
  // More expected than the files hold: the missing segment fails the open.
  EXPECT_EQ(File.Open(params(OPEN_EXISTING, 26)), 0);
  // The three files hold 25 bytes, so 26 asks for a fourth that does not exist. The segments
  // opened on the way must be released again.
  EXPECT_EQ(File.segmentCount(), 0u);
  DWORD Count = 99;
  char Byte;
  // With nothing open, reading and writing both give 0, which tells this state apart from the end
  // of the data.
  EXPECT_EQ(File.Read(&Byte, 1, Count), 0);
  EXPECT_EQ(File.Write("x", 1), 0);
}

TEST_F(SegmentedFileTest, NamesAreListedInOrderAndStartAgain) {
  // Two full segments and one byte more make three files, so the listing has a middle name to step
  // through.
  ASSERT_EQ(File.Open(params(CREATE_NEW, 2 * SegmentRoom + 1)), 1);
  EXPECT_EQ(File.FirstName(), "C:\\Mov\\B.MPG");
  EXPECT_EQ(File.NextName(), "C:\\Mov\\B-001.SMG");
  EXPECT_EQ(File.NextName(), "C:\\Mov\\B-002.SMG");
  EXPECT_EQ(File.NextName(), "");
  // FirstName starts the walk again even after NextName has run out.
  EXPECT_EQ(File.FirstName(), "C:\\Mov\\B.MPG");
}

TEST_F(SegmentedFileTest, DeleteAllDeletesOnlyItsOwnSet) {
  ASSERT_EQ(File.Open(params(CREATE_NEW, SegmentRoom + 1)), 1);
  EXPECT_EQ(File.DeleteAll("C:\\Mov\\Other"), 0);
  // "B2" begins with the set's own base path, so a comparison of prefixes alone would wrongly
  // delete the set here.
  EXPECT_EQ(File.DeleteAll("C:\\Mov\\B2"), 0);
  EXPECT_TRUE(exists("C:\\Mov\\B.MPG"));
  EXPECT_TRUE(exists("C:\\Mov\\B-001.SMG"));
  // The base path matches without regard to case, as file names do.
  EXPECT_EQ(File.DeleteAll("c:\\mov\\b"), 1);
  EXPECT_FALSE(exists("C:\\Mov\\B.MPG"));
  EXPECT_FALSE(exists("C:\\Mov\\B-001.SMG"));
  // Closing still succeeds after the files are gone, and it clears the base path.
  EXPECT_EQ(File.Close(), 1);
  EXPECT_EQ(File.basePath(), "");
}

} // namespace
} // namespace roamview
