/*
 * Handles everything around the decoding itself: registration, the private interfaces, type
 * negotiation, buffer sizing, and starting and stopping the decoder state. The input's wave format
 * is stored when its type is set, and the offered output type, frame duration and PCM size are all
 * derived from it, so the input has to be settled first. Starts and stops are counted, and Receive
 * refuses samples while the count is zero. Channel mode and time scale have a lock of their own,
 * apart from the streaming state.
 */
#include "filters/madecfilt/madec_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "codec/common/cpu_features.h"

namespace madecfilt {

namespace {
// Registration lists no media types: the filter is created by class only.
char InputName[] = "Input";
char OutputName[] = "Output";
// The name arrays are writable because REGFILTERPINS holds non-const name pointers.
const REGFILTERPINS kPins[] = {
    {InputName, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 0, nullptr},
    {OutputName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 0, nullptr},
};

// Samples per frame by the wave format's head-layer field.
uint32_t samplesPerFrame(const MPEG1WAVEFORMAT &Format) { return Format.fwHeadLayer == ACM_MPEG_LAYER1 ? 384 : 1152; }
}  // namespace

// This merit keeps automatic graph building from picking the filter; the 2 is the number of
// entries in kPins.
const AMOVIESETUP_FILTER g_MadecSetup = {&CLSID_MadecFilter, "Corvane MPEG Audio Decoder Vexa", MERIT_DO_NOT_USE, 2,
                                         kPins};

MpegAudioDecoderFilter::MpegAudioDecoderFilter(LPUNKNOWN Outer)
    : CTransformFilter("Corvane MPEG Audio Decoder Vexa", Outer, CLSID_MadecFilter) {}

MpegAudioDecoderFilter::~MpegAudioDecoderFilter() {
  if (m_Decoder)
    madecFree(m_Decoder.get());
}

CUnknown *MpegAudioDecoderFilter::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  auto *Filter = new (std::nothrow) MpegAudioDecoderFilter(Outer);
  if (!Filter && Result)
    *Result = E_OUTOFMEMORY;
  return Filter;
}

STDMETHODIMP MpegAudioDecoderFilter::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  // Each cast selects the base whose method table the caller expects; the filter's own address
  // would not do for every interface.
  if (Iid == IID_IMadecChannel)
    return GetInterface(static_cast<IMadecChannel *>(this), Object);
  if (Iid == IID_IDecoderTimeScale)
    return GetInterface(static_cast<IDecoderTimeScale *>(this), Object);
  if (Iid == IID_ISpecifyPropertyPages)
    return GetInterface(static_cast<ISpecifyPropertyPages *>(this), Object);
  return CTransformFilter::NonDelegatingQueryInterface(Iid, Object);
}

// --- Private interfaces ---------------------------------------------------------------

STDMETHODIMP MpegAudioDecoderFilter::GetChannelMode(int *Mode) {
  if (!Mode)
    return E_POINTER;
  CAutoLock Guard(&m_csChannel);
  *Mode = m_ChannelMode;
  return S_OK;
}

STDMETHODIMP MpegAudioDecoderFilter::SetChannelMode(int Mode) {
  CAutoLock Guard(&m_csChannel);
  // Any value is stored. applyChannelMode acts only on 1 and 2, and other values leave the PCM as
  // decoded.
  m_ChannelMode = Mode;
  return S_OK;
}

// Needs no lock because the count is atomic; it reads 0 until an output type has been set.
STDMETHODIMP MpegAudioDecoderFilter::GetOutputChannels(int *Count) {
  if (!Count)
    return E_POINTER;
  *Count = m_OutputChannels.load();
  return S_OK;
}

STDMETHODIMP MpegAudioDecoderFilter::SetTimeScale(int On) {
  CAutoLock Guard(&m_csChannel);
  // Takes effect in scaled() only for input connected as MPEG-2 audio and at a positive rate other
  // than 1.0.
  m_TimeScale = On;
  return S_OK;
}

STDMETHODIMP MpegAudioDecoderFilter::GetTimeScale(int *On) {
  if (!On)
    return E_POINTER;
  CAutoLock Guard(&m_csChannel);
  *On = m_TimeScale;
  return S_OK;
}

STDMETHODIMP MpegAudioDecoderFilter::GetPages(CAUUID *Pages) {
  if (!Pages)
    return E_POINTER;
  // Zeroed first so that a failed allocation leaves an empty array. The caller frees the block
  // with CoTaskMemFree, hence CoTaskMemAlloc.
  Pages->cElems = 0;
  Pages->pElems = static_cast<GUID *>(CoTaskMemAlloc(sizeof(GUID)));
  if (!Pages->pElems)
    return E_OUTOFMEMORY;
  Pages->cElems = 1;
  Pages->pElems[0] = CLSID_AudioSelectorPage;
  return S_OK;
}

// --- Negotiation ----------------------------------------------------------------------

static bool isMpegAudioSubtype(const GUID &Subtype) {
  return Subtype == MEDIASUBTYPE_MPEG1Packet || Subtype == MEDIASUBTYPE_MPEG1Payload ||
         Subtype == MEDIASUBTYPE_MPEG2_AUDIO || Subtype == MEDIASUBTYPE_MPEG1AudioPayload;
}

HRESULT MpegAudioDecoderFilter::CheckInputType(const CMediaType *In) {
  // Without MMX on the host every input type is refused, so the input cannot connect.
  if (!(cpu::hostFeatures() & cpu::kMmx))
    return E_INVALIDARG;
  if (*In->Type() == MEDIATYPE_Stream && *In->Subtype() == MEDIASUBTYPE_MPEG1Audio)
    return S_OK;
  if (*In->FormatType() != FORMAT_WaveFormatEx || *In->Type() != MEDIATYPE_Audio || !isMpegAudioSubtype(*In->Subtype()))
    return E_INVALIDARG;
  // The same exact size is what SetMediaType requires before it sets m_HaveFormat, so a packet or
  // payload type accepted here brings a usable format.
  if (In->FormatLength() != sizeof(MPEG1WAVEFORMAT) || !In->Format())
    return E_INVALIDARG;
  MPEG1WAVEFORMAT Format;
  std::memcpy(&Format, In->Format(), sizeof Format);
  if (Format.wfx.wFormatTag != WAVE_FORMAT_MPEG || Format.fwHeadLayer == ACM_MPEG_LAYER3)
    return E_INVALIDARG;
  // A format this filter could not describe its output from.
  if (Format.wfx.nChannels == 0 || Format.wfx.nSamplesPerSec == 0)
    return E_INVALIDARG;
  return S_OK;
}

HRESULT MpegAudioDecoderFilter::CheckTransform(const CMediaType *, const CMediaType *Out) {
  if (*Out->Type() != MEDIATYPE_Audio)
    return S_FALSE;
  // A type with no format block passes; SetMediaType then takes the channel count from the input.
  if (*Out->FormatType() == GUID_NULL)
    return S_OK;
  if (!m_HaveFormat || *Out->FormatType() != FORMAT_WaveFormatEx || !Out->Format() ||
      Out->FormatLength() < sizeof(WAVEFORMATEX))
    return S_FALSE;
  WAVEFORMATEX Wave;
  std::memcpy(&Wave, Out->Format(), sizeof Wave);
  // The filter does not resample, so rate and channel count must equal the input's.
  return Wave.nSamplesPerSec == m_Format.wfx.nSamplesPerSec && Wave.nChannels == m_Format.wfx.nChannels ? S_OK
                                                                                                        : S_FALSE;
}

HRESULT MpegAudioDecoderFilter::GetMediaType(int Position, CMediaType *Type) {
  if (Position < 0)
    return E_INVALIDARG;
  if (Position > 0)
    return VFW_S_NO_MORE_ITEMS;
  // Connected as a bare stream, the input brought no wave format: there is
  // nothing to describe the PCM by.
  if (!m_HaveFormat)
    return E_UNEXPECTED;
  WAVEFORMATEX Wave{};
  Wave.wFormatTag = WAVE_FORMAT_PCM;
  Wave.nChannels = std::min<WORD>(m_Format.wfx.nChannels, 2);
  Wave.nSamplesPerSec = m_Format.wfx.nSamplesPerSec;
  Wave.nBlockAlign = WORD(Wave.nChannels * 2);
  Wave.nAvgBytesPerSec = Wave.nSamplesPerSec * Wave.nBlockAlign;
  Wave.wBitsPerSample = 16;
  Wave.cbSize = 0;
  Type->InitMediaType();
  Type->SetType(&MEDIATYPE_Audio);
  Type->SetSubtype(&MEDIASUBTYPE_PCM);
  Type->SetFormatType(&FORMAT_WaveFormatEx);
  Type->SetTemporalCompression(FALSE);
  if (!Type->SetFormat(reinterpret_cast<const BYTE *>(&Wave), sizeof Wave))
    return E_OUTOFMEMORY;
  // Room for four frames of 16-bit PCM: Layer II stereo gives 4 * 1152 * 2 * 2 = 18432 bytes.
  Type->SetSampleSize(4 * samplesPerFrame(m_Format) * 2 * Wave.nChannels);
  return S_OK;
}

HRESULT MpegAudioDecoderFilter::SetMediaType(PIN_DIRECTION Direction, const CMediaType *Type) {
  if (Direction == PINDIR_INPUT) {
    // Every subtype but MPEG1Packet counts as bare frames, for which takeFrameBytes skips the PES
    // header walk.
    m_Payload = *Type->Subtype() != MEDIASUBTYPE_MPEG1Packet;
    m_Mpeg2 = *Type->Subtype() == MEDIASUBTYPE_MPEG2_AUDIO;
    // A new connection without a wave format clears the flag but leaves m_Format as it was, so
    // test the flag before reading m_Format.
    m_HaveFormat = Type->FormatLength() == sizeof(MPEG1WAVEFORMAT) && Type->Format();
    if (m_HaveFormat)
      std::memcpy(&m_Format, Type->Format(), sizeof m_Format);
    return S_OK;
  }
  // Fallback when the output type carries no wave format: the input's count capped at 2, or 2 if
  // the input brought none.
  int Channels = m_HaveFormat ? std::min<int>(m_Format.wfx.nChannels, 2) : 2;
  if (*Type->FormatType() == FORMAT_WaveFormatEx && Type->Format() && Type->FormatLength() >= sizeof(WAVEFORMATEX)) {
    WAVEFORMATEX Wave;
    std::memcpy(&Wave, Type->Format(), sizeof Wave);
    Channels = Wave.nChannels;
  }
  m_OutputChannels = Channels;
  if (m_HaveFormat) {
    const uint32_t Samples = samplesPerFrame(m_Format);
    // In 100 ns units: 1152 samples at 44100 Hz give 261224, about 26.1 ms. decodeHeldFrames
    // delivers a frame only when this is positive.
    m_FrameDuration = REFERENCE_TIME(std::llround(double(Samples) * 10000000.0 / m_Format.wfx.nSamplesPerSec));
    m_PcmBytesPerFrame = Samples * 2 * uint32_t(Channels);
  }
  return S_OK;
}

HRESULT MpegAudioDecoderFilter::DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) {
  ALLOCATOR_PROPERTIES Want = *Request, Got{};
  Want.cBuffers = kOutputBuffers;
  // The decoder core is handed kFramePcmRoom bytes for every frame.
  Want.cbBuffer = std::max<LONG>(LONG(m_pOutput->CurrentMediaType().GetSampleSize()), kFramePcmRoom);
  Want.cbAlign = std::max<LONG>(Want.cbAlign, 1);
  if (FAILED(Allocator->SetProperties(&Want, &Got)))
    return E_INVALIDARG;
  // SetProperties can succeed and still grant less than was asked, so the granted values are
  // compared as well.
  return Got.cBuffers >= Want.cBuffers && Got.cbBuffer >= Want.cbBuffer ? S_OK : E_INVALIDARG;
}

HRESULT MpegAudioDecoderFilter::StartStreaming() {
  // The state is allocated once and reused by later starts; madecInit prepares it anew each time.
  if (!m_Decoder) {
    m_Decoder.reset(new (std::nothrow) AudioDecoderState);
    if (!m_Decoder)
      return E_OUTOFMEMORY;
  }
  madecInit(m_Decoder.get(), &m_Header);
  ++m_StartCount;
  emptyWorkBuffer();
  // Makes takeTimestamps drop samples until one is a sync point, so output times begin from a
  // known position.
  m_Resync = true;
  return S_OK;
}

HRESULT MpegAudioDecoderFilter::StopStreaming() {
  // A stop without a matching start does nothing and still succeeds. The state's memory stays
  // allocated for the next start.
  if (m_StartCount > 0) {
    madecFree(m_Decoder.get());
    --m_StartCount;
  }
  return S_OK;
}

HRESULT MpegAudioDecoderFilter::EndOfStream() {
  // Bytes still held are discarded, not decoded, before the end of stream goes downstream.
  emptyWorkBuffer();
  return CTransformFilter::EndOfStream();
}

HRESULT MpegAudioDecoderFilter::EndFlush() {
  {
    // The streaming thread has left Receive once the flush began downstream;
    // the receive lock makes sure of it before the buffer is emptied.
    CAutoLock Guard(&m_csReceive);
    emptyWorkBuffer();
  }
  // The receive lock is released by now, so it is not held while the base class passes the flush
  // end on.
  return CTransformFilter::EndFlush();
}

}  // namespace madecfilt
