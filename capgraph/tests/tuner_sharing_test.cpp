// Two programs and one tuner: while one records, a second recorder in a
// process of its own is refused its channel and its recording, and the
// first tape shows one station from its first picture to its last. A
// viewer may still look at the channel being recorded.
#include "capgraph/capgraph.h"
#include "capgraph/tests/recorder_fixture.h"
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "vaultdb/vaultdb.h"
#include "platform/dshow/tvcard/picture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

namespace {

using encmux::test::Ref;

// Region 1 antenna channels: 4 carries the set-up's station 2, 10 station 5.
constexpr uint16_t RecordedChannel = 4, OtherChannel = 10;
constexpr uint32_t RecordedStation = 2;
// The set-up's input table: input 1 is the tuner, input 2 the rear sockets.
constexpr DWORD TunerInput = 1, RearVideoInput = 2;

uint16_t channelId(uint16_t Number) {
  uint16_t Id = 0;
  EXPECT_EQ(CHANDB_CHANDBtoKavo(Number, 0, &Id), 0);
  return Id;
}

class TunerSharing : public capgraph::test::RecorderTest {
protected:
  void SetUp() override {
    RecorderTest::SetUp();
    TaviskAttachLinkedLibraries();
  }

  // Runs capgraph_recorder for TapeID on Channel (its steps' results go to
  // the test's output), pumping messages until it ends (bounded); its exit
  // code.
  static bool startRecorder(DWORD TapeID, DWORD Channel, const char *Mode, PROCESS_INFORMATION *Second) {
    std::string Program = std::string("Z:") + TAVISK_TEST_DIR + "/capgraph_recorder";
    std::string Line = "capgraph_recorder " + std::to_string(TapeID) + " " + std::to_string(Channel) + Mode;
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    return CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                         Second);
  }
  DWORD runSecondRecorder(DWORD TapeID, DWORD Channel) {
    PROCESS_INFORMATION Second{};
    bool Started = startRecorder(TapeID, Channel, "", &Second);
    EXPECT_TRUE(Started);
    if (!Started)
      return 99;
    bool Ended = pumpUntil(60000, [&] { return WaitForSingleObject(Second.hProcess, 0) == WAIT_OBJECT_0; });
    if (!Ended) {
      TerminateProcess(Second.hProcess, 9);
      WaitForSingleObject(Second.hProcess, 10000);
    }
    DWORD Code = 99;
    GetExitCodeProcess(Second.hProcess, &Code);
    CloseHandle(Second.hThread);
    CloseHandle(Second.hProcess);
    return Code;
  }

  // Whether a recording holds its claim on the tuner.
  static bool tunerClaimed() {
    HANDLE Claim = OpenFileMapping(FILE_MAP_READ, FALSE, "Global\\Tavisk Capgraph Tuner Recording");
    if (!Claim)
      return false;
    const auto *Active = static_cast<const uint32_t *>(MapViewOfFile(Claim, FILE_MAP_READ, 0, 0, sizeof(uint32_t)));
    const bool Held = Active && *Active != 0;
    if (Active)
      UnmapViewOfFile(Active);
    CloseHandle(Claim);
    return Held;
  }

  // A viewer's TV graph beside the recording: the viewer takes the graph
  // over from the window that holds it, as it does when it starts TV.
  struct Viewer {
    Ref<ICapgraph> Capgraph;
    Ref<IQvxlTVTuner> Tuner;
    HWND Window = nullptr;
  };
  void startViewer(Viewer &V) {
    V.Window = clientWindow();
    V.Capgraph.P = createComponent();
    ASSERT_NE(V.Capgraph.P, nullptr);
    ASSERT_EQ(V.Capgraph->InitCapgraph(V.Window, CAPGRAPH_CLIENT_VIEWER), S_OK);
    ASSERT_EQ(V.Capgraph->QueryInterface(IID_IQvxlTVTuner, V.Tuner.out()), S_OK);
    HWND Holder = nullptr;
    if (V.Tuner->InitGraph(V.Window, CAPGRAPH_CLIENT_VIEWER, &Holder) != S_OK) {
      ASSERT_NE(Holder, nullptr);
      ASSERT_EQ(V.Tuner->ExitGraph(Holder), S_OK);
      ASSERT_EQ(V.Tuner->InitGraph(V.Window, CAPGRAPH_CLIENT_VIEWER, &Holder), S_OK);
    }
  }
  static void stopViewer(Viewer &V) {
    if (!V.Tuner.P)
      return;
    V.Tuner->ExitGraph(V.Window);
    V.Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_VIEWER);
  }

  // The station each picture of TapeID's movie data names in its strip, in
  // order, as ffmpeg decodes it.
  std::vector<uint32_t> stationsOf(DWORD TapeID) {
    std::vector<uint32_t> Stations;
    const std::string Movie = rootHostPath() + "/tape.mpg", Gray = rootHostPath() + "/tape.gray";
    TapeInfo *Tape = nullptr;
    EXPECT_EQ(KavoOpenTape(clientWindow(), &Tape, TapeID, 0), 0u);
    if (!Tape)
      return Stations;
    {
      std::ofstream Out(Movie, std::ios::binary);
      std::vector<uint8_t> Block(1 << 20);
      for (;;) {
        ULONGLONG Read = 0;
        DWORD Code = KavoReadMovieData(clientWindow(), Block.data(), DWORD(Block.size()), 0, &Read, Tape);
        Out.write(reinterpret_cast<const char *>(Block.data()), std::streamsize(Read));
        if (Code != 0 || Read == 0)
          break;
      }
    }
    KavoCloseTape(clientWindow(), Tape);
    int Height = 0, Width = 0;
    EXPECT_EQ(QualtabGetImageSize(&Height, &Width, QualtabGetDefaultTapeQuality()), 0);
    std::string Command =
        "ffmpeg -nostdin -v error -y -i '" + Movie + "' -f rawvideo -pix_fmt gray '" + Gray + "' 2>&1";
    EXPECT_EQ(std::system(Command.c_str()), 0) << Command;
    std::ifstream In(Gray, std::ios::binary);
    std::vector<uint8_t> Luma(size_t(Width) * size_t(Height));
    while (In.read(reinterpret_cast<char *>(Luma.data()), std::streamsize(Luma.size())))
      Stations.push_back(tavisk::tvcard::readStrip(Luma.data(), Width, Width, Height) >> 16);
    return Stations;
  }
};

// The first recorder also keeps its place as the recorder (where its abort
// notices go) and the tape ID it publishes, through the second one's start
// and exit.
TEST_F(TunerSharing, ASecondRecorderIsRefusedAndTheFirstKeepsItsStationAndItsPlace) {
  const DWORD Quality = DWORD(QualtabGetDefaultTapeQuality());
  const DWORD First = createTape(), Second = createTape();
  ASSERT_NE(First, 0u);
  ASSERT_NE(Second, 0u);
  Ref<ICapgraph> Capgraph;
  Capgraph.P = createComponent();
  ASSERT_NE(Capgraph.P, nullptr);
  // This process is the recorder program, as the manager is.
  HANDLE Single = CreateMutex(nullptr, FALSE, "Kvl_R");
  DWORD Refused = 99;
  HWND RecorderAfter = nullptr;
  DWORD TapeAfter = 0;
  // Three seconds into the recording the second recorder asks for another
  // channel; the first records on for three more once it has gone.
  recordThroughComponent(Capgraph.P, First, Quality, channelId(RecordedChannel), 3, 1.0, [&] {
    EXPECT_EQ(Capgraph->put_RecordingTapeID(First), S_OK);
    pumpUntil(3000, [] { return false; });
    Refused = runSecondRecorder(Second, channelId(OtherChannel));
    EXPECT_EQ(Capgraph->get_Hwnd(&RecorderAfter, CAPGRAPH_CLIENT_RECORDER), S_OK);
    EXPECT_EQ(Capgraph->get_RecordingTapeID(&TapeAfter), S_OK);
  });
  CloseHandle(Single);
  if (HasFatalFailure())
    return;
  EXPECT_EQ(Refused, 0u) << "0: refused; 1: let through";
  EXPECT_EQ(RecorderAfter, clientWindow()) << "the recorder's notices still come here";
  EXPECT_EQ(TapeAfter, First);

  std::vector<uint32_t> Stations = stationsOf(First);
  ASSERT_GT(Stations.size(), 150u) << "six seconds of pictures";
  std::map<uint32_t, size_t> Seen;
  for (uint32_t Station : Stations)
    ++Seen[Station];
  EXPECT_EQ(Seen[RecordedStation], Stations.size());
  for (const auto &[Station, Count] : Seen)
    RecordProperty("Station" + std::to_string(Station), int(Count));
}

// The viewer previews the channel being recorded; it is refused another
// channel or another input while the recording runs, and gets them once
// the recording has stopped.
TEST_F(TunerSharing, AViewerWatchesTheRecordedChannelAndIsRefusedAnother) {
  const DWORD Quality = DWORD(QualtabGetDefaultTapeQuality());
  const DWORD Tape = createTape();
  ASSERT_NE(Tape, 0u);
  Ref<ICapgraph> Recorder;
  Recorder.P = createComponent();
  ASSERT_NE(Recorder.P, nullptr);
  const DWORD Recorded = channelId(RecordedChannel), Other = channelId(OtherChannel);
  Viewer During;
  recordThroughComponent(Recorder.P, Tape, Quality, uint16_t(Recorded), 2, 1.0, [&] {
    startViewer(During);
    if (HasFatalFailure())
      return;
    DWORD Channel = 0;
    EXPECT_EQ(During.Tuner->GetTVChannel(&Channel), S_OK);
    EXPECT_EQ(Channel, Recorded) << "the viewer's start tunes nothing else";
    EXPECT_EQ(During.Tuner->SetTVChannel(Recorded), S_OK);
    EXPECT_EQ(During.Tuner->SetTVChannel(Other), CAPGRAPH_E_TUNER_RECORDING);
    DWORD Input = 0;
    EXPECT_EQ(During.Tuner->GetInputIndex(&Input), S_OK);
    EXPECT_EQ(During.Tuner->SetInputIndex(Input), S_OK);
    EXPECT_EQ(Input, TunerInput);
    EXPECT_EQ(During.Tuner->SetInputIndex(RearVideoInput), CAPGRAPH_E_TUNER_RECORDING);
    EXPECT_EQ(During.Tuner->GetTVChannel(&Channel), S_OK);
    EXPECT_EQ(Channel, Recorded);
    stopViewer(During);
  });
  if (HasFatalFailure())
    return;
  std::vector<uint32_t> Stations = stationsOf(Tape);
  ASSERT_FALSE(Stations.empty());
  EXPECT_EQ(std::count(Stations.begin(), Stations.end(), RecordedStation), std::ptrdiff_t(Stations.size()));

  Viewer After;
  startViewer(After);
  if (HasFatalFailure())
    return;
  EXPECT_EQ(After.Tuner->SetTVChannel(Other), S_OK);
  stopViewer(After);
}

// The reverse, on hardware that shows TV while it records: the viewer
// previews a channel, and a recorder in a process of its own records it in
// a graph of its own beside the viewer's. The viewer's graph runs on with
// its sound, is refused another channel while the recording runs and
// retunes once it has ended; the tape shows the previewed station.
TEST_F(TunerSharing, ARecorderRecordsBesideAPreviewingViewer) {
  const DWORD Tape = createTape();
  ASSERT_NE(Tape, 0u);
  const DWORD Recorded = channelId(RecordedChannel), Other = channelId(OtherChannel);
  Viewer Watching;
  startViewer(Watching);
  if (HasFatalFailure())
    return;
  Ref<IQvxlMixer> Mixer;
  ASSERT_EQ(Watching.Capgraph->QueryInterface(IID_IQvxlMixer, Mixer.out()), S_OK);
  auto soundMuted = [&] {
    DWORD Muted = 9;
    EXPECT_EQ(Mixer->get_Mute(&Muted, CAPGRAPH_LINE_PLAYBACK, 1), S_OK);
    return Muted;
  };
  ASSERT_EQ(Watching.Tuner->SetTVChannel(Recorded), S_OK);
  ASSERT_EQ(Watching.Tuner->StartPreview(Watching.Window, 0, 0, 720, 480, 0), S_OK);
  ASSERT_TRUE(pumpUntil(10000, [&] { return soundMuted() == 0; })) << "the preview's sound never came on";

  PROCESS_INFORMATION Recorder{};
  ASSERT_TRUE(startRecorder(Tape, Recorded, "", &Recorder));
  // While it records (it records for a moment and ends by itself).
  const bool Claimed = pumpUntil(30000, [&] {
    return tunerClaimed() || WaitForSingleObject(Recorder.hProcess, 0) == WAIT_OBJECT_0;
  });
  EXPECT_TRUE(Claimed && tunerClaimed()) << "the recorder never recorded";
  EXPECT_EQ(soundMuted(), 0u) << "the recorder took the viewer's sound";
  EXPECT_EQ(Watching.Tuner->SetTVChannel(Other), CAPGRAPH_E_TUNER_RECORDING);
  const bool Ended = pumpUntil(60000, [&] { return WaitForSingleObject(Recorder.hProcess, 0) == WAIT_OBJECT_0; });
  if (!Ended) {
    TerminateProcess(Recorder.hProcess, 9);
    WaitForSingleObject(Recorder.hProcess, 10000);
  }
  DWORD Code = 99;
  GetExitCodeProcess(Recorder.hProcess, &Code);
  CloseHandle(Recorder.hThread);
  CloseHandle(Recorder.hProcess);
  EXPECT_EQ(Code, 1u) << "0: refused; 1: let through";

  LONG State = 0;
  EXPECT_EQ(Watching.Tuner->GetGraphState(&State), S_OK);
  EXPECT_EQ(State, State_Running);
  DWORD Channel = 0;
  EXPECT_EQ(Watching.Tuner->GetTVChannel(&Channel), S_OK);
  EXPECT_EQ(Channel, Recorded);
  EXPECT_EQ(soundMuted(), 0u);
  EXPECT_EQ(Watching.Tuner->SetTVChannel(Other), S_OK);
  Watching.Tuner->StopPreview();
  stopViewer(Watching);

  std::vector<uint32_t> Stations = stationsOf(Tape);
  ASSERT_FALSE(Stations.empty());
  EXPECT_EQ(std::count(Stations.begin(), Stations.end(), RecordedStation), std::ptrdiff_t(Stations.size()));
}

// A recorder killed while it records leaves the tuner free.
TEST_F(TunerSharing, AKilledRecorderLeavesTheTunerFree) {
  const DWORD Tape = createTape();
  ASSERT_NE(Tape, 0u);
  const DWORD Recorded = channelId(OtherChannel), Mine = channelId(RecordedChannel);
  PROCESS_INFORMATION Recorder{};
  ASSERT_TRUE(startRecorder(Tape, Recorded, " hold", &Recorder));
  // The recorder holds the TV graph once it has built it; the viewer then
  // takes the graph over beside it.
  EXPECT_TRUE(pumpUntil(30000, [] {
    HKEY Key = nullptr;
    DWORD Holder = 0, Size = sizeof Holder;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Tavisk\\CAPGRAPH", 0, KEY_READ, &Key) !=
        ERROR_SUCCESS)
      return false;
    RegQueryValueEx(Key, "hwndGraphUserTV", nullptr, nullptr, reinterpret_cast<BYTE *>(&Holder), &Size);
    RegCloseKey(Key);
    return Holder != 0;
  }));
  // And it records once its claim on the tuner is there; a viewer taking the
  // graph over before that could tune the channel the claim then names.
  EXPECT_TRUE(pumpUntil(30000, tunerClaimed)) << "the recorder never claimed the tuner";
  Viewer Watching;
  startViewer(Watching);
  // Bounded: the recording has started once another channel is refused.
  EXPECT_TRUE(pumpUntil(30000, [&] {
    return Watching.Tuner.P && Watching.Tuner->SetTVChannel(Mine) == CAPGRAPH_E_TUNER_RECORDING;
  }));
  TerminateProcess(Recorder.hProcess, 9);
  WaitForSingleObject(Recorder.hProcess, 30000);
  CloseHandle(Recorder.hThread);
  CloseHandle(Recorder.hProcess);
  ASSERT_NE(Watching.Tuner.P, nullptr);
  EXPECT_EQ(Watching.Tuner->SetTVChannel(Mine), S_OK);
  stopViewer(Watching);
}

} // namespace
