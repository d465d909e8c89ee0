// Disk space: the length and quality arithmetic, and the pre-allocation of a
// timer recording's files, which the write close cuts back to the data.
#include "tapes/tape_fixture.h"

#include "vaultdb/tapes/disk_space.h"
#include "vaultdb/tapes/tape_info.h"
#include "lookup/qualtab/qualtab.h"

#include "platform/kernel/machine.h"

#include <filesystem>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

// Checks the sums that turn a recording length and quality into file sizes, and the files reserved
// from those sums on drives mapped to host folders. Movie bytes are an eighth of the mux bitrate
// per whole second; index bytes are 7220 per whole half second plus 328. A tape is created, loaded
// through info(), given a reservation and, in one test, opened, written and closed, with the
// record's Status and the files on disk compared along the way. Tapes from info() are given back
// with KavoFreeTape, the opened one with KavoCloseTape.
class TapeSpace : public TapeTest {
protected:
  uint64_t bytesPerSecond() { return uint64_t(QualtabGetMuxBitrate(1)) / 8; }
  // EXPECT is used because gtest's ASSERT macros need a function returning void. After a failed
  // read the test therefore goes on, possibly with a null pointer.
  TapeInfo *info(DWORD Id) {
    TapeInfo *Tape = nullptr;
    EXPECT_EQ(readTapeInfo(Me, Id, TapeReadDepth::Location, &Tape), 0u);
    return Tape;
  }
  // A missing file also counts as 0 bytes, so a test that must tell it from an empty one uses
  // exists().
  uint64_t sizeOf(DWORD Id, const char *Extension) {
    std::error_code Error;
    uint64_t Size = std::filesystem::file_size(hostPath(dataPath(Id, Extension)), Error);
    return Error ? 0 : Size;
  }
  bool exists(DWORD Id, const char *Extension) { return std::filesystem::exists(hostPath(dataPath(Id, Extension))); }
};

TEST_F(TapeSpace, LengthAndQualityGiveBytesAndBack) {
  ASSERT_GT(QualtabGetMuxBitrate(1), 0);
  ULONGLONG Movie = 1, Index = 1;
  // 1999 ms is cut down, not rounded: 1999 / 1000 gives 1 second of movie and 1999 / 500 gives 3
  // index records, so 3 * 7220 + 328 = 21988 bytes.
  ASSERT_EQ(KavoCalcDiskSpaceFromTime(Me, 1999, 1, &Movie, &Index), 0u);
  EXPECT_EQ(Movie, bytesPerSecond()) << "one whole second";
  EXPECT_EQ(Index, 3u * 7220 + 328) << "three whole half seconds";
  ASSERT_EQ(KavoCalcDiskSpaceFromTime(Me, 0, 1, &Movie, &Index), 0u);
  EXPECT_EQ(Movie, 0u);
  EXPECT_EQ(Index, 328u);
  // The marker value 7 shows that an unknown quality leaves the movie size as the caller had it.
  Movie = Index = 7;
  EXPECT_EQ(KavoCalcDiskSpaceFromTime(Me, 1000, 99, &Movie, &Index), DWORD(KAVO_E_NO_MUX_BITRATE));
  EXPECT_EQ(Movie, 7u);
  // Starting from 5 proves the call stores its result: 328 bytes are used up by the index header,
  // which leaves no time.
  DWORD Ms = 5;
  EXPECT_EQ(KavoCalcTimeFromDiskSpace(Me, 328, 0, 1, &Ms), 0u);
  EXPECT_EQ(Ms, 0u);
  EXPECT_EQ(KavoCalcTimeFromDiskSpace(Me, 1000, 0, 99, &Ms), DWORD(KAVO_E_NO_MUX_BITRATE));
  EXPECT_EQ(Ms, 0u);
}

TEST_F(TapeSpace, APreAllocatedRecordingIsCutBackToItsDataAtTheClose) {
  DWORD Id = createTape("timer");
  TapeInfo *Tape = info(Id);
  // 60000 ms hold 120 half seconds, so the index file is reserved at 120 * 7220 + 328 = 866728
  // bytes.
  ASSERT_EQ(_KavoReserveTapeDiskSpace(Me, Tape, 60000), 0u);
  EXPECT_EQ(uint64_t(Tape->assignedTotalMovieSize), 60 * bytesPerSecond());
  EXPECT_EQ(Tape->Status, 4u);
  KavoFreeTape(Me, Tape);
  EXPECT_EQ(record(Id).Status, 4);
  EXPECT_EQ(sizeOf(Id, "MPG"), 60 * bytesPerSecond());
  EXPECT_EQ(sizeOf(Id, "SSX"), 120u * 7220 + 328);

  // A shorter reservation cuts the files down in place.
  Tape = info(Id);
  ASSERT_EQ(_KavoReserveTapeDiskSpace(Me, Tape, 30000), 0u);
  KavoFreeTape(Me, Tape);
  EXPECT_EQ(sizeOf(Id, "MPG"), 30 * bytesPerSecond());
  EXPECT_EQ(sizeOf(Id, "SSX"), 60u * 7220 + 328);

  ASSERT_EQ(KavoOpenTape(Me, &Tape, Id, 1), 0u);
  ULONGLONG Written = 0;
  ASSERT_EQ(writeMovie(Tape, 30000, 0, &Written), 0u) << "a pre-allocated file is never reported full";
  std::vector<BYTE> Index(328, 2);
  ASSERT_EQ(KavoWriteIndexInfoData(Me, Index.data(), 328, 0, &Written, Tape), 0u);
  ASSERT_EQ(KavoCloseTape(Me, Tape), 0u);
  // The sizes now follow the 30000 and 328 bytes written, no longer the 30 seconds reserved, and
  // Status goes from 4 back to 0.
  EXPECT_EQ(sizeOf(Id, "MPG"), 30000u);
  EXPECT_EQ(sizeOf(Id, "SSX"), 328u);
  EXPECT_EQ(record(Id).Status, 0);
  EXPECT_EQ(record(Id).MovieSize, 30000);

  Tape = info(Id);
  EXPECT_EQ(_KavoReserveTapeDiskSpace(Me, Tape, 0), DWORD(KAVO_E_TAPE_BAD_LENGTH));
  // One millisecond more than 24 hours (86400000 ms) is refused, as is a length of zero.
  EXPECT_EQ(_KavoReserveTapeDiskSpace(Me, Tape, 86400001), DWORD(KAVO_E_TAPE_BAD_LENGTH));
  KavoFreeTape(Me, Tape);
}

TEST_F(TapeSpace, APreAllocationWithoutRoomLeavesNoFiles) {
  // Drive E: keeps 100 MiB in reserve; about 60 MiB are left for data.
  tavisk::kernel::DriveDefinition Drive;
  Drive.Letter = 'E';
  Drive.HostFolder = "drives/E";
  Drive.Capacity = 170ull * 1024 * 1024;
  // The drive has to exist before a folder is put on it; the tape reaches E: through its cabinet,
  // whose folder lies there.
  ASSERT_EQ(tavisk::kernel::defineDrive(Drive), 0u);
  DWORD Folder = 0, Cabinet = 0, Id = 0;
  ASSERT_EQ(KavoAddFolder(Me, "E:\\Rec", "Small", &Folder), 0u);
  ASSERT_EQ(KavoAddCabinet(Me, &Cabinet, "Small", Folder), 0u);
  ASSERT_EQ(KavoCreateTape(Me, &Id, "an hour", Cabinet, "tests", 0, 1), 0u);
  TapeInfo *Tape = info(Id);
  // An hour needs far more than is left: the movie file takes it all, and
  // the index file then finds no room.
  EXPECT_EQ(_KavoReserveTapeDiskSpace(Me, Tape, 3600000), DWORD(KAVO_E_NO_ROOM));
  KavoFreeTape(Me, Tape);
  EXPECT_FALSE(exists(Id, "MPG"));
  EXPECT_FALSE(exists(Id, "SSX"));
  EXPECT_EQ(record(Id).Status, 3);

  // Ten seconds fit on the same drive, so the failed attempt has not kept the space it took.
  ASSERT_EQ(reserveTapeSpaceByID(Me, Id, 10000), 0u);
  EXPECT_EQ(record(Id).Status, 4);
  // The status passed in, 3, is the one the record holds afterwards.
  ASSERT_EQ(releaseTapeSpaceByID(Me, Id, 3), 0u);
  EXPECT_EQ(record(Id).Status, 3);
  EXPECT_FALSE(exists(Id, "MPG"));
}

TEST_F(TapeSpace, AFileOnTheFirstListedMediumWithRoom) {
  char Path[MAX_PATH] = {};
  ULONGLONG Size = 0;
  // Sizes are passed as low and high 32-bit halves: 1 << 20 with 0 is 1 MiB, while 0 with 0x40000
  // further down is 2^50 bytes.
  ASSERT_EQ(_KavoGetDiskSpace(Me, "%c:%s\\spare.dat", Path, 1 << 20, 0, 1 << 20, 0, &Size, 1), 0u);
  EXPECT_STREQ(Path, "C:\\DB\\spare.dat");
  EXPECT_EQ(Size, 1u << 20);
  EXPECT_EQ(std::filesystem::file_size(hostPath(Path)), 1u << 20);
  // The format takes the letter and the directory and nothing else.
  EXPECT_EQ(_KavoGetDiskSpace(Me, "%s%c", Path, 1, 0, 1, 0, &Size, 0), DWORD(KAVO_E_MISSING));
  EXPECT_EQ(_KavoGetDiskSpace(Me, "%c:%s\\%s", Path, 1, 0, 1, 0, &Size, 0), DWORD(KAVO_E_MISSING));
  // No listed medium has a petabyte free.
  EXPECT_EQ(_KavoGetDiskSpace(Me, "%c:%s\\big.dat", Path, 0, 0x40000, 0, 0x40000, &Size, 0), DWORD(KAVO_E_NO_ROOM));
  // Size still held 1 MiB from the first call, so the zero was written by a refused one.
  EXPECT_EQ(Size, 0u);
}

TEST_F(TapeSpace, MediaFiguresCountEachDriveOnce) {
  // Capped drives, so that their figures stand still while the test runs.
  for (auto [Letter, GiB] : {std::pair<char, uint64_t>{'C', 3}, {'D', 2}, {'E', 1}}) {
    tavisk::kernel::DriveDefinition Drive;
    Drive.Letter = Letter;
    Drive.HostFolder = std::string("drives/") + Letter;
    Drive.Capacity = GiB << 30;
    ASSERT_EQ(tavisk::kernel::defineDrive(Drive), 0u);
  }
  DWORD Folder = 0;
  ASSERT_EQ(KavoAddFolder(Me, "D:\\One", "One", &Folder), 0u);
  ASSERT_EQ(KavoAddFolder(Me, "D:\\Two", "Two", &Folder), 0u);
  ASSERT_EQ(KavoAddFolder(Me, "E:\\Three", "Three", &Folder), 0u);
  int64_t Total = 0, Free = 0;
  // D: carries two folders but is added once here; a sum taken per folder would count its 2 GiB
  // twice.
  for (char Letter : {'C', 'D', 'E'}) {
    int64_t DriveFree = 0, DriveTotal = 0;
    ASSERT_EQ(mediumFreeBytes(Letter, DriveFree, &DriveTotal), 0u);
    Total += DriveTotal;
    Free += DriveFree;
  }
  MediaInfo Info{};
  DWORD Time = 0;
  ASSERT_EQ(KavoGetTotalMediaInfo4(Me, 1, &Info, &Time), 0u);
  EXPECT_EQ(Info.TotalBytes, Total);
  EXPECT_EQ(Info.FreeBytes, Free);
  EXPECT_EQ(Time, timeFromDiskSpace(uint64_t(Free), uint32_t(QualtabGetMuxBitrate(1))));

  // An unknown cabinet leaves the record alone and gives no time.
  MediaInfo Untouched{'x', 5, 6};
  // The call returns 0 even for an unknown cabinet, so only the time, reset from 7 to 0, tells the
  // caller that nothing was found.
  Time = 7;
  EXPECT_EQ(KavoGetTotalMediaInfo3(Me, 1, &Untouched, &Time, 3000), 0u);
  EXPECT_EQ(Untouched.TotalBytes, 5);
  EXPECT_EQ(Time, 0u);
  // Info still holds the sum over three drives, so a match with C: alone shows that this call
  // refilled it.
  ASSERT_EQ(KavoGetTotalMediaInfo2(Me, 1, &Info, &Time), 0u);
  int64_t CFree = 0;
  ASSERT_EQ(mediumFreeBytes('C', CFree), 0u);
  EXPECT_EQ(Info.FreeBytes, CFree) << "the default folder lies on C:";
}

} // namespace
