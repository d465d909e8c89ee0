// The suite's first recording and playback through the capture component,
// as the timer recording manager and the viewer drive it: a tape at the
// model's default quality, 10 s of the stereo station recorded as client 2
// in the recorder's order of calls, then played back as client 1 until the
// playback graph reports the end. The process's clocks run fast, so the
// 10 s of stream take a few seconds on the wall.
#include "capgraph/capgraph.h"
#include "capgraph/graph_probe.h"
#include "capgraph/tests/recorder_fixture.h"
#include "capgraph/tests/tone_share.h"
#include "filters/encmux/tests/recording_fixture.h"
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "vaultdb/vaultdb.h"
#include "platform/dshow/tvcard/picture.h"
#include "platform/dshow/tvcard/tones.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/shown_station.h"

#include "platform/kernel/testing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

using capgraph::test::toneShare;
using encmux::test::Ref;

// Antenna channel 4 in region 1 carries the set-up's second station, which
// broadcasts in stereo.
constexpr uint16_t StereoChannel = 4;
constexpr uint32_t StereoStation = 2;
constexpr uint8_t StereoKind = 1; // the index's audio kind of stereo blocks
constexpr int Seconds = 10;
constexpr double ClockRate = 3.0;

std::string run(const std::string &Command) {
  std::string Out;
  FILE *P = popen(Command.c_str(), "r");
  if (!P)
    return Out;
  char Buffer[4096];
  size_t N;
  while ((N = fread(Buffer, 1, sizeof Buffer, P)) > 0)
    Out.append(Buffer, N);
  pclose(P);
  return Out;
}

class Milestone : public capgraph::test::RecorderTest {
protected:
  void SetUp() override {
    RecorderTest::SetUp();
    // As a program does first: the libraries it links stay attached when
    // a filter that loaded them by name lets them go.
    TaviskAttachLinkedLibraries();
  }

  // Records Length seconds of the stereo station into TapeID in the
  // recorder's order of calls, the clock at Rate; During runs once the
  // graph runs.
  void record(DWORD TapeID, DWORD Quality, int Length = Seconds, double Rate = ClockRate,
              const std::function<void()> &During = [] {}) {
    Ref<ICapgraph> Capgraph;
    Capgraph.P = createComponent();
    ASSERT_NE(Capgraph.P, nullptr);
    uint16_t Channel = 0;
    ASSERT_EQ(CHANDB_CHANDBtoKavo(StereoChannel, 0, &Channel), 0);
    recordThroughComponent(Capgraph.P, TapeID, Quality, Channel, Length, Rate, During);
  }
  // Plays TapeID as the viewer; the station and frame number of pictures
  // sampled while it played, and the pictures the renderer drew.
  void play(DWORD TapeID, std::vector<uint32_t> *Strips, LONG *Rendered);
};

void Milestone::play(DWORD TapeID, std::vector<uint32_t> *Strips, LONG *Rendered) {
  HWND Me = clientWindow();
  Viewer V;
  openViewer(V, TapeID);
  ASSERT_FALSE(HasFatalFailure());
  IQvxlVideoCapsule *Capsule = V.Capsule.P;
  IFilterGraph *Graph = V.Graph.P;
  EXPECT_EQ(Capsule->SetVideoPosition(Me, 0, 0, 720, 480, 0), S_OK);
  Ref<IBaseFilter> Renderer;
  ASSERT_EQ(Graph->FindFilterByName("Video Renderer", &Renderer.P), S_OK);
  Ref<ITaviskRenderProbe> Drawn;
  ASSERT_EQ(Renderer->QueryInterface(IID_ITaviskRenderProbe, Drawn.out()), S_OK);

  tavisk::kernel::setMonotonicClockRate(ClockRate);
  ASSERT_EQ(Capsule->StartPlay(), S_OK);
  const std::string Png = rootHostPath() + "/played.png";
  size_t Seen = 0;
  bool Complete = false;
  std::vector<LONG> Codes;
  pumpUntil(60000, [&] {
    // The viewer drains the events whenever the graph posts 0x776.
    for (size_t Now = notices(WM_CAPSULE_EVENT).size(); Seen < Now; ++Seen) {
      LONG Code = 0;
      while (Capsule->GetEvent(&Code) == S_OK) {
        Codes.push_back(Code);
        Complete = Complete || Code == EC_COMPLETE;
      }
    }
    if (Drawn->WriteLastFrame(("Z:" + Png).c_str()) == S_OK) {
      if (auto Picture = tavisk::testing::ui::loadPng(Png)) {
        Strips->push_back(tavisk::testing::ui::stripIn(*Picture));
      }
    }
    return Complete;
  });
  tavisk::kernel::clearTestMonotonicClock();
  EXPECT_TRUE(Complete) << "events seen: " << Codes.size();
  EXPECT_EQ(Drawn->GetRenderedCount(Rendered), S_OK);
  EXPECT_EQ(Capsule->StopPlay(), S_OK);

  // Seeks while stopped: a negative position moves without touching the
  // source; a positive one reloads the tape into the graph, which is still
  // connected, shows the picture there and closes the tape again.
  DWORD Length = 0;
  EXPECT_EQ(Capsule->SeekPlay(-3.0), S_OK);
  EXPECT_EQ(Capsule->GetTapeLength(&Length), S_OK);
  EXPECT_EQ(Length, DWORD(Seconds) * 1000);
  EXPECT_EQ(Capsule->SeekPlay(5.0), S_OK);
  EXPECT_EQ(Capsule->GetTapeLength(&Length), S_OK);
  EXPECT_EQ(Length, 1u) << "the tape is closed again";
  EXPECT_EQ(Capsule->ExitGraph(Me), S_OK);
  EXPECT_EQ(V.Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_VIEWER), S_OK);
}

TEST_F(Milestone, TenSecondsOfAStationRecordedAsTheRecorderPlayBackWhole) {
  const DWORD Quality = DWORD(QualtabGetDefaultTapeQuality());
  DWORD TapeID = createTape();
  ASSERT_NE(TapeID, 0u);
  record(TapeID, Quality);
  if (HasFatalFailure())
    return;
  checkCapsule(TapeID, StereoKind, Seconds, uint32_t(QualtabGetVideoBitrate(int(Quality))));
  if (HasFatalFailure())
    return;

  // Each channel carries the station's tone of the stereo layout: A left,
  // B right.
  const std::string Pcm = rootHostPath() + "/sound.raw";

  run("ffmpeg -nostdin -v error -y -i '" + movieFile() + "' -f s16le -ac 2 -ar 48000 '" + Pcm + "' 2>&1");
  std::ifstream In(Pcm, std::ios::binary);
  std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  ASSERT_GT(Bytes.size(), 48000u * 4);
  // 40 ms windows through the middle second: short enough that the small
  // pitch change of the encoder's sound stretching stays inside one bin.
  const auto Tones = tavisk::tvcard::toneOfStation(StereoStation, tavisk::tvcard::ToneLayout::Stereo);
  const auto *Frames = reinterpret_cast<const int16_t *>(Bytes.data());
  const size_t Middle = Bytes.size() / 8, Window = 1920;
  for (size_t At = Middle; At < Middle + 48000; At += Window) {
    std::vector<double> Left, Right;
    for (size_t N = At; N < At + Window; ++N) {
      Left.push_back(Frames[2 * N]);
      Right.push_back(Frames[2 * N + 1]);
    }
    EXPECT_GT(toneShare(Left, Tones.FrequencyA, 48000), 0.5) << "at sample " << At;
    EXPECT_LT(toneShare(Left, Tones.FrequencyB, 48000), 0.1) << "at sample " << At;
    EXPECT_GT(toneShare(Right, Tones.FrequencyB, 48000), 0.5) << "at sample " << At;
    EXPECT_LT(toneShare(Right, Tones.FrequencyA, 48000), 0.1) << "at sample " << At;
  }

  const long Recorded = std::atol(run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                      "stream=nb_read_frames -of default=nw=1:nk=1 '" +
                                      movieFile() + "'")
                                      .c_str());
  ASSERT_GT(Recorded, 0);

  std::vector<uint32_t> Strips;
  LONG Rendered = 0;
  play(TapeID, &Strips, &Rendered);
  EXPECT_GE(double(Rendered), 0.95 * double(Recorded)) << Rendered << " of " << Recorded;
  RecordProperty("PicturesRecorded", int(Recorded));
  RecordProperty("PicturesRendered", int(Rendered));
  RecordProperty("PicturesSampled", int(Strips.size()));
  ASSERT_FALSE(Strips.empty());
  for (size_t I = 0; I < Strips.size(); ++I) {
    EXPECT_EQ(Strips[I] >> 16, StereoStation) << "sample " << I;
    EXPECT_EQ((Strips[I] >> 8) & 0xFF, uint32_t(PhysConn_Video_Tuner)) << "sample " << I;
    if (I > 0) {
      // Modulo 256: a step back shows as a large forward step.
      uint32_t Step = (Strips[I] - Strips[I - 1]) & 0xFF;
      EXPECT_LT(Step, 128u) << "sample " << I << " went from frame " << (Strips[I - 1] & 0xFF) << " to "
                            << (Strips[I] & 0xFF);
    }
  }
}

// The same playback heard: the machine root's asoundrc sends ALSA's
// "default" into a file, which holds the tape's whole sound once, with the
// station's tones left and right; played again with the graph's audio
// muted, the file holds as much silence.
TEST_F(Milestone, PlaybackPlaysTheTapesSoundThroughTheDevice) {
  constexpr int Length = 4;
  DWORD TapeID = createTape();
  ASSERT_NE(TapeID, 0u);
  const DWORD Quality = DWORD(QualtabGetDefaultTapeQuality());
  record(TapeID, Quality, Length);
  if (HasFatalFailure())
    return;
  checkCapsule(TapeID, StereoKind, Length, uint32_t(QualtabGetVideoBitrate(int(Quality))));
  if (HasFatalFailure())
    return;
  const double Recorded = std::atof(run("ffprobe -v error -select_streams a:0 -show_entries stream=duration "
                                        "-of default=nw=1:nk=1 '" + movieFile() + "'")
                                        .c_str());
  ASSERT_GT(Recorded, 1.0);
  const std::string Played = rootHostPath() + "/played.raw";
  std::ofstream(rootHostPath() + "/asoundrc")
      << "pcm.!default { type file slave.pcm \"null\" file \"" << Played << "\" format \"raw\" }\n";

  // Plays the tape to its end as the viewer; the samples the device got.
  auto playOnce = [&](bool Muted, std::vector<int16_t> &Samples) {
    Viewer V;
    openViewer(V, TapeID);
    ASSERT_FALSE(HasFatalFailure());
    if (Muted) {
      Ref<IBasicAudio> Audio;
      ASSERT_EQ(V.Graph->QueryInterface(IID_IBasicAudio, Audio.out()), S_OK);
      ASSERT_EQ(Audio->put_Volume(-10000), S_OK);
    }
    tavisk::kernel::setMonotonicClockRate(ClockRate);
    ASSERT_EQ(V.Capsule->StartPlay(), S_OK);
    pumpUntil(60000, [&] { return completed(V); });
    tavisk::kernel::clearTestMonotonicClock();
    EXPECT_TRUE(V.Complete);
    closeViewer(V);
    std::ifstream In(Played, std::ios::binary);
    std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    Samples.resize(Bytes.size() / 2);
    std::memcpy(Samples.data(), Bytes.data(), Samples.size() * 2);
  };

  std::vector<int16_t> Heard;
  playOnce(false, Heard);
  if (HasFatalFailure())
    return;
  const double Seconds = double(Heard.size()) / (48000.0 * 2);
  RecordProperty("SoundRecordedMs", int(Recorded * 1000));
  RecordProperty("SoundPlayedMs", int(Seconds * 1000));
  EXPECT_NEAR(Seconds, Recorded, 0.05);
  const auto Tones = tavisk::tvcard::toneOfStation(StereoStation, tavisk::tvcard::ToneLayout::Stereo);
  const size_t Window = 1920, Count = Heard.size() / 2;
  ASSERT_GT(Count, 48000u);
  for (size_t At = Count / 4; At + Window < Count / 4 + 48000; At += Window) {
    std::vector<double> Left, Right;
    for (size_t N = At; N < At + Window; ++N) {
      Left.push_back(Heard[2 * N]);
      Right.push_back(Heard[2 * N + 1]);
    }
    EXPECT_GT(toneShare(Left, Tones.FrequencyA, 48000), 0.5) << "at sample " << At;
    EXPECT_LT(toneShare(Left, Tones.FrequencyB, 48000), 0.1) << "at sample " << At;
    EXPECT_GT(toneShare(Right, Tones.FrequencyB, 48000), 0.5) << "at sample " << At;
    EXPECT_LT(toneShare(Right, Tones.FrequencyA, 48000), 0.1) << "at sample " << At;
  }

  std::vector<int16_t> Muted;
  playOnce(true, Muted);
  if (HasFatalFailure())
    return;
  EXPECT_NEAR(double(Muted.size()) / (48000.0 * 2), Recorded, 0.05);
  EXPECT_EQ(std::count(Muted.begin(), Muted.end(), int16_t(0)), std::ptrdiff_t(Muted.size())) << "silence";
}

// The frames ffprobe reads of one stream of File ("v:0" or "a:0").
long framesOf(const std::string &File, const char *Stream) {
  return std::atol(run(std::string("ffprobe -v error -count_frames -select_streams ") + Stream +
                       " -show_entries stream=nb_read_frames -of default=nw=1:nk=1 '" + File + "'")
                       .c_str());
}

// A client that asks twice for the stop (as a second click or a retried
// call would) gets the same recording as one that asks once: the encoder's
// end notice comes, and the tape keeps the whole stretch, pictures and sound
// to the end.
TEST_F(Milestone, ASecondStopKeepsTheWholeRecordingAndItsEnd) {
  constexpr int Short = 3;
  const DWORD Quality = DWORD(QualtabGetDefaultTapeQuality());
  DWORD TapeID = createTape();
  ASSERT_NE(TapeID, 0u);
  StopCalls = 2;
  // On the real clock: run fast, the capture's start-up on a busy machine
  // costs a second of stream and hides what the stop keeps.
  record(TapeID, Quality, Short, 1.0);
  if (HasFatalFailure())
    return;
  checkCapsule(TapeID, StereoKind, Short, uint32_t(QualtabGetVideoBitrate(int(Quality))));
  if (HasFatalFailure())
    return;
  const double Period = 1001.0 / 30000, Block = 1152.0 / 48000;
  const double Video = double(framesOf(movieFile(), "v:0")) * Period;
  const double Sound = double(framesOf(movieFile(), "a:0")) * Block;
  RecordProperty("VideoMs", int(Video * 1000));
  RecordProperty("SoundMs", int(Sound * 1000));
  // The graph ran Short seconds, less the capture's start-up; pictures and
  // sound both reach the stop, in step within a frame and a sound block.
  EXPECT_GT(Video, double(Short) - 0.5) << "video";
  EXPECT_GT(Sound, double(Short) - 0.5) << "sound";
  EXPECT_NEAR(Video, Sound, Period + Block);
}

// A tape deleted (forced) while it plays: the graph ends with EC_COMPLETE
// or EC_ERRORABORT on 0x776, and the graph comes down.
TEST_F(Milestone, ATapeDeletedWhilePlayingEndsThePlayback) {
  const DWORD Quality = DWORD(QualtabGetDefaultTapeQuality());
  DWORD TapeID = createTape();
  ASSERT_NE(TapeID, 0u);
  record(TapeID, Quality, 4);
  if (HasFatalFailure())
    return;
  HWND Me = clientWindow();
  Viewer V;
  openViewer(V, TapeID);
  ASSERT_FALSE(HasFatalFailure());
  IQvxlVideoCapsule *Capsule = V.Capsule.P;
  ASSERT_EQ(Capsule->StartPlay(), S_OK);
  pumpUntil(1000, [] { return false; });
  EXPECT_EQ(KavoDeleteTape(Me, TapeID, 1), 0u);
  size_t Seen = 0;
  bool Ended = false;
  EXPECT_TRUE(pumpUntil(30000, [&] {
    for (size_t Now = notices(WM_CAPSULE_EVENT).size(); Seen < Now; ++Seen) {
      LONG Code = 0;
      while (Capsule->GetEvent(&Code) == S_OK)
        Ended = Ended || Code == EC_COMPLETE || Code == EC_ERRORABORT;
    }
    return Ended;
  }));
  Capsule->StopPlay();
  EXPECT_EQ(Capsule->ExitGraph(Me), S_OK);
  EXPECT_EQ(V.Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_VIEWER), S_OK);
}

// While the recording runs, a viewer in another process plays the same
// tape, following it, and reaches its end once the recording stops.
TEST_F(Milestone, ASecondProcessChasesTheRecordingToItsEnd) {
  const DWORD Quality = DWORD(QualtabGetDefaultTapeQuality());
  DWORD TapeID = createTape();
  ASSERT_NE(TapeID, 0u);
  PROCESS_INFORMATION Player{};
  record(TapeID, Quality, 4, 1.0, [&] {
    // Early in the recording, before the writer has vouched for its first
    // pictures: the source's Load waits for them.
    pumpUntil(1000, [] { return false; });
    std::string Program = std::string("Z:") + TAVISK_TEST_DIR + "/capgraph_player";
    std::string Line = "capgraph_player " + std::to_string(TapeID);
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    EXPECT_TRUE(CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                              &Player));
  });
  ASSERT_NE(Player.hProcess, nullptr);
  DWORD Waited = WaitForSingleObject(Player.hProcess, 60000);
  DWORD Code = 99;
  if (Waited != WAIT_OBJECT_0) {
    TerminateProcess(Player.hProcess, 9);
    WaitForSingleObject(Player.hProcess, 10000);
  }
  GetExitCodeProcess(Player.hProcess, &Code);
  CloseHandle(Player.hThread);
  CloseHandle(Player.hProcess);
  EXPECT_EQ(Waited, WAIT_OBJECT_0) << "the player did not end";
  EXPECT_EQ(Code, 0u) << "0: EC_COMPLETE, 2: EC_ERRORABORT, 3: a step failed, 4: no end";
}

// A viewer in another process that starts playing 1 s into a recording
// follows it at the pace of the pictures: from its first picture on it
// draws at least 25 pictures in every second, while the recording runs and
// after it closes, up to the tape's end.
TEST_F(Milestone, AChasingPlayerDrawsEverySecondWhileTheRecordingRuns) {
  const DWORD Quality = DWORD(QualtabGetDefaultTapeQuality());
  DWORD TapeID = createTape();
  ASSERT_NE(TapeID, 0u);
  const std::string Counts = rootHostPath() + "/drawn.txt";
  PROCESS_INFORMATION Player{};
  record(TapeID, Quality, 20, 1.0, [&] {
    pumpUntil(1000, [] { return false; });
    std::string Program = std::string("Z:") + TAVISK_TEST_DIR + "/capgraph_player";
    std::string Line = "capgraph_player " + std::to_string(TapeID) + " " + Counts;
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    EXPECT_TRUE(CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                              &Player));
  });
  ASSERT_NE(Player.hProcess, nullptr);
  DWORD Waited = WaitForSingleObject(Player.hProcess, 60000);
  if (Waited != WAIT_OBJECT_0) {
    TerminateProcess(Player.hProcess, 9);
    WaitForSingleObject(Player.hProcess, 10000);
  }
  DWORD Code = 99;
  GetExitCodeProcess(Player.hProcess, &Code);
  CloseHandle(Player.hThread);
  CloseHandle(Player.hProcess);
  ASSERT_EQ(Waited, WAIT_OBJECT_0) << "the player did not end";
  EXPECT_EQ(Code, 0u) << "0: EC_COMPLETE, 2: EC_ERRORABORT, 3: a step failed, 4: no end";

  std::ifstream In(Counts);
  std::vector<long> Drawn{0};
  for (long N; In >> N;)
    Drawn.push_back(N);
  std::string PerSecond;
  for (size_t S = 1; S < Drawn.size(); ++S)
    PerSecond += " " + std::to_string(Drawn[S] - Drawn[S - 1]);
  RecordProperty("DrawnPerSecond", PerSecond);
  std::printf("drawn per second:%s\n", PerSecond.c_str());
  // The recording ran 19 s after the player was started.
  ASSERT_GE(Drawn.size(), 16u) << PerSecond;
  size_t First = 1;
  while (First < Drawn.size() && Drawn[First] == 0)
    ++First;
  for (size_t S = First + 1; S < Drawn.size(); ++S)
    EXPECT_GE(Drawn[S] - Drawn[S - 1], 25) << "second " << S << " of" << PerSecond;
}

} // namespace
