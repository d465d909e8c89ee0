// The tape table: its bytes, the walk over used tapes, the first client's
// repairs and the conversion of an older table, on an in-memory store.
#include "support/table_fixture.h"

#include "vaultdb/catalogue/cabinet_table.h"
#include "vaultdb/catalogue/drive_table.h"
#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/tapes/tape_table.h"

#include "platform/kernel/testing.h"

#include <cstring>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

// A blank record, written out field by field.
std::string blankRecordFixture() {
  // Written without encodeTapeRecord, so a wrong column in the library cannot slip into the
  // expected bytes as well. The widths, with a ':' after each field up to the filler, add up to
  // 1024.
  std::string R;
  R += "00000:";                                    // TapeID
  R += "00:";                                       // (sizeof)CreatorName
  R += std::string(64, ' ') + ":";                  // CreatorName
  R += "0:";                                        // Type: movie tape
  R += "000:";                                      // TapelibID
  R += "0000000000:";                               // BestScene
  R += "00000000000000000:";                        // RecDate
  R += "00000000000000000:";                        // DeleteDate
  R += "00000000000000000:";                        // LastModifiedDate
  R += "00000000000:";                              // MovieSize
  R += "00000000000:";                              // IndexSize
  R += "000000000:";                                // Length
  R += "1:";                                        // NotPlayed
  R += "01:";                                       // Quality
  R += "0000:";                                     // (sizeof)Caption
  R += std::string(256, ' ') + ":";                 // Caption
  R += "0000:";                                     // Channel
  R += "0:";                                        // ReadOnly
  R += "3:";                                        // Status: new, no data
  R += "0000000000:";                               // LastPlayed
  R += "0000000000:";                               // Bookmark
  // The sign takes one of the eight places, so -1 fills the same column as 00000005.
  R += "-0000001:";                                 // Markvis: none
  R += "0:";                                        // Delete
  R += "000:";                                      // (sizeof)TapeName
  R += std::string(256, ' ') + ":";                 // TapeName
  R += "0000:";                                     // PlayCounter
  R += "0000:";                                     // ReadCounter
  R += "00000000000000000:";                        // LastPlayedDate
  R += "00:";                                       // (sizeof)TapePassword
  R += std::string(16, ' ') + ":";                  // TapePassword
  R += "00:";                                       // FolderID
  R += "000:";                                      // CabinetID
  R += "0000:";                                     // VideoCapsuleID
  R += " :";                                        // cStatus
  R += "000000000000:";                             // assignedTotalMovieSize
  R += "000000000000:";                             // assignedTotalIndexInfoSize
  R += std::string(36, ' ') + ":";                  // UID
  R += "99999:";                                    // GenreCode
  R += "99999:";                                    // SubgenreCode
  // The filler runs from offset 886 to 1016 and has no ':' after it, which puts the second TapeID
  // at 1017.
  R += std::string(131, '#');                       // filler
  R += "00000\r\n";                                 // TapeID again, CR LF
  return R;
}

// Adds the table locks and helpers that change the tape table's bytes in the store without going
// through the library. A test must create the table before it calls putTape, because the helper
// overwrites a record and an index character that have to be there.
class TapeTable : public TableTest {
protected:
  void SetUp() override {
    TableTest::SetUp();
    ASSERT_TRUE(createTableLocks());
  }
  static constexpr const char *TablePath = "C:\\DB\\VAULTDB\\VAULTDBVideoCapsule.TRN";
  std::string &tapes() { return Store.Files[TablePath]; }

  // Files a tape straight into the table's bytes.
  void putTape(uint32_t Id, const TapeFields &Fields, char IndexChar = TapeIndexMovie) {
    KavoTapeRecord Record;
    ASSERT_TRUE(encodeTapeRecord(Fields, Record));
    // IDs count from 1, so tape 3 starts 2 * 1024 bytes after the header. The length stays the
    // same and no other record moves.
    tapes().replace(TapeHeaderSize + size_t(Id - 1) * 1024, 1024, reinterpret_cast<const char *>(&Record), 1024);
    // The 12 is the length of "TapeIndex:" with its CR LF; the character of ID 1 comes right after
    // it.
    size_t Index = tapes().find("TapeIndex:\r\n") + 12;
    tapes()[Index + Id - 1] = IndexChar;
  }
  TapeFields tape(uint32_t Id, uint32_t Cabinet = 1) {
    TapeFields F;
    F.TapeID = int32_t(Id);
    F.TapelibID = int32_t(Cabinet);
    // A blank record has Status 3, new and without data; the tests' ordinary tapes have 0.
    F.Status = 0;
    return F;
  }
};

TEST_F(TapeTable, ANewTableHasItsExactHeaderAndBlankRecords) {
  ASSERT_EQ(_KavoCreateTapeTable(5), 0u);
  const std::string &T = tapes();
  // A header of 28096 bytes and 8000 records of 1024 bytes: 28096 + 8192000 = 8220096.
  ASSERT_EQ(T.size(), 8220096u);

  // The 5 passed to the create call comes back as "DefaultTapeQuality: 05".
  const std::string Top = "# VAULTDBTape\r\n"
                          "# This file is used for Vidmora and will be modified automaticaly.\r\n"
                          "# You CANNOT edit/remove/rename/move this file.\r\n"
                          "FileVersion: 01.01.00.991001\r\n"
                          "CurrentNumTape: 0000\r\n"
                          "DefaultTapeQuality: 05\r\n"
                          "PrevCreateTape: 0001\r\n"
                          "# '-': Not used(empty), 'I': Used but Idle, 'W': Writing, 'R': Reading\r\n";
  ASSERT_EQ(T.substr(0, Top.size()), Top);
  // The rulers: each ID's digits stand over its index character.
  size_t Tens = Top.size(), Units = Tens + 8002, Key = Units + 8002;
  EXPECT_EQ(T.substr(Tens, 12), "#        1  ");
  EXPECT_EQ(T.substr(Tens + 7999, 4), "0\r\n#"); // ID 8000
  EXPECT_EQ(T.substr(Units, 12), "#23456789012");
  ASSERT_EQ(T.substr(Key, 12), "TapeIndex:\r\n");
  EXPECT_EQ(T.substr(Key + 12, 8002), std::string(8000, '-') + "\r\n");
  const std::string Comment =
      "# TapeID:(sizeof)CreatorName:CreatorName:Type:TapelibID:BestScene:RecDate:DeleteDate:LastModifiedDate:"
      "MovieSize:IndexSize:Length:NotPlayed:Quality:(sizeof)Caption:Caption:Channel:ReadOnly:Status:LastPlayed:"
      "Bookmark:Markvis:Delete:(sizeof)TapeName:TapeName:TapePassword:FolderID:CabinetID:VideoCapsuleID\r\n";
  // The filling takes up whatever space is left, so that its CR LF and the column comment end
  // exactly at byte 28096, where the first record begins.
  size_t FillFrom = Key + 12 + 8002, FillTo = 28096 - Comment.size() - 2;
  EXPECT_EQ(T.substr(FillFrom, FillTo - FillFrom), std::string(FillTo - FillFrom, '#'));
  EXPECT_EQ(T.substr(FillTo, 28096 - FillTo), "\r\n" + Comment);

  const std::string Blank = blankRecordFixture();
  ASSERT_EQ(Blank.size(), 1024u);
  for (uint32_t Id : {1u, 1000u, 1001u, 8000u})
    EXPECT_EQ(T.substr(28096 + size_t(Id - 1) * 1024, 1024), Blank) << Id;
}

TEST_F(TapeTable, AFilledRecordKeepsEveryFieldInItsColumn) {
  TapeFields F;
  F.TapeID = 12;
  std::strcpy(F.CreatorName, "tvdeck");
  F.Type = 1;
  F.TapelibID = 2;
  F.RecDate = {2003, 8, 4, 9, 5, 7, 0};
  F.MovieSize = 12345678901;
  F.Markvis = 5;
  std::strcpy(F.TapeName, "News: 7 "); // a ':' and a trailing blank are kept
  F.cStatus = 'W';
  F.GenreCode = 65536;
  KavoTapeRecord Record;
  ASSERT_TRUE(encodeTapeRecord(F, Record));
  std::string_view Line(reinterpret_cast<const char *>(&Record), 1024);
  // "06" is the length of the name; the rest of its 64-character column is blank.
  EXPECT_EQ(Line.substr(0, 16), "00012:06:tvdeck ");
  // The offsets are sums of the widths before them: 6 for TapeID, 3 for the name's length and 65
  // for the name give 74.
  EXPECT_EQ(Line.substr(74, 6), "1:002:");
  EXPECT_EQ(Line.substr(91, 18), "20030804090507000:");
  // Eleven digits fill the MovieSize column completely; the value is also too large for 32 bits.
  EXPECT_EQ(Line.substr(145, 12), "12345678901:");
  EXPECT_EQ(Line.substr(477, 9), "00000005:");
  // The stored length 8 is what tells the name's own trailing blank from the padding behind it.
  EXPECT_EQ(Line.substr(488, 14), "008:News: 7   ");
  // The name column starts at 492 and is 256 wide, so its closing ':' stays at 748 however short
  // the name is.
  EXPECT_EQ(Line[748], ':');
  EXPECT_EQ(Line.substr(809, 2), "W:");
  // SubgenreCode was not set, and 99999 is the value a blank record has there.
  EXPECT_EQ(Line.substr(874, 12), "65536:99999:");
  EXPECT_EQ(Line.substr(1017, 7), "00012\r\n");
  TapeFields Back;
  ASSERT_TRUE(decodeTapeRecord(Line, Back));
  EXPECT_STREQ(Back.TapeName, "News: 7 ");
  EXPECT_EQ(Back.MovieSize, 12345678901);
  EXPECT_EQ(Back.Markvis, 5);
  // A cabinet ID of four digits would shift every later column: refused.
  F.TapelibID = 1000;
  EXPECT_FALSE(encodeTapeRecord(F, Record));
}

TEST_F(TapeTable, TheWalkVisitsUsedTapesOfTheCabinetAsked) {
  ASSERT_EQ(_KavoCreateTapeTable(1), 0u);
  putTape(3, tape(3, 2));
  // This tape has another index character than the rest and must still be visited as a used one.
  putTape(7, tape(7, 5), TapeIndexList);
  putTape(8000, tape(8000, 2));
  TapeFields Stray = tape(9, 2);
  Stray.TapeID = 0; // index says used, record reads back as a blank
  putTape(9, Stray);

  // Cabinet 0 means all cabinets: the walk goes 3, 7, 8000 and then 0 for the end, passing over
  // the stray 9. Starting from 8000, the last slot, is a normal end, but 8001 is no tape ID and
  // gives 1008.
  struct Case {
    DWORD Current, Cabinet, Expected, Result;
  } Cases[] = {
      {0, 0, 3, 0},        {3, 0, 7, 0},    {7, 0, 8000, 0}, {8000, 0, 0, 0}, {8001, 0, 0, 1008},
      {0, 2, 3, 0},        {3, 2, 8000, 0}, {0, 5, 7, 0},    {0, 4, 0, 0},
  };
  for (const Case &C : Cases) {
    // The odd start value shows whether the call wrote its result, above all when the result is 0.
    DWORD Found = 12345;
    DWORD Result = C.Current == 0 ? KavoFirstTape(nullptr, &Found, C.Cabinet)
                                  : KavoNextTape(nullptr, &Found, C.Current, C.Cabinet);
    EXPECT_EQ(Result, C.Result) << C.Current << "/" << C.Cabinet;
    if (C.Result == 0) {
      EXPECT_EQ(Found, C.Expected) << C.Current << "/" << C.Cabinet;
    }
  }
  DWORD Found = 1;
  // No tape was filed as being read, so the call succeeds and puts 0 over the 1.
  EXPECT_EQ(KavoFirstReadingTape(nullptr, &Found), 0u);
  EXPECT_EQ(Found, 0u);
}

TEST_F(TapeTable, OneReadingWalkVisitsEveryUsedRecordInOrder) {
  ASSERT_EQ(_KavoCreateTapeTable(1), 0u);
  for (uint32_t Id : {3u, 128u, 129u, 200u, 8000u})
    putTape(Id, tape(Id, 2));
  // Walks the table and returns the IDs seen. The visitor answers true to go on, so with StopAfter
  // 2 it answers false at the second tape; ending early still counts as success.
  auto walk = [&](size_t StopAfter) {
    TapeTableHeader Header;
    EXPECT_EQ(readTapeTableHeader(Header), 0u);
    std::vector<uint32_t> Seen;
    EXPECT_EQ(walkTapeRecords(Header, [&](uint32_t Id, const KavoTapeRecord &Raw) {
                TapeFields Fields;
                EXPECT_TRUE(decodeRawTapeRecord(Raw, Fields));
                EXPECT_EQ(uint32_t(Fields.TapeID), Id);
                Seen.push_back(Id);
                return Seen.size() < StopAfter;
              }),
              0u);
    return Seen;
  };
  EXPECT_EQ(walk(100), (std::vector<uint32_t>{3, 128, 129, 200, 8000}));
  EXPECT_EQ(walk(2), (std::vector<uint32_t>{3, 128})) << "the visitor ends the walk";
  // A table cut short keeps its missing records out, as a read of each
  // would have failed.
  tapes().resize(TapeHeaderSize + 200 * sizeof(KavoTapeRecord) + 10);
  // The cut leaves 200 whole records and 10 bytes of the next. The index still marks tape 8000 as
  // used, yet the walk leaves it out and returns 0.
  EXPECT_EQ(walk(100), (std::vector<uint32_t>{3, 128, 129, 200}));
}

TEST_F(TapeTable, ANameIsLookedUpExactlyWithinItsCabinet) {
  ASSERT_EQ(_KavoCreateTapeTable(1), 0u);
  struct Stored {
    uint32_t Id, Cabinet;
    const char *Name;
  } Tapes[] = {{5, 2, "News"}, {9, 3, "News"}, {12, 3, "News extra"}, {300, 3, "Newsreel"}, {7000, 4, "News"}};
  for (const Stored &T : Tapes) {
    TapeFields F = tape(T.Id, T.Cabinet);
    std::strcpy(F.TapeName, T.Name);
    putTape(T.Id, F);
  }
  // Cabinet 3 holds "News", "News extra" and "Newsreel", so a search by prefix would mix them up.
  // "New" and "news" show that a part of a name or another case does not match.
  struct Case {
    const char *Name;
    DWORD Cabinet, Expected;
  } Cases[] = {{"News", 2, 5},      {"News", 3, 9},  {"News", 4, 7000}, {"News", 5, 0},
               {"News extra", 3, 12}, {"New", 3, 0}, {"news", 3, 0},    {"Newsreel", 3, 300}};
  for (const Case &C : Cases) {
    DWORD Found = 12345;
    // A name that is not there is no error: the call returns 0 and Found becomes 0.
    EXPECT_EQ(KavoQueryTapeName(nullptr, &Found, C.Name, C.Cabinet), 0u) << C.Name;
    EXPECT_EQ(Found, C.Expected) << C.Name << " in " << C.Cabinet;
  }
}

TEST_F(TapeTable, TheWalkReportsAMissingOrDamagedTable) {
  DWORD Found = 1;
  // No table has been created yet, so opening it fails; Found is cleared all the same.
  EXPECT_EQ(KavoFirstTape(nullptr, &Found, 0), uint32_t(KAVO_E_TABLE_OPEN));
  EXPECT_EQ(Found, 0u);
  ASSERT_EQ(_KavoCreateTapeTable(1), 0u);
  // Six characters replace six, giving "BrokentNumTape:". The header loses a key it needs while
  // all offsets stay the same.
  tapes().replace(tapes().find("CurrentNumTape:"), 6, "Broken");
  EXPECT_EQ(KavoFirstTape(nullptr, &Found, 0), uint32_t(KAVO_E_TABLE_DAMAGED));
}

TEST_F(TapeTable, TheFirstClientRepairsWhatACrashLeftAndOthersTouchNothing) {
  ASSERT_EQ(_KavoCreateTapeTable(1), 0u);
  // A tape as a crash during recording leaves it: still marked as writing, with play and read
  // counts that nobody will take back.
  TapeFields Recording = tape(4);
  Recording.Status = TapeStatusWriting;
  Recording.cStatus = 'W';
  Recording.PlayCounter = 2;
  Recording.ReadCounter = 1;
  putTape(4, Recording);
  putTape(5, tape(5));
  std::string Before = tapes();

  // The last argument tells whether the caller is the first client. With 0 the table must stay as
  // it is to the byte, since another client may really be recording.
  ASSERT_EQ(_KavoCheckTapeTableOnStart(nullptr, 0), 0u);
  EXPECT_EQ(tapes(), Before);

  ASSERT_EQ(_KavoCheckTapeTableOnStart(nullptr, 1), 0u);
  TapeFields After;
  ASSERT_EQ(readTapeRecord(4, After), 0u);
  // The recording cannot be finished, so its status turns from writing to damaged, and the
  // counters go back to 0.
  EXPECT_EQ(After.Status, TapeStatusDamaged);
  EXPECT_EQ(After.PlayCounter, 0);
  EXPECT_EQ(After.ReadCounter, 0);
  EXPECT_EQ(After.cStatus, ' ');
  // Tape 5 is the fifth record, hence 4 * 1024 past the header.
  EXPECT_EQ(tapes().substr(28096 + 4 * 1024, 1024), Before.substr(28096 + 4 * 1024, 1024)); // tape 5 untouched

  TapeFields Odd = tape(6);
  // A type the check does not accept is reported as a damaged table instead of being repaired.
  Odd.Type = 2;
  putTape(6, Odd);
  EXPECT_EQ(_KavoCheckTapeTableOnStart(nullptr, 1), uint32_t(KAVO_E_TABLE_DAMAGED));
  Store.Files.erase(TablePath);
  // A missing table gives the same code here, even to a later client, whereas KavoFirstTape
  // reports that it cannot be opened.
  EXPECT_EQ(_KavoCheckTapeTableOnStart(nullptr, 0), uint32_t(KAVO_E_TABLE_DAMAGED));
}

TEST(TableLayouts, EveryNewLayoutIsConsistent) {
  for (const RecordLayout *Layout :
       {&tapeRecordLayout(), &folderRecordLayout(), &cabinetRecordLayout(), &driveRecordLayout()})
    EXPECT_TRUE(layoutIsConsistent(*Layout)) << Layout->Name;
}

TEST(TapeLocations, FileAndGenreTests) {
  // The ending counts in either case, but it needs its dot and must close the path: "SVD" alone
  // and a folder named a.SVD do not pass.
  struct {
    const char *Path;
    bool Expected;
  } Files[] = {{"C:\\x\\0001.SVD", true}, {"0001.svd", true}, {"Lib.sDb", true},
               {"0001.MPG", false},         {"SVD", false},      {"C:\\a.SVD\\b", false}};
  for (const auto &F : Files)
    EXPECT_EQ(isDatabaseFile(F.Path), F.Expected) << F.Path;
  for (uint32_t Code : {0u, 65536u, 99999u})
    EXPECT_TRUE(isValidGenreCode(Code)) << Code;
  // 65537 and 99998 fail although 99999 passes, so 99999 is a single extra value and not the end
  // of a range.
  for (uint32_t Code : {65537u, 99998u, 100000u})
    EXPECT_FALSE(isValidGenreCode(Code)) << Code;
}

TEST_F(TapeTable, ReferenceListsTurnBetweenTapeAndCapsuleIDs) {
  ASSERT_EQ(_KavoCreateTapeTable(1), 0u);
  TapeFields A = tape(12), B = tape(7), Other = tape(30);
  A.FolderID = B.FolderID = 2;
  A.VideoCapsuleID = 4;
  B.VideoCapsuleID = 9;
  Other.FolderID = 3;
  Other.VideoCapsuleID = 4; // the same capsule number in another folder
  putTape(12, A);
  putTape(7, B);
  putTape(30, Other);

  std::string List = "12:7:";
  // Tape 12 has capsule 4 and tape 7 has capsule 9. The result keeps the order of the list and is
  // padded with blanks to 1024 characters.
  ASSERT_EQ(tapeIDsToCapsuleIDs(List), 0u);
  EXPECT_EQ(List, "4:9:" + std::string(1020, ' '));
  // The way back needs the folder, because capsule 4 exists in folders 2 and 3 and belongs to tape
  // 12 or tape 30.
  ASSERT_EQ(capsuleIDsToTapeIDs(List, 2), 0u);
  EXPECT_EQ(List.substr(0, 6), "12:7: ");
  List = ":4:0:9:"; // a leading ':' is skipped, a 0 ends the list
  // Folder 3 has no capsule 9, so success here also shows that nothing after the 0 is looked up.
  ASSERT_EQ(capsuleIDsToTapeIDs(List, 3), 0u);
  EXPECT_EQ(List.substr(0, 4), "30: ");
  List = "";
  ASSERT_EQ(tapeIDsToCapsuleIDs(List), 0u);
  EXPECT_EQ(List, std::string(1024, ' '));
  List = "5:";
  // No tape of folder 2 has capsule 5, and one entry without a tape fails the whole list.
  EXPECT_EQ(capsuleIDsToTapeIDs(List, 2), uint32_t(KAVO_E_TAPE_UNUSED));
  EXPECT_EQ(List, "5:"); // left as it was

  EXPECT_EQ(tapeSlotUsed(12), 0u);
  EXPECT_EQ(tapeSlotUsed(13), uint32_t(KAVO_E_TAPE_UNUSED));
  EXPECT_EQ(tapeSlotUsed(8001), uint32_t(KAVO_E_BAD_TAPE_ID));
}

// An older table: the same header but an older version, records whose
// fields from the password on hold data of the old meaning.
class OldTapeTable : public TapeTable {
protected:
  void SetUp() override {
    TapeTable::SetUp();
    ASSERT_EQ(_KavoCreateTapeTable(1), 0u);
    TapeFields F = tape(2, 3);
    std::strcpy(F.TapeName, "Kept");
    std::strcpy(F.TapePassword, "old");
    F.FolderID = 4;
    F.VideoCapsuleID = 17;
    // 36 characters, which fill the UID column to its last place.
    std::strcpy(F.UID, "0123456789abcdef0123456789abcdef0123");
    F.GenreCode = 5;
    putTape(2, F);
    size_t At = tapes().find("01.01.00.991001");
    // Both versions are 15 characters long, so the header keeps its size and the records their
    // places.
    tapes().replace(At, 15, "01.00.09.990402");
    // Taken last, so that it holds the old version as well as the filed tape.
    Original = tapes();
  }
  std::string Original;
};

TEST_F(OldTapeTable, ConversionKeepsTheOldFileAndBlanksTheNewerFields) {
  // With 0 the call only reports that the table is older; converting takes a 1.
  EXPECT_EQ(_KavoUpgradeTapeTable(nullptr, 0), uint32_t(KAVO_E_TABLE_OLDER));
  EXPECT_EQ(tapes(), Original);
  ASSERT_EQ(_KavoUpgradeTapeTable(nullptr, 1), 0u);
  EXPECT_EQ(Store.Files["C:\\DB\\VAULTDB\\VAULTDBVideoCapsule.OLD"], Original);
  ASSERT_EQ(tapes().size(), 8220096u);
  TapeFields Back;
  ASSERT_EQ(readTapeRecord(2, Back), 0u);
  EXPECT_STREQ(Back.TapeName, "Kept");
  // The cabinet stands before the password in the record and is carried over. From the password
  // on, the fields get the values of a blank record, which for GenreCode is 99999 and not 0.
  EXPECT_EQ(Back.TapelibID, 3);
  EXPECT_STREQ(Back.TapePassword, "");
  EXPECT_EQ(Back.FolderID, 0);
  EXPECT_EQ(Back.VideoCapsuleID, 0);
  EXPECT_STREQ(Back.UID, "");
  EXPECT_EQ(Back.GenreCode, 99999);
  TapeTableHeader Header;
  ASSERT_EQ(readTapeTableHeader(Header), 0u);
  // Index[1] belongs to tape 2, whose mark must survive or the walk would pass over it.
  EXPECT_EQ(Header.Index[1], TapeIndexMovie);
  EXPECT_EQ(_KavoUpgradeTapeTable(nullptr, 0), 0u); // now current
}

TEST_F(OldTapeTable, NewerAndUnreadableVersionsAreLeftAlone) {
  size_t At = tapes().find("01.00.09.990402");
  tapes().replace(At, 15, "01.02.00.020101");
  EXPECT_EQ(_KavoUpgradeTapeTable(nullptr, 1), uint32_t(KAVO_E_TABLE_NEWER));
  // "FileVersion: " is 13 characters, so At - 13 is the start of the key. Its ':' becomes an X,
  // and no version can be found any more.
  tapes().replace(At - 13, 12, "FileVersionX");
  EXPECT_EQ(_KavoUpgradeTapeTable(nullptr, 1), uint32_t(KAVO_E_TABLE_DAMAGED));
  // Neither refusal may leave a backup behind.
  EXPECT_FALSE(Store.Files.count("C:\\DB\\VAULTDB\\VAULTDBVideoCapsule.OLD"));
}

TEST_F(OldTapeTable, TheSetUpAsksBeforeConverting) {
  tavisk::kernel::resetMessageBoxes();
  // The paths the fixture built are dropped and the root is put into the registry, so that the
  // set-up has to find C:\DB by itself.
  resetDbPathsForTests();
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  const char Root[] = "C:\\DB";
  // For REG_SZ the size includes the terminating zero, as sizeof does: 6 bytes here.
  ASSERT_EQ(RegSetValueEx(Key, "VAULTDBPath", 0, REG_SZ, reinterpret_cast<const BYTE *>(Root), sizeof(Root)),
            ERROR_SUCCESS);
  RegCloseKey(Key);
  // The window is made alive directly, because add() would also register it as a client before the
  // set-up runs.
  Windows[10] = FakeWindow{};
  // The answer has to wait in the queue beforehand, since the question comes up inside the call.
  tavisk::kernel::queueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(KavoDBInitialize(windowFromId(10), KAVO_CLIENT_EXPLORER), uint32_t(KAVO_E_SETUP_FAILED));
  EXPECT_EQ(tapes(), Original);
  auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 1u);
  // The mask leaves only the button set, whatever icon or other flags the box has.
  EXPECT_EQ(Shown[0].Type & MB_TYPEMASK, MB_OKCANCEL);
  EXPECT_NE(Shown[0].Text.find("更新します"), std::string::npos);

  // The same window tries again, so a cancelled set-up must not stand in the way of a later one.
  tavisk::kernel::queueMessageBoxAnswer(IDOK);
  ASSERT_EQ(KavoDBInitialize(windowFromId(10), KAVO_CLIENT_EXPLORER), 0u);
  EXPECT_TRUE(Store.Files.count("C:\\DB\\VAULTDB\\VAULTDBVideoCapsule.OLD"));
  // A check without converting now returns 0, which means the table has the current version.
  EXPECT_EQ(_KavoUpgradeTapeTable(nullptr, 0), 0u);
}

} // namespace
