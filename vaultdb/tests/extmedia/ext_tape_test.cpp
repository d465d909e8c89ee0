// External tapes: their file names, the enumeration of mounted libraries and
// their tapes.
#include "extmedia/ext_fixture.h"

#include "vaultdb/extmedia/ext_cache.h"
#include "vaultdb/extmedia/ext_tape_files.h"
#include "vaultdb/extmedia/ext_tapes.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_info.h"

#include <algorithm>
#include <cstring>

using namespace vaultdb;
using namespace vaultdb::test;

// Each row gives a name, whether it counts as a tape's file, and its number. A path in front and a
// lower-case extension are accepted. Three or five digits, a letter among the digits, number 0 and
// a missing name are refused.
TEST(ExtTapeFiles, OnlyFourDigitNamesOfATapeCount) {
  struct Case {
    const char *Name;
    bool Counts;
    DWORD Number;
  } Cases[] = {
      {"0001.SDB", true, 1},         {"E:\\QvxExt\\0042.sdb", true, 42}, {"1000.SDB", true, 1000},
      {"0000.SDB", false, 0},        {"001.SDB", false, 0},              {"00012.SDB", false, 0},
      {"00a1.SDB", false, 0},        {"", false, 0},                     {"E:\\QvxExt\\", false, 0},
  };
  for (const Case &C : Cases) {
    DWORD Number = 0;
    EXPECT_EQ(extTapeNumberOfName(C.Name, Number), C.Counts) << C.Name;
    // The number is compared only for accepted names, so the 0 in the refused rows promises
    // nothing about the output.
    if (C.Counts) {
      EXPECT_EQ(Number, C.Number) << C.Name;
    }
  }
  char Letter = 0;
  DWORD Number = 0;
  // This is the upper edge of E's block: 38000 must split into E and 1000, although 38000 is also
  // the library ID of F.
  EXPECT_TRUE(splitExtTapeID(33000 + 4 * 1000 + 1000, Letter, Number));
  EXPECT_EQ(Letter, 'E');
  EXPECT_EQ(Number, 1000u);
  EXPECT_FALSE(splitExtTapeID(8000, Letter, Number));
  EXPECT_EQ(extTapeFilePath('E', 7, "SDL"), "E:\\QvxExt\\0007.SDL");
}

namespace {

constexpr DWORD BaseE = 33000 + 4 * 1000;
// 38000, the same value as tape 1000 on E. Only the call it is passed to tells a library ID from a
// tape ID.
constexpr DWORD BaseF = 33000 + 5 * 1000;

class ExtTapes : public ExtMediaTest {
protected:
  // Every test starts with E initialised and mounted. The calls use the client window Me, so the
  // base SetUp comes first.
  void SetUp() override {
    ExtMediaTest::SetUp();
    insert('E', newMedium("card"));
    ASSERT_EQ(KavoInitializeExtMedia(Me, "E", "Holiday", 0), 0u);
    ASSERT_EQ(KavoMountExtMedia(Me, "E", nullptr), 0u);
  }

  // A recorded tape put on the medium as another computer would leave it:
  // record file, movie, index and companion file.
  DWORD putTape(char Letter, DWORD Number, const char *Name, const std::string &Movie = "movie",
                const std::string &Index = "index") {
    // The same arithmetic as BaseE, for any letter: 'G' gives 33000 + 6 * 1000 = 39000.
    DWORD Base = 33000 + DWORD(Letter - 'A') * 1000;
    TapeInfo *Tape = newBlankTapeInfo();
    Tape->ID = Base + Number;
    Tape->libID = Base;
    Tape->Name = strdup(Name);
    Tape->Creator = strdup("tvdeck");
    Tape->Caption = strdup("Channel 5");
    Tape->Memo = strdup("a memo");
    Tape->Status = 0;
    Tape->Length = 60000;
    // The sizes in the record are taken from the contents written below, so that record and files
    // agree.
    Tape->MovieBytes = int64_t(Movie.size());
    Tape->IndexBytes = int64_t(Index.size());
    std::string Path = extTapeFilePath(Letter, Number, "SDB");
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
    // cannot stand in a function that returns one.
    EXPECT_EQ(_KavoWriteTapeRecordFile(Me, Path.c_str(), Tape), 0u);
    freeTapeInfo(Tape);
    writeFile(extTapeFilePath(Letter, Number, "MPG"), Movie);
    writeFile(extTapeFilePath(Letter, Number, "SSX"), Index);
    writeFile(extTapeFilePath(Letter, Number, "SCX"), "scx");
    return Base + Number;
  }

  // The movie size is passed in two halves, so MovieHigh 1 with MovieLow 0 means 4 GiB.
  // KavoCreateExternalTape takes the low half first, the reverse of the order here.
  DWORD create(DWORD &TapeID, DWORD Source, DWORD MovieHigh = 0, DWORD MovieLow = 1000) {
    return KavoCreateExternalTape(Me, &TapeID, "New tape", "E:", 3, MovieLow, MovieHigh, 500, 0, Source);
  }

  // Collects one stream in pieces of up to 4096 bytes and relies on each read going on where the
  // last one ended. A read error ends the loop just as the end of data does, so it shows up as a
  // shorter string in the caller's comparison.
  std::string readAll(TapeInfo *Tape, bool Movie) {
    std::string Out;
    BYTE Buffer[4096];
    for (;;) {
      // Reset for each call, so a read that fails without setting it adds nothing.
      ULONGLONG Got = 0;
      DWORD Result = Movie ? KavoReadMovieData(Me, Buffer, sizeof(Buffer), 0, &Got, Tape)
                           : KavoReadIndexInfoData(Me, Buffer, sizeof(Buffer), 0, &Got, Tape);
      Out.append(reinterpret_cast<char *>(Buffer), size_t(Got));
      if (Result != 0 || Got == 0)
        return Out;
    }
  }
};

// Follows one tape through its states. Creation leaves only an SDL placeholder, closing the writer
// removes that and leaves a readable SDB record, the setters change the record, and deletion
// removes every file of the tape.
TEST_F(ExtTapes, ATapeIsCreatedWrittenReadRenamedAndDeleted) {
  DWORD Source = putTape('E', 5, "Source");
  DWORD TapeID = 0;
  ASSERT_EQ(create(TapeID, Source), 0u);
  ASSERT_GT(TapeID, BaseE);
  // Numbers run from 1 to 1000, so the ID lies between 37001 and 38000.
  ASSERT_LE(TapeID, BaseE + 1000);
  DWORD Number = TapeID - BaseE;
  EXPECT_EQ(noticeValues(KAVO_BC_TAPE_CREATED), std::vector<DWORD>{TapeID});
  EXPECT_TRUE(exists(extTapeFilePath('E', Number, "SDL")));
  EXPECT_FALSE(exists(extTapeFilePath('E', Number, "SDB"))) << "a pending tape is not listed";

  TapeInfo *Writer = nullptr;
  // The third argument, 1, opens the tape for writing; the reader further down passes 0.
  ASSERT_EQ(_KavoOpenExtTape(Me, TapeID, 1, 0, &Writer), 0u);
  EXPECT_STREQ(Writer->Name, "New tape");
  // Creator and memo were not given to create(). They come from the source tape that putTape()
  // recorded, while name and quality come from the call.
  EXPECT_STREQ(Writer->Creator, "tvdeck");
  EXPECT_STREQ(Writer->Memo, "a memo");
  EXPECT_EQ(Writer->Quality, 3u);
  // Both are longer than the 4096-byte buffer of readAll(), so reading them back takes several
  // calls.
  std::string Movie(300000, 'm'), Index(7220, 'x');
  ULONGLONG Written = 0;
  ASSERT_EQ(KavoWriteMovieData(Me, reinterpret_cast<const BYTE *>(Movie.data()), DWORD(Movie.size()), 0, &Written,
                               Writer),
            0u);
  ASSERT_EQ(KavoWriteIndexInfoData(Me, reinterpret_cast<const BYTE *>(Index.data()), DWORD(Index.size()), 0,
                                   &Written, Writer),
            0u);
  // The close completes the recording: the placeholder is gone, and the tape's information can be
  // read from here on.
  ASSERT_EQ(_KavoCloseExtTape(Me, Writer), 0u);
  EXPECT_FALSE(exists(extTapeFilePath('E', Number, "SDL")));
  writeFile(extTapeFilePath('E', Number, "SCX"), "scx"); // the capsule writer's companion file

  TapeInfo *Info = nullptr;
  ASSERT_EQ(_KavoReadExtTapeInfo(Me, TapeID, &Info), 0u);
  EXPECT_EQ(Info->ID, TapeID);
  EXPECT_EQ(Info->libID, BaseE);
  EXPECT_EQ(Info->Status, 0u);
  EXPECT_EQ(Info->MovieSize, int64_t(Movie.size()));
  EXPECT_EQ(Info->IsLocal, 0u);
  freeTapeInfo(Info);

  TapeInfo *Reader = nullptr;
  ASSERT_EQ(_KavoOpenExtTape(Me, TapeID, 0, 1, &Reader), 0u);
  EXPECT_EQ(readAll(Reader, true), Movie);
  EXPECT_EQ(readAll(Reader, false), Index);
  EXPECT_EQ(_KavoCloseExtTape(Me, Reader), 0u);

  ASSERT_EQ(_KavoSetExtTapeName(Me, TapeID, "Renamed"), 0u);
  ASSERT_EQ(_KavoSetExtTapeMemo(Me, TapeID, "new memo"), 0u);
  ASSERT_EQ(_KavoSetExtTapeLength(Me, TapeID, 123456), 0u);
  // The two refused calls must leave the record as it was. Name and memo are read back below as
  // "Renamed" and "new memo".
  EXPECT_EQ(_KavoSetExtTapeMemo(Me, TapeID, std::string(4097, 'm').c_str()), DWORD(KAVO_E_EXT_MEMO_LONG));
  EXPECT_EQ(_KavoSetExtTapeName(Me, TapeID, ""), DWORD(KAVO_E_NAME_EMPTY));
  std::string Stored;
  // The record starts 2048 bytes into the file, so the offsets added to 2048 below are positions
  // within the record.
  ASSERT_TRUE(readFile(extTapeFilePath('E', Number, "SDB"), Stored));
  std::string Digits = std::to_string(TapeID);
  // An ID of 37001 is stored as "7001" in front and as "37001" at 1017. Those five digits end at
  // 1022, where the line end follows.
  EXPECT_EQ(Stored.substr(2048, 4), Digits.substr(1)) << "the shifted record keeps four digits in front";
  EXPECT_EQ(Stored.substr(2048 + 1017, 5), Digits) << "and all five in its trailer";
  EXPECT_EQ(Stored.substr(2048 + 75, 3), "000") << "an external tape stores no cabinet";
  EXPECT_EQ(Stored.substr(2048 + 452, 1), "0") << "nor its status";
  EXPECT_EQ(Stored.substr(2048 + 1022, 2), "\r\n") << "the record keeps its trailer";
  EXPECT_EQ(Stored.substr(2048 + 6142, 2), "\r\n");
  ASSERT_EQ(_KavoReadExtTapeInfo(Me, TapeID, &Info), 0u);
  EXPECT_STREQ(Info->Name, "Renamed");
  EXPECT_STREQ(Info->Memo, "new memo");
  EXPECT_EQ(Info->Length, 123456u);
  freeTapeInfo(Info);

  std::string CachePath;
  // The cache path is fetched while the tape still exists, so that the same file can be checked
  // after the deletion.
  ASSERT_EQ(extCacheFilePath('E', Number, CachePath), 0u);
  EXPECT_TRUE(exists(CachePath)) << "reading built the tape's index cache";
  ASSERT_EQ(_KavoDeleteExtTape(Me, TapeID), 0u);
  for (const char *Extension : {"SDB", "MPG", "SSX", "SCX", "SDL"})
    EXPECT_FALSE(exists(extTapeFilePath('E', Number, Extension))) << Extension;
  EXPECT_FALSE(exists(CachePath)) << "a later tape of this number must not read this index";
  EXPECT_EQ(noticeValues(KAVO_BC_TAPE_DELETED), std::vector<DWORD>{TapeID});
  EXPECT_EQ(_KavoReadExtTapeInfo(Me, TapeID, &Info), DWORD(KAVO_E_RECORD_FILE_OPEN));
}

TEST_F(ExtTapes, OnlyTheCreatingProcessCanWriteAPendingTape) {
  DWORD Source = putTape('E', 5, "Source");
  // A pending tape of another process: its mapping and placeholder exist,
  // and the placeholder holds bytes that look like a handle and an address.
  DWORD Other = BaseE + 9;
  // The name ends in the tape's ID, 37000 + 9. The mapping lasts only while a handle to it is
  // open, so this one is kept until the end of the test.
  HANDLE Mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4712, "VAULTDBTapeIOTemp-37009");
  ASSERT_NE(Mapping, nullptr);
  // The length is given because the bytes contain zeros; without it the string would end after the
  // first byte.
  writeFile(extTapeFilePath('E', 9, "SDL"), std::string("\x10\x00\x00\x00\x00\x00\x40\x00", 8));
  TapeInfo *Tape = nullptr;
  EXPECT_EQ(_KavoOpenExtTape(Me, Other, 1, 0, &Tape), DWORD(KAVO_E_EXT_PLACEHOLDER));
  EXPECT_EQ(Tape, nullptr);

  // A tape of this process can be written once; a second write-open finds
  // nothing pending.
  DWORD Mine = 0;
  ASSERT_EQ(create(Mine, Source), 0u);
  // Creation must pass over number 9, which the other tape holds.
  EXPECT_NE(Mine, Other);
  ASSERT_EQ(_KavoOpenExtTape(Me, Mine, 1, 0, &Tape), 0u);
  TapeInfo *Again = nullptr;
  // The first writer is still open here, so the write-open itself uses up the pending state, not
  // the close.
  EXPECT_EQ(_KavoOpenExtTape(Me, Mine, 1, 0, &Again), DWORD(KAVO_E_EXT_PLACEHOLDER));
  EXPECT_EQ(_KavoCloseExtTape(Me, Tape), 0u);
  CloseHandle(Mapping);
}

// Occupies all 1000 numbers, each in one of the ways that must count as taken, and then frees
// exactly one.
TEST_F(ExtTapes, TakenNumbersAreNeverShared) {
  DWORD Source = putTape('E', 1, "Source");
  // Empty files are enough, since a number is taken by the file's name and not by what the file
  // holds.
  for (DWORD Number = 2; Number <= 997; ++Number)
    writeFile(extTapeFilePath('E', Number, "SDB"), "");
  writeFile(extTapeFilePath('E', 998, "SDL"), "");       // a placeholder left behind
  writeFile("E:\\QvxExt\\0999-copy.SDB", "");             // any record file of the number
  HANDLE Mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4712,
                                     "VAULTDBTapeIOTemp-38000"); // another process's pending tape 1000
  DWORD TapeID = 0;
  EXPECT_EQ(create(TapeID, Source), DWORD(KAVO_E_EXT_NUMBERS_TAKEN));
  // A refused creation hands out no ID and, as the next two checks show, leaves no placeholder
  // behind.
  EXPECT_EQ(TapeID, 0u);
  EXPECT_FALSE(exists(extTapeFilePath('E', 999, "SDL")));
  EXPECT_FALSE(exists(extTapeFilePath('E', 1000, "SDL")));
  // Closing the only handle ends the mapping and with it the claim on number 1000; no file ever
  // stood for that number.
  CloseHandle(Mapping);
  ASSERT_EQ(create(TapeID, Source), 0u);
  EXPECT_EQ(TapeID, BaseE + 1000) << "the only free number";
  DWORD Second = 0;
  EXPECT_EQ(create(Second, Source), DWORD(KAVO_E_EXT_NUMBERS_TAKEN)) << "its placeholder holds it";
}

// Each call breaks one condition and keeps the others, so the error names the check that refused
// it.
TEST_F(ExtTapes, CreationRefusals) {
  DWORD Source = putTape('E', 1, "Source");
  DWORD TapeID = 0;
  // High half 1 and low half 0 make 4294967296 bytes, the first size that is refused.
  EXPECT_EQ(create(TapeID, Source, 1, 0), DWORD(KAVO_E_EXT_MOVIE_TOO_LARGE)) << "exactly 4 GiB";
  insert('E', newMedium("card"), DRIVE_REMOVABLE, 104857600); // the same medium, 100 MiB in all
  // 4294967295 bytes pass the size limit, so the call gets as far as comparing with the 100 MiB
  // medium.
  EXPECT_EQ(create(TapeID, Source, 0, 0xFFFFFFFFu), DWORD(KAVO_E_EXT_NO_SPACE)) << "4 GiB - 1 passes that test";
  // No tape 77 was put on E. The default size of 1000 bytes fits the medium, so only the source
  // can be at fault.
  EXPECT_EQ(create(TapeID, BaseE + 77), DWORD(KAVO_E_EXT_SOURCE_TAPE));
  EXPECT_EQ(KavoCreateExternalTape(Me, &TapeID, "", "E", 3, 1, 0, 1, 0, Source), DWORD(KAVO_E_NAME_EMPTY));
  EXPECT_EQ(KavoCreateExternalTape(Me, &TapeID, std::string(257, 'n').c_str(), "E", 3, 1, 0, 1, 0, Source),
            DWORD(KAVO_E_NAME_TOO_LONG));
  // Unmounting comes last because it makes every later call on E fail, reading an existing tape
  // included.
  ASSERT_EQ(KavoUmountExtMedia(Me, "E"), 0u);
  EXPECT_EQ(create(TapeID, Source), DWORD(KAVO_E_EXT_NOT_MOUNTED));
  TapeInfo *Tape = nullptr;
  EXPECT_EQ(_KavoOpenExtTape(Me, Source, 0, 0, &Tape), DWORD(KAVO_E_EXT_NOT_MOUNTED));
}

// E is mounted without tapes, F is mounted with two, and G holds a tape but is never mounted. The
// walks must show E and F as libraries and only F's tapes.
TEST_F(ExtTapes, LibrariesAndTapesAreWalkedInOrder) {
  insert('F', newMedium("second"));
  ASSERT_EQ(KavoInitializeExtMedia(Me, "F", "Second", 0), 0u);
  ASSERT_EQ(KavoMountExtMedia(Me, "F", nullptr), 0u);
  putTape('F', 3, "three");
  putTape('F', 7, "seven");
  insert('G', newMedium("third"));
  ASSERT_EQ(KavoInitializeExtMedia(Me, "G", "Unmounted", 0), 0u);
  putTape('G', 1, "one");

  DWORD Library = 0;
  ASSERT_EQ(KavoFirstExtTapelib(Me, &Library), 0u);
  EXPECT_EQ(Library, BaseE);
  ASSERT_EQ(KavoNextExtTapelib(Me, &Library, Library), 0u);
  EXPECT_EQ(Library, BaseF);
  // The end of a walk is success with ID 0, not an error.
  ASSERT_EQ(KavoNextExtTapelib(Me, &Library, Library), 0u);
  EXPECT_EQ(Library, 0u);

  // A value that is no answer, so the 0 below must have been written by the call.
  DWORD TapeID = 99;
  EXPECT_EQ(KavoFirstExtTape(Me, &TapeID, BaseE), 0u);
  EXPECT_EQ(TapeID, 0u) << "a library without tapes has none, whatever the others hold";
  // Library 0 walks the tapes of all mounted libraries; E has none, so the walk must go on to F.
  ASSERT_EQ(KavoFirstExtTape(Me, &TapeID, 0), 0u);
  std::vector<DWORD> Seen;
  while (TapeID) {
    Seen.push_back(TapeID);
    ASSERT_EQ(KavoNextExtTape(Me, &TapeID, TapeID, 0), 0u);
  }
  // Sorting leaves the order of the tapes unchecked, but a tape that is missing or reported twice
  // still fails the comparison.
  std::sort(Seen.begin(), Seen.end());
  EXPECT_EQ(Seen, (std::vector<DWORD>{BaseF + 3, BaseF + 7})) << "the unmounted library is left out";
  // 37001 lies inside E's block but is not its start, so it is a tape ID and no library.
  EXPECT_EQ(KavoFirstExtTape(Me, &TapeID, BaseE + 1), DWORD(KAVO_E_BAD_TAPELIB_ID));
  // 39000 is a proper library ID, that of G, so the refusal is about mounting.
  EXPECT_EQ(KavoFirstExtTape(Me, &TapeID, 33000 + 6 * 1000), DWORD(KAVO_E_EXT_NOT_MOUNTED));
  EXPECT_EQ(KavoNextExtTape(Me, &TapeID, 8000, 0), DWORD(KAVO_E_BAD_TAPE_ID));
}

// Text after the record lists the files that hold the data, one per line, and the extension
// decides between movie and index.
TEST_F(ExtTapes, APieceListNamesTheDataFiles) {
  // The tape's own MPG and SSX are empty, so the sizes and bytes found below can come only from
  // the listed pieces.
  DWORD TapeID = putTape('E', 4, "Pieces", "", "");
  std::string Record;
  ASSERT_TRUE(readFile(extTapeFilePath('E', 4, "SDB"), Record));
  writeFile(extTapeFilePath('E', 4, "SDB"),
            Record + "\\QvxExt\\p1.MPG\r\n\\QvxExt\\p2.mpg\r\n\\QvxExt\\p2.MPG\r\n\\QvxExt\\i.SSX\r\nnotes.txt\r\n");
  writeFile("E:\\QvxExt\\p1.MPG", std::string(1000, '1'));
  writeFile("E:\\QvxExt\\p2.mpg", std::string(500, '2'));
  writeFile("E:\\QvxExt\\i.SSX", "index!");
  TapeInfo *Tape = nullptr;
  ASSERT_EQ(_KavoOpenExtTape(Me, TapeID, 0, 0, &Tape), 0u);
  // p1 has 1000 bytes and p2 has 500. The list names p2 twice, differing only in case, and
  // counting it twice would give 2000. notes.txt adds nothing.
  EXPECT_EQ(Tape->assignedTotalMovieSize, 1500);
  EXPECT_EQ(Tape->assignedTotalIndexInfoSize, 6);
  EXPECT_EQ(readAll(Tape, true), std::string(1000, '1') + std::string(500, '2'));
  _KavoCloseExtTape(Me, Tape);

  // Built from the saved record, so this list holds the missing piece alone.
  writeFile(extTapeFilePath('E', 4, "SDB"), Record + "\\QvxExt\\gone.MPG\r\n");
  EXPECT_EQ(_KavoOpenExtTape(Me, TapeID, 0, 0, &Tape), 7022u) << "a listed piece is missing";
}

TEST_F(ExtTapes, TapeInformationFromAnyRecordFile) {
  DWORD TapeID = putTape('E', 12, "Exported");
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfoFromFile(Me, extTapeFilePath('E', 12, "SDB").c_str(), &Info), 0u);
  EXPECT_STREQ(Info->Name, "Exported");
  // The call is given a path and no library, so the library ID stays 0.
  EXPECT_EQ(Info->libID, 0u);
  // Only the last four digits are compared, 7012 for tape 37012, as the front of the record holds
  // no more than those.
  EXPECT_EQ(Info->ID % 10000, TapeID % 10000);
  KavoFreeTape(Me, Info);
  EXPECT_NE(KavoGetTapeInfoFromFile(Me, "E:\\QvxExt\\none.SDB", &Info), 0u);
}

} // namespace
