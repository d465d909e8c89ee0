#include "platform/dshow/tvcard/device.h"

namespace tavisk::tvcard {

// Signals pass through at most this many filters: a loop of wires (an output
// fed back into its own filter) ends there instead of recursing for ever.
static constexpr int MaxDepth = 8;

AnalogSignal signalInto(IPin *Input, int Depth) {
  AnalogSignal None;
  if (!Input || Depth > MaxDepth)
    return None;
  IPin *Peer = nullptr;
  if (Input->ConnectedTo(&Peer) != S_OK || !Peer)
    return None;
  PIN_INFO Info{};
  HRESULT Result = Peer->QueryPinInfo(&Info);
  if (FAILED(Result) || !Info.pFilter) {
    Peer->Release();
    return None;
  }
  // The output's number among its filter's outputs.
  int OutputIndex = -1, Counted = 0;
  IEnumPins *Pins = nullptr;
  if (SUCCEEDED(Info.pFilter->EnumPins(&Pins))) {
    IPin *Pin = nullptr;
    while (OutputIndex < 0 && Pins->Next(1, &Pin, nullptr) == S_OK) {
      PIN_DIRECTION Direction;
      Pin->QueryDirection(&Direction);
      if (Direction == PINDIR_OUTPUT) {
        if (Pin == Peer)
          OutputIndex = Counted;
        ++Counted;
      }
      Pin->Release();
    }
    Pins->Release();
  }
  AnalogSignal Signal;
  ITaviskAnalogSource *Source = nullptr;
  if (OutputIndex >= 0 &&
      SUCCEEDED(Info.pFilter->QueryInterface(IID_ITaviskAnalogSource, reinterpret_cast<void **>(&Source)))) {
    Source->SignalAt(OutputIndex, Depth + 1, &Signal);
    Source->Release();
  }
  Info.pFilter->Release();
  Peer->Release();
  return Signal;
}

HRESULT CardAccess::load(IPropertyBag *Bag) {
  if (!Bag)
    return E_POINTER;
  if (State)
    return E_UNEXPECTED; // the card is chosen once
  VARIANT Value;
  VariantInit(&Value);
  Value.vt = VT_I4;
  if (SUCCEEDED(Bag->Read("Card", &Value, nullptr)) && Value.vt == VT_I4 && Value.lVal >= 0)
    Card = int(Value.lVal);
  VariantClear(&Value);
  state();
  return S_OK;
}

CardState &CardAccess::state() {
  if (!State) {
    State = std::make_unique<CardStateView>(Card);
    refresh();
  }
  return State->get();
}

void CardAccess::refresh() {
  CardSettings FreshSettings = readCardSettings(Card);
  std::vector<Station> FreshStations = readStations();
  std::lock_guard<std::mutex> Guard(StationsLock);
  // The variant is the hardware's: it decides the filters' pins, which must
  // not change under a graph.
  if (Loaded)
    FreshSettings.Variant = Settings.Variant;
  Settings = std::move(FreshSettings);
  Stations = std::move(FreshStations);
  Loaded = true;
}

AnalogPin::AnalogPin(CBaseFilter *Filter, CCritSec *Lock, LPCOLESTR Name, PIN_DIRECTION Direction,
                     const GUID &MajorType)
    : CBasePin("Analog pin", Filter, Lock, nullptr, Name, Direction), MajorType(MajorType) {}

HRESULT AnalogPin::CheckMediaType(const CMediaType *Type) {
  return Type && *Type->Type() == MajorType ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AnalogPin::GetMediaType(int Position, CMediaType *Type) {
  if (Position < 0)
    return E_INVALIDARG;
  if (Position > 0)
    return VFW_S_NO_MORE_ITEMS;
  Type->InitMediaType();
  Type->SetType(&MajorType);
  Type->SetSubtype(&MEDIASUBTYPE_None);
  Type->SetFormatType(&FORMAT_None);
  return S_OK;
}

} // namespace tavisk::tvcard
