// The program itself on a set-up machine: one copy, the switches handed to
// the running copy, and a person's remote through the fake receiver starting
// a stand-in viewer and driving it.
#include "tools/testing/temp_machine_root.h"

#include "irremote/master_volume.h"

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each test starts real processes in a temporary machine root and talks to the running copy
// through its window, as a second copy or a person would. Started keeps a handle for each start
// call, so TearDown can end what a failed test left running.
class IrremoteProgram : public tavisk::testing::TempMachineRoot {
protected:
  void TearDown() override {
    // A process that has already ended just has its handle closed. Otherwise the running copy's
    // window is posted WM_QUIT and given ten seconds to go, and TerminateProcess is used only when
    // that wait runs out.
    for (HANDLE P : Started) {
      if (WaitForSingleObject(P, 0) != WAIT_OBJECT_0) {
        if (HWND W = runningCopy())
          PostMessageA(W, WM_QUIT, 0, 0);
        if (WaitForSingleObject(P, 10000) != WAIT_OBJECT_0)
          TerminateProcess(P, 1);
      }
      CloseHandle(P);
    }
    // The viewer is launched by the program and not by start, so it has no handle in Started and
    // has to be found by its window class. This comes before the base TearDown, so the base runs
    // last.
    if (HWND V = FindWindowA("VidmoraVideoRecorderFrame", nullptr))
      SendMessageA(V, WM_CLOSE, 0, 0);
    TempMachineRoot::TearDown();
  }
  HANDLE start(const std::string &Switch) {
    const std::string Program = installation().ProgramFolder + "\\irremote";
    // The path is quoted so that a space in it does not split the program name. For "/quit" the
    // line becomes the quoted path, a space and /quit. CreateProcessA takes a writable command
    // line, hence a local string passed through data().
    std::string Line = "\"" + Program + "\"" + (Switch.empty() ? "" : " " + Switch);
    STARTUPINFOA Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION P{};
    EXPECT_TRUE(CreateProcessA(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &Startup, &P));
    CloseHandle(P.hThread);
    // The process handle belongs to Started from here on. Tests may wait on the returned handle
    // but must not close it, since TearDown does.
    Started.push_back(P.hProcess);
    return P.hProcess;
  }
  static HWND runningCopy() {
    // The copy is recognised by the "irremote" property on a top-level window, not by class or
    // title, so the search also finds it while it is hidden.
    for (HWND W = GetWindow(GetDesktopWindow(), GW_CHILD); W; W = GetWindow(W, GW_HWNDNEXT))
      if (GetPropA(W, "irremote"))
        return W;
    return nullptr;
  }
  static HWND awaitRunningCopy() {
    // A thousand tries ten milliseconds apart give the program about ten seconds to create and
    // mark its window. After that the result is null, which callers have to check.
    for (int I = 0; I < 1000; ++I) {
      if (HWND W = runningCopy())
        return W;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
  }
  static std::vector<std::string> listLines(HWND Main) {
    HWND List = GetDlgItem(Main, 8127);
    std::vector<std::string> Lines;
    const LRESULT Count = SendMessageA(List, LB_GETCOUNT, 0, 0);
    for (LRESULT I = 0; I < Count; ++I) {
      char Text[512] = {};
      SendMessageA(List, LB_GETTEXT, WPARAM(I), reinterpret_cast<LPARAM>(Text));
      Lines.push_back(Text);
    }
    return Lines;
  }
  // A wait that times out and a wait that fails both count as not ended.
  static bool ended(HANDLE P, DWORD Ms = 20000) { return WaitForSingleObject(P, Ms) == WAIT_OBJECT_0; }

  std::vector<HANDLE> Started;
};

TEST_F(IrremoteProgram, SecondStartHandsTheSheetSwitchToTheRunningCopy) {
  start("");
  HWND Main = awaitRunningCopy();
  ASSERT_NE(Main, nullptr);
  EXPECT_FALSE(IsWindowVisible(Main));
  HANDLE Second = start("/PADMOTE");
  ASSERT_TRUE(ended(Second));
  std::vector<std::string> Lines;
  // The second copy's exit does not prove that the first has acted on the switch yet, so its list
  // is polled for up to about five seconds until the expected line is the last one.
  for (int I = 0; I < 500; ++I) {
    Lines = listLines(Main);
    if (!Lines.empty() && Lines.back() == "OpenPadmoteSheet")
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(Lines.empty());
  EXPECT_EQ(Lines.back(), "OpenPadmoteSheet");
  HANDLE Quit = start("/quit");
  EXPECT_TRUE(ended(Quit));
  // start appends in order, so front() is the first copy: the quit request has to end that one as
  // well as the process that carried it.
  EXPECT_TRUE(ended(Started.front()));
}

TEST_F(IrremoteProgram, QuitWithNoRunningCopyStartsNothing) {
  HANDLE Quit = start("/quit");
  ASSERT_TRUE(ended(Quit));
  // The quitting process must not stay behind as a new running copy when it finds none to pass the
  // switch to.
  EXPECT_EQ(runningCopy(), nullptr);
}

// A person's remote: the fake receiver's keys start the missing viewer (a
// stand-in), then change its screen size, record and stop.
// The fake receiver with a script of key presses of the PC category.
void plugScriptedReceiver(const std::string &Root, std::initializer_list<int> Keys) {
  std::filesystem::create_directories(Root + "/hid");
  std::ofstream Dev(Root + "/hid/r.dev");
  Dev << "vendor=0xFFF0\nproduct=0x0020\nversion=1\nusagepage=0xFF\nusage=0\ninputlength=6\n"
         "outputlength=6\nreportid=1\n";
  std::ofstream In(Root + "/hid/r.in");
  // Each key becomes one six-byte input report in hex. Key 35 gives "01 00 23 1a b2 00": the top
  // bit of the third byte is clear, which makes it a press, and 1a b2 is category 0x1A + (0xB2 <<
  // 5) = 5722.
  for (int Key : Keys)
    In << "01 00 " << std::hex << Key << " 1a b2 00\n";
}

TEST_F(IrremoteProgram, RemoteKeysStartTheViewerAndDriveIt) {
  namespace fs = std::filesystem;
  const std::string Root = rootHostPath();
  // The first key has to start the viewer; the other three must arrive there as the three messages
  // at the end of Want. Message 273 is WM_COMMAND.
  plugScriptedReceiver(Root, {35, 37, 29, 30});
  // The viewer: the stand-in program at the registered path.
  fs::create_directories(Root + "/drives/C/Viewer");
  fs::copy_file(IRREMOTE_HELPER_DIR "/irremote_standin", Root + "/drives/C/Viewer/zqr.exe");
  fs::create_directories(Root + "/standin");
  const std::string Record = Root + "/viewer.record";
  std::ofstream(Root + "/standin/zqr.exe.cfg")
      << "class=VidmoraVideoRecorderFrame\ntitle=TV Viewer\nrecord=" << Record << "\n";
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0, KEY_WRITE,
                            nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  const char Path[] = "C:\\Viewer\\zqr.exe";
  // sizeof Path counts the terminating null, which belongs to the data of a REG_SZ value.
  RegSetValueExA(Key, "zqrpath", 0, REG_SZ, reinterpret_cast<const BYTE *>(Path), sizeof Path);
  RegCloseKey(Key);

  start("");
  const std::vector<std::string> Want = {"argv 1 C:\\Viewer\\zqr.exe", "ready", "msg 273 32813 0",
                                         "msg 273 32817 0", "msg 273 32842 0"};
  std::vector<std::string> Lines;
  // The record grows while it is read, so every round starts over with an empty list and reads the
  // whole file. The loop stops once enough lines are there or after about twenty seconds, and the
  // comparison below then shows what was missing.
  for (int I = 0; I < 2000 && Lines.size() < Want.size(); ++I) {
    Lines.clear();
    std::ifstream In(Record);
    for (std::string L; std::getline(In, L);)
      Lines.push_back(L);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(Lines, Want);
  HANDLE Quit = start("/quit");
  EXPECT_TRUE(ended(Quit));
  EXPECT_TRUE(ended(Started.front()));
}

// With no viewer and no DVD player the volume keys step the mixer's master
// volume and the mute key toggles its mute.
TEST_F(IrremoteProgram, VolumeKeysChangeTheMastersValue) {
  irremote::MasterVolume Mixer;
  // The level is set on a scale of 0 to 19 before the program starts. Keys 18, 18, 19, 18 then
  // take it from 10 to 11, 12, 11 and 12, and key 20 mutes.
  ASSERT_EQ(Mixer.setMasterVolume(10, 0, 19), irremote::MixerOk);
  ASSERT_EQ(Mixer.setMasterMute(0), irremote::MixerOk);
  plugScriptedReceiver(rootHostPath(), {18, 18, 19, 18, 20});
  start("");
  // The mute key is the last in the script, so once its effect shows, the volume keys before it
  // have been handled and the level can be checked without another wait.
  for (int I = 0; I < 2000 && Mixer.getMasterMute() == 0; ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Mixer.getMasterMute(), 1);
  EXPECT_EQ(Mixer.getMasterVolume(0, 19), 12);
  HANDLE Quit = start("/quit");
  EXPECT_TRUE(ended(Quit));
}

} // namespace
