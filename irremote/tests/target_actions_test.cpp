// The target actions against stand-in target windows of this thread: what
// reaches the viewer, the DVD player and the jukebox, the scan toggles, the
// power key's debounce and the checks before an action.
#include "irremote/key_input.h"
#include "irremote/target_actions.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/user/user.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace irremote;

// Equality covers all four fields, so comparing whole lists checks the receiving window, the order
// and both parameters at once.
struct SeenMessage {
  HWND Window;
  UINT Message;
  WPARAM WParam;
  LPARAM LParam;
  bool operator==(const SeenMessage &O) const {
    return Window == O.Window && Message == O.Message && WParam == O.WParam && LParam == O.LParam;
  }
};
std::vector<SeenMessage> TargetMessagesSeen;

// Records commands, closes and registered messages, whose numbers start at 0xC000. Returning 0
// keeps WM_CLOSE from DefWindowProcA, which would destroy a window the fixture still owns.
LRESULT CALLBACK standInTargetProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == WM_COMMAND || Message == WM_CLOSE || Message >= 0xC000) {
    TargetMessagesSeen.push_back({W, Message, Wp, Lp});
    return 0;
  }
  return DefWindowProcA(W, Message, Wp, Lp);
}

// Creates the key when it is absent. The root defaults to the user's; the media player case passes
// HKEY_LOCAL_MACHINE for its "Remocon" switch.
void setUserDword(const char *KeyPath, const char *Name, DWORD Value, HKEY Root = HKEY_CURRENT_USER) {
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(Root, KeyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &Key, nullptr), ERROR_SUCCESS);
  RegSetValueExA(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
  RegCloseKey(Key);
}

// The stored size counts the terminating null, as REG_SZ data should: "x" is written as 2 bytes.
void setMachineText(const char *KeyPath, const char *Name, const std::string &Text) {
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, KeyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Text.c_str()),
                 static_cast<DWORD>(Text.size() + 1));
  RegCloseKey(Key);
}

constexpr const char *ActionsSuiteKey = "software\\Corvane Corporation\\Tavisk";
constexpr const char *ActionsDvdKey = "software\\Corvane Corporation\\Pixgrove\\DVD";
constexpr const char *ActionsJukeboxKey = "Software\\Corvane Corporation\\Melodrom\\Jukebox";
constexpr const char *ViewerTitleForTests = "Vidmora TV";

// Actions is built on Ctx in SetUp, yet cases go on to change Ctx.Targets, Ctx.ShowMessage and
// Table afterwards. They count on Actions reading these same objects at the time of each action,
// not a snapshot.
class TargetActionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    WNDCLASSA Class = {};
    Class.lpfnWndProc = standInTargetProc;
    Class.lpszClassName = "IrremoteStandInTarget";
    RegisterClassA(&Class);
    // The viewer's class is this fixture's, whichever case registered it before.
    UnregisterClassA(ViewerFrameClass, nullptr);
    // Only the name changes, so viewer windows share standInTargetProc and their messages land in
    // the same list.
    Class.lpszClassName = ViewerFrameClass;
    RegisterClassA(&Class);
    Main = window("IrremoteStandInTarget", "irremote");
    Remlink = RegisterWindowMessageA("Remlink");
    Table = makeRemoteKeyTable(Remlink);
    Ctx.MainWindow = Main;
    Ctx.Log = &Log;
    Ctx.ListLine = [this](const std::string &L) { List.push_back(L); };
    Ctx.ShowMessage = [this](unsigned Id, const std::string &) { Boxes.push_back(Id); };
    Ctx.Table = &Table;
    Ctx.ViewerWindowTitle = ViewerTitleForTests;
    Ctx.Targets.DvdAvailable = true;
    Actions = std::make_unique<TargetActions>(Ctx);
    TargetMessagesSeen.clear();
  }
  // Actions goes first, while the windows and log it works with still exist. The test clock is
  // shared by the process, so leaving it frozen or sped up would carry over into later cases.
  void TearDown() override {
    Actions.reset();
    for (HANDLE H : Handles)
      CloseHandle(H);
    for (HWND W : Windows)
      DestroyWindow(W);
    tavisk::kernel::clearTestMonotonicClock();
  }
  // The window belongs to Windows and is destroyed in TearDown. A case that destroys one itself
  // must also take it out of the list.
  HWND window(const char *Class, const char *Title) {
    HWND W = CreateWindowExA(0, Class, Title, WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(W, nullptr);
    Windows.push_back(W);
    return W;
  }
  HWND viewer() { return window(ViewerFrameClass, ViewerTitleForTests); }
  // The own DVD player: its window published under the user, its mutex.
  HWND ownDvdPlayer(bool WithMutex) {
    HWND W = window("IrremoteStandInTarget", "DVD Player");
    // The handle is published as a 32-bit value, the form in which the player's window is looked
    // up under "hWnd".
    setUserDword(ActionsDvdKey, "hWnd", static_cast<DWORD>(reinterpret_cast<uintptr_t>(W)));
    if (WithMutex)
      Handles.push_back(CreateMutexA(nullptr, FALSE, "BLDVDMutex"));
    return W;
  }
  void hostFile(const std::string &SuitePath, const std::string &Text) {
    std::string Host = Root.path() + "/drives/C/" + SuitePath;
    for (char &C : Host)
      if (C == '\\')
        C = '/';
    std::filesystem::create_directories(std::filesystem::path(Host).parent_path());
    std::ofstream(Host) << Text;
  }
  // Posted messages reach the window procedure only when dispatched, so the queue is drained
  // before the list is taken. The list is left empty, so each call returns just what came since
  // the last one.
  static std::vector<SeenMessage> seen() {
    MSG Msg;
    while (PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageA(&Msg);
    return std::exchange(TargetMessagesSeen, {});
  }

  tavisk::kernel::test::TempRoot Root{"irremote-actions"};
  IrremoteLog Log;
  std::vector<std::string> List;
  std::vector<unsigned> Boxes;
  UINT Remlink = 0;
  RemoteKeyTable Table{};
  ActionContext Ctx;
  std::unique_ptr<TargetActions> Actions;
  HWND Main = nullptr;
  std::vector<HWND> Windows;
  std::vector<HANDLE> Handles;
};

// The message carries the button number plus one, in WParam and in the low word of LParam; the
// high word is 1 for the press and 2 for the release. Button 27 thus gives 28 with 65564, then 28
// with 131100.
TEST_F(TargetActionsTest, DvdScanKeysSendPressThenReleaseForm) {
  HWND Player = ownDvdPlayer(true);
  KeyDispatcher Dispatcher(*Actions, Log);
  KeyInput Input(Main, Dispatcher, Log);
  // Ties the input side to the player's state: a release is passed on only while a scan is armed,
  // which is why the second release of button 28 adds nothing to the list.
  Input.DvdScanArmed = [&] { return Actions->Dvd.scanArmed(); };
  Input.onButtonPressed(27, 5722); // rewind
  Input.onButtonReleased(27, 5722);
  Input.onButtonPressed(28, 5722); // fast-forward
  Input.onButtonReleased(28, 5722);
  Input.onButtonReleased(28, 5722); // a second release: nothing armed
  EXPECT_EQ(seen(), (std::vector<SeenMessage>{{Player, Remlink, 28, 28 | 0x10000},
                                              {Player, Remlink, 28, 28 | 0x20000},
                                              {Player, Remlink, 29, 29 | 0x10000},
                                              {Player, Remlink, 29, 29 | 0x20000}}));
  KillTimer(Main, KeyRepeatTimerId);
}

// The checks run in order: the mutex, then the published handle, which must name an enabled
// window, and the title only when that handle is 0.
TEST_F(TargetActionsTest, OwnDvdPlayerIsFoundOnlyWithItsMutexAndAnEnabledWindow) {
  HWND Player = ownDvdPlayer(false);
  EXPECT_EQ(Actions->Dvd.findPlayer(), nullptr);
  EXPECT_EQ(List.back(), "mutex of DVD Player is not found.");
  Handles.push_back(CreateMutexA(nullptr, FALSE, "BLDVDMutex"));
  EXPECT_EQ(Actions->Dvd.findPlayer(), Player);
  EnableWindow(Player, FALSE);
  EXPECT_EQ(Actions->Dvd.findPlayer(), nullptr);
  EXPECT_EQ(List.back(), "hWnd of DVD Player is invalid.");
  // A handle of 0 sends the search to the window's title.
  setUserDword(ActionsDvdKey, "hWnd", 0);
  // Player is still disabled here, so the search by title does not ask for an enabled window as
  // the published handle does.
  EXPECT_EQ(Actions->Dvd.findPlayer(), Player);
  // rfind from position 0 finds the text only at the very start, so this is a prefix test; the
  // handle's digits after it vary from run to run.
  EXPECT_EQ(List.back().rfind("DVD Player is found. 0x", 0), 0u);
}

// The window exists and its handle is published, but without the mutex the player counts as not
// running, so key 58 goes to the launch. The box shows how far it got, and the window hears
// nothing.
TEST_F(TargetActionsTest, WithoutItsMutexTheDvdPowerKeyStartsThePlayer) {
  ownDvdPlayer(false);
  Ctx.Targets.DvdActionsOff = false;
  // No program registered: the launch stops at its first check.
  Actions->Dvd.keyAction(58);
  EXPECT_EQ(Boxes, (std::vector<unsigned>{MsgNoProgramKey}));
  EXPECT_TRUE(seen().empty());
}

// The player is fully present here, so the switch alone must hold back both a scan key and the
// power key. The empty Boxes shows that no launch was tried either.
TEST_F(TargetActionsTest, DvdKeysDoNothingWhileDvdActionsAreOff) {
  ownDvdPlayer(true);
  Ctx.Targets.DvdActionsOff = true;
  Actions->Dvd.keyAction(27);
  Actions->Dvd.keyAction(58);
  EXPECT_TRUE(seen().empty());
  EXPECT_TRUE(Boxes.empty());
}

// For the scan key only the first number of "A-10,28,5" is used: the 5 gives way to 1 on the first
// call and 16 on the second. "A-2,1,7" is no scan key and goes out as 1 and 7.
TEST_F(TargetActionsTest, JukeboxScanKeySendsOneThenSixteen) {
  hostFile("Tavisk\\remo_map.dll",
           "APPMAP_BEGIN:\nAPPNAME:Melodrom\nREGISTERMESSAGE:MelodromRemote\n"
           "MAP_M:A-10,28,5\nMAP_M:A-2,1,7\nAPPMAP_END:\n");
  setMachineText(ActionsSuiteKey, "INSTALLEDPATH", "C:\\Tavisk");
  HWND Jukebox = window("IrremoteStandInTarget", "Melodrom");
  Handles.push_back(CreateMutexA(nullptr, FALSE, "MelodromL"));
  // The jukebox's window is found through this named block, whose first 4 bytes hold the handle.
  // The mapping handle stays open in Handles, since the name and its content vanish with the last
  // handle; the view may go once it is written.
  HANDLE Mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 32,
                                      "Tunevault2 by corvane");
  Handles.push_back(Mapping);
  void *View = MapViewOfFile(Mapping, FILE_MAP_WRITE, 0, 0, 4);
  const uint32_t Handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Jukebox));
  std::memcpy(View, &Handle, 4);
  UnmapViewOfFile(View);

  ASSERT_TRUE(Actions->Media.melodromMessage());
  Actions->Media.MelodromEnabled = true;
  // Registering the same text again yields the same number, so the test gets the message that the
  // map file's REGISTERMESSAGE line names.
  const UINT Message = RegisterWindowMessageA("MelodromRemote");
  Actions->Media.melodromKeyAction(27); // "A-10": rewind
  EXPECT_TRUE(Actions->Media.melodromScanArmed());
  Actions->Media.melodromKeyAction(27);
  Actions->Media.melodromKeyAction(0); // "A-2": the file's pair as it is
  EXPECT_EQ(seen(), (std::vector<SeenMessage>{{Jukebox, Message, 28, 1},
                                              {Jukebox, Message, 28, 16},
                                              {Jukebox, Message, 1, 7}}));
  // A key the file leaves out falls back to the volume; others do nothing.
  Actions->Media.melodromKeyAction(16);
  EXPECT_TRUE(seen().empty());
  // Not enabled: nothing.
  Actions->Media.MelodromEnabled = false;
  Actions->Media.melodromKeyAction(0);
  EXPECT_TRUE(seen().empty());
}

// The parts are compared as numbers: "1.10.0" passes because 10 is above 5, though as text it
// would sort before "1.5.0". All three parts are needed, so "1.5" fails where "1.5.0" passes, and
// a trailing line end does no harm.
TEST_F(TargetActionsTest, JukeboxVersionFile) {
  struct Row {
    const char *Text;
    bool Ok;
  };
  const Row Rows[] = {{"1.4.9", false}, {"1.5.0", true}, {"2.0.0", true}, {"1.5", false},
                      {"1.10.0\r\n", true}, {"0.9.9", false}, {"", false}};
  setMachineText(ActionsJukeboxKey, "InstalledPath", "C:\\Melodrom\\Jukebox.exe");
  EXPECT_FALSE(Actions->Media.melodromVersionOk()); // no program file
  // An empty program file is enough here; version.txt is looked for in the same folder.
  hostFile("Melodrom\\Jukebox.exe", "");
  EXPECT_FALSE(Actions->Media.melodromVersionOk()); // no version file
  for (const Row &R : Rows) {
    hostFile("Melodrom\\version.txt", R.Text);
    EXPECT_EQ(Actions->Media.melodromVersionOk(), R.Ok) << R.Text;
  }
}

// Rate 0 stops the clock, so time moves only by the steps, given in nanoseconds. The second press
// comes 1.999 s after the first and is dropped. The third comes 2.000 s after the first but 1 ms
// after the second and counts, so a dropped press does not restart the two seconds.
TEST_F(TargetActionsTest, ViewerPowerKeyTwiceWithinTwoSecondsIsOneAction) {
  tavisk::kernel::setMonotonicClockRate(0);
  tavisk::kernel::stepMonotonicClock(10'000'000'000); // well past the start
  HWND Viewer = viewer();
  // The viewer's exit needs a registered channel table that exists; without it no press would send
  // anything and the debounce could not be seen.
  hostFile("Tavisk\\channel.tbl", "x");
  setMachineText(ActionsSuiteKey, "ChannelDB", "C:\\Tavisk\\channel.tbl");
  const std::vector<SeenMessage> Exit{{Viewer, WM_COMMAND, AppExitCommand, 0}};
  Actions->viewerKeyAction(35);
  tavisk::kernel::stepMonotonicClock(1'999'000'000);
  Actions->viewerKeyAction(35);
  EXPECT_EQ(seen(), Exit);
  tavisk::kernel::stepMonotonicClock(1'000'000);
  Actions->viewerKeyAction(35);
  EXPECT_EQ(seen(), Exit);
}

// Two ways to lack the table: no ChannelDB value at all, then a value naming a file that is not
// there. Both end silently, with no message to the running viewer and no log line.
TEST_F(TargetActionsTest, ViewerExitWithoutTheChannelTableSendsNothing) {
  viewer();
  Actions->Viewer.exit();
  setMachineText(ActionsSuiteKey, "ChannelDB", "C:\\Tavisk\\missing.tbl");
  Actions->Viewer.exit();
  EXPECT_TRUE(seen().empty());
  EXPECT_TRUE(Log.lines().empty());
}

// With no viewer window the key leaves a log line and nothing else; the same key works as soon as
// the window exists, so the window is looked up at each press.
TEST_F(TargetActionsTest, ViewerKeysPostTheirCommands) {
  Actions->viewerKeyAction(37); // screen size, no viewer yet
  EXPECT_NE(Log.lines().back().find("ZqrPostMessage:Cant find ZQR"), std::string::npos);
  HWND Viewer = viewer();
  Actions->viewerKeyAction(37);
  Actions->viewerKeyAction(29); // record
  Actions->viewerKeyAction(30); // stop
  EXPECT_EQ(seen(), (std::vector<SeenMessage>{{Viewer, WM_COMMAND, 32813, 0},
                                              {Viewer, WM_COMMAND, 32817, 0},
                                              {Viewer, WM_COMMAND, 32842, 0}}));
}

TEST_F(TargetActionsTest, KeystrokeReachesTheForegroundWindowWithItsModifiersLetGoFirst) {
  HWND Target = window("IrremoteStandInTarget", "keys");
  // The shared procedure does not record key messages, so this window gets its own. LParam is
  // stored as 0 because only the message and key are compared. The unary plus turns the lambda
  // into a plain function pointer, which the cast needs.
  SetWindowLongPtrA(Target, GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(+[](HWND W, UINT M, WPARAM Wp, LPARAM Lp) -> LRESULT {
                      if (M == WM_KEYDOWN || M == WM_KEYUP || M == WM_SYSKEYDOWN || M == WM_SYSKEYUP)
                        TargetMessagesSeen.push_back({W, M, Wp, 0});
                      return DefWindowProcA(W, M, Wp, Lp);
                    }));
  ShowWindow(Target, SW_SHOW);
  SetForegroundWindow(Target);
  SetFocus(Target);
  // Throws away whatever showing and focusing the window caused, so Order holds only the
  // keystroke.
  seen();
  Actions->Viewer.sendKeystroke(false, true, false, 'P');
  const auto Got = seen();
  std::vector<std::pair<UINT, WPARAM>> Order;
  for (const auto &M : Got)
    Order.push_back({M.Message, M.WParam});
  // Control is released before P, not in the mirrored order that one might expect; swapping the
  // two releases breaks this case.
  EXPECT_EQ(Order, (std::vector<std::pair<UINT, WPARAM>>{
                       {WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'P'}, {WM_KEYUP, VK_CONTROL}, {WM_KEYUP, 'P'}}));
}

TEST_F(TargetActionsTest, WinDvdScanKeySendsItsKeystrokeThenPlayAndGivesTheForegroundBack) {
  tavisk::kernel::setMonotonicClockRate(1000); // the 100 ms pauses around each key
  // Assigned in place: Ctx.Table points at this member, so Actions sees the new keys without being
  // rebuilt.
  Table = makeWinDvdKeyTable(Remlink);
  Ctx.Targets.DvdActionsOff = false;
  Ctx.Targets.UseOtherMakerDvdPlayer = true;
  Ctx.Targets.OtherMakerDvdWindowName = "WinDVD";
  HWND Player = window("IrremoteStandInTarget", "WinDVD");
  HWND Other = window("IrremoteStandInTarget", "other");
  ShowWindow(Player, SW_SHOW);
  ShowWindow(Other, SW_SHOW);
  SetForegroundWindow(Other);
  std::vector<std::pair<HWND, uint16_t>> Sent; // the foreground window at each key
  // Stands in for the real key sending and notes which window is in front at that moment. That
  // proves the player was in front for each key, while the checks after each call prove that Other
  // got the foreground back.
  Actions->Dvd.Keystroke = [&](const RemoteKeyAction &A) { Sent.push_back({GetForegroundWindow(), A.virtualKey}); };
  Actions->Dvd.keyAction(28); // fast-forward pressed
  EXPECT_TRUE(Actions->Dvd.scanArmed());
  EXPECT_EQ(GetForegroundWindow(), Other);
  Actions->Dvd.keyAction(28); // its release: the play keystroke
  EXPECT_FALSE(Actions->Dvd.scanArmed());
  EXPECT_EQ(GetForegroundWindow(), Other);
  // 70 and 80 are the virtual keys F and P: fast-forward on the press, play on the release.
  EXPECT_EQ(Sent, (std::vector<std::pair<HWND, uint16_t>>{{Player, 70}, {Player, 80}}));
  EXPECT_NE(Log.lines().back().find("DVD Player is found. 0x"), std::string::npos);
  DestroyWindow(Player);
  // Taken out because the window is already gone; TearDown would otherwise call DestroyWindow on a
  // dead handle.
  Windows.erase(std::find(Windows.begin(), Windows.end(), Player));
  EXPECT_EQ(Actions->Dvd.findPlayer(), nullptr);
  EXPECT_NE(Log.lines().back().find("DVD Not Find"), std::string::npos);
}

TEST_F(TargetActionsTest, MediaPlayerTakesKeyMapMessagesOnlyWhileEnabledAndRunning) {
  hostFile("Tavisk\\remo_map.dll",
           "APPMAP_BEGIN:\nAPPNAME:Orvo Media Player\nREGISTERMESSAGE:OrvoRemote\nMAP_M:B-11,9,3\n"
           "MAP_M:A-10,5,5\nAPPMAP_END:\n");
  setMachineText(ActionsSuiteKey, "INSTALLEDPATH", "C:\\Tavisk");
  setMachineText("Software\\Corvane Corporation\\Orvo Media\\App", "InstalledPath", "C:\\Orvo\\orvo.exe");
  setMachineText("Software\\Corvane Corporation\\Orvo Media\\App", "AppName", "Orvo Media");
  setUserDword("Software\\Corvane Corporation\\Orvo Media\\App", "Remocon", 1, HKEY_LOCAL_MACHINE);
  HWND Media = window("IrremoteStandInTarget", "Orvo");
  setUserDword("Software\\Corvane Corporation\\Orvo Media\\MainWindow", "hWnd",
               static_cast<DWORD>(reinterpret_cast<uintptr_t>(Media)));
  // Works from the values written above, so it has to come after them; the key actions below need
  // the flag it sets.
  Actions->Media.decideEnabled();
  ASSERT_TRUE(Actions->Media.OrvoMediaEnabled);
  const UINT Message = RegisterWindowMessageA("OrvoRemote");
  Actions->Media.orvoMediaKeyAction(26); // "B-11": play
  EXPECT_TRUE(seen().empty());          // the media player's client does not run
  Handles.push_back(CreateMutexA(nullptr, FALSE, "Vclink"));
  Actions->Media.orvoMediaKeyAction(26);
  // Pressed twice, the key sends the file's pair 5,5 both times, where the jukebox would send 1
  // and then 16 in place of the second number.
  Actions->Media.orvoMediaKeyAction(27); // "A-10": no scan forms here
  Actions->Media.orvoMediaKeyAction(27);
  Actions->Media.orvoMediaClose();
  EXPECT_EQ(seen(), (std::vector<SeenMessage>{{Media, Message, 9, 3},
                                              {Media, Message, 5, 5},
                                              {Media, Message, 5, 5},
                                              {Media, WM_COMMAND, AppExitCommand, 0}}));
  // A disabled window is not the media player's.
  EnableWindow(Media, FALSE);
  Actions->Media.orvoMediaKeyAction(26);
  EXPECT_TRUE(seen().empty());
  // The start fails: its message names the application.
  std::vector<std::string> Names;
  // Replaces the fixture's handler, which drops the text, to catch the name passed along. No file
  // was put at C:\Orvo\orvo.exe, so the launch must fail, and the name comes from the AppName
  // value.
  Ctx.ShowMessage = [&](unsigned Id, const std::string &Arg) { Names.push_back(std::to_string(Id) + " " + Arg); };
  Actions->Media.orvoMediaLaunch();
  EXPECT_EQ(Names, (std::vector<std::string>{"8045 Orvo Media"}));
}

} // namespace
