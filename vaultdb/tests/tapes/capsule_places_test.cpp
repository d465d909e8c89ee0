// Where a capsule's files lie is kept between look-ups while no process
// writes the catalogue; any write of it, finished or under way, makes the
// next look-up read the tables again.
#include "tapes/tape_fixture.h"

#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/core/write_count.h"
#include "vaultdb/tapes/tape_update.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace vaultdb::test {
namespace {

using CapsulePlaces = TapeTest;

CapsuleEntry entryOf(const TapeFields &Record) {
  CapsuleEntry Entry;
  EXPECT_EQ(readCapsuleEntry(uint32_t(Record.FolderID), uint32_t(Record.VideoCapsuleID), Entry), 0u);
  return Entry;
}

TEST_F(CapsulePlaces, AnEntryRewrittenAfterALookUpIsSeenByTheNext) {
  const DWORD Id = createTape("kept");
  ASSERT_NE(Id, 0u);
  const TapeFields Record = record(Id);
  const std::string Before = dataPath(Id, "MPG");
  ASSERT_EQ(dataPath(Id, "MPG"), Before);
  EXPECT_NE(Before.find("0001.MPG"), std::string::npos) << Before;

  // The tape table changes on every open and close: the place stays kept,
  // and stays right.
  ASSERT_EQ(updateTapeRecordLocked(Id, [](TapeFields &) -> DWORD { return 0; }), 0u);
  EXPECT_EQ(dataPath(Id, "MPG"), Before);

  CapsuleEntry Entry = entryOf(Record);
  std::strcpy(Entry.FileName, "0077.SVD");
  ASSERT_EQ(writeCapsuleEntry(uint32_t(Record.FolderID), Entry), 0u);
  const std::string After = dataPath(Id, "MPG");
  EXPECT_NE(After.find("0077.MPG"), std::string::npos) << After;
}

// A writer that has begun and not ended (another process halfway, or one
// killed there) may have changed any byte: nothing kept is used meanwhile.
TEST_F(CapsulePlaces, NothingKeptIsUsedWhileACatalogueWriteIsUnderWay) {
  const DWORD Id = createTape("halfway");
  ASSERT_NE(Id, 0u);
  const TapeFields Record = record(Id);
  const std::string Before = dataPath(Id, "SSX");
  std::string ListPath;
  ASSERT_EQ(capsuleListPath(uint32_t(Record.FolderID), ListPath), 0u);
  {
    WriteScope Halfway(WriteKind::Catalogue);
    // The bytes of the entry's file name, changed beneath the library.
    std::fstream List(hostPath(ListPath), std::ios::in | std::ios::out | std::ios::binary);
    std::string Bytes((std::istreambuf_iterator<char>(List)), std::istreambuf_iterator<char>());
    const size_t At = Bytes.find("0001.SVD");
    ASSERT_NE(At, std::string::npos);
    List.seekp(std::streamoff(At));
    List.write("0042", 4);
    List.close();
    const std::string During = dataPath(Id, "SSX");
    EXPECT_NE(During.find("0042.SSX"), std::string::npos) << During;
  }
  EXPECT_NE(dataPath(Id, "SSX").find("0042.SSX"), std::string::npos);
  EXPECT_NE(Before, dataPath(Id, "SSX"));
}

TEST(WriteKinds, OnlyTheCatalogueTablesCountAsCatalogueWrites) {
  const struct {
    const char *Path;
    WriteKind Kind;
  } Cases[] = {
      {"C:\\DB\\VAULTDB\\VAULTDBFolder.SVD", WriteKind::Catalogue},
      {"C:\\DB\\VAULTDB\\VAULTDBDrive.SVD~new", WriteKind::Catalogue},
      {"D:\\Movies\\VAULTDB\\vaultdbvideocapsulelist.svd", WriteKind::Catalogue},
      {"C:\\DB\\VAULTDB\\VAULTDBVideoCapsule.TRN", WriteKind::Other},
      {"C:\\DB\\VAULTDB\\VAULTDBClient.TRN~new", WriteKind::Other},
      {"C:\\DB\\0001.SVD", WriteKind::Other},
      {"C:\\DB\\VAULTDBFolder.SVD.bak", WriteKind::Other},
  };
  for (const auto &Case : Cases)
    EXPECT_EQ(writeKindOf(Case.Path), Case.Kind) << Case.Path;
}

} // namespace
} // namespace vaultdb::test
