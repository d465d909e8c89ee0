// The rules every export and copy worker shares: estimates, the path cut,
// the progress arithmetic with its guards, the time report, the size rule
// on a file system that is not NTFS, the free-space check to the byte, and
// output files that replace older ones only when committed.
#include "worker_machine.h"

#include "platform/kernel/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace shelfview::test {
namespace {

constexpr long long RulesExt4 = 0xEF53, RulesVfat = 0x4d44;

class RulesFileSystem {
public:
  explicit RulesFileSystem(long long Type) {
    Chosen = Type;
    tavisk::kernel::hostCalls().fileSystemType = [](const char *) { return Chosen; };
  }
  ~RulesFileSystem() { tavisk::kernel::restoreHostCalls(); }

private:
  static inline long long Chosen = RulesExt4;
};

using WorkerRulesTest = WorkerMachine;

TEST_F(WorkerRulesTest, EstimatesMarginAndProgressArithmetic) {
  EXPECT_EQ(Mpeg1Estimate(600000), 104580000u + 10485760u);
  EXPECT_EQ(Mpeg1Estimate(0), 10485760u);
  EXPECT_EQ(AviBytesOf(600000), 2275200000u);
  EXPECT_EQ(AviBytesOf(300000), 1137600000u);
  EXPECT_EQ(AviBytesOf(4294967295u), 4294967295ull * 3792);
  EXPECT_EQ(WorkerFreeSpaceMargin(1000000), 10000u);
  EXPECT_EQ(WorkerFreeSpaceMargin(uint64_t(1) << 40), 52428800u);

  struct Case {
    uint64_t Done, Base;
    int Percent;
  };
  const Case Cases[] = {
      {0, 0, 0},          {5, 0, 0},       // an empty capsule: no division by zero
      {10, 50, 19},       {50, 50, 99},    // a base under 99 bytes
      {990, 9900, 9},     {9900, 9900, 99}, {20000, 9900, 100}, // an estimate passed
  };
  for (const Case &C : Cases)
    EXPECT_EQ(ProgressPercent(C.Done, C.Base), C.Percent) << C.Done << " of " << C.Base;
  EXPECT_EQ(RemainingSeconds(10, 1000, 0), 0);
  EXPECT_EQ(RemainingSeconds(10, 1000, 250), 30);
  EXPECT_EQ(RemainingSeconds(0, 1000, 250), 0);
}

TEST_F(WorkerRulesTest, ATargetPathWithoutADriveTakesTheCurrentDirectory) {
  // The process's current directory, whatever it is (changing it would
  // move every other thread of the test's process too).
  char Current[MAX_PATH] = "";
  ASSERT_GT(GetCurrentDirectory(sizeof Current, Current), 0u);
  std::string CwdBack = Current;
  if (!CwdBack.empty() && CwdBack.back() == '\\')
    CwdBack.pop_back();
  struct Case {
    const char *Path;
    const char *Scx;
  };
  const Case Cases[] = {
      {"C:\\out\\news.mpg", "C:\\out\\news.scx"},
      {"C:news.mpg", "C:news.scx"},
      {"news.mpg", nullptr},
      {"\\elsewhere\\news.mpg", nullptr}, // the folder is dropped with the drive
      {"C:\\out\\news", "C:\\out\\news.scx"},
      {"C:\\out.d\\news.part.mpg", "C:\\out.d\\news.part.scx"},
  };
  for (const Case &C : Cases) {
    const TargetPath T = SplitTargetPath(C.Path);
    if (C.Scx) {
      EXPECT_EQ(T.with("scx"), C.Scx) << C.Path;
      continue;
    }
    EXPECT_EQ(T.Name, "news") << C.Path;
    const std::string Scx = T.with("scx");
    std::string Normal = Scx;
    for (char &Ch : Normal)
      if (Ch == '/')
        Ch = '\\';
    EXPECT_EQ(Normal, CwdBack + "\\news.scx") << C.Path;
  }
}

TEST_F(WorkerRulesTest, TheTimeReportShowsDaysHoursMinutesSecondsOnlyWhenAsked) {
  EXPECT_EQ(TimeSpanText(3725), "0d 1h 2m 5s");
  EXPECT_EQ(TimeSpanText(90061), "1d 1h 1m 1s");
  EXPECT_EQ(TimeSpanText(0), "0d 0h 0m 0s");
  setClock(localTime(2026, 12, 1, 10));
  for (const int Setting : {0, 1}) {
    {
      CTimeSpanCheck Check([Setting] { return Setting; });
      SYSTEMTIME Later = localTime(2026, 12, 1, 11, 2);
      Later.wSecond = 5;
      setClock(Later);
      // The end step runs once, on the way out of every return.
    }
    const auto Boxes = tavisk::kernel::takeShownMessageBoxes();
    if (Setting == 0) {
      EXPECT_TRUE(Boxes.empty());
    } else {
      ASSERT_EQ(Boxes.size(), 1u);
      EXPECT_EQ(Boxes[0].Text, "0d 1h 2m 5s");
      EXPECT_EQ(Boxes[0].Type & MB_ICONMASK, UINT(MB_ICONINFORMATION));
    }
    setClock(localTime(2026, 12, 1, 10));
  }
}

TEST_F(WorkerRulesTest, FourGibibytesOrMoreAreRefusedOffNtfsOnly) {
  struct Case {
    long long FileSystem;
    uint64_t Size;
    bool Refused;
  };
  const Case Cases[] = {
      {RulesVfat, (uint64_t(1) << 32), true},     {RulesVfat, (uint64_t(1) << 32) - 1, false},
      {RulesVfat, uint64_t(9) << 32, true},       {RulesExt4, (uint64_t(1) << 32), false},
  };
  for (const Case &C : Cases) {
    RulesFileSystem Fs(C.FileSystem);
    EXPECT_EQ(SizeRuleRefuses(C.Size, "C:\\out\\news.mpg"), C.Refused) << C.Size;
    const auto Boxes = tavisk::kernel::takeShownMessageBoxes();
    ASSERT_EQ(Boxes.size(), C.Refused ? 1u : 0u);
    if (C.Refused) {
      EXPECT_NE(Boxes[0].Text.find("NTFS"), std::string::npos);
    }
  }
}

TEST_F(WorkerRulesTest, AnOutputFileReplacesTheOldOneOnlyWhenCommitted) {
  const std::string Host = rootHostPath() + "/kept.mpg";
  std::ofstream(Host) << "older";
  const std::string Path = "Z:" + Host;
  {
    OutputFile F;
    ASSERT_TRUE(F.Create(Path));
    ASSERT_TRUE(F.Write("newer bytes", 11));
    EXPECT_TRUE(std::filesystem::exists(rootHostPath() + "/kept.part.mpg"));
  }
  EXPECT_EQ(fileBytes(Host), WorkerBytes({'o', 'l', 'd', 'e', 'r'}));
  EXPECT_FALSE(std::filesystem::exists(rootHostPath() + "/kept.part.mpg"));
  OutputFile F;
  ASSERT_TRUE(F.Create(Path));
  ASSERT_TRUE(F.Write("newer", 5));
  ASSERT_TRUE(F.Commit());
  EXPECT_EQ(fileBytes(Host), WorkerBytes({'n', 'e', 'w', 'e', 'r'}));
  EXPECT_FALSE(std::filesystem::exists(rootHostPath() + "/kept.part.mpg"));
  OutputFile Missing;
  EXPECT_FALSE(Missing.Create("Z:" + rootHostPath() + "/no/such/folder/x.mpg"));
}

} // namespace
} // namespace shelfview::test
