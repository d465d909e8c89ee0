// Suite paths: full path names, case-insensitive matching against the host,
// host paths back to suite paths, and the current directory.
#include "platform/kernel/internal/drives.h"
#include "platform/kernel/internal/paths.h"
#include "platform/kernel/kernel.h"
#include "support/k2_files.h"
#include "support/temp_root.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace tavisk::kernel;
using namespace tavisk::kernel::test;

namespace {

class PathsTest : public ::testing::Test {
protected:
  void SetUp() override {
    CDrive = Root.path() + "/drives/C";
    // The file has to be written before the directory is set, because C:\Work must exist by then.
    writeHostFile(CDrive + "/Work/Data/Movie.MPG", "mpeg");
    ASSERT_TRUE(SetCurrentDirectory("C:\\Work"));
  }
  TempRoot Root;
  std::string CDrive;
};

struct FullPathCase {
  const char *In;
  const char *Out;
  const char *FilePart; // null: no file part
};

// Relative results rest on the current directory C:\Work from SetUp. Names such as a and x do not
// exist there, so the paths are worked out from the text alone. Going up stops at the drive's
// root: three steps up from C:\Work still give C:\.
const FullPathCase FullPathCases[] = {
    {"C:\\a\\b", "C:\\a\\b", "b"},
    {"c:/a//b/", "C:\\a\\b\\", nullptr},
    {"a\\..\\b.txt", "C:\\Work\\b.txt", "b.txt"},
    {".\\x\\.\\y", "C:\\Work\\x\\y", "y"},
    {"\\top", "C:\\top", "top"},
    {"C:..\\..\\..", "C:\\", nullptr},
    {"C:sub", "C:\\Work\\sub", "sub"},      // drive-relative on the current drive
    {"D:sub", "D:\\sub", "sub"},            // another drive: from its root
    {"name. . ", "C:\\Work\\name", "name"}, // trailing dots and blanks go
    {"\\\\?\\C:\\long", "C:\\long", "long"},
    {"C:\\a\\.\\b\\..\\c", "C:\\a\\c", "c"},
    {"C:", "C:\\Work", "Work"},
};

TEST_F(PathsTest, FullPathNamesResolveDotsSlashesAndTheCurrentDirectory) {
  for (const FullPathCase &C : FullPathCases) {
    SCOPED_TRACE(C.In);
    char Buffer[MAX_PATH];
    // Starts as a non-null value, so that a null afterwards must have been written by the call.
    LPSTR FilePart = reinterpret_cast<LPSTR>(1);
    DWORD N = GetFullPathName(C.In, sizeof Buffer, Buffer, &FilePart);
    EXPECT_STREQ(Buffer, C.Out);
    // On success the count leaves out the NUL.
    EXPECT_EQ(N, std::strlen(C.Out));
    if (C.FilePart) {
      EXPECT_STREQ(FilePart, C.FilePart);
    } else {
      EXPECT_EQ(FilePart, nullptr);
    }
  }
}

TEST_F(PathsTest, BuffersTooSmallGetTheSizeWithTheTerminator) {
  char Small[4] = "xyz";
  // The path has 9 characters, so 10 is asked for. A result larger than the buffer therefore means
  // that nothing usable was written, and it is the size to allocate.
  EXPECT_EQ(GetFullPathName("C:\\abcdef", sizeof Small, Small, nullptr), 10u);
  EXPECT_STREQ(Small, "xyz"); // untouched
  EXPECT_EQ(GetCurrentDirectory(sizeof Small, Small), 8u);
  char Short[7];
  EXPECT_EQ(GetCurrentDirectory(sizeof Short, Short), 8u); // "C:\Work" needs 8 with its NUL
  char Exact[8];
  EXPECT_EQ(GetCurrentDirectory(sizeof Exact, Exact), 7u);
  EXPECT_STREQ(Exact, "C:\\Work");
}

TEST_F(PathsTest, ExistingNamesMatchWithoutRegardToCaseAndNewNamesKeepTheirSpelling) {
  // Each part that exists takes the host's spelling, whatever the caller wrote.
  EXPECT_EQ(hostPathFromSuitePath("c:\\WORK\\data\\movie.mpg").value(), CDrive + "/Work/Data/Movie.MPG");
  // Only Data exists, so it gets the host's spelling, while NEW and File.Txt stay as given. The
  // path is relative and starts from C:\Work.
  EXPECT_EQ(hostPathFromSuitePath("data\\NEW\\File.Txt").value(), CDrive + "/Work/Data/NEW/File.Txt");
  EXPECT_NE(GetFileAttributes("C:\\work\\DATA\\MOVIE.mpg"), INVALID_FILE_ATTRIBUTES);
  // An exact spelling wins over another case of the same name.
  writeHostFile(CDrive + "/Work/Data/movie.mpg", "other");
  // Both spellings now exist, so a search that ignores case could return either; asking for each
  // in turn shows that the exact one is taken.
  EXPECT_EQ(hostPathFromSuitePath("C:\\Work\\Data\\movie.mpg").value(), CDrive + "/Work/Data/movie.mpg");
  EXPECT_EQ(hostPathFromSuitePath("C:\\Work\\Data\\Movie.MPG").value(), CDrive + "/Work/Data/Movie.MPG");
}

TEST_F(PathsTest, MissingNamesReportFileOrPathNotFound) {
  // The error depends on where the lookup stops: a missing last part is a missing file, while a
  // missing folder or drive before it is a missing path.
  struct Case {
    const char *Path;
    DWORD Error;
  } Cases[] = {
      {"C:\\Work\\Data\\nothing.txt", ERROR_FILE_NOT_FOUND},
      {"C:\\Work\\Nowhere\\nothing.txt", ERROR_PATH_NOT_FOUND},
      {"C:\\Work\\Data\\Movie.MPG\\below", ERROR_PATH_NOT_FOUND}, // a file where a folder should be
      {"Q:\\anything", ERROR_PATH_NOT_FOUND},                      // no such drive
      {"C:\\Work\\bad|name", ERROR_INVALID_NAME},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Path);
    // Clears the code left by the previous case, since neighbouring cases expect the same error.
    SetLastError(0);
    EXPECT_EQ(GetFileAttributes(C.Path), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), C.Error);
  }
}

TEST_F(PathsTest, HostPathsMapBackThroughTheDriveWithTheLongestFolder) {
  EXPECT_EQ(suitePathFromHostPath(CDrive + "/Work/Data/Movie.MPG"), "C:\\Work\\Data\\Movie.MPG");
  EXPECT_EQ(suitePathFromHostPath(CDrive), "C:\\");
  // This path lies outside the folder of C, so it falls to Z:, which covers the whole host.
  EXPECT_EQ(suitePathFromHostPath("/etc/hosts"), "Z:\\etc\\hosts");
  // The dots are resolved before a drive is matched; the path comes down to the Work folder of C.
  EXPECT_EQ(suitePathFromHostPath(CDrive + "/../C/./Work"), "C:\\Work");
  DriveDefinition D;
  D.Letter = 'D';
  D.HostFolder = CDrive + "/Work";
  ASSERT_EQ(defineDrive(D), ERROR_SUCCESS);
  // The folders of both C and D contain this path. D's is longer by /Work, so the result is
  // D:\Data and not C:\Work\Data.
  EXPECT_EQ(suitePathFromHostPath(CDrive + "/Work/Data"), "D:\\Data");
  EXPECT_EQ(suitePathFromHostPath(CDrive + "/Workshop"), "C:\\Workshop"); // a prefix of a name is no match
}

TEST_F(PathsTest, CurrentDirectoryMovesAndRefusesWhatIsNoFolder) {
  ASSERT_TRUE(SetCurrentDirectory("data"));
  char Buffer[MAX_PATH];
  GetCurrentDirectory(sizeof Buffer, Buffer);
  EXPECT_STREQ(Buffer, "C:\\Work\\data"); // the caller's spelling
  // The relative name is found although the current directory says data and the host folder is
  // Data.
  EXPECT_EQ(readSuiteFile("movie.mpg"), "mpeg");
  ASSERT_TRUE(SetCurrentDirectory(".."));
  GetCurrentDirectory(sizeof Buffer, Buffer);
  EXPECT_STREQ(Buffer, "C:\\Work");

  // Something that exists but is a file gives ERROR_DIRECTORY, unlike the two missing names below.
  EXPECT_FALSE(SetCurrentDirectory("Data\\Movie.MPG"));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_FALSE(SetCurrentDirectory("Missing"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(SetCurrentDirectory("Missing\\Deeper"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(PathsTest, TempPathIsAFolderOnCAndTempFileNamesAreNew) {
  char Temp[MAX_PATH];
  DWORD N = GetTempPath(sizeof Temp, Temp);
  EXPECT_STREQ(Temp, "C:\\Temp\\");
  // The closing backslash is counted and the NUL is not: two for the drive, one backslash, four
  // letters, one backslash.
  EXPECT_EQ(N, 8u);
  EXPECT_EQ(GetFileAttributes(Temp) & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));

  char First[MAX_PATH], Second[MAX_PATH];
  // Number zero asks for an unused name and creates the file, so the second call has to find a
  // different one.
  UINT A = GetTempFileName(Temp, "tvsk", 0, First);
  UINT B = GetTempFileName(Temp, "tvsk", 0, Second);
  ASSERT_NE(A, 0u);
  ASSERT_NE(B, 0u);
  EXPECT_STRNE(First, Second);
  // Eleven characters are the 8 of the folder and 3 of the prefix: only the first three letters of
  // "tvsk" are used.
  EXPECT_EQ(std::strncmp(First, "C:\\Temp\\tvs", 11), 0);
  EXPECT_NE(GetFileAttributes(First), INVALID_FILE_ATTRIBUTES); // made, empty
  // With a number given, only the name is made.
  EXPECT_EQ(GetTempFileName("C:\\Temp", "ab", 0x1F, First), 0x1Fu);
  // The given number appears in hexadecimal, and the backslash missing after the folder is added.
  EXPECT_STREQ(First, "C:\\Temp\\ab1F.TMP");
  EXPECT_EQ(GetFileAttributes(First), INVALID_FILE_ATTRIBUTES);
}

} // namespace
