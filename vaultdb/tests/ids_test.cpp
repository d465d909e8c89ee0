// The ID spaces: which removable drive owns a tape or cabinet ID.
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Local tapes are 1 to 8000 and give no letter. Each drive owns 1000 tapes that start one past its
// cabinet ID, so the letter follows from (ID - 33001) / 1000: 34000 gives 0 for A and 34001 gives
// 1 for B.
TEST(TapeIds, DriveLettersOfTheIdSpaces) {
  struct Case {
    DWORD TapeID;
    DWORD Result;
    char Letter;
  } Cases[] = {
      {1, 0, 0},      {8000, 0, 0},     {8001, 1008, 0},   {0, 1008, 0},      {32999, 1008, 0},
      {33000, 0, 'A'}, // the first cabinet ID itself counts as drive A
      {33001, 0, 'A'}, {33500, 0, 'A'}, {34000, 0, 'A'},   // the last tape of A is B's cabinet ID
      {34001, 0, 'B'}, {35000, 0, 'B'}, {58999, 0, 'Z'},   {59000, 0, 'Z'},   {59001, 1008, 0},
  };
  for (const Case &C : Cases) {
    char Letter = '?';
    EXPECT_EQ(KavoTapeIDToDriveName(C.TapeID, &Letter), C.Result) << C.TapeID;
    // The letter is compared only on success, so the test sets no rule for what a refused ID
    // leaves in it.
    if (C.Result == 0) {
      EXPECT_EQ(Letter, C.Letter) << C.TapeID;
    }
  }
}

// Local cabinets are 1 to 3200, and the drives' are 33000 plus a multiple of 1000, up to 58000 for
// Z. The same number reads differently as a tape: 34000 is cabinet B here but the last tape of A,
// and 59000 is a tape of Z but no cabinet.
TEST(TapelibIds, OnlyDriveBlockStartsAreCabinets) {
  struct Case {
    DWORD TapelibID;
    DWORD Result;
    char Letter;
  } Cases[] = {
      {1, 0, 0},          {3200, 0, 0},     {3201, 3006, 0}, {0, 3006, 0},     {33000, 0, 'A'},
      {34000, 0, 'B'},    {58000, 0, 'Z'},  {59000, 3006, 0}, {33001, 3006, 0}, {35999, 3006, 0},
  };
  for (const Case &C : Cases) {
    char Letter = '?';
    EXPECT_EQ(KavoTapelibIDToDriveName(C.TapelibID, &Letter), C.Result) << C.TapelibID;
    if (C.Result == 0) {
      EXPECT_EQ(Letter, C.Letter) << C.TapelibID;
    }
  }
}

TEST(TapeIds, ExternalTapeFilePaths) {
  char Path[MAX_PATH];
  // The file is named by the tape's number within its drive, in four digits: 34000 - 33000 gives
  // 1000 on A, and 35007 - 35000 gives 0007 on C.
  ASSERT_EQ(KavoTapeIDToSDBPath(34000, Path), 0u);
  EXPECT_EQ(std::string(Path), "A:\\QvxExt\\1000.SVD");
  ASSERT_EQ(KavoTapeIDToSDBPath(35007, Path), 0u);
  EXPECT_EQ(std::string(Path), "C:\\QvxExt\\0007.SVD");
  EXPECT_EQ(KavoTapeIDToSDBPath(59001, Path), 1008u);
  EXPECT_EQ(KavoTapeIDToSDBPath(12, Path), 1008u); // a local tape has no external file
}

TEST(TapelibIds, DriveNamesAndGeneratedTapeIds) {
  // Case and whatever follows the letter in these names make no difference; C is two blocks after
  // A, hence 35000.
  struct NameCase {
    const char *Name;
    DWORD Result;
    DWORD TapelibID;
  } Names[] = {{"c:", 0, 35000}, {"A", 0, 33000}, {"z:\\", 0, 58000}, {"1", 11006, 0}, {"", 11006, 0}};
  for (const NameCase &C : Names) {
    DWORD Id = 0;
    EXPECT_EQ(KavoDriveNameToTapelibID(C.Name, &Id), C.Result) << C.Name;
    if (C.Result == 0) {
      EXPECT_EQ(Id, C.TapelibID) << C.Name;
    }
  }

  // On a drive the tape ID is the cabinet ID plus the number, from 1 to 1000. In a local cabinet
  // the number is itself the tape ID, up to 8000, and a number that is no cabinet fails with 3006
  // first.
  struct GenerateCase {
    DWORD TapelibID, Number, Result, TapeID;
  } Generated[] = {
      {34000, 1000, 0, 35000}, {34000, 1, 0, 34001},   {34000, 1001, 1008, 0}, {34000, 0, 1008, 0},
      {5, 8000, 0, 8000},      {5, 8001, 1008, 0},     {33500, 1, 3006, 0},
  };
  for (const GenerateCase &C : Generated) {
    DWORD Id = 0;
    EXPECT_EQ(KavoGenerateExtTapeID(C.TapelibID, C.Number, &Id), C.Result) << C.TapelibID << "/" << C.Number;
    if (C.Result == 0) {
      EXPECT_EQ(Id, C.TapeID);
    }
  }
  // The generated ID of drive B's last tape maps back to drive B.
  DWORD Id = 0;
  char Letter = 0;
  ASSERT_EQ(KavoGenerateExtTapeID(34000, 1000, &Id), 0u);
  ASSERT_EQ(KavoTapeIDToDriveName(Id, &Letter), 0u);
  EXPECT_EQ(Letter, 'B');
}

TEST(Reports, AreFormattedAndCutAtTheirBuffer) {
  // "hello\n" has six characters, so a larger result shows that the report adds text of its own.
  EXPECT_GT(_KavoMessage("hello\n"), 6);
  EXPECT_GT(_KavoWarning(nullptr), 0);
  std::string Long(5000, 'x');
  EXPECT_EQ(_KavoError(Long.c_str()), 1023);
}

} // namespace
