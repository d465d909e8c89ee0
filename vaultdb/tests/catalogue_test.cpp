// Drives, recording folders and cabinets on a database made by
// KavoDBInitialize in an in-memory store: the table bytes, the exports and
// their refusals.
#include "support/table_fixture.h"

#include "vaultdb/catalogue/cabinet_table.h"
#include "vaultdb/catalogue/catalogue_texts.h"
#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/catalogue/name_check.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/reserve/reserve_file.h"
#include "vaultdb/tapes/tape_table.h"

#include "platform/kernel/machine.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

// Checks the database at three levels: the raw bytes of its tables, the calls that change them,
// and the set-up that first makes them. The Catalogue fixture writes the root path to the
// registry, initialises the database and leaves the tests to compare call results with the stored
// strings, which several tests also edit to reach states that are hard to make through calls.
// CatalogueTexts leaves initialisation to its test, because the outcome depends on which resource
// library the registry names. Central IDs and the numbers inside a folder's own table are
// separate, so a test has to know which of the two it is comparing.
constexpr const char *FolderTablePath = "C:\\DB\\VAULTDB\\VAULTDBFolder.SVD";
constexpr const char *DriveTablePath = "C:\\DB\\VAULTDB\\VAULTDBDrive.SVD";
constexpr const char *CentralPath = "C:\\DB\\VAULTDB\\VAULTDBCabinet.TRN";
constexpr const char *Folder1CabinetPath = "C:\\DB\\VAULTDB\\VAULTDBCabinet.SVD";
const std::string Now = "20030804090507000"; // the fixture's clock

// A new database holds folder 1 with cabinet 1 ("alias") and cabinet 2 (the default), so the first
// cabinet a test adds gets ID 3 and the first folder gets ID 2. Many expected values below rest on
// this.
class Catalogue : public TableTest {
protected:
  // The root path has to be in the registry before KavoDBInitialize runs, since the tables are
  // made below it. The cached paths and texts are reset first, so that nothing read by an earlier
  // test in this process is used again.
  void SetUp() override {
    TableTest::SetUp();
    resetDbPathsForTests();
    resetCatalogueTextsForTests();
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    const char Root[] = "C:\\DB";
    // The size given is sizeof, not the string length, because REG_SZ data includes the closing
    // zero: 6 bytes for "C:\DB".
    ASSERT_EQ(RegSetValueEx(Key, "VAULTDBPath", 0, REG_SZ, reinterpret_cast<const BYTE *>(Root), sizeof(Root)),
              ERROR_SUCCESS);
    RegCloseKey(Key);
    Windows[10] = FakeWindow{};
    ASSERT_EQ(KavoDBInitialize(Me, KAVO_CLIENT_EXPLORER), 0u);
  }
  // Indexing makes an empty entry for a path that is not there. To show that a file is absent, ask
  // Files.count instead, as the resource library test does for folder 1's cabinet table.
  std::string &file(const char *Path) { return Store.Files[Path]; }
  // Folds the two results into one number: the new ID on success, the error code otherwise. This
  // reads clearly while IDs stay small and the codes lie far above them; a folder ID fits the
  // eight slots of the folder table.
  DWORD addFolder(const char *Path, const char *Label) {
    DWORD Id = 0;
    DWORD Result = KavoAddFolder(Me, Path, Label, &Id);
    return Result ? Result : Id;
  }
  // Same folding as addFolder. A test that expects 3 means the new cabinet's central ID, while one
  // that expects 3005 means a refusal.
  DWORD addCabinet(const std::string &Name, DWORD Folder) {
    DWORD Id = 0;
    DWORD Result = KavoAddCabinet(Me, &Id, Name.c_str(), Folder);
    return Result ? Result : Id;
  }
  // Gives the display name, which may carry the folder's label in front; KavoGetCabinetName gives
  // the bare name. The text is copied before the record is freed, and a failed call yields a
  // marker that matches no expected name.
  std::string infoName(DWORD Id) {
    TapelibInfo *Info = nullptr;
    if (KavoGetTapelibInfo(Me, Id, &Info) != 0)
      return "<error>";
    std::string Name = Info->TapelibName;
    KavoFreeTapelib(Me, Info);
    return Name;
  }
  HWND Me = windowFromId(10);
};

TEST_F(Catalogue, ANewDatabaseHasEveryCentralTableByteForByte) {
  EXPECT_EQ(file("C:\\DB\\VAULTDB\\VAULTDBVideoCapsule.TRN").size(), 8220096u);

  // Drive table: the root's drive C: (a fixed drive, kind 3) as ID 1.
  const std::string &Drives = file(DriveTablePath);
  // A 4096-byte header, then 26 records of 32 bytes, one for each place in the index line: 4928
  // bytes in all.
  ASSERT_EQ(Drives.size(), 4096u + 26 * 32);
  const std::string DriveTop = "# VAULTDBDrive\r\n"
                               "# This file is used for Vidmora and will be modified automaticaly.\r\n"
                               "# You CANNOT edit/remove/rename/move this file.\r\n"
                               "FileVersion: 03.00.00.020222\r\n"
                               "CurrentNumDrive: 01\r\n"
                               "PrevCreateDrive: 01\r\n"
                               "SystemKey:";
  ASSERT_EQ(Drives.substr(0, DriveTop.size()), DriveTop);
  // The key's value is not fixed here, so the comparison skips over it. Finding the line break
  // exactly 36 bytes on is what pins its length.
  size_t After = DriveTop.size() + 36;
  EXPECT_EQ(Drives.substr(After, 2), "\r\n"); // the 36-character key
  const std::string DriveIndex = "# '-': Not used(empty), 'U': Used\r\n"
                                 "#        1         2      \r\n"
                                 "#2345678901234567890123456\r\n"
                                 "DriveIndex:\r\n"
                                 "U-------------------------\r\n";
  EXPECT_EQ(Drives.substr(After + 2, DriveIndex.size()), DriveIndex);
  // The column line is placed from the end of the header backwards, so its 33 bytes finish right
  // where the first record starts at 4096.
  EXPECT_EQ(Drives.substr(4096 - 33, 33), "\r\n# DriveID:DriveName:DriveType\r\n");
  EXPECT_EQ(Drives.substr(4096, 32), "01:C:0000000003:############01\r\n");
  EXPECT_EQ(Drives.substr(4096 + 32, 32), "00: :0000000000:############00\r\n"); // a free slot

  // Folder table: folder 1 at the database root, the default cabinet 2.
  const std::string &Folders = file(FolderTablePath);
  // 4096 bytes of header and eight records of 1024 bytes, matching the eight marks of the index:
  // 4096 + 8 * 1024 = 12288.
  ASSERT_EQ(Folders.size(), 12288u);
  // The count reads 00 although folder 1 exists; with the demo folder as folder 2 it reads 01.
  // Code that uses this number as the count of used slots would be one short.
  const std::string FolderTop = "# VAULTDBFolder\r\n"
                                "# This file is used for Vidmora and will be modified automaticaly.\r\n"
                                "# You CANNOT edit/remove/rename/move this file.\r\n"
                                "FileVersion: 03.00.00.020222\r\n"
                                "CurrentNumFolder: 00\r\n"
                                "PrevCreateFolder: 01\r\n"
                                "DefaultFolder: 01\r\n"
                                "DefaultCabinet: 002\r\n"
                                "# '-': Not used(empty), 'U': Used\r\n"
                                "#       \r\n"
                                "#2345678\r\n"
                                "FolderIndex:\r\n"
                                "U-------\r\n";
  const std::string FolderComment = "\r\n# FolderID:DriveID:(sizeof)FolderLabel:FolderLabel:(sizeof)FolderName:"
                                    "FolderName:FolderKey:IsActive:IsReadOnly:Status\r\n";
  EXPECT_EQ(Folders.substr(0, FolderTop.size()), FolderTop);
  // The header is padded with '#' between the index and the column line. The length is derived
  // from both texts, so a change to either moves the fill but not the first record.
  size_t FillLength = 4096 - FolderTop.size() - FolderComment.size();
  EXPECT_EQ(Folders.substr(FolderTop.size(), FillLength), std::string(FillLength, '#'));
  EXPECT_EQ(Folders.substr(4096 - FolderComment.size(), FolderComment.size()), FolderComment);

  std::string Folder1 = Folders.substr(4096, 1024);
  // The key starts at 333: 4 + 3 + 3 bytes of IDs and label length, 61 of label and a colon make
  // 72, then 4 of name length, 256 of name and a colon. It is read back here because the folder's
  // own cabinet table must carry the same key.
  std::string Key = Folder1.substr(333, 36);
  EXPECT_EQ(Key.find(' '), std::string::npos);
  // Lengths count bytes, not characters: six characters of three UTF-8 bytes each give the 18 in
  // the record, and the padding fills the rest of the 61-byte column.
  std::string Label = "録画フォルダ"; // 18 bytes
  std::string Expected = "001:"                                     // FolderID
                         "01:"                                      // DriveID
                         "18:" + Label + std::string(61 - 18, ' ') + ":" // label
                         "002:" "DB" + std::string(254, ' ') + ":"  // name below the drive root
                         + Key + ":"                                // FolderKey
                         "1:0:0:"                                   // active, writable, in use
                         + std::string(643, '#') + "001\r\n";
  EXPECT_EQ(Folder1, Expected);
  // A free slot keeps its full width, with zeros in the number columns and blanks in the texts, so
  // that the record after it stays at its fixed offset.
  std::string Blank = "000:00:00:" + std::string(61, ' ') + ":000:" + std::string(256, ' ') + ":" +
                      std::string(36, ' ') + ":0:0:0:" + std::string(643, '#') + "000\r\n";
  EXPECT_EQ(Folders.substr(4096 + 1024, 1024), Blank);

  // Central cabinet table: "alias" (1) and the default cabinet (2).
  const std::string &Central = file(CentralPath);
  // The size adds up as 7296 bytes of header and index, 3200 records of 314 bytes and 3200 single
  // line ends: 7296 + 1004800 + 3200 = 1015296.
  ASSERT_EQ(Central.size(), 1015296u);
  const std::string CentralTop = "# VAULTDBTapelib\r\n"
                                 "# This file is used for Vidmora.\r\n"
                                 "# You CANNOT edit/remove/rename/move this file.\r\n"
                                 "FileVersion: 01.00.00.990402\r\n"
                                 "CurrentNumTapelib:002\r\n";
  EXPECT_EQ(Central.substr(0, CentralTop.size()), CentralTop);
  EXPECT_EQ(Central.substr(CentralTop.size(), 4092 - CentralTop.size()), std::string(4092 - CentralTop.size(), '#'));
  // The index holds one mark per cabinet slot, 'W' for used and '-' for free. With a line break on
  // both sides it takes 2 + 3200 + 2 bytes, which brings the first record to 7296.
  EXPECT_EQ(Central.substr(4092, 3204), "\r\nWW" + std::string(3198, '-') + "\r\n");
  std::string Alias = "1  :" + Now + ":" + Now + ":" // ID, created, changed
                      "1:"                           // a system cabinet
                      "0:"                           // reserved
                      "5  :alias" + std::string(251, ' ') + ":" // name
                      "01:001:\r\n";                  // folder 1, number 1
  EXPECT_EQ(Central.substr(7296, 314), Alias);
  // Slot 3, the first free one: record N starts at 7296 + (N - 1) * 314. Its blanks end in a line
  // break, just as a used record does.
  EXPECT_EQ(Central.substr(7296 + 2 * 314, 314), std::string(312, ' ') + "\r\n");
  // The member area starts where the records end, at 7296 + 3200 * 314 = 1012096. A cabinet
  // without tapes is an empty line, so a new table has 3200 bare line ends.
  EXPECT_EQ(Central.substr(1012096), std::string(3200, '\n'));

  // Folder 1's own cabinet table, with the folder's key.
  const std::string &Own = file(Folder1CabinetPath);
  // Same layout as the central table but for 100 cabinets: 7296 + 100 * 314 + 100 = 38796. That is
  // also where the limit of a hundred per folder shows.
  ASSERT_EQ(Own.size(), 38796u);
  // The key line stands right after the same top lines as in the central table, so CentralTop's
  // length serves as its offset. It takes 10 + 36 + 2 = 48 bytes.
  EXPECT_EQ(Own.substr(CentralTop.size(), 48), "FolderKey:" + Key + "\r\n");
  EXPECT_EQ(Own.substr(7192, 104), "\r\nWW" + std::string(98, '-') + "\r\n");
  EXPECT_EQ(Own.substr(7296, 314), Alias);

  DWORD Id = 0;
  EXPECT_EQ(KavoGetDefaultCabinet(Me, &Id), 0u);
  EXPECT_EQ(Id, 2u);
  EXPECT_EQ(KavoFirstTapelib(Me, &Id), 0u);
  EXPECT_EQ(Id, 2u); // "alias" is never walked
  // This walk reports its end as an error, whereas KavoNextCabinet and KavoNextFolder succeed with
  // ID 0. A loop written for one kind does not fit the other.
  EXPECT_EQ(KavoNextTapelib(Me, &Id, 2), uint32_t(KAVO_E_TAPELIB_NOT_FOUND));
  // A lookup by name does find the cabinet that the walk passes over, and it ignores the case of
  // ASCII letters.
  EXPECT_EQ(KavoQueryTapelibName(Me, "ALIAS", &Id), 0u);
  EXPECT_EQ(Id, 1u);
}

TEST_F(Catalogue, ALaterClientKeepsTheTablesAndSkipsTheRepairs) {
  // The three tables are joined into one string, so a changed byte in any of them fails the single
  // comparison after the second client has joined.
  std::string Before = file(FolderTablePath) + file(CentralPath) + file(DriveTablePath);
  // A tape left "being written": only the first client of the machine
  // repairs it, and this process already was that client.
  TapeFields Tape;
  Tape.TapeID = 1;
  Tape.Status = TapeStatusWriting;
  KavoTapeRecord Record;
  ASSERT_TRUE(encodeTapeRecord(Tape, Record));
  std::string &Tapes = file("C:\\DB\\VAULTDB\\VAULTDBVideoCapsule.TRN");
  // Tape 1 is the first record, directly behind the header. Replacing 1024 bytes with 1024 keeps
  // the later records in place.
  Tapes.replace(TapeHeaderSize, 1024, reinterpret_cast<const char *>(&Record), 1024);
  // The index mark is set along with the record, so that the slot counts as used. The 12 skipped
  // bytes are "TapeIndex:" and its line break.
  Tapes[Tapes.find("TapeIndex:\r\n") + 12] = TapeIndexMovie;
  Windows[20] = FakeWindow{};
  ASSERT_EQ(KavoDBInitialize(windowFromId(20), KAVO_CLIENT_VIEWER), 0u);
  EXPECT_EQ(file(FolderTablePath) + file(CentralPath) + file(DriveTablePath), Before);
  TapeFields Back;
  ASSERT_EQ(readTapeRecord(1, Back), 0u);
  EXPECT_EQ(Back.Status, TapeStatusWriting);
}

// The kind selects the code for a name that is too long: 3005, 14019, 14020, 11015 and 5018 for
// kinds 1 to 5, and 11002 for the unknown kind 9. Empty names give 11001 unless allowed; blank
// names and those with control characters give 11003.
TEST(NameCheck, EveryKindAndEveryRefusal) {
  struct Case {
    std::string Name;
    // The limit is in bytes and inclusive: 256 bytes pass with a limit of 256, 257 do not.
    size_t Max;
    bool EmptyAllowed;
    DWORD Kind, Expected;
  } Cases[] = {
      {"", 256, false, 1, 11001},
      {"", 256, true, 1, 0},
      {std::string(256, 'a'), 256, false, 1, 0},
      {std::string(257, 'a'), 256, false, 1, 3005},
      {std::string(62, 'a'), 61, false, 2, 14019},
      {std::string(257, 'a'), 256, false, 3, 14020},
      {std::string(17, 'a'), 16, false, 4, 11015},
      {"ab", 1, false, 5, 5018},
      {"ab", 1, false, 9, 11002},
      {"é", 1, false, 1, 3005}, // bytes are counted, not characters
      {" \t ", 256, false, 1, 11003},
      {"\xE3\x80\x80\xE3\x80\x80", 256, false, 1, 11003}, // full-width blanks only
      {" \xE3\x80\x80x", 256, false, 1, 0},
      {"News\r\nDELE 1", 256, false, 1, 11003}, // control characters in a real name
      {"a\tb", 256, false, 2, 11003},
      {std::string("a\x1F"), 256, false, 1, 11003},
      {"News: 7", 256, false, 1, 0},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(checkName(C.Name, C.Max, C.EmptyAllowed, C.Kind), C.Expected) << C.Name;
}

TEST_F(Catalogue, CabinetNamesAreCheckedAndAFolderHoldsAHundred) {
  // The longest name that fits. It gets ID 3 because "alias" and the default cabinet hold 1 and 2,
  // and it stays in folder 1, where the count further down includes it.
  EXPECT_EQ(addCabinet(std::string(256, 'n'), 1), 3u);
  EXPECT_EQ(addCabinet(std::string(257, 'n'), 1), 3005u);
  EXPECT_EQ(addCabinet("", 1), 11001u);
  EXPECT_EQ(addCabinet("  ", 1), 11003u);
  EXPECT_EQ(addCabinet("\xE3\x80\x80", 1), 11003u);
  EXPECT_EQ(addCabinet("Line\r\nbreak", 1), 11003u);
  EXPECT_EQ(addCabinet("Nowhere", 5), uint32_t(KAVO_E_BAD_FOLDER_ID)); // a free folder slot
  EXPECT_EQ(addCabinet("Nowhere", 9), uint32_t(KAVO_E_BAD_FOLDER_ID));
  DWORD Default = 0;
  // This call takes no folder, so the cabinet goes to the default one. It has to be deleted again
  // before the filling starts, or it would take one of the hundred places.
  ASSERT_EQ(KavoCreateTapelib(Me, &Default, "In the default folder"), 0u);
  DWORD Folder = 0;
  ASSERT_EQ(KavoTapelibID2FolderID(Me, Default, &Folder), 0u);
  EXPECT_EQ(Folder, 1u);
  ASSERT_EQ(KavoDeleteTapelib(Me, Default), 0u);
  // Folder 1 has "alias", the default cabinet and the one above: 97 more fit.
  for (int I = 0; I < 97; ++I)
    ASSERT_GT(addCabinet("c" + std::to_string(I), 1), 3u) << I;
  // Taken when the folder is full, to show that the refused cabinet leaves neither a record nor an
  // index mark in the central table.
  std::string Before = file(CentralPath);
  EXPECT_EQ(addCabinet("one too many", 1), 3003u);
  EXPECT_EQ(file(CentralPath), Before);
}

// Colons also separate the columns of a cabinet record, and the folder and number columns come
// after the name. The name begins at byte 48 and is 256 wide, so the folder column sits at 305
// whatever the name holds; cutting the record at its colons would read "7" or "00" there.
TEST_F(Catalogue, ACabinetNameWithAColonStillFindsItsPlace) {
  DWORD News = addCabinet("News: 7:00", 1);
  ASSERT_EQ(News, 3u);
  char *Name = nullptr;
  ASSERT_EQ(KavoGetCabinetName(Me, News, &Name), 0u);
  EXPECT_STREQ(Name, "News: 7:00");
  KavoFreeCabinetName(Me, Name);
  // Lookups by folder and number read their own columns.
  ASSERT_EQ(KavoSetDefaultCabinet(Me, News), 0u);
  DWORD Id = 0;
  ASSERT_EQ(KavoGetDefaultCabinet(Me, &Id), 0u);
  EXPECT_EQ(Id, News);
  EXPECT_EQ(KavoFirstCabinet(Me, &Id, 1), 0u);
  EXPECT_EQ(Id, 2u);
  EXPECT_EQ(KavoNextCabinet(Me, &Id, 2, 1), 0u);
  EXPECT_EQ(Id, News);
  // The end of a folder's walk is success with ID 0, so a loop has to test the ID and not the
  // result.
  EXPECT_EQ(KavoNextCabinet(Me, &Id, News, 1), 0u);
  EXPECT_EQ(Id, 0u);
}

TEST_F(Catalogue, DeletingAndRenamingRefuseWhatMustStay) {
  DWORD News = addCabinet("News", 1);
  DWORD Films = addCabinet("Films", 1);
  ASSERT_EQ(addCabinetMember(News, 12), 0u);
  // A tape can be entered once per cabinet; the second attempt is refused and leaves the line as
  // it was, which the bytes compared below confirm.
  EXPECT_EQ(addCabinetMember(News, 12), uint32_t(KAVO_E_RECORD_DAMAGED));
  ASSERT_EQ(addCabinetMember(News, 15), 0u);
  // Two empty lines for cabinets 1 and 2, then the line of cabinet 3 with both tapes, then the
  // empty line of cabinet 4.
  EXPECT_EQ(file(CentralPath).substr(1012096, 10), "\n\n12:15:\n\n");

  // IDs outside the range give 3006, system cabinets 3008, a cabinet that still has tapes 3009 and
  // an unused slot 3007. Cabinet 2 is both a system cabinet and the default, and the system code
  // is the one reported.
  struct Case {
    DWORD Id, Expected;
  } Deletes[] = {{0, 3006}, {58001, 3006}, {1, 3008}, {2, 3008}, {News, 3009}, {7, 3007}};
  for (const Case &C : Deletes)
    EXPECT_EQ(KavoDeleteTapelib(Me, C.Id), C.Expected) << C.Id;
  // An ordinary cabinet has to become the default to reach this refusal, since cabinet 2 is
  // already turned down as a system cabinet. The default goes back to 2 afterwards; otherwise the
  // deletion of Films further down would be refused too.
  ASSERT_EQ(KavoSetDefaultCabinet(Me, Films), 0u);
  EXPECT_EQ(KavoDeleteTapelib(Me, Films), uint32_t(KAVO_E_TAPELIB_DEFAULT));
  ASSERT_EQ(KavoSetDefaultCabinet(Me, 2), 0u);
  EXPECT_EQ(KavoSetTapelibName(Me, 1, "x"), 3008u);
  EXPECT_EQ(KavoSetTapelibName(Me, 0, "x"), 3006u);
  EXPECT_EQ(KavoSetTapelibName(Me, 58001, "x"), 3006u);

  ASSERT_EQ(KavoSetTapelibName(Me, Films, "Movies"), 0u);
  char *Name = nullptr;
  ASSERT_EQ(KavoGetCabinetName(Me, Films, &Name), 0u);
  EXPECT_STREQ(Name, "Movies");
  KavoFreeCabinetName(Me, Name);
  ASSERT_EQ(KavoDeleteTapelib(Me, Films), 0u);
  EXPECT_EQ(KavoGetCabinetName(Me, Films, &Name), uint32_t(KAVO_E_TAPELIB_NOT_FOUND));
  EXPECT_EQ(addCabinet("Again", 1), Films); // the lowest free slot is reused

  ASSERT_EQ(removeCabinetMember(News, 12), 0u);
  EXPECT_EQ(removeCabinetMember(News, 12), uint32_t(KAVO_E_TAPELIB_NOT_FOUND));
  std::vector<std::string> Lines;
  ASSERT_EQ(CabinetTable::central().readMembers(Lines), 0u);
  EXPECT_EQ(Lines.size(), 3200u);
  // Lines are counted from 0 and cabinet IDs from 1, so the tapes of cabinet 3 are in Lines[2].
  EXPECT_EQ(Lines[News - 1], "15:");

  // One cause, three codes: with the folder read-only, renaming, deleting and making default each
  // answer differently, although this cabinet is neither a system cabinet nor the default. Callers
  // cannot tell the reason from the last two codes alone.
  ASSERT_EQ(KavoSetReadOnlyForFolder(Me, 1, 1), 0u);
  EXPECT_EQ(KavoSetTapelibName(Me, Films, "x"), uint32_t(KAVO_E_FOLDER_READ_ONLY));
  EXPECT_EQ(KavoDeleteTapelib(Me, Films), uint32_t(KAVO_E_TAPELIB_SYSTEM));
  EXPECT_EQ(KavoSetDefaultCabinet(Me, Films), uint32_t(KAVO_E_TAPELIB_DEFAULT));
}

// With one active folder a cabinet shows its bare name; a second active folder puts "label - " in
// front. Lookup by display name follows the same switch, so a name found before the folder was
// added is not found after it.
TEST_F(Catalogue, TwoActiveFoldersShowTheirLabelsInCabinetNames) {
  DWORD News = addCabinet("News", 1);
  EXPECT_EQ(infoName(News), "News");
  DWORD Id = 0;
  ASSERT_EQ(KavoQueryTapelibName(Me, "news", &Id), 0u);
  EXPECT_EQ(Id, News);

  ASSERT_EQ(addFolder("D:\\Rec", "B"), 2u);
  DWORD Sport = addCabinet(std::string(130, 's'), 2);
  ASSERT_GT(Sport, News);
  EXPECT_EQ(infoName(News), "録画フォルダ - News");
  // In the display name the cabinet's part is cut to 128 bytes, while the stored name keeps its
  // 130, as the KavoGetCabinetName call below shows.
  EXPECT_EQ(infoName(Sport), "B - " + std::string(128, 's'));
  char *Name = nullptr;
  ASSERT_EQ(KavoGetCabinetName(Me, Sport, &Name), 0u);
  EXPECT_EQ(std::string(Name), std::string(130, 's'));
  KavoFreeCabinetName(Me, Name);
  // Finding nothing is a success with ID 0 here, so the result alone does not tell whether the
  // name exists.
  ASSERT_EQ(KavoQueryTapelibName(Me, "news", &Id), 0u);
  EXPECT_EQ(Id, 0u);
  ASSERT_EQ(KavoQueryTapelibName(Me, "録画フォルダ - NEWS", &Id), 0u);
  EXPECT_EQ(Id, News);
  // This variant takes the folder separately and compares the bare name, so labels play no part in
  // it.
  ASSERT_EQ(KavoQueryTapelibName2(Me, "news", &Id, 2), 0u);
  EXPECT_EQ(Id, 0u);
  ASSERT_EQ(KavoQueryTapelibName2(Me, "news", &Id, 1), 0u);
  EXPECT_EQ(Id, News);
  ASSERT_EQ(KavoTapelibID2FolderID(Me, Sport, &Id), 0u);
  EXPECT_EQ(Id, 2u);
  EXPECT_EQ(KavoFirstCabinet(Me, &Id, 2), 0u);
  EXPECT_EQ(Id, Sport); // other folders start at number 1
}

TEST_F(Catalogue, FoldersAreRegisteredListedAndLabelled) {
  EXPECT_EQ(addFolder("D:\\Rec", "Second"), 2u);
  // Paths are compared without regard to letter case when a folder is added, so this is folder 2
  // again and no new slot is taken.
  EXPECT_EQ(addFolder("d:\\REC", "Again"), uint32_t(KAVO_E_FOLDER_ACTIVE));
  EXPECT_EQ(addFolder("D:\\Rec2", std::string(62, 'l').c_str()), uint32_t(KAVO_E_FOLDER_LABEL_LONG));
  EXPECT_TRUE(Store.isDirectory("D:\\Rec"));
  EXPECT_EQ(file("D:\\Rec\\VAULTDB\\VAULTDBCabinet.SVD").size(), 38796u);

  DWORD Id = 0;
  ASSERT_EQ(KavoFirstFolder(Me, &Id), 0u);
  EXPECT_EQ(Id, 1u);
  ASSERT_EQ(KavoNextFolder(Me, &Id, 1), 0u);
  EXPECT_EQ(Id, 2u);
  ASSERT_EQ(KavoNextFolder(Me, &Id, 2), 0u);
  EXPECT_EQ(Id, 0u);
  // Folder 9 lies beyond the eight slots and is an error, unlike the plain end of the walk after
  // folder 2.
  EXPECT_EQ(KavoNextFolder(Me, &Id, 9), uint32_t(KAVO_E_BAD_FOLDER_ID));

  FolderInfo Info{};
  ASSERT_EQ(KavoGetFolderInfo(Me, 2, &Info), 0u);
  // Adding the folder also entered its drive: C: was drive 1, so D: became drive 2. The folder's
  // name is kept without the drive part.
  EXPECT_EQ(Info.DriveID, 2u);
  EXPECT_STREQ(Info.FolderLabel, "Second");
  EXPECT_STREQ(Info.FolderName, "Rec");
  EXPECT_EQ(std::string(Info.FolderKey).size(), 36u);
  KavoFreeFolder(Me, &Info);
  ASSERT_EQ(KavoGetFolderInfo(Me, 5, &Info), 0u); // a free slot reads back blank
  EXPECT_EQ(Info.FolderID, 0u);
  EXPECT_STREQ(Info.FolderLabel, "");
  EXPECT_EQ(std::string(Info.FolderKey), std::string(36, ' '));
  KavoFreeFolder(Me, &Info);
  EXPECT_EQ(KavoGetFolderInfo(Me, 9, &Info), uint32_t(KAVO_E_BAD_FOLDER_ID));

  EXPECT_EQ(KavoSetFolderLabel(Me, std::string(61, 'x').c_str(), 2), 0u);
  EXPECT_EQ(KavoSetFolderLabel(Me, std::string(62, 'x').c_str(), 2), uint32_t(KAVO_E_FOLDER_LABEL_LONG));
  // Labels go through the same ban on control characters as cabinet names, and they share its code
  // for blank names.
  EXPECT_EQ(KavoSetFolderLabel(Me, "a\tb", 2), uint32_t(KAVO_E_NAME_BLANK));
  EXPECT_EQ(KavoSetFolderLabel(Me, "Sports", 2), 0u);
  char *Label = nullptr;
  ASSERT_EQ(KavoGetFolderLabel(Me, "D:\\Rec", &Label), 0u);
  EXPECT_STREQ(Label, "Sports");
  KavoFreeFolderLabel(Me, Label);
  EXPECT_EQ(KavoGetFolderLabel(Me, "D:\\REC", &Label), uint32_t(KAVO_E_FOLDER_NOT_FOUND)); // byte for byte
  ASSERT_EQ(KavoSetReadOnlyForFolder(Me, 2, 1), 0u);
  EXPECT_EQ(KavoSetFolderLabel(Me, "Other", 2), uint32_t(KAVO_E_FOLDER_LABEL_READ_ONLY));

  DWORD Count = 0;
  char *List = nullptr;
  // The number after the drive letter selects the folder's state: 1 lists active folders, and
  // further down 2 lists deleted ones and 4 removed ones.
  ASSERT_EQ(KavoGetFolderList(Me, 'D', 1, &Count, &List), 0u);
  EXPECT_EQ(Count, 1u);
  EXPECT_STREQ(List, "D:\\Rec");
  KavoFreeFolderList(Me, List);
  List = nullptr;
  ASSERT_EQ(KavoGetFolderListID(Me, 'C', 1, &Count, &List), 0u);
  EXPECT_STREQ(List, "1");
  KavoFreeFolderList(Me, List);
  // Set to null first, because an empty result leaves the pointer null and the check below would
  // otherwise see the value of the list freed above.
  List = nullptr;
  ASSERT_EQ(KavoGetFolderList(Me, 'd', 1, &Count, &List), 0u); // the letter's case counts
  EXPECT_EQ(Count, 0u);
  EXPECT_EQ(List, nullptr);
  EXPECT_EQ(KavoReRegistFolder(Me, 2), uint32_t(KAVO_E_FOLDER_ACTIVE));
}

// Two threads change two fields of one folder record at once: with the
// folder lock held from read to write, neither change is lost.
TEST_F(Catalogue, ConcurrentFolderChangesAreNotLost) {
  ASSERT_EQ(addFolder("D:\\Rec", "Start"), 2u);
  for (int Round = 0; Round < 10; ++Round) {
    // The previous round left the folder read-only, which would refuse the label reset on the next
    // line. The lock has to come off first.
    ASSERT_EQ(KavoSetReadOnlyForFolder(Me, 2, 0), 0u);
    ASSERT_EQ(KavoSetFolderLabel(Me, "Start", 2), 0u);
    std::string NewLabel = "L" + std::to_string(Round);
    DWORD LabelResult = 1;
    // Both orders are valid. If the label comes first, both changes stay; if the lock comes first,
    // the label is refused. In either case the folder ends read-only, so a 0 there would mean that
    // the label's write put back an old copy of the record.
    std::thread Labeller([&] { LabelResult = KavoSetFolderLabel(Me, NewLabel.c_str(), 2); });
    std::thread Locker([&] { KavoSetReadOnlyForFolder(Me, 2, 1); });
    // Both threads are joined before LabelResult is read, since nothing else orders the labeller's
    // write before that read.
    Labeller.join();
    Locker.join();
    FolderInfo Info{};
    ASSERT_EQ(KavoGetFolderInfo(Me, 2, &Info), 0u);
    EXPECT_EQ(Info.IsReadOnly, 1u);
    if (LabelResult == 0)
      EXPECT_STREQ(Info.FolderLabel, NewLabel.c_str()) << Round;
    else
      EXPECT_EQ(LabelResult, uint32_t(KAVO_E_FOLDER_LABEL_READ_ONLY));
    KavoFreeFolder(Me, &Info);
  }
}

// Deleting and removing differ: a folder with a recording or with the default cabinet refuses
// deletion but can be removed. Folder 1 allows neither, and a slot stays marked as used after
// both.
TEST_F(Catalogue, DeletedAndRemovedFoldersLeaveTheWalksButKeepTheirSlot) {
  ASSERT_EQ(addFolder("D:\\A", "A"), 2u);
  ASSERT_EQ(addFolder("D:\\B", "B"), 3u);
  DWORD InA = addCabinet("In A", 2);
  DWORD InB = addCabinet("In B", 3);
  // A tape of folder 2 being recorded, filed straight into the tape table.
  TapeFields Tape;
  Tape.TapeID = 5;
  Tape.FolderID = 2;
  Tape.TapelibID = int32_t(InA);
  Tape.Status = TapeStatusWriting;
  KavoTapeRecord Record;
  ASSERT_TRUE(encodeTapeRecord(Tape, Record));
  std::string &Tapes = file("C:\\DB\\VAULTDB\\VAULTDBVideoCapsule.TRN");
  // Tape 5 is the fifth record, so it starts four records behind the header, and its index mark is
  // four places after the first.
  Tapes.replace(TapeHeaderSize + 4 * 1024, 1024, reinterpret_cast<const char *>(&Record), 1024);
  Tapes[Tapes.find("TapeIndex:\r\n") + 12 + 4] = TapeIndexMovie;

  EXPECT_EQ(KavoDeleteFolder(Me, 1), uint32_t(KAVO_E_FOLDER_FIRST));
  EXPECT_EQ(KavoRemoveFolder(Me, 1), uint32_t(KAVO_E_FOLDER_FIRST));
  EXPECT_EQ(KavoDeleteFolder(Me, 9), uint32_t(KAVO_E_BAD_FOLDER_ID));
  EXPECT_EQ(KavoDeleteFolder(Me, 2), uint32_t(KAVO_E_FOLDER_RECORDING));
  ASSERT_EQ(KavoSetDefaultCabinet(Me, InB), 0u);
  EXPECT_EQ(KavoDeleteFolder(Me, 3), uint32_t(KAVO_E_FOLDER_DEFAULT));

  ASSERT_EQ(KavoRemoveFolder(Me, 2), 0u); // a recording does not stop a removal
  DWORD Id = 0;
  ASSERT_EQ(KavoFirstTape(Me, &Id, 0), 0u);
  EXPECT_EQ(Id, 0u); // its tape left the tape table
  char *Name = nullptr;
  EXPECT_EQ(KavoGetCabinetName(Me, InA, &Name), uint32_t(KAVO_E_TAPELIB_NOT_FOUND));
  // The index of a folder's own table starts at 7192 + 2. Cabinet number 1 is still marked as used
  // there, although its central entry is gone; this is what lets the folder bring its cabinets
  // back later.
  EXPECT_EQ(file("D:\\A\\VAULTDB\\VAULTDBCabinet.SVD").substr(7194, 2), "W-"); // kept on disk

  ASSERT_EQ(KavoRemoveFolder(Me, 3), 0u); // the default folder: cabinet 2 becomes the default
  ASSERT_EQ(KavoGetDefaultCabinet(Me, &Id), 0u);
  EXPECT_EQ(Id, 2u);

  DWORD Count = 0;
  char *List = nullptr;
  ASSERT_EQ(KavoGetFolderListID(Me, 'D', 4, &Count, &List), 0u);
  EXPECT_STREQ(List, "2|3");
  KavoFreeFolderList(Me, List);
  List = nullptr;
  ASSERT_EQ(KavoGetFolderListID(Me, 'D', 2, &Count, &List), 0u);
  EXPECT_EQ(Count, 0u);
  ASSERT_EQ(KavoFirstFolder(Me, &Id), 0u);
  ASSERT_EQ(KavoNextFolder(Me, &Id, Id), 0u);
  EXPECT_EQ(Id, 0u);

  // The folder is made active again so that it can be deleted this time. That works because the
  // removal moved the default to cabinet 2, so the default no longer lies in folder 3.
  ASSERT_EQ(KavoReRegistFolder(Me, 3), 0u);
  ASSERT_EQ(KavoDeleteFolder(Me, 3), 0u);
  ASSERT_EQ(KavoGetFolderListID(Me, 'D', 2, &Count, &List), 0u);
  EXPECT_STREQ(List, "3");
  KavoFreeFolderList(Me, List);
  EXPECT_EQ(file(FolderTablePath).substr(file(FolderTablePath).find("FolderIndex:\r\n") + 14, 8), "UUU-----");
}

TEST_F(Catalogue, AFolderWithItsTablesBringsItsCabinetsBack) {
  ASSERT_EQ(addFolder("D:\\A", "A"), 2u);
  DWORD InA = addCabinet("In A", 2);
  ASSERT_GT(InA, 2u);
  // The tables this folder's tapes and reservations would have: no tapes,
  // an empty reservation file.
  Store.Files["D:\\A\\VAULTDB\\VAULTDBVideoCapsuleList.SVD"] = "x";
  // A reservation file is a header followed by 100 blank records. It is built in full, as it is
  // one of the three tables a returning folder must have.
  std::string Reservations = buildReserveFileHeader(ReserveFileHeader{});
  for (int Record = 0; Record < 100; ++Record)
    Reservations += blankReserveRecord();
  Store.Files["D:\\A\\VAULTDB\\VAULTDBReserve.SVD"] = Reservations;
  ASSERT_EQ(KavoRemoveFolder(Me, 2), 0u);
  DWORD Id = 0;
  ASSERT_EQ(KavoQueryTapelibName2(Me, "In A", &Id, 0), 0u);
  EXPECT_EQ(Id, 0u);

  std::string Before = file("D:\\A\\VAULTDB\\VAULTDBCabinet.SVD");
  // The folder gets its old slot back, and the label passed in is not used: it still reads "A"
  // below.
  EXPECT_EQ(addFolder("d:\\a", "ignored"), 2u); // the same folder, any letter case
  ASSERT_EQ(KavoQueryTapelibName2(Me, "In A", &Id, 2), 0u);
  EXPECT_EQ(Id, InA); // the lowest free central ID, which it had before
  EXPECT_EQ(file("D:\\A\\VAULTDB\\VAULTDBCabinet.SVD"), Before);
  FolderInfo Info{};
  ASSERT_EQ(KavoGetFolderInfo(Me, 2, &Info), 0u);
  EXPECT_STREQ(Info.FolderLabel, "A");
  EXPECT_EQ(Info.IsActive, 1u);
  EXPECT_EQ(Info.Status, 0u);
  KavoFreeFolder(Me, &Info);

  // A folder brought from elsewhere: a new slot, its cabinets entered.
  for (const std::string Name : {"VAULTDBCabinet.SVD", "VAULTDBReserve.SVD", "VAULTDBVideoCapsuleList.SVD"})
    Store.Files["D:\\Moved\\VAULTDB\\" + Name] = file(("D:\\A\\VAULTDB\\" + Name).c_str());
  // The store keeps directories apart from files, so a folder brought from elsewhere needs both
  // entered by hand.
  Store.Directories.insert("D:\\Moved");
  Store.Directories.insert("D:\\Moved\\VAULTDB");
  EXPECT_EQ(addFolder("D:\\Moved", "M"), 3u);
  ASSERT_EQ(KavoQueryTapelibName2(Me, "In A", &Id, 3), 0u);
  // The copy's cabinet has the same name and the same number in its folder, but its central ID
  // must differ, because folder 2 still holds InA.
  EXPECT_GT(Id, InA);

  // Without all three tables it is a fresh folder; the files there stay.
  Store.Files["D:\\Half\\VAULTDB\\VAULTDBReserve.SVD"] = "kept";
  Store.Directories.insert("D:\\Half");
  Store.Directories.insert("D:\\Half\\VAULTDB");
  EXPECT_EQ(addFolder("D:\\Half", "H"), 4u);
  EXPECT_EQ(file("D:\\Half\\VAULTDB\\VAULTDBReserve.SVD"), "kept");
  EXPECT_EQ(file("D:\\Half\\VAULTDB\\VAULTDBCabinet.SVD").size(), 38796u);
}

TEST_F(Catalogue, TheDemoFolderIsRegisteredReadOnlyWithItsOwnKey) {
  // Three states in turn: without the registry value and without the folder's cabinet table the
  // call succeeds and registers nothing; once that table exists, the folder is entered.
  EXPECT_EQ(_KavoSetUpFirstClientFolders(Me), 0u); // no "DemoPath": nothing to do
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  const char Demo[] = "D:\\Demo";
  ASSERT_EQ(RegSetValueEx(Key, "DemoPath", 0, REG_SZ, reinterpret_cast<const BYTE *>(Demo), sizeof(Demo)),
            ERROR_SUCCESS);
  RegCloseKey(Key);
  EXPECT_EQ(_KavoSetUpFirstClientFolders(Me), 0u); // its cabinet table is missing: nothing written
  EXPECT_EQ(file(FolderTablePath).substr(4096 + 1024, 3), "000");

  // A demo folder made elsewhere: "Samples" (number 1) in its own table.
  const std::string DemoKey = "0123abcd-0000-4000-8000-00000000demo";
  CabinetTable Own = CabinetTable::atDirectory("D:\\Demo");
  ASSERT_EQ(Own.create(DemoKey), 0u);
  CabinetRecord Samples;
  std::strcpy(Samples.Name, "Samples");
  uint32_t Number = 0;
  ASSERT_EQ(Own.add(Samples, Number), 0u);
  ASSERT_EQ(_KavoSetUpFirstClientFolders(Me), 0u);

  FolderInfo Info{};
  ASSERT_EQ(KavoGetFolderInfo(Me, 2, &Info), 0u);
  EXPECT_STREQ(Info.FolderName, "Demo");
  EXPECT_STREQ(Info.FolderKey, DemoKey.c_str());
  EXPECT_EQ(Info.IsReadOnly, 1u);
  // Status 2 is what sets a demo folder apart; an ordinary folder in use has 0. The cabinet
  // refusals below have a code of their own for it, while the label change gets the plain
  // read-only one.
  EXPECT_EQ(Info.Status, 2u);
  KavoFreeFolder(Me, &Info);
  EXPECT_NE(file(FolderTablePath).find("CurrentNumFolder: 01\r\nPrevCreateFolder: 02\r\n"), std::string::npos);
  // The set-up can run again for a folder it already knows, so the second call must leave the
  // table's counters and records untouched.
  std::string Before = file(FolderTablePath);
  ASSERT_EQ(_KavoSetUpFirstClientFolders(Me), 0u); // known already
  EXPECT_EQ(file(FolderTablePath), Before);

  DWORD Id = 0;
  ASSERT_EQ(KavoQueryTapelibName2(Me, "samples", &Id, 2), 0u);
  ASSERT_EQ(Id, 3u);
  EXPECT_EQ(KavoSetDefaultCabinet(Me, Id), uint32_t(KAVO_E_TAPELIB_DEMO));
  EXPECT_EQ(KavoSetTapelibName(Me, Id, "Mine"), uint32_t(KAVO_E_TAPELIB_DEMO));
  EXPECT_EQ(KavoSetFolderLabel(Me, "Mine", 2), uint32_t(KAVO_E_FOLDER_LABEL_READ_ONLY));
  // A demo folder does not count as a second folder for display names.
  EXPECT_EQ(infoName(Id), "Samples");
  EXPECT_EQ(infoName(2), "未分類");
}

// Sets a string value of the suite's key under Root; a null Value deletes it.
void setSuiteValue(HKEY Root, const char *Name, const char *Value) {
  // Opens the key or creates it if it is not there, so the helper works whether or not the fixture
  // has already made it.
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(Root, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &Key, nullptr),
            ERROR_SUCCESS);
  if (Value)
    EXPECT_EQ(RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value), DWORD(std::strlen(Value) + 1)),
              ERROR_SUCCESS);
  else
    RegDeleteValue(Key, Name);
  RegCloseKey(Key);
}

// Names a host library (null: none) in "RESOURCEPATH" under Root, to be
// loaded by the next text read.
void setResourcePath(HKEY Root, const char *HostPath) {
  std::string Path = HostPath ? tavisk::kernel::suitePathFromHostPath(HostPath) : "";
  setSuiteValue(Root, "RESOURCEPATH", HostPath ? Path.c_str() : nullptr);
  resetCatalogueTextsForTests();
}

TEST_F(Catalogue, TheDemoFolderNeedsItsLabelFromTheResourceLibrary) {
  setSuiteValue(HKEY_LOCAL_MACHINE, "DemoPath", "D:\\Demo");
  // The demo folder's cabinet table is made first. Without it the set-up would succeed with
  // nothing to do, and the missing label would not be reached.
  ASSERT_EQ(CabinetTable::atDirectory("D:\\Demo").create("0123abcd-0000-4000-8000-00000000demo"), 0u);
  std::string Before = file(FolderTablePath);

  setResourcePath(HKEY_LOCAL_MACHINE, (std::string(VAULTDB_FULL_TEXTS) + ".gone").c_str());
  EXPECT_EQ(_KavoSetUpFirstClientFolders(Me), uint32_t(KAVO_E_RESOURCE_LIBRARY));
  // The label is needed before a slot is written, so a failure leaves the folder table as it was
  // and the same call can succeed once a library is there.
  EXPECT_EQ(file(FolderTablePath), Before); // nothing registered

  setResourcePath(HKEY_LOCAL_MACHINE, VAULTDB_PARTIAL_TEXTS);
  ASSERT_EQ(_KavoSetUpFirstClientFolders(Me), 0u);
  FolderInfo Info{};
  ASSERT_EQ(KavoGetFolderInfo(Me, 2, &Info), 0u);
  EXPECT_STREQ(Info.FolderLabel, "Samples disk");
  EXPECT_EQ(Info.Status, 2u);
  KavoFreeFolder(Me, &Info);
}

// A database made under each setting of "RESOURCEPATH". The machine's value
// comes before the user's; a library that cannot be loaded leaves the folder
// table without folder 1, one that lacks the default cabinet's name leaves
// folder 1 without its cabinets.
struct TextsCase {
  const char *Name;
  const char *Machine; // host path of the library; null: no value
  const char *User;
  const char *Label;   // folder 1's label; null: no folder 1
  const char *Default; // the default cabinet's name; null: no cabinets
};

// GoogleTest finds this by name and prints the case with it; without it a failure would show the
// raw bytes of the struct.
void PrintTo(const TextsCase &Case, std::ostream *Out) { *Out << Case.Name; }

// Stops short of KavoDBInitialize, because some of the settings make it fail and the test has to
// look at that result itself.
class CatalogueTexts : public TableTest, public ::testing::WithParamInterface<TextsCase> {
protected:
  void SetUp() override {
    TableTest::SetUp();
    resetDbPathsForTests();
    setSuiteValue(HKEY_LOCAL_MACHINE, "VAULTDBPath", "C:\\DB");
    setResourcePath(HKEY_LOCAL_MACHINE, GetParam().Machine);
    setResourcePath(HKEY_CURRENT_USER, GetParam().User);
    Windows[10] = FakeWindow{};
  }
  HWND Me = windowFromId(10);
};

// Has to stand before TextsCases, which takes its c_str() while being built: objects in one file
// are initialised in the order of their definition, and the pointer stays good as long as this
// string is not changed.
const std::string GoneLibrary = std::string(VAULTDB_FULL_TEXTS) + ".gone";

// The fourth case shows that a machine value whose library cannot be loaded ends the search; the
// user's good library is not tried. In the second case the partial library has a folder label but
// no name for the default cabinet.
const TextsCase TextsCases[] = {
    {"MachineLibrary", VAULTDB_FULL_TEXTS, VAULTDB_PARTIAL_TEXTS, "録画フォルダ", "未分類"},
    {"MachineBeforeUser", VAULTDB_PARTIAL_TEXTS, VAULTDB_FULL_TEXTS, "Local disk", nullptr},
    {"UserLibrary", nullptr, VAULTDB_FULL_TEXTS, "録画フォルダ", "未分類"},
    {"MissingLibrary", GoneLibrary.c_str(), VAULTDB_FULL_TEXTS, nullptr, nullptr},
    {"NoValue", nullptr, nullptr, nullptr, nullptr},
};

TEST_P(CatalogueTexts, TheFirstFolderTakesItsTextsFromTheResourceLibrary) {
  const TextsCase &Case = GetParam();
  DWORD Init = KavoDBInitialize(Me, KAVO_CLIENT_EXPLORER);
  if (Case.Default) {
    ASSERT_EQ(Init, 0u);
  } else {
    // The initialisation reports one general code for a failed set-up. Erasing the table and
    // running the folder check directly brings out the specific code, and it also writes the table
    // again for the checks below.
    EXPECT_EQ(Init, uint32_t(KAVO_E_SETUP_FAILED));
    // The set-up's own code: the texts could not be had.
    Store.Files.erase(FolderTablePath);
    EXPECT_EQ(_KavoCheckFolderTable(Me, 1), uint32_t(KAVO_E_RESOURCE_LIBRARY));
  }
  const std::string &Folders = Store.Files[FolderTablePath];
  ASSERT_EQ(Folders.size(), 12288u);
  // Even without a label the table has its full size, with eight free index marks and a zero ID in
  // the first record.
  if (!Case.Label) {
    EXPECT_NE(Folders.find("FolderIndex:\r\n--------\r\n"), std::string::npos);
    EXPECT_EQ(Folders.substr(4096, 3), "000");
    return;
  }
  FolderInfo Info{};
  ASSERT_EQ(KavoGetFolderInfo(Me, 1, &Info), 0u);
  EXPECT_STREQ(Info.FolderLabel, Case.Label);
  KavoFreeFolder(Me, &Info);
  if (!Case.Default) {
    // Counted instead of read, since indexing the store would itself create the entry.
    EXPECT_EQ(Store.Files.count(Folder1CabinetPath), 0u);
    return;
  }
  DWORD Default = 0;
  ASSERT_EQ(KavoGetDefaultCabinet(Me, &Default), 0u);
  TapelibInfo *Cabinet = nullptr;
  ASSERT_EQ(KavoGetTapelibInfo(Me, Default, &Cabinet), 0u);
  EXPECT_STREQ(Cabinet->TapelibName, Case.Default);
  KavoFreeTapelib(Me, Cabinet);
}

// The case's name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(ResourcePath, CatalogueTexts, ::testing::ValuesIn(TextsCases),
                         [](const ::testing::TestParamInfo<TextsCase> &Info) { return Info.param.Name; });

// Needs TAVISK_ROOT in the environment, as a string cannot be built from the null pointer getenv
// returns otherwise. The host folder is created before the drive that points to it is defined.
void defineDrive(char Letter, UINT Type, uint64_t Capacity = 0) {
  tavisk::kernel::DriveDefinition D;
  D.Letter = Letter;
  D.HostFolder = std::string(std::getenv("TAVISK_ROOT")) + "/drives/" + Letter;
  std::filesystem::create_directories(D.HostFolder);
  D.Type = Type;
  D.Capacity = Capacity;
  ASSERT_EQ(tavisk::kernel::defineDrive(D), 0u);
}

TEST_F(Catalogue, DrivesAreListedOnceAndTheTableWrapsAround) {
  DWORD Id = 0;
  EXPECT_EQ(KavoAddDrive(Me, "c:\\Other", &Id), uint32_t(KAVO_E_DRIVE_LISTED));
  EXPECT_EQ(KavoAddDrive(Me, "Q:\\x", &Id), uint32_t(KAVO_E_DRIVE_KIND)); // no such drive
  EXPECT_EQ(Id, 0u);
  // The letter is taken from the path without regard to case and stored as a capital, as the
  // drive's record shows below.
  ASSERT_EQ(KavoAddDrive(Me, "d:\\x", &Id), 0u);
  EXPECT_EQ(Id, 2u);
  DriveInfo Info{};
  ASSERT_EQ(KavoGetDriveInfo(Me, 2, &Info), 0u);
  EXPECT_EQ(Info.DriveName, 'D');
  EXPECT_EQ(Info.DriveType, 3u);
  EXPECT_EQ(KavoGetDriveInfo(Me, 27, &Info), uint32_t(KAVO_E_BAD_DRIVE_ID));

  // 25 drives listed, the last one made in slot 26 (stored as 0): the next
  // takes the first free slot from the start.
  std::string &Table = file(DriveTablePath);
  size_t Index = Table.find("DriveIndex:\r\n") + 13;
  Table.replace(Index, 26, "UU-UUUUUUUUUUUUUUUUUUUUUUU");
  Table.replace(Table.find("CurrentNumDrive: ") + 17, 2, "25");
  Table.replace(Table.find("PrevCreateDrive: ") + 17, 2, "00");
  defineDrive('E', DRIVE_FIXED);
  ASSERT_EQ(KavoAddDrive(Me, "E:\\", &Id), 0u);
  EXPECT_EQ(Id, 3u);
  // The search goes on after slot 26, wraps to 1, passes the used slots 1 and 2 and stops at 3.
  // Both header lines, 21 bytes each, are written with the new values.
  EXPECT_EQ(Table.substr(Table.find("CurrentNumDrive: "), 42), "CurrentNumDrive: 26\r\nPrevCreateDrive: 03\r\n");
  // The drive is defined as a fixed one first, so that the refusal comes from the full table and
  // not from the kind of drive.
  defineDrive('F', DRIVE_FIXED);
  EXPECT_EQ(KavoAddDrive(Me, "F:\\", &Id), uint32_t(KAVO_E_DRIVE_FULL));
}

TEST_F(Catalogue, TheMediaListKeepsFixedDrivesInOrder) {
  // Held as a reference, not a copy: the calls below change this same stored string, so later
  // checks see the new list without fetching it again.
  const std::string &List = file("C:\\DB\\VAULTDB\\VAULTDBMedia.SVD");
  const std::string Top = "# VAULTDBMedia\r\n"
                          "# This file is used for Vidmora.\r\n"
                          "# You CANNOT edit/remove/rename/move this file.\r\n"
                          "FileVersion: 01.00.00.990402\r\n"
                          "CurrentNumMedia:1\r\n";
  ASSERT_EQ(List.substr(0, Top.size()), Top);
  EXPECT_EQ(List.substr(Top.size(), 4094 - Top.size()), std::string(4094 - Top.size(), '#'));
  EXPECT_EQ(List.substr(4094), "\r\nC\r\n");

  defineDrive('R', DRIVE_CDROM);
  defineDrive('E', DRIVE_FIXED, 150ull << 20);
  // The cases run in order and build on each other: "e" is accepted, which makes "E" a duplicate.
  // A, R and Q give one code, whether the drive is missing or of the wrong kind.
  struct Case {
    const char *Letter;
    DWORD Expected;
  } Appends[] = {{"", 11001}, {"DE", 5018}, {" ", 11003}, {"A", 5003}, {"R", 5003}, {"Q", 5003},
                 {"e", 0},    {"E", 5001},  {"D", 0}};
  for (const Case &C : Appends)
    EXPECT_EQ(KavoAppendMedia(Me, C.Letter), C.Expected) << C.Letter;
  // Each entry is a letter and a line break, 3 bytes from 4096 on. They are sorted without regard
  // to case, so "e" stays behind D although it was added first, and it keeps the case it was given
  // in.
  EXPECT_EQ(List.substr(4096), "C\r\nD\r\ne\r\n");
  EXPECT_NE(List.find("CurrentNumMedia:3\r\n"), std::string::npos);

  char Letter = 0;
  std::string Walked;
  // The walk ends with a zero letter and not with an error, so both are tested.
  for (DWORD R = KavoFirstMedia(Me, &Letter); R == 0 && Letter; R = KavoNextMedia(Me, &Letter, Letter))
    Walked += Letter;
  EXPECT_EQ(Walked, "CDe");

  MediaInfo *Info = nullptr;
  ASSERT_EQ(KavoGetMediaInfo(Me, 'E', &Info), 0u);
  EXPECT_EQ(Info->FreeBytes, int64_t(50) << 20); // 150 MiB less the 100 MiB reserve
  KavoFreeMediaInfo(Me, Info);
  EXPECT_EQ(KavoGetMediaInfo(Me, 'R', &Info), uint32_t(KAVO_E_MEDIA_NOT_LISTED));

  // The drive that holds the database cannot leave the list, and the lower-case letter is
  // recognised as that drive.
  EXPECT_EQ(KavoDeleteMedia(Me, "c"), uint32_t(KAVO_E_MEDIA_DB_DRIVE));
  EXPECT_EQ(KavoDeleteMedia(Me, "R"), uint32_t(KAVO_E_MEDIA_NOT_LISTED));
  ASSERT_EQ(KavoDeleteMedia(Me, "D"), 0u);
  // Entries behind the deleted one move up and the freed last place gets a blank, so the file
  // keeps its length of three entries.
  EXPECT_EQ(List.substr(4096), "C\r\ne\r\n \r\n"); // no stale letter is left
}

} // namespace
