// The video renderers draw each picture into their window: converted from
// every format they take, scaled into the window's rectangle, and for the
// mixing renderer only where the window shows the colour key. Checked on
// the window as the platform renders it, without a display.
#include "graph_fixture.h"
#include "block_source.h"
#include "paint_helpers.h"

#include "platform/dshow/render_interfaces.h"
#include "platform/dshow/tvcard/picture.h"
#include "tools/testing/ui/shown_station.h"
#include "platform/kernel/testing.h"
#include "platform/user/render.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace tavisk::dshow::test {
namespace {

constexpr COLORREF kKey = colour(16, 0, 16);
constexpr uint32_t kKeyPixel = 0x100010;

// A video type with the given bits per pixel and signed height.
CMediaType pictureType(const GUID &Subtype, WORD Bits, LONG Width, LONG Height) {
  CMediaType Type = videoType(Subtype, Width, Height);
  auto *Info = reinterpret_cast<VIDEOINFOHEADER *>(Type.Format());
  Info->bmiHeader.biBitCount = Bits;
  Info->bmiHeader.biCompression = Subtype == MEDIASUBTYPE_YUY2 ? Subtype.Data1 : BI_RGB;
  const DWORD Stride = (DWORD(Width) * Bits / 8 + 3) & ~3u;
  Info->bmiHeader.biSizeImage = Stride * DWORD(std::labs(Height));
  Type.SetSampleSize(Info->bmiHeader.biSizeImage);
  return Type;
}

uint32_t rgb(int R, int G, int B) { return uint32_t(R) << 16 | uint32_t(G) << 8 | uint32_t(B); }

// BT.601 studio range in floating point, as the standard writes it.
uint32_t fromYuv(int Y, int U, int V) {
  auto Clip = [](double X) { return int(std::lround(std::fmin(255.0, std::fmax(0.0, X)))); };
  const double C = 1.164 * (Y - 16);
  return rgb(Clip(C + 1.596 * (V - 128)), Clip(C - 0.392 * (U - 128) - 0.813 * (V - 128)),
             Clip(C + 2.017 * (U - 128)));
}

bool near(uint32_t A, uint32_t B, int Tolerance) {
  for (int Shift : {0, 8, 16})
    if (std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)) > Tolerance)
      return false;
  return true;
}

LRESULT CALLBACK plainProc(HWND W, UINT M, WPARAM Wp, LPARAM Lp) { return DefWindowProc(W, M, Wp, Lp); }

// The viewer as the mixing renderer sees it: a window that paints the key
// where the picture goes, grey below Keyed, and asks the renderer to draw
// again after painting.
struct Viewer {
  static inline IVMRWindowlessControl *Control = nullptr;
  static inline LONG KeyedRows = 0;
  static LRESULT CALLBACK proc(HWND W, UINT M, WPARAM Wp, LPARAM Lp) {
    if (M != WM_PAINT)
      return DefWindowProc(W, M, Wp, Lp);
    PAINTSTRUCT Paint{};
    HDC Dc = BeginPaint(W, &Paint);
    RECT Client{};
    GetClientRect(W, &Client);
    RECT Top = Client, Bottom = Client;
    Top.bottom = Bottom.top = KeyedRows;
    fillColour(Dc, Top, kKey);
    fillColour(Dc, Bottom, colour(128, 128, 128));
    if (Control)
      Control->RepaintVideo(W, Dc);
    EndPaint(W, &Paint);
    return 0;
  }
};

class VideoDrawTest : public GraphTest {
protected:
  void SetUp() override {
    GraphTest::SetUp();
    ASSERT_EQ(registerModule(std::string(TAVISK_BIN_DIR) + "/dshowrender.so"), S_OK);
  }
  void TearDown() override {
    Viewer::Control = nullptr;
    for (HWND W : Windows)
      DestroyWindow(W);
    GraphTest::TearDown();
  }
  IBaseFilter *renderer(REFCLSID Clsid) {
    IBaseFilter *F = nullptr;
    EXPECT_EQ(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void **>(&F)),
              S_OK);
    return F ? add(F, "Renderer") : nullptr;
  }
  void connect(BlockSource *Source, IBaseFilter *Renderer) {
    IBaseFilter *AsFilter = add(asFilter(Source), "Source");
    IPin *Out = pinOf(AsFilter, PINDIR_OUTPUT), *In = pinOf(Renderer, PINDIR_INPUT);
    ASSERT_EQ(Graph->ConnectDirect(Out, In, nullptr), S_OK);
    Out->Release();
    In->Release();
  }
  // A frameless shown window of Width x Height at the screen's corner.
  HWND window(const char *Class, WNDPROC Proc, LONG Width, LONG Height) {
    WNDCLASS C{};
    if (!GetClassInfo(nullptr, Class, &C)) {
      C.lpfnWndProc = Proc;
      C.lpszClassName = Class;
      RegisterClass(&C);
    }
    HWND W = CreateWindowEx(0, Class, "", WS_POPUP, 0, 0, Width, Height, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(W, nullptr);
    Windows.push_back(W);
    ShowWindow(W, SW_SHOW);
    return W;
  }
  // Runs the graph without a clock to its end.
  void runToEnd() {
    ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
    ASSERT_EQ(Control->Run(), S_OK);
    LONG Code = 0;
    ASSERT_EQ(Events->WaitForCompletion(30000, &Code), S_OK);
    EXPECT_EQ(Code, EC_COMPLETE);
  }
  // The Video Renderer as a child of a frameless owner, filling it.
  IVideoWindow *videoWindowIn(HWND Owner, LONG Width, LONG Height) {
    IBaseFilter *Renderer = renderer(CLSID_VideoRenderer);
    IVideoWindow *Window = nullptr;
    EXPECT_EQ(Renderer->QueryInterface(IID_IVideoWindow, reinterpret_cast<void **>(&Window)), S_OK);
    EXPECT_EQ(Window->put_Owner(reinterpret_cast<OAHWND>(Owner)), S_OK);
    EXPECT_EQ(Window->SetWindowPosition(0, 0, Width, Height), S_OK);
    return Window;
  }
  // The strip of a picture that fills Width x Height at the window's top left.
  static uint32_t stripOf(const tavisk::ui::Image &Picture, int Width, int Height) {
    return tavisk::testing::ui::stripIn(Picture, tavisk::tvcard::Box{0, 0, Width, Height});
  }

  std::vector<HWND> Windows;
};

// A 16 x 8 picture in one format: the upper four rows of one colour, the
// lower four of another, as the format stores them.
struct Format {
  const char *Name;
  const GUID *Subtype;
  WORD Bits;
  bool TopDown;
  std::vector<uint8_t> Upper, Lower; // one pixel's bytes (YUY2: a pair's)
  uint32_t ExpectUpper, ExpectLower;
  int Tolerance;
};

TEST_F(VideoDrawTest, EachFormatIsConvertedAndKeepsItsOrientation) {
  const std::vector<Format> Formats = {
      {"YUY2 white over black", &MEDIASUBTYPE_YUY2, 16, true, {235, 128, 235, 128}, {16, 128, 16, 128}, 0xFFFFFF, 0, 1},
      {"YUY2 red over blue", &MEDIASUBTYPE_YUY2, 16, true, {82, 90, 82, 240}, {41, 240, 41, 110},
       fromYuv(82, 90, 240), fromYuv(41, 240, 110), 2},
      {"RGB24 bottom-up", &MEDIASUBTYPE_RGB24, 24, false, {0x10, 0x80, 0xF0}, {0xC0, 0x20, 0x05},
       rgb(0xF0, 0x80, 0x10), rgb(0x05, 0x20, 0xC0), 0},
      {"RGB24 top-down", &MEDIASUBTYPE_RGB24, 24, true, {0x10, 0x80, 0xF0}, {0xC0, 0x20, 0x05},
       rgb(0xF0, 0x80, 0x10), rgb(0x05, 0x20, 0xC0), 0},
      {"RGB32 bottom-up", &MEDIASUBTYPE_RGB32, 32, false, {1, 2, 3, 0}, {250, 251, 252, 0}, rgb(3, 2, 1),
       rgb(252, 251, 250), 0},
      {"RGB565 red over green", &MEDIASUBTYPE_RGB565, 16, false, {0x00, 0xF8}, {0xE0, 0x07}, rgb(255, 0, 0),
       rgb(0, 255, 0), 0},
      {"RGB565 mid grey over blue", &MEDIASUBTYPE_RGB565, 16, true, {0x10, 0x84}, {0x1F, 0x00}, rgb(132, 130, 132),
       rgb(0, 0, 255), 0},
      {"RGB555 red over mid grey", &MEDIASUBTYPE_RGB555, 16, false, {0x00, 0x7C}, {0x10, 0x42}, rgb(255, 0, 0),
       rgb(132, 132, 132), 0},
      {"RGB555 green top-down", &MEDIASUBTYPE_RGB555, 16, true, {0xE0, 0x03}, {0xFF, 0x7F}, rgb(0, 255, 0),
       rgb(255, 255, 255), 0},
  };
  for (const Format &F : Formats) {
    SCOPED_TRACE(F.Name);
    constexpr LONG W = 16, H = 8;
    const CMediaType Type = pictureType(*F.Subtype, F.Bits, W, F.TopDown ? -H : H);
    const size_t Stride = (size_t(W) * F.Bits / 8 + 3) & ~size_t(3);
    const size_t Step = F.Upper.size() == 4 && F.Bits == 16 ? 2 : 1; // a YUY2 pair covers two pixels
    auto Fill = [&](LONG, BYTE *Data) {
      for (LONG Row = 0; Row < H; ++Row) {
        // Stored row Row shows at the top when the picture is top-down.
        const bool Upper = F.TopDown ? Row < H / 2 : Row >= H / 2;
        const std::vector<uint8_t> &Pixel = Upper ? F.Upper : F.Lower;
        for (LONG X = 0; X < W; X += LONG(Step))
          std::memcpy(Data + size_t(Row) * Stride + size_t(X) * F.Bits / 8, Pixel.data(), Pixel.size());
      }
    };
    HWND Owner = window("DrawOwner", plainProc, W, H);
    IVideoWindow *Video = videoWindowIn(Owner, W, H);
    connect(new BlockSource(Type, 2, Fill), Added.back());
    runToEnd();
    std::optional<tavisk::ui::Image> Shown = tavisk::ui::renderWindow(Owner);
    ASSERT_TRUE(Shown);
    ASSERT_EQ(Shown->Width, W);
    for (LONG Y = 0; Y < H; ++Y)
      for (LONG X = 0; X < W; X += 5) {
        const uint32_t Want = Y < H / 2 ? F.ExpectUpper : F.ExpectLower;
        EXPECT_TRUE(near(Shown->at(X, Y), Want, F.Tolerance))
            << std::hex << "at " << X << "," << Y << ": " << Shown->at(X, Y) << " want " << Want;
      }
    // Every case gets a graph of its own.
    Control->Stop();
    Video->Release();
    for (IBaseFilter *Each : Added) {
      Graph->RemoveFilter(Each);
      Each->Release();
    }
    Added.clear();
  }
}

// Scaled up, the picture fills the window; between two colours the
// bilinear filter blends, and the window painted again shows the picture
// again.
TEST_F(VideoDrawTest, ScaledIntoTheWindowAndPaintedAgain) {
  constexpr LONG W = 16, H = 8;
  auto Fill = [](LONG, BYTE *Data) {
    for (LONG Row = 0; Row < H; ++Row)
      for (LONG X = 0; X < W; ++X) {
        BYTE *P = Data + size_t(Row) * W * 4 + size_t(X) * 4;
        P[0] = Row < H / 2 ? 0 : 200; // stored bottom-up: the first rows are the lower half
        P[1] = 0;
        P[2] = Row < H / 2 ? 200 : 0;
        P[3] = 0;
      }
  };
  HWND Owner = window("DrawOwner", plainProc, 64, 32);
  IVideoWindow *Video = videoWindowIn(Owner, 64, 32);
  connect(new BlockSource(pictureType(MEDIASUBTYPE_RGB32, 32, W, H), 1, Fill), Added.back());
  runToEnd();
  for (int Pass = 0; Pass < 2; ++Pass) {
    SCOPED_TRACE(Pass ? "after a repaint" : "as drawn");
    std::optional<tavisk::ui::Image> Shown = tavisk::ui::renderWindow(Owner);
    ASSERT_TRUE(Shown);
    EXPECT_EQ(Shown->at(30, 4), rgb(0, 0, 200));
    EXPECT_EQ(Shown->at(30, 27), rgb(200, 0, 0));
    const uint32_t Edge = Shown->at(30, 16);
    EXPECT_GT(Edge >> 16, 0u) << std::hex << Edge;
    EXPECT_GT(Edge & 0xFF, 0u) << std::hex << Edge;
    RedrawWindow(Owner, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  Video->Release();
}

// The card's pictures at 720 x 480 drawn at half size where the viewer
// painted the key: the strip names the last frame, the grey part stays
// grey, a notice painted over the picture stays until the owner paints the
// key there again.
TEST_F(VideoDrawTest, MixingRendererDrawsOnlyOnTheKey) {
  constexpr LONG Frames = 10;
  tavisk::tvcard::PictureParams Params;
  Params.Signal = true;
  Params.Station = 3;
  Params.Input = 1;
  auto Fill = [&](LONG Frame, BYTE *Data) {
    tavisk::tvcard::PictureParams P = Params;
    P.Frame = uint32_t(Frame);
    tavisk::tvcard::drawPicture(P, Data);
  };
  IBaseFilter *Vmr = renderer(CLSID_VideoMixingRenderer);
  IVMRFilterConfig *Config = nullptr;
  ASSERT_EQ(Vmr->QueryInterface(IID_IVMRFilterConfig, reinterpret_cast<void **>(&Config)), S_OK);
  ASSERT_EQ(Config->SetRenderingMode(VMRMode_Windowless), S_OK);
  Config->Release();
  IVMRWindowlessControl *Windowless = nullptr;
  ASSERT_EQ(Vmr->QueryInterface(IID_IVMRWindowlessControl, reinterpret_cast<void **>(&Windowless)), S_OK);
  connect(new BlockSource(videoType(MEDIASUBTYPE_YUY2, 720, 480), Frames, Fill), Vmr);

  Viewer::KeyedRows = 200;
  HWND Owner = window("KeyViewer", Viewer::proc, 360, 240);
  UpdateWindow(Owner);
  ASSERT_EQ(Windowless->SetVideoClippingWindow(Owner), S_OK);
  const RECT Whole{0, 0, 360, 240};
  ASSERT_EQ(Windowless->SetVideoPosition(nullptr, &Whole), S_OK);
  runToEnd();

  std::optional<tavisk::ui::Image> Shown = tavisk::ui::renderWindow(Owner);
  ASSERT_TRUE(Shown);
  EXPECT_EQ(stripOf(*Shown, 360, 240), tavisk::tvcard::stripCode(3, 1, Frames - 1));
  EXPECT_EQ(Shown->at(100, 220), rgb(128, 128, 128)) << "below the key";
  size_t Keyed = 0;
  for (int Y = 0; Y < 200; ++Y)
    for (int X = 0; X < 360; ++X)
      Keyed += Shown->at(X, Y) == kKeyPixel;
  EXPECT_EQ(Keyed, 0u) << "key colour left where the picture goes";

  // A notice painted over the picture stays through the next pictures.
  HDC Dc = GetDC(Owner);
  fillColour(Dc, RECT{20, 100, 60, 120}, colour(0, 255, 0));
  ReleaseDC(Owner, Dc);
  ASSERT_EQ(Control->Stop(), S_OK);
  runToEnd();
  Shown = tavisk::ui::renderWindow(Owner);
  ASSERT_TRUE(Shown);
  EXPECT_EQ(Shown->at(40, 110), rgb(0, 255, 0));
  EXPECT_NE(Shown->at(70, 110), rgb(0, 255, 0));
  EXPECT_EQ(stripOf(*Shown, 360, 240), tavisk::tvcard::stripCode(3, 1, Frames - 1));

  // The owner paints the key everywhere again and asks for a repaint: the
  // picture comes back over the notice.
  Viewer::Control = Windowless;
  RedrawWindow(Owner, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Shown = tavisk::ui::renderWindow(Owner);
  ASSERT_TRUE(Shown);
  EXPECT_NE(Shown->at(40, 110), rgb(0, 255, 0));
  EXPECT_NE(Shown->at(40, 110), kKeyPixel);
  EXPECT_EQ(stripOf(*Shown, 360, 240), tavisk::tvcard::stripCode(3, 1, Frames - 1));
  Viewer::Control = nullptr;
  Windowless->Release();
}

// With the clock jumping ahead of the pictures, they come late. After a
// stall (two seconds) most are dropped and counted, a few still shown; a
// start whose pipeline was still filling (the first pictures late by less
// than half a second) drops none of them. The stream ends either way.
TEST_F(VideoDrawTest, LatePicturesAreDroppedUnlessTheStartHeldThemBack) {
  struct Case {
    const char *Name;
    LONG Frames;
    int64_t AheadNs;
    int MostDropped, LeastDropped;
  } Cases[] = {
      {"a stall of two seconds", 30, 2'000'000'000, 30, 20},
      {"the start's fill", 10, 400'000'000, 0, 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    HWND Owner = window("DrawOwner", plainProc, 64, 48);
    IVideoWindow *Video = videoWindowIn(Owner, 64, 48);
    IBaseFilter *Renderer = Added.back();
    connect(new BlockSource(videoType(MEDIASUBTYPE_YUY2, 64, 48), C.Frames, [](LONG, BYTE *) {}), Renderer);
    ASSERT_EQ(Graph->SetDefaultSyncSource(), S_OK);
    tavisk::kernel::setMonotonicClockRate(0);
    ASSERT_EQ(Control->Run(), S_OK);
    tavisk::kernel::stepMonotonicClock(C.AheadNs);
    LONG Code = 0;
    EXPECT_EQ(Events->WaitForCompletion(30000, &Code), S_OK);
    tavisk::kernel::clearTestMonotonicClock();
    EXPECT_EQ(Code, EC_COMPLETE);
    ASSERT_EQ(Control->Stop(), S_OK);
    IQualProp *Quality = nullptr;
    ASSERT_EQ(Renderer->QueryInterface(IID_IQualProp, reinterpret_cast<void **>(&Quality)), S_OK);
    int Dropped = 0, Drawn = 0;
    ASSERT_EQ(Quality->get_FramesDroppedInRenderer(&Dropped), S_OK);
    ASSERT_EQ(Quality->get_FramesDrawn(&Drawn), S_OK);
    Quality->Release();
    EXPECT_EQ(Dropped + Drawn, C.Frames);
    EXPECT_GE(Dropped, C.LeastDropped);
    EXPECT_LE(Dropped, C.MostDropped);
    EXPECT_GE(Drawn, C.Frames / 5) << "a few in a row at most are dropped";
    Video->Release();
    for (IBaseFilter *Each : Added) {
      Graph->RemoveFilter(Each);
      Each->Release();
    }
    Added.clear();
  }
}

} // namespace
} // namespace tavisk::dshow::test
