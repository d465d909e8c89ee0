// The remote-mouse power and recording actions against a stand-in viewer
// window of this thread, on a fast test clock (their waits are seconds).
#include "irremote/padmote_actions.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/power.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/user/user.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace irremote;

struct PadmoteSeen {
  bool ToMain;
  WPARAM Command;
  bool operator==(const PadmoteSeen &O) const { return ToMain == O.ToMain && Command == O.Command; }
};
// Global because the window procedure is a plain function that cannot reach the fixture; SetUp
// therefore has to empty the list for each case.
std::vector<PadmoteSeen> PadmoteCommandsSeen;
HWND PadmoteMainWindow = nullptr;

LRESULT CALLBACK padmoteTestProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == WM_COMMAND) {
    PadmoteCommandsSeen.push_back({W == PadmoteMainWindow, Wp});
    return 0;
  }
  return DefWindowProcA(W, Message, Wp, Lp);
}

void setPadmoteDword(HKEY Root, const char *KeyPath, const char *Name, DWORD Value) {
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(Root, KeyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &Key, nullptr), ERROR_SUCCESS);
  RegSetValueExA(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
  RegCloseKey(Key);
}

constexpr const char *PadmoteDriverKey = "software\\Corvane Corporation\\Tavisk\\irremote";
constexpr WPARAM Main35211 = OpenPadmoteSheetCommand;

class PadmoteTest : public ::testing::Test {
protected:
  void SetUp() override {
    WNDCLASSA Class = {};
    Class.lpfnWndProc = padmoteTestProc;
    Class.lpszClassName = "IrremotePadmoteMain";
    RegisterClassA(&Class);
    // The viewer's class is this fixture's, whichever case registered it before.
    UnregisterClassA(ViewerFrameClass, nullptr);
    Class.lpszClassName = ViewerFrameClass;
    RegisterClassA(&Class);
    PadmoteMainWindow = make("IrremotePadmoteMain", "irremote");
    Ctx.MainWindow = PadmoteMainWindow;
    Ctx.Log = &Log;
    Ctx.ViewerWindowTitle = "Vidmora TV";
    PadmoteCommandsSeen.clear();
    // Throws away the requests an earlier case left, which suspends() would otherwise count.
    tavisk::kernel::takePowerRequests();
    // The clock moves only by the actions' sleeps and the test's steps.
    tavisk::kernel::setMonotonicClockRate(0);
    // Steps are in nanoseconds: this one is 60 s.
    tavisk::kernel::stepMonotonicClock(60'000'000'000);
    Padmote.Sleeper = [this](DWORD Ms) {
      Sleeps.push_back(Ms);
      // A sleep takes no real time but moves the test clock by its length. The cast must come
      // before the multiplication: 5000 ms is 5,000,000,000 ns, which does not fit in a 32-bit
      // DWORD.
      tavisk::kernel::stepMonotonicClock(int64_t(Ms) * 1'000'000);
    };
    // Video input 1 answers category 2; the channel table exists, so the
    // viewer may be closed.
    setPadmoteDword(HKEY_LOCAL_MACHINE, PadmoteDriverKey, "PadmoteVideo1Enable", 1);
    setPadmoteDword(HKEY_LOCAL_MACHINE, PadmoteDriverKey, "PadmoteVideo1RivacCategory", 2);
    std::filesystem::create_directories(Root.path() + "/drives/C/Tavisk");
    std::ofstream(Root.path() + "/drives/C/Tavisk/ch.tbl") << "x";
    HKEY Key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\Corvane Corporation\\Tavisk", 0, nullptr, 0, KEY_WRITE,
                    nullptr, &Key, nullptr);
    // An array and not a pointer, so that sizeof counts the text with its ending zero, which a
    // REG_SZ value should include. The path names the file written just above under drives/C.
    const char Table[] = "C:\\Tavisk\\ch.tbl";
    RegSetValueExA(Key, "ChannelDB", 0, REG_SZ, reinterpret_cast<const BYTE *>(Table), sizeof Table);
    RegCloseKey(Key);
  }
  // Mutexes and windows are found by name, so one left behind would look like a running recorder
  // or viewer to the next case.
  void TearDown() override {
    for (HANDLE H : Handles)
      CloseHandle(H);
    for (HWND W : Windows)
      DestroyWindow(W);
    tavisk::kernel::clearTestMonotonicClock();
  }
  HWND make(const char *Class, const char *Title) {
    HWND W = CreateWindowExA(0, Class, Title, WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    Windows.push_back(W);
    return W;
  }
  // The mutex is created unowned and kept open until TearDown; for the actions under test it is
  // enough that the name exists.
  void mutex(const char *Name) { Handles.push_back(CreateMutexA(nullptr, FALSE, Name)); }
  // Runs this thread's message queue dry first, so that posted commands reach the window
  // procedure, then hands over the list and leaves it empty. Each call thus returns only what came
  // since the last one, and a bare call discards it.
  static std::vector<PadmoteSeen> seen() {
    MSG Msg;
    while (PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageA(&Msg);
    return std::exchange(PadmoteCommandsSeen, {});
  }
  // Counts only unforced suspend requests, and takes them away while counting, so a second call
  // starts from zero.
  static size_t suspends() {
    size_t N = 0;
    for (const auto &R : tavisk::kernel::takePowerRequests())
      N += R.What == tavisk::kernel::PowerRequest::SystemPowerState && R.Suspend && !R.Force;
    return N;
  }

  tavisk::kernel::test::TempRoot Root{"irremote-padmote"};
  IrremoteLog Log;
  // Ctx, Viewer and Padmote must keep this order, as each is built from those before it.
  ActionContext Ctx;
  ViewerActions Viewer{Ctx};
  PadmoteActions Padmote{Ctx, Viewer};
  std::vector<HWND> Windows;
  std::vector<HANDLE> Handles;
  std::vector<DWORD> Sleeps;
};

TEST_F(PadmoteTest, RecordThenStopThenPowerClosesTheViewerAndSuspends) {
  make(ViewerFrameClass, "Vidmora TV");
  mutex("Global\\QvxRecording");
  Padmote.videoKey(2, 29); // record
  EXPECT_TRUE(Padmote.recordingActive());
  // Created only after the record key, as a recorder that has now started would do; the stop key
  // needs it to send its command.
  mutex("Global\\PadmoteRecordingMutex");
  Padmote.videoKey(2, 24); // stop
  EXPECT_EQ(seen(), (std::vector<PadmoteSeen>{{true, Main35211}, {false, 32917}, {false, 32818}}));
  // The stop alone does not suspend; it only lets a power key that follows in time do so.
  EXPECT_EQ(suspends(), 0u);
  Padmote.videoKey(2, 21); // power, within 10 s of the stop
  EXPECT_EQ(seen(), (std::vector<PadmoteSeen>{{false, AppExitCommand}}));
  EXPECT_EQ(suspends(), 1u);
  // The power-off has used up the stop.
  EXPECT_EQ(Padmote.stopTime(), 0u);
}

TEST_F(PadmoteTest, PowerWhileItsRecordingRunsStopsItAndSuspends) {
  make(ViewerFrameClass, "Vidmora TV");
  mutex("Global\\QvxRecording");
  Padmote.videoKey(2, 29);
  seen();
  mutex("Global\\PadmoteRecordingMutex");
  // One key does the work of two here: the stop command goes out first, then the viewer's exit,
  // then the suspend.
  Padmote.videoKey(2, 21);
  EXPECT_EQ(seen(), (std::vector<PadmoteSeen>{{false, 32818}, {false, AppExitCommand}}));
  EXPECT_EQ(suspends(), 1u);
  EXPECT_FALSE(Padmote.recordingActive());
}

TEST_F(PadmoteTest, StopWithoutItsRecordingSendsNothingButOpensThePowerOffWindow) {
  make(ViewerFrameClass, "Vidmora TV");
  mutex("Global\\QvxRecording");
  Padmote.videoKey(2, 29);
  seen();
  Padmote.videoKey(2, 24); // the recording mutex does not exist: it ended
  EXPECT_TRUE(seen().empty());
  EXPECT_FALSE(Padmote.recordingActive());
  // 9.999 s after the stop is still inside the 10 s window; the next test steps 10.001 s and gets
  // the opposite result.
  tavisk::kernel::stepMonotonicClock(9'999'000'000);
  Padmote.videoKey(2, 21);
  EXPECT_EQ(seen(), (std::vector<PadmoteSeen>{{false, AppExitCommand}}));
  EXPECT_EQ(suspends(), 1u);
}

TEST_F(PadmoteTest, PowerOffWithoutAStopDoesNothingAndPowerLaterPowersOn) {
  make(ViewerFrameClass, "Vidmora TV");
  Padmote.videoKey(2, 47);
  EXPECT_TRUE(seen().empty());
  EXPECT_EQ(suspends(), 0u);
  Padmote.videoKey(2, 24); // a stop, then more than 10 s
  tavisk::kernel::stepMonotonicClock(10'001'000'000);
  // The same key 21 that powers off inside the window now counts as power on: it opens the sheet
  // at the main window and suspends nothing.
  Padmote.videoKey(2, 21);
  EXPECT_EQ(seen(), (std::vector<PadmoteSeen>{{true, Main35211}}));
  EXPECT_EQ(suspends(), 0u);
  EXPECT_EQ(Padmote.pageIndex(), 0);
}

TEST_F(PadmoteTest, KeysOfOtherCategoriesOrWithVideoKeysOffDoNothing) {
  make(ViewerFrameClass, "Vidmora TV");
  // Video input 1 answers category 2, so 7 finds no input. This key comes before the setting is
  // turned off, so the category alone stops it; the next key has the right category and is stopped
  // by the setting.
  Padmote.videoKey(7, 46);
  setPadmoteDword(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Tavisk\\irremote\\Setting",
                  "AllowCatVtr", 0);
  Padmote.videoKey(2, 46);
  EXPECT_TRUE(seen().empty());
}

TEST_F(PadmoteTest, BothInputsOnOneCategoryRecordOneThenTwo) {
  make(ViewerFrameClass, "Vidmora TV");
  mutex("Global\\QvxRecording");
  setPadmoteDword(HKEY_LOCAL_MACHINE, PadmoteDriverKey, "PadmoteVideo2Enable", 1);
  setPadmoteDword(HKEY_LOCAL_MACHINE, PadmoteDriverKey, "PadmoteVideo2RivacCategory", 2);
  Padmote.videoKey(2, 29);
  // Each input opens the sheet and then gets its own record command, 32917 for the first and 32916
  // for the second. The page index stays on the input handled last.
  EXPECT_EQ(seen(), (std::vector<PadmoteSeen>{{true, Main35211}, {false, 32917}, {true, Main35211}, {false, 32916}}));
  EXPECT_EQ(Padmote.pageIndex(), 1);
}

TEST_F(PadmoteTest, WaitForTheRecorderGivesUpAfterTwelveTries) {
  Padmote.waitZqrCanRecording();
  // Round brackets matter: this is twelve elements of 1000, while braces would make a list of the
  // two numbers 12 and 1000.
  EXPECT_EQ(Sleeps, std::vector<DWORD>(12, 1000));
  Sleeps.clear();
  mutex("Global\\QvxRecording");
  Padmote.waitZqrCanRecording(); // found at once, then one second more
  EXPECT_EQ(Sleeps, std::vector<DWORD>(1, 1000));
}

TEST_F(PadmoteTest, PowerOnStartsTheViewerAndWaitsForItAndTheRecorder) {
  // No viewer program: the launch fails, the checks run out (11 sleeps),
  // then the recorder is waited for (12 more).
  Padmote.videoKey(2, 46);
  EXPECT_EQ(Sleeps.size(), 23u);
  EXPECT_EQ(seen(), (std::vector<PadmoteSeen>{{true, Main35211}}));
  // With the viewer running nothing is waited for.
  make(ViewerFrameClass, "Vidmora TV");
  // The list only grows, so it is emptied before the second press. No recorder mutex exists here
  // either, which shows that the wait for the recorder belongs to starting the viewer.
  Sleeps.clear();
  Padmote.videoKey(2, 46);
  EXPECT_TRUE(Sleeps.empty());
}

} // namespace
