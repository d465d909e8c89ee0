/*
 * Sets up the second and third recording folders for the copy tests, makes tapes with known
 * content there and reads tapes back for comparison. The helpers go through the same Kavo calls as
 * a client: a tape is created, opened for writing, filled and closed, and the reading helpers open
 * it again without write access. Helpers that return a value report errors with EXPECT and go on,
 * so a failed open shows up as ID 0 or empty data.
 */
#include "copy/copy_fixture.h"

#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/tapes/tape_register.h"
#include "vaultdb/tapes/tape_update.h"

#include "platform/kernel/machine.h"
#include "platform/kernel/kernel.h"

#include <algorithm>
#include <filesystem>

namespace vaultdb::test {

void PrintTo(const TapeData &Data, std::ostream *Out) {
  *Out << "movie " << Data.Movie.size() << " bytes, index " << Data.Index.size() << " bytes";
}

void CopyTest::SetUp() {
  TapeTest::SetUp();
  // A fatal failure in TapeTest::SetUp leaves only that function, so it has to be asked for here
  // before the folders are built on a broken database.
  if (HasFatalFailure())
    return;
  // D:\Rec is added below, so its drive has to exist first.
  defineDrive('D', 0);
  ASSERT_EQ(KavoAddFolder(Me, "C:\\Second", "Second", &SecondFolder), 0u);
  ASSERT_EQ(KavoAddCabinet(Me, &SecondCabinet, "Second shelf", SecondFolder), 0u);
  ASSERT_EQ(KavoAddFolder(Me, "D:\\Rec", "Rec", &OtherFolder), 0u);
  ASSERT_EQ(KavoAddCabinet(Me, &OtherCabinet, "Other shelf", OtherFolder), 0u);
  ASSERT_EQ(KavoGetDefaultCabinet(Me, &HomeCabinet), 0u);
  // Drops the posts caused by this set-up, so a test sees only those of its own calls.
  Windows.Posts.clear();
}

void CopyTest::defineDrive(char Letter, uint64_t Capacity) {
  tavisk::kernel::DriveDefinition Drive;
  Drive.Letter = Letter;
  // The std::string comes first because a literal plus a char would move the pointer instead of
  // appending; 'D' gives "drives/D".
  Drive.HostFolder = std::string("drives/") + Letter;
  Drive.Capacity = Capacity;
  ASSERT_EQ(tavisk::kernel::defineDrive(Drive), 0u);
}

DWORD CopyTest::recordedTape(const char *Name, uint64_t MovieBytes, uint64_t IndexBytes, DWORD CabinetID) {
  DWORD Id = 0;
  EXPECT_EQ(KavoCreateTape(Me, &Id, Name, CabinetID ? CabinetID : HomeCabinet, "tests", 0, 1), 0u) << Name;
  TapeInfo *Tape = nullptr;
  EXPECT_EQ(KavoOpenTape(Me, &Tape, Id, 1), 0u);
  if (!Tape)
    return 0;
  EXPECT_EQ(writeMovie(Tape, MovieBytes), 0u);
  std::string Index(IndexBytes, '\0');
  // Each index byte depends on its position: byte 0 is patternByte(3), byte 1 patternByte(10),
  // byte 2 patternByte(17).
  for (size_t I = 0; I < Index.size(); ++I)
    Index[I] = char(patternByte(I * 7 + 3));
  ULONGLONG Written = 0;
  EXPECT_EQ(KavoWriteIndexInfoData(Me, reinterpret_cast<const BYTE *>(Index.data()), DWORD(Index.size()), 0,
                                   &Written, Tape),
            0u);
  // While the tape is open for writing, a copy of it is refused as being recorded, so it is closed
  // before its ID is handed out.
  EXPECT_EQ(KavoCloseTape(Me, Tape), 0u);
  return Id;
}

// The list data is a 16-byte header, with the kind in byte 4 and the entry count in byte 12, then
// 8 bytes per movie. Kind and count are each written as one byte, so both must stay below 256.
DWORD CopyTest::listTape(const char *Name, const std::vector<DWORD> &Movies, uint16_t Kind, DWORD CabinetID) {
  DWORD Id = 0;
  EXPECT_EQ(KavoCreateTape(Me, &Id, Name, CabinetID ? CabinetID : HomeCabinet, "tests", 1, 1), 0u) << Name;
  std::string Data(16, '\0');
  Data[4] = char(Kind);
  Data[12] = char(Movies.size());
  for (DWORD Movie : Movies) {
    std::string Entry(8, '\0');
    // The ID goes into bytes 4 to 7 of the entry, lowest byte first: 300 is stored as 2C 01 00 00.
    for (int B = 0; B < 4; ++B)
      Entry[4 + B] = char(Movie >> (8 * B));
    Data += Entry;
  }
  TapeInfo *Tape = nullptr;
  EXPECT_EQ(KavoOpenTape(Me, &Tape, Id, 1), 0u);
  if (!Tape)
    return 0;
  ULONGLONG Written = 0;
  EXPECT_EQ(KavoWriteListData(Me, reinterpret_cast<const BYTE *>(Data.data()), DWORD(Data.size()), 0, &Written, Tape),
            0u);
  EXPECT_EQ(KavoCloseTape(Me, Tape), 0u);
  // A movie named twice keeps both entries in the list data but gets one reference: {5, 5, 9}
  // gives three entries and two references.
  std::vector<DWORD> Once;
  for (DWORD Movie : Movies)
    if (std::find(Once.begin(), Once.end(), Movie) == Once.end())
      Once.push_back(Movie);
  for (DWORD Movie : Once)
    EXPECT_EQ(KavoTapeAppendRefferenceInfo(Me, Id, Movie), 0u);
  return Id;
}

std::string CopyTest::listData(DWORD TapeID) {
  TapeInfo *Tape = nullptr;
  EXPECT_EQ(KavoOpenTape(Me, &Tape, TapeID, 0), 0u);
  if (!Tape)
    return {};
  std::string Data;
  for (;;) {
    char Chunk[4096];
    ULONGLONG Got = 0;
    DWORD Result = KavoReadListData(Me, reinterpret_cast<BYTE *>(Chunk), sizeof Chunk, 0, &Got, Tape);
    // Appended before the result is looked at, so bytes that come with an error or with the end of
    // the data are kept.
    Data.append(Chunk, size_t(Got));
    if (Result || Got == 0)
      break;
  }
  KavoCloseTape(Me, Tape);
  return Data;
}

std::vector<DWORD> CopyTest::listEntries(const std::string &Data) {
  std::vector<DWORD> Ids;
  if (Data.size() < 16)
    return Ids;
  size_t Count = uint8_t(Data[12]) | uint8_t(Data[13]) << 8;
  // The count is not relied on alone: an entry must lie wholly inside the data. With a count of 3
  // and 32 bytes, entries 0 and 1 are read and the third, which would end at 40, is not.
  for (size_t E = 0; E < Count && 16 + E * 8 + 8 <= Data.size(); ++E) {
    DWORD Id = 0;
    for (int B = 0; B < 4; ++B)
      Id |= DWORD(uint8_t(Data[16 + E * 8 + 4 + B])) << (8 * B);
    Ids.push_back(Id);
  }
  return Ids;
}

// Reads the movie and then the index through one handle. Bytes 68 to 104 of the index, a length
// byte and 36 characters of UID, become dots, so a copy with a new UID still compares equal to its
// source; an index shorter than 105 bytes stays as read.
TapeData CopyTest::readData(DWORD TapeID) {
  TapeData Data;
  TapeInfo *Tape = nullptr;
  EXPECT_EQ(KavoOpenTape(Me, &Tape, TapeID, 0), 0u) << TapeID;
  if (!Tape)
    return Data;
  for (bool Index : {false, true}) {
    std::string &Into = Index ? Data.Index : Data.Movie;
    for (;;) {
      char Chunk[65536];
      ULONGLONG Got = 0;
      DWORD Result = Index ? KavoReadIndexInfoData(Me, reinterpret_cast<BYTE *>(Chunk), sizeof Chunk, 0, &Got, Tape)
                           : KavoReadMovieData(Me, reinterpret_cast<BYTE *>(Chunk), sizeof Chunk, 0, &Got, Tape);
      Into.append(Chunk, size_t(Got));
      if (Result || Got == 0)
        break;
    }
  }
  KavoCloseTape(Me, Tape);
  // The index header carries the tape's own UID: compare what follows it.
  if (Data.Index.size() >= 105)
    Data.Index.replace(68, 37, 37, '.');
  return Data;
}

std::vector<DWORD> CopyTest::tapesNamed(const std::string &Name) {
  std::vector<DWORD> Ids;
  DWORD Id = 0;
  // Id starts at 0 and 0 ends the walk, so an empty table gives an empty list.
  for (KavoFirstTape(Me, &Id, 0); Id != 0; KavoNextTape(Me, &Id, Id, 0)) {
    TapeFields T;
    if (readTapeFields(Id, T) == 0 && Name == T.TapeName)
      Ids.push_back(Id);
  }
  return Ids;
}

std::vector<std::string> CopyTest::filesIn(const std::string &Directory) {
  std::vector<std::string> Names;
  std::error_code Error;
  // With the error code overload, a directory that cannot be opened gives an empty list instead of
  // an exception.
  for (const auto &Entry : std::filesystem::directory_iterator(hostPath(Directory), Error))
    if (Entry.is_regular_file())
      Names.push_back(Entry.path().filename().string());
  // Directory order is unspecified; sorting lets two listings be compared directly.
  std::sort(Names.begin(), Names.end());
  return Names;
}

std::string CopyTest::nextDataPath(DWORD FolderID, const char *Extension) {
  uint32_t Capsule = 0;
  EXPECT_EQ(nextCapsuleID(FolderID, Capsule), 0u);
  std::string Path;
  EXPECT_EQ(chooseRecordFilePath(FolderID, Capsule, Path), 0u);
  // The last three characters of the chosen path are swapped for Extension, which is therefore
  // given without a dot, as in "SSX".
  return Path.substr(0, Path.size() - 3) + Extension;
}

} // namespace vaultdb::test
