// The export of a capsule as a file set and its copy into a cabinet against
// the real database: the bytes, the record and the scene header written;
// every failure and cancel leaving no file of its own and any older file
// set as it was; a new capsule deleted again whenever the copy fails.
#include "import_machine.h"
#include "worker_machine.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace shelfview::test {
namespace {

// Runs the export and copy workers on capsules made in a real database, through a layer that can
// fail the Nth call of a chosen kind and a progress log that can cancel at a chosen step. The
// tests then compare the files or the new capsule with what the database returns for the source.
// The recorded message boxes are counted as well: one for a failure, none for a success or a
// cancel. Exports go to a folder seen as drive Z: or to a drive E: of a set size, copies to
// another cabinet or a removable library on E:.
uint32_t exportLe32(const WorkerBytes &B, size_t At) {
  return uint32_t(B[At]) | uint32_t(B[At + 1]) << 8 | uint32_t(B[At + 2]) << 16 | uint32_t(B[At + 3]) << 24;
}

class ExportFileSetTest : public WorkerMachine {
protected:
  // A fatal failure in the base SetUp only leaves that function, so it is asked for here before
  // the root path is used.
  void SetUp() override {
    WorkerMachine::SetUp();
    if (HasFatalFailure())
      return;
    Out = rootHostPath() + "/out";
    std::filesystem::create_directories(Out);
  }
  // The path as the worker gets it, with a drive letter; host() names the files of the same folder
  // for the standard library.
  std::string target() const { return "Z:" + Out + "/news.mpg"; }
  std::string host(const char *Ext) const { return Out + "/news." + Ext; }
  // Files of the folder, working files included.
  std::vector<std::string> filesOut() const {
    std::vector<std::string> Names;
    for (const auto &E : std::filesystem::directory_iterator(Out))
      Names.push_back(E.path().filename().string());
    // The order of a directory walk is unspecified, and the tests compare with sorted lists.
    std::sort(Names.begin(), Names.end());
    return Names;
  }
  // An older set of the same name.
  void writeOlderSet() {
    // Each file holds its own extension as text, so a file that was replaced, cut short or swapped
    // with another is noticed.
    for (const char *Ext : {"mpg", "ssx", "sdb", "scx"})
      std::ofstream(host(Ext)) << "older " << Ext;
  }
  void expectOlderSet() {
    // The whole folder is compared, so a working file left behind fails the check just like a
    // missing old file.
    EXPECT_EQ(filesOut(), (std::vector<std::string>{"news.mpg", "news.scx", "news.sdb", "news.ssx"}));
    for (const char *Ext : {"mpg", "ssx", "sdb", "scx"}) {
      const std::string Old = std::string("older ") + Ext;
      EXPECT_EQ(fileBytes(host(Ext)), WorkerBytes(Old.begin(), Old.end())) << Ext;
    }
  }
  std::string Out;
};

TEST_F(ExportFileSetTest, TheSetHoldsTheMovieTheIndexTheRecordAndTheSceneHeader) {
  for (const int Kind : {2, 1}) {
    SCOPED_TRACE(Kind == 1 ? "MPEG-1 capsule" : "MPEG-2 capsule");
    const int Quality = qualityOfKind(Kind);
    // Stops on a negative result before it is cast to DWORD, where it would turn into a huge
    // quality number.
    ASSERT_GE(Quality, 0);
    // Three blocks and a bit of movie data, an index over one block.
    const WorkerBytes Movie = pattern(3 * 65536 + 1234, uint8_t(Kind));
    const DWORD Tape = makeCapsule(Kind == 1 ? "One" : "Two", Movie, indexData(10), DWORD(Quality));
    ASSERT_NE(Tape, 0u);
    const WorkerBytes Index = indexOf(Tape); // with what the database stamped on it
    // Forgets the previous kind's progress, since exactly one caption is expected per export.
    Log = {};
    ASSERT_TRUE(Workers->ExportFileSet(Tape, target()));
    EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
    EXPECT_EQ(fileBytes(host("mpg")), Movie);
    EXPECT_EQ(fileBytes(host("ssx")), Index);
    TapeInfo *Record = nullptr;
    // The record is read back by the database's own reader, which allocates it; it is released
    // with KavoFreeTape after the checks.
    ASSERT_EQ(KavoGetTapeInfoFromFile(client(), ("Z:" + host("sdb")).c_str(), &Record), 0u);
    EXPECT_STREQ(Record->Name, Kind == 1 ? "One" : "Two");
    EXPECT_EQ(uint64_t(Record->MovieSize), Movie.size());
    EXPECT_EQ(uint64_t(Record->IndexInfoSize), Index.size());
    EXPECT_EQ(Record->Quality, DWORD(Quality));
    KavoFreeTape(client(), Record);
    // The scene header is the one made from the capsule header; an MPEG-1
    // capsule's differs only in its multiplex rate.
    const std::array<uint8_t, 324> Made = CTapeApi::SceneIndexHeaderOf(Index.data(), false);
    WorkerBytes Expected(Made.begin(), Made.end());
    if (Kind == 1) {
      const uint32_t Rate = 1411200;
      std::memcpy(Expected.data() + 48, &Rate, 4);
    }
    EXPECT_EQ(fileBytes(host("scx")), Expected);
    // Offset 48 of the scene header takes the value found at offset 52 of the capsule's index,
    // except for MPEG-1, where it is the fixed 1411200.
    EXPECT_EQ(exportLe32(fileBytes(host("scx")), 48), Kind == 1 ? 1411200u : exportLe32(Index, 52));
    // Progress against the capsule's total, movie and index together.
    EXPECT_EQ(Log.Captions, std::vector<UINT>{351});
    ASSERT_FALSE(Log.Positions.empty());
    EXPECT_EQ(Log.Positions.back(), ProgressPercent(Movie.size() + Index.size(), Api->GetTapeSize(Tape)));
    // The second round writes over the first round's set, and there are still just four files.
    EXPECT_EQ(filesOut(), (std::vector<std::string>{"news.mpg", "news.scx", "news.sdb", "news.ssx"}));
  }
}

// What the export writes, the import takes back: a new capsule with the
// same movie and index bytes and the source's channel, caption, memo and
// recording date.
TEST_F(ExportFileSetTest, AnExportedSetImportsBackAsTheSameCapsule) {
  // Movie and index come from the import fixture's builders and not from pattern(), because this
  // set must also get through the import.
  const WorkerBytes Movie = ImportMachine::acceptedMovie(3 * 65536 + 1234);
  const DWORD Tape = makeCapsule("Round trip", Movie, ImportMachine::indexBytes(3), DWORD(qualityOfKind(2)));
  ASSERT_NE(Tape, 0u);
  // Read back from the database and not taken from the builder, since the stored index is what the
  // export writes.
  const WorkerBytes Index = indexOf(Tape);
  ASSERT_TRUE(Workers->ExportFileSet(Tape, target()));

  ASSERT_TRUE(Api->ImportCapsuleFiles(target(), "Back home"));
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  Api->RebuildIndex();
  // The import reports only success, so the new capsule is looked up by its name after the index
  // was rebuilt; 0 means none was found.
  DWORD Back = 0;
  for (int I = 0; I < Api->GetCapsuleCount(); ++I)
    if (Api->GetCapsuleName(DWORD(Api->GetCapsuleIdAt(I))) == "Back home")
      Back = DWORD(Api->GetCapsuleIdAt(I));
  ASSERT_NE(Back, 0u);
  // Without this the comparisons below could hold the source against itself.
  ASSERT_NE(Back, Tape);
  EXPECT_EQ(movieOf(Back), Movie);
  EXPECT_EQ(indexOf(Back), Index);
  TapeInfo *Source = nullptr, *Copy = nullptr;
  ASSERT_EQ(KavoGetTapeInfo(client(), Tape, &Source), 0u);
  ASSERT_EQ(KavoGetTapeInfo(client(), Back, &Copy), 0u);
  // The fixed values show that the fields were really filled; comparing with the source alone
  // would also pass if both were empty.
  EXPECT_EQ(Copy->Channel, 5);
  EXPECT_STREQ(Copy->Caption, "Channel five");
  EXPECT_STREQ(Copy->Memo, "a memo\r\nof two lines");
  EXPECT_EQ(Copy->Channel, Source->Channel);
  EXPECT_STREQ(Copy->Caption, Source->Caption);
  EXPECT_STREQ(Copy->Memo, Source->Memo);
  EXPECT_EQ(std::memcmp(&Copy->RecordDate, &Source->RecordDate, sizeof Source->RecordDate), 0);
  const KavoDateParts Recorded{2026, 3, 4, 20, 15, 7, 0};
  // Checks only the leading seven bytes, unlike the comparison with the source above, which covers
  // the whole date.
  EXPECT_EQ(std::memcmp(&Copy->RecordDate, &Recorded, 7), 0);
  KavoFreeTape(client(), Source);
  KavoFreeTape(client(), Copy);
}

TEST_F(ExportFileSetTest, AnEmptyCapsuleExportsWithoutAFault) {
  const DWORD Tape = makeCapsule("Empty", {}, {}, DWORD(QualtabGetDefaultTapeQuality()));
  ASSERT_NE(Tape, 0u);
  // The database opens no capsule without data: said, nothing left, and
  // no division by its size of 0.
  EXPECT_EQ(Api->GetTapeSize(Tape), 0u);
  EXPECT_FALSE(Workers->ExportFileSet(Tape, target()));
  EXPECT_EQ(tavisk::kernel::takeShownMessageBoxes().size(), 1u);
  EXPECT_TRUE(filesOut().empty());
  // Movie data of 0 bytes with an index: the same.
  const DWORD Indexed = makeCapsule("No movie", {}, indexData(0), DWORD(QualtabGetDefaultTapeQuality()));
  EXPECT_FALSE(Workers->ExportFileSet(Indexed, target()));
  EXPECT_EQ(tavisk::kernel::takeShownMessageBoxes().size(), 1u);
  EXPECT_TRUE(filesOut().empty());
}

TEST_F(ExportFileSetTest, AFailedOrCancelledRunLeavesTheOlderSetAsItWas) {
  const DWORD Tape = makeCapsule("News", pattern(4 * 65536, 3), indexData(12), DWORD(QualtabGetDefaultTapeQuality()));
  ASSERT_NE(Tape, 0u);
  // Each row uses one of two ways to stop the run. An Nth of 0 sets no fault and a CancelAt of -1
  // never cancels, so Nth also tells whether one message box is expected or none.
  struct Case {
    const char *Label;
    FaultyWorkerDb::Call Kind;
    int Nth;
    DWORD Code;
    int CancelAt;
  };
  // The cancel positions count progress steps and are not percentages. The movie has four blocks
  // of 65536 bytes, so step 2 falls within the movie and step 5 after it, in the index.
  const Case Cases[] = {
      {"a movie read fails mid-copy", FaultyWorkerDb::MovieRead, 2, 2006, -1},
      {"an index read fails", FaultyWorkerDb::IndexRead, 1, 9003, -1},
      {"the header read for the scene index fails", FaultyWorkerDb::IndexRead, 3, 1012, -1},
      {"cancelled during the movie", FaultyWorkerDb::MovieRead, 0, 0, 2},
      {"cancelled during the index", FaultyWorkerDb::MovieRead, 0, 0, 5},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Label);
    // Written anew for each case, so that one case's damage cannot carry over into the next.
    writeOlderSet();
    // A fresh object drops the fault set by the previous case, which a cancel case would otherwise
    // still meet.
    Faulty = FaultyWorkerDb();
    if (C.Nth)
      Faulty.failAt(C.Kind, C.Nth, C.Code);
    Log = {};
    Log.CancelAtPosition = C.CancelAt;
    EXPECT_FALSE(Workers->ExportFileSet(Tape, target()));
    EXPECT_EQ(tavisk::kernel::takeShownMessageBoxes().size(), C.Nth ? 1u : 0u);
    expectOlderSet();
  }
  // Without an older set nothing at all is left.
  for (const char *Ext : {"mpg", "ssx", "sdb", "scx"})
    std::filesystem::remove(host(Ext));
  Faulty = FaultyWorkerDb();
  // Two movie reads succeed before this one fails, so the run is already under way when it has to
  // clean up.
  Faulty.failAt(FaultyWorkerDb::MovieRead, 3, 2006);
  EXPECT_FALSE(Workers->ExportFileSet(Tape, target()));
  EXPECT_TRUE(filesOut().empty());
}

TEST_F(ExportFileSetTest, FreeSpaceEqualToTheNeedPassesAndOneByteLessRefuses) {
  const DWORD Tape = makeCapsule("Sized", pattern(1000000, 9), indexData(1), DWORD(QualtabGetDefaultTapeQuality()));
  ASSERT_NE(Tape, 0u);
  TapeInfo *Light = nullptr;
  ASSERT_EQ(KavoGetTapeInfoLight(client(), Tape, &Light), 0u);
  // The need is taken from the stored record and not from the test's own data, as the movie and
  // the index both count.
  const uint64_t Need = uint64_t(Light->MovieSize) + uint64_t(Light->IndexInfoSize);
  KavoFreeTape(client(), Light);
  // The smallest drive whose free bytes less the margin (a hundredth of
  // the drive) hold the need.
  uint64_t Capacity = Need;
  // The margin grows with the drive, so the size is found by stepping. With a need of 1000000 and
  // a margin rounded down, 1010100 leaves 999999 and is too small, while 1010101 leaves exactly
  // 1000000.
  while (Capacity - WorkerFreeSpaceMargin(Capacity) < Need)
    ++Capacity;
  // The two sizes lie on either side of the limit: the first just holds the set, the second lacks
  // one byte.
  for (const uint64_t Size : {Capacity, Capacity - 1}) {
    SCOPED_TRACE(Size);
    const std::string Drive = defineDriveE(Size);
    const bool Fits = Size == Capacity;
    EXPECT_EQ(Workers->ExportFileSet(Tape, "E:\\news.mpg"), Fits);
    const auto Boxes = tavisk::kernel::takeShownMessageBoxes();
    ASSERT_EQ(Boxes.size(), Fits ? 0u : 1u);
    if (!Fits) {
      // The refusal has to name both the capsule and the drive.
      EXPECT_NE(Boxes[0].Text.find("\"Sized\""), std::string::npos) << Boxes[0].Text;
      EXPECT_NE(Boxes[0].Text.find("drive E:"), std::string::npos) << Boxes[0].Text;
    }
    size_t Left = 0;
    for ([[maybe_unused]] const auto &E : std::filesystem::directory_iterator(Drive))
      ++Left;
    // A refused export must leave the drive empty, not merely lack the finished set.
    EXPECT_EQ(Left, Fits ? 4u : 0u);
    // Clears the drive, so the files of the first size do not take up room or get counted with the
    // second.
    for (const auto &E : std::filesystem::directory_iterator(Drive))
      std::filesystem::remove(E.path());
  }
}

TEST_F(ExportFileSetTest, APasswordCapsuleIsNotExported) {
  const DWORD Tape = makeCapsule("Locked", pattern(1000, 1), indexData(1), DWORD(QualtabGetDefaultTapeQuality()));
  ASSERT_EQ(KavoSetTapePassword(client(), Tape, "secret"), 0u);
  EXPECT_FALSE(Workers->ExportFileSet(Tape, target()));
  // The refusal is explained in one box.
  EXPECT_EQ(tavisk::kernel::takeShownMessageBoxes().size(), 1u);
  EXPECT_TRUE(Log.Captions.empty()) << "refused before the progress is made";
  EXPECT_TRUE(filesOut().empty());
}

// Ordinary cabinets are searched with KavoQueryTapeName, while the tapes of a removable library
// are found here by walking through them.
class CopyToCabinetTest : public WorkerMachine {
protected:
  // The tape named Name on the removable library Cabinet, 0 when none.
  DWORD libraryTape(DWORD Cabinet, const char *Name) {
    DWORD Id = 0;
    // The walk ends at the first nonzero result or when the next id is 0; each step continues from
    // the id just looked at.
    for (DWORD R = KavoFirstExtTape(client(), &Id, Cabinet); R == 0 && Id != 0;
         R = KavoNextExtTape(client(), &Id, Id, 1)) {
      TapeInfo *Info = nullptr;
      // The name is compared while the record is still held; it is then released on both paths,
      // before a match returns.
      const bool Match = KavoGetTapeInfoLight(client(), Id, &Info) == 0 && Info && std::string(Info->Name) == Name;
      KavoFreeTape(client(), Info);
      if (Match)
        return Id;
    }
    return 0;
  }
};

TEST_F(CopyToCabinetTest, APlainCopyKeepsTheDataAndEveryAttribute) {
  const DWORD Other = makeCabinet("Other");
  const WorkerBytes Movie = pattern(2 * 65536 + 77, 4);
  // The last argument is the length, given a value of its own so that the copy's can be recognised
  // below.
  const DWORD Source = makeCapsule("Source", Movie, indexData(3), DWORD(QualtabGetDefaultTapeQuality()), 1, 123456);
  ASSERT_NE(Source, 0u);
  const WorkerBytes Index = indexOf(Source);
  // A finished copy returns 1; the failed, refused and cancelled ones further down return 0.
  ASSERT_EQ(Workers->CopyToCabinet(Source, Other, "The copy", false), 1);
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  DWORD Copy = 0;
  ASSERT_EQ(KavoQueryTapeName(client(), &Copy, "The copy", Other), 0u);
  ASSERT_NE(Copy, 0u);
  EXPECT_EQ(movieOf(Copy), Movie);
  const WorkerBytes CopiedIndex = indexOf(Copy);
  // Only the length of the index is held equal here, while the movie is compared byte for byte.
  ASSERT_EQ(CopiedIndex.size(), Index.size());
  TapeInfo *A = nullptr, *B = nullptr;
  ASSERT_EQ(KavoGetTapeInfo(client(), Source, &A), 0u);
  ASSERT_EQ(KavoGetTapeInfo(client(), Copy, &B), 0u);
  EXPECT_EQ(B->Quality, A->Quality);
  EXPECT_EQ(B->MovieSize, A->MovieSize);
  EXPECT_EQ(B->IndexInfoSize, A->IndexInfoSize);
  EXPECT_EQ(B->Channel, A->Channel);
  EXPECT_STREQ(B->Caption, A->Caption);
  EXPECT_STREQ(B->Memo, A->Memo);
  EXPECT_EQ(std::memcmp(&B->RecordDate, &A->RecordDate, sizeof A->RecordDate), 0);
  // Length and creator are compared with fixed values, the other attributes with the source's
  // record.
  EXPECT_EQ(B->Length, 123456u);
  EXPECT_STREQ(B->Creator, "Reelbrowse");
  KavoFreeTape(client(), A);
  KavoFreeTape(client(), B);
  EXPECT_EQ(Log.Captions, std::vector<UINT>{353});
  // The last step reported by a complete copy is 99, not 100.
  EXPECT_EQ(Log.Positions.back(), 99);
}

TEST_F(CopyToCabinetTest, AFailedOrCancelledCopyDeletesTheNewCapsule) {
  const DWORD Other = makeCabinet("Other");
  const DWORD Source = makeCapsule("Source", pattern(3 * 65536, 5), indexData(2), DWORD(QualtabGetDefaultTapeQuality()));
  ASSERT_NE(Source, 0u);
  // Kept before the runs, so that each failed copy can be shown to have left the source's data
  // alone.
  const WorkerBytes Movie = movieOf(Source);
  struct Case {
    const char *Label;
    FaultyWorkerDb::Call Kind;
    int Nth;
    DWORD Code;
    int CancelAt;
  };
  // The faults hit reading the source, writing the movie and writing the index. The movie has
  // three blocks of 65536 bytes, so the third movie write is its last, and most of the new
  // capsule's data is already stored when it fails.
  const Case Cases[] = {
      {"a movie read fails", FaultyWorkerDb::MovieRead, 2, 2006, -1},
      {"a movie write fails", FaultyWorkerDb::MovieWrite, 3, 10005, -1},
      {"an index write fails", FaultyWorkerDb::IndexWrite, 1, 2003, -1},
      {"cancelled", FaultyWorkerDb::MovieRead, 0, 0, 1},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Label);
    Faulty = FaultyWorkerDb();
    if (C.Nth)
      Faulty.failAt(C.Kind, C.Nth, C.Code);
    Log = {};
    Log.CancelAtPosition = C.CancelAt;
    EXPECT_EQ(Workers->CopyToCabinet(Source, Other, "Half", false), 0);
    EXPECT_EQ(tavisk::kernel::takeShownMessageBoxes().size(), C.Nth ? 1u : 0u);
    // Starts at 1 because a name that is not found is no error: the query still returns 0 and has
    // to set the id to 0 itself.
    DWORD Left = 1;
    EXPECT_EQ(KavoQueryTapeName(client(), &Left, "Half", Other), 0u);
    EXPECT_EQ(Left, 0u);
    EXPECT_EQ(movieOf(Source), Movie) << "the source stays";
  }
}

TEST_F(CopyToCabinetTest, AnEmptyCapsuleIsRefusedWithoutAFaultAndLeavesNothing) {
  const DWORD Other = makeCabinet("Other");
  const DWORD Empty = makeCapsule("Empty", {}, {}, DWORD(QualtabGetDefaultTapeQuality()));
  EXPECT_EQ(Workers->CopyToCabinet(Empty, Other, "Empty copy", false), 0);
  EXPECT_EQ(tavisk::kernel::takeShownMessageBoxes().size(), 1u) << "the database opens no capsule without data";
  // As above, a nonzero start makes sure that the 0 comes from the query.
  DWORD Left = 1;
  EXPECT_EQ(KavoQueryTapeName(client(), &Left, "Empty copy", Other), 0u);
  EXPECT_EQ(Left, 0u);
}

TEST_F(CopyToCabinetTest, ACreationRefusalIsShownAndMakesNothing) {
  const DWORD Source = makeCapsule("Source", pattern(1000, 6), indexData(1), DWORD(QualtabGetDefaultTapeQuality()));
  const DWORD Other = makeCabinet("Other");
  // The escape ends before the n, which is no hexadecimal digit, so the name holds the control
  // character 1 followed by the word name.
  EXPECT_EQ(Workers->CopyToCabinet(Source, Other, "Bad\x01name", false), 0);
  const auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  // Counted twice: first as the library layer knows the cabinet now, then after its index has been
  // read anew from the database.
  EXPECT_EQ(Api->CountCapsulesInCabinet(Other), 0);
  Api->RebuildIndex();
  EXPECT_EQ(Api->CountCapsulesInCabinet(Other), 0);
}

TEST_F(CopyToCabinetTest, ACopyToARemovableLibraryHasItsSceneIndexAndNeedsRoom) {
  const WorkerBytes Movie = pattern(300000, 8);
  const DWORD Source = makeCapsule("Source", Movie, indexData(2), DWORD(QualtabGetDefaultTapeQuality()));
  const DWORD Library = mountLibraryE("Holiday", 0);
  ASSERT_NE(Library, 0u);
  ASSERT_EQ(Workers->CopyToCabinet(Source, Library, "On the card", false), 1);
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  const DWORD Copy = libraryTape(Library, "On the card");
  ASSERT_NE(Copy, 0u);
  EXPECT_EQ(movieOf(Copy), Movie);
  const std::string Scx = Workers->SceneIndexPathOf(Copy);
  ASSERT_FALSE(Scx.empty());
  // Having a path is not enough; the scene index must exist there as a file.
  EXPECT_EQ(GetFileAttributes(Scx.c_str()) != INVALID_FILE_ATTRIBUTES, true) << Scx;

  // Cancelled: the capsule goes, and no scene index stays behind.
  Log = {};
  Log.CancelAtPosition = 2;
  EXPECT_EQ(Workers->CopyToCabinet(Source, Library, "Cancelled", false), 0);
  // The lookup by walking the library must not find the cancelled name any more.
  EXPECT_EQ(libraryTape(Library, "Cancelled"), 0u);
  size_t Scenes = 0;
  // Searches the whole drive for either spelling of the extension. The finished copy from the
  // first half of the test accounts for the one file expected, so a second would belong to the
  // cancelled run.
  for (const auto &E : std::filesystem::recursive_directory_iterator(rootHostPath() + "/drive-e"))
    Scenes += E.path().extension() == ".scx" || E.path().extension() == ".SCX";
  EXPECT_EQ(Scenes, 1u) << "only the finished copy's";
}

TEST_F(CopyToCabinetTest, AMediumWithNoMoreRoomThanTheCapsuleRefusesNamingTheCabinet) {
  const WorkerBytes Movie = pattern(300000, 9);
  const DWORD Source = makeCapsule("Source", Movie, indexData(2), DWORD(QualtabGetDefaultTapeQuality()));
  TapeInfo *Light = nullptr;
  ASSERT_EQ(KavoGetTapeInfoLight(client(), Source, &Light), 0u);
  const uint64_t Need = uint64_t(Light->MovieSize) + uint64_t(Light->IndexInfoSize);
  KavoFreeTape(client(), Light);
  // The medium's free bytes: exactly the capsule's.
  const DWORD Library = mountLibraryE("Holiday", uint64_t(1) << 40);
  // The library's own files already take up room on the medium. Their sizes are summed so that the
  // drive can be made exactly that much larger than the need.
  uint64_t Used = 0;
  for (const auto &E : std::filesystem::recursive_directory_iterator(rootHostPath() + "/drive-e"))
    if (E.is_regular_file())
      Used += E.file_size();
  // The library was first mounted on a drive of 2 to the power of 40 bytes so that it could be set
  // up; now the drive shrinks until its free bytes equal the need. Equality is refused here,
  // whereas an export passes when the free bytes less the margin equal its need.
  defineDriveE(Used + Need, DRIVE_REMOVABLE);
  EXPECT_EQ(Workers->CopyToCabinet(Source, Library, "Too big", false), 0);
  const auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_NE(Boxes[0].Text.find("\"Too big\""), std::string::npos) << Boxes[0].Text;
  EXPECT_NE(Boxes[0].Text.find(Api->GetCabinetName(Library, false)), std::string::npos) << Boxes[0].Text;
  // A search for an empty text succeeds in every string, so an empty cabinet name would make the
  // check above meaningless.
  EXPECT_FALSE(Api->GetCabinetName(Library, false).empty());
  EXPECT_EQ(libraryTape(Library, "Too big"), 0u);
}

} // namespace
} // namespace shelfview::test
