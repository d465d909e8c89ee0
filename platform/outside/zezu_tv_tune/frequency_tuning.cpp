// The frequency tuning component: its one class and the module's entry
// points.
#include "platform/outside/zezu_tv_tune/zezu_tv_tune.h"

#include "platform/com/registration.h"
#include "platform/com/server.h"

#include <algorithm>
#include <cstdint>

namespace {

// What the tuner reaches, and its PLL's step.
constexpr ULONG MinimumHz = 44000000;
constexpr ULONG MaximumHz = 870000000;
constexpr ULONG StepHz = 62500;

class FrequencyTuning final : public tavisk::com::UnknownBase, public IZezuTVFrequencyTuning {
public:
  explicit FrequencyTuning(IUnknown *Outer) : UnknownBase(Outer) {}
  ~FrequencyTuning() override {
    putTuner(nullptr);
    if (Decoder)
      Decoder->Release();
  }
  TAVISK_DELEGATING_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    if (Object && Iid == IID_IZezuTVFrequencyTuning) {
      *Object = static_cast<IZezuTVFrequencyTuning *>(this);
      AddRef();
      return S_OK;
    }
    return UnknownBase::NonDelegatingQueryInterface(Iid, Object);
  }

  HRESULT STDMETHODCALLTYPE PutTVTuner(IAMTVTuner *Tuner) override {
    if (!Tuner)
      return E_POINTER;
    IKsPropertySet *Found = nullptr;
    HRESULT Result = Tuner->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void **>(&Found));
    if (FAILED(Result))
      return Result;
    putTuner(Found);
    Found->Release();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PutVideoDecoder(IAMAnalogVideoDecoder *New) override {
    if (!New)
      return E_POINTER;
    New->AddRef();
    if (Decoder)
      Decoder->Release();
    Decoder = New;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PutVideoFrequency(ULONG FrequencyHz) override {
    if (!Properties)
      return E_UNEXPECTED;
    if (FrequencyHz < MinimumHz || FrequencyHz > MaximumHz)
      return E_INVALIDARG;
    KSPROPERTY_TUNER_FREQUENCY_S Value{};
    Value.Property = {PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, 0};
    Value.Frequency = FrequencyHz;
    return Properties->Set(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, nullptr, 0, &Value, sizeof Value);
  }
  HRESULT STDMETHODCALLTYPE GetTuningInformation(void *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetVideoFrequencyRange(ULONG *Minimum, ULONG *Maximum, ULONG *Step) override {
    if (!Minimum || !Maximum || !Step)
      return E_POINTER;
    *Minimum = MinimumHz;
    *Maximum = MaximumHz;
    *Step = StepHz;
    return S_OK;
  }
  DWORD STDMETHODCALLTYPE ScanVideoFrequency(ULONG From, ULONG Step, ULONG *Found) override {
    if (!Found)
      return 0;
    *Found = ULONG(std::min<uint64_t>(uint64_t(From) + Step, UINT32_MAX));
    if (!Properties)
      return 0;
    LONG Offset = 0;
    BOOL Locked = FALSE, Signal = FALSE;
    if (FAILED(measure(From, &Offset, &Locked, &Signal)) || !Locked)
      return 0;
    // The picture locks long before the carrier is reached; only the PLL
    // tells a station from its approach. One move by its offset centres a
    // carrier within its reach (two steps and a half); one farther off is
    // left to a later step of the caller's scan, so a scan stops on the
    // carrier rather than where the picture first appears.
    ULONG Tuned = From;
    if (Offset != 0) {
      Tuned = ULONG(int64_t(From) + int64_t(Offset) * StepHz);
      if (FAILED(measure(Tuned, &Offset, &Locked, &Signal)) || !Locked || Offset != 0)
        return 0;
    }
    *Found = Tuned;
    return 1;
  }
  HRESULT STDMETHODCALLTYPE MeasureVideoFrequency(ULONG FrequencyHz, LONG *PllOffset, BOOL *Locked) override {
    if (!PllOffset || !Locked)
      return E_POINTER;
    BOOL Signal = FALSE;
    return measure(FrequencyHz, PllOffset, Locked, &Signal);
  }

private:
  void putTuner(IKsPropertySet *New) {
    if (New)
      New->AddRef();
    if (Properties)
      Properties->Release();
    Properties = New;
  }

  HRESULT measure(ULONG FrequencyHz, LONG *Offset, BOOL *Locked, BOOL *Signal) {
    *Offset = 0;
    *Locked = FALSE;
    *Signal = FALSE;
    HRESULT Result = PutVideoFrequency(FrequencyHz);
    if (FAILED(Result))
      return Result;
    KSPROPERTY_TUNER_STATUS_S Status{};
    Status.Property = {PROPSETID_TUNER, KSPROPERTY_TUNER_STATUS, 0};
    DWORD Returned = 0;
    Result = Properties->Get(PROPSETID_TUNER, KSPROPERTY_TUNER_STATUS, nullptr, 0, &Status, sizeof Status, &Returned);
    if (FAILED(Result))
      return Result;
    *Offset = LONG(Status.PLLOffset);
    *Signal = Status.SignalStrength != 0;
    // The picture locks wherever the tuner sees the station, well before
    // the PLL is centred on its carrier: the offset says where the carrier
    // is, the lock that there is one.
    *Locked = *Signal;
    return S_OK;
  }

  IKsPropertySet *Properties = nullptr;
  IAMAnalogVideoDecoder *Decoder = nullptr;
};

const tavisk::com::ClassEntry Classes[] = {
    {&CLSID_ZezuTVFrequencyTuning, tavisk::com::createInstance<FrequencyTuning>, false},
};

tavisk::com::ClassRegistration registration(const std::string &Path) {
  tavisk::com::ClassRegistration Class;
  Class.Clsid = CLSID_ZezuTVFrequencyTuning;
  Class.Name = "TVFrequencyTuning Class";
  Class.ServerPath = Path;
  Class.ThreadingModel = "Both";
  Class.ProgId = ZezuTVTuneProgId;
  return Class;
}

} // namespace

TAVISK_EXPORT HRESULT DllGetClassObject(REFCLSID Clsid, REFIID Iid, void **Object) {
  return tavisk::com::getClassObject(Classes, Clsid, Iid, Object);
}

TAVISK_EXPORT HRESULT DllCanUnloadNow() { return tavisk::com::moduleCanUnloadNow(); }

TAVISK_EXPORT HRESULT DllRegisterServer() {
  std::string Path = tavisk::com::moduleSuitePath(reinterpret_cast<const void *>(&DllRegisterServer));
  if (Path.empty())
    return SELFREG_E_CLASS;
  return tavisk::com::registerClass(registration(Path));
}

TAVISK_EXPORT HRESULT DllUnregisterServer() { return tavisk::com::unregisterClass(registration("")); }
