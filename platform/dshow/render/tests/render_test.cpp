// The renderers through their interfaces, and chosen by the graph.
#include "graph_fixture.h"

#include "platform/dshow/render_interfaces.h"

#include "platform/kernel/machine.h"

#include <cstring>
#include <fstream>

namespace tavisk::dshow::test {
namespace {

// Automation booleans: true is -1, not 1, so the getters' results are compared with these exact
// values.
constexpr LONG kTrue = -1, kFalse = 0;

// Each test registers the renderer module anew and builds its graph from make() and feed(). Both
// append to Added, so Added.back() is the renderer right after make() but the source after feed().
class RenderTest : public GraphTest {
protected:
  void SetUp() override {
    GraphTest::SetUp();
    ASSERT_EQ(registerModule(std::string(TAVISK_BIN_DIR) + "/dshowrender.so"), S_OK);
    // No sound device, whatever the host has: the audio renderer keeps time
    // on its own.
    std::ofstream(tavisk::kernel::machineRoot() + "/asoundrc") << "pcm.!default { type hw card 99 }\n";
  }
  // Creates the filter, puts it in the graph and returns the interface asked for, whose reference
  // the caller releases. The filter itself stays reachable through Added. Null when the class
  // cannot be created.
  template <class T> T *make(REFCLSID Clsid, REFIID Iid, const char *Name) {
    IBaseFilter *F = nullptr;
    EXPECT_EQ(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void **>(&F)),
              S_OK);
    if (!F)
      return nullptr;
    add(F, Name);
    T *Interface = nullptr;
    EXPECT_EQ(F->QueryInterface(Iid, reinterpret_cast<void **>(&Interface)), S_OK);
    return Interface;
  }
  // A numbered YUY2 source rendered straight into Renderer.
  void feed(IBaseFilter *Renderer, LONG Frames, LONG Width, LONG Height) {
    auto *Source = new NumberedSource(Frames, videoType(MEDIASUBTYPE_YUY2, Width, Height));
    IBaseFilter *AsFilter = add(asFilter(Source), "Source");
    IPin *Out = pinOf(AsFilter, PINDIR_OUTPUT);
    IPin *In = pinOf(Renderer, PINDIR_INPUT);
    // ConnectDirect puts no filter in between, so the renderer itself has to take the YUY2 type.
    // The null type leaves the choice to the two pins.
    ASSERT_EQ(Graph->ConnectDirect(Out, In, nullptr), S_OK);
    Out->Release();
    In->Release();
  }
  HWND topWindow() {
    WNDCLASS Class{};
    // A class name can be registered once, and a test may ask for several windows, so later calls
    // find the class already there.
    if (!GetClassInfo(nullptr, "RenderTestWindow", &Class)) {
      Class.lpfnWndProc = DefWindowProc;
      Class.lpszClassName = "RenderTestWindow";
      RegisterClass(&Class);
    }
    HWND W = CreateWindowEx(0, "RenderTestWindow", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                            nullptr);
    EXPECT_NE(W, nullptr);
    return W;
  }
};

// Nothing but the source is added by hand: Render() has to find a renderer among the registered
// filters, and the class id shows which one it took.
TEST_F(RenderTest, RenderPicksTheVideoRendererByMerit) {
  auto *Source = new NumberedSource(10, videoType(MEDIASUBTYPE_YUY2, 64, 48));
  IBaseFilter *AsFilter = add(asFilter(Source), "Source");
  IPin *Out = pinOf(AsFilter, PINDIR_OUTPUT);
  ASSERT_EQ(Graph->Render(Out), S_OK);
  Out->Release();
  IBaseFilter *Renderer = nullptr;
  ASSERT_EQ(Graph->FindFilterByName("Video Renderer", &Renderer), S_OK);
  CLSID Clsid{};
  Renderer->GetClassID(&Clsid);
  EXPECT_EQ(Clsid, CLSID_VideoRenderer);
  Renderer->Release();

  // With no clock nothing waits for its time stamp, so the ten frames run through as fast as they
  // can be drawn.
  ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
  ASSERT_EQ(Control->Run(), S_OK);
  LONG Code = 0;
  ASSERT_EQ(Events->WaitForCompletion(30000, &Code), S_OK);
  EXPECT_EQ(Code, EC_COMPLETE);
}

TEST_F(RenderTest, VideoWindowOwnerDrainVisibilityAndPosition) {
  IVideoWindow *Window = make<IVideoWindow>(CLSID_VideoRenderer, IID_IVideoWindow, "Video Renderer");
  ASSERT_NE(Window, nullptr);
  // Added.back() is still the video renderer here; feed() then puts the source behind it.
  feed(Added.back(), 5, 64, 48);
  HWND Owner = topWindow();
  ShowWindow(Owner, SW_SHOW); // a child shows only inside a shown parent
  ASSERT_EQ(Window->put_Owner(reinterpret_cast<OAHWND>(Owner)), S_OK);
  // The search covers Owner's children, so a hit already shows that put_Owner moved the window
  // under it.
  HWND Video = FindWindowEx(Owner, nullptr, "VideoRenderer", nullptr);
  ASSERT_NE(Video, nullptr);
  EXPECT_EQ(GetParent(Video), Owner);
  LONG Style = 0;
  ASSERT_EQ(Window->get_WindowStyle(&Style), S_OK);
  EXPECT_TRUE(Style & WS_CHILD);
  // A scroll bar is a style the video window refuses, even when it is added to the style it has
  // now.
  EXPECT_EQ(Window->put_WindowStyle(Style | WS_VSCROLL), E_INVALIDARG);
  ASSERT_EQ(Window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS), S_OK);
  ASSERT_EQ(Window->get_WindowStyle(&Style), S_OK);
  // WS_VISIBLE is masked out because showing the window is governed apart from the style, by
  // put_Visible and AutoShow.
  EXPECT_EQ(Style & ~WS_VISIBLE, LONG(WS_CHILD | WS_CLIPSIBLINGS));

  // Mouse and key messages go on to the drain with their parameters; others
  // stay with the window.
  HWND Drain = topWindow();
  ASSERT_EQ(Window->put_MessageDrain(reinterpret_cast<OAHWND>(Drain)), S_OK);
  struct Sent {
    UINT Message;
    bool Forwarded;
  };
  // The last row is the counter-check: a private message must not reach the drain. The lParam
  // 0x00200010 reads as x 16, y 32 for the mouse messages, and has to arrive unchanged.
  for (const Sent &S : {Sent{WM_LBUTTONDOWN, true}, Sent{WM_MOUSEMOVE, true}, Sent{WM_KEYDOWN, true},
                        Sent{WM_CHAR, true}, Sent{WM_USER + 5, false}}) {
    SendMessage(Video, S.Message, 7, 0x00200010);
    MSG Got{};
    // SendMessage returns after the video window has handled the message, so a forwarded one is
    // already in the drain's queue and no wait is needed.
    const bool Arrived = PeekMessage(&Got, Drain, 0, 0, PM_REMOVE);
    EXPECT_EQ(Arrived, S.Forwarded) << S.Message;
    if (Arrived) {
      EXPECT_EQ(Got.message, S.Message);
      EXPECT_EQ(Got.wParam, WPARAM(7));
      EXPECT_EQ(Got.lParam, LPARAM(0x00200010));
    }
  }

  // Hidden until the graph pauses, then shown while AutoShow is on.
  LONG Visible = kTrue;
  // Visible starts as true so that a getter which leaves it untouched fails the check.
  ASSERT_EQ(Window->get_Visible(&Visible), S_OK);
  EXPECT_EQ(Visible, kFalse);
  ASSERT_EQ(Control->Pause(), S_OK);
  ASSERT_EQ(Window->get_Visible(&Visible), S_OK);
  EXPECT_EQ(Visible, kTrue);
  EXPECT_TRUE(IsWindowVisible(Video));
  ASSERT_EQ(Window->put_Visible(kFalse), S_OK);
  EXPECT_FALSE(IsWindowVisible(Video));
  // AutoShow acts when the graph leaves the stopped state, so the graph is stopped before the
  // second Pause tries it switched off.
  ASSERT_EQ(Control->Stop(), S_OK);
  ASSERT_EQ(Window->put_AutoShow(kFalse), S_OK);
  ASSERT_EQ(Control->Pause(), S_OK);
  EXPECT_FALSE(IsWindowVisible(Video));
  ASSERT_EQ(Control->Stop(), S_OK);

  // Position, through the graph's forward as an application reaches it.
  IVideoWindow *ThroughGraph = nullptr;
  ASSERT_EQ(Graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void **>(&ThroughGraph)), S_OK);
  // Set through the graph and read back through the renderer's own interface, which shows that the
  // graph passes the call on to this window.
  ASSERT_EQ(ThroughGraph->SetWindowPosition(10, 20, 352, 240), S_OK);
  LONG L = 0, T = 0, W = 0, H = 0;
  ASSERT_EQ(Window->GetWindowPosition(&L, &T, &W, &H), S_OK);
  EXPECT_EQ(L, 10);
  EXPECT_EQ(T, 20);
  EXPECT_EQ(W, 352);
  EXPECT_EQ(H, 240);
  ASSERT_EQ(Window->get_Width(&W), S_OK);
  EXPECT_EQ(W, 352);
  ASSERT_EQ(ThroughGraph->GetMaxIdealImageSize(&W, &H), S_OK);
  // The ideal size comes from the 64x48 picture, not from the 352x240 the window was just given.
  EXPECT_EQ(W, 64);
  EXPECT_EQ(H, 48);
  ThroughGraph->Release();

  // Without an owner it is a top-level window again.
  ASSERT_EQ(Window->put_Owner(0), S_OK);
  EXPECT_EQ(FindWindowEx(Owner, nullptr, "VideoRenderer", nullptr), nullptr);
  IQualProp *Quality = nullptr;
  EXPECT_EQ(Window->QueryInterface(IID_IQualProp, reinterpret_cast<void **>(&Quality)), S_OK);
  if (Quality)
    Quality->Release();
  Window->Release();
  DestroyWindow(Owner);
  DestroyWindow(Drain);
}

// Order matters here: the mode is chosen while the pin is unconnected, the windowless calls are
// refused until then, and the picture's size is known after feed().
TEST_F(RenderTest, MixingRendererWindowlessRectanglesKeyAndLastFrame) {
  IVMRFilterConfig *Config =
      make<IVMRFilterConfig>(CLSID_VideoMixingRenderer, IID_IVMRFilterConfig, "Video Mixing Renderer");
  ASSERT_NE(Config, nullptr);
  IBaseFilter *Vmr = Added.back();
  IVMRWindowlessControl *Windowless = nullptr;
  ASSERT_EQ(Vmr->QueryInterface(IID_IVMRWindowlessControl, reinterpret_cast<void **>(&Windowless)), S_OK);
  RECT Source{}, Target{};
  EXPECT_EQ(Windowless->GetVideoPosition(&Source, &Target), VFW_E_WRONG_STATE);
  // 7 names no single mode, and the refusal leaves the filter free to take a proper one next.
  EXPECT_EQ(Config->SetRenderingMode(7), E_INVALIDARG);
  ASSERT_EQ(Config->SetRenderingMode(VMRMode_Windowless), S_OK);
  ASSERT_EQ(Config->SetRenderingPrefs(RenderPrefs_ForceOverlays), S_OK);
  feed(Vmr, 8, 96, 64);
  // Once the input pin is connected the mode is fixed.
  EXPECT_EQ(Config->SetRenderingMode(VMRMode_Windowed), VFW_E_WRONG_STATE);

  HWND Clip = topWindow();
  // A handle that names no window is refused, and the real one is still accepted afterwards.
  EXPECT_EQ(Windowless->SetVideoClippingWindow(reinterpret_cast<HWND>(uintptr_t(0xDEAD))), E_INVALIDARG);
  ASSERT_EQ(Windowless->SetVideoClippingWindow(Clip), S_OK);
  LONG Width = 0, Height = 0;
  ASSERT_EQ(Windowless->GetNativeVideoSize(&Width, &Height, nullptr, nullptr), S_OK);
  EXPECT_EQ(Width, 96);
  EXPECT_EQ(Height, 64);
  ASSERT_EQ(Windowless->GetVideoPosition(&Source, &Target), S_OK);
  // Until a source rectangle is set, it is the whole picture.
  EXPECT_EQ(Source.right, 96);
  EXPECT_EQ(Source.bottom, 64);
  const RECT Into{8, 16, 8 + 352, 16 + 240};
  // A null rectangle means "leave as it is": the target becomes 8,16 to 360,256 while the source
  // stays 96 wide, as checked below.
  ASSERT_EQ(Windowless->SetVideoPosition(nullptr, &Into), S_OK);
  // Right 0 lies left of 10 and bottom 0 above 10. The refused call must change neither rectangle,
  // which the next read confirms.
  const RECT Backwards{10, 10, 0, 0};
  EXPECT_EQ(Windowless->SetVideoPosition(&Backwards, nullptr), E_INVALIDARG);
  ASSERT_EQ(Windowless->GetVideoPosition(&Source, &Target), S_OK);
  EXPECT_EQ(std::memcmp(&Target, &Into, sizeof Into), 0);
  EXPECT_EQ(Source.right, 96);

  COLORREF Key = 0;
  ASSERT_EQ(Windowless->GetColorKey(&Key), S_OK);
  // The key the filter starts with, as none was set: red 16, green 0, blue 16, which makes
  // 0x100010 with red in the low byte.
  EXPECT_EQ(Key, COLORREF(16 | 0 << 8 | 16 << 16));
  EXPECT_EQ(Windowless->RepaintVideo(Clip, nullptr), S_OK);
  EXPECT_EQ(Windowless->DisplayModeChanged(), S_OK);

  ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
  ASSERT_EQ(Control->Run(), S_OK);
  LONG Code = 0;
  ASSERT_EQ(Events->WaitForCompletion(30000, &Code), S_OK);
  ITaviskRenderProbe *Probe = nullptr;
  ASSERT_EQ(Vmr->QueryInterface(IID_ITaviskRenderProbe, reinterpret_cast<void **>(&Probe)), S_OK);
  LONG Rendered = 0;
  ASSERT_EQ(Probe->GetRenderedCount(&Rendered), S_OK);
  // Without a clock no frame can be late and dropped, so the count is exactly the eight that were
  // fed.
  EXPECT_EQ(Rendered, 8);
  EXPECT_EQ(Probe->WriteLastFrame("C:\\last.png"), S_OK);
  EXPECT_NE(GetFileAttributes("C:\\last.png"), INVALID_FILE_ATTRIBUTES);
  Probe->Release();
  Windowless->Release();
  Config->Release();
  DestroyWindow(Clip);
}

TEST_F(RenderTest, AudioRendererTakesPcmAndKeepsVolumeAndBalance) {
  IBasicAudio *Audio = make<IBasicAudio>(CLSID_AudioRender, IID_IBasicAudio, "Audio Renderer");
  ASSERT_NE(Audio, nullptr);
  struct Setting {
    bool Volume;
    LONG Value;
    HRESULT Expected;
  };
  // Both scales are in hundredths of a decibel: volume from -10000 (silence) to 0 (full), balance
  // from -10000 to 10000. The rows try the ends and one step beyond them.
  for (const Setting &S : {Setting{true, 0, S_OK}, Setting{true, -10000, S_OK}, Setting{true, -2500, S_OK},
                           Setting{true, 1, E_INVALIDARG}, Setting{true, -10001, E_INVALIDARG},
                           Setting{false, -10000, S_OK}, Setting{false, 10000, S_OK}, Setting{false, 300, S_OK},
                           Setting{false, 10001, E_INVALIDARG}, Setting{false, -10001, E_INVALIDARG}}) {
    LONG Before = 0, After = 0;
    S.Volume ? Audio->get_Volume(&Before) : Audio->get_Balance(&Before);
    EXPECT_EQ(S.Volume ? Audio->put_Volume(S.Value) : Audio->put_Balance(S.Value), S.Expected) << S.Value;
    S.Volume ? Audio->get_Volume(&After) : Audio->get_Balance(&After);
    // A refused value must leave the earlier one: volume 1 comes after -2500, so -2500 is read
    // back.
    EXPECT_EQ(After, S.Expected == S_OK ? S.Value : Before) << S.Value;
  }
  Audio->Release();

  // The second class is the same renderer.
  IBasicAudio *Sound = make<IBasicAudio>(CLSID_DSoundRender, IID_IBasicAudio, "Sound Renderer");
  ASSERT_NE(Sound, nullptr);
  Sound->Release();

  // PCM only: 8 or 16 bits, one or two channels, a consistent block.
  IPin *In = pinOf(Added.back(), PINDIR_INPUT);
  struct Format {
    WORD Tag, Channels, Bits, Align;
    bool Taken;
  };
  // A block is channels times bits / 8 bytes: 2 x 16 / 8 = 4 passes and an Align of 2 does not.
  // Six channels come with their correct 12, so the channel count alone is what refuses them; the
  // last row fails on its tag although the subtype still says PCM.
  for (const Format &F : {Format{WAVE_FORMAT_PCM, 2, 16, 4, true}, Format{WAVE_FORMAT_PCM, 1, 8, 1, true},
                          Format{WAVE_FORMAT_PCM, 2, 16, 2, false}, Format{WAVE_FORMAT_PCM, 6, 16, 12, false},
                          Format{WAVE_FORMAT_MPEG, 2, 0, 1, false}}) {
    CMediaType Type(&MEDIATYPE_Audio);
    Type.SetSubtype(&MEDIASUBTYPE_PCM);
    Type.SetFormatType(&FORMAT_WaveFormatEx);
    auto *Wave = reinterpret_cast<WAVEFORMATEX *>(Type.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    Wave->wFormatTag = F.Tag;
    Wave->nChannels = F.Channels;
    Wave->nSamplesPerSec = 48000;
    Wave->wBitsPerSample = F.Bits;
    Wave->nBlockAlign = F.Align;
    Wave->nAvgBytesPerSec = 48000u * F.Align;
    EXPECT_EQ(In->QueryAccept(&Type), F.Taken ? S_OK : S_FALSE) << F.Channels << "x" << F.Bits;
  }
  In->Release();
}

// PCM blocks of one frame time each, stamped 0, 1, 2 ... frame times, on the
// graph's clock: the renderer holds each until its time, so the end of the
// stream cannot come before the last block is due.
TEST_F(RenderTest, AudioRendererOnTheClockWaitsForEachStamp) {
  CMediaType Pcm(&MEDIATYPE_Audio);
  Pcm.SetSubtype(&MEDIASUBTYPE_PCM);
  Pcm.SetFormatType(&FORMAT_WaveFormatEx);
  auto *Wave = reinterpret_cast<WAVEFORMATEX *>(Pcm.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  *Wave = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
  // 1600 frames at 48000 a second last 1/30 s, one frame time, and take 6400 bytes at 4 bytes a
  // frame.
  Pcm.SetSampleSize(1600 * 4);
  const LONG Blocks = 4;
  auto *Source = new NumberedSource(Blocks, Pcm);
  IBaseFilter *AsFilter = add(asFilter(Source), "Source");
  IBasicAudio *Audio = make<IBasicAudio>(CLSID_DSoundRender, IID_IBasicAudio, "Audio Renderer");
  ASSERT_NE(Audio, nullptr);
  Audio->Release();
  // The source was added before the renderer, so the renderer is the last in the list.
  IBaseFilter *Renderer = Added.back();
  IPin *Out = pinOf(AsFilter, PINDIR_OUTPUT), *In = pinOf(Renderer, PINDIR_INPUT);
  ASSERT_EQ(Graph->ConnectDirect(Out, In, nullptr), S_OK);
  Out->Release();
  In->Release();

  IReferenceClock *Clock = nullptr;
  // Chosen before Run so that the test can read the very clock the graph will run on.
  ASSERT_EQ(Graph->SetDefaultSyncSource(), S_OK);
  ASSERT_EQ(Filter->GetSyncSource(&Clock), S_OK);
  ASSERT_NE(Clock, nullptr);
  REFERENCE_TIME Began = 0, Ended = 0;
  // Read before Run: start-up time can lengthen the span but not shorten it, so the lower bound
  // below holds on a slow machine too.
  Clock->GetTime(&Began);
  ASSERT_EQ(Control->Run(), S_OK);
  LONG Code = 0;
  ASSERT_EQ(Events->WaitForCompletion(30000, &Code), S_OK);
  Clock->GetTime(&Ended);
  Clock->Release();
  EXPECT_EQ(Code, EC_COMPLETE);
  // The last of the four blocks is stamped 3 frame times, so the end may not come sooner than 100
  // ms.
  EXPECT_GE(Ended - Began, REFERENCE_TIME(Blocks - 1) * FrameTime);

  ITaviskRenderProbe *Probe = nullptr;
  ASSERT_EQ(Renderer->QueryInterface(IID_ITaviskRenderProbe, reinterpret_cast<void **>(&Probe)), S_OK);
  LONG Rendered = 0;
  // Starting at -1 tells a first stamp of 0 from one that was never filled in.
  REFERENCE_TIME First = -1, Last = -1;
  EXPECT_EQ(Probe->GetRenderedCount(&Rendered), S_OK);
  EXPECT_EQ(Rendered, Blocks);
  ASSERT_EQ(Probe->GetFirstAndLastTime(&First, &Last), S_OK);
  EXPECT_EQ(First, 0);
  // The probe gives the start of the last block, 3 frame times, not its end at 4.
  EXPECT_EQ(Last, REFERENCE_TIME(Blocks - 1) * FrameTime);
  Probe->Release();
}

} // namespace
} // namespace tavisk::dshow::test
