// The TV card's side of a recording graph, set up as the capture component
// sets it up: the devices found through the system device enumerator, the
// tuner's pictures and sound routed through the crossbar to the video
// capture filter, the capture formats set (YUY2 720x480; 48 kHz stereo
// 16-bit sound in blocks of 320 ms' worth of bytes per thousand), a station
// tuned and its sound mode chosen. Shared by the recording test and the
// benchmark.
#pragma once

#include "platform/dshow/tvcard/card.h"
#include "platform/dshow/tvcard/tests/card_devices.h"

#include "tools/setup/setup.h"

#include "platform/dshow/base/base.h"
#include "platform/dshow/tv_interfaces.h"

#include <string>
#include <vector>

namespace encmux::test {

// How card 0 misbehaves; written to its settings before its devices are made.
struct CardFaults {
  long AudioSkewPpm = 0;       // the sound card's clock runs this much fast
  uint32_t DropEvery = 0;      // every n-th picture is lost (0: none)
  uint32_t DropUpTo = 0;       // ... among the first DropUpTo pictures
};

inline bool setCardFaults(const CardFaults &F, std::string *Error) {
  std::string Key = std::string(tavisk::tvcard::CardSettingsKey) + "\\0";
  std::string Drops;
  for (uint32_t Frame = F.DropEvery; F.DropEvery && Frame <= F.DropUpTo; Frame += F.DropEvery)
    Drops += std::to_string(Frame - 1) + " ";
  return tavisk::setup::setRegDword(HKEY_LOCAL_MACHINE, Key, "Audio Skew", DWORD(F.AudioSkewPpm), Error) &&
         tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, Key, "Drop Frames", Drops, Error);
}

class CardCapture {
public:
  CardCapture() = default;
  CardCapture(const CardCapture &) = delete;
  CardCapture &operator=(const CardCapture &) = delete;
  ~CardCapture() {
    for (auto It = Held.rbegin(); It != Held.rend(); ++It)
      (*It)->Release();
  }

  // Builds the card's side in Graph and tunes Channel (antenna, region 1)
  // with TvAudioMode; on failure, the step that failed.
  HRESULT build(IGraphBuilder *Graph, long Channel, long TvAudioMode, std::string *Step) {
    auto Fail = [&](const char *What, HRESULT Result) {
      *Step = What;
      return FAILED(Result) ? Result : E_FAIL;
    };
    IBaseFilter *Tuner = add(Graph, AM_KSCATEGORY_TVTUNER, "TV Tuner");
    IBaseFilter *Sound = add(Graph, AM_KSCATEGORY_TVAUDIO, "TV Audio");
    IBaseFilter *Crossbar = add(Graph, AM_KSCATEGORY_CROSSBAR, "Crossbar");
    IBaseFilter *Capture = add(Graph, CLSID_VideoInputDeviceCategory, "Video Capture");
    IBaseFilter *AudioCapture = add(Graph, CLSID_AudioInputDeviceCategory, "Audio Capture");
    if (!Tuner || !Sound || !Crossbar || !Capture || !AudioCapture)
      return Fail("find the card's devices", E_FAIL);

    VideoOut = pinOfCategory(Capture, PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE);
    AudioOut = pinOfCategory(AudioCapture, PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE);
    if (!VideoOut || !AudioOut)
      return Fail("find the capture pins", E_FAIL);
    HRESULT Result = setVideoFormat();
    if (FAILED(Result))
      return Fail("set the video format", Result);
    if (FAILED(Result = setAudioFormat()))
      return Fail("set the audio format", Result);

    // The tuner's pictures to the crossbar's video tuner input (0), its
    // sound through the TV audio filter to the audio tuner input (3); the
    // crossbar's video output to the capture filter's analog input.
    struct Link {
      IPin *From, *To;
    } Links[] = {
        {pin(Tuner, PINDIR_OUTPUT, 0), pin(Crossbar, PINDIR_INPUT, 0)},
        {pin(Tuner, PINDIR_OUTPUT, 1), pin(Sound, PINDIR_INPUT, 0)},
        {pin(Sound, PINDIR_OUTPUT, 0), pin(Crossbar, PINDIR_INPUT, 3)},
        {pin(Crossbar, PINDIR_OUTPUT, 0), pinOfCategory(Capture, PINDIR_INPUT, PIN_CATEGORY_ANALOGVIDEOIN)},
    };
    for (const Link &L : Links)
      if (!L.From || !L.To || FAILED(Result = Graph->Connect(L.From, L.To)))
        return Fail("connect the card's devices", Result);

    auto *TV = query<IAMTVTuner>(Tuner, IID_IAMTVTuner);
    TvAudio = query<IAMTVAudio>(Sound, IID_IAMTVAudio);
    if (!TV || !TvAudio)
      return Fail("find the tuner's controls", E_NOINTERFACE);
    if (FAILED(Result = TV->put_InputType(0, TunerInputAntenna)) || FAILED(Result = TV->put_TuningSpace(1)) ||
        FAILED(Result = TV->put_Channel(Channel, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT)))
      return Fail("tune", Result);
    if (FAILED(Result = TvAudio->put_TVAudioMode(TvAudioMode)))
      return Fail("choose the sound mode", Result);
    return S_OK;
  }

  IPin *VideoOut = nullptr;
  IPin *AudioOut = nullptr;
  IAMTVAudio *TvAudio = nullptr;

private:
  template <class I> I *query(IUnknown *Object, const IID &Iid) {
    I *Result = nullptr;
    if (FAILED(Object->QueryInterface(Iid, reinterpret_cast<void **>(&Result))))
      return nullptr;
    Held.push_back(Result);
    return Result;
  }
  IBaseFilter *add(IGraphBuilder *Graph, const GUID &Category, const char *Name) {
    IBaseFilter *Filter = tavisk::tvcard::test::findCardDevice(Category);
    if (!Filter)
      return nullptr;
    Held.push_back(Filter);
    return SUCCEEDED(Graph->AddFilter(Filter, Name)) ? Filter : nullptr;
  }
  IPin *pin(IBaseFilter *Filter, PIN_DIRECTION Direction, int Index) {
    IPin *Found = tavisk::tvcard::test::nthPin(Filter, Direction, Index);
    if (Found)
      Held.push_back(Found);
    return Found;
  }
  IPin *pinOfCategory(IBaseFilter *Filter, PIN_DIRECTION Direction, const GUID &Category) {
    for (int Index = 0;; ++Index) {
      IPin *Pin = pin(Filter, Direction, Index);
      if (!Pin)
        return nullptr;
      IKsPropertySet *Properties = nullptr;
      if (FAILED(Pin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void **>(&Properties))))
        continue;
      GUID Found{};
      DWORD Returned = 0;
      HRESULT Result =
          Properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &Found, sizeof Found, &Returned);
      Properties->Release();
      if (Result == S_OK && Found == Category)
        return Pin;
    }
  }

  // The capture filter's own format with the subtype and picture size of a
  // recording; every other field as the filter gave it.
  HRESULT setVideoFormat() {
    auto *Config = query<IAMStreamConfig>(VideoOut, IID_IAMStreamConfig);
    AM_MEDIA_TYPE *Type = nullptr;
    HRESULT Result = Config ? Config->GetFormat(&Type) : E_NOINTERFACE;
    if (FAILED(Result))
      return Result;
    if (Type->formattype != FORMAT_VideoInfo || Type->cbFormat < sizeof(VIDEOINFOHEADER)) {
      DeleteMediaType(Type);
      return E_FAIL;
    }
    Type->subtype = MEDIASUBTYPE_YUY2;
    auto *Info = reinterpret_cast<VIDEOINFOHEADER *>(Type->pbFormat);
    Info->bmiHeader.biWidth = 720;
    Info->bmiHeader.biHeight = 480;
    Result = Config->SetFormat(Type);
    DeleteMediaType(Type);
    return Result;
  }

  // 48 kHz stereo 16-bit, and blocks of 15,360 bytes (80 ms).
  HRESULT setAudioFormat() {
    auto *Config = query<IAMStreamConfig>(AudioOut, IID_IAMStreamConfig);
    auto *Buffers = query<IAMBufferNegotiation>(AudioOut, IID_IAMBufferNegotiation);
    AM_MEDIA_TYPE *Type = nullptr;
    HRESULT Result = Config && Buffers ? Config->GetFormat(&Type) : E_NOINTERFACE;
    if (FAILED(Result))
      return Result;
    if (Type->formattype != FORMAT_WaveFormatEx || Type->cbFormat < sizeof(WAVEFORMATEX)) {
      DeleteMediaType(Type);
      return E_FAIL;
    }
    auto *Wave = reinterpret_cast<WAVEFORMATEX *>(Type->pbFormat);
    Wave->nSamplesPerSec = 48000;
    Wave->nChannels = 2;
    Wave->wBitsPerSample = 16;
    Result = Config->SetFormat(Type);
    DeleteMediaType(Type);
    if (FAILED(Result))
      return Result;
    ALLOCATOR_PROPERTIES Block = {-1, 48000 * 320 / 1000, -1, -1};
    return Buffers->SuggestAllocatorProperties(&Block);
  }

  std::vector<IUnknown *> Held;
};

} // namespace encmux::test
