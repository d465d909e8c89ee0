// MpegAudioDecoderFilter on the streaming thread. Each input sample's frame
// bytes are gathered in the work buffer; every whole frame found there is
// decoded into its own output sample, stamped from the input's times.
//
// Receive runs under the receive lock that the input pin takes, not under
// the filter lock: a Stop holds the filter lock while it waits for the
// receive lock, so a Receive that wanted the filter lock would never finish.
#include "filters/madecfilt/madec_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "filters/madecfilt/stream_parse.h"

namespace madecfilt {

void MpegAudioDecoderFilter::emptyWorkBuffer() {
  m_WorkStart = m_WorkEnd = 0;
  m_Estimate = kUnknownFrameEstimate;
}

void MpegAudioDecoderFilter::abortStream() { NotifyEvent(EC_ERRORABORT, E_INVALIDARG, 0); }

HRESULT MpegAudioDecoderFilter::Receive(IMediaSample *Sample) {
  if (m_StartCount <= 0 || !m_Decoder)
    return E_UNEXPECTED;
  if (!m_pOutput->IsConnected())
    return S_OK;
  if (Sample->IsDiscontinuity() == S_OK) {
    emptyWorkBuffer();
    m_Resync = true;
    m_HeaderCheck = true;
  }
  const BYTE *Data = nullptr;
  size_t Size = 0;
  if (takeFrameBytes(Sample, Data, Size) != S_OK) {
    abortStream();  // the packet is dropped; the graph decides what to do
    return S_OK;
  }
  if (!takeTimestamps(Sample, Data, Size))
    return S_OK;

  size_t Used = 0;
  for (;;) {
    // The unread bytes to the front, then as many new ones as fit.
    const size_t Held = m_WorkEnd - m_WorkStart;
    std::memmove(m_Work, m_Work + m_WorkStart, Held);
    m_WorkStart = 0;
    m_WorkEnd = Held;
    const size_t Take = std::min(Size - Used, kWorkBytes - m_WorkEnd);
    std::memcpy(m_Work + m_WorkEnd, Data + Used, Take);
    m_WorkEnd += Take;
    Used += Take;
    if (m_WorkEnd < m_Estimate && Used == Size)
      break;
    m_Offset = 0;
    bool Aborted = false;
    const HRESULT Result = decodeHeldFrames(Aborted);
    if (Aborted)
      return S_OK;
    if (FAILED(Result))
      return Result;
    m_Base += m_Offset;
    if (Used == Size)
      break;
  }
  return S_OK;
}

HRESULT MpegAudioDecoderFilter::takeFrameBytes(IMediaSample *Sample, const BYTE *&Data, size_t &Size) {
  BYTE *Buffer = nullptr;
  if (FAILED(Sample->GetPointer(&Buffer)) || !Buffer)
    return E_POINTER;
  const LONG Actual = std::clamp<LONG>(Sample->GetActualDataLength(), 0, Sample->GetSize());
  if (m_Payload) {
    Data = Buffer;
    Size = size_t(Actual);
    return S_OK;
  }
  const PesPayload Pes = walkPesHeader(Buffer, size_t(Actual));
  if (!Pes.Valid)
    return E_INVALIDARG;
  Data = Buffer + Pes.Offset;
  Size = Pes.Length;
  return S_OK;
}

// False when the sample is to be dropped: after a discontinuity or at start,
// decoding waits for a sample that says where in time it is.
bool MpegAudioDecoderFilter::takeTimestamps(IMediaSample *Sample, const BYTE *Data, size_t Size) {
  if (Sample->IsSyncPoint() != S_OK)
    return !m_Resync;
  REFERENCE_TIME Start = 0, Stop = 0;
  if (FAILED(Sample->GetTime(&Start, &Stop)))
    Start = 0;
  if (m_Estimate != kUnknownFrameEstimate || m_Resync) {
    m_Base = Start;
    m_Offset = 0;
  }
  m_Resync = false;
  // A frame begun in earlier bytes comes out before this sample's time.
  bool Check = m_HeaderCheck;
  const bool HoldsFrame = findFrameStart(m_Work, m_WorkStart, m_WorkEnd, Check).Found;
  const bool SyncAcross =
      m_WorkEnd > m_WorkStart && m_Work[m_WorkEnd - 1] == 0xFF && Size > 0 && Data[0] >= 0xF0;
  if (HoldsFrame || SyncAcross)
    m_Base = std::min(m_Base, Start - m_FrameDuration);
  return true;
}

HRESULT MpegAudioDecoderFilter::decodeHeldFrames(bool &Aborted) {
  for (;;) {
    const FrameSearch Found = findFrameStart(m_Work, m_WorkStart, m_WorkEnd, m_HeaderCheck);
    if (!Found.Found) {
      m_WorkStart = Found.Keep;  // bytes before any sync word are no use
      return S_OK;
    }
    m_WorkStart = Found.At;
    const size_t Beyond = m_WorkEnd - Found.At;
    const uint32_t Padding = Found.At + 2 < m_WorkEnd ? paddingOf(m_Work[Found.At + 1], m_Work[Found.At + 2]) : 0;
    // Only a frame followed by the next one's start is taken: a frame's end
    // is known for sure once the next header is in.
    if (Beyond <= size_t(m_Estimate) + Padding)
      return S_OK;

    IMediaSample *Out = nullptr;
    HRESULT Result = m_pOutput->GetDeliveryBuffer(&Out, nullptr, nullptr, 0);
    if (FAILED(Result))
      return Result;
    BYTE *Pcm = nullptr;
    Out->GetPointer(&Pcm);
    if (!Pcm || Out->GetSize() < kFramePcmRoom) {
      Out->Release();
      return VFW_E_BUFFER_OVERFLOW;
    }
    AudioFrameDesc Desc{};
    Desc.pInput = m_Work + Found.At;
    Desc.pOutput = reinterpret_cast<int16_t *>(Pcm);
    Desc.dwBitsConsumed = kFramePcmRoom;
    Desc.dwInputBits = uint32_t(Beyond * 8);
    madecDecodeFrame(&Desc, m_Decoder.get(), &m_Header);
    const size_t Length = size_t(Desc.pInput - (m_Work + Found.At));
    if (Desc.dwResult != MADEC_OK || Length == 0 || Length > Beyond) {
      Out->Release();
      emptyWorkBuffer();
      abortStream();
      Aborted = true;
      return S_OK;
    }
    if (m_Estimate == kUnknownFrameEstimate)
      m_Estimate = uint32_t(Length + 1);
    m_WorkStart = Found.At + Length;
    Result = m_FrameDuration > 0 ? deliverFrame(Out, Desc) : S_OK;
    Out->Release();
    if (FAILED(Result))
      return Result;
  }
}

HRESULT MpegAudioDecoderFilter::deliverFrame(IMediaSample *Out, const AudioFrameDesc &Desc) {
  Out->SetSyncPoint(TRUE);
  Out->SetActualDataLength(LONG(Desc.dwOutBytes));
  REFERENCE_TIME Start = m_Base + m_Offset, Stop = Start + m_FrameDuration;
  m_Offset += m_FrameDuration;
  Start = scaled(Start);
  Stop = scaled(Stop);
  Out->SetTime(&Start, &Stop);
  BYTE *Pcm = nullptr;
  Out->GetPointer(&Pcm);
  applyChannelMode(Pcm, Desc.dwOutBytes);
  return m_pOutput->Deliver(Out);
}

REFERENCE_TIME MpegAudioDecoderFilter::scaled(REFERENCE_TIME Time) {
  int On;
  {
    CAutoLock Guard(&m_csChannel);
    On = m_TimeScale;
  }
  const double Rate = m_pInput->CurrentRate();
  if (!On || !m_Mpeg2 || Rate <= 0 || Rate == 1.0)
    return Time;
  return REFERENCE_TIME(std::llround(double(Time) * (1.0 / Rate)));
}

void MpegAudioDecoderFilter::applyChannelMode(BYTE *Pcm, size_t Bytes) {
  int Mode;
  {
    CAutoLock Guard(&m_csChannel);
    Mode = m_ChannelMode;
  }
  // Only interleaved stereo has a side to copy.
  if ((Mode != 1 && Mode != 2) || m_Decoder->nChannels != 2)
    return;
  const size_t From = Mode == 1 ? 0 : 2, To = Mode == 1 ? 2 : 0;
  for (size_t I = 0; I + 4 <= Bytes; I += 4)
    std::memcpy(Pcm + I + To, Pcm + I + From, 2);
}

}  // namespace madecfilt
