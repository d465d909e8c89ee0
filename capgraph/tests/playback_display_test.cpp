// A recorded tape played through the capture component's playback graph on
// a private X server, as the viewer shows it: a window painted in the
// renderer's colour key but for a grey panel, the windowless renderer
// drawing each picture into it at its time. Screenshots a second apart must
// show the frame the clock has reached (the card's code strip names it),
// the picture only where the window showed the key, and at real time on an
// idle machine no picture dropped. The same playback is heard: the machine
// root's asoundrc sends ALSA's "default" into a file, which must hold the
// tape's sound, as long as the tape's, with the station's tones left and
// right.
#include "capgraph/capgraph.h"
#include "capgraph/graph_probe.h"
#include "capgraph/tests/recorder_fixture.h"
#include "capgraph/tests/tone_share.h"
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/display/x11/testing/shared_server.h"
#include "platform/dshow/render_interfaces.h"
#include "platform/dshow/render/tests/paint_helpers.h"
#include "platform/dshow/tvcard/picture.h"
#include "platform/dshow/tvcard/tones.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/shown_station.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace {

using capgraph::test::toneShare;
using encmux::test::Ref;
using tavisk::testing::ui::sharedServer;

constexpr uint16_t StereoChannel = 4; // antenna channel 4 of region 1
constexpr uint32_t StereoStation = 2;
constexpr uint8_t StereoKind = 1; // the index's audio kind of stereo blocks
constexpr COLORREF Key = tavisk::dshow::test::colour(16, 0, 16); // the renderer's colour key
constexpr COLORREF Panel = tavisk::dshow::test::colour(128, 128, 128);
constexpr double FrameRate = 30000.0 / 1001.0;
constexpr const char *Title = "Capsule playback";

// One server for the test process (CTest runs each case in a process of
// its own), there before the fixture makes the process's first window.
const bool Shared = tavisk::testing::ui::shareServer(1024, 768);

// The viewer's video window: the key colour with a grey panel in it, and
// the renderer asked to draw the picture again after every paint.
IQvxlVideoCapsule *PaintingFor = nullptr;
RECT PanelRect{};

LRESULT CALLBACK videoWindowProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_ERASEBKGND)
    return 1;
  if (Message != WM_PAINT)
    return DefWindowProc(Window, Message, W, L);
  PAINTSTRUCT Paint{};
  HDC Dc = BeginPaint(Window, &Paint);
  RECT Client{};
  GetClientRect(Window, &Client);
  tavisk::dshow::test::fillColour(Dc, Client, Key);
  tavisk::dshow::test::fillColour(Dc, PanelRect, Panel);
  if (PaintingFor)
    PaintingFor->RepaintVideo(Window, Dc);
  EndPaint(Window, &Paint);
  return 0;
}

// The machine's processor time so far, busy and idle (all cores, in the
// kernel's ticks), for telling an idle machine from a busy one.
struct CpuTicks {
  unsigned long long Busy = 0, Idle = 0;
};
CpuTicks cpuTicks() {
  std::ifstream Stat("/proc/stat");
  std::string Cpu;
  unsigned long long V[8] = {};
  Stat >> Cpu;
  for (unsigned long long &Each : V)
    Stat >> Each;
  // user nice system idle iowait irq softirq steal
  return CpuTicks{V[0] + V[1] + V[2] + V[5] + V[6] + V[7], V[3] + V[4]};
}

// The X server's picture of a window, 0x00RRGGBB row by row; empty when
// it could not be read.
std::vector<uint32_t> grab(xcb_connection_t *C, xcb_window_t W, int Width, int Height) {
  std::vector<uint32_t> Out;
  auto *R = xcb_get_image_reply(C,
                                xcb_get_image(C, XCB_IMAGE_FORMAT_Z_PIXMAP, W, 0, 0, uint16_t(Width),
                                              uint16_t(Height), ~0u),
                                nullptr);
  if (R && xcb_get_image_data_length(R) == Width * Height * 4) {
    Out.resize(size_t(Width) * size_t(Height));
    std::memcpy(Out.data(), xcb_get_image_data(R), Out.size() * 4);
    for (uint32_t &P : Out)
      P &= 0xFFFFFF;
  }
  std::free(R);
  return Out;
}

// The code strip of a picture Width x Height at the top left of a window
// shot Stride pixels wide.
uint32_t stripOf(const std::vector<uint32_t> &Pixels, int Stride, int Width, int Height) {
  const tavisk::ui::Image Shot{Stride, int(Pixels.size() / size_t(Stride)), Pixels};
  return tavisk::testing::ui::stripIn(Shot, tavisk::tvcard::Box{0, 0, Width, Height});
}

// What Command (an outside tool) wrote on its standard output.
std::string commandOutput(const std::string &Command) {
  std::string Out;
  FILE *P = popen(Command.c_str(), "r");
  if (!P)
    return Out;
  char Buffer[4096];
  for (size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, P)) > 0;)
    Out.append(Buffer, N);
  pclose(P);
  return Out;
}

class PlaybackOnDisplay : public capgraph::test::RecorderTest {
protected:
  void SetUp() override {
    if (!sharedServer())
      GTEST_SKIP() << "Xvfb is not installed or did not start: no screen to play the tape on";
    RecorderTest::SetUp();
    TaviskAttachLinkedLibraries();
  }
  void TearDown() override {
    if (sharedServer())
      RecorderTest::TearDown();
  }

  // Records Seconds of the stereo station into a new tape on the real
  // clock (every picture of the card reaches the tape); the tape.
  DWORD recordTape(int Seconds) {
    const DWORD TapeID = createTape();
    EXPECT_NE(TapeID, 0u);
    if (!TapeID)
      return 0;
    Ref<ICapgraph> Capgraph;
    Capgraph.P = createComponent();
    EXPECT_NE(Capgraph.P, nullptr);
    uint16_t Channel = 0;
    EXPECT_EQ(CHANDB_CHANDBtoKavo(StereoChannel, 0, &Channel), 0);
    if (!Capgraph.P || HasFailure())
      return 0;
    recordThroughComponent(Capgraph.P, TapeID, DWORD(QualtabGetDefaultTapeQuality()), Channel, Seconds, 1.0);
    return HasFailure() ? 0 : TapeID;
  }
};

// A screenshot's findings: the clock's bracket around it (stream time),
// the frame its strip names, and what the colour key let through.
struct Shot {
  REFERENCE_TIME From = 0, To = 0;
  uint32_t Strip = 0;
  size_t PanelChanged = 0; // pixels of the panel that are not the panel's grey
  size_t KeyLeft = 0;      // pixels of the keyed area still in the key colour
};

TEST_F(PlaybackOnDisplay, ATapePlaysIntoAVisibleWindowAtTheClocksFrames) {
  constexpr int Seconds = 6;
  const DWORD TapeID = recordTape(Seconds);
  ASSERT_NE(TapeID, 0u);
  checkCapsule(TapeID, StereoKind, Seconds, uint32_t(QualtabGetVideoBitrate(QualtabGetDefaultTapeQuality())));
  ASSERT_FALSE(HasFatalFailure());
  const double SoundRecorded = std::atof(commandOutput("ffprobe -v error -select_streams a:0 -show_entries "
                                                       "stream=duration -of default=nw=1:nk=1 '" +
                                                       movieFile() + "'")
                                             .c_str());
  ASSERT_GT(SoundRecorded, 1.0);
  const std::string Played = rootHostPath() + "/played.raw";
  std::ofstream(rootHostPath() + "/asoundrc")
      << "pcm.!default { type file slave.pcm \"null\" file \"" << Played << "\" format \"raw\" }\n";

  Viewer V;
  openViewer(V, TapeID);
  ASSERT_FALSE(HasFatalFailure());
  IQvxlVideoCapsule *Capsule = V.Capsule.P;
  IFilterGraph *Graph = V.Graph.P;
  Ref<IBaseFilter> Renderer;
  ASSERT_EQ(Graph->FindFilterByName("Video Renderer", &Renderer.P), S_OK);
  Ref<IVMRWindowlessControl> Windowless;
  ASSERT_EQ(Renderer->QueryInterface(IID_IVMRWindowlessControl, Windowless.out()), S_OK);
  LONG Width = 0, Height = 0;
  ASSERT_EQ(Windowless->GetNativeVideoSize(&Width, &Height, nullptr, nullptr), S_OK);
  ASSERT_GE(Width, 352);
  ASSERT_GE(Height, 240);

  // The picture at its own size (each pixel of the strip as coded), in a
  // window a little larger; the panel sits below the strip, inside the
  // picture's rectangle.
  const int WindowWidth = int(Width) + 40, WindowHeight = int(Height) + 40;
  PanelRect = RECT{Width / 3, Height / 3, Width * 2 / 3, Height * 2 / 3};
  PaintingFor = Capsule;
  WNDCLASS Class{};
  Class.lpfnWndProc = videoWindowProc;
  Class.lpszClassName = "CapsulePlaybackWindow";
  RegisterClass(&Class);
  HWND Video = CreateWindowEx(0, Class.lpszClassName, Title, WS_POPUP, 40, 40, WindowWidth, WindowHeight, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(Video, nullptr);
  ShowWindow(Video, SW_SHOW);
  UpdateWindow(Video);
  ASSERT_EQ(Capsule->SetVideoPosition(Video, 0, 0, Width, Height, 0), S_OK);

  xcb_connection_t *X = xcb_connect(sharedServer()->display().c_str(), nullptr);
  bool Exited = false;
  // However the case ends: the graph stopped before the window goes, and
  // the window gone before the component it asks to repaint.
  struct Closing {
    std::function<void()> Run;
    ~Closing() { Run(); }
  } Close{[&] {
    if (!Exited)
      Capsule->StopPlay();
    PaintingFor = nullptr;
    DestroyWindow(Video);
    xcb_disconnect(X);
  }};
  ASSERT_FALSE(xcb_connection_has_error(X));
  const unsigned long XWindow = tavisk::testing::ui::shownXWindow(sharedServer()->display(), Title);
  ASSERT_NE(XWindow, 0u) << "the video window is not on the X server";

  // The graph's clock, read around the start and around each screenshot:
  // the stream starts 10 ms after Run on it.
  Ref<IMediaFilter> Timing;
  ASSERT_EQ(Graph->QueryInterface(IID_IMediaFilter, Timing.out()), S_OK);
  Ref<IReferenceClock> Clock;
  ASSERT_EQ(Timing->GetSyncSource(&Clock.P), S_OK);
  if (!Clock.P) {
    ASSERT_EQ(Graph->SetDefaultSyncSource(), S_OK);
    ASSERT_EQ(Timing->GetSyncSource(&Clock.P), S_OK);
  }
  ASSERT_NE(Clock.P, nullptr);
  constexpr REFERENCE_TIME RunLatency = 10 * 10000;
  REFERENCE_TIME RunFrom = 0, RunTo = 0;
  const CpuTicks Before = cpuTicks();
  Clock->GetTime(&RunFrom);
  ASSERT_EQ(Capsule->StartPlay(), S_OK);
  Clock->GetTime(&RunTo);
  RunFrom += RunLatency;
  RunTo += RunLatency;

  std::vector<Shot> Shots;
  tavisk::ui::Image Kept; // one screenshot, for a person to look at on a failure
  const bool &Complete = V.Complete;
  auto drain = [&] { return completed(V); };
  // A screenshot with the clock read around it; false when none came.
  auto takeShot = [&](std::vector<uint32_t> &Pixels) {
    Shot S;
    REFERENCE_TIME A = 0, B = 0;
    Clock->GetTime(&A);
    Pixels = grab(X, xcb_window_t(XWindow), WindowWidth, WindowHeight);
    Clock->GetTime(&B);
    if (Pixels.empty())
      return false;
    S.From = A - RunTo;
    S.To = B - RunFrom;
    S.Strip = stripOf(Pixels, WindowWidth, int(Width), int(Height));
    for (int Y = 0; Y < WindowHeight; ++Y)
      for (int Xp = 0; Xp < WindowWidth; ++Xp) {
        const uint32_t P = Pixels[size_t(Y) * size_t(WindowWidth) + size_t(Xp)];
        const bool InPanel = Xp >= PanelRect.left && Xp < PanelRect.right && Y >= PanelRect.top &&
                             Y < PanelRect.bottom;
        const bool InPicture = Xp < Width && Y < Height;
        if (InPanel)
          S.PanelChanged += P != 0x808080;
        else if (InPicture)
          S.KeyLeft += P == 0x100010;
      }
    Shots.push_back(S);
    return true;
  };
  for (int Second = 1; Second < Seconds && !Complete; ++Second) {
    // A second apart on the wall, the first a second in.
    pumpUntil(1000, drain);
    if (Complete)
      break;
    // A second shot right after the first, taken in case a busy machine
    // held the picture back a moment at the first.
    for (int Take = 0; Take < 2; ++Take) {
      std::vector<uint32_t> Pixels;
      ASSERT_TRUE(takeShot(Pixels)) << "no screenshot at second " << Second;
      if (Second == 2 && Take == 0)
        Kept = tavisk::ui::Image{WindowWidth, WindowHeight, Pixels};
    }
  }
  pumpUntil(30000, drain);
  const CpuTicks After = cpuTicks();
  EXPECT_TRUE(Complete) << "the tape did not play to its end";

  // The frame the clock names at a stream time, told by the last picture
  // the renderer showed: its time stamp and the frame on its strip.
  Ref<ITaviskRenderProbe> Drawn;
  ASSERT_EQ(Renderer->QueryInterface(IID_ITaviskRenderProbe, Drawn.out()), S_OK);
  REFERENCE_TIME FirstTime = 0, LastTime = 0;
  ASSERT_EQ(Drawn->GetFirstAndLastTime(&FirstTime, &LastTime), S_OK);
  std::vector<uint32_t> Last = grab(X, xcb_window_t(XWindow), WindowWidth, WindowHeight);
  ASSERT_FALSE(Last.empty());
  const uint32_t LastStrip = stripOf(Last, WindowWidth, int(Width), int(Height));
  Ref<IQualProp> Quality;
  ASSERT_EQ(Renderer->QueryInterface(IID_IQualProp, Quality.out()), S_OK);
  int Dropped = -1;
  EXPECT_EQ(Quality->get_FramesDroppedInRenderer(&Dropped), S_OK);

  closeViewer(V);
  Exited = true;

  EXPECT_EQ(LastStrip >> 16, StereoStation);
  ASSERT_GE(Shots.size(), size_t(2 * (Seconds - 2))) << "the tape ended early";
  const REFERENCE_TIME Period = REFERENCE_TIME(10000000.0 / FrameRate + 0.5);
  // How far the frame a shot shows is from the frames the clock allows
  // around it (0: within them): the frame due at a stream time is the one
  // whose time stamp it has passed, told by its distance from the last
  // frame; two frames either way of the bracket are allowed.
  auto framesBeforeLast = [&](REFERENCE_TIME At) {
    return At >= LastTime ? 0 : int((LastTime - At + Period - 1) / Period);
  };
  auto offClock = [&](const Shot &S) {
    const int Most = framesBeforeLast(S.From) + 2, Least = framesBeforeLast(S.To) - 2;
    const int Shown = int((LastStrip - S.Strip) & 0xFF);
    return Shown < Least ? Least - Shown : Shown > Most ? Shown - Most : 0;
  };
  int Retakes = 0;
  for (size_t I = 0; I + 1 < Shots.size(); I += 2) {
    const Shot &S = Shots[I], &Again = Shots[I + 1];
    SCOPED_TRACE("second " + std::to_string(I / 2 + 1));
    for (const Shot *Each : {&S, &Again}) {
      EXPECT_EQ(Each->Strip >> 16, StereoStation) << "the picture is not the station's";
      EXPECT_EQ((Each->Strip >> 8) & 0xFF, uint32_t(PhysConn_Video_Tuner));
      EXPECT_EQ(Each->PanelChanged, 0u) << "the picture was drawn over the panel";
      EXPECT_EQ(Each->KeyLeft, 0u) << "the key colour shows where the picture belongs";
    }
    if (offClock(S) == 0)
      continue;
    ++Retakes;
    EXPECT_EQ(offClock(Again), 0) << "frame " << (S.Strip & 0xFF) << ", then " << (Again.Strip & 0xFF)
                                  << ", at stream time " << S.From / 10000 << "-" << Again.To / 10000
                                  << " ms; the last frame " << (LastStrip & 0xFF) << " at " << LastTime / 10000
                                  << " ms";
  }
  RecordProperty("ShotsRetaken", Retakes);
  EXPECT_LE(Retakes, 1) << "the picture lagged the clock more than once";

  if (HasFailure() && !Kept.Pixels.empty()) {
    const std::string Path = std::filesystem::temp_directory_path() / "capsule-playback.actual.png";
    tavisk::testing::ui::savePng(Kept, Path);
    std::printf("the second screenshot: %s\n", Path.c_str());
  }

  // The sound the device took: the tape's whole sound once, each side
  // with its tone of the station's stereo layout (40 ms windows through a
  // second of the middle).
  std::ifstream In(Played, std::ios::binary);
  const std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const size_t Frames = Bytes.size() / 4;
  const double SoundPlayed = double(Frames) / 48000.0;
  RecordProperty("SoundRecordedMs", int(SoundRecorded * 1000));
  RecordProperty("SoundPlayedMs", int(SoundPlayed * 1000));
  EXPECT_NEAR(SoundPlayed, SoundRecorded, 0.05);
  ASSERT_GT(Frames, size_t(48000) * 2);
  const auto Tones = tavisk::tvcard::toneOfStation(StereoStation, tavisk::tvcard::ToneLayout::Stereo);
  constexpr size_t Window = 1920;
  for (size_t At = Frames / 3; At + Window <= Frames / 3 + 48000; At += Window) {
    std::vector<double> Left, Right;
    for (size_t N = At; N < At + Window; ++N) {
      int16_t Pair[2];
      std::memcpy(Pair, &Bytes[N * 4], 4);
      Left.push_back(Pair[0]);
      Right.push_back(Pair[1]);
    }
    EXPECT_GT(toneShare(Left, Tones.FrequencyA, 48000), 0.5) << "at sample " << At;
    EXPECT_LT(toneShare(Left, Tones.FrequencyB, 48000), 0.1) << "at sample " << At;
    EXPECT_GT(toneShare(Right, Tones.FrequencyB, 48000), 0.5) << "at sample " << At;
    EXPECT_LT(toneShare(Right, Tones.FrequencyA, 48000), 0.1) << "at sample " << At;
  }

  // Dropped pictures are the machine's business when it is busy: they are
  // a fault only where most of the machine stood idle while the tape played.
  const double Busy = double(After.Busy - Before.Busy) /
                      double(std::max<unsigned long long>(1, After.Busy - Before.Busy + After.Idle - Before.Idle));
  RecordProperty("FramesDropped", Dropped);
  RecordProperty("MachineBusyPercent", int(Busy * 100));
  std::printf("dropped %d pictures, machine %d%% busy\n", Dropped, int(Busy * 100));
  if (Busy < 0.5) {
    EXPECT_EQ(Dropped, 0) << "pictures dropped at real time on an idle machine";
  }
}

} // namespace
