// The AVI export worker with a library stand-in that writes the numbered
// files it is told to: the size estimate and file count, the files looked
// for, a pattern safe from the target's own '%', and a failed or cancelled
// run that deletes only what it made.
#include "worker_machine.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace shelfview::test {
namespace {

// Writes file N of the pattern for every second block it takes.
class NumberingExporter : public AviExporter {
public:
  NumberingExporter(int &Exits, int RefuseAt) : Exits(Exits), RefuseAt(RefuseAt) {}
  int32_t Init(uint32_t, const std::string &P) override {
    Pattern = P;
    return 0;
  }
  int32_t PutStream(const uint8_t *, uint32_t) override {
    if (++Blocks == RefuseAt)
      return 1;
    if (Blocks % 2 == 1) {
      char Name[512];
      std::snprintf(Name, sizeof Name, Pattern.c_str(), Blocks / 2);
      HANDLE F = CreateFile(Name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      DWORD W = 0;
      WriteFile(F, "made", 4, &W, nullptr);
      CloseHandle(F);
    }
    return 0;
  }
  void Exit() override { ++Exits; }

private:
  int &Exits;
  int RefuseAt;
  std::string Pattern;
  int Blocks = 0;
};

class AviExportTest : public WorkerMachine {
protected:
  void SetUp() override {
    WorkerMachine::SetUp();
    if (HasFatalFailure())
      return;
    Out = rootHostPath() + "/out";
    std::filesystem::create_directories(Out);
    Workers->SetTimeSpanSetting([] { return 0; });
    Workers->SetAviExporter([this]() -> std::unique_ptr<AviExporter> {
      if (NoLibrary)
        return nullptr;
      return std::make_unique<NumberingExporter>(Exits, RefuseAt);
    });
  }
  std::string target() const { return "Z:" + Out + "/news.avi"; }
  std::string host(int N) const {
    char Name[32];
    std::snprintf(Name, sizeof Name, "/news%03d.avi", N);
    return Out + Name;
  }
  std::string Out;
  int Exits = 0;
  int RefuseAt = -1;
  bool NoLibrary = false;
};

TEST_F(AviExportTest, TheEstimateCountsTheFilesAndTheirNamesAreLookedFor) {
  const DWORD Ten = makeCapsule("Ten", pattern(1000, 1), indexData(1), DWORD(QualtabGetDefaultTapeQuality()), 1, 600000);
  const DWORD Five = makeCapsule("Five", pattern(1000, 1), indexData(1), DWORD(QualtabGetDefaultTapeQuality()), 1, 300000);
  EXPECT_EQ(Workers->EstimateAviBytes(Ten), 2275200000u);
  EXPECT_EQ(Workers->CountAviFiles(Ten), 2);
  EXPECT_EQ(Workers->EstimateAviBytes(Five), 1137600000u);
  EXPECT_EQ(Workers->CountAviFiles(Five), 1);
  std::ofstream(host(5)) << "x";
  EXPECT_FALSE(Workers->AviFilesExist(Ten, target()));
  std::ofstream(host(1)) << "x";
  EXPECT_TRUE(Workers->AviFilesExist(Ten, target()));
  EXPECT_FALSE(Workers->AviFilesExist(Five, target())) << "one file counted: only news000";

  // The library formats the pattern: a '%' of the target's own stays text.
  EXPECT_EQ(CCapsuleWorkers::AviPattern("C:\\out\\100%d.avi"), "C:\\out\\100%%d%03d.avi");
  EXPECT_EQ(CCapsuleWorkers::AviFileName("C:\\out\\100%d.avi", 1), "C:\\out\\100%d001.avi");
}

TEST_F(AviExportTest, AFailedOrCancelledRunDeletesOnlyTheFilesItMade) {
  // Eight blocks: the run would make news000 to news003; two files counted.
  const DWORD Tape = makeCapsule("News", pattern(8 * 65536, 2), indexData(1), DWORD(QualtabGetDefaultTapeQuality()), 1,
                                 600000);
  struct Case {
    const char *Label;
    int CancelAt, RefuseAt, FailRead;
    size_t Boxes;
  };
  const Case Cases[] = {
      {"cancelled after the first block", 1, -1, 0, 0},
      {"a block refused", -1, 2, 0, 1},
      {"a movie read fails", -1, -1, 2, 1},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Label);
    // An older news001.avi that the run does not reach.
    for (const auto &E : std::filesystem::directory_iterator(Out))
      std::filesystem::remove(E.path());
    std::ofstream(host(1)) << "older";
    Log = {};
    Log.CancelAtPosition = C.CancelAt;
    RefuseAt = C.RefuseAt;
    Faulty = FaultyWorkerDb();
    if (C.FailRead)
      Faulty.failAt(FaultyWorkerDb::MovieRead, C.FailRead, 2006);
    Exits = 0;
    EXPECT_FALSE(Workers->ExportAvi(Tape, target()));
    EXPECT_EQ(tavisk::kernel::takeShownMessageBoxes().size(), C.Boxes);
    EXPECT_EQ(Exits, 1);
    EXPECT_FALSE(std::filesystem::exists(host(0))) << "made by the run";
    ASSERT_TRUE(std::filesystem::exists(host(1))) << "not reached";
    EXPECT_EQ(fileBytes(host(1)), WorkerBytes({'o', 'l', 'd', 'e', 'r'}));
  }
  // The whole run: true, with its files.
  Log = {};
  RefuseAt = -1;
  Faulty = FaultyWorkerDb();
  EXPECT_TRUE(Workers->ExportAvi(Tape, target()));
  EXPECT_TRUE(Log.Paused);
  EXPECT_EQ(fileBytes(host(3)), WorkerBytes({'m', 'a', 'd', 'e'}));

  NoLibrary = true;
  EXPECT_FALSE(Workers->ExportAvi(Tape, target()));
  const auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_NE(Boxes[0].Text.find("AVI"), std::string::npos);
}

} // namespace
} // namespace shelfview::test
