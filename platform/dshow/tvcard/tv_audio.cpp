// TV audio: one analog input from the tuner, one output to the crossbar, and
// the sound mode (IAMTVAudio). The modes a station offers are its own.
#include "platform/dshow/tvcard/devices.h"

#include <new>

namespace tavisk::tvcard {

// Accepts mono or stereo alone, or exactly one language, alone or with one of these two. Language
// B with stereo passes; 0, mono with stereo, and two languages together do not.
bool isTVAudioMode(long Mode) {
  switch (Mode) {
  case AMTVAUDIO_MODE_MONO:
  case AMTVAUDIO_MODE_STEREO:
  case AMTVAUDIO_MODE_LANG_A:
  case AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_MONO:
  case AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_STEREO:
  case AMTVAUDIO_MODE_LANG_B:
  case AMTVAUDIO_MODE_LANG_B | AMTVAUDIO_MODE_MONO:
  case AMTVAUDIO_MODE_LANG_B | AMTVAUDIO_MODE_STEREO:
  case AMTVAUDIO_MODE_LANG_C:
  case AMTVAUDIO_MODE_LANG_C | AMTVAUDIO_MODE_MONO:
  case AMTVAUDIO_MODE_LANG_C | AMTVAUDIO_MODE_STEREO:
    return true;
  default:
    return false;
  }
}

namespace {

// Passes the analog signal from its input to its output and holds the sound mode interface. The
// mode and the tuned frequency are in the shared card state, not in this object.
class TVAudio final : public DeviceFilter, public IAMTVAudio, public ITaviskAnalogSource {
public:
  explicit TVAudio(LPUNKNOWN Outer)
      : DeviceFilter("TV Audio", Outer, &Lock, CLSID_TaviskTVAudio),
        In(this, &Lock, "TVAudio In", PINDIR_INPUT, MEDIATYPE_AnalogAudio),
        Out(this, &Lock, "TVAudio Out", PINDIR_OUTPUT, MEDIATYPE_AnalogAudio) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    if (Iid == IID_IAMTVAudio)
      return GetInterface(static_cast<IAMTVAudio *>(this), Object);
    if (Iid == IID_ITaviskAnalogSource)
      return GetInterface(static_cast<ITaviskAnalogSource *>(this), Object);
    return DeviceFilter::NonDelegatingQueryInterface(Iid, Object);
  }
  int GetPinCount() override { return 2; }
  CBasePin *GetPin(int Index) override { return Index == 0 ? &In : Index == 1 ? &Out : nullptr; }

  // OutputIndex counts outputs only, so 0 means the Out pin, although GetPin has it at index 1.
  // Any other index gets an empty signal along with the error.
  STDMETHODIMP SignalAt(int OutputIndex, int Depth, AnalogSignal *Signal) override {
    *Signal = OutputIndex == 0 ? signalInto(&In, Depth) : AnalogSignal();
    return OutputIndex == 0 ? S_OK : E_INVALIDARG;
  }

  // This is the fixed set for the device, whatever is tuned; GetAvailableTVAudioModes narrows it
  // to the station.
  STDMETHODIMP GetHardwareSupportedTVAudioModes(long *Modes) override {
    if (!Modes)
      return E_POINTER;
    *Modes = AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_STEREO | AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_LANG_B |
             AMTVAUDIO_MODE_LANG_C;
    return S_OK;
  }
  // What the tuned station broadcasts; nothing without a station.
  STDMETHODIMP GetAvailableTVAudioModes(long *Modes) override {
    if (!Modes)
      return E_POINTER;
    // The vector is kept in a local because S points into it. The frequency comes from the card
    // state, so the answer does not depend on the input pin being connected.
    std::vector<Station> OnAir = stations();
    const Station *S = stationNear(OnAir, state().FrequencyHz.load());
    *Modes = S ? long(S->SoundModes) : 0;
    return S_OK;
  }
  STDMETHODIMP get_TVAudioMode(long *Mode) override {
    if (!Mode)
      return E_POINTER;
    *Mode = state().TVAudioMode.load();
    return S_OK;
  }
  STDMETHODIMP put_TVAudioMode(long Mode) override {
    // Only the form of the mode is checked, not whether the current station offers it. A mode can
    // thus be set before tuning and stays set across channel changes; layoutOfMode weighs a mode
    // against what is offered.
    if (!isTVAudioMode(Mode))
      return E_INVALIDARG;
    state().TVAudioMode = int32_t(Mode);
    return S_OK;
  }
  STDMETHODIMP RegisterNotificationCallBack(IAMTunerNotification *, long) override { return E_NOTIMPL; }
  STDMETHODIMP UnRegisterNotificationCallBack(IAMTunerNotification *) override { return E_NOTIMPL; }

private:
  CCritSec Lock;
  AnalogPin In;
  AnalogPin Out;
};

} // namespace

// Returns null when the allocation fails, since nothrow suppresses the exception.
CUnknown *createTVAudio(LPUNKNOWN Outer, HRESULT *) { return new (std::nothrow) TVAudio(Outer); }

} // namespace tavisk::tvcard
