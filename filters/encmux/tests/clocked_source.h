// Capture sources for recordings without the TV card: one YUY2 720x480
// picture or one 100 ms block of 48 kHz stereo PCM each time the graph's
// clock reaches it, timestamped in stream time, as a live capture pin sends.
#pragma once

#include "platform/dshow/base/base.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace encmux::test {

constexpr REFERENCE_TIME FrameTime = 333667;
constexpr LONG Width = 720, Height = 480;
constexpr DWORD Rate = 48000;
constexpr DWORD BlockSamples = 4800; // 100 ms of sound a sample
constexpr REFERENCE_TIME BlockTime = 1000000;

// A capture pin that sends its samples when the graph's clock reaches them.
// A device whose clock runs off the graph's has a period a little off its
// nominal one; a device that loses samples skips every SkipEvery-th (their
// time passes, nothing is sent).
class ClockedPin : public CSourceStream {
public:
  ClockedPin(CSource *Filter, HANDLE Running, const CMediaType &Type, REFERENCE_TIME Period, LONG Bytes,
             LONG Buffers, int SkipEvery = 0)
      : CSourceStream("Clocked pin", nullptr, Filter, "Capture"), Running(Running), Type(Type), Period(Period),
        Bytes(Bytes), Buffers(Buffers), SkipEvery(SkipEvery) {}
  HRESULT GetMediaType(CMediaType *Out) override {
    *Out = Type;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) override {
    ALLOCATOR_PROPERTIES Want = *Request, Got{};
    Want.cBuffers = std::max<LONG>(Want.cBuffers, Buffers);
    Want.cbBuffer = std::max<LONG>(Want.cbBuffer, Bytes);
    Want.cbAlign = 1;
    return Allocator->SetProperties(&Want, &Got);
  }
  HRESULT FillBuffer(IMediaSample *Sample) override {
    WaitForSingleObject(Running, INFINITE);
    if (SkipEvery && Count % SkipEvery == SkipEvery - 1)
      ++Count;
    REFERENCE_TIME Start = Count * Period;
    for (;;) {
      if (StopRequested())
        return S_FALSE;
      CRefTime Now;
      if (m_pFilter->StreamTime(Now) == S_OK && Now >= Start)
        break;
      Sleep(2);
    }
    BYTE *Data = nullptr;
    Sample->GetPointer(&Data);
    fill(Data, Count);
    Sample->SetActualDataLength(Bytes);
    REFERENCE_TIME End = Start + Period;
    Sample->SetTime(&Start, &End);
    ++Count;
    return S_OK;
  }
  virtual void fill(BYTE *Data, int64_t N) = 0;

private:
  HANDLE Running;
  CMediaType Type;
  REFERENCE_TIME Period;
  LONG Bytes;
  LONG Buffers;
  int SkipEvery;
  int64_t Count = 0;
};

// Picture N: bands that move down a line each picture.
inline void fillPicture(BYTE *Data, int64_t N) {
  for (LONG Y = 0; Y < Height; ++Y)
    std::memset(Data + size_t(Y) * Width * 2, 16 + int((Y + N) * 3 % 220), size_t(Width) * 2);
}

// A block of a 1 kHz tone in both channels.
inline void fillSound(BYTE *Data) {
  auto *Pcm = reinterpret_cast<int16_t *>(Data);
  for (DWORD I = 0; I < BlockSamples; ++I) {
    int16_t V = int16_t(std::lround(8000 * std::sin(2 * M_PI * double(I % 48) / 48)));
    Pcm[2 * I] = Pcm[2 * I + 1] = V;
  }
}

class VideoPin final : public ClockedPin {
public:
  using ClockedPin::ClockedPin;
  void fill(BYTE *Data, int64_t N) override { fillPicture(Data, N); }
};

class AudioPin final : public ClockedPin {
public:
  using ClockedPin::ClockedPin;
  void fill(BYTE *Data, int64_t) override { fillSound(Data); }
};

class ClockedSource final : public CSource {
public:
  // Ppm: how much faster than the graph's clock the device runs.
  explicit ClockedSource(bool Video, int Ppm = 0, int SkipEvery = 0)
      : CSource("Clocked source", nullptr, GUID_NULL) {
    Running = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (Video)
      new VideoPin(this, Running, videoType(), FrameTime * 1000000 / (1000000 + Ppm), Width * Height * 2, 4,
                   SkipEvery);
    else
      new AudioPin(this, Running, audioType(), BlockTime * 1000000 / (1000000 + Ppm), BlockSamples * 4, 4,
                   SkipEvery);
  }
  ~ClockedSource() override { CloseHandle(Running); }
  STDMETHODIMP Run(REFERENCE_TIME Start) override {
    HRESULT Result = CSource::Run(Start);
    SetEvent(Running);
    return Result;
  }
  STDMETHODIMP Stop() override {
    SetEvent(Running); // a waiting pin sees the stop
    HRESULT Result = CSource::Stop();
    ResetEvent(Running);
    return Result;
  }
  static CMediaType videoType() {
    CMediaType Type(&MEDIATYPE_Video);
    Type.SetSubtype(&MEDIASUBTYPE_YUY2);
    Type.SetFormatType(&FORMAT_VideoInfo);
    auto *Info = reinterpret_cast<VIDEOINFOHEADER *>(Type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    Info->AvgTimePerFrame = FrameTime;
    Info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Info->bmiHeader.biWidth = Width;
    Info->bmiHeader.biHeight = Height;
    Info->bmiHeader.biBitCount = 16;
    Info->bmiHeader.biCompression = 0x32595559;
    Info->bmiHeader.biSizeImage = Width * Height * 2;
    Type.SetSampleSize(Width * Height * 2);
    return Type;
  }
  static CMediaType audioType() {
    CMediaType Type(&MEDIATYPE_Audio);
    Type.SetSubtype(&MEDIASUBTYPE_PCM);
    Type.SetFormatType(&FORMAT_WaveFormatEx);
    auto *Wave = reinterpret_cast<WAVEFORMATEX *>(Type.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    *Wave = {WAVE_FORMAT_PCM, 2, Rate, Rate * 4, 4, 16, 0};
    Type.SetSampleSize(4);
    return Type;
  }

private:
  HANDLE Running;
};

} // namespace encmux::test
