// The video capture filter: the decoder's analog input, capture and preview
// outputs that make the card's picture, the decoder's TV format and lock
// (IAMAnalogVideoDecoder), the picture controls (IAMVideoProcAmp) and, on the
// decoder-chip variant, a second analog input, two more outputs and the
// chip's audio property set.
#include "platform/dshow/tvcard/devices.h"

#include "platform/dshow/tvcard/live.h"
#include "platform/dshow/tvcard/video_formats.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tavisk::tvcard {

namespace {

// An analog input that names its pin category.
class CategorisedAnalogPin final : public AnalogPin {
public:
  CategorisedAnalogPin(CBaseFilter *Filter, CCritSec *Lock, LPCOLESTR Name, const GUID &MajorType,
                       const GUID &Category)
      : AnalogPin(Filter, Lock, Name, PINDIR_INPUT, MajorType), Property(static_cast<IPin *>(this), Category) {}
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    // The property set is answered by the member object, so the pointer handed out is the member's
    // and not the pin's own; other interfaces fall through to AnalogPin.
    if (Iid == IID_IKsPropertySet)
      return GetInterface(static_cast<IKsPropertySet *>(&Property), Object);
    return AnalogPin::NonDelegatingQueryInterface(Iid, Object);
  }

private:
  PinCategory Property;
};

class VideoCapture;

// A picture output: capture or preview.
class VideoPin final : public LivePin, public IAMStreamConfig {
public:
  VideoPin(VideoCapture *Filter, LPCOLESTR Name, const GUID &Category, IPin *AnalogIn);

  // IUnknown is inherited twice, from LivePin and from IAMStreamConfig. These three overriders
  // send both to LivePin, so a caller holding either interface counts references on the same
  // object.
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override { return LivePin::QueryInterface(Iid, Object); }
  STDMETHODIMP_(ULONG) AddRef() override { return LivePin::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return LivePin::Release(); }
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    if (Iid == IID_IAMStreamConfig)
      return GetInterface(static_cast<IAMStreamConfig *>(this), Object);
    return LivePin::NonDelegatingQueryInterface(Iid, Object);
  }

  HRESULT GetMediaType(CMediaType *Type) override;
  // Accepts whatever parseVideoType can read, not just the type GetMediaType offers, so a
  // connected pin may run in another size or subtype than Configured.
  HRESULT CheckMediaType(const CMediaType *Type) override {
    return Type && parseVideoType(*Type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) override;
  HRESULT OnThreadCreate() override;
  HRESULT FillBuffer(IMediaSample *Sample) override;

  STDMETHODIMP SetFormat(AM_MEDIA_TYPE *Type) override;
  STDMETHODIMP GetFormat(AM_MEDIA_TYPE **Type) override;
  STDMETHODIMP GetNumberOfCapabilities(int *Count, int *Size) override;
  STDMETHODIMP GetStreamCaps(int Index, AM_MEDIA_TYPE **Type, BYTE *Caps) override;

protected:
  REFERENCE_TIME nextSampleTime() override;

private:
  VideoCapture *owner() const;
  FramePeriod period();
  int defaultHeight();

  IPin *AnalogIn;
  std::optional<VideoFormat> Configured;
  // The running stream's.
  PictureParams Params;
  // Read once in OnThreadCreate, so a TV format change while streaming leaves the running stream's
  // timestamps on the period it started with.
  FramePeriod Period{};
  int64_t NextFrame = 0;
  bool Skipped = false;
  std::vector<uint32_t> Drops;
};

class VideoCapture final : public LiveCaptureFilter,
                           public IAMAnalogVideoDecoder,
                           public IAMVideoProcAmp,
                           public IKsPropertySet {
public:
  explicit VideoCapture(LPUNKNOWN Outer)
      : LiveCaptureFilter("Video Capture", Outer, CLSID_TaviskVideoCapture),
        VideoIn(this, pStateLock(), "Analog Video In", MEDIATYPE_AnalogVideo, PIN_CATEGORY_ANALOGVIDEOIN),
        AudioIn(this, pStateLock(), "Analog Audio In", PINDIR_INPUT, MEDIATYPE_AnalogAudio),
        VbiOut(this, pStateLock(), "VBI", PINDIR_OUTPUT, MEDIATYPE_AnalogVideo),
        AudioOut(this, pStateLock(), "Audio Out", PINDIR_OUTPUT, MEDIATYPE_AnalogAudio) {
    // VideoIn is a member and already exists when this body runs. Both outputs get its address, so
    // they show the same signal, while each keeps its own format and frame count.
    Capture = new VideoPin(this, "Capture", PIN_CATEGORY_CAPTURE, &VideoIn);
    Preview = new VideoPin(this, "Preview", PIN_CATEGORY_PREVIEW, &VideoIn);
  }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    if (Iid == IID_IAMAnalogVideoDecoder)
      return GetInterface(static_cast<IAMAnalogVideoDecoder *>(this), Object);
    if (Iid == IID_IAMVideoProcAmp)
      return GetInterface(static_cast<IAMVideoProcAmp *>(this), Object);
    if (Iid == IID_IKsPropertySet)
      return GetInterface(static_cast<IKsPropertySet *>(this), Object);
    return LiveCaptureFilter::NonDelegatingQueryInterface(Iid, Object);
  }

  // Inputs first, then outputs; the chip variant has its audio input after
  // the video input, and two more outputs.
  int GetPinCount() override { return settings().decoderChip() ? 6 : 3; }
  CBasePin *GetPin(int Index) override {
    if (!settings().decoderChip()) {
      // The audio and VBI pins exist as members on this variant too, but no index leads to them.
      CBasePin *Plain[3] = {&VideoIn, Capture, Preview};
      return Index >= 0 && Index < 3 ? Plain[Index] : nullptr;
    }
    // The audio input shifts the outputs: Capture is index 1 on a plain card and index 2 here. The
    // array length has to agree with GetPinCount.
    CBasePin *Chip[6] = {&VideoIn, &AudioIn, Capture, Preview, &VbiOut, &AudioOut};
    return Index >= 0 && Index < 6 ? Chip[Index] : nullptr;
  }

  // ---- IAMAnalogVideoDecoder
  STDMETHODIMP get_AvailableTVFormats(long *Standards) override {
    if (!Standards)
      return E_POINTER;
    *Standards = AvailableStandards;
    return S_OK;
  }
  // Standard & (Standard - 1) clears the lowest set bit, which leaves zero only for a single bit:
  // 6 & 5 is 4 and is refused, 4 & 3 is 0 and goes on to the mask test. The new standard governs
  // later GetMediaType calls and the next stream start, not the timing of a stream already
  // running.
  STDMETHODIMP put_TVFormat(long Standard) override {
    // Exactly one standard, and one the decoder knows.
    if (Standard <= 0 || (Standard & (Standard - 1)) != 0 || (Standard & AvailableStandards) == 0)
      return E_INVALIDARG;
    state().TVFormat = int32_t(Standard);
    return S_OK;
  }
  STDMETHODIMP get_TVFormat(long *Standard) override {
    if (!Standard)
      return E_POINTER;
    *Standard = state().TVFormat.load();
    return S_OK;
  }
  // The decoder locks when the input the crossbar routes to it carries a
  // picture: a station on the tuner's frequency, or a plugged source.
  STDMETHODIMP get_HorizontalLocked(long *Locked) override {
    if (!Locked)
      return E_POINTER;
    CardState &S = state();
    switch (S.Route[XbarVideoDecoderOut].load()) {
    case XbarVideoTunerIn:
      *Locked = stationNear(stations(), S.FrequencyHz.load()) != nullptr;
      break;
    case XbarVideoCompositeIn:
      *Locked = (settings().ExternalSources & PluggedComposite) != 0;
      break;
    case XbarVideoSVideoIn:
      *Locked = (settings().ExternalSources & PluggedSVideo) != 0;
      break;
    default:
      *Locked = 0;
    }
    return S_OK;
  }
  STDMETHODIMP put_VCRHorizontalLocking(long Locking) override {
    VcrLocking = Locking != 0;
    return S_OK;
  }
  STDMETHODIMP get_VCRHorizontalLocking(long *Locking) override {
    if (!Locking)
      return E_POINTER;
    *Locking = VcrLocking;
    return S_OK;
  }
  // Counts the lines of the whole scanned frame, blanking included, so it is larger than the 480
  // or 576 picture lines defaultHeight gives.
  STDMETHODIMP get_NumberOfLines(long *Lines) override {
    if (!Lines)
      return E_POINTER;
    *Lines = isNtsc(state().TVFormat.load()) ? 525 : 625;
    return S_OK;
  }
  STDMETHODIMP put_OutputEnable(long Enable) override {
    OutputEnabled = Enable != 0;
    return S_OK;
  }
  STDMETHODIMP get_OutputEnable(long *Enable) override {
    if (!Enable)
      return E_POINTER;
    *Enable = OutputEnabled;
    return S_OK;
  }

  // ---- IAMVideoProcAmp: brightness, contrast, hue and saturation.
  STDMETHODIMP GetRange(long Property, long *Min, long *Max, long *Step, long *Default, long *Caps) override {
    if (!Min || !Max || !Step || !Default || !Caps)
      return E_POINTER;
    if (Property < VideoProcAmp_Brightness || Property > VideoProcAmp_Saturation)
      return E_PROP_ID_UNSUPPORTED;
    *Min = 0;
    *Max = ProcAmpMax;
    *Step = 1;
    *Default = ProcAmpDefault;
    *Caps = VideoProcAmp_Flags_Manual;
    return S_OK;
  }
  STDMETHODIMP Set(long Property, long Value, long Flags) override {
    // The four ids run from 0 to 3, so the test that refuses the other controls also keeps the
    // index into ProcAmp within bounds.
    if (Property < VideoProcAmp_Brightness || Property > VideoProcAmp_Saturation)
      return E_PROP_ID_UNSUPPORTED;
    if (Value < 0 || Value > ProcAmpMax)
      return E_INVALIDARG;
    // ProcAmp lives in the card state, which FillBuffer reads for each frame, so a new value shows
    // from the next picture drawn, on both outputs.
    state().ProcAmp[Property] = int32_t(Value);
    return S_OK;
  }
  STDMETHODIMP Get(long Property, long *Value, long *Flags) override {
    if (!Value || !Flags)
      return E_POINTER;
    if (Property < VideoProcAmp_Brightness || Property > VideoProcAmp_Saturation)
      return E_PROP_ID_UNSUPPORTED;
    *Value = state().ProcAmp[Property].load();
    *Flags = VideoProcAmp_Flags_Manual;
    return S_OK;
  }

  // ---- IKsPropertySet: the decoder chip's audio properties.
  STDMETHODIMP Set(REFGUID Set, DWORD Id, LPVOID, DWORD, LPVOID Data, DWORD Length) override {
    HRESULT Result = checkChipProperty(Set, Id);
    if (FAILED(Result))
      return Result;
    if (!Data)
      return E_POINTER;
    if (Length < sizeof(DWORD))
      return E_INVALIDARG;
    DWORD Value;
    memcpy(&Value, Data, sizeof Value);
    CardState &S = state();
    switch (Id) {
    case KSPROPERTY_AUDIO7134_LOOPBACK:
      S.ChipLoopBack = Value != 0;
      return S_OK;
    case KSPROPERTY_AUDIO7134_CHANNEL:
      if (Value > 3)
        return E_INVALIDARG;
      S.ChipChannel = Value;
      return S_OK;
    // checkChipProperty has already refused ids outside LOOPBACK to INPUT, so only what the two
    // cases above leave of that range arrives here.
    default:
      S.ChipInput = Value;
      return S_OK;
    }
  }
  STDMETHODIMP Get(REFGUID Set, DWORD Id, LPVOID, DWORD, LPVOID Data, DWORD Length, DWORD *Returned) override {
    HRESULT Result = checkChipProperty(Set, Id);
    if (FAILED(Result))
      return Result;
    if (!Data)
      return E_POINTER;
    if (Length < sizeof(DWORD))
      return E_INVALIDARG;
    CardState &S = state();
    DWORD Value = Id == KSPROPERTY_AUDIO7134_LOOPBACK  ? S.ChipLoopBack.load()
                  : Id == KSPROPERTY_AUDIO7134_CHANNEL ? S.ChipChannel.load()
                                                       : S.ChipInput.load();
    memcpy(Data, &Value, sizeof Value);
    if (Returned)
      *Returned = sizeof Value;
    return S_OK;
  }
  STDMETHODIMP QuerySupported(REFGUID Set, DWORD Id, DWORD *Support) override {
    HRESULT Result = checkChipProperty(Set, Id);
    if (FAILED(Result))
      return Result;
    if (!Support)
      return E_POINTER;
    *Support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    return S_OK;
  }

private:
  static constexpr long AvailableStandards = AnalogVideo_NTSC_M | AnalogVideo_NTSC_M_J | AnalogVideo_PAL_B |
                                             AnalogVideo_PAL_D | AnalogVideo_PAL_G | AnalogVideo_PAL_H |
                                             AnalogVideo_PAL_I | AnalogVideo_SECAM_B | AnalogVideo_SECAM_D |
                                             AnalogVideo_SECAM_G | AnalogVideo_SECAM_K | AnalogVideo_SECAM_L;

  // The shared gate of the three property set methods. The set is judged before the id, and
  // without the decoder chip even the right set is unsupported.
  HRESULT checkChipProperty(REFGUID Set, DWORD Id) {
    if (Set != KSPROPSETID_Audio7134 || !settings().decoderChip())
      return E_PROP_SET_UNSUPPORTED;
    if (Id < KSPROPERTY_AUDIO7134_LOOPBACK || Id > KSPROPERTY_AUDIO7134_INPUT)
      return E_PROP_ID_UNSUPPORTED;
    return S_OK;
  }

  CategorisedAnalogPin VideoIn;
  AnalogPin AudioIn;
  AnalogPin VbiOut;
  AnalogPin AudioOut;
  VideoPin *Capture = nullptr; // owned by CSource's stream list
  VideoPin *Preview = nullptr;
  bool VcrLocking = false;
  bool OutputEnabled = true;
};

VideoPin::VideoPin(VideoCapture *Filter, LPCOLESTR Name, const GUID &Category, IPin *AnalogIn)
    : LivePin("Video capture pin", nullptr, Filter, Name, Category), AnalogIn(AnalogIn) {}

VideoCapture *VideoPin::owner() const { return static_cast<VideoCapture *>(m_pFilter); }

FramePeriod VideoPin::period() { return framePeriodOf(owner()->state().TVFormat.load()); }

int VideoPin::defaultHeight() { return isNtsc(owner()->state().TVFormat.load()) ? 480 : 576; }

HRESULT VideoPin::GetMediaType(CMediaType *Type) {
  CAutoLock Guard(m_pLock);
  // Before any SetFormat this is YUY2 at 720 x 480 or 720 x 576. A configured size stays when the
  // TV standard changes, but the frame time still follows the standard.
  VideoFormat Format = Configured.value_or(VideoFormat{PictureFormat::Yuy2, MaxWidth, defaultHeight()});
  *Type = makeVideoType(Format, period().average());
  return S_OK;
}

HRESULT VideoPin::DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) {
  ALLOCATOR_PROPERTIES Wanted = *Request;
  Wanted.cBuffers = std::max<LONG>(Wanted.cBuffers, 4);
  Wanted.cbBuffer = LONG(m_mt.GetSampleSize());
  Wanted.cbAlign = std::max<LONG>(Wanted.cbAlign, 1);
  ALLOCATOR_PROPERTIES Actual{};
  HRESULT Result = Allocator->SetProperties(&Wanted, &Actual);
  if (FAILED(Result))
    return Result;
  // An allocator may report success yet grant smaller buffers; refusing the connection here avoids
  // FillBuffer failing its size check at the first frame.
  return Actual.cbBuffer < Wanted.cbBuffer ? E_FAIL : S_OK;
}

HRESULT VideoPin::OnThreadCreate() {
  // The connected type is parsed rather than Configured, since the other side may have settled on
  // any format CheckMediaType accepts.
  std::optional<VideoFormat> Format = parseVideoType(m_mt);
  if (!Format)
    return VFW_E_INVALIDMEDIATYPE;
  Params = PictureParams();
  Params.Width = Format->Width;
  Params.Height = Format->Height;
  Params.Format = Format->Format;
  Period = period();
  NextFrame = 0;
  Skipped = false;
  Drops = owner()->settings().DropFrames;
  // nextSampleTime uses a binary search, which needs the list in order.
  std::sort(Drops.begin(), Drops.end());
  return S_OK;
}

REFERENCE_TIME VideoPin::nextSampleTime() {
  // Passes over listed frames one by one, so runs work too: with 3 and 4 listed and NextFrame at
  // 3, it stops at 5 and returns that frame's time. FillBuffer then takes number 5 and marks the
  // gap.
  while (std::binary_search(Drops.begin(), Drops.end(), uint32_t(NextFrame))) {
    ++NextFrame;
    Skipped = true;
  }
  return Period.at(NextFrame);
}

HRESULT VideoPin::FillBuffer(IMediaSample *Sample) {
  // The number is taken before the checks below, so a fill that fails still uses it up.
  int64_t Frame = NextFrame++;
  // Asked for afresh for each frame, so the picture is not tied to the signal found at stream
  // start.
  AnalogSignal Signal = signalInto(AnalogIn, 0);
  CardState &S = owner()->state();
  Params.Signal = Signal.Present;
  Params.Station = Signal.Station;
  Params.Input = uint32_t(Signal.Input);
  Params.Channel = Signal.Channel;
  Params.Frame = uint32_t(Frame);
  Params.Time = Period.at(Frame);
  Params.Brightness = S.ProcAmp[VideoProcAmp_Brightness].load();
  Params.Contrast = S.ProcAmp[VideoProcAmp_Contrast].load();
  Params.Hue = S.ProcAmp[VideoProcAmp_Hue].load();
  Params.Saturation = S.ProcAmp[VideoProcAmp_Saturation].load();

  BYTE *Data = nullptr;
  Sample->GetPointer(&Data);
  // drawPicture is not told the buffer size, so the room has to be checked before it writes.
  size_t Bytes = pictureBytes(Params.Format, Params.Width, Params.Height);
  if (!Data || size_t(Sample->GetSize()) < Bytes)
    return E_UNEXPECTED;
  drawPicture(Params, Data);
  Sample->SetActualDataLength(LONG(Bytes));
  // Both ends come from Period.at, so one frame's stop is exactly the next frame's start and
  // rounding errors do not add up.
  REFERENCE_TIME Start = Period.at(Frame), Stop = Period.at(Frame + 1);
  Sample->SetTime(&Start, &Stop);
  // Media times count frames, so a drop shows as a gap: with 3 and 4 dropped, 2 to 3 is followed
  // by 5 to 6.
  LONGLONG MediaStart = Frame, MediaStop = Frame + 1;
  Sample->SetMediaTime(&MediaStart, &MediaStop);
  Sample->SetSyncPoint(TRUE);
  Sample->SetDiscontinuity(Skipped);
  Skipped = false;
  return S_OK;
}

STDMETHODIMP VideoPin::SetFormat(AM_MEDIA_TYPE *Type) {
  if (!Type)
    return E_POINTER;
  std::optional<VideoFormat> Format = parseVideoType(*Type);
  if (!Format)
    return VFW_E_INVALIDMEDIATYPE;
  // The type is rebuilt from the parsed size and subtype, so the frame time the caller asked for
  // gives way to the TV standard's. The callback holds references to locals and must have run by
  // the time SetFormat returns.
  return changeFormat(makeVideoType(*Format, period().average()), [&] { Configured = Format; });
}

STDMETHODIMP VideoPin::GetFormat(AM_MEDIA_TYPE **Type) { return currentFormat(Type); }

STDMETHODIMP VideoPin::GetNumberOfCapabilities(int *Count, int *Size) {
  if (!Count || !Size)
    return E_POINTER;
  *Count = VideoCapabilityCount;
  *Size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  return S_OK;
}

STDMETHODIMP VideoPin::GetStreamCaps(int Index, AM_MEDIA_TYPE **Type, BYTE *Caps) {
  if (!Type || !Caps)
    return E_POINTER;
  if (Index < 0)
    return E_INVALIDARG;
  // An index past the end is S_FALSE and not an error, so a caller can step through the
  // capabilities until it sees that value.
  if (Index >= VideoCapabilityCount)
    return S_FALSE;
  REFERENCE_TIME Average = period().average();
  // Width is 720 and height follows the current TV standard in each capability; only the subtype
  // varies. CreateMediaType makes a copy that the caller has to free.
  CMediaType Offered = makeVideoType(capabilityFormat(Index, defaultHeight()), Average);
  *Type = CreateMediaType(&Offered);
  if (!*Type)
    return E_OUTOFMEMORY;
  // Filled as a local and then copied, because Caps is a plain byte pointer. It must have room for
  // the size GetNumberOfCapabilities reports.
  VIDEO_STREAM_CONFIG_CAPS Filled;
  fillVideoCaps(&Filled, Average, ULONG(owner()->state().TVFormat.load()));
  memcpy(Caps, &Filled, sizeof Filled);
  return S_OK;
}

} // namespace

// Gives null when memory for the filter object cannot be had, and leaves the HRESULT untouched.
CUnknown *createVideoCapture(LPUNKNOWN Outer, HRESULT *) { return new (std::nothrow) VideoCapture(Outer); }

} // namespace tavisk::tvcard
