/*
 * Finds the pins of a crossbar filter by name, index or physical type, and asks the crossbar which
 * input feeds a given output. GetAllPins sorts the filter's pins into two lists by direction. The
 * name and pin lookups answer from those lists, so it has to run before them. The type and routing
 * lookups question the IAMCrossbar passed with each call and need no lists. RoutedVideoInputName
 * joins both ways: it takes the input number the crossbar reports as an index into the input list.
 */
#include "capgraph/crossbar_ctrl.h"

#include <strings.h>

namespace capgraph {

namespace {
constexpr size_t MaxPinName = 255;
}

CCrossbarCtrl::CCrossbarCtrl(CTraceFile *TheTrace) : Trace(TheTrace) {
  if (Trace)
    Trace->write("CCrossbarCtrl::CCrossbarCtrl()");
}

CCrossbarCtrl::~CCrossbarCtrl() {
  if (Trace)
    Trace->write("CCrossbarCtrl::~CCrossbarCtrl()");
  // Each entry owns the reference that Next() returned with its pin, and it is given back here.
  for (auto *List : {&Inputs, &Outputs})
    for (PinEntry &E : *List)
      E.Pin->Release();
}

HRESULT CCrossbarCtrl::GetAllPins(IBaseFilter *Crossbar) {
  if (Trace)
    Trace->write("CCrossbarCtrl::GetAllPins()");
  IEnumPins *Enum = nullptr;
  HRESULT Result = Crossbar ? Crossbar->EnumPins(&Enum) : E_POINTER;
  if (FAILED(Result)) {
    if (Trace)
      Trace->error("EnumPins()", Result);
    return Result;
  }
  IPin *Pin = nullptr;
  // A null fetched count is allowed because one pin is asked for at a time; any answer but S_OK
  // ends the loop.
  while (Enum->Next(1, &Pin, nullptr) == S_OK) {
    PIN_INFO Info{};
    Result = Pin->QueryPinInfo(&Info);
    if (FAILED(Result)) {
      if (Trace)
        Trace->error("QueryPinInfo()", Result);
      // This pin is in no list yet, so the destructor would not release it. Pins listed earlier
      // stay in their lists.
      Pin->Release();
      Enum->Release();
      return Result;
    }
    // QueryPinInfo adds a reference to the owning filter, which would leak if it were not released
    // here.
    if (Info.pFilter)
      Info.pFilter->Release();
    std::vector<PinEntry> &List = Info.dir == PINDIR_INPUT ? Inputs : Outputs;
    // The index counts pins of the same direction only: pins arriving as input, output, input get
    // 0, 0 and 1.
    PinEntry Entry{Pin, long(List.size()), std::string(Info.achName).substr(0, MaxPinName)};
    if (Trace)
      Trace->writef("\tlIndex=%ld, szName=%s\n", Entry.Index, Entry.Name.c_str());
    List.push_back(std::move(Entry));
  }
  Enum->Release();
  return S_OK;
}

long CCrossbarCtrl::InputIndexOfName(const std::string &Name) const {
  for (const PinEntry &E : Inputs)
    if (strcasecmp(E.Name.c_str(), Name.c_str()) == 0)
      return E.Index;
  return -1;
}

std::optional<std::string> CCrossbarCtrl::NameOfInputIndex(long Index) const {
  for (const PinEntry &E : Inputs)
    if (E.Index == Index)
      return E.Name;
  return std::nullopt;
}

long CCrossbarCtrl::pinOfType(IAMCrossbar *Crossbar, BOOL Input, long PhysicalType) const {
  long OutputCount = 0, InputCount = 0;
  HRESULT Result = Crossbar ? Crossbar->get_PinCounts(&OutputCount, &InputCount) : E_POINTER;
  if (FAILED(Result) && Trace)
    Trace->error("get_PinCounts()", Result);
  long Count = Input ? InputCount : OutputCount;
  // After a failed count both numbers are still 0, so the loop is skipped and a null Crossbar is
  // not used.
  for (long I = 0; I < Count; ++I) {
    long Related = 0, Type = 0;
    Result = Crossbar->get_CrossbarPinInfo(Input, I, &Related, &Type);
    if (FAILED(Result)) {
      if (Trace)
        Trace->error(Input ? "get_CrossbarPinInfo(TRUE, ...)" : "get_CrossbarPinInfo(FALSE, ...)", Result);
      // An unreadable pin is passed over, since a later one may still match.
      continue;
    }
    if (Type == PhysicalType)
      return I;
  }
  if (Trace)
    Trace->writef("\tError : the index of the wanted %s pin (type %ld) was not found\n", Input ? "input" : "output",
                  PhysicalType);
  return -1;
}

long CCrossbarCtrl::InputPinOfType(IAMCrossbar *Crossbar, long Type) const { return pinOfType(Crossbar, TRUE, Type); }
long CCrossbarCtrl::OutputPinOfType(IAMCrossbar *Crossbar, long Type) const {
  return pinOfType(Crossbar, FALSE, Type);
}

long CCrossbarCtrl::RoutedInput(IAMCrossbar *Crossbar, long Output) const {
  long Input = -1;
  HRESULT Result = Crossbar ? Crossbar->get_IsRoutedTo(Output, &Input) : E_POINTER;
  if (FAILED(Result)) {
    if (Trace)
      Trace->error("get_IsRoutedTo()", Result);
    return -1;
  }
  // Still -1 if the call succeeded without naming an input.
  return Input;
}

long CCrossbarCtrl::RoutedVideoInput(IAMCrossbar *Crossbar) const {
  long Output = OutputPinOfType(Crossbar, PhysConn_Video_VideoDecoder);
  // Without a decoder output there is no route to ask about.
  return Output < 0 ? -1 : RoutedInput(Crossbar, Output);
}

long CCrossbarCtrl::RoutedAudioInput(IAMCrossbar *Crossbar) const {
  long Output = OutputPinOfType(Crossbar, PhysConn_Audio_AudioDecoder);
  return Output < 0 ? -1 : RoutedInput(Crossbar, Output);
}

std::optional<std::string> CCrossbarCtrl::RoutedVideoInputName(IAMCrossbar *Crossbar) const {
  long Input = RoutedVideoInput(Crossbar);
  return Input < 0 ? std::nullopt : NameOfInputIndex(Input);
}

long CCrossbarCtrl::pinAt(const std::vector<PinEntry> &List, long Index, IPin **Pin) {
  for (const PinEntry &E : List)
    if (E.Index == Index) {
      // The caller owns this extra reference and must release it. When the index is not found,
      // *Pin is left untouched.
      E.Pin->AddRef();
      *Pin = E.Pin;
      return 0;
    }
  return -1;
}

long CCrossbarCtrl::InputPin(long Index, IPin **Pin) const { return pinAt(Inputs, Index, Pin); }
long CCrossbarCtrl::OutputPin(long Index, IPin **Pin) const { return pinAt(Outputs, Index, Pin); }

} // namespace capgraph
