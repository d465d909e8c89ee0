#include "platform/dshow/render/audio_renderer.h"

#include "platform/dshow/base/seeking.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace tavisk::dshow::render {

namespace {
constexpr LONG kSilence = -10000;
constexpr LONG kFullSide = 10000;
// The device's buffer is topped up to this much sound ahead of the clock
// (a block goes once its end is this close)...
constexpr REFERENCE_TIME kFill = 100 * 10000;
// ...and the renderer sleeps until the buffer holds only this much: each
// wake-up then writes blocks enough for most of the buffer, two of a frame
// time's length, instead of waking once a block.
constexpr REFERENCE_TIME kLow = 30 * 10000;
// A block that starts further than this from where the last one ended
// begins a new stretch of sound.
constexpr REFERENCE_TIME kGap = 20 * 10000;

// Hundredths of a decibel to a factor in 1/32768ths; silence is exactly 0.
int32_t gainOf(LONG Hundredths) {
  if (Hundredths <= kSilence)
    return 0;
  return int32_t(std::lround(32768.0 * std::pow(10.0, double(Hundredths) / 2000.0)));
}

// Says once in a process's life that sound is not played.
void noteNoDevice(const std::string &Why) {
  static std::atomic<bool> Said{false};
  if (!Said.exchange(true))
    std::fprintf(stderr, "tavisk: no sound output (%s); the audio renderer keeps time without playing\n",
                 Why.c_str());
}
} // namespace

AudioRenderer::AudioRenderer(LPUNKNOWN Outer, HRESULT *Result)
    : CBaseRenderer(CLSID_DSoundRender, "Audio Renderer", Outer, Result), Clock(GetOwner()) {}

AudioRenderer::~AudioRenderer() {
  Stop();
  std::lock_guard<std::mutex> Guard(OutputLock);
  Output.reset();
}

CUnknown *AudioRenderer::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  return new (std::nothrow) AudioRenderer(Outer, Result);
}

STDMETHODIMP AudioRenderer::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (Iid == IID_IBasicAudio)
    return GetInterface(static_cast<IBasicAudio *>(this), Object);
  if (Iid == IID_IReferenceClock)
    return GetInterface(static_cast<IReferenceClock *>(&Clock), Object);
  return CBaseRenderer::NonDelegatingQueryInterface(Iid, Object);
}

const tavisk::com::DispatchTable &AudioRenderer::dispatchTable() const { return NoDispatchMembers(); }

HRESULT AudioRenderer::CheckMediaType(const CMediaType *Type) {
  if (*Type->Type() != MEDIATYPE_Audio || *Type->Subtype() != MEDIASUBTYPE_PCM ||
      *Type->FormatType() != FORMAT_WaveFormatEx || Type->FormatLength() < sizeof(WAVEFORMATEX) - sizeof(WORD))
    return E_FAIL;
  const auto *Wave = reinterpret_cast<const WAVEFORMATEX *>(Type->Format());
  const bool Sane = Wave->wFormatTag == WAVE_FORMAT_PCM && Wave->nChannels >= 1 && Wave->nChannels <= 2 &&
                    (Wave->wBitsPerSample == 8 || Wave->wBitsPerSample == 16) && Wave->nSamplesPerSec > 0 &&
                    Wave->nSamplesPerSec <= 192000 &&
                    Wave->nBlockAlign == Wave->nChannels * Wave->wBitsPerSample / 8;
  return Sane ? S_OK : E_FAIL;
}

HRESULT AudioRenderer::SetMediaType(const CMediaType *Type) {
  const auto *Wave = reinterpret_cast<const WAVEFORMATEX *>(Type->Format());
  Channels = Wave->nChannels;
  Bits = Wave->wBitsPerSample;
  Rate = Wave->nSamplesPerSec;
  return S_OK;
}

HRESULT AudioRenderer::Active() {
  ClockRate = clockRateSetting();
  Interrupt = false;
  Primed = false;
  Anchored = false;
  std::lock_guard<std::mutex> Guard(OutputLock);
  if (Output && Output->rate() != Rate)
    Output.reset();
  if (!Output) {
    std::string Why;
    Output = SoundOutput::open(Rate, Why);
    if (!Output)
      noteNoDevice(Why);
  }
  Playing = Output != nullptr;
  return S_OK;
}

HRESULT AudioRenderer::Inactive() {
  Interrupt = true;
  std::lock_guard<std::mutex> Guard(OutputLock);
  // Closed at each stop: what was buffered is dropped, and a file the
  // device writes is complete.
  Output.reset();
  Playing = false;
  return S_OK;
}

HRESULT AudioRenderer::BeginFlush() {
  Interrupt = true;
  return CBaseRenderer::BeginFlush();
}

HRESULT AudioRenderer::EndFlush() {
  HRESULT Result = CBaseRenderer::EndFlush();
  Primed = false;
  Anchored = false;
  Interrupt = false;
  return Result;
}

HRESULT AudioRenderer::EndOfStream() {
  {
    // The end is reported once the device has played what it holds.
    std::lock_guard<std::mutex> Guard(OutputLock);
    if (Output && Output->paces())
      Output->drain(Interrupt);
  }
  return CBaseRenderer::EndOfStream();
}

REFERENCE_TIME AudioRenderer::RenderAhead(IMediaSample *Sample) {
  // The first block goes at its very time, so the device starts with the
  // clock; the rest go ahead of it.
  REFERENCE_TIME Start = 0, End = 0;
  if (!Primed.load() || !Playing.load() || FAILED(Sample->GetTime(&Start, &End)))
    return 0;
  return std::max<REFERENCE_TIME>(0, kFill - std::max<REFERENCE_TIME>(0, End - Start));
}

CBaseRenderer::ClockWait AudioRenderer::WaitForClock(IMediaSample *Sample, IReferenceClock *Clock,
                                                     REFERENCE_TIME Base, REFERENCE_TIME Due) {
  // Without a device the clock's advises pace the blocks, as every
  // renderer's do.
  if (!Playing.load())
    return CBaseRenderer::WaitForClock(Sample, Clock, Base, Due);
  // With one, the renderer times itself: a single timed wait, woken early
  // only by a change of state, costs one wake-up where an advise costs the
  // clock's thread two more. It sleeps until the device is nearly empty,
  // not merely until the block may go.
  REFERENCE_TIME Now = 0;
  Clock->GetTime(&Now);
  if (Now >= Base + Due)
    return ClockWait::Over;
  REFERENCE_TIME Start = 0, End = 0, Wake = Due;
  if (Primed.load() && SUCCEEDED(Sample->GetTime(&Start, &End)))
    Wake = std::max(Due, Start - kLow);
  // Clock units to the kernel's milliseconds (the clock may run faster
  // than real time in tests), rounded up so the wait never ends early.
  const double Ms = double(Base + Wake - Now) / 10000.0 / ClockRate;
  const DWORD Timeout = DWORD(std::min(std::ceil(Ms), 60000.0));
  return WaitForSingleObject(m_evWake, Timeout) == WAIT_TIMEOUT ? ClockWait::Over : ClockWait::Changed;
}

void AudioRenderer::mix(const BYTE *Data, size_t Bytes) {
  const LONG Side = Balance.load();
  const int32_t Gain = gainOf(Volume.load());
  // The balance turns the other side down.
  const int32_t Left = Side > 0 ? int32_t((int64_t(Gain) * gainOf(-Side)) >> 15) : Gain;
  const int32_t Right = Side < 0 ? int32_t((int64_t(Gain) * gainOf(Side)) >> 15) : Gain;
  const size_t Frame = size_t(Channels) * Bits / 8;
  const size_t Frames = Bytes / Frame;
  Mixed.resize(Frames * 2);
  auto sampleAt = [&](size_t Index) -> int32_t {
    if (Bits == 8)
      return (int32_t(Data[Index]) - 128) * 256;
    int16_t Value;
    std::memcpy(&Value, Data + Index * 2, 2);
    return Value;
  };
  for (size_t F = 0; F < Frames; ++F) {
    const int32_t L = sampleAt(F * Channels), R = Channels == 2 ? sampleAt(F * Channels + 1) : L;
    Mixed[2 * F] = int16_t((L * Left) >> 15);
    Mixed[2 * F + 1] = int16_t((R * Right) >> 15);
  }
}

void AudioRenderer::steerClock(REFERENCE_TIME BlockStart, int64_t FramesBefore) {
  const int64_t Played = Output->played();
  if (!Output->paces() || Played < 0)
    return;
  IReferenceClock *Mine = &Clock;
  REFERENCE_TIME Base = 0;
  {
    std::lock_guard<std::mutex> Guard(m_RendererLock);
    if (m_pClock != Mine || m_State != State_Running)
      return;
    Base = m_tStart;
  }
  const REFERENCE_TIME Expected = AnchorTime + (FramesBefore - AnchorFrame) * UNITS / Rate;
  if (!Anchored || std::llabs(BlockStart - Expected) > kGap) {
    AnchorFrame = FramesBefore;
    AnchorTime = BlockStart;
    Anchored = true;
  }
  Clock.steer(Base + AnchorTime + (Played - AnchorFrame) * UNITS / Rate);
}

HRESULT AudioRenderer::DoRenderSample(IMediaSample *Sample) {
  std::lock_guard<std::mutex> Guard(OutputLock);
  Primed = true;
  if (!Output)
    return S_OK;
  BYTE *Data = nullptr;
  const LONG Length = Sample->GetActualDataLength();
  if (FAILED(Sample->GetPointer(&Data)) || !Data || Length <= 0)
    return S_OK;
  mix(Data, size_t(Length));
  const int64_t Before = Output->written();
  if (!Output->write(Mixed.data(), Mixed.size() / 2, Interrupt)) {
    noteNoDevice("the device failed while playing");
    Output.reset();
    Playing = false;
    return S_OK;
  }
  REFERENCE_TIME Start = 0, End = 0;
  if (SUCCEEDED(Sample->GetTime(&Start, &End)))
    steerClock(Start, Before);
  return S_OK;
}

STDMETHODIMP AudioRenderer::put_Volume(LONG Value) {
  if (Value < kSilence || Value > 0)
    return E_INVALIDARG;
  Volume = Value;
  return S_OK;
}

STDMETHODIMP AudioRenderer::get_Volume(LONG *Value) {
  if (!Value)
    return E_POINTER;
  *Value = Volume.load();
  return S_OK;
}

STDMETHODIMP AudioRenderer::put_Balance(LONG Value) {
  if (Value < -kFullSide || Value > kFullSide)
    return E_INVALIDARG;
  Balance = Value;
  return S_OK;
}

STDMETHODIMP AudioRenderer::get_Balance(LONG *Value) {
  if (!Value)
    return E_POINTER;
  *Value = Balance.load();
  return S_OK;
}

} // namespace tavisk::dshow::render
