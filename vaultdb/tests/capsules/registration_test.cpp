// Registering tapes: the table record, the capsule-list entry and the
// record file written together; the refusals; the movie file path and the
// extra data read back through the tape's location.
#include "capsules/capsule_fixture.h"

#include "vaultdb/catalogue/cabinet_table.h"
#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_register.h"

#include <cstdlib>
#include <cstring>
#include <map>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

using Registration = CapsuleTest;

TEST_F(Registration, ATapeGetsItsRecordEntryAndRecordFile) {
  DWORD Id = registerTape("Evening news", 0);
  ASSERT_NE(Id, 0u) << LastResult;
  TapeFields T = tape(Id);
  EXPECT_STREQ(T.TapeName, "Evening news");
  EXPECT_STREQ(T.CreatorName, "tests");
  EXPECT_EQ(T.Status, 3); // new movie tape, no data yet
  EXPECT_EQ(T.FolderID, 1);
  EXPECT_EQ(T.CabinetID, 2); // folder 1's default cabinet
  EXPECT_EQ(T.VideoCapsuleID, 1);
  EXPECT_TRUE(isGuidText(T.UID));

  EXPECT_EQ(listRecord(Folder1ListPath, 1).substr(0, 17), "0001:008:0001.SVD");
  RecordFileContent File;
  ASSERT_EQ(readRecordFile("C:\\DB\\0001.SVD", File), 0u);
  EXPECT_EQ(File.Fields.TrailerID, int32_t(Id));
  EXPECT_STREQ(File.Fields.TapeName, "Evening news");
  EXPECT_EQ(File.Fields.VideoCapsuleID, 1);
  EXPECT_STREQ(File.Fields.UID, T.UID);
  EXPECT_EQ(File.Memo, "");

  char *Path = nullptr;
  ASSERT_EQ(KavoGetMovieFilePath(Me, Id, &Path), 0u);
  EXPECT_STREQ(Path, "C:\\DB\\0001.MPG");
  KavoFreeMovieFilePath(Me, Path);

  std::string Memo, Name;
  uint16_t Count = 9;
  ASSERT_EQ(_KavoReadTapeExtData(Me, Id, Memo, Name, Count), 0u);
  EXPECT_EQ(Name, "0001.SVD");
  EXPECT_EQ(Count, 0u);
  std::string Copy;
  ASSERT_EQ(tapeRecordFileCopy(Id, Copy), 0u);
  EXPECT_EQ(Copy.substr(0, 5), "0000:");
  EXPECT_EQ(Copy.size(), 5120u);
}

// A list tape starts recorded (Status 0), and its record file says it is a
// list tape, so that a folder read again brings it back as one.
TEST_F(Registration, AListTapeIsRegisteredAsAList) {
  DWORD Id = registerTape("Playlist", 1);
  ASSERT_NE(Id, 0u) << LastResult;
  EXPECT_EQ(tape(Id).Status, 0);
  RecordFileContent File;
  ASSERT_EQ(readRecordFile("C:\\DB\\0001.SVD", File), 0u);
  EXPECT_EQ(File.Fields.Type, 1);
  EXPECT_EQ(File.Fields.Status, 0);
  char *Path = nullptr;
  ASSERT_EQ(KavoGetMovieFilePath(Me, Id, &Path), 0u);
  EXPECT_STREQ(Path, "C:\\DB\\0001.SPB");
  KavoFreeMovieFilePath(Me, Path);
  EXPECT_EQ(KavoGetMovieFilePath(Me, Id + 1, &Path), uint32_t(KAVO_E_TAPE_UNUSED));
}

TEST_F(Registration, ATakenRecordFileNameGetsALetter) {
  file("C:\\DB\\0001.SVD") = "an older capsule";
  file("C:\\DB\\0001a.SVD") = "another";
  DWORD Id = registerTape("Third", 0);
  ASSERT_NE(Id, 0u) << LastResult;
  EXPECT_EQ(listRecord(Folder1ListPath, 1).substr(0, 18), "0001:009:0001b.SVD");
  EXPECT_EQ(file("C:\\DB\\0001.SVD"), "an older capsule");
  RecordFileContent File;
  EXPECT_EQ(readRecordFile("C:\\DB\\0001b.SVD", File), 0u);
  char *Path = nullptr;
  ASSERT_EQ(KavoGetMovieFilePath(Me, Id, &Path), 0u);
  EXPECT_STREQ(Path, "C:\\DB\\0001b.MPG");
  KavoFreeMovieFilePath(Me, Path);
}

// Each refusal writes nothing: neither table, nor list, nor record file.
TEST_F(Registration, RefusalsWriteNothing) {
  const std::string LongName(257, 'n'), LongCreator(65, 'c');
  struct Case {
    const char *Name;
    const char *TapeName;
    const char *Creator;
    DWORD Type, Quality;
    DWORD Expected;
  } Cases[] = {
      {"empty name", "", "c", 0, 1, KAVO_E_NAME_EMPTY},
      {"long name", LongName.c_str(), "c", 0, 1, KAVO_E_NAME_TOO_LONG},
      {"blank name", "   ", "c", 0, 1, KAVO_E_NAME_BLANK},
      {"control character", "a\nb", "c", 0, 1, KAVO_E_NAME_BLANK},
      {"long creator", "n", LongCreator.c_str(), 0, 1, KAVO_E_CREATOR_TOO_LONG},
      {"type", "n", "c", 2, 1, KAVO_E_BAD_TAPE_TYPE},
      {"quality", "n", "c", 0, 77, KAVO_E_NO_MUX_BITRATE},
      {"list quality too wide", "n", "c", 1, 100, KAVO_E_TABLE_DAMAGED},
  };
  const std::string Tapes = file(TapeTablePath), List = file(Folder1ListPath);
  for (const Case &C : Cases) {
    DWORD Id = 0;
    EXPECT_EQ(_KavoRegisterTape(Me, &Id, C.TapeName, 1, C.Creator, C.Type, C.Quality, nullptr), C.Expected)
        << C.Name;
    EXPECT_EQ(Id, 0u) << C.Name;
  }
  EXPECT_EQ(file(TapeTablePath), Tapes);
  EXPECT_EQ(file(Folder1ListPath), List);
  EXPECT_EQ(Store.Files.count("C:\\DB\\0001.SVD"), 0u);

  ASSERT_EQ(updateFolderRecord(1, [](FolderRecord &R) -> DWORD {
              R.IsReadOnly = 1;
              return 0;
            }),
            0u);
  EXPECT_EQ(registerTape("n", 0), 0u);
  EXPECT_EQ(LastResult, uint32_t(KAVO_E_FOLDER_LABEL_READ_ONLY));
}

TEST_F(Registration, AGivenUidIsStoredAsText) {
  GUID Uid = {0x01234567, 0x89ab, 0xcdef, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
  DWORD Id = 0;
  ASSERT_EQ(_KavoRegisterTape(Me, &Id, "n", 1, "c", 0, 1, &Uid), 0u);
  EXPECT_STREQ(tape(Id).UID, "01234567-89ab-cdef-0123-456789abcdef");
}

TEST_F(Registration, TapesOfAnotherFolderGoThere) {
  DWORD Cabinet = addOtherFolder();
  DWORD Id = registerTape("Away", 0, Cabinet);
  ASSERT_NE(Id, 0u) << LastResult;
  EXPECT_EQ(tape(Id).FolderID, 2);
  EXPECT_EQ(listRecord("D:\\Other\\VAULTDB\\VAULTDBVideoCapsuleList.SVD", 1).substr(0, 17), "0001:008:0001.SVD");
  EXPECT_EQ(Store.Files.count("D:\\Other\\0001.SVD"), 1u);
  uint32_t Found = 0;
  ASSERT_EQ(tapeOfCapsule(2, 1, Found), 0u);
  EXPECT_EQ(Found, Id);
  EXPECT_EQ(tapeOfCapsule(1, 1, Found), uint32_t(KAVO_E_CAPSULE_NOT_FOUND));
}

} // namespace

namespace {

// A capsule found in folder 1 without a tape record: its record file, read
// back as the folder refresh reads it.
class FoundCapsule : public CapsuleTest {
protected:
  TapeInfo *foundFile(const char *Name, int32_t Type, int32_t Status, const char *Password = "") {
    RecordFileContent C;
    C.Fields.TapeID = 4321;
    C.Fields.TrailerID = 4321;
    std::strcpy(C.Fields.TapeName, "Found");
    C.Fields.Type = Type;
    C.Fields.TapelibID = 7;
    C.Fields.Status = Status;
    C.Fields.cStatus = 'W';
    std::strcpy(C.Fields.TapePassword, Password);
    std::strcpy(C.Fields.UID, "01234567-89ab-cdef-0123-456789abcdef");
    std::string Path = std::string("C:\\DB\\") + Name;
    EXPECT_EQ(writeRecordFile(Path, C), 0u);
    TapeInfo *Tape = nullptr;
    EXPECT_EQ(_KavoReadTapeRecordFileHeaderless(Me, Path.c_str(), &Tape), 0u);
    return Tape;
  }
  DWORD registerFound(TapeInfo *Tape, const char *Name, DWORD WantIdOne, DWORD *Found) {
    DWORD Id = 0;
    *Found = 0;
    LastResult = _KavoRegisterFoundCapsule(Me, &Id, Tape, 1, 2, Name, Found, WantIdOne, 12, 34);
    return Id;
  }
};

// A recording that was never closed comes back damaged (a movie tape) or
// recorded (a list tape), in the table and in its record file.
TEST_F(FoundCapsule, AnUnclosedRecordingComesBackDamaged) {
  struct Case {
    int32_t Type;
    char Status;
  } Cases[] = {{0, '9'}, {1, '0'}};
  for (const Case &C : Cases) {
    const char *Name = C.Type == 0 ? "0009.SVD" : "0010.SVD";
    TapeInfo *Tape = foundFile(Name, C.Type, 2);
    DWORD Found = 0;
    DWORD Id = registerFound(Tape, Name, 0, &Found);
    ASSERT_NE(Id, 0u) << LastResult;
    EXPECT_EQ(Tape->Status, uint32_t(C.Status - '0'));
    KavoFreeTape(Me, Tape);
    TapeFields T = tape(Id);
    EXPECT_EQ(T.Status, C.Status - '0');
    EXPECT_EQ(T.cStatus, 'W');
    EXPECT_EQ(T.FolderID, 1);
    EXPECT_EQ(T.CabinetID, 2);
    EXPECT_EQ(T.GenreCode, 12);
    EXPECT_STREQ(T.UID, "01234567-89ab-cdef-0123-456789abcdef");
    EXPECT_EQ(Found, 0u); // no entry names the file: the caller adds it
    EXPECT_EQ(file(std::string("C:\\DB\\") + Name)[2048 + 452], C.Status);
  }
}

TEST_F(FoundCapsule, AnEntryNamingTheFileIsJoined) {
  uint32_t Capsule = 0;
  ASSERT_EQ(addCapsuleEntry(1, "C:\\DB\\0001.SVD", Capsule), 0u);
  ASSERT_EQ(addCapsuleEntry(1, "C:\\DB\\0002.SVD", Capsule), 0u);
  TapeInfo *Tape = foundFile("0002.SVD", 0, 0);
  DWORD Found = 0;
  DWORD Id = registerFound(Tape, "0002.SVD", 0, &Found);
  KavoFreeTape(Me, Tape);
  ASSERT_NE(Id, 0u) << LastResult;
  EXPECT_EQ(Found, 1u);
  EXPECT_EQ(tape(Id).VideoCapsuleID, 2);
}

// Tape ID 1 is given to a found movie tape that asks for it only when the
// slot is free.
TEST_F(FoundCapsule, TapeIdOneOnlyWhenFree) {
  TapeInfo *Tape = foundFile("0001.SVD", 0, 0);
  DWORD Found = 0;
  EXPECT_EQ(registerFound(Tape, "0001.SVD", 1, &Found), 1u);
  EXPECT_NE(registerFound(Tape, "0001.SVD", 1, &Found), 1u);
  KavoFreeTape(Me, Tape);
  EXPECT_STREQ(tape(1).TapeName, "Found");
}

// A password the file holds in the clear (written by another program)
// enters the table as its digest; a digest stays as it is.
TEST_F(FoundCapsule, PasswordsEnterTheTableAsDigests) {
  struct Case {
    const char *Stored;
    const char *InTable;
  } Cases[] = {{"clear", "570ffca18ba26243"}, {"9cda06665c2e8627", "9cda06665c2e8627"}, {"", ""}};
  for (const Case &C : Cases) {
    TapeInfo *Tape = foundFile("0003.SVD", 0, 0, C.Stored);
    DWORD Found = 0;
    DWORD Id = registerFound(Tape, "0003.SVD", 0, &Found);
    KavoFreeTape(Me, Tape);
    ASSERT_NE(Id, 0u) << LastResult;
    EXPECT_STREQ(tape(Id).TapePassword, C.InTable) << C.Stored;
  }
}

TEST_F(FoundCapsule, ARefreshRewritesTheRecordWithTheLiveValuesGiven) {
  DWORD Id = registerTape("Old name", 0);
  ASSERT_NE(Id, 0u);
  TapeInfo *Tape = foundFile("0001.SVD", 0, 0);
  ASSERT_EQ(_KavoRefreshTapeRecord(Me, Id, Tape, 1, 2, 5, 99999, 99999, "01234567-89ab-cdef-0123-456789abcdef", 5,
                                   0x10003, 0),
            0u);
  KavoFreeTape(Me, Tape);
  TapeFields T = tape(Id);
  EXPECT_STREQ(T.TapeName, "Found");
  EXPECT_EQ(T.Status, 5);
  EXPECT_EQ(T.PlayCounter, 3); // the low 16 bits
  EXPECT_EQ(T.VideoCapsuleID, 5);
  EXPECT_EQ(T.NotPlayed, 0);
}

} // namespace

namespace {

using SaveRecordFile = CapsuleTest;

// The stand-alone copy of a tape next to an exported movie: the name and
// the sizes given, the tape's own values otherwise.
TEST_F(SaveRecordFile, WritesTheTapeWithTheNameAndSizesGiven) {
  DWORD Id = registerTape("Tape", 0);
  ASSERT_NE(Id, 0u);
  ASSERT_EQ(KavoSaveTapeDBFile(Me, "Exported", 5, 1, 7, 0, Id, "C:\\Out\\movie.sdb", 0), 0u);
  RecordFileContent File;
  ASSERT_EQ(readRecordFile("C:\\Out\\movie.sdb", File), 0u);
  EXPECT_STREQ(File.Fields.TapeName, "Exported");
  EXPECT_EQ(File.Fields.MovieSize, (int64_t(1) << 32) + 5);
  EXPECT_EQ(File.Fields.IndexSize, 7);
  EXPECT_EQ(File.Fields.TrailerID, int32_t(Id));
  const std::string Long(257, 'n');
  EXPECT_EQ(KavoSaveTapeDBFile(Me, Long.c_str(), 0, 0, 0, 0, Id, "C:\\Out\\x.sdb", 0), uint32_t(KAVO_E_NAME_TOO_LONG));
  EXPECT_EQ(KavoSaveTapeDBFile(Me, "n", 0, 0, 0, 0, Id + 1, "C:\\Out\\x.sdb", 0), uint32_t(KAVO_E_TAPE_UNUSED));
}

using DemoFolder = CapsuleTest;

// The installation names the demo folder on the machine; a user's value of
// the same name does not move it.
TEST_F(DemoFolder, TheMachinesDemoPathComesFirst) {
  setSuiteValue(HKEY_CURRENT_USER, "DemoPath", "D:\\Elsewhere");
  setSuiteValue(HKEY_LOCAL_MACHINE, "DemoPath", "D:\\Demo");
  for (const char *Path : {"D:\\Demo", "D:\\Elsewhere"})
    ASSERT_EQ(CabinetTable::atDirectory(Path).create("0123abcd-0000-4000-8000-00000000demo"), 0u);
  ASSERT_EQ(_KavoSetUpFirstClientFolders(Me), 0u);
  FolderInfo Info{};
  ASSERT_EQ(KavoGetFolderInfo(Me, 2, &Info), 0u);
  EXPECT_STREQ(Info.FolderName, "Demo");
  EXPECT_EQ(Info.Status, 2u);
  KavoFreeFolder(Me, &Info);
}

} // namespace

// The capsule list is a file of the folder that anyone may have edited: an
// entry whose name is not a plain record-file name is damaged. Nothing is
// looked up, rewritten or deleted through it, so no file outside the folder
// changes, even by a forced delete.
TEST_F(Registration, AnEntryNamingAFileOutsideTheFolderIsRefused) {
  const char *Names[] = {"..\\victim.SVD", "..\\..\\victim.SVD", "Z:\\victim.SVD", "C:victim.SVD",
                         "sub\\victim.SVD", "/victim.SVD", "...SVD", "victim.MPG"};
  for (const char *Name : Names) {
    SCOPED_TRACE(Name);
    DWORD Id = registerTape("Target", 0);
    ASSERT_NE(Id, 0u) << LastResult;
    uint32_t Capsule = uint32_t(tape(Id).VideoCapsuleID);
    std::string &List = file(Folder1ListPath);
    size_t At = CapsuleListHeaderSize + size_t(Capsule - 1) * CapsuleRecordSize;
    char Length[24];
    std::snprintf(Length, sizeof Length, "%03zu", std::strlen(Name));
    List.replace(At + 5, 3, Length);
    List.replace(At + 9, 256, std::string(Name) + std::string(256 - std::strlen(Name), ' '));

    // Every file the entry would name, joined to the folder as the
    // database joins it, stands ready to be hit; the record file there is a
    // readable one, so that nothing else stops a delete.
    std::string Stem(Name, std::strlen(Name) - 4);
    char Own[32];
    std::snprintf(Own, sizeof Own, "C:\\DB\\%04u.SVD", Capsule);
    std::map<std::string, std::string> Victims;
    for (const char *Extension : {".SVD", ".MPG", ".SSX", ".SPB"})
      Victims["C:\\DB\\" + Stem + Extension] = Extension == std::string(".SVD") ? file(Own) : "precious";
    for (const auto &[Path, Bytes] : Victims)
      file(Path) = Bytes;

    // And on the real drive, where the database deletes data files: the
    // folder's parent holds files the first name would reach.
    CreateDirectory("C:\\DB", nullptr);
    const char *Outside[] = {"C:\\victim.MPG", "C:\\victim.SSX", "C:\\victim.SVD"};
    for (const char *Path : Outside) {
      HANDLE File = CreateFile(Path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(File, INVALID_HANDLE_VALUE) << Path;
      CloseHandle(File);
    }

    CapsuleEntry Entry;
    EXPECT_EQ(readCapsuleEntry(1, Capsule, Entry), DWORD(KAVO_E_CAPSULE_LIST_DAMAGED));
    std::string Path;
    EXPECT_NE(capsuleFilePath(1, Capsule, "MPG", Path), 0u) << Path;
    KavoDeleteTape(Me, Id, 1);
    for (const auto &[Path, Bytes] : Victims) {
      ASSERT_TRUE(Store.Files.count(Path)) << Path << " was removed";
      EXPECT_TRUE(Store.Files[Path] == Bytes) << Path << " changed";
    }
    for (const char *Path : Outside)
      EXPECT_NE(GetFileAttributes(Path), INVALID_FILE_ATTRIBUTES) << Path << " was deleted";
    // The entry is blanked by hand, as a repair would.
    CapsuleEntry Blank;
    std::string Bytes;
    ASSERT_TRUE(encodeCapsuleRecord(Blank, Bytes));
    List.replace(At, CapsuleRecordSize, Bytes);
  }
  // Names of the expected form pass.
  for (const char *Good : {"0001.SVD", "0002a.svd", "Evening news.SVD"})
    EXPECT_TRUE(isCapsuleFileName(Good)) << Good;
}
