// A person's remote, as processes on a set-up machine: the driver reads the
// fake receiver's keys and drives the real viewer, which runs on the real
// capture component and asks the real timer recording manager to record.
// The fake receiver's script is read once per driver process, so each step
// runs the driver with the keys of that step and ends it again.
#include "tvdeck/view/tests/tv_machine.h"

#include "irremote/master_volume.h"
#include "tools/setup/resident.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tvdeck::test::PaneId;
using tvdeck::test::VideoId;

// The remote's keys, as the receiver reports them.
constexpr int ViewerKey = 35, ChannelUpKey = 16, VolumeUpKey = 18, RecordKey = 29, StopRecordKey = 30,
              ScreenSizeKey = 37;
// One picture at 29.97 frames a second, in milliseconds.
constexpr double RemotePictureMs = 1001.0 / 30;

std::string remoteCapture(const std::string &Command) {
  std::string Out;
  if (FILE *P = popen(Command.c_str(), "r")) {
    char Buffer[256];
    while (fgets(Buffer, sizeof Buffer, P))
      Out += Buffer;
    pclose(P);
  }
  return Out;
}

// The span of the video stamps ffprobe reads in File, in ms; -1 without any.
double remoteProbedSpan(const std::string &File) {
  std::istringstream Stamps(remoteCapture("ffprobe -v error -select_streams v:0 -show_entries packet=pts "
                                          "-of default=nw=1:nk=1 '" + File + "'"));
  int64_t First = -1, Last = -1;
  for (std::string Line; std::getline(Stamps, Line);) {
    if (Line.empty() || Line == "N/A")
      continue;
    const int64_t Pts = std::stoll(Line);
    if (First < 0)
      First = Pts;
    Last = Pts;
  }
  return First < 0 ? -1 : double(Last - First) / 90.0;
}

class RemoteWithViewer : public tvdeck::test::TvMachine {
protected:
  void SetUp() override {
    TvMachine::SetUp();
    if (HasFatalFailure())
      return;
    std::string Error;
    ASSERT_TRUE(tavisk::setup::registerResidentPrograms(installation(), &Error)) << Error;
    HKEY Suite = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, KEY_ALL_ACCESS, &Suite),
              ERROR_SUCCESS);
    RegDeleteValue(Suite, "VidmoraServerPath"); // the manager alone, without the network server
    RegCloseKey(Suite);
    setViewerDword("Trace Enable", 0); // traces on
    const std::string ModelFile = installation().InstallFolder + "\\qualtab.mdi";
    ASSERT_TRUE(WritePrivateProfileString("LE", "CanPreviewWhenRecording", "0", ModelFile.c_str()));
    std::filesystem::create_directories(rootHostPath() + "/hid");
    std::ofstream(rootHostPath() + "/hid/r.dev") << "vendor=0xFFF0\nproduct=0x0020\nversion=1\nusagepage=0xFF\n"
                                                    "usage=0\ninputlength=6\noutputlength=6\nreportid=1\n";
  }
  void TearDown() override {
    if (Database) {
      KavoDBClose(Database);
      DestroyWindow(Database);
    }
    TvMachine::TearDown();
  }

  // Runs the driver with the fake receiver reporting Keys, each pressed and
  // released, until Done holds (bounded by Ms of real time); then ends it.
  // A step that may be tried again (Final false) reports no failure of its own.
  template <typename Condition>
  bool pressKeys(std::initializer_list<int> Keys, int Ms, Condition Done, bool Final = true) {
    {
      std::ofstream In(rootHostPath() + "/hid/r.in", std::ios::trunc);
      for (int Key : Keys)
        In << "01 00 " << std::hex << Key << " 1a b2 00\n01 00 " << (Key | 0x80) << " 1a b2 00\n";
    }
    const std::string Driver = std::string(TAVISK_BIN_DIR) + "/irremote";
    const pid_t Pid = startProgram(Driver, {});
    const bool Reached = tavisk::testing::pumpUntil(Ms, Done);
    if (!Reached && Final)
      ADD_FAILURE() << "the driver's messages: " << ::testing::PrintToString(messagesOf(Pid)) << "; windows: "
                    << rootWindows();
    const pid_t Quit = startProgram(Driver, {"/quit"});
    EXPECT_TRUE(tavisk::testing::pumpUntil(20000, [&] { return !runs(Pid) && !runs(Quit); }))
        << "the driver did not quit";
    end(Pid);
    end(Quit);
    return Reached;
  }

  // The root's top-level windows, for failure messages.
  static std::string rootWindows() {
    std::string Text;
    for (HWND W = GetTopWindow(nullptr); W; W = GetWindow(W, GW_HWNDNEXT)) {
      char Class[128] = "", Title[128] = "";
      GetClassName(W, Class, sizeof Class);
      GetWindowText(W, Title, sizeof Title);
      DWORD Owner = 0;
      GetWindowThreadProcessId(W, &Owner);
      Text += std::string("[") + Class + " \"" + Title + "\" " + std::to_string(Owner) +
              (IsWindowVisible(W) ? " shown" : "") + "] ";
    }
    return Text;
  }

  // This process as a database client, to read the tapes the manager made.
  HWND database() {
    if (!Database) {
      WNDCLASS Class{};
      Class.lpfnWndProc = DefWindowProc;
      Class.lpszClassName = "remote viewer test";
      RegisterClass(&Class);
      Database = CreateWindowEx(0, Class.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
      SetProp(Database, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
      EXPECT_EQ(KavoDBInitialize(Database, KAVO_CLIENT_EXPLORER), 0u);
    }
    return Database;
  }
  // The first tape of the database: its ID, status and length (ms).
  struct TapeState {
    DWORD Tape = 0, Status = 0, Length = 0;
  };
  TapeState firstTape() {
    TapeState State;
    if (KavoFirstTape(database(), &State.Tape, 0) != 0 || !State.Tape)
      return State;
    TapeInfo *Record = nullptr;
    if (KavoGetTapeInfo(database(), State.Tape, &Record) != 0 || !Record)
      return State;
    State.Status = Record->Status;
    State.Length = Record->Length;
    KavoFreeTape(database(), Record);
    return State;
  }
  std::string movieFile(DWORD Tape) {
    const std::string File = rootHostPath() + "/remote-movie-" + std::to_string(Tape) + ".mpg";
    std::ofstream Out(File, std::ios::binary | std::ios::trunc);
    TapeInfo *Reading = nullptr;
    EXPECT_EQ(KavoOpenTape(database(), &Reading, Tape, 0), 0u);
    if (!Reading)
      return File;
    std::vector<uint8_t> Block(1 << 20);
    for (;;) {
      ULONGLONG Read = 0;
      const DWORD Code = KavoReadMovieData(database(), Block.data(), DWORD(Block.size()), 0, &Read, Reading);
      Out.write(reinterpret_cast<const char *>(Block.data()), std::streamsize(Read));
      if (Code != 0 || Read == 0)
        break;
    }
    KavoCloseTape(database(), Reading);
    return File;
  }

  HWND Database = nullptr;
};

// The viewer key starts the missing viewer (from the path the set-up
// registered); the channel key moves its picture to the next station; the
// volume key raises the mixer's master; the record key has the viewer ask
// the manager, the stop key ends the recording and TV comes back; the
// screen-size key takes the viewer to full screen. The tape is as long as
// ffprobe measures it.
TEST_F(RemoteWithViewer, TheRemotesKeysStartAndDriveTheViewer) {
  ASSERT_EQ(viewerFrame(), nullptr);
  HWND Frame = nullptr;
  ASSERT_TRUE(pressKeys({ViewerKey}, 30000, [&] { return (Frame = viewerFrame()) != nullptr; }))
      << "no viewer started";
  const HWND Video = GetDlgItem(GetDlgItem(Frame, PaneId), VideoId);
  ASSERT_NE(Video, nullptr);
  ASSERT_TRUE(showsStation(Video, stationOf(4), 30000)) << shownStation(Video);

  irremote::MasterVolume Mixer;
  ASSERT_EQ(Mixer.setMasterVolume(10, 0, 19), irremote::MixerOk);
  const long VolumeBefore = Mixer.getMasterVolume(0, 65535);
  ASSERT_TRUE(traced("TV audio mode", 20000)) << traceText();
  EXPECT_TRUE(pressKeys({ChannelUpKey, VolumeUpKey}, 20000, [&] {
    return shownStation(Video) == stationOf(6) && Mixer.getMasterVolume(0, 65535) > VolumeBefore;
  })) << "station " << shownStation(Video) << " for " << stationOf(6) << ", volume " << VolumeBefore << " to "
      << Mixer.getMasterVolume(0, 65535) << traceText();

  clearTrace();
  ASSERT_TRUE(pressKeys({RecordKey}, 60000, [] { return traced("OnRecControl(2, 0x00000000)", 0); }))
      << traceText();
  EXPECT_NE(traceText().find("RecStart: request 0x00000000"), std::string::npos) << traceText();
  // The stop acts only once the viewer has seen the tape grow, which it
  // checks now and then: a stop too early is pressed again.
  bool Stopped = false;
  for (int Press = 0; Press < 6 && !Stopped; ++Press)
    Stopped = pressKeys({StopRecordKey}, 5000, [] { return traced("OnRecControl(6, 0x00000000)", 0); }, false);
  ASSERT_TRUE(Stopped) << traceText();
  EXPECT_TRUE(showsStation(Video, stationOf(6))) << shownStation(Video);

  // Without a screen the full-screen window closes as it opens: the viewer's
  // trace shows the step.
  EXPECT_TRUE(pressKeys({ScreenSizeKey}, 10000, [] { return traced("CChildView::OnMaxscreen() MaxPatter = 0", 0); }))
      << traceText();

  const TapeState Made = firstTape();
  ASSERT_NE(Made.Tape, 0u);
  EXPECT_EQ(Made.Status, 0u);
  EXPECT_GT(Made.Length, 2000u);
  if (std::system("command -v ffprobe >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ffprobe is not installed: the length is not compared";
  const double Probed = remoteProbedSpan(movieFile(Made.Tape));
  RecordProperty("tape_ms", std::to_string(Made.Length));
  RecordProperty("probed_ms", std::to_string(Probed));
  ASSERT_GT(Probed, 0) << "ffprobe read no video stamps";
  EXPECT_NEAR(double(Made.Length), Probed, RemotePictureMs + 1) << "ffprobe's span " << Probed << " ms";
}

} // namespace
