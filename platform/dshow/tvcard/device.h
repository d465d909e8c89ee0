// What the card's device filters share: the card number their moniker's
// property bag names, the card's state and settings, analog pins that carry
// no samples, and the signal each analog output carries.
#pragma once

#include "platform/dshow/base/base.h"
#include "platform/dshow/tvcard/card.h"

#include <memory>
#include <mutex>
#include <utility>

namespace tavisk::tvcard {

// What an analog output carries at this moment: a picture (and sound) from
// a station or a plugged source, or nothing.
struct AnalogSignal {
  bool Present = false;
  uint32_t Station = 0;    // the station's number; 0 for a plugged source
  uint32_t SoundModes = 0; // the station's sound modes
  int32_t Input = 0;       // the physical type of the crossbar input it came in on; 0 none yet
  int32_t Channel = 0;     // the tuner's channel
};

// Each device filter answers this for its analog outputs, so a capture
// filter can follow the wires back to the tuner through the crossbar's
// routes. Only the card's own filters implement it.
DEFINE_GUID(IID_ITaviskAnalogSource, 0xD0A6061D, 0x4544, 0x4B71, 0xBB, 0xB0, 0xED, 0xC0, 0x48, 0x27, 0x33, 0xBD);
struct ITaviskAnalogSource : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SignalAt(int OutputIndex, int Depth, AnalogSignal *Signal) = 0;
};

// The signal arriving at Input, an input pin of one of the card's filters:
// what the output it is connected to carries, or nothing.
AnalogSignal signalInto(IPin *Input, int Depth);

// The card a device filter belongs to: chosen by the moniker's property bag
// ("Card"), card 0 until a bag is loaded; its state, settings and stations.
class CardAccess {
public:
  HRESULT load(IPropertyBag *Bag);
  int card() const { return Card; }
  CardState &state();
  // A copy, for the same reason as the stations below.
  CardSettings settings() {
    state();
    std::lock_guard<std::mutex> Guard(StationsLock);
    return Settings;
  }
  // The stations on the air and the settings, read when the card is chosen
  // and again by refresh() (each time the filter leaves the stopped state;
  // never per frame: the registry is a database). A copy, since a refresh
  // may replace them while a streaming thread looks.
  std::vector<Station> stations() {
    state();
    std::lock_guard<std::mutex> Guard(StationsLock);
    return Stations;
  }
  void refresh();

private:
  int Card = 0;
  std::unique_ptr<CardStateView> State;
  std::mutex StationsLock; // guards the settings and the stations
  CardSettings Settings;
  std::vector<Station> Stations;
  bool Loaded = false;
};

// A device filter built on Base (CBaseFilter or CSource) that loads its
// card from the moniker's property bag.
template <class Base> class Device : public Base, public IPersistPropertyBag {
public:
  template <class... Args> explicit Device(Args &&...A) : Base(std::forward<Args>(A)...) {}
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
    return this->GetOwner()->QueryInterface(Iid, Object);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return this->GetOwner()->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return this->GetOwner()->Release(); }
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    if (Iid == IID_IPersistPropertyBag)
      return GetInterface(static_cast<IPersistPropertyBag *>(this), Object);
    return Base::NonDelegatingQueryInterface(Iid, Object);
  }
  STDMETHODIMP GetClassID(CLSID *Clsid) override { return Base::GetClassID(Clsid); }
  STDMETHODIMP InitNew() override { return S_OK; }
  STDMETHODIMP Load(IPropertyBag *Bag, IErrorLog *) override {
    CAutoLock Guard(this->m_pLock);
    return Card.load(Bag);
  }
  STDMETHODIMP Save(IPropertyBag *, BOOL, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP Pause() override {
    {
      CAutoLock Guard(this->m_pLock);
      if (this->m_State == State_Stopped)
        Card.refresh();
    }
    return Base::Pause();
  }

  int card() const { return Card.card(); }
  CardState &state() { return Card.state(); }
  CardSettings settings() { return Card.settings(); }
  std::vector<Station> stations() { return Card.stations(); }

protected:
  CardAccess Card;
};

using DeviceFilter = Device<CBaseFilter>;

// An analog pin: it connects with one media type and carries no samples.
class AnalogPin : public CBasePin {
public:
  AnalogPin(CBaseFilter *Filter, CCritSec *Lock, LPCOLESTR Name, PIN_DIRECTION Direction, const GUID &MajorType);
  HRESULT CheckMediaType(const CMediaType *Type) override;
  HRESULT GetMediaType(int Position, CMediaType *Type) override;
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }

private:
  GUID MajorType;
};

} // namespace tavisk::tvcard
