// The manager window's power side on a machine of its own: the window, its
// recording thread (on a stand-in of the capture component) and the
// scheduler run in this process; the machine root's clock is the test's, so
// the power call "sleeps" until the resume timer by moving it, and
// tavisk-session plays the system's queries as another process.
#include "schedmgr/app/rostrel_wnd.h"
#include "schedmgr/rec_time.h"
#include "schedmgr/res_text.h"
#include "schedmgr/tests/fake_capgraph.h"

#include "platform/com/com.h"
#include "platform/kernel/root_clock.h"
#include "platform/kernel/system_power.h"
#include "platform/shell/system_events.h"
#include "tools/testing/pump.h"
#include "tools/testing/temp_machine_root.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <cstdio>

namespace schedmgr::test {
namespace {

constexpr int64_t EpochDifference = 11644473600LL * 10000000LL;

// A ui that keeps what the window shows.
class SeenUi : public PlainRostrelUi {
public:
  void notice(const std::string &Text, bool Hand) override { Notices.push_back(Text); }
  void modalNotice(const std::string &Text) override { Notices.push_back(Text); }
  std::vector<std::string> Notices;
};

class WindowApp : public IRecApp {
public:
  // The window's handle is known from its first message on, while its
  // creation (which starts the recording thread) is still running.
  HWND mainWindow() override {
    if (HWND Known = Main.load())
      return Known;
    return Owner && *Owner ? (*Owner)->GetSafeHwnd() : nullptr;
  }
  std::unique_ptr<CSchedmgrWnd> *Owner = nullptr;
  HWND mainDialog() override { return nullptr; }
  void raiseRecordingPriority() override {}
  void restoreRecordingPriority() override {}
  std::atomic<HWND> Main{nullptr};
};

LRESULT CALLBACK clientProc(HWND W, UINT M, WPARAM Wp, LPARAM Lp) { return DefWindowProc(W, M, Wp, Lp); }

class PowerTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    fakeScript().reset();
    Cookie = registerFakeCapgraph();
    ASSERT_NE(Cookie, 0u);
    moveClockTo(localToday(20, 0));
    WNDCLASS Class{};
    Class.lpfnWndProc = clientProc;
    Class.lpszClassName = "PowerTestClient";
    RegisterClass(&Class);
    Client = CreateWindowEx(0, "PowerTestClient", "power test", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetProp(Client, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
    ASSERT_EQ(KavoDBInitialize(Client, KAVO_CLIENT_EXPLORER), 0u);
    tavisk::kernel::takePowerRequests();
  }
  void TearDown() override {
    if (Wnd && Wnd->GetSafeHwnd())
      Wnd->DestroyWindow();
    Wnd.reset();
    if (Client) {
      KavoDBClose(Client);
      DestroyWindow(Client);
    }
    revokeFakeCapgraph(Cookie);
    CoUninitialize();
    TempMachineRoot::TearDown();
  }

  static int64_t localToday(int Hour, int Minute) {
    const SYSTEMTIME Now = localTimeOf(nowSeconds());
    SYSTEMTIME T = Now;
    T.wHour = WORD(Hour);
    T.wMinute = WORD(Minute);
    T.wSecond = 0;
    T.wMilliseconds = 0;
    FILETIME Local, Utc;
    SystemTimeToFileTime(&T, &Local);
    LocalFileTimeToFileTime(&Local, &Utc);
    const int64_t V = int64_t((uint64_t(Utc.dwHighDateTime) << 32) | Utc.dwLowDateTime);
    // Tomorrow's when today's has passed, so the reservation lies ahead.
    const int64_t At = (V - EpochDifference) / 10000000LL;
    return At;
  }
  static void moveClockTo(int64_t Seconds) {
    tavisk::kernel::moveRootClockTo(Seconds * 10000000LL + EpochDifference);
  }
  static std::string timeText(int64_t Seconds) { return resTime(303, Seconds); }

  // A reservation of a new tape from Start to End.
  DWORD reserve(int64_t Start, int64_t End) {
    DWORD Tape = 0;
    EXPECT_EQ(KavoCreateTape(Client, &Tape, ("power " + std::to_string(Start)).c_str(), 1, "tests", 0, 1), 0u);
    auto parts = [](int64_t S) {
      const SYSTEMTIME T = localTimeOf(S);
      return KavoDateParts{T.wYear, uint8_t(T.wMonth), uint8_t(T.wDay), uint8_t(T.wHour), uint8_t(T.wMinute), 0, 0};
    };
    DWORD Reservation = 0;
    EXPECT_EQ(KavoCreateReserve(Client, &Reservation, parts(Start), parts(End), Tape, 0, 0, 1, "One", 1), 0u);
    return Reservation;
  }

  // The window with its recording thread, scheduled: its tasks are built.
  void makeWindow(bool WithTasks) {
    Wnd = std::make_unique<CSchedmgrWnd>(App, &Ui);
    App.Owner = &Wnd;
    ASSERT_TRUE(Wnd->createWindow());
    App.Main.store(Wnd->GetSafeHwnd());
    Wnd->scheduler().Inject = [this](Injected What) { Injections.push_back(What); };
    ASSERT_TRUE(serveUntil(20000, [&] {
      return Wnd->scheduler().initialised() && (!WithTasks || !Wnd->taskList().tasks().empty());
    }));
    serveFor(300);
  }

  bool serveUntil(DWORD Ms, const std::function<bool()> &Done) { return tavisk::testing::pumpUntil(Ms, Done); }
  void serveFor(DWORD Ms) {
    serveUntil(Ms, [] { return false; });
  }

  // Runs tavisk-session with Command while this thread answers; its exit code.
  DWORD session(const char *Command) {
    const std::string Program = std::string("Z:") + TAVISK_BIN_DIR + "/tavisk-session";
    std::string Line = std::string("tavisk-session ") + Command;
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION P{};
    if (!CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &P))
      return ~0u;
    serveUntil(30000, [&] { return WaitForSingleObject(P.hProcess, 0) == WAIT_OBJECT_0; });
    DWORD Code = ~0u;
    if (WaitForSingleObject(P.hProcess, 0) != WAIT_OBJECT_0)
      TerminateProcess(P.hProcess, 9);
    GetExitCodeProcess(P.hProcess, &Code);
    CloseHandle(P.hThread);
    CloseHandle(P.hProcess);
    serveFor(300);
    return Code;
  }

  bool noticed(UINT Id) {
    const std::string Text = errorNoticeText(Id), Plain = resText(Id);
    return std::any_of(Ui.Notices.begin(), Ui.Notices.end(),
                       [&](const std::string &N) { return N == Text || N == Plain; });
  }
  size_t suspends() {
    size_t Count = 0;
    for (const auto &R : tavisk::kernel::takePowerRequests())
      Count += R.What == tavisk::kernel::PowerRequest::SystemPowerState;
    return Count;
  }

  DWORD Cookie = 0;
  HWND Client = nullptr;
  WindowApp App;
  SeenUi Ui;
  std::unique_ptr<CSchedmgrWnd> Wnd;
  std::vector<Injected> Injections;
};

// A reservation at 21:00 and the power action at 20:00: the machine sleeps
// until 20:55:00 (the first task), the wake-up library is armed for
// 20:54:00; the resume came at the armed time, so the manager was woken for
// the task; F13 after the call, Shift on the resume notice.
TEST_F(PowerTest, ThePowerActionSleepsUntilTheFirstTask) {
  const int64_t Nine = localToday(21, 0);
  ASSERT_NE(reserve(Nine, Nine + 1800), 0u);
  makeWindow(true);
  Wnd->SendMessage(WM_COMMAND, ID_RM_POWER_ACTION);
  EXPECT_EQ(suspends(), 1u);
  EXPECT_GE(nowSeconds(), Nine - 300);
  EXPECT_LE(nowSeconds(), Nine - 298);
  EXPECT_TRUE(Wnd->wokenForTask());
  EXPECT_EQ(Wnd->wakeClock().GetArmedTime(), Nine - 360) << "the wake-up library is armed a minute earlier";
  serveFor(500); // the resume notices
  EXPECT_TRUE(Wnd->wokenForTask());
  ASSERT_FALSE(Injections.empty());
  EXPECT_EQ(Injections.front(), Injected::F13);
  EXPECT_NE(std::find(Injections.begin(), Injections.end(), Injected::Shift), Injections.end());
  EXPECT_TRUE(tavisk::kernel::armedResumeTimers().empty()) << "the resume timer is closed after the resume";
}

// A tape whose delete date is 03:00 is the only task: the resume timer is
// set for 02:54:00 (the deletion runs a minute early, the wake 300 s before).
TEST_F(PowerTest, ATapesDeleteDateSetsTheResumeTimer) {
  const int64_t Three = localToday(3, 0) + 86400;
  DWORD Tape = 0;
  ASSERT_EQ(KavoCreateTape(Client, &Tape, "to delete", 1, "tests", 0, 1), 0u);
  const SYSTEMTIME T = localTimeOf(Three);
  KavoDateParts When{T.wYear, uint8_t(T.wMonth), uint8_t(T.wDay), 3, 0, 0, 0};
  ASSERT_EQ(KavoSetTapeDeleteDate(Client, Tape, When), 0u);
  makeWindow(true);
  Wnd->SendMessage(WM_COMMAND, ID_RM_POWER_ACTION);
  EXPECT_EQ(suspends(), 1u);
  EXPECT_GE(nowSeconds(), Three - 360);
  EXPECT_LE(nowSeconds(), Three - 358);
}

// At 20:54:30 the first task is 30 s away: no power action, notice 505.
TEST_F(PowerTest, APowerActionTooNearTheNextTaskIsRefused) {
  const int64_t Nine = localToday(21, 0);
  ASSERT_NE(reserve(Nine, Nine + 1800), 0u);
  makeWindow(true);
  moveClockTo(Nine - 330);
  Wnd->SendMessage(WM_COMMAND, ID_RM_POWER_ACTION);
  EXPECT_EQ(suspends(), 0u);
  EXPECT_TRUE(noticed(505));
}

// The system's suspend query at 20:00 is granted with the resume timer armed
// for 20:55:00. The user wakes the machine at 20:30: not woken for a task.
// A timer wake at 20:55 is. A query a minute before the task is refused,
// and the host is never suspended.
TEST_F(PowerTest, TheSystemsSuspendArmsTheTimerAndOnlyATimerWakeCounts) {
  const int64_t Nine = localToday(21, 0);
  ASSERT_NE(reserve(Nine, Nine + 1800), 0u);
  makeWindow(true);
  Injections.clear();
  EXPECT_NE(Wnd->SendMessage(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), LRESULT(BROADCAST_QUERY_DENY));
  EXPECT_EQ(Wnd->armedResumeTime(), Nine - 300);
  ASSERT_EQ(tavisk::kernel::armedResumeTimers().size(), 1u);
  EXPECT_EQ(tavisk::kernel::armedResumeTimers()[0].Name, "MyTimer");

  moveClockTo(Nine - 1800);
  EXPECT_EQ(session("resume"), 0u);
  EXPECT_FALSE(Wnd->wokenForTask()) << "the user woke it";
  EXPECT_EQ(Wnd->armedResumeTime(), 0);
  EXPECT_NE(std::find(Injections.begin(), Injections.end(), Injected::Shift), Injections.end());

  EXPECT_NE(Wnd->SendMessage(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), LRESULT(BROADCAST_QUERY_DENY));
  moveClockTo(Nine - 300);
  EXPECT_EQ(session("resume"), 0u);
  EXPECT_TRUE(Wnd->wokenForTask()) << "the timer woke it";

  moveClockTo(Nine - 290);
  serveFor(ScheduleIntervalMs + 200); // a schedule tick sees the moved clock
  EXPECT_EQ(session("suspend"), 1u) << "refused within a minute of the task";
  EXPECT_TRUE(noticed(512));
  EXPECT_EQ(suspends(), 0u) << "the host is never suspended";
}

// How the machine came back before a reservation recorded: by the resume
// timer the manager armed (it was woken for the task, so it goes back to
// standby once the recording has ended) or by the user (it stays on).
struct WakeCase {
  const char *Name;
  bool ByTimer;
  size_t SuspendsAfterTheRecording;
};

void PrintTo(const WakeCase &Case, std::ostream *Out) { *Out << Case.Name; }

class WakeTest : public PowerTest, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(WakeTest, TheRecordingRefusesSuspendAndOnlyATimerWakeSuspendsAfterIt) {
  const WakeCase &Case = GetParam();
  const int64_t Nine = localToday(21, 0), End = Nine + 600;
  ASSERT_NE(reserve(Nine, End), 0u);
  makeWindow(true);
  if (Case.ByTimer) {
    Wnd->SendMessage(WM_COMMAND, ID_RM_POWER_ACTION);
    ASSERT_EQ(suspends(), 1u);
  } else {
    ASSERT_NE(Wnd->SendMessage(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), LRESULT(BROADCAST_QUERY_DENY));
    moveClockTo(Nine - 1800);
    ASSERT_EQ(session("resume"), 0u);
  }
  ASSERT_EQ(Wnd->wokenForTask(), Case.ByTimer);

  moveClockTo(Nine - 10);
  // The stand-in's encoder reports that it runs once the capture is asked for.
  HWND Encoder = nullptr;
  ASSERT_TRUE(serveUntil(30000, [&] {
    std::lock_guard Lock(fakeScript().Lock);
    return (Encoder = fakeScript().NotifyWindow) != nullptr;
  })) << "the reservation did not start";
  PostMessage(Encoder, WM_ENCODE_NOTIFY, 1, 0);
  ASSERT_TRUE(serveUntil(10000, [&] { return Wnd->recThread()->IsReserveRecording() != 0; }))
      << "the reservation did not start recording";
  // The system asks to suspend while the recording runs: refused.
  Ui.Notices.clear();
  EXPECT_EQ(session("suspend"), 1u) << "a recording must not be suspended";
  EXPECT_TRUE(noticed(512));
  EXPECT_EQ(suspends(), 0u);
  EXPECT_EQ(Wnd->recThread()->IsReserveRecording(), 1) << "the recording runs on";

  moveClockTo(End - 2);
  ASSERT_TRUE(serveUntil(30000, [&] { return Wnd->recThread()->IsRecording() == 0; }))
      << "the recording did not end";
  // The end asks for the return to standby, which posts the power action.
  size_t After = 0;
  serveUntil(3000, [&] {
    After += suspends();
    return After >= Case.SuspendsAfterTheRecording && Case.SuspendsAfterTheRecording > 0;
  });
  After += suspends();
  EXPECT_EQ(After, Case.SuspendsAfterTheRecording);
  EXPECT_FALSE(Wnd->wokenForTask()) << "the flag lasts one wake";
}

INSTANTIATE_TEST_SUITE_P(Wakes, WakeTest,
                         ::testing::Values(WakeCase{"ByTheResumeTimer", true, 1}, WakeCase{"ByTheUser", false, 0}),
                         [](const ::testing::TestParamInfo<WakeCase> &Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace schedmgr::test
