// The launch actions with real processes: a stand-in program in the place of
// the viewer and of the DVD player, started from its registered path with an
// argument vector of that path alone, then closed by the remote.
#include "irremote/target_actions.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/user/user.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace irremote;

// Creates the key if needed, which the missing-program case uses to move from "no key" to "key
// without a path". A failed ASSERT ends only this helper, not the calling case.
void setProgramText(const char *KeyPath, const char *Name, const std::string &Text) {
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, KeyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Text.c_str()),
                 static_cast<DWORD>(Text.size() + 1));
  RegCloseKey(Key);
}

class TargetProgramsProcess : public ::testing::Test {
protected:
  void SetUp() override {
    WNDCLASSA Class = {};
    Class.lpfnWndProc = DefWindowProcA;
    Class.lpszClassName = "IrremoteProgramsMain";
    RegisterClassA(&Class);
    Main = CreateWindowExA(0, "IrremoteProgramsMain", "irremote", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                           nullptr, nullptr, nullptr);
    Table = makeRemoteKeyTable(RegisterWindowMessageA("Remlink"));
    Ctx.MainWindow = Main;
    Ctx.Log = &Log;
    Ctx.ShowMessage = [this](unsigned Id, const std::string &) { Boxes.push_back(Id); };
    Ctx.ListLine = [this](const std::string &L) { List.push_back(L); };
    Ctx.Table = &Table;
    Ctx.ViewerWindowTitle = "Vidmora TV";
    Actions = std::make_unique<TargetActions>(Ctx);
    std::filesystem::create_directories(Root.path() + "/standin");
    std::filesystem::create_directories(Root.path() + "/drives/C/Programs");
  }
  // Needed when a case stops at a failed ASSERT with its program still running. SendMessageA
  // returns only after the window has handled the close, so the next search finds another window
  // of that title, if there is one, up to ten per title.
  void TearDown() override {
    // No stand-in outlives its case.
    for (const char *Title : {"Vidmora TV", "DVD Player"})
      for (int I = 0; I < 10; ++I)
        if (HWND W = FindWindowA(nullptr, Title))
          SendMessageA(W, WM_CLOSE, 0, 0);
    Actions.reset();
    DestroyWindow(Main);
  }
  // Puts the stand-in at C:\Programs\<Name> with its part; returns its record.
  std::string installStandIn(const std::string &Name, const std::string &Config) {
    const std::string Host = Root.path() + "/drives/C/Programs/" + Name;
    std::filesystem::copy_file(IRREMOTE_HELPER_DIR "/irremote_standin", Host);
    const std::string Record = Root.path() + "/" + Name + ".record";
    std::ofstream(Root.path() + "/standin/" + Name + ".cfg") << Config << "record=" << Record << "\n";
    return Record;
  }
  // A file that does not exist yet gives an empty list, so callers may poll before the program has
  // written anything.
  static std::vector<std::string> lines(const std::string &Path) {
    std::vector<std::string> Lines;
    std::ifstream In(Path);
    for (std::string L; std::getline(In, L);)
      Lines.push_back(L);
    return Lines;
  }
  // Waits (bounded) until the record holds Line.
  static bool recorded(const std::string &Path, const std::string &Line) {
    for (int I = 0; I < 500; ++I) {
      for (const auto &L : lines(Path))
        if (L == Line)
          return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  tavisk::kernel::test::TempRoot Root{"irremote-programs"};
  IrremoteLog Log;
  std::vector<unsigned> Boxes;
  std::vector<std::string> List;
  RemoteKeyTable Table{};
  ActionContext Ctx;
  std::unique_ptr<TargetActions> Actions;
  HWND Main = nullptr;
};

TEST_F(TargetProgramsProcess, ViewerStartsFromItsPathAloneAndClosesByTheRemote) {
  const std::string Record =
      installStandIn("zqr.exe", "class=VidmoraVideoRecorderFrame\ntitle=Vidmora TV\n");
  setProgramText("software\\Corvane Corporation\\Tavisk", "zqrpath", "C:\\Programs\\zqr.exe");
  std::filesystem::create_directories(Root.path() + "/drives/C/Tavisk");
  std::ofstream(Root.path() + "/drives/C/Tavisk/channel.tbl") << "x";
  setProgramText("software\\Corvane Corporation\\Tavisk", "ChannelDB", "C:\\Tavisk\\channel.tbl");

  EXPECT_FALSE(Actions->viewerRunning());
  Actions->Viewer.startOrExit(); // waits for the viewer's input idle
  EXPECT_TRUE(Boxes.empty());
  EXPECT_TRUE(Actions->viewerRunning());
  // Read without waiting, since the start returns only once the viewer is idle, which is after
  // both lines are written. The count of 1 shows that the path was the sole argument; at() throws
  // if the record is shorter than expected.
  EXPECT_EQ(lines(Record).at(0), "argv 1 C:\\Programs\\zqr.exe");
  EXPECT_EQ(lines(Record).at(1), "ready");

  Actions->Viewer.exit();
  ASSERT_TRUE(recorded(Record, "ended"));
  EXPECT_TRUE(recorded(Record, "msg 273 57665 0"));
}

// Each step gets one check further: no key, then a key holding only an unrelated value, then a
// path whose file does not exist. The order of Boxes proves which check stopped each launch.
TEST_F(TargetProgramsProcess, MissingViewerProgramShowsWhichCheckFailed) {
  Actions->Viewer.launch();
  setProgramText("software\\Corvane Corporation\\Tavisk", "other", "x");
  Actions->Viewer.launch();
  setProgramText("software\\Corvane Corporation\\Tavisk", "zqrpath", "C:\\Programs\\none.exe");
  Actions->Viewer.launch();
  EXPECT_EQ(Boxes, (std::vector<unsigned>{MsgNoProgramKey, MsgNoProgramPath, MsgNoProgramFile}));
}

TEST_F(TargetProgramsProcess, OwnDvdPlayerStartsWithoutItsMutexAndClosesWithIt) {
  const std::string Record = installStandIn(
      "dvd.exe", "title=DVD Player\nmutex=BLDVDMutex\nhwnd_user_key=software\\Corvane Corporation\\Pixgrove\\DVD\n");
  setProgramText("software\\Corvane Corporation\\Pixgrove\\DVD", "InstalledPath", "C:\\Programs\\dvd.exe");
  Ctx.Targets.DvdActionsOff = false;
  Actions->Dvd.startOrClose();
  ASSERT_TRUE(recorded(Record, "ready"));
  EXPECT_EQ(lines(Record).at(0), "argv 1 C:\\Programs\\dvd.exe");
  HWND Player = nullptr;
  // Polls for at most about 5 seconds. The null check in the loop condition keeps the handle once
  // found.
  for (int I = 0; I < 500 && !Player; ++I) {
    Player = Actions->Dvd.findPlayer();
    if (!Player)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(Player, nullptr) << ::testing::PrintToString(List);
  // The same call twice: the first sends the press form and arms the scan, the second sends the
  // release form and disarms it.
  Actions->Dvd.keyAction(27); // rewind press
  Actions->Dvd.keyAction(27); // and its release form
  Actions->Dvd.close();
  ASSERT_TRUE(recorded(Record, "ended"));
  // A registered message has the same number in both processes, so the lines expected from the
  // other program can be built here. For the press that is 28 and 65564, for the release 28 and
  // 131100.
  const UINT Remlink = RegisterWindowMessageA("Remlink");
  EXPECT_TRUE(recorded(Record, "msg " + std::to_string(Remlink) + " 28 " + std::to_string(28 | 0x10000)));
  EXPECT_TRUE(recorded(Record, "msg " + std::to_string(Remlink) + " 28 " + std::to_string(28 | 0x20000)));
  EXPECT_TRUE(recorded(Record, "msg 273 57665 0"));
}

} // namespace
