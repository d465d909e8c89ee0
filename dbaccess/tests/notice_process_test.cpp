// The recording-start notice across processes, with the real delay: two
// recordings that another client starts five seconds apart are both posted,
// in order, eleven seconds after the second; a deleted one is not.
#include "dbaccess_fixture.h"

#include "tools/testing/pump.h"

#include <algorithm>
#include <cstdio>

namespace dbaccess::test {
namespace {

using Notice = DbaccessTest;

class Child {
public:
  explicit Child(const std::string &Report) {
    std::string Program = "Z:" + std::string(DBACCESS_HELPER_DIR) + "/dbaccess_notice_client";
    std::replace(Program.begin(), Program.end(), '/', '\\');
    std::string Line = "dbaccess_notice_client " + Report;
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    if (!CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Info))
      Info = PROCESS_INFORMATION{};
  }
  ~Child() {
    if (!Info.hProcess)
      return;
    DWORD Code = 0;
    if (GetExitCodeProcess(Info.hProcess, &Code) && Code == STILL_ACTIVE)
      TerminateProcess(Info.hProcess, 1);
    WaitForSingleObject(Info.hProcess, 5000);
    CloseHandle(Info.hThread);
    CloseHandle(Info.hProcess);
  }
  bool started() const { return Info.hProcess != nullptr; }

private:
  PROCESS_INFORMATION Info{};
};

TEST_F(Notice, TwoStartsArePostedInOrderElevenSecondsAfterTheSecond) {
  Ref<IQvxserviceRtn4> Object = make();
  const UINT Message = RegisterWindowMessage("VidmoraRecordingStartMessage");
  HWND Target = messageWindow();
  LONG Result = 0;
  ASSERT_EQ(Object->SetRecStartMessage(LONG(uintptr_t(Target)), LONG(Message), &Result), S_OK);
  ASSERT_EQ(Result, 1);

  const std::string Report = "C:\\notice-report.txt";
  Child Client(Report);
  ASSERT_TRUE(Client.started());

  // Messages arrive on this thread while it pumps; each is stamped as it
  // comes. Bounded: 5 s between the starts, 11 s of delay, and room.
  std::vector<ULONGLONG> Arrivals;
  tavisk::testing::pumpUntil(30000, [&] {
    while (Arrivals.size() < posted().size())
      Arrivals.push_back(GetTickCount64());
    return posted().size() >= 2;
  });
  pump(500); // nothing more follows

  HANDLE File = CreateFile(Report.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  char Text[256] = {};
  DWORD Got = 0;
  ReadFile(File, Text, sizeof Text - 1, &Got, nullptr);
  CloseHandle(File);
  unsigned long A = 0, B = 0, C = 0, Deleted = 1;
  unsigned long long AtA = 0, AtB = 0;
  ASSERT_EQ(std::sscanf(Text, "%lu %llu %lu %llu %lu %lu", &A, &AtA, &B, &AtB, &C, &Deleted), 6) << Text;
  ASSERT_EQ(Deleted, 0u);
  EXPECT_GE(AtB - AtA, 5000u);

  ASSERT_EQ(posted().size(), 2u);
  EXPECT_EQ(posted()[0], (Posted{Message, 0, LPARAM(A)}));
  EXPECT_EQ(posted()[1], (Posted{Message, 0, LPARAM(B)}));
  // Not before the delay after the second start (the tick is shared by the
  // processes of the machine).
  EXPECT_GE(Arrivals[0] + 100, AtB + 11000);
}

} // namespace
} // namespace dbaccess::test
