// The converter as a process on a machine set up as the suite's set-up
// command sets one up: capsule IDs on the command line (hidden or not), a
// second start handing its IDs over, a start refused by the session ticket,
// and a recording start queueing an automatic conversion. The capsules are
// MPEG-2 program streams that ffmpeg made, converted by the real transcoder.
#include "platform/kernel/kernel.h"
#include "platform/mfc/mfc.h"
#include "platform/mfc/ole.h"
#include "platform/user/user.h"
#include "recoder/pipeline/tests/peer_tools.h"
#include "tools/testing/temp_machine_root.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// Passed to posix_spawn, so the converter inherits this process's environment, including the
// TAVISK_DISPLAY value set in SetUp.
extern char **environ;

namespace {

// frame() recognises the converter's window by this property, so it depends on neither caption nor
// window class.
constexpr const char *kConverterProperty = "VidmoraMpeg2to1ModuleTicket";
constexpr const char *kConverterSettings = "Software\\Corvane Corporation\\Tavisk\\MPEG2 to MPEG1 Converter\\Settings";

// Each test gets a fresh machine root, a database client window of its own and both output folder
// settings pointing at C:\out. Converters begun with start() run as real child processes, so tests
// observe them only through windows, files, the registry and captured error output.
class ConverterProcess : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    // Skipping comes before anything is built. The framework still calls TearDown after a skip,
    // which is why Me and Client start as null.
    if (!recoder_testing::haveTool("ffmpeg"))
      GTEST_SKIP() << "ffmpeg makes the sources";
    TempMachineRoot::SetUp();
    // A failed assertion in the base set-up returns only from that function, so the failure has to
    // be checked for here.
    if (HasFatalFailure())
      return;
    ::setenv("TAVISK_DISPLAY", "none", 1);
    Client = new CWnd;
    ASSERT_TRUE(Client->CreateEx(0, nullptr, "test client", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    Me = Client->GetSafeHwnd();
    SetProp(Me, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
    ASSERT_EQ(KavoDBInitialize(Me, KAVO_CLIENT_VIEWER), 0u);
    CreateDirectory("C:\\out", nullptr);
    // Both folder settings name one directory, so waitForSet and report have a single place to
    // look, whichever way a conversion was requested.
    setting("DDFolder", "C:\\out");
    setting("AutoFolder", "C:\\out");
    setting("BootMsg", 0);
  }
  void TearDown() override {
    for (pid_t Pid : Started)
      end(Pid);
    // The database session is closed while the window it was opened with still exists. Me is null
    // if SetUp stopped before creating that window.
    if (Me)
      KavoDBClose(Me);
    delete Client;
    TempMachineRoot::TearDown();
  }

  void setting(const char *Name, const std::string &Text) {
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kConverterSettings, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key,
                             nullptr),
              ERROR_SUCCESS);
    // The size of a REG_SZ value includes its terminating zero: C:\out has six characters and is
    // stored as seven bytes.
    RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Text.c_str()), DWORD(Text.size() + 1));
    RegCloseKey(Key);
  }
  // A call with a literal 0 lands here, because an integer conversion ranks above building a
  // std::string from a null pointer.
  void setting(const char *Name, DWORD Value) {
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kConverterSettings, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key,
                             nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
    RegCloseKey(Key);
  }

  // A one-second 720x480 MPEG-2 tape named Name (of Type and Quality as
  // the database takes them); its ID.
  DWORD makeTape(const std::string &Name, DWORD Type = 0, DWORD Quality = 2) {
    // Encoded once and kept for later tests in the same process, although source.mpg itself lies
    // under the root of the test that made it. If the file came out empty, the next call encodes
    // again.
    static std::vector<uint8_t> Movie;
    if (Movie.empty()) {
      const std::string Path = rootHostPath() + "/source.mpg";
      const std::string Command =
          "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=720x480:r=30000/1001 -f lavfi -i "
          "sine=frequency=1000:sample_rate=48000 -t 1 -c:v mpeg2video -b:v 6M -maxrate 8M -bufsize 1835k -bf 2 -g 15 -c:a mp2 -ac 2 -b:a 224k -f vob '" +
          Path + "'";
      EXPECT_EQ(std::system(Command.c_str()), 0);
      Movie = recoder_testing::readFile(Path);
    }
    DWORD TapeID = 0;
    // The checks in this function are EXPECT and not ASSERT, because ASSERT needs a function that
    // returns void.
    EXPECT_EQ(KavoCreateTape(Me, &TapeID, Name.c_str(), 1, "tests", Type, Quality), 0u);
    if (Type != 0)
      return TapeID; // a list holds no movie of its own
    TapeInfo *Tape = nullptr;
    EXPECT_EQ(KavoOpenTape(Me, &Tape, TapeID, 1), 0u);
    ULONGLONG Written = 0;
    EXPECT_EQ(KavoWriteMovieData(Me, Movie.data(), DWORD(Movie.size()), 0, &Written, Tape), 0u);
    EXPECT_EQ(KavoCloseTape(Me, Tape), 0u);
    return TapeID;
  }

  // Starts the converter and returns at once with its process ID; callers wait with frame,
  // waitForSet or waitEnd. The process is noted in Started so that TearDown can end it.
  pid_t start(const std::vector<std::string> &Arguments) {
    const std::string Program = std::string(TAVISK_BIN_DIR) + "/mpegdown";
    // These pointers refer into Program and Arguments, which both outlive the spawn call. The list
    // must end with a null pointer.
    std::vector<char *> Argv{const_cast<char *>(Program.c_str())};
    for (const std::string &A : Arguments)
      Argv.push_back(const_cast<char *>(A.c_str()));
    Argv.push_back(nullptr);
    // The number of files so far names the next one: mpegdown-0.err for the first start,
    // mpegdown-1.err for the second. Entries are not removed when a process ends, so report can
    // still print its output.
    const std::string Errors = rootHostPath() + "/mpegdown-" + std::to_string(ErrorFiles.size()) + ".err";
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 2, Errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t Pid = 0;
    EXPECT_EQ(posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&Actions);
    Started.push_back(Pid);
    ErrorFiles[Pid] = Errors;
    return Pid;
  }

  // True means the process has ended and been reaped, whether it exited or was killed by a signal.
  // False means the time ran out, and the process stays in Started.
  bool waitEnd(pid_t Pid, int Seconds) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
    int Status = 0;
    while (std::chrono::steady_clock::now() < Deadline) {
      if (::waitpid(Pid, &Status, WNOHANG) == Pid) {
        std::erase(Started, Pid);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Keeps the lines that begin with the mark and strips it. A message containing line breaks would
  // yield only its first line.
  std::vector<std::string> messagesOf(pid_t Pid) {
    std::vector<std::string> Texts;
    std::ifstream In(ErrorFiles[Pid]);
    const std::string Mark = "[message box] ";
    for (std::string Line; std::getline(In, Line);)
      if (Line.rfind(Mark, 0) == 0)
        Texts.push_back(Line.substr(Mark.size()));
    return Texts;
  }

  void end(pid_t Pid) {
    int Status = 0;
    // Zero means the child is still running. Any other result means it was reaped just now or can
    // no longer be waited for, so there is nothing to close.
    if (::waitpid(Pid, &Status, WNOHANG) != 0)
      return;
    // A close request lets the converter shut down by itself; it gets ten seconds before it is
    // killed.
    if (HWND Frame = frame(0))
      PostMessage(Frame, WM_CLOSE, 0, 0);
    if (waitEnd(Pid, 10))
      return;
    ::kill(Pid, SIGKILL);
    ::waitpid(Pid, &Status, 0);
  }

  // The running converter's frame, waited for up to Ms.
  HWND frame(int Ms = 20000) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    // The windows are searched before the clock is checked, so frame(0) still looks once. Tests
    // use that to ask whether a frame exists right now.
    do {
      for (HWND W = GetWindow(GetDesktopWindow(), GW_CHILD); W; W = GetWindow(W, GW_HWNDNEXT))
        if (GetProp(W, kConverterProperty))
          return W;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < Deadline);
    return nullptr;
  }

  // Waits until the finished set of Title (its option file) exists; its
  // movie file's time of last writing.
  bool waitForSet(const std::string &Title, int Seconds = 60) {
    // The .sdb file is the sign of a finished set, not the .mpg: title first waits for
    // C:\out\first.sdb. The result says only whether it appeared in time.
    const std::string Done = "C:\\out\\" + Title + ".sdb";
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
    while (std::chrono::steady_clock::now() < Deadline) {
      if (GetFileAttributes(Done.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // What the programs said and what lies in the output folder, for a
  // failure's message.
  std::string report() {
    std::string Out;
    for (const auto &[Pid, Path] : ErrorFiles) {
      std::ifstream In(Path);
      Out += "process " + std::to_string(Pid) + ":\n" + std::string(std::istreambuf_iterator<char>(In), {});
    }
    WIN32_FIND_DATA Found;
    HANDLE Find = FindFirstFile("C:\\out\\*", &Found);
    Out += "C:\\out:";
    if (Find != INVALID_HANDLE_VALUE) {
      // FindFirstFile has already delivered the first entry, so it is added before the next one is
      // asked for.
      do
        Out += std::string(" ") + Found.cFileName;
      while (FindNextFile(Find, &Found));
      FindClose(Find);
    }
    return Out;
  }
  // Joins the two 32-bit halves into one comparable number of 100-nanosecond units: high 1 and low
  // 5 give 4294967301. A missing file leaves the zeroed structure alone and yields 0.
  uint64_t writtenAt(const std::string &Path) {
    WIN32_FILE_ATTRIBUTE_DATA Data{};
    GetFileAttributesEx(Path.c_str(), GetFileExInfoStandard, &Data);
    return uint64_t(Data.ftLastWriteTime.dwHighDateTime) << 32 | Data.ftLastWriteTime.dwLowDateTime;
  }

  // Client's window handle, which every database call here passes as the caller.
  HWND Me = nullptr;
  CWnd *Client = nullptr;
  std::vector<pid_t> Started;
  std::map<pid_t, std::string> ErrorFiles;
};

TEST_F(ConverterProcess, IdsOnTheCommandLineAreConvertedInOrderWhileHidden) {
  const DWORD First = makeTape("first"), Second = makeTape("second");
  // The option stands between the two IDs to show that IDs on both sides of it are taken.
  start({std::to_string(First), "/hide", std::to_string(Second)});
  const HWND Frame = frame();
  ASSERT_TRUE(Frame);
  ASSERT_TRUE(waitForSet("first")) << report();
  ASSERT_TRUE(waitForSet("second")) << report();
  EXPECT_FALSE(IsWindowVisible(Frame));
  // The second set was begun after the first was finished.
  EXPECT_LE(writtenAt("C:\\out\\first.sdb"), writtenAt("C:\\out\\second.mpg"));
}

TEST_F(ConverterProcess, AnUpperCaseHideIsIgnoredAndDigitsBeforeLettersAreAnId) {
  const DWORD Tape = makeTape("shown");
  // Only the lower-case spelling hides the window, and reading an ID stops at the first letter, so
  // 12abc means 12.
  start({"/HIDE", std::to_string(Tape) + "abc"});
  const HWND Frame = frame();
  ASSERT_TRUE(Frame);
  ASSERT_TRUE(waitForSet("shown")) << report();
  EXPECT_TRUE(IsWindowVisible(Frame));
}

TEST_F(ConverterProcess, ASecondStartHandsItsIdsToTheFirstAndEnds) {
  const DWORD Tape = makeTape("handed");
  start({"/hide"});
  // The second start must wait for this frame; otherwise there might be no running instance to
  // hand the ID to.
  const HWND Frame = frame();
  ASSERT_TRUE(Frame);
  EXPECT_FALSE(IsWindowVisible(Frame));
  const pid_t Second = start({std::to_string(Tape)});
  EXPECT_TRUE(waitEnd(Second, 30));
  ASSERT_TRUE(waitForSet("handed")) << report();
  EXPECT_TRUE(IsWindowVisible(Frame)) << "the first instance is brought to the front";
}

TEST_F(ConverterProcess, AStartInAnotherSessionThanTheSuitesIsRefused) {
  // The suite's machine-wide ticket without this session's: another user's.
  HANDLE Suite = CreateMutex(nullptr, FALSE, "Global\\VidmoraGlobalTicket");
  ASSERT_TRUE(Suite);
  const pid_t Pid = start({"5"});
  ASSERT_TRUE(waitEnd(Pid, 30));
  // Caption: the application's name; the text: string 166.
  EXPECT_EQ(messagesOf(Pid), std::vector<std::string>{"MPEG2 to MPEG1 Converter: Cannot start MPEG2 to MPEG1 "
                                                      "Converter since Vidmora is being used by another user. "
                                                      "(answered 1)"});
  // The refused start must leave no frame behind.
  EXPECT_FALSE(frame(0));
  // The mutex's name exists only while a handle to it is open, so the handle is held until the
  // refused process has ended.
  CloseHandle(Suite);
}

TEST_F(ConverterProcess, ARecordingStartQueuesAnAutomaticConversionWhenEnabled) {
  const DWORD Off = makeTape("manual only"), On = makeTape("automatic");
  start({"/hide"});
  const HWND Frame = frame();
  ASSERT_TRUE(Frame);
  const HWND Main = GetWindow(Frame, GW_CHILD);
  ASSERT_TRUE(Main);
  // Registering the same text gives the same message number in every process of a session, so the
  // converter recognises the post.
  const UINT RecordingStart = RegisterWindowMessage("VidmoraRecordingStartMessage");
  PostMessage(Main, RecordingStart, 0, LPARAM(Off));
  // Gives the first notice time to be handled while EnableAuto is still unset. Without the pause,
  // the setting written next could already apply to it.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  setting("EnableAuto", 1);
  PostMessage(Main, RecordingStart, 0, LPARAM(On));
  ASSERT_TRUE(waitForSet("automatic")) << report();
  // Checked only after the later notice has been converted, so the earlier one has had ample time
  // to produce a file.
  EXPECT_EQ(GetFileAttributes("C:\\out\\manual only.mpg"), INVALID_FILE_ATTRIBUTES);
}

// The texts the converter's message window shows, in the order shown, until
// Count were seen or Seconds passed.
std::vector<std::string> messageWindowTexts(size_t Count, int Seconds) {
  constexpr int kMessageText = 1022;
  std::vector<std::string> Seen;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
  while (Seen.size() < Count && std::chrono::steady_clock::now() < Deadline) {
    for (HWND W = GetWindow(GetDesktopWindow(), GW_CHILD); W; W = GetWindow(W, GW_HWNDNEXT)) {
      const HWND Text = GetDlgItem(W, kMessageText);
      char Buffer[512] = {};
      if (!Text || !IsWindowVisible(W) || GetWindowText(Text, Buffer, sizeof Buffer) <= 0)
        continue;
      // The same box is seen on many polls, so a text equal to the last one is dropped: A, A, B is
      // recorded as A, B. Two boxes in a row with identical text would therefore count once.
      if (Seen.empty() || Seen.back() != Buffer)
        Seen.push_back(Buffer);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // After a timeout the list is shorter than Count, so the caller's comparison fails and shows
  // what was seen.
  return Seen;
}

// Refused capsules as a user meets them: the message window shows each one's
// text in the order the IDs came, and nothing is written for them.
TEST_F(ConverterProcess, RefusedCapsulesShowTheirTextsInTurnAndLeaveNoFile) {
  // Quality 0 makes the first capsule a long play one, and Type 1 makes the second a playlist.
  const DWORD LongPlay = makeTape("long play", 0, 0), List = makeTape("a list", 1, 0);
  start({"/hide", std::to_string(LongPlay), std::to_string(List)});
  ASSERT_TRUE(frame()) << report();
  const std::vector<std::string> Expected{
      "The dragged Video Capsule \n'long play'\nwill not be converted since it is in LP (Long Play) mode.",
      "The dragged Video Capsule \n'a list'\nwill not be converted since it is a Playlist."};
  EXPECT_EQ(messageWindowTexts(2, 30), Expected) << report();
  for (const char *Name : {"long play", "a list"})
    EXPECT_EQ(GetFileAttributes((std::string("C:\\out\\") + Name + ".mpg").c_str()), INVALID_FILE_ATTRIBUTES);
}

// With recording-start notices switched off in the database's settings, the
// full panel's automatic-conversion box cannot be ticked; with them on it can.
TEST_F(ConverterProcess, TheAutomaticBoxIsUnavailableWhileRecordingStartNoticesAreOff) {
  // Automatic conversion is on in both rounds, so the notices value is the only difference between
  // them.
  setting("EnableAuto", 1);
  for (const DWORD Notices : {0u, 1u}) {
    SCOPED_TRACE(Notices);
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk\\Pellum", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    // Written before the converter starts, and under the local machine key, unlike the converter's
    // own settings, which are per user.
    RegSetValueEx(Key, "SimulTransform", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Notices), sizeof Notices);
    RegCloseKey(Key);
    const pid_t Converter = start({});
    const HWND Frame = frame();
    ASSERT_TRUE(Frame) << report();
    constexpr int kAutomaticBox = 1002;
    HWND Box = nullptr;
    // The panels are children of the frame's first child. Hidden ones are passed over, so the box
    // found is the one a user would see.
    for (HWND Panel = GetWindow(GetWindow(Frame, GW_CHILD), GW_CHILD); Panel && !Box;
         Panel = GetWindow(Panel, GW_HWNDNEXT))
      if (IsWindowVisible(Panel))
        Box = GetDlgItem(Panel, kAutomaticBox);
    ASSERT_TRUE(Box);
    EXPECT_EQ(IsWindowEnabled(Box) != FALSE, Notices == 1);
    // Ended within the round, because a start beside a running converter would only hand over to
    // it and the old frame would be found again.
    end(Converter);
  }
}

// The default drag source, telling the test when the drag loop runs.
class NotingDropSource : public COleDropSource {
public:
  // Set on the thread running the drag and read by the feeding thread, hence atomic.
  std::atomic<bool> Started{false};
  SCODE GiveFeedback(DROPEFFECT Effect) override {
    Started = true;
    return COleDropSource::GiveFeedback(Effect);
  }
};

INPUT mouseInput(POINT Screen, DWORD Flags) {
  INPUT In{};
  In.type = INPUT_MOUSE;
  const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
  // Absolute input spans 65536 steps across the screen. Rounding up makes the conversion back land
  // on the same pixel: at width 1920, x 100 becomes 3414, which maps back to 100, while rounding
  // down gives 3413 and pixel 99.
  In.mi.dx = LONG((int64_t(Screen.x) * 65536 + W - 1) / W);
  In.mi.dy = LONG((int64_t(Screen.y) * 65536 + H - 1) / H);
  In.mi.dwFlags = Flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  return In;
}

TEST_F(ConverterProcess, ACapsuleDraggedFromAnotherProcessIsConverted) {
  const DWORD Tape = makeTape("dragged");
  start({});
  const HWND Frame = frame();
  ASSERT_TRUE(Frame);
  const HWND Main = GetWindow(Frame, GW_CHILD);
  ASSERT_TRUE(Main);
  RECT Target{};
  GetWindowRect(Main, &Target);
  // A blank spot of the panel, whose parent takes drops.
  const POINT Over{Target.left + 4, Target.top + 4};

  ASSERT_TRUE(AfxOleInit());
  const int ScreenW = GetSystemMetrics(SM_CXSCREEN), ScreenH = GetSystemMetrics(SM_CYSCREEN);
  CWnd Start;
  ASSERT_TRUE(Start.CreateEx(0, nullptr, "drag start", WS_POPUP | WS_VISIBLE, ScreenW - 120, ScreenH - 120, 100, 100,
                             nullptr, nullptr));
  // The centre of the 100 by 100 start window, whose corner lies 120 pixels in from the screen's
  // bottom right.
  const POINT From{ScreenW - 70, ScreenH - 70};
  HGLOBAL Block = GlobalAlloc(GMEM_MOVEABLE, 4);
  const uint32_t Id = Tape;
  std::memcpy(GlobalLock(Block), &Id, 4);
  GlobalUnlock(Block);
  COleDataSource Data;
  // The data source takes over the memory block here, so the test must not free it.
  Data.CacheGlobalData(CLIPFORMAT(RegisterClipboardFormat("VidmoraCapsuleTape")), Block);
  NotingDropSource Source;
  // The button has to be down before the drag begins, since its release over the target is what
  // makes the drop.
  INPUT Down = mouseInput(From, MOUSEEVENTF_LEFTDOWN);
  SendInput(1, &Down, sizeof Down);
  // DoDragDrop blocks this thread until the drag ends, so the mouse input has to come from another
  // one.
  std::thread Feeder([&] {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Input waits until the drag loop gives its first feedback. After 20 seconds it is sent
    // anyway, so the button is still released.
    while (!Source.Started && std::chrono::steady_clock::now() < Deadline)
      std::this_thread::yield();
    INPUT Moves[] = {mouseInput(Over, 0), mouseInput(Over, 0), mouseInput(Over, MOUSEEVENTF_LEFTUP)};
    for (INPUT &In : Moves) {
      SendInput(1, &In, sizeof In);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  const DROPEFFECT Effect = Data.DoDragDrop(DROPEFFECT_COPY, nullptr, &Source);
  // The thread uses Source and Over by reference and must finish before they go out of scope.
  Feeder.join();
  EXPECT_EQ(Effect, DROPEFFECT(DROPEFFECT_COPY));
  EXPECT_TRUE(waitForSet("dragged")) << report();
  Start.DestroyWindow();
  OleUninitialize();
}

} // namespace
