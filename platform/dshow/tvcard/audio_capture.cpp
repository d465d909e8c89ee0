// The audio capture filter: the sound card's recording input, one capture
// output of 16-bit PCM (IAMStreamConfig, IAMBufferNegotiation). It records
// the source the recording selector picks; "Line In" is wired to the card's
// audio decoder output.
#include "platform/dshow/tvcard/devices.h"

#include "platform/dshow/tvcard/live.h"
#include "platform/dshow/tvcard/recording_source.h"
#include "platform/dshow/tvcard/tones.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tavisk::tvcard {

namespace {

// The rates the input offers, up to the card's highest.
const DWORD Rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};

// The lower limit is the first entry, so Rates has to stay in rising order. A rate between two
// entries passes as well: with a highest rate of 44100, 12345 is accepted and 48000 is not.
bool rateOffered(DWORD Rate, DWORD Highest) { return Rate >= Rates[0] && Rate <= Highest; }

CMediaType makeAudioType(DWORD Rate, WORD Channels) {
  CMediaType Type(&MEDIATYPE_Audio);
  Type.SetSubtype(&MEDIASUBTYPE_PCM);
  Type.SetFormatType(&FORMAT_WaveFormatEx);
  Type.SetTemporalCompression(FALSE);
  auto *Wave = reinterpret_cast<WAVEFORMATEX *>(Type.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  // Without memory the type goes back with no format block, and parseAudioType turns such a type
  // down.
  if (!Wave)
    return Type;
  Wave->wFormatTag = WAVE_FORMAT_PCM;
  Wave->nChannels = Channels;
  Wave->nSamplesPerSec = Rate;
  Wave->wBitsPerSample = 16;
  // Two bytes per channel make one frame. Stereo at 48000 gives 4 bytes a frame and 192000 bytes a
  // second.
  Wave->nBlockAlign = WORD(Channels * 2);
  Wave->nAvgBytesPerSec = Rate * Wave->nBlockAlign;
  Wave->cbSize = 0;
  Type.SetSampleSize(Wave->nBlockAlign);
  return Type;
}

struct AudioFormat {
  DWORD Rate;
  WORD Channels;
};

std::optional<AudioFormat> parseAudioType(const AM_MEDIA_TYPE &Type, DWORD Highest) {
  // The size may fall short by 2 bytes because the older PCM header ends before cbSize: 16 bytes
  // are enough, not 18.
  if (Type.majortype != MEDIATYPE_Audio || Type.subtype != MEDIASUBTYPE_PCM ||
      Type.formattype != FORMAT_WaveFormatEx || !Type.pbFormat || Type.cbFormat < sizeof(WAVEFORMATEX) - 2)
    return std::nullopt;
  WAVEFORMATEX Wave;
  // Copying avoids reading past a short block or through an unaligned pointer. A 16-byte block
  // leaves cbSize unset, and nothing below reads it.
  memcpy(&Wave, Type.pbFormat, std::min<size_t>(Type.cbFormat, sizeof Wave));
  if (Wave.wFormatTag != WAVE_FORMAT_PCM || Wave.wBitsPerSample != 16 || (Wave.nChannels != 1 && Wave.nChannels != 2) ||
      !rateOffered(Wave.nSamplesPerSec, Highest))
    return std::nullopt;
  return AudioFormat{Wave.nSamplesPerSec, Wave.nChannels};
}

class AudioCapture;

class AudioPin final : public LivePin, public IAMStreamConfig, public IAMBufferNegotiation {
public:
  explicit AudioPin(AudioCapture *Filter);

  // Each base interface brings its own IUnknown methods. Sending all of them to LivePin keeps one
  // reference count and one identity for the pin.
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override { return LivePin::QueryInterface(Iid, Object); }
  STDMETHODIMP_(ULONG) AddRef() override { return LivePin::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return LivePin::Release(); }
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    if (Iid == IID_IAMStreamConfig)
      return GetInterface(static_cast<IAMStreamConfig *>(this), Object);
    if (Iid == IID_IAMBufferNegotiation)
      return GetInterface(static_cast<IAMBufferNegotiation *>(this), Object);
    return LivePin::NonDelegatingQueryInterface(Iid, Object);
  }

  HRESULT GetMediaType(CMediaType *Type) override {
    CAutoLock Guard(m_pLock);
    // Until a format has been set, the pin proposes stereo at 48000 or at the card's highest rate
    // if that is lower.
    AudioFormat F = Configured.value_or(AudioFormat{std::min<DWORD>(48000, highest()), 2});
    *Type = makeAudioType(F.Rate, F.Channels);
    return S_OK;
  }
  HRESULT CheckMediaType(const CMediaType *Type) override {
    return Type && parseAudioType(*Type, highest()) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) override;
  HRESULT OnThreadCreate() override;
  HRESULT FillBuffer(IMediaSample *Sample) override;

  STDMETHODIMP SetFormat(AM_MEDIA_TYPE *Type) override;
  STDMETHODIMP GetFormat(AM_MEDIA_TYPE **Type) override;
  STDMETHODIMP GetNumberOfCapabilities(int *Count, int *Size) override;
  STDMETHODIMP GetStreamCaps(int Index, AM_MEDIA_TYPE **Type, BYTE *Caps) override;

  STDMETHODIMP SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES *Properties) override;
  STDMETHODIMP GetAllocatorProperties(ALLOCATOR_PROPERTIES *Properties) override;

protected:
  // This is the end of the block that FillBuffer makes next, not its start; it equals the Stop
  // time that block will carry.
  REFERENCE_TIME nextSampleTime() override { return stampOf(SamplesSent + BlockFrames); }

private:
  AudioCapture *owner() const;
  DWORD highest();
  // The stream time of sample number Sample: the card's clock runs off by
  // its skew, so its samples come that much faster (positive) or slower.
  REFERENCE_TIME stampOf(uint64_t Sample) const {
    // The product needs 128 bits: a signed 64-bit value would overflow after 922,337 samples,
    // about 19 seconds at 48000.
    __int128 Scaled = __int128(Sample) * 10000000 * 1000000;
    // With no skew, sample 48000 at rate 48000 is stamped 10,000,000, one second. With a skew of
    // 1000 it is stamped 9,990,009. OnThreadCreate limits the skew, which keeps the divisor above
    // zero.
    return REFERENCE_TIME(Scaled / (__int128(Rate) * (1000000 + SkewPpm)));
  }
  // The capabilities: each offered rate, stereo then mono; none when the
  // card is set to list none.
  std::vector<AudioFormat> capabilities();

  // Empty until SetFormat succeeds; GetMediaType then proposes this format instead of its default.
  std::optional<AudioFormat> Configured;
  // Values of zero or below count as no suggestion, since DecideBufferSize tests for more than
  // zero.
  ALLOCATOR_PROPERTIES Suggested{-1, -1, -1, -1};
  LONG NegotiatedBlock = 0; // bytes a sample carries
  // The running stream's.
  DWORD Rate = 48000;
  WORD Channels = 2;
  LONG SkewPpm = 0;
  size_t BlockFrames = 4800;
  // Counts frames, so a stereo pair adds one. The tones, the time stamps and the media times all
  // derive from it, which keeps them in step.
  uint64_t SamplesSent = 0;
};

class AudioCapture final : public LiveCaptureFilter {
public:
  explicit AudioCapture(LPUNKNOWN Outer) : LiveCaptureFilter("Audio Capture", Outer, CLSID_TaviskAudioCapture) {
    new AudioPin(this);
  }

  // What the selected recording source carries now.
  ToneParams currentSound() {
    // Without a selector the one input is recorded.
    if (recordingSource() == RecordingSource::Other)
      return {};
    // FillBuffer asks for the sound at each block, so a new route, frequency or audio mode is
    // heard from the next block on without restarting the stream.
    CardState &S = state();
    const CardSettings &Card = settings();
    // On the decoder-chip variant the chip's sound reaches the line input
    // only through its loop-back.
    if (Card.decoderChip() && !S.ChipLoopBack.load())
      return {};
    switch (S.Route[XbarAudioDecoderOut].load()) {
    case XbarAudioTunerIn: {
      // Tuned points into this list, so the list has to stay alive until the return.
      std::vector<Station> OnAir = stations();
      const Station *Tuned = stationNear(OnAir, S.FrequencyHz.load());
      if (!Tuned)
        return {};
      // With the decoder chip the layout follows the channel chosen on the chip. Otherwise it
      // follows the TV audio mode together with the modes the station sends.
      ToneLayout Layout = Card.decoderChip() ? layoutOfChipChannel(S.ChipChannel.load())
                                             : layoutOfMode(S.TVAudioMode.load(), Tuned->SoundModes);
      return toneOfStation(Tuned->Number, Layout);
    }
    case XbarAudioLineIn:
      // Station number 0 stands for the external source, which sounds the same on both channels.
      return Card.ExternalSources & PluggedLineAudio ? toneOfStation(0, ToneLayout::BothA) : ToneParams();
    default:
      return {};
    }
  }
};

AudioPin::AudioPin(AudioCapture *Filter) : LivePin("Audio capture pin", nullptr, Filter, "Capture", PIN_CATEGORY_CAPTURE) {}

// The cast holds because the constructor takes nothing but an AudioCapture as the filter.
AudioCapture *AudioPin::owner() const { return static_cast<AudioCapture *>(m_pFilter); }

DWORD AudioPin::highest() { return owner()->settings().MaxAudioRate; }

std::vector<AudioFormat> AudioPin::capabilities() {
  std::vector<AudioFormat> List;
  // One copy of the settings serves the whole list, so the listing switch and the highest rate
  // belong together.
  const CardSettings Card = owner()->settings();
  if (!Card.ListsAudioCapabilities)
    return List;
  for (DWORD R : Rates) {
    if (!rateOffered(R, Card.MaxAudioRate))
      continue;
    // Stereo comes first, so index 0 is 8000 stereo and index 1 is 8000 mono. A highest rate of
    // 44100 gives six rates and twelve entries. GetStreamCaps depends on this order staying the
    // same between calls.
    List.push_back({R, 2});
    List.push_back({R, 1});
  }
  return List;
}

HRESULT AudioPin::DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) {
  std::optional<AudioFormat> F = parseAudioType(m_mt, highest());
  if (!F)
    return VFW_E_INVALIDMEDIATYPE;
  LONG Align = F->Channels * 2;
  // A tenth of a second unless the block size was negotiated.
  LONG Block = Suggested.cbBuffer > 0 ? Suggested.cbBuffer : LONG(F->Rate / 10) * Align;
  // The block is cut to whole frames but never below one. For stereo, a suggestion of 1001 bytes
  // becomes 1000 and one of 3 becomes 4; with none, 44100 stereo gives 4410 * 4 = 17640.
  Block = std::max(Align, Block / Align * Align);
  ALLOCATOR_PROPERTIES Wanted = *Request;
  // A suggested count is taken as it is, even 1. Without one there are at least four buffers.
  Wanted.cBuffers = Suggested.cBuffers > 0 ? Suggested.cBuffers : std::max<LONG>(Wanted.cBuffers, 4);
  Wanted.cbBuffer = Block;
  Wanted.cbAlign = std::max<LONG>(Wanted.cbAlign, 1);
  ALLOCATOR_PROPERTIES Actual{};
  HRESULT Result = Allocator->SetProperties(&Wanted, &Actual);
  if (FAILED(Result))
    return Result;
  // An allocator can report success and still grant less than was asked, so the actual size is
  // checked too.
  if (Actual.cbBuffer < Block)
    return E_FAIL;
  // The block is what was negotiated, even in a larger buffer.
  NegotiatedBlock = Block;
  return S_OK;
}

HRESULT AudioPin::OnThreadCreate() {
  std::optional<AudioFormat> F = parseAudioType(m_mt, highest());
  // No block size means that DecideBufferSize has not succeeded yet, so there is nothing to divide
  // into frames.
  if (!F || NegotiatedBlock <= 0)
    return VFW_E_INVALIDMEDIATYPE;
  Rate = F->Rate;
  Channels = F->Channels;
  // A block of 19200 bytes in stereo is 19200 / 4 = 4800 frames. The minimum of one keeps the
  // stream moving forward.
  BlockFrames = std::max<size_t>(1, size_t(NegotiatedBlock) / (Channels * 2u));
  SkewPpm = std::clamp<LONG>(owner()->settings().AudioSkewPpm, -100000, 100000);
  // Each run counts from zero, so stamps and tones start over with it.
  SamplesSent = 0;
  return S_OK;
}

HRESULT AudioPin::FillBuffer(IMediaSample *Sample) {
  BYTE *Data = nullptr;
  Sample->GetPointer(&Data);
  size_t Bytes = BlockFrames * Channels * 2;
  if (!Data || size_t(Sample->GetSize()) < Bytes)
    return E_UNEXPECTED;
  // Passing the running position lets the tone go on where the last block ended instead of jumping
  // at each border.
  fillTones(owner()->currentSound(), reinterpret_cast<int16_t *>(Data), BlockFrames, Channels, SamplesSent,
            int(Rate));
  Sample->SetActualDataLength(LONG(Bytes));
  // Stop is computed from the absolute count, just as the next block's Start will be. The two are
  // equal, and rounding errors do not add up.
  REFERENCE_TIME Start = stampOf(SamplesSent), Stop = stampOf(SamplesSent + BlockFrames);
  Sample->SetTime(&Start, &Stop);
  // Media times count frames and ignore the skew, unlike the stamps above.
  LONGLONG MediaStart = LONGLONG(SamplesSent), MediaStop = LONGLONG(SamplesSent + BlockFrames);
  Sample->SetMediaTime(&MediaStart, &MediaStop);
  Sample->SetSyncPoint(TRUE);
  SamplesSent += BlockFrames;
  return S_OK;
}

STDMETHODIMP AudioPin::SetFormat(AM_MEDIA_TYPE *Type) {
  if (!Type)
    return E_POINTER;
  std::optional<AudioFormat> F = parseAudioType(*Type, highest());
  if (!F)
    return VFW_E_INVALIDMEDIATYPE;
  // The type is rebuilt from rate and channels, so inconsistent derived fields from the caller are
  // not carried over. Configured is set in the callback, which leaves it to changeFormat whether
  // and when the new format takes hold.
  return changeFormat(makeAudioType(F->Rate, F->Channels), [&] { Configured = F; });
}

STDMETHODIMP AudioPin::GetFormat(AM_MEDIA_TYPE **Type) { return currentFormat(Type); }

STDMETHODIMP AudioPin::GetNumberOfCapabilities(int *Count, int *Size) {
  if (!Count || !Size)
    return E_POINTER;
  *Count = int(capabilities().size());
  *Size = sizeof(AUDIO_STREAM_CONFIG_CAPS);
  return S_OK;
}

STDMETHODIMP AudioPin::GetStreamCaps(int Index, AM_MEDIA_TYPE **Type, BYTE *Caps) {
  if (!Type || !Caps)
    return E_POINTER;
  std::vector<AudioFormat> List = capabilities();
  if (Index < 0)
    return E_INVALIDARG;
  // S_FALSE marks the end of the list for a caller who counts upwards, while a negative index is
  // an error. With an empty list, index 0 already gives S_FALSE.
  if (size_t(Index) >= List.size())
    return S_FALSE;
  const AudioFormat &F = List[size_t(Index)];
  CMediaType Offered = makeAudioType(F.Rate, F.Channels);
  *Type = CreateMediaType(&Offered);
  if (!*Type)
    return E_OUTOFMEMORY;
  AUDIO_STREAM_CONFIG_CAPS Filled{};
  Filled.guid = MEDIATYPE_Audio;
  // Each entry describes one exact format, so minimum and maximum are the same. Choice comes from
  // the number of entries and not from ranges.
  Filled.MinimumChannels = Filled.MaximumChannels = F.Channels;
  Filled.ChannelsGranularity = 1;
  Filled.MinimumBitsPerSample = Filled.MaximumBitsPerSample = 16;
  Filled.BitsPerSampleGranularity = 16;
  Filled.MinimumSampleFrequency = Filled.MaximumSampleFrequency = F.Rate;
  Filled.SampleFrequencyGranularity = 1;
  memcpy(Caps, &Filled, sizeof Filled);
  return S_OK;
}

STDMETHODIMP AudioPin::SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES *Properties) {
  if (!Properties)
    return E_POINTER;
  // DecideBufferSize reads the suggestion while connecting, so a later one would have no effect on
  // the current buffers. Of the stored fields it uses the buffer size and the count.
  if (IsConnected())
    return VFW_E_ALREADY_CONNECTED;
  CAutoLock Guard(m_pLock);
  Suggested = *Properties;
  return S_OK;
}

STDMETHODIMP AudioPin::GetAllocatorProperties(ALLOCATOR_PROPERTIES *Properties) {
  if (!Properties)
    return E_POINTER;
  // There is no allocator to ask before the pin has been connected.
  if (!m_pAllocator)
    return E_FAIL;
  return m_pAllocator->GetProperties(Properties);
}

} // namespace

// The non-throwing new returns null when memory runs out, so the caller has to check the pointer;
// the HRESULT argument is not written.
CUnknown *createAudioCapture(LPUNKNOWN Outer, HRESULT *) { return new (std::nothrow) AudioCapture(Outer); }

} // namespace tavisk::tvcard
