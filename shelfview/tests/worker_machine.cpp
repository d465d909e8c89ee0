/*
 * Sets up the copy and export workers over a database that can be told to fail, and makes and
 * reads back the capsules they work on. The fixture's own helpers call the database directly, so
 * they neither use up nor trigger the faults set on Faulty. Each progress a worker asks for writes
 * into the one shared Log, which a test reads afterwards. Test data comes from a fixed generator,
 * so expected bytes can be computed again.
 */
#include "worker_machine.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/machine.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace shelfview::test {

namespace {

// Keeps only a reference to the log, so what was recorded outlives the progress object, which is
// handed over to the worker.
class LoggingProgress : public WorkerProgress {
public:
  explicit LoggingProgress(ProgressLog &L) : Log(L) {}
  void EnablePause() override { Log.Paused = true; }
  void SetPos(int Percent) override {
    Log.Positions.push_back(Percent);
    // The position is stored before the count is compared, so CancelAtPosition 1 cancels on the
    // first one shown; the default -1 matches no count.
    if (int(Log.Positions.size()) == Log.CancelAtPosition)
      Cancel();
  }
  void ShowRemaining(int64_t Seconds) override { Log.Remaining.push_back(Seconds); }

private:
  ProgressLog &Log;
};

} // namespace

void WorkerMachine::SetUp() {
  LibraryMachine::SetUp();
  if (HasFatalFailure())
    return;
  Workers = std::make_unique<CCapsuleWorkers>(*Api, Faulty, [this](UINT Caption) {
    Log.Captions.push_back(Caption);
    return std::make_unique<LoggingProgress>(Log);
  });
}

void WorkerMachine::TearDown() {
  // The workers were built on Api, so they go before the base class takes its part down.
  Workers.reset();
  LibraryMachine::TearDown();
}

DWORD WorkerMachine::makeCapsule(const std::string &Name, const WorkerBytes &Movie, const WorkerBytes &Index,
                                 DWORD Quality, DWORD Cabinet, uint32_t LengthMs) {
  DWORD Tape = 0;
  EXPECT_EQ(KavoCreateTape(client(), &Tape, Name.c_str(), Cabinet, "tests", 0, Quality), 0u) << Name;
  TapeInfo *Open = nullptr;
  EXPECT_EQ(KavoOpenTape(client(), &Open, Tape, 1), 0u);
  if (!Open)
    return 0;
  ULONGLONG Written = 0;
  if (!Movie.empty()) {
    EXPECT_EQ(KavoWriteMovieData(client(), Movie.data(), DWORD(Movie.size()), 0, &Written, Open), 0u);
  }
  if (!Index.empty()) {
    EXPECT_EQ(KavoWriteIndexInfoData(client(), Index.data(), DWORD(Index.size()), 0, &Written, Open), 0u);
  }
  EXPECT_EQ(KavoCloseTape(client(), Open), 0u);
  EXPECT_EQ(KavoSetTapeSource(client(), Tape, 5, "Channel five"), 0u);
  EXPECT_EQ(KavoSetTapeMemo(client(), Tape, "a memo\r\nof two lines"), 0u);
  EXPECT_EQ(KavoSetTapeRecordDate(client(), Tape, KavoDateParts{2026, 3, 4, 20, 15, 7, 0}), 0u);
  EXPECT_EQ(KavoSetTapeLength(client(), Tape, LengthMs), 0u);
  // Comes after the attributes are set, so that the rebuilt index takes them in.
  Api->RebuildIndex();
  return Tape;
}

WorkerBytes WorkerMachine::movieOf(DWORD Tape) {
  WorkerBytes All;
  TapeInfo *Open = nullptr;
  if (KavoOpenTape(client(), &Open, Tape, 0) != 0)
    return All;
  for (;;) {
    WorkerBytes Block(65536);
    ULONGLONG Read = 0;
    const DWORD R = KavoReadMovieData(client(), Block.data(), DWORD(Block.size()), 0, &Read, Open);
    // Bytes are appended before the result is looked at, so a read that fails partway still adds
    // what it delivered. The loop ends on an error or on a read of zero bytes.
    All.insert(All.end(), Block.begin(), Block.begin() + std::ptrdiff_t(Read));
    if (R != 0 || Read == 0)
      break;
  }
  KavoCloseTape(client(), Open);
  return All;
}

WorkerBytes WorkerMachine::indexOf(DWORD Tape) {
  WorkerBytes All;
  TapeInfo *Open = nullptr;
  if (KavoOpenTape(client(), &Open, Tape, 0) != 0)
    return All;
  for (;;) {
    WorkerBytes Block(65536);
    ULONGLONG Read = 0;
    const DWORD R = KavoReadIndexInfoData(client(), Block.data(), DWORD(Block.size()), 0, &Read, Open);
    All.insert(All.end(), Block.begin(), Block.begin() + std::ptrdiff_t(Read));
    if (R != 0 || Read == 0)
      break;
  }
  KavoCloseTape(client(), Open);
  return All;
}

WorkerBytes WorkerMachine::pattern(size_t Size, uint8_t Seed) {
  WorkerBytes B(Size);
  // Unsigned arithmetic wraps, so a Seed gives the same bytes on each run, and a shorter pattern
  // is the start of a longer one. Seed 0 starts from 1, and its first byte is 60.
  uint32_t X = Seed * 2654435761u + 1;
  for (uint8_t &V : B) {
    X = X * 1664525u + 1013904223u;
    V = uint8_t(X >> 24);
  }
  return B;
}

WorkerBytes WorkerMachine::indexData(int Records) {
  WorkerBytes B = pattern(328 + size_t(Records) * 7220, 77);
  B[0] = 'S';
  B[1] = 'S';
  B[2] = 'i';
  B[3] = 'x';
  return B;
}

int WorkerMachine::qualityOfKind(int Kind) {
  // Takes the lowest matching quality from 0 to 63, passing over those without a colour standard.
  for (int Q = 0; Q < 64; ++Q)
    if (QualtabGetMPEGType(Q) == Kind && QualtabGetColorStandard(Q) >= 0)
      return Q;
  return -1;
}

WorkerBytes WorkerMachine::fileBytes(const std::string &Host) {
  std::ifstream In(Host, std::ios::binary);
  return WorkerBytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

std::string WorkerMachine::defineDriveE(uint64_t Capacity, UINT Type) {
  const std::string Host = rootHostPath() + "/drive-e";
  std::filesystem::create_directories(Host);
  tavisk::kernel::DriveDefinition D;
  D.Letter = 'E';
  D.HostFolder = Host;
  D.Capacity = Capacity;
  D.Type = Type;
  EXPECT_EQ(tavisk::kernel::defineDrive(D), DWORD(ERROR_SUCCESS));
  return Host;
}

// The order matters: the drive must exist before it is initialized, and be initialized before it
// is mounted. The cabinet ID is asked for last and stays 0 if the lookup does not set it.
DWORD WorkerMachine::mountLibraryE(const std::string &Label, uint64_t Capacity) {
  defineDriveE(Capacity, DRIVE_REMOVABLE);
  EXPECT_EQ(KavoInitializeExtMedia(client(), "E", Label.c_str(), 0), 0u);
  EXPECT_EQ(KavoMountExtMedia(client(), "E", nullptr), 0u);
  Api->RebuildIndex();
  DWORD Cabinet = 0;
  EXPECT_EQ(KavoDriveNameToTapelibID("E:", &Cabinet), 0u);
  return Cabinet;
}

} // namespace shelfview::test
