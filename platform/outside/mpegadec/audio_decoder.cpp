/*
 * Turns MPEG audio bytes into 16-bit PCM however the input samples cut them. Receive appends a
 * sample's bytes to Pending and calls decodeFrames, which decodes one frame at a time into a
 * buffer from the output pin, delivers it and at the end erases what was used; a partial frame
 * waits for the next Receive. Receive and EndFlush change this stream state under m_csReceive,
 * while the channel selection has its own lock and can change during streaming. resetStream must
 * run before the first frame, since it initialises the core's state; StartStreaming sees to that.
 */
#include "platform/outside/mpegadec/audio_decoder.h"

#include "platform/dshow/mpeg_guids.h"

#include <new>

namespace tavisk::outside::mpegadec {

namespace {

constexpr int kMaxSamplesPerFrame = 1152;
// Room for the largest frame: 1152 samples * 2 channels * 2 bytes = 4608 bytes.
constexpr LONG kFrameBufferBytes = kMaxSamplesPerFrame * 2 * sizeof(int16_t);
// A work word of the core's call, by its convention.
constexpr uint32_t kWorkBits = 6400;

// Null unless the type holds at least a whole WAVEFORMATEX, so callers test the result first. It
// points into the type's own format block and lasts no longer than that.
const WAVEFORMATEX *waveOf(const CMediaType &Type) {
  if (*Type.FormatType() != FORMAT_WaveFormatEx || Type.FormatLength() < sizeof(WAVEFORMATEX))
    return nullptr;
  return reinterpret_cast<const WAVEFORMATEX *>(Type.Format());
}

} // namespace

AudioDecoder::AudioDecoder(LPUNKNOWN Outer, HRESULT *)
    : CTransformFilter("MPEG Audio Decoder", Outer, CLSID_OutsideMpegAudioDecoder) {}

CUnknown *AudioDecoder::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  return new (std::nothrow) AudioDecoder(Outer, Result);
}

STDMETHODIMP AudioDecoder::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (Iid == IID_IAuSel2)
    return GetInterface(static_cast<IAuSel2 *>(this), Object);
  return CTransformFilter::NonDelegatingQueryInterface(Iid, Object);
}

STDMETHODIMP AudioDecoder::GetStatus(int *Value) {
  if (!Value)
    return E_POINTER;
  CAutoLock Guard(&m_StatusLock);
  *Value = Status;
  return S_OK;
}

STDMETHODIMP AudioDecoder::PutStatus(int Value) {
  if (Value != kBothChannels && Value != kLeftOnBoth && Value != kRightOnBoth)
    return E_INVALIDARG;
  // decodeFrames copies the value once per call, so a change takes effect with the next input
  // sample, not in the middle of a run of frames.
  CAutoLock Guard(&m_StatusLock);
  Status = Value;
  return S_OK;
}

HRESULT AudioDecoder::CheckInputType(const CMediaType *In) {
  if (*In->Type() != MEDIATYPE_Audio)
    return VFW_E_TYPE_NOT_ACCEPTED;
  const GUID &Sub = *In->Subtype();
  if (Sub != MEDIASUBTYPE_MPEG1AudioPayload && Sub != MEDIASUBTYPE_MPEG2_AUDIO && Sub != MEDIASUBTYPE_MPEG1Packet)
    return VFW_E_TYPE_NOT_ACCEPTED;
  const WAVEFORMATEX *Wave = waveOf(*In);
  return Wave && Wave->nChannels >= 1 && Wave->nChannels <= 2 && Wave->nSamplesPerSec > 0 ? S_OK
                                                                                           : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AudioDecoder::GetMediaType(int Position, CMediaType *Type) {
  if (!m_pInput->IsConnected())
    return E_UNEXPECTED;
  if (Position < 0)
    return E_INVALIDARG;
  if (Position > 0)
    return VFW_S_NO_MORE_ITEMS;
  const WAVEFORMATEX *In = waveOf(m_pInput->CurrentMediaType());
  if (!In)
    return E_UNEXPECTED;
  *Type = CMediaType(&MEDIATYPE_Audio);
  Type->SetSubtype(&MEDIASUBTYPE_PCM);
  Type->SetFormatType(&FORMAT_WaveFormatEx);
  auto *Wave = reinterpret_cast<WAVEFORMATEX *>(Type->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  if (!Wave)
    return E_OUTOFMEMORY;
  Wave->wFormatTag = WAVE_FORMAT_PCM;
  Wave->nChannels = In->nChannels;
  Wave->nSamplesPerSec = In->nSamplesPerSec;
  Wave->wBitsPerSample = 16;
  Wave->nBlockAlign = WORD(In->nChannels * 2);
  Wave->nAvgBytesPerSec = In->nSamplesPerSec * Wave->nBlockAlign;
  Type->SetSampleSize(Wave->nBlockAlign);
  return S_OK;
}

HRESULT AudioDecoder::CheckTransform(const CMediaType *In, const CMediaType *Out) {
  if (FAILED(CheckInputType(In)) || *Out->Type() != MEDIATYPE_Audio || *Out->Subtype() != MEDIASUBTYPE_PCM)
    return VFW_E_TYPE_NOT_ACCEPTED;
  const WAVEFORMATEX *I = waveOf(*In), *O = waveOf(*Out);
  return O && O->wBitsPerSample == 16 && O->nChannels == I->nChannels && O->nSamplesPerSec == I->nSamplesPerSec
             ? S_OK
             : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AudioDecoder::DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) {
  ALLOCATOR_PROPERTIES Want = *Request, Got{};
  Want.cBuffers = std::max<LONG>(Want.cBuffers, 8);
  Want.cbBuffer = std::max<LONG>(Want.cbBuffer, kFrameBufferBytes);
  Want.cbAlign = std::max<LONG>(Want.cbAlign, 2);
  HRESULT Result = Allocator->SetProperties(&Want, &Got);
  if (FAILED(Result))
    return Result;
  // The allocator may grant less than was asked; a buffer under 4608 bytes could not hold a full
  // stereo frame.
  return Got.cbBuffer >= kFrameBufferBytes ? S_OK : E_FAIL;
}

HRESULT AudioDecoder::StartStreaming() {
  resetStream();
  return S_OK;
}

void AudioDecoder::resetStream() {
  madecInit(&State, &Header);
  Pending.clear();
  StampAt = 0;
  Stamp.reset();
  Next = 0;
  Discontinuity = true;
}

HRESULT AudioDecoder::Receive(IMediaSample *Sample) {
  CAutoLock Guard(&m_csReceive);
  if (!m_pOutput->IsConnected())
    return S_OK;
  // Leftover bytes belong to a frame whose rest will not come; joined to the new data they would
  // make a false one.
  if (Sample->IsDiscontinuity() == S_OK && !Pending.empty())
    resetStream();
  BYTE *Data = nullptr;
  Sample->GetPointer(&Data);
  const LONG Length = Sample->GetActualDataLength();
  if (!Data || Length <= 0)
    return S_OK;
  REFERENCE_TIME Start = 0, Stop = 0;
  if (SUCCEEDED(Sample->GetTime(&Start, &Stop))) {
    Stamp = Start;
    // Taken before the append, so it is the offset of this sample's first byte. With 100 bytes
    // left over, a frame at 0 goes on from Next and the first one at 100 or later takes the stamp.
    StampAt = Pending.size();
  }
  Pending.insert(Pending.end(), Data, Data + Length);
  return decodeFrames();
}

HRESULT AudioDecoder::decodeFrames() {
  int Select;
  {
    CAutoLock Guard(&m_StatusLock);
    Select = Status;
  }
  const WAVEFORMATEX *Out = waveOf(m_pOutput->CurrentMediaType());
  if (!Out)
    return E_UNEXPECTED;
  size_t At = 0;
  HRESULT Result = S_OK;
  while (At + 4 <= Pending.size()) {
    IMediaSample *Sample = nullptr;
    Result = m_pOutput->GetDeliveryBuffer(&Sample, nullptr, nullptr, 0);
    if (FAILED(Result))
      break;
    BYTE *Buffer = nullptr;
    Sample->GetPointer(&Buffer);
    const uint8_t *From = Pending.data() + At;
    // The length goes in as a 32-bit count of bits; the cap of 1 << 24 bytes keeps it at 134217728
    // or less.
    AudioFrameDesc Desc{From, reinterpret_cast<int16_t *>(Buffer), 0, 0, 0, kWorkBits,
                        uint32_t(std::min<size_t>(Pending.size() - At, 1u << 24) * 8)};
    madecDecodeFrame(&Desc, &State, &Header);
    if (Desc.dwResult == MADEC_MORE_DATA || Desc.dwResult == MADEC_NO_SYNC) {
      Sample->Release();
      // Without a sync word the last three bytes stay, since a four-byte header may have begun in
      // them: of 500 bytes, 497 are dropped.
      At = Desc.dwResult == MADEC_MORE_DATA ? size_t(Desc.pInput - Pending.data())
                                            : Pending.size() - std::min<size_t>(3, Pending.size());
      break;
    }
    if (Desc.dwResult != MADEC_OK) {
      // A header that cannot be decoded: look for the next sync word.
      Sample->Release();
      ++At;
      continue;
    }
    const size_t FrameAt = At;
    At = size_t(Desc.pInput - Pending.data());
    const int Channels = Out->nChannels;
    const LONG Samples = LONG(Desc.dwOutBytes / (sizeof(int16_t) * Channels));
    auto *Pcm = reinterpret_cast<int16_t *>(Buffer);
    if (Channels == 2 && Select != kBothChannels) {
      const int Keep = Select == kLeftOnBoth ? 0 : 1;
      // Works in place on interleaved pairs: with Keep 0, Pcm[2 * I] is copied over Pcm[2 * I +
      // 1]. Mono output never gets here.
      for (LONG I = 0; I < Samples; ++I)
        Pcm[2 * I + (1 - Keep)] = Pcm[2 * I + Keep];
    }
    REFERENCE_TIME Begin = Next;
    if (Stamp && FrameAt >= StampAt) {
      Begin = *Stamp;
      Stamp.reset();
    }
    // In 100 ns units: 1152 samples at 48000 Hz last 240000, or 24 ms.
    REFERENCE_TIME End = Begin + REFERENCE_TIME(Samples) * UNITS / REFERENCE_TIME(Out->nSamplesPerSec);
    Next = End;
    Sample->SetTime(&Begin, &End);
    Sample->SetActualDataLength(LONG(Desc.dwOutBytes));
    Sample->SetSyncPoint(TRUE);
    Sample->SetDiscontinuity(Discontinuity);
    Discontinuity = false;
    Result = m_pOutput->Deliver(Sample);
    Sample->Release();
    if (FAILED(Result))
      break;
  }
  // Done after a failed delivery too, so that frame is not decoded again. StampAt moves by the
  // same amount: 700 with At at 500 becomes 200.
  Pending.erase(Pending.begin(), Pending.begin() + std::ptrdiff_t(std::min(At, Pending.size())));
  StampAt = StampAt > At ? StampAt - At : 0;
  return Result;
}

HRESULT AudioDecoder::EndFlush() {
  {
    // Released before the base class is called; by then no old bytes are left to mix with data
    // that follows the flush.
    CAutoLock Guard(&m_csReceive);
    resetStream();
  }
  return CTransformFilter::EndFlush();
}

} // namespace tavisk::outside::mpegadec
