// Adding and removing filters, and building connections.
#include "platform/dshow/graph/filter_graph.h"

#include "platform/dshow/graph/enum_filters.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace tavisk::dshow {

namespace {

// A held COM reference, released on scope exit.
template <class T> class Ref {
public:
  Ref() = default;
  // Takes over a reference the caller already owns; it does not add one.
  explicit Ref(T *P) : P(P) {}
  ~Ref() {
    if (P)
      P->Release();
  }
  Ref(const Ref &) = delete;
  Ref &operator=(const Ref &) = delete;
  // For calls that hand back a reference. Use it on an empty Ref only, since a pointer already
  // held would be overwritten without being released.
  T **out() { return &P; }
  T *get() const { return P; }
  T *operator->() const { return P; }
  explicit operator bool() const { return P != nullptr; }

private:
  T *P = nullptr;
};

// The pins of Filter in one direction, referenced.
std::vector<IPin *> pinsOf(IBaseFilter *Filter, PIN_DIRECTION Wanted) {
  // The order is the one the filter's enumerator gives, and a filter that cannot enumerate yields
  // an empty list. The caller must pass the result to releaseAll.
  std::vector<IPin *> Pins;
  Ref<IEnumPins> Enum;
  if (FAILED(Filter->EnumPins(Enum.out())))
    return Pins;
  IPin *Pin = nullptr;
  while (Enum->Next(1, &Pin, nullptr) == S_OK) {
    PIN_DIRECTION Direction;
    // A wanted pin keeps the reference Next gave it, which now belongs to the list; others are
    // released at once.
    if (SUCCEEDED(Pin->QueryDirection(&Direction)) && Direction == Wanted)
      Pins.push_back(Pin);
    else
      Pin->Release();
  }
  return Pins;
}

void releaseAll(std::vector<IPin *> &Pins) {
  for (IPin *P : Pins)
    P->Release();
  Pins.clear();
}

bool isConnected(IPin *Pin) {
  IPin *Peer = nullptr;
  if (Pin->ConnectedTo(&Peer) != S_OK || !Peer)
    return false;
  Peer->Release();
  return true;
}

// Gives a borrowed pointer, or null when the pin does not answer. Callers use it to compare
// against the entries in m_Filters, not to keep it.
IBaseFilter *filterOf(IPin *Pin) {
  PIN_INFO Info{};
  if (FAILED(Pin->QueryPinInfo(&Info)))
    return nullptr;
  if (Info.pFilter)
    Info.pFilter->Release(); // the graph holds it
  return Info.pFilter;
}

// The major and sub types Out offers, for matching registered filters.
std::vector<RegisteredPinType> offeredTypes(IPin *Out) {
  std::vector<RegisteredPinType> Types;
  Ref<IEnumMediaTypes> Enum;
  // An empty list, from a failure here or an output with no types, makes takesAnyOf accept a
  // filter merely for having an input.
  if (FAILED(Out->EnumMediaTypes(Enum.out())))
    return Types;
  AM_MEDIA_TYPE *Type = nullptr;
  while (Enum->Next(1, &Type, nullptr) == S_OK) {
    Types.push_back({Type->majortype, Type->subtype});
    DeleteMediaType(Type);
  }
  return Types;
}

// GUID_NULL is a wildcard on the registered side only. A registered video major type with a
// GUID_NULL subtype takes video of whatever subtype, but not audio; an offered GUID_NULL matches
// only a registered GUID_NULL.
bool typeMatches(const RegisteredPinType &Registered, const RegisteredPinType &Offered) {
  return (Registered.Major == GUID_NULL || Registered.Major == Offered.Major) &&
         (Registered.Sub == GUID_NULL || Registered.Sub == Offered.Sub);
}

// Whether a registered filter has an input that could take one of Offered
// (an output that offers nothing yet matches any input).
bool takesAnyOf(const RegisteredFilter &Filter, const std::vector<RegisteredPinType> &Offered) {
  for (const RegisteredPin &Pin : Filter.Pins) {
    if (Pin.Output)
      continue;
    if (Offered.empty() || Pin.Types.empty())
      return true;
    for (const RegisteredPinType &R : Pin.Types)
      for (const RegisteredPinType &O : Offered)
        if (typeMatches(R, O))
          return true;
  }
  return false;
}

// Registered filters above MERIT_DO_NOT_USE, best first.
std::vector<RegisteredFilter> candidates() {
  std::vector<RegisteredFilter> All = readFilterRegistrations(CLSID_LegacyAmFilterCategory);
  // The limit itself is excluded too: a filter with exactly MERIT_DO_NOT_USE is not picked
  // automatically.
  std::erase_if(All, [](const RegisteredFilter &F) { return F.Merit <= MERIT_DO_NOT_USE; });
  // Stable, so filters of equal merit keep the order in which they were read.
  std::stable_sort(All.begin(), All.end(),
                   [](const RegisteredFilter &A, const RegisteredFilter &B) { return A.Merit > B.Merit; });
  return All;
}

// Render looks this many filters deep before it gives up on a branch.
constexpr int MaxRenderDepth = 5;

} // namespace

bool FilterGraph::inGraph(IBaseFilter *Filter) {
  return std::any_of(m_Filters.begin(), m_Filters.end(), [Filter](const Entry &E) { return E.Filter == Filter; });
}

// Returns Wanted when it is free, otherwise the first free numbered form: with "Decoder" and
// "Decoder 0001" taken, the result is "Decoder 0002". An empty string means that all numbers up to
// 9999 are in use.
std::string FilterGraph::uniqueName(const std::string &Wanted) {
  auto Taken = [this](const std::string &Name) {
    return std::any_of(m_Filters.begin(), m_Filters.end(), [&](const Entry &E) { return E.Name == Name; });
  };
  if (!Taken(Wanted))
    return Wanted;
  for (int N = 1; N < 10000; ++N) {
    char Suffix[16];
    std::snprintf(Suffix, sizeof Suffix, " %04d", N);
    // The suffix is five characters, a space and four digits, so the base is cut to leave room for
    // it and the terminator within MAX_FILTER_NAME.
    std::string Name = Wanted.substr(0, MAX_FILTER_NAME - 1 - 5) + Suffix;
    if (!Taken(Name))
      return Name;
  }
  return {};
}

STDMETHODIMP FilterGraph::AddFilter(IBaseFilter *Filter, LPCOLESTR Name) {
  if (!Filter)
    return E_POINTER;
  CAutoLock Guard(&m_GraphLock);
  if (inGraph(Filter))
    return VFW_E_DUPLICATE_NAME;
  std::string Wanted = Name && *Name ? Name : "Filter";
  std::string Given = uniqueName(Wanted);
  if (Given.empty())
    return VFW_E_DUPLICATE_NAME;
  // Joining comes before the list is touched, so a filter that refuses leaves m_Filters as it was.
  HRESULT Result = Filter->JoinFilterGraph(static_cast<IFilterGraph2 *>(this), Given.c_str());
  if (FAILED(Result))
    return Result;
  Filter->AddRef();
  m_Filters.push_back({Filter, Given});
  // A filter added after the clock was chosen would otherwise run without it, as SetSyncSource
  // reaches only the filters present at the time.
  if (m_pClock)
    Filter->SetSyncSource(m_pClock);
  // The duplicate code is for a caller who asked for a name and got another. With no name given, a
  // filter that becomes "Filter 0001" still returns S_OK.
  return Given == Wanted || !Name || !*Name ? S_OK : VFW_S_DUPLICATE_NAME;
}

void FilterGraph::disconnectFilter(IBaseFilter *Filter) {
  for (PIN_DIRECTION D : {PINDIR_INPUT, PINDIR_OUTPUT}) {
    std::vector<IPin *> Pins = pinsOf(Filter, D);
    for (IPin *Pin : Pins) {
      IPin *Peer = nullptr;
      if (Pin->ConnectedTo(&Peer) == S_OK && Peer) {
        // Disconnect clears only the pin it is called on, so both ends are told.
        Peer->Disconnect();
        Peer->Release();
      }
      Pin->Disconnect();
    }
    releaseAll(Pins);
  }
}

STDMETHODIMP FilterGraph::RemoveFilter(IBaseFilter *Filter) {
  if (!Filter)
    return E_POINTER;
  CAutoLock Guard(&m_GraphLock);
  auto It = std::find_if(m_Filters.begin(), m_Filters.end(), [Filter](const Entry &E) { return E.Filter == Filter; });
  if (It == m_Filters.end())
    return VFW_E_NOT_FOUND;
  // Pins of an active filter may refuse to disconnect, so it is stopped first.
  if (m_State != State_Stopped)
    Filter->Stop();
  disconnectFilter(Filter);
  Filter->SetSyncSource(nullptr);
  Filter->JoinFilterGraph(nullptr, nullptr);
  m_Filters.erase(It);
  // Last, because it drops the graph's reference and may destroy the filter.
  Filter->Release();
  return S_OK;
}

STDMETHODIMP FilterGraph::EnumFilters(IEnumFilters **Enum) {
  if (!Enum)
    return E_POINTER;
  CAutoLock Guard(&m_GraphLock);
  std::vector<IBaseFilter *> All;
  for (const Entry &E : m_Filters)
    All.push_back(E.Filter);
  *Enum = new (std::nothrow) FilterEnumerator(std::move(All), 0);
  return *Enum ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP FilterGraph::FindFilterByName(LPCOLESTR Name, IBaseFilter **Filter) {
  if (!Name || !Filter)
    return E_POINTER;
  CAutoLock Guard(&m_GraphLock);
  for (const Entry &E : m_Filters) {
    if (E.Name == Name) {
      *Filter = E.Filter;
      E.Filter->AddRef();
      return S_OK;
    }
  }
  *Filter = nullptr;
  return VFW_E_NOT_FOUND;
}

STDMETHODIMP FilterGraph::ConnectDirect(IPin *Out, IPin *In, const AM_MEDIA_TYPE *Type) {
  if (!Out || !In)
    return E_POINTER;
  CAutoLock Guard(&m_GraphLock);
  if (m_State != State_Stopped)
    return VFW_E_NOT_STOPPED;
  IBaseFilter *OutFilter = filterOf(Out);
  IBaseFilter *InFilter = filterOf(In);
  if (!inGraph(OutFilter) || !inGraph(InFilter))
    return VFW_E_NOT_IN_GRAPH;
  if (OutFilter == InFilter)
    return VFW_E_CIRCULAR_GRAPH;
  PIN_DIRECTION D;
  if (FAILED(Out->QueryDirection(&D)) || D != PINDIR_OUTPUT)
    return VFW_E_INVALID_DIRECTION;
  return Out->Connect(In, Type);
}

STDMETHODIMP FilterGraph::Reconnect(IPin *Pin) { return ReconnectEx(Pin, nullptr); }

STDMETHODIMP FilterGraph::ReconnectEx(IPin *Pin, const AM_MEDIA_TYPE *Type) {
  if (!Pin)
    return E_POINTER;
  CAutoLock Guard(&m_GraphLock);
  if (m_State != State_Stopped)
    return VFW_E_NOT_STOPPED;
  IPin *Peer = nullptr;
  if (Pin->ConnectedTo(&Peer) != S_OK)
    return VFW_E_NOT_CONNECTED;
  PIN_DIRECTION D;
  Pin->QueryDirection(&D);
  IPin *Out = D == PINDIR_OUTPUT ? Pin : Peer;
  IPin *In = D == PINDIR_OUTPUT ? Peer : Pin;
  // Both ends must be free before Connect. If the new connection fails, they stay disconnected;
  // the old one is not restored.
  Out->Disconnect();
  In->Disconnect();
  HRESULT Result = Out->Connect(In, Type);
  Peer->Release();
  return Result;
}

STDMETHODIMP FilterGraph::Disconnect(IPin *Pin) {
  if (!Pin)
    return E_POINTER;
  return Pin->Disconnect();
}

// Tries to bridge Out and In with Middle alone: first Out to a free input, then a free output to
// In. Both connections stand on success; on failure the input side is undone and the next input
// tried.
HRESULT FilterGraph::connectVia(IBaseFilter *Middle, IPin *Out, IPin *In) {
  std::vector<IPin *> Inputs = pinsOf(Middle, PINDIR_INPUT);
  HRESULT Result = VFW_E_CANNOT_CONNECT;
  for (IPin *MiddleIn : Inputs) {
    if (isConnected(MiddleIn) || FAILED(Out->Connect(MiddleIn, nullptr)))
      continue;
    // Listed only now, since some filters create their output pins once the input is connected.
    std::vector<IPin *> Outputs = pinsOf(Middle, PINDIR_OUTPUT);
    for (IPin *MiddleOut : Outputs) {
      if (!isConnected(MiddleOut) && SUCCEEDED(MiddleOut->Connect(In, nullptr))) {
        Result = S_OK;
        break;
      }
    }
    releaseAll(Outputs);
    if (SUCCEEDED(Result))
      break;
    // Take back what this try connected.
    Out->Disconnect();
    MiddleIn->Disconnect();
  }
  releaseAll(Inputs);
  return Result;
}

HRESULT FilterGraph::connectThroughGraphFilter(IPin *Out, IPin *In) {
  IBaseFilter *OutFilter = filterOf(Out);
  IBaseFilter *InFilter = filterOf(In);
  std::vector<IBaseFilter *> Others;
  // The two ends are left out, or a filter could be wired into a loop with itself.
  for (const Entry &E : m_Filters)
    if (E.Filter != OutFilter && E.Filter != InFilter)
      Others.push_back(E.Filter);
  for (IBaseFilter *Middle : Others)
    if (SUCCEEDED(connectVia(Middle, Out, In)))
      return S_OK;
  return VFW_E_CANNOT_CONNECT;
}

// Adds matching registered filters one at a time, best merit first, and calls Try until one
// succeeds. The success code comes back unchanged, so renderPin can pass on a partial render;
// E_FAIL means none worked, and the callers replace it with their own code.
HRESULT FilterGraph::tryRegisteredFilters(IPin *Out, const std::function<HRESULT(IBaseFilter *)> &Try) {
  std::vector<RegisteredPinType> Offered = offeredTypes(Out);
  for (const RegisteredFilter &Candidate : candidates()) {
    if (!takesAnyOf(Candidate, Offered))
      continue;
    Ref<IBaseFilter> Next;
    if (FAILED(CoCreateInstance(Candidate.Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void **>(Next.out()))))
      continue;
    // AddFilter and RemoveFilter lock the graph again while the caller holds it, so m_GraphLock
    // must be recursive. After a success the reference in m_Filters keeps the filter when Next
    // goes out of scope.
    if (FAILED(AddFilter(Next.get(), Candidate.Name.c_str())))
      continue;
    HRESULT Result = Try(Next.get());
    if (SUCCEEDED(Result))
      return Result;
    // A failed try leaves nothing behind.
    RemoveFilter(Next.get());
  }
  return E_FAIL;
}

HRESULT FilterGraph::connectThroughRegistry(IPin *Out, IPin *In) {
  HRESULT Result = tryRegisteredFilters(Out, [&](IBaseFilter *Middle) { return connectVia(Middle, Out, In); });
  return SUCCEEDED(Result) ? S_OK : VFW_E_CANNOT_CONNECT;
}

STDMETHODIMP FilterGraph::Connect(IPin *Out, IPin *In) {
  if (!Out || !In)
    return E_POINTER;
  CAutoLock Guard(&m_GraphLock);
  HRESULT Result = ConnectDirect(Out, In, nullptr);
  // No filter in between could cure these, so the search is skipped.
  if (SUCCEEDED(Result) || Result == VFW_E_NOT_STOPPED || Result == VFW_E_NOT_IN_GRAPH ||
      Result == VFW_E_ALREADY_CONNECTED || Result == VFW_E_INVALID_DIRECTION || Result == VFW_E_CIRCULAR_GRAPH)
    return Result;
  // A pin in use may have failed ConnectDirect with some other code; without this test the search
  // would load filters for nothing.
  if (isConnected(Out) || isConnected(In))
    return VFW_E_ALREADY_CONNECTED;
  if (SUCCEEDED(connectThroughGraphFilter(Out, In)))
    return S_OK;
  if (SUCCEEDED(connectThroughRegistry(Out, In)))
    return S_OK;
  return VFW_E_CANNOT_CONNECT;
}

// Renders every output of a filter just connected. S_OK when all render,
// VFW_S_PARTIAL_RENDER when some do, VFW_E_CANNOT_RENDER when none does.
HRESULT FilterGraph::renderOutputs(IBaseFilter *Filter, int Depth) {
  std::vector<IPin *> Outputs = pinsOf(Filter, PINDIR_OUTPUT);
  if (Outputs.empty())
    return S_OK; // a renderer
  int Full = 0, Partial = 0, Failed = 0;
  for (IPin *Pin : Outputs) {
    // Outputs already connected are not counted, so a filter with all of them in use gives S_OK.
    if (isConnected(Pin))
      continue;
    HRESULT Result = renderPin(Pin, Depth + 1);
    if (Result == S_OK)
      ++Full;
    else if (SUCCEEDED(Result))
      ++Partial;
    else
      ++Failed;
  }
  releaseAll(Outputs);
  if (Partial == 0 && Failed == 0)
    return S_OK;
  // One output rendered and one failed gives Full 1, Failed 1: a partial render. A lone failure
  // gives a sum of 0: cannot render.
  return Full + Partial > 0 ? VFW_S_PARTIAL_RENDER : VFW_E_CANNOT_RENDER;
}

// Connects Out to a free input of Next and renders Next's outputs; takes
// the connection back when they do not render.
HRESULT FilterGraph::renderThrough(IBaseFilter *Next, IPin *Out, int Depth) {
  std::vector<IPin *> Inputs = pinsOf(Next, PINDIR_INPUT);
  HRESULT Result = VFW_E_CANNOT_RENDER;
  for (IPin *In : Inputs) {
    if (isConnected(In) || FAILED(Out->Connect(In, nullptr)))
      continue;
    Result = renderOutputs(Next, Depth);
    if (SUCCEEDED(Result))
      break;
    Out->Disconnect();
    In->Disconnect();
  }
  releaseAll(Inputs);
  return Result;
}

HRESULT FilterGraph::renderPin(IPin *Out, int Depth) {
  // Ends the mutual recursion with renderThrough and renderOutputs. Render starts at 0 and the
  // source pins of RenderFile at 1; going one filter further down adds 1, and a call at 6 fails at
  // once.
  if (Depth > MaxRenderDepth)
    return VFW_E_CANNOT_RENDER;
  IBaseFilter *Source = filterOf(Out);
  // Filters already in the graph first, then registered ones by merit.
  std::vector<IBaseFilter *> InGraph;
  // Copied, because trying registered filters deeper down adds to and erases from m_Filters, which
  // would break a loop over it.
  for (const Entry &E : m_Filters)
    if (E.Filter != Source)
      InGraph.push_back(E.Filter);
  for (IBaseFilter *Next : InGraph) {
    HRESULT Result = renderThrough(Next, Out, Depth);
    if (SUCCEEDED(Result))
      return Result;
  }
  HRESULT Result = tryRegisteredFilters(Out, [&](IBaseFilter *Next) { return renderThrough(Next, Out, Depth); });
  return SUCCEEDED(Result) ? Result : VFW_E_CANNOT_RENDER;
}

STDMETHODIMP FilterGraph::Render(IPin *Out) {
  if (!Out)
    return E_POINTER;
  CAutoLock Guard(&m_GraphLock);
  if (m_State != State_Stopped)
    return VFW_E_NOT_STOPPED;
  if (!inGraph(filterOf(Out)))
    return VFW_E_NOT_IN_GRAPH;
  PIN_DIRECTION D;
  if (FAILED(Out->QueryDirection(&D)) || D != PINDIR_OUTPUT)
    return VFW_E_INVALID_DIRECTION;
  if (isConnected(Out))
    return VFW_E_ALREADY_CONNECTED;
  return renderPin(Out, 0);
}

STDMETHODIMP FilterGraph::RenderEx(IPin *Out, DWORD, DWORD *) { return Render(Out); }

STDMETHODIMP FilterGraph::AddSourceFilter(LPCOLESTR File, LPCOLESTR Name, IBaseFilter **Filter) {
  if (!File || !Filter)
    return E_POINTER;
  *Filter = nullptr;
  Ref<IBaseFilter> Source;
  HRESULT Result = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    reinterpret_cast<void **>(Source.out()));
  if (FAILED(Result))
    return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
  Ref<IFileSourceFilter> Loader;
  if (FAILED(Source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void **>(Loader.out()))))
    return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
  Result = Loader->Load(File, nullptr);
  if (FAILED(Result))
    return Result;
  // Added only after the load worked, so a file that cannot be loaded leaves the graph unchanged.
  Result = AddFilter(Source.get(), Name && *Name ? Name : File);
  if (FAILED(Result))
    return Result;
  *Filter = Source.get();
  Source->AddRef();
  return S_OK;
}

STDMETHODIMP FilterGraph::RenderFile(LPCOLESTR File, LPCOLESTR) {
  if (!File)
    return E_POINTER;
  CAutoLock Guard(&m_GraphLock);
  Ref<IBaseFilter> Source;
  HRESULT Result = AddSourceFilter(File, File, Source.out());
  if (FAILED(Result))
    return Result;
  Result = renderOutputs(Source.get(), 0);
  // A partial render is a success code, so the source and what it feeds stay in the graph.
  if (FAILED(Result)) {
    RemoveFilter(Source.get());
    return Result;
  }
  return Result;
}

} // namespace tavisk::dshow
