// The tuner: outputs 0 (video) and 1 (audio), IAMTVTuner, and the tuner
// property set (frequency in Hz, status with the PLL offset).
#include "platform/dshow/tvcard/devices.h"

#include "platform/dshow/tvcard/channel_plans.h"
#include "platform/kernel/kernel.h"

#include <new>

namespace tavisk::tvcard {

namespace {

// The tuner keeps no settings of its own: frequency, channel, formats and modes live in the shared
// card state, which the TV audio filter reads as well. Tuning through either IAMTVTuner or the
// property set changes the same frequency, so each interface sees what the other did.
class Tuner final : public DeviceFilter, public IAMTVTuner, public IKsPropertySet, public ITaviskAnalogSource {
public:
  explicit Tuner(LPUNKNOWN Outer)
      : DeviceFilter("TV Tuner", Outer, &Lock, CLSID_TaviskTVTuner),
        Video(this, &Lock, "Analog Video", PINDIR_OUTPUT, MEDIATYPE_AnalogVideo),
        Audio(this, &Lock, "Analog Audio", PINDIR_OUTPUT, MEDIATYPE_AnalogAudio) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    // IAMTVTuner derives from IAMTuner, so one pointer serves both requests.
    if (Iid == IID_IAMTVTuner || Iid == IID_IAMTuner)
      return GetInterface(static_cast<IAMTVTuner *>(this), Object);
    if (Iid == IID_IKsPropertySet)
      return GetInterface(static_cast<IKsPropertySet *>(this), Object);
    if (Iid == IID_ITaviskAnalogSource)
      return GetInterface(static_cast<ITaviskAnalogSource *>(this), Object);
    return DeviceFilter::NonDelegatingQueryInterface(Iid, Object);
  }
  int GetPinCount() override { return 2; }
  CBasePin *GetPin(int Index) override { return Index == 0 ? &Video : Index == 1 ? &Audio : nullptr; }

  // ---- ITaviskAnalogSource: both outputs carry the tuned station.
  STDMETHODIMP SignalAt(int OutputIndex, int, AnalogSignal *Signal) override {
    *Signal = AnalogSignal();
    // The signal has been reset before this check, so a caller with a bad index still gets an
    // empty one.
    if (OutputIndex != 0 && OutputIndex != 1)
      return E_INVALIDARG;
    // The result of stationNear points into this vector, so the vector has to stay alive as long
    // as S is used.
    std::vector<Station> Stations = stations();
    const Station *S = stationNear(Stations, state().FrequencyHz.load());
    if (S) {
      Signal->Present = true;
      Signal->Station = S->Number;
      Signal->SoundModes = S->SoundModes;
    }
    // The channel is reported even when no station is near the frequency; that case still returns
    // S_OK.
    Signal->Channel = state().Channel.load();
    return S_OK;
  }

  // ---- IAMTuner
  STDMETHODIMP put_Channel(long Channel, long VideoSub, long AudioSub) override {
    uint32_t Frequency = frequencyOf(Channel);
    // Zero means that neither the registry nor the plan knows the channel. Returning before the
    // first store leaves the previous tuning whole.
    if (Frequency == 0)
      return E_INVALIDARG;
    CardState &S = state();
    S.Channel = int32_t(Channel);
    S.VideoSubChannel = int32_t(VideoSub);
    S.AudioSubChannel = int32_t(AudioSub);
    S.FrequencyHz = Frequency;
    // S_FALSE means the tuner moved but found no station there. AutoTune relies on this
    // difference.
    return stationNear(stations(), Frequency) ? S_OK : S_FALSE;
  }
  STDMETHODIMP get_Channel(long *Channel, long *VideoSub, long *AudioSub) override {
    if (!Channel || !VideoSub || !AudioSub)
      return E_POINTER;
    *Channel = state().Channel.load();
    *VideoSub = state().VideoSubChannel.load();
    *AudioSub = state().AudioSubChannel.load();
    return S_OK;
  }
  STDMETHODIMP ChannelMinMax(long *Min, long *Max) override {
    if (!Min || !Max)
      return E_POINTER;
    int32_t Low = 0, High = 0;
    // The range follows the current tuning space and input type, so it can change after
    // put_TuningSpace or put_InputType.
    if (!planChannelRange(state().TuningSpace.load(), state().InputType.load() == TunerInputCable, &Low, &High))
      return E_FAIL;
    *Min = Low;
    *Max = High;
    return S_OK;
  }
  STDMETHODIMP put_CountryCode(long Country) override {
    // The country is stored and reported, but frequencyOf looks channels up by tuning space and
    // input type alone.
    state().CountryCode = int32_t(Country);
    return S_OK;
  }
  STDMETHODIMP get_CountryCode(long *Country) override {
    if (!Country)
      return E_POINTER;
    *Country = state().CountryCode.load();
    return S_OK;
  }
  STDMETHODIMP put_TuningSpace(long Space) override {
    // The tuned frequency stays as it is. The new space counts from the next put_Channel, which
    // looks the channel up again.
    state().TuningSpace = int32_t(Space);
    return S_OK;
  }
  STDMETHODIMP get_TuningSpace(long *Space) override {
    if (!Space)
      return E_POINTER;
    *Space = state().TuningSpace.load();
    return S_OK;
  }
  STDMETHODIMP Logon(HANDLE) override { return S_OK; }
  STDMETHODIMP Logout() override { return S_OK; }
  STDMETHODIMP SignalPresent(long *Strength) override {
    if (!Strength)
      return E_POINTER;
    *Strength = stationNear(stations(), state().FrequencyHz.load()) ? AMTUNER_SIGNALPRESENT : AMTUNER_NOSIGNAL;
    return S_OK;
  }
  STDMETHODIMP put_Mode(AMTunerModeType Mode) override {
    if (Mode != AMTUNER_MODE_TV)
      return E_INVALIDARG;
    state().TunerMode = Mode;
    return S_OK;
  }
  STDMETHODIMP get_Mode(AMTunerModeType *Mode) override {
    if (!Mode)
      return E_POINTER;
    *Mode = AMTunerModeType(state().TunerMode.load());
    return S_OK;
  }
  STDMETHODIMP GetAvailableModes(long *Modes) override {
    if (!Modes)
      return E_POINTER;
    *Modes = AMTUNER_MODE_TV;
    return S_OK;
  }
  STDMETHODIMP RegisterNotificationCallBack(IAMTunerNotification *, long) override { return E_NOTIMPL; }
  STDMETHODIMP UnRegisterNotificationCallBack(IAMTunerNotification *) override { return E_NOTIMPL; }

  // ---- IAMTVTuner
  STDMETHODIMP get_AvailableTVFormats(long *Standards) override {
    if (!Standards)
      return E_POINTER;
    *Standards = AnalogVideo_NTSC_Mask | AnalogVideo_PAL_Mask | AnalogVideo_SECAM_Mask;
    return S_OK;
  }
  STDMETHODIMP get_TVFormat(long *Standard) override {
    if (!Standard)
      return E_POINTER;
    *Standard = state().TVFormat.load();
    return S_OK;
  }
  STDMETHODIMP AutoTune(long Channel, long *Found) override {
    if (!Found)
      return E_POINTER;
    // S_FALSE passes the FAILED test, so an empty channel returns S_OK with Found set to 0, while
    // a station gives 1. For an unknown channel the error is passed on and Found is not written.
    HRESULT Result = put_Channel(Channel, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT);
    if (FAILED(Result))
      return Result;
    *Found = Result == S_OK;
    return S_OK;
  }
  STDMETHODIMP StoreAutoTune() override { return S_OK; }
  STDMETHODIMP get_NumInputConnections(long *Count) override {
    if (!Count)
      return E_POINTER;
    *Count = 1;
    return S_OK;
  }
  STDMETHODIMP put_InputType(long Index, TunerInputType Type) override {
    if (Index != 0 || (Type != TunerInputCable && Type != TunerInputAntenna))
      return E_INVALIDARG;
    // As with the tuning space, this does not retune; it selects the plan and registry key for
    // later channel changes.
    state().InputType = Type;
    return S_OK;
  }
  STDMETHODIMP get_InputType(long Index, TunerInputType *Type) override {
    if (!Type)
      return E_POINTER;
    if (Index != 0)
      return E_INVALIDARG;
    *Type = TunerInputType(state().InputType.load());
    return S_OK;
  }
  STDMETHODIMP put_ConnectInput(long Index) override { return Index == 0 ? S_OK : E_INVALIDARG; }
  STDMETHODIMP get_ConnectInput(long *Index) override {
    if (!Index)
      return E_POINTER;
    *Index = 0;
    return S_OK;
  }
  STDMETHODIMP get_VideoFrequency(long *Frequency) override {
    if (!Frequency)
      return E_POINTER;
    *Frequency = long(state().FrequencyHz.load());
    return S_OK;
  }
  STDMETHODIMP get_AudioFrequency(long *Frequency) override {
    if (!Frequency)
      return E_POINTER;
    // A frequency of 0 stays 0 instead of becoming a bare sound offset. With the picture at
    // 55250000 Hz, NTSC gives 59750000 and PAL 60750000.
    uint32_t Video = state().FrequencyHz.load();
    // The sound carrier sits 4.5 MHz above the picture on NTSC, 5.5 on PAL.
    *Frequency = Video ? long(Video + (isNtsc(state().TVFormat.load()) ? 4500000 : 5500000)) : 0;
    return S_OK;
  }

  // ---- IKsPropertySet: the tuner property set. Values are the whole
  // property records, as the tuning component passes them.
  STDMETHODIMP Set(REFGUID Set, DWORD Id, LPVOID, DWORD, LPVOID Data, DWORD Length) override {
    if (Set != PROPSETID_TUNER)
      return E_PROP_SET_UNSUPPORTED;
    if (Id != KSPROPERTY_TUNER_FREQUENCY)
      return E_PROP_ID_UNSUPPORTED;
    if (!Data)
      return E_POINTER;
    if (Length < sizeof(KSPROPERTY_TUNER_FREQUENCY_S))
      return E_INVALIDARG;
    auto *Value = static_cast<KSPROPERTY_TUNER_FREQUENCY_S *>(Data);
    // Only the frequency is taken from the record. The channel keeps its last value, so a later
    // Get may return a frequency that does not belong to the channel beside it. S_OK says nothing
    // about a station; the status property tells that.
    state().FrequencyHz = Value->Frequency;
    return S_OK;
  }
  STDMETHODIMP Get(REFGUID Set, DWORD Id, LPVOID, DWORD, LPVOID Data, DWORD Length, DWORD *Returned) override {
    if (Set != PROPSETID_TUNER)
      return E_PROP_SET_UNSUPPORTED;
    // Status can be read but not set, which matches what QuerySupported reports.
    if (Id != KSPROPERTY_TUNER_FREQUENCY && Id != KSPROPERTY_TUNER_STATUS)
      return E_PROP_ID_UNSUPPORTED;
    if (!Data)
      return E_POINTER;
    // The frequency is loaded once, so the status fields derived from it agree even if another
    // caller retunes meanwhile.
    uint32_t Frequency = state().FrequencyHz.load();
    if (Id == KSPROPERTY_TUNER_FREQUENCY) {
      if (Length < sizeof(KSPROPERTY_TUNER_FREQUENCY_S))
        return E_INVALIDARG;
      auto *Value = static_cast<KSPROPERTY_TUNER_FREQUENCY_S *>(Data);
      Value->Frequency = Frequency;
      Value->Channel = ULONG(state().Channel.load());
      Value->Country = ULONG(state().CountryCode.load());
      if (Returned)
        *Returned = sizeof *Value;
      return S_OK;
    }
    if (Length < sizeof(KSPROPERTY_TUNER_STATUS_S))
      return E_INVALIDARG;
    auto *Value = static_cast<KSPROPERTY_TUNER_STATUS_S *>(Data);
    std::vector<Station> Stations = stations();
    Value->CurrentFrequency = Frequency;
    // A negative offset keeps its bits in the unsigned field: -2 is stored as 4294967294 and reads
    // as -2 again once converted to LONG.
    Value->PLLOffset = ULONG(pllOffset(Stations, Frequency));
    // Strength is just 1 or 0, by the same station test that SignalPresent uses.
    Value->SignalStrength = stationNear(Stations, Frequency) ? 1 : 0;
    Value->Busy = 0;
    if (Returned)
      *Returned = sizeof *Value;
    return S_OK;
  }
  STDMETHODIMP QuerySupported(REFGUID Set, DWORD Id, DWORD *Support) override {
    if (!Support)
      return E_POINTER;
    if (Set != PROPSETID_TUNER)
      return E_PROP_SET_UNSUPPORTED;
    if (Id == KSPROPERTY_TUNER_FREQUENCY)
      *Support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    else if (Id == KSPROPERTY_TUNER_STATUS)
      *Support = KSPROPERTY_SUPPORT_GET;
    else
      return E_PROP_ID_UNSUPPORTED;
    return S_OK;
  }

private:
  // A frequency that a tuning run stored for the channel wins over the
  // region's plan.
  uint32_t frequencyOf(long Channel) {
    CardState &S = state();
    int32_t Space = S.TuningSpace.load();
    int32_t Input = S.InputType.load();
    // Each pair of space and input has its own key: space 1 with input 1 ends in "\TS1-1". Inside
    // it, the value name is the channel number in decimal.
    std::string Key = std::string(AutoTuneKey) + "\\TS" + std::to_string(Space) + "-" + std::to_string(Input);
    HKEY Handle = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, Key.c_str(), 0, KEY_READ, &Handle) == ERROR_SUCCESS) {
      // Size tells the query how much room there is. A longer value fails with an error and the
      // plan is used instead.
      DWORD Value = 0, Type = 0, Size = sizeof Value;
      LONG Status = RegQueryValueEx(Handle, std::to_string(Channel).c_str(), nullptr, &Type,
                                    reinterpret_cast<BYTE *>(&Value), &Size);
      RegCloseKey(Handle);
      // Only a nonzero DWORD counts. A stored 0 would look like an unknown channel to put_Channel,
      // so it falls through to the plan.
      if (Status == ERROR_SUCCESS && Type == REG_DWORD && Value != 0)
        return Value;
    }
    return planFrequency(Space, Input == TunerInputCable, int32_t(Channel));
  }

  // The pins receive the address of this lock. Declared before them, it is also destroyed after
  // them.
  CCritSec Lock;
  AnalogPin Video;
  AnalogPin Audio;
};

} // namespace

// If memory runs out, nothrow makes this return null instead of throwing.
CUnknown *createTuner(LPUNKNOWN Outer, HRESULT *) { return new (std::nothrow) Tuner(Outer); }

} // namespace tavisk::tvcard
