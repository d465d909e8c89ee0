/*
 * Takes samples from the capture filters and queues them with a reference of their own, so Receive
 * returns without encoding anything. Agreeing on a media type also writes the picture size or
 * sound format into the filter's shared encode parameters. A run begins with startRun on each pin
 * and ends in a chain: the audio pin takes one more block and passes the stop on to the video pin,
 * which takes one more picture and asks the worker to stop. ReceiveLock guards each pin's run
 * state, and the atomic Stop lets one pin change the other without its lock.
 */
#include "filters/encmux/input_pins.h"

#include "filters/encmux/encmux_filter.h"

#include <cstddef>

namespace encmux {

// Compares the picture's end time with the end expected after Received + 1 frames, in 100 ns
// units, then takes off the repeats already made. With rate code 3, Received 5 and an end 3200000
// after Base, Late is 3200000 - 2400000 = 800000, or 80 ms, which is 2 frames. Once NetRepeats is
// 2, the next picture on the same delay gives 0.
int64_t VideoLateness::framesLate(REFERENCE_TIME Stop, uint32_t FrameRateCode) const {
  double Duration = FrameRateCode == 3 ? 400000.0 : 333666.6666666667;
  double FramesPerMs = FrameRateCode == 3 ? 0.025 : 0.02997002997002997;
  double Late = double(Stop - Base) - double(Received + 1) * Duration;
  int64_t Ms = int64_t(Late) / 10000;
  // The cast cuts toward zero, so less than a whole frame either way counts as on time: 39 ms at
  // rate code 3 is 0.975 and gives 0.
  return int64_t(double(Ms) * FramesPerMs - double(NetRepeats));
}

const BITMAPINFOHEADER *bitmapHeaderOf(const AM_MEDIA_TYPE &Type) {
  size_t At;
  if (Type.formattype == FORMAT_VideoInfo || Type.formattype == FORMAT_MPEGVideo)
    At = offsetof(VIDEOINFOHEADER, bmiHeader);
  else if (Type.formattype == FORMAT_VideoInfo2 || Type.formattype == FORMAT_MPEG2Video)
    At = offsetof(VIDEOINFOHEADER2, bmiHeader);
  else
    return nullptr;
  // The header starts 48 bytes into VIDEOINFOHEADER and 72 into VIDEOINFOHEADER2, so a block needs
  // at least 88 or 112 bytes.
  if (!Type.pbFormat || Type.cbFormat < At + sizeof(BITMAPINFOHEADER))
    return nullptr;
  return reinterpret_cast<const BITMAPINFOHEADER *>(Type.pbFormat + At);
}

EncmuxInputPin::EncmuxInputPin(LPCSTR ObjectName, EncmuxFilter *Filter, HRESULT *Result, LPCOLESTR Name)
    : CBaseInputPin(ObjectName, Filter, Filter->Lock(), Result, Name), Owner(Filter) {}

STDMETHODIMP EncmuxInputPin::NotifyAllocator(IMemAllocator *Allocator, BOOL ReadOnly) {
  HRESULT Result = CBaseInputPin::NotifyAllocator(Allocator, ReadOnly);
  if (FAILED(Result))
    return Result;
  // Each queued sample keeps its buffer away from the allocator, so the pool has to be about as
  // deep as the queue may grow. The answer of SetProperties does not matter here: an allocator
  // that insists on its own count still connects.
  ALLOCATOR_PROPERTIES Wanted{}, Actual{};
  if (SUCCEEDED(Allocator->GetProperties(&Wanted))) {
    Wanted.cBuffers = LONG(DWORD(MaxBuffers));
    Allocator->SetProperties(&Wanted, &Actual);
  }
  return S_OK;
}

STDMETHODIMP EncmuxInputPin::BeginFlush() {
  Queue.clear();
  Owner->outputPin().DeliverBeginFlush();
  return CBaseInputPin::BeginFlush();
}

STDMETHODIMP EncmuxInputPin::EndFlush() {
  Owner->outputPin().DeliverEndFlush();
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP EncmuxInputPin::EndOfStream() {
  Owner->outputPin().DeliverEndOfStream();
  return CBaseInputPin::EndOfStream();
}

STDMETHODIMP EncmuxInputPin::NewSegment(REFERENCE_TIME Start, REFERENCE_TIME StopTime, double Rate) {
  Owner->outputPin().DeliverNewSegment(Start, StopTime, Rate);
  return CBaseInputPin::NewSegment(Start, StopTime, Rate);
}

// ---- Video ---------------------------------------------------------------------

VideoInputPin::VideoInputPin(EncmuxFilter *Filter, HRESULT *Result)
    : EncmuxInputPin("VideoInputPin", Filter, Result, "Video Input") {}

// Types are refused once the output is connected, because SetMediaType would change the shared
// parameters under it.
HRESULT VideoInputPin::CheckMediaType(const CMediaType *Type) {
  if (Owner->outputConnected() || *Type->Type() != MEDIATYPE_Video)
    return E_FAIL;
  if (*Type->Subtype() != MEDIASUBTYPE_RGB24 && *Type->Subtype() != MEDIASUBTYPE_YUY2)
    return E_FAIL;
  return bitmapHeaderOf(*Type) ? S_OK : E_FAIL;
}

HRESULT VideoInputPin::SetMediaType(const CMediaType *Type) {
  HRESULT Result = CBaseInputPin::SetMediaType(Type);
  const BITMAPINFOHEADER *Header = bitmapHeaderOf(*Type);
  if (FAILED(Result) || !Header)
    return FAILED(Result) ? Result : E_FAIL;
  PsmuxVideoParam &V = *Owner->params().ppVideoParam[0];
  V.dwInputFormat = *Type->Subtype() == MEDIASUBTYPE_YUY2 ? PSMUX_INPUT_YUY2 : PSMUX_INPUT_RGB24_BOTTOM_UP;
  V.dwWidth = DWORD(Header->biWidth);
  // A negative biHeight marks a top-down bitmap; the parameters take only the size, so -480
  // becomes 480.
  V.dwHeight = DWORD(Header->biHeight < 0 ? -Header->biHeight : Header->biHeight);
  return S_OK;
}

// These offers carry no format block and would not pass CheckMediaType as they stand; they only
// name the pixel formats, and the source has to supply the sizes.
HRESULT VideoInputPin::GetMediaType(int Position, CMediaType *Type) {
  if (Position < 0)
    return E_INVALIDARG;
  if (Position > 1)
    return VFW_S_NO_MORE_ITEMS;
  Type->InitMediaType();
  Type->SetType(&MEDIATYPE_Video);
  Type->SetSubtype(Position == 0 ? &MEDIASUBTYPE_RGB24 : &MEDIASUBTYPE_YUY2);
  return S_OK;
}

// Does nothing unless the pin is stopped, so a second start cannot reset the timing of a run in
// progress. Stop changes last, when the limit and the timing are ready.
void VideoInputPin::startRun(DWORD Giveup) {
  CAutoLock Hold(&ReceiveLock);
  if (Stop != PIN_STOPPED)
    return;
  GiveupBuffers = Giveup;
  Timing.reset();
  Stop = PIN_RUNNING;
}

STDMETHODIMP VideoInputPin::Receive(IMediaSample *Sample) {
  CAutoLock Hold(&ReceiveLock);
  if (Stop == PIN_STOPPED)
    return S_OK;
  // The base class answers S_FALSE during a flush, which FAILED would let through, hence the
  // comparison with S_OK.
  HRESULT Checked = CBaseInputPin::Receive(Sample);
  if (Checked != S_OK)
    return Checked;
  REFERENCE_TIME Start = 0, End = 0;
  if (HRESULT Timed = Sample->GetTime(&Start, &End); FAILED(Timed))
    return Timed;
  // The first picture after a start may be a stale one; the next sets the
  // time base.
  if (!Timing.SkippedFirst) {
    Timing.SkippedFirst = true;
    return S_OK;
  }
  // The picture that sets the base is also queued: if it lasts one frame, its lateness is 0.
  if (!Timing.HaveBase) {
    Timing.HaveBase = true;
    Timing.Base = Start;
  }
  const uint32_t RateCode = Owner->params().ppVideoParam[0]->dwFrameRateCode;
  int64_t Late = Timing.framesLate(End, RateCode);
  bool Dropped = false;
  if (Late > 0) {
    // Pictures were lost: the last queued one stands in for them.
    if (Queue.addToLastWord(uint32_t(Late)))
      Timing.NetRepeats += int32_t(Late);
  } else if (Late < 0) {
    // A dropped picture still counts in Received, so NetRepeats goes down to keep their sum equal
    // to the frames queued, repeats included. At rate code 3, an end 40 ms early gives -1 and one
    // drop, after which the same lead gives 0.
    --Timing.NetRepeats;
    Dropped = true;
  }
  // With a maximum of 70 and a giveup of 60 the limit is 65, so a picture that finds 66 queued is
  // dropped. The lowered NetRepeats makes later pictures look one frame late, so a repeat fills
  // the gap.
  if (!Dropped && queueOverLimit()) {
    --Timing.NetRepeats;
    Dropped = true;
  }
  if (!Dropped) {
    BYTE *Data = nullptr;
    Sample->GetPointer(&Data);
    // The caller may release the sample once Receive returns; this reference keeps it and the
    // memory behind Data alive in the queue.
    Sample->AddRef();
    Queue.push({Sample, Data, Sample->GetActualDataLength(), Start, End, 0});
  }
  // Comes after the push, so the run's last picture is in the queue before the worker hears of the
  // stop. A dropped picture ends the run as well.
  if (Stop == PIN_STOP_AFTER_NEXT) {
    Stop = PIN_STOPPED;
    Owner->worker().request(WorkerRequest::Stop);
  }
  ++Timing.Received;
  return S_OK;
}

// ---- Audio ---------------------------------------------------------------------

AudioInputPin::AudioInputPin(EncmuxFilter *Filter, HRESULT *Result)
    : EncmuxInputPin("AudioInputPin", Filter, Result, "Audio Input") {}

AudioInputPin::~AudioInputPin() { releaseTvAudio(); }

// 16-bit PCM in one or two channels is all psmux codes.
static const WAVEFORMATEX *pcmFormatOf(const AM_MEDIA_TYPE &Type) {
  if (Type.formattype != FORMAT_WaveFormatEx || !Type.pbFormat || Type.cbFormat < sizeof(WAVEFORMATEX))
    return nullptr;
  const auto *Wave = reinterpret_cast<const WAVEFORMATEX *>(Type.pbFormat);
  if (Wave->wFormatTag != WAVE_FORMAT_PCM || Wave->wBitsPerSample != 16 || Wave->nChannels < 1 ||
      Wave->nChannels > 2 || Wave->nSamplesPerSec == 0)
    return nullptr;
  return Wave;
}

HRESULT AudioInputPin::CheckMediaType(const CMediaType *Type) {
  if (Owner->outputConnected() || *Type->Type() != MEDIATYPE_Audio)
    return E_FAIL;
  return pcmFormatOf(*Type) ? S_OK : E_FAIL;
}

HRESULT AudioInputPin::SetMediaType(const CMediaType *Type) {
  HRESULT Result = CBaseInputPin::SetMediaType(Type);
  const WAVEFORMATEX *Wave = pcmFormatOf(*Type);
  if (FAILED(Result) || !Wave)
    return FAILED(Result) ? Result : E_FAIL;
  PsmuxAudioParam &A = *Owner->params().ppAudioParam[0];
  A.dwInputRate = Wave->nSamplesPerSec;
  A.dwChannels = Wave->nChannels;
  A.dwBitsPerSample = Wave->wBitsPerSample;
  return S_OK;
}

HRESULT AudioInputPin::GetMediaType(int Position, CMediaType *Type) {
  if (Position < 0)
    return E_INVALIDARG;
  if (Position > 0)
    return VFW_S_NO_MORE_ITEMS;
  Type->InitMediaType();
  Type->SetType(&MEDIATYPE_Audio);
  Type->SetFormatType(&FORMAT_WaveFormatEx);
  return S_OK;
}

// Takes its own reference before releasing the old one, so passing the same object again cannot
// destroy it in between. Null is allowed.
void AudioInputPin::startRun(DWORD Giveup, IAMTVAudio *NewTvAudio) {
  CAutoLock Hold(&ReceiveLock);
  if (Stop != PIN_STOPPED)
    return;
  GiveupBuffers = Giveup;
  if (NewTvAudio)
    NewTvAudio->AddRef();
  releaseTvAudio();
  TvAudio = NewTvAudio;
  Stop = PIN_RUNNING;
}

void AudioInputPin::releaseTvAudio() {
  if (TvAudio)
    TvAudio->Release();
  TvAudio = nullptr;
}

STDMETHODIMP AudioInputPin::Receive(IMediaSample *Sample) {
  CAutoLock Hold(&ReceiveLock);
  if (Stop == PIN_STOPPED)
    return S_OK;
  HRESULT Checked = CBaseInputPin::Receive(Sample);
  if (Checked != S_OK)
    return Checked;
  // The mode the tuner hears now travels with the block, so that the
  // thumbnail made with it can tell mono, stereo and second language apart.
  uint32_t Mode = 1;
  // Without a TV audio object the block keeps mode 1, which is mono in IAMTVAudio. If the query
  // fails, the block is not queued and the error goes back to the capture filter.
  if (TvAudio) {
    long Current = 0;
    HRESULT Asked = TvAudio->get_TVAudioMode(&Current);
    if (FAILED(Asked))
      return Asked;
    Mode = uint32_t(Current);
  }
  if (queueOverLimit()) {
    Owner->worker().request(WorkerRequest::Overflow);
    return S_OK;
  }
  // An early warning, and the block is still queued. With a maximum of 110 and a giveup of 100,
  // 101 to 105 waiting blocks ask for Lagging, and 106 is past the limit of 105 and asks for
  // Overflow above.
  if (Queue.size() > GiveupBuffers)
    Owner->worker().request(WorkerRequest::Lagging);
  REFERENCE_TIME Start = 0, End = 0;
  Sample->GetTime(&Start, &End);
  BYTE *Data = nullptr;
  Sample->GetPointer(&Data);
  Sample->AddRef();
  Queue.push({Sample, Data, Sample->GetActualDataLength(), Start, End, Mode});
  if (Stop == PIN_STOP_AFTER_NEXT) {
    Stop = PIN_STOPPED;
    VideoInputPin &Video = Owner->videoPin();
    // Only a running video pin is told to take one more picture; in any other state it is simply
    // stopped. The compare and exchange does this in one step, since the video pin's ReceiveLock
    // is not held here.
    int Expected = PIN_RUNNING;
    if (!Video.Stop.compare_exchange_strong(Expected, PIN_STOP_AFTER_NEXT))
      Video.Stop = PIN_STOPPED;
    releaseTvAudio();
  }
  return S_OK;
}

} // namespace encmux
