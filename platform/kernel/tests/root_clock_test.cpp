// The machine root's wall clock (every process of the root sees a test move
// it; monotonic time does not move), resume timers recorded per root, the
// power call of a test root, and the system's version, priority class and
// privilege calls.
#include "support/child.h"
#include "support/temp_root.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/os_version.h"
#include "platform/kernel/priority.h"
#include "platform/kernel/root_clock.h"
#include "platform/kernel/system_power.h"
#include "platform/kernel/token.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

using tavisk::kernel::test::Child;
using tavisk::kernel::test::TempRoot;

namespace {

// One day in FILETIME units of 100 ns: 86,400 seconds of 10,000,000 units.
constexpr int64_t Day = 86400LL * 10000000LL;

// The host's own wall clock, as a FILETIME value.
int64_t hostNow() {
  const auto Since1970 = std::chrono::system_clock::now().time_since_epoch();
  // Nanoseconds divided by 100 are FILETIME units; the constant is the span from 1601, where
  // FILETIME starts, to 1970.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Since1970).count() / 100 + 116444736000000000LL;
}

// The root's wall clock as a program reads it, for comparison with hostNow. The high half is
// widened before the shift, since shifting a 32-bit value by 32 is undefined.
int64_t now() {
  FILETIME Ft;
  GetSystemTimeAsFileTime(&Ft);
  return int64_t((uint64_t(Ft.dwHighDateTime) << 32) | Ft.dwLowDateTime);
}

class RootClockTest : public ::testing::Test {
protected:
  // A new root for each test, so an offset set by one test does not reach the next.
  TempRoot Root;

  // The wall clock another process of the root reads after Ms.
  int64_t childTime(int Ms) {
    const std::string File = Root.path() + "/time.txt";
    Child C("k1_objects", {"write-time", File, std::to_string(Ms)});
    // The exit code is collected before the file is opened, so the child has finished writing by
    // then.
    EXPECT_EQ(C.exitCode(20000), 0);
    std::ifstream In(File);
    unsigned long long Value = 0;
    In >> Value;
    return int64_t(Value);
  }
};

TEST_F(RootClockTest, EveryProcessOfTheRootSeesTheMovedClockButNotItsTicks) {
  EXPECT_FALSE(tavisk::kernel::rootClockMoved());
  const ULONGLONG Ticks = GetTickCount64();
  tavisk::kernel::setRootClockOffset(Day);
  EXPECT_TRUE(tavisk::kernel::rootClockMoved());
  // The offset is taken off again before comparing. The tolerance of 2e7 units is 2 seconds; the
  // child below gets 5 because starting a process takes time.
  EXPECT_NEAR(double(now() - Day), double(hostNow()), 2e7);
  EXPECT_NEAR(double(childTime(0) - Day), double(hostNow()), 5e7);
  // A day would be 86,400,000 ms, far over this limit. The subtraction is unsigned, so a step
  // backwards would wrap to a huge number and fail too.
  EXPECT_LT(GetTickCount64() - Ticks, 60000u) << "monotonic time does not move with it";

  // This call takes the time to show, not an offset, and leaves the root one day behind the host.
  tavisk::kernel::moveRootClockTo(hostNow() - Day);
  EXPECT_NEAR(double(now() + Day), double(hostNow()), 2e7);
}

TEST_F(RootClockTest, ARunningProgramFollowsAMoveWithinItsLookAgainTime) {
  // The child reads its clock once at start (no page yet), then after 1 s.
  const std::string File = Root.path() + "/time.txt";
  Child C("k1_objects", {"write-time", File, "1000"});
  // Gives the child time to make its first reading before the clock moves.
  Sleep(200);
  tavisk::kernel::setRootClockOffset(2 * Day);
  ASSERT_EQ(C.exitCode(20000), 0);
  std::ifstream In(File);
  unsigned long long Value = 0;
  In >> Value;
  // The move is two days and the check asks for more than one, which leaves ample room for the
  // time the child takes.
  EXPECT_GT(int64_t(Value), hostNow() + Day);
}

TEST_F(RootClockTest, NamedResumeTimersAreRecordedAndThePowerCallSleepsUntilTheFirst) {
  EXPECT_TRUE(SetSystemPowerState(TRUE, FALSE));
  EXPECT_LT(now() - hostNow(), 2e7) << "a host root keeps its time";

  // A zero offset leaves the time as it is, yet from here on the power call moves the root's
  // clock, which it did not do above.
  tavisk::kernel::setRootClockOffset(0);
  HANDLE Late = CreateWaitableTimer(nullptr, FALSE, "Late");
  HANDLE Early = CreateWaitableTimer(nullptr, FALSE, "Early");
  HANDLE NoResume = CreateWaitableTimer(nullptr, FALSE, "NoResume");
  LARGE_INTEGER At;
  // A positive due time is absolute, here one hour ahead; the negative one below is relative. Late
  // is armed first, so finding Early at the front shows that the list is sorted by due time.
  At.QuadPart = now() + 3600LL * 10000000LL;
  ASSERT_TRUE(SetWaitableTimer(Late, &At, 0, nullptr, nullptr, TRUE));
  At.QuadPart = -600LL * 10000000LL; // ten minutes from now
  ASSERT_TRUE(SetWaitableTimer(Early, &At, 1000, nullptr, nullptr, TRUE));
  // Due at the same moment as Early but without the resume flag, so it must stay out of the list.
  ASSERT_TRUE(SetWaitableTimer(NoResume, &At, 0, nullptr, nullptr, FALSE));
  const auto Armed = tavisk::kernel::armedResumeTimers();
  ASSERT_EQ(Armed.size(), 2u);
  EXPECT_EQ(Armed[0].Name, "Early");
  EXPECT_EQ(Armed[0].PeriodMs, 1000u);
  EXPECT_EQ(Armed[1].Name, "Late");

  // Kept before the power call moves the clock. It is an absolute time even though Early was set
  // with a relative one.
  const int64_t Due = Armed[0].DueFileTime;
  EXPECT_TRUE(SetSystemPowerState(TRUE, FALSE));
  EXPECT_NEAR(double(now()), double(Due), 1e7) << "the machine slept until the first resume timer";
  const auto Requests = tavisk::kernel::takePowerRequests();
  ASSERT_FALSE(Requests.empty());
  EXPECT_TRUE(Requests.back().Suspend);

  // Early is cancelled with its handle still open and Late is closed without a cancel, so both
  // ways of leaving the list are covered.
  CancelWaitableTimer(Early);
  CloseHandle(Late);
  EXPECT_TRUE(tavisk::kernel::armedResumeTimers().empty()) << "cancelled or closed timers are gone";
  CloseHandle(Early);
  CloseHandle(NoResume);
}

TEST(SystemCalls, VersionPriorityAndPrivileges) {
  OSVERSIONINFO Info{};
  Info.dwOSVersionInfoSize = sizeof Info;
  ASSERT_TRUE(GetVersionEx(&Info));
  EXPECT_EQ(Info.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(Info.dwMajorVersion, 6u);
  EXPECT_EQ(Info.dwMinorVersion, 1u);
  OSVERSIONINFO Bad{};
  // Too small for the structure, so the call must refuse it.
  Bad.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionEx(&Bad));

  // Empties the record of earlier changes, so the list compared below starts here.
  tavisk::kernel::takePriorityClassChanges();
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), DWORD(NORMAL_PRIORITY_CLASS));
  EXPECT_TRUE(SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS));
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), DWORD(HIGH_PRIORITY_CLASS));
  // Not a priority class. The refused value must also be absent from the recorded changes below.
  EXPECT_FALSE(SetPriorityClass(GetCurrentProcess(), 0x1234));
  EXPECT_TRUE(SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS));
  EXPECT_EQ(tavisk::kernel::takePriorityClassChanges(),
            (std::vector<DWORD>{HIGH_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS}));

  HANDLE Token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &Token));
  TOKEN_PRIVILEGES Privileges{};
  ASSERT_TRUE(LookupPrivilegeValue(nullptr, SE_SHUTDOWN_NAME, &Privileges.Privileges[0].Luid));
  EXPECT_FALSE(LookupPrivilegeValue(nullptr, "SeNoSuchPrivilege", &Privileges.Privileges[0].Luid));
  Privileges.PrivilegeCount = 1;
  Privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // AdjustTokenPrivileges can return TRUE without granting everything and tells the difference
  // through the last error. Starting from 5 proves that the call sets it to success.
  SetLastError(5);
  EXPECT_TRUE(AdjustTokenPrivileges(Token, FALSE, &Privileges, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  EXPECT_TRUE(CloseHandle(Token));
  // The token is closed by now, so the same request must fail.
  EXPECT_FALSE(AdjustTokenPrivileges(Token, FALSE, &Privileges, 0, nullptr, nullptr));
}

} // namespace
