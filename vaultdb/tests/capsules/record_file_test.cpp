// The stand-alone record file: its bytes (shifted and plain), the readers
// with and without header, the TapeInfo adapters, and what is refused.
#include "capsules/capsule_fixture.h"

#include "vaultdb/tapes/tape_info.h"

#include <cstring>
#include <functional>
#include <map>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

class RecordFile : public TableTest {
protected:
  static RecordFileContent sample() {
    RecordFileContent C;
    TapeFields &F = C.Fields;
    F.TapeID = 12345;
    std::strcpy(F.CreatorName, "rec");
    F.TapelibID = 5;
    F.BestScene = 7;
    F.RecDate = {2003, 8, 4, 9, 5, 7, 0};
    F.MovieSize = 4294967296LL; // 4 GiB: no 32-bit cut
    F.Status = 1;
    F.Quality = 1;
    std::strcpy(F.TapeName, "News");
    std::strcpy(F.UID, "not a guid");
    F.GenreCode = 12;
    F.TrailerID = 12345;
    C.Memo = "line1\r\nline2";
    return C;
  }
  std::string &file(const std::string &Path) { return Store.Files[Path]; }
  std::string record(const std::string &Path) { return file(Path).substr(RecordFileHeaderSize); }
};

TEST_F(RecordFile, HeaderBlockEndsAtItsFieldLine) {
  ASSERT_EQ(writeRecordFile("C:\\T\\0001.SVD", sample()), 0u);
  const std::string &Bytes = file("C:\\T\\0001.SVD");
  ASSERT_EQ(Bytes.size(), 8192u);
  const std::string Top = "# VAULTDBExtTape\r\n"
                          "# This file is used for Vidmora and will be modified automaticaly.\r\n"
                          "# You CANNOT edit/remove/rename/move this file.\r\n"
                          "FileVersion: 02.00.00.990913\r\n";
  const std::string Last =
      "# TapeID:(sizeof)CreatorName:CreatorName:Type:TapelibID:BestScene:RecDate:DeleteDate:LastModifiedDate:"
      "MovieSize:IndexSize:Length:NotPlayed:Quality:(sizeof)Caption:Caption:Channel:ReadOnly:Status:LastPlayed:"
      "Bookmark:Markvis:Delete:(sizeof)TapeName:TapeName:TapePassword\r\n";
  EXPECT_EQ(Bytes.substr(0, Top.size()), Top);
  size_t Fill = 2048 - Last.size() - 2 - Top.size();
  EXPECT_EQ(Bytes.substr(Top.size(), Fill), std::string(Fill, '#'));
  EXPECT_EQ(Bytes.substr(2048 - Last.size() - 2, Last.size() + 2), "\r\n" + Last);
}

// Columns from the field table of the stored (shifted) layout: the first
// digit of the ID is dropped, the trailer keeps all five.
TEST_F(RecordFile, StoredRecordByteForByte) {
  ASSERT_EQ(writeRecordFile("C:\\T\\0001.SVD", sample()), 0u);
  std::string R = record("C:\\T\\0001.SVD");
  ASSERT_EQ(R.size(), 6144u);
  std::string Head = "2345:03:rec" + std::string(61, ' ') + ":0:005:0000000007:20030804090507000:" +
                     std::string(17, '0') + ":20030804090507000:04294967296:00000000000:000000000:1:01:0000:";
  EXPECT_EQ(R.substr(0, Head.size()), Head);
  EXPECT_EQ(R.substr(183, 5), "0000:");
  EXPECT_EQ(R.substr(445, 9), "0000:0:1:");                // Channel, ReadOnly, Status
  EXPECT_EQ(R.substr(476, 15), "-0000001:0:004:");         // Markvis, Delete, name length
  EXPECT_EQ(R.substr(491, 5), "News ");
  EXPECT_EQ(R.substr(776, 20), "00:" + std::string(16, ' ') + ":"); // no password
  EXPECT_EQ(R.substr(836, 37), std::string(36, ' ') + ":");        // no valid UID
  EXPECT_EQ(R.substr(873, 12), "00012:99999:");
  EXPECT_EQ(R.substr(885, 132), std::string(132, '#'));
  EXPECT_EQ(R.substr(1017, 7), "12345\r\n");
  EXPECT_EQ(R.substr(1024, 17), "0012:line1\r\nline2");
  EXPECT_EQ(R.substr(1041, 4084), std::string(4084, ' '));
  EXPECT_EQ(R.substr(5125, 1019), ":" + std::string(1016, '#') + "\r\n");

  // Another extension keeps the five-digit ID and every column one later.
  ASSERT_EQ(writeRecordFile("C:\\T\\export.dat", sample()), 0u);
  std::string Plain = record("C:\\T\\export.dat");
  EXPECT_EQ(Plain.substr(0, 6), "12345:");
  EXPECT_EQ(Plain.substr(1, 1016), R.substr(0, 1016));
  EXPECT_EQ(Plain.substr(1017), R.substr(1017));
}

TEST_F(RecordFile, ReadsBackWhatWasWritten) {
  for (const char *Path : {"C:\\T\\0001.SVD", "C:\\T\\0001.sdb", "C:\\T\\x.dat"}) {
    ASSERT_EQ(writeRecordFile(Path, sample()), 0u) << Path;
    RecordFileContent Back;
    ASSERT_EQ(readRecordFile(Path, Back), 0u) << Path;
    EXPECT_EQ(Back.Fields.TrailerID, 12345);
    EXPECT_STREQ(Back.Fields.CreatorName, "rec");
    EXPECT_STREQ(Back.Fields.TapeName, "News");
    EXPECT_EQ(Back.Fields.MovieSize, 4294967296LL);
    EXPECT_EQ(Back.Fields.TapelibID, 5);
    EXPECT_EQ(Back.Fields.GenreCode, 12);
    EXPECT_EQ(Back.Memo, "line1\r\nline2");
    EXPECT_EQ(Back.Version.Major, 2u);
    EXPECT_STREQ(Back.Version.Date, "19990913");
  }
}

TEST_F(RecordFile, GenreFillerOfOlderFilesReadsAsNone) {
  ASSERT_EQ(writeRecordFile("C:\\T\\0001.SVD", sample()), 0u);
  // Byte 874 of the unshifted record is stored at 873.
  file("C:\\T\\0001.SVD").replace(2048 + 873, 12, std::string(12, '#'));
  RecordFileContent Back;
  ASSERT_EQ(readRecordFile("C:\\T\\0001.SVD", Back), 0u);
  EXPECT_EQ(Back.Fields.GenreCode, 99999);
  EXPECT_EQ(Back.Fields.SubgenreCode, 99999);
}

TEST_F(RecordFile, HeaderlessReaderTakesTheOpenStateAndRefusesAnEmptyRecord) {
  RecordFileContent C = sample();
  C.Fields.cStatus = 'W';
  C.Fields.AssignedTotalMovieSize = 5000000000LL;
  ASSERT_EQ(writeRecordFile("C:\\T\\0001.SVD", C), 0u);
  RecordFileContent Back;
  ASSERT_EQ(readRecordFileHeaderless("C:\\T\\0001.SVD", Back), 0u);
  EXPECT_EQ(Back.Fields.cStatus, 'W');
  EXPECT_EQ(Back.Fields.AssignedTotalMovieSize, 5000000000LL);
  ASSERT_EQ(readRecordFile("C:\\T\\0001.SVD", Back), 0u);
  EXPECT_EQ(Back.Fields.cStatus, ' ');
  EXPECT_EQ(Back.Fields.AssignedTotalMovieSize, 0);

  file("C:\\T\\0001.SVD").replace(2048, 6144, std::string(6144, '\0'));
  EXPECT_EQ(readRecordFileHeaderless("C:\\T\\0001.SVD", Back), uint32_t(KAVO_E_RECORD_FILE_EMPTY));
}

// What the readers refuse; each case damages a good file one way.
TEST_F(RecordFile, DamagedFilesAreRefused) {
  struct Case {
    const char *Name;
    void (*Damage)(std::string &Bytes);
    DWORD Expected;
  } Cases[] = {
      {"header only", [](std::string &B) { B.resize(2048); }, KAVO_E_RECORD_FILE_SHORT},
      {"short header", [](std::string &B) { B.resize(100); }, KAVO_E_RECORD_FILE_SHORT},
      {"no version", [](std::string &B) { B.replace(B.find("FileVersion: "), 4, "Fxle"); }, KAVO_E_RECORD_FILE_VERSION},
      {"bad version", [](std::string &B) { B.replace(B.find("02.00.00."), 9, "02x00x00x"); }, KAVO_E_BAD_VERSION},
      {"separator", [](std::string &B) { B[2048 + 4] = 'x'; }, KAVO_E_TABLE_DAMAGED},
      {"memo length", [](std::string &B) { B.replace(2048 + 1024, 4, "4097"); }, KAVO_E_TABLE_DAMAGED},
      {"name length", [](std::string &B) { B.replace(2048 + 487, 3, "300"); }, KAVO_E_TABLE_DAMAGED},
  };
  for (const Case &C : Cases) {
    ASSERT_EQ(writeRecordFile("C:\\T\\0001.SVD", sample()), 0u);
    C.Damage(file("C:\\T\\0001.SVD"));
    RecordFileContent Back;
    EXPECT_EQ(readRecordFile("C:\\T\\0001.SVD", Back), C.Expected) << C.Name;
  }
  RecordFileContent Back;
  EXPECT_EQ(readRecordFile("C:\\T\\none.SVD", Back), uint32_t(KAVO_E_RECORD_FILE_OPEN));
}

// A value that does not fit its columns is refused before the file is
// touched: the record on disk stays as it was.
TEST_F(RecordFile, NoFieldIsWrittenWiderThanItsColumns) {
  ASSERT_EQ(writeRecordFile("C:\\T\\0001.SVD", sample()), 0u);
  const std::string Before = file("C:\\T\\0001.SVD");
  struct Case {
    const char *Name;
    void (*Change)(RecordFileContent &C);
  } Cases[] = {
      {"memo", [](RecordFileContent &C) { C.Memo.assign(4097, 'm'); }},
      {"play counter", [](RecordFileContent &C) { C.Fields.PlayCounter = 10000; }},
      {"quality", [](RecordFileContent &C) { C.Fields.Quality = 100; }},
      {"cabinet", [](RecordFileContent &C) { C.Fields.TapelibID = 1000; }},
      {"length", [](RecordFileContent &C) { C.Fields.Length = -1000000000; }},
      {"tape ID", [](RecordFileContent &C) { C.Fields.TapeID = 100000; }},
  };
  for (const Case &C : Cases) {
    RecordFileContent Content = sample();
    C.Change(Content);
    EXPECT_EQ(writeRecordFile("C:\\T\\0001.SVD", Content), uint32_t(KAVO_E_RECORD_FILE_WRITE)) << C.Name;
    EXPECT_EQ(file("C:\\T\\0001.SVD"), Before) << C.Name;
  }
  // A memo of exactly 4096 bytes fills the field.
  RecordFileContent Full = sample();
  Full.Memo.assign(4096, 'm');
  ASSERT_EQ(writeRecordFile("C:\\T\\0001.SVD", Full), 0u);
  EXPECT_EQ(record("C:\\T\\0001.SVD").substr(5124, 2), "m:");
}

TEST_F(RecordFile, AFailedWriteLeavesNoFileBehind) {
  Store.resetFaults();
  Store.FailAt = 2; // the open succeeds, the header write fails
  EXPECT_EQ(writeRecordFile("C:\\T\\0001.SVD", sample()), uint32_t(KAVO_E_RECORD_FILE_HEADER));
  Store.resetFaults();
  EXPECT_EQ(Store.Files.count("C:\\T\\0001.SVD"), 0u);
  Store.FailAt = 3; // the record write fails
  Store.Calls = 0;
  EXPECT_EQ(writeRecordFile("C:\\T\\0001.SVD", sample()), uint32_t(KAVO_E_RECORD_FILE_WRITE));
  Store.resetFaults();
  EXPECT_EQ(Store.Files.count("C:\\T\\0001.SVD"), 0u);
}

// The TapeInfo writer: cabinet and Status only for local cabinets, no
// number of ours for a server's tape, the open write's byte counts in an
// "SDB" file, the stored sizes in any other.
TEST_F(RecordFile, TapeInfoWriterKeepsTheFileRules) {
  struct Case {
    const char *Path;
    uint32_t ID, Cabinet;
    const char *TapeID, *Cabinet3, *Status, *Movie;
  } Cases[] = {
      {"C:\\T\\a.SVD", 7, 5, "0007", "005", "1", "00000000100"},
      {"C:\\T\\b.SVD", 33007, 33000, "3007", "000", "0", "00000000100"},
      {"C:\\T\\c.SVD", 0x10007, 5, "0000", "005", "1", "00000000100"},
      {"C:\\T\\d.sdb", 7, 5, "0007", "005", "1", "00000000999"},
  };
  for (const Case &C : Cases) {
    TapeInfo *Tape = newBlankTapeInfo();
    ASSERT_NE(Tape, nullptr);
    Tape->ID = C.ID;
    Tape->libID = C.Cabinet;
    Tape->Status = 1;
    Tape->MovieSize = 100;
    Tape->MovieBytes = 999;
    ASSERT_TRUE(setTapeText(Tape->Name, "Tape"));
    ASSERT_TRUE(setTapeText(Tape->Memo, "memo"));
    ASSERT_EQ(_KavoWriteTapeRecordFile(nullptr, C.Path, Tape), 0u) << C.Path;
    freeTapeInfo(Tape);
    std::string R = record(C.Path);
    EXPECT_EQ(R.substr(0, 4), C.TapeID) << C.Path;
    EXPECT_EQ(R.substr(75, 3), C.Cabinet3) << C.Path;
    EXPECT_EQ(R.substr(452, 1), C.Status) << C.Path;
    EXPECT_EQ(R.substr(144, 11), C.Movie) << C.Path;
  }
  TapeInfo *Back = nullptr;
  ASSERT_EQ(_KavoReadTapeRecordFile(nullptr, "C:\\T\\a.SVD", 42, &Back), 0u);
  EXPECT_EQ(Back->ID, 7u);
  EXPECT_EQ(Back->libID, 42u); // the reader's cabinet, not the file's
  EXPECT_STREQ(Back->Memo, "memo");
  EXPECT_EQ(Back->Version.Major, 2u);
  EXPECT_EQ(Back->cStatus, '-');
  freeTapeInfo(Back);
}

TEST_F(RecordFile, PieceListLinesFollowTheRecord) {
  ASSERT_EQ(writeRecordFile("C:\\T\\0001.SDB", sample()), 0u);
  file("C:\\T\\0001.SDB") += "\\QvxExt\\0001.MPG\r\n\r\n\\QvxExt\\0001b.MPG\r\n" + std::string(300, 'x') + "\r\n\\QvxExt\\0001.SSX";
  std::vector<std::string> Lines;
  ASSERT_EQ(readRecordFilePieces("C:\\T\\0001.SDB", Lines), 0u);
  EXPECT_EQ(Lines, (std::vector<std::string>{"\\QvxExt\\0001.MPG", "\\QvxExt\\0001b.MPG", "\\QvxExt\\0001.SSX"}));
}

} // namespace

namespace {

// A kill at any step of a record file's rewrite: the store dies at its N-th
// call (every later call fails, as nothing runs after a kill) or at its N-th
// close with the waiting writes dropped, torn or kept, for N = 1, 2, ...
// until a run meets neither. Afterwards the file reads back whole, as its
// old content or its new one, and the next rewrite succeeds.
class RecordFileKill : public RecordFile {
protected:
  static RecordFileContent named(const char *Name, const char *Memo) {
    RecordFileContent C = sample();
    std::strcpy(C.Fields.TapeName, Name);
    C.Memo = Memo;
    return C;
  }
  // The name the file holds now; empty when it does not read.
  std::string nameOnFile(const std::string &Path) {
    RecordFileContent Read;
    if (readRecordFile(Path, Read) != 0)
      return std::string();
    return std::string(Read.Fields.TapeName) + "/" + Read.Memo;
  }
};

TEST_F(RecordFileKill, EveryStepLeavesTheOldOrTheNewFile) {
  const std::string Path = "C:\\T\\0001.SVD";
  struct Writer {
    const char *Name;
    std::function<void()> Run;
  } Writers[] = {
      {"whole file", [&] { writeRecordFile(Path, named("new", "new memo")); }},
      {"record block",
       [&] {
         std::string Block;
         if (readRecordBlock(Path, Block) != 0)
           return;
         std::memcpy(Block.data() + RecordFileColumn::TapeName, "new", 4);
         writeRecordBlock(Path, Block);
       }},
  };
  for (const Writer &W : Writers) {
    Store.Files.clear();
    ASSERT_EQ(writeRecordFile(Path, named("old", "old memo")), 0u);
    const std::map<std::string, std::string> Initial = Store.Files;
    W.Run();
    const std::string New = nameOnFile(Path);
    ASSERT_NE(New, "old/old memo") << W.Name;
    for (int Mode = 0; Mode < 4; ++Mode) {
      for (int At = 1;; ++At) {
        Store.Files = Initial;
        Store.resetFaults();
        if (Mode == 0) {
          Store.FailAt = At;
          Store.Persistent = true;
        } else {
          Store.CrashAtClose = At;
          Store.Kind = CrashKind(Mode - 1);
        }
        W.Run();
        bool Hit = Store.Fired || Store.Crashed;
        Store.resetFaults();
        std::string Where = std::string(W.Name) + " mode " + std::to_string(Mode) + " at " + std::to_string(At);
        std::string Now = nameOnFile(Path);
        EXPECT_TRUE(Now == "old/old memo" || Now == New) << Where << ": " << Now;
        ASSERT_EQ(writeRecordFile(Path, named("later", "")), 0u) << Where;
        if (!Hit)
          break;
        ASSERT_LT(At, 50) << Where;
      }
    }
  }
}

} // namespace
