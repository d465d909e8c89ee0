/*
 * Builds a capture graph for a test and measures what comes out of it. SetUp makes the graph, the
 * helpers add filters and connect pins, and the references they hand out go into Held, which
 * TearDown releases newest first. Grabber is filled on the thread that delivers samples while the
 * test's thread reads it, so Lock guards its samples, limit and stopping flag. lumaOf and
 * toneLevel keep no state: they turn captured bytes into a luma plane and a tone's strength.
 */
#include "card_fixture.h"

#include "card_devices.h"

#include <cmath>
#include <cstring>

namespace tavisk::tvcard::test {

HRESULT Grabber::DoRenderSample(IMediaSample *Media) {
  Sample Copy;
  Media->GetTime(&Copy.Start, &Copy.Stop);
  Copy.Discontinuity = Media->IsDiscontinuity() == S_OK;
  BYTE *Data = nullptr;
  Media->GetPointer(&Data);
  Copy.Data.assign(Data, Data + Media->GetActualDataLength());
  // The bytes are copied before the lock is taken, so samples() and count() need not wait for the
  // copying. The wait gives the lock up while it blocks, and blocking here is what holds the
  // delivering thread back.
  std::unique_lock<std::mutex> Guard(Lock);
  Room.wait(Guard, [this] { return Stopping || Kept.size() < Limit; });
  if (!Stopping)
    Kept.push_back(std::move(Copy));
  return S_OK;
}

// Kept is never cleared, so Count is a total: with 3 samples kept, holdAt(5) lets 2 more in.
void Grabber::holdAt(size_t Count) {
  std::lock_guard<std::mutex> Guard(Lock);
  Limit = Count;
  Stopping = false;
  Room.notify_all();
}

void Grabber::letGo() {
  std::lock_guard<std::mutex> Guard(Lock);
  Stopping = true;
  Room.notify_all();
}

// letGo comes before the base class's part, here and in BeginFlush, so that no thread is still
// waiting for room in DoRenderSample while the renderer stops or flushes.
HRESULT Grabber::Inactive() {
  letGo();
  return CBaseRenderer::Inactive();
}

HRESULT Grabber::BeginFlush() {
  letGo();
  return CBaseRenderer::BeginFlush();
}

std::vector<Grabber::Sample> Grabber::samples() {
  std::lock_guard<std::mutex> Guard(Lock);
  return Kept;
}

size_t Grabber::count() {
  std::lock_guard<std::mutex> Guard(Lock);
  return Kept.size();
}

CMediaType Grabber::CurrentType() { return GetPin(0)->CurrentMediaType(); }

std::vector<uint8_t> lumaOf(const std::vector<uint8_t> &Frame, PictureFormat Format, int Width, int Height) {
  std::vector<uint8_t> Luma(size_t(Width) * size_t(Height));
  for (int Y = 0; Y < Height; ++Y) {
    for (int X = 0; X < Width; ++X) {
      uint8_t &Out = Luma[size_t(Y) * size_t(Width) + size_t(X)];
      switch (Format) {
      case PictureFormat::Yuy2:
        Out = Frame[(size_t(Y) * size_t(Width) + size_t(X)) * 2];
        break;
      case PictureFormat::Yv12:
        Out = Frame[size_t(Y) * size_t(Width) + size_t(X)];
        break;
      case PictureFormat::Rgb24: {
        // Bottom-up rows of blue, green, red.
        const uint8_t *P = &Frame[rgb24Stride(Width) * size_t(Height - 1 - Y) + size_t(X) * 3];
        // Full-range RGB becomes video-range luma: black gives 16, and white gives 16 + 0.859 x
        // 255 = 235.045, rounded to 235.
        Out = uint8_t(std::lround(16.0 + (0.257 * P[2] + 0.504 * P[1] + 0.098 * P[0])));
        break;
      }
      }
    }
  }
  return Luma;
}

double toneLevel(const std::vector<uint8_t> &Pcm, int Channels, int Channel, int Rate, double Frequency) {
  // Goertzel's filter over the whole block, normalised to the amplitude.
  size_t Frames = Pcm.size() / (2 * size_t(Channels));
  double Coefficient = 2.0 * std::cos(2.0 * M_PI * Frequency / Rate);
  double S1 = 0, S2 = 0;
  for (size_t I = 0; I < Frames; ++I) {
    int16_t Value;
    // In stereo, frame 10 of channel 1 starts at byte (10 x 2 + 1) x 2 = 42.
    memcpy(&Value, &Pcm[(I * size_t(Channels) + size_t(Channel)) * 2], 2);
    double S0 = Value + Coefficient * S1 - S2;
    S2 = S1;
    S1 = S0;
  }
  // This is the squared magnitude at Frequency; rounding can take it just below zero, hence the
  // clamp before the root. A sine of amplitude A over N frames has a magnitude of about A x N / 2,
  // so the factor 2 / N gives A back. An empty block gives 0.
  double Power = S1 * S1 + S2 * S2 - Coefficient * S1 * S2;
  return Frames ? 2.0 * std::sqrt(std::max(Power, 0.0)) / double(Frames) : 0.0;
}

void TvCardTest::SetUp() {
  TempMachineRoot::SetUp();
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void **>(&Graph)),
            S_OK);
  Graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&Control));
  Graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void **>(&GraphFilter));
  ASSERT_TRUE(Control && GraphFilter);
}

void TvCardTest::TearDown() {
  if (Control)
    Control->Stop();
  for (auto It = Held.rbegin(); It != Held.rend(); ++It)
    (*It)->Release();
  Held.clear();
  if (GraphFilter)
    GraphFilter->Release();
  if (Control)
    Control->Release();
  if (Graph)
    Graph->Release();
  // Libraries can be unloaded only after the references above are gone, and while COM is still
  // running.
  CoFreeUnusedLibraries();
  CoUninitialize();
  TempMachineRoot::TearDown();
}

void TvCardTest::setCardDword(const char *Name, DWORD Value) {
  std::string Error;
  ASSERT_TRUE(tavisk::setup::setRegDword(HKEY_LOCAL_MACHINE, std::string(CardSettingsKey) + "\\0", Name, Value,
                                         &Error))
      << Error;
}

void TvCardTest::setCardString(const char *Name, const char *Value) {
  std::string Error;
  ASSERT_TRUE(tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, std::string(CardSettingsKey) + "\\0", Name, Value,
                                          &Error))
      << Error;
}

IBaseFilter *TvCardTest::keep(IBaseFilter *Filter, const char *Name) {
  if (!Filter)
    return nullptr;
  // Held takes over the caller's reference before AddFilter, so it is released even if adding
  // fails.
  Held.push_back(Filter);
  EXPECT_TRUE(SUCCEEDED(Graph->AddFilter(Filter, Name)));
  return Filter;
}

IBaseFilter *TvCardTest::device(const GUID &Category, const char *Name, int Index) {
  return keep(findCardDevice(Category, Index), Name);
}

IPin *TvCardTest::pin(IBaseFilter *Filter, PIN_DIRECTION Direction, int Index) {
  IPin *Found = nthPin(Filter, Direction, Index);
  if (Found)
    Held.push_back(Found);
  return Found;
}

IPin *TvCardTest::pinOfCategory(IBaseFilter *Filter, PIN_DIRECTION Direction, const GUID &Category) {
  // The loop ends when pin() returns null past the last pin. Pins that do not match stay in Held
  // until TearDown.
  for (int Index = 0;; ++Index) {
    IPin *Pin = pin(Filter, Direction, Index);
    if (!Pin)
      return nullptr;
    IKsPropertySet *Properties = nullptr;
    if (FAILED(Pin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void **>(&Properties))))
      continue;
    GUID Found{};
    DWORD Returned = 0;
    HRESULT Result = Properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &Found, sizeof Found,
                                     &Returned);
    Properties->Release();
    if (Result == S_OK && Found == Category)
      return Pin;
  }
}

TvCardTest::CardGraph TvCardTest::buildCardGraph(bool DecoderChip) {
  CardGraph G{};
  G.Tuner = device(AM_KSCATEGORY_TVTUNER, "TV Tuner");
  G.TVAudio = device(AM_KSCATEGORY_TVAUDIO, "TV Audio");
  G.Crossbar = device(AM_KSCATEGORY_CROSSBAR, "Crossbar");
  G.Capture = device(CLSID_VideoInputDeviceCategory, "Video Capture");
  EXPECT_TRUE(G.Tuner && G.TVAudio && G.Crossbar && G.Capture);
  if (!G.Tuner || !G.TVAudio || !G.Crossbar || !G.Capture)
    return G;
  // The crossbar's inputs: video tuner 0, audio tuner 3; outputs: video 0, audio 1.
  EXPECT_EQ(Graph->Connect(pin(G.Tuner, PINDIR_OUTPUT, 0), pin(G.Crossbar, PINDIR_INPUT, 0)), S_OK);
  EXPECT_EQ(Graph->Connect(pin(G.Tuner, PINDIR_OUTPUT, 1), pin(G.TVAudio, PINDIR_INPUT, 0)), S_OK);
  EXPECT_EQ(Graph->Connect(pin(G.TVAudio, PINDIR_OUTPUT, 0), pin(G.Crossbar, PINDIR_INPUT, 3)), S_OK);
  EXPECT_EQ(Graph->Connect(pin(G.Crossbar, PINDIR_OUTPUT, 0),
                           pinOfCategory(G.Capture, PINDIR_INPUT, PIN_CATEGORY_ANALOGVIDEOIN)),
            S_OK);
  // The capture filter has its input pin 1 only if the card's Variant setting was
  // DecoderChipVariant when the filter was made, so a caller sets that first.
  if (DecoderChip) {
    EXPECT_EQ(Graph->Connect(pin(G.Crossbar, PINDIR_OUTPUT, 1), pin(G.Capture, PINDIR_INPUT, 1)), S_OK);
  }
  return G;
}

void TvCardTest::tune(IBaseFilter *Tuner, long Channel) {
  auto *TV = query<IAMTVTuner>(Tuner, IID_IAMTVTuner);
  ASSERT_TRUE(TV);
  ASSERT_EQ(TV->put_InputType(0, TunerInputAntenna), S_OK);
  ASSERT_EQ(TV->put_TuningSpace(1), S_OK);
  // A channel without a station answers S_FALSE, which SUCCEEDED accepts.
  ASSERT_TRUE(SUCCEEDED(TV->put_Channel(Channel, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT)));
}

} // namespace tavisk::tvcard::test
