// The TV graph manager's devices and graph building: the capture driver's
// devices found by their stored names, the suite's filters per client, the
// pins and control interfaces the other operations use, the tuner set-up
// and the worker threads; and the teardown that undoes all of it.
#include "capgraph/managers.h"

#include "capgraph/capgraph_object.h"
#include "capgraph/guide_script.h"
#include "capgraph/reg_key.h"
#include "filters/capsink/capsink.h"
#include "filters/encmux/encmux.h"
#include "filters/progscan/progscan.h"
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/outside/zezu_tv_tune/zezu_tv_tune.h"

#include <cstdarg>
#include <cstdio>
#include <strings.h>

namespace capgraph {

namespace {

// Ties a device category to the registry value holding the chosen device's name. DecideDevice
// writes that value and InitGraph reads it back, so both must go through the same row.
struct DeviceRow {
  const GUID *Category;
  const char *Value;     // under the machine-wide CAPGRAPH key
  const char *GraphName; // the filter's name in the graph
  const char *Kind;      // for the set-up questions
};

// The row order is a contract: DeviceIndex repeats it, and InitGraph pairs the first four rows
// with its Required filters by position. A new row in the middle would put filters into the wrong
// members.
const DeviceRow Devices[] = {
    {&AM_KSCATEGORY_TVTUNER, "TVTuner", "TV Tuner", "TV tuner"},
    {&AM_KSCATEGORY_TVAUDIO, "TVAudio", "TV Audio", "TV audio"},
    {&AM_KSCATEGORY_CROSSBAR, "Crossbar", "Crossbar", "crossbar"},
    {&CLSID_VideoInputDeviceCategory, "Video Capture", "Video Capture", "video capture"},
    {&CLSID_AudioInputDeviceCategory, "Audio Capture", "Audio Capture", "audio capture"},
};
enum DeviceIndex { Tuner, TvAudio, CrossbarDevice, VideoCapture, AudioCapture };

constexpr DWORD TassokCode = 3;
constexpr DWORD TassokFreqMin = 45250000, TassokFreqMax = 864250000;

// The FriendlyNames of a category's devices in enumeration order.
std::vector<std::string> deviceNames(const GUID &Category) {
  std::vector<std::string> Names;
  ComRef<ICreateDevEnum> Enum;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                              Enum.outVoid())))
    return Names;
  ComRef<IEnumMoniker> Monikers;
  // An empty category answers S_FALSE with a null enumerator, which SUCCEEDED would let through;
  // hence the comparison with S_OK.
  if (Enum->CreateClassEnumerator(Category, Monikers.out(), 0) != S_OK || !Monikers)
    return Names;
  for (;;) {
    ComRef<IMoniker> Moniker;
    if (Monikers->Next(1, Moniker.out(), nullptr) != S_OK)
      break;
    ComRef<IPropertyBag> Bag;
    std::string Name;
    if (SUCCEEDED(Moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, Bag.outVoid()))) {
      VARIANT Value;
      VariantInit(&Value);
      Value.vt = VT_BSTR;
      if (SUCCEEDED(Bag->Read("FriendlyName", &Value, nullptr)) && Value.vt == VT_BSTR && Value.bstrVal)
        Name = Value.bstrVal;
      VariantClear(&Value);
    }
    // A device whose name can't be read still adds an empty entry, so the list has one entry per
    // device and DecideDevice's test for two or more counts real devices.
    Names.push_back(Name);
  }
  return Names;
}

} // namespace

// Builds no graph: that waits for InitGraph. TheTrace may be null, in which case trace() does
// nothing, and report() likewise copes with a null owner.
CTVTunerMng::CTVTunerMng(CCapgraph *TheOwner, HRESULT *Result, CTraceFile *TheTrace)
    : Owner(TheOwner), Trace(TheTrace) {
  trace("->CTVTunerMng::CTVTunerMng()");
  GuideEnabled = CGuideJumpScript::IsGuideScriptEnabled();
  *Result = S_OK;
}

// ExitGraph also works when no graph was built or an InitGraph stopped halfway, so no state needs
// checking here.
CTVTunerMng::~CTVTunerMng() { ExitGraph(); }

void CTVTunerMng::trace(const char *Format, ...) {
  if (!Trace)
    return;
  va_list Args;
  va_start(Args, Format);
  Trace->vwritef(Format, Args);
  va_end(Args);
}

// Hands Result back unchanged, so a caller can report and return in one statement. Where a failure
// is tolerated, the caller reports and ignores the return value.
HRESULT CTVTunerMng::report(const char *Step, HRESULT Result) {
  if (Owner)
    Owner->reportError(Step, Result);
  return Result;
}

bool CTVTunerMng::tassok() const { return DWORD(QualtabGetHardwareNameCodeFromModel()) == TassokCode; }

// Stores a name for each device row. A single device is taken without a question, and a category
// without devices stores an empty name, which FindDevice never matches. With several devices the
// first stands unless another is confirmed: for A and B, the answers No, Yes store B, while No, No
// store A.
HRESULT CTVTunerMng::DecideDevice() {
  RegKey Machine;
  Machine.Create(HKEY_LOCAL_MACHINE, CapgraphKey);
  for (const DeviceRow &Row : Devices) {
    std::vector<std::string> Names = deviceNames(*Row.Category);
    std::string Choice = Names.empty() ? std::string() : Names.front();
    if (Names.size() >= 2) {
      for (const std::string &Name : Names) {
        std::string Question = std::string("Is this the right ") + Row.Kind + " filter?\n\n" + Name;
        if (MessageBox(nullptr, Question.c_str(), "Capture devices", MB_YESNO | MB_ICONQUESTION) == IDYES) {
          Choice = Name;
          break;
        }
      }
    }
    Machine.SetString(Row.Value, Choice);
    std::string Decided = std::string("The ") + Row.Kind + " filter is decided.\n\n" + Choice;
    MessageBox(nullptr, Decided.c_str(), "Capture devices", MB_OK | MB_ICONINFORMATION);
  }
  return S_OK;
}

// Walks the category and binds the first device whose FriendlyName equals Name, ignoring case; of
// two devices with the same name, the one enumerated first wins. The filter is only created here,
// and adding it to the graph is left to the caller.
HRESULT CTVTunerMng::FindDevice(const GUID &Category, const std::string &Name, ComRef<IBaseFilter> &Filter) {
  trace("FindDevice(%s)", Name.c_str());
  ComRef<ICreateDevEnum> Enum;
  HRESULT Result =
      CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum, Enum.outVoid());
  if (FAILED(Result))
    return Result;
  ComRef<IEnumMoniker> Monikers;
  Result = Enum->CreateClassEnumerator(Category, Monikers.out(), 0);
  if (FAILED(Result))
    return Result;
  // Built ahead because two exits use it: a category without devices, which gives a success code
  // but no enumerator, and a walk that ends without a match.
  std::string NotFound = "FindDevice(" + Name + ") not found";
  if (!Monikers)
    return report(NotFound.c_str(), E_FAIL);
  for (;;) {
    ComRef<IMoniker> Moniker;
    if (Monikers->Next(1, Moniker.out(), nullptr) != S_OK)
      break;
    ComRef<IPropertyBag> Bag;
    // A device whose properties can't be opened is passed over, so one bad entry does not hide the
    // devices after it.
    if (FAILED(Moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, Bag.outVoid())))
      continue;
    VARIANT Value;
    VariantInit(&Value);
    Value.vt = VT_BSTR;
    bool Match = SUCCEEDED(Bag->Read("FriendlyName", &Value, nullptr)) && Value.vt == VT_BSTR && Value.bstrVal &&
                 !Name.empty() && strcasecmp(Value.bstrVal, Name.c_str()) == 0;
    VariantClear(&Value);
    // The search ends at the first match even if creating its filter fails; that failure goes to
    // the caller and no later device is tried.
    if (Match)
      return Moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, Filter.outVoid());
  }
  return report(NotFound.c_str(), E_FAIL);
}

// If AddFilter fails, Filter still holds the created filter; it is a member of the manager, and
// ExitGraph releases it.
HRESULT CTVTunerMng::addDevice(const GUID &Category, const std::string &Name, const char *GraphName,
                               ComRef<IBaseFilter> &Filter) {
  HRESULT Result = FindDevice(Category, Name, Filter);
  if (FAILED(Result))
    return Result;
  Result = Graph->AddFilter(Filter.get(), GraphName);
  return FAILED(Result) ? report("AddFilter()", Result) : S_OK;
}

// For the suite's own and the system's filters, which have a fixed class ID and need no search by
// name. GraphName doubles as the step name when creation fails.
HRESULT CTVTunerMng::addFilter(const CLSID &Clsid, const char *GraphName, ComRef<IBaseFilter> &Filter) {
  HRESULT Result = CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, Filter.outVoid());
  if (FAILED(Result))
    return report(GraphName, Result);
  Result = Graph->AddFilter(Filter.get(), GraphName);
  return FAILED(Result) ? report("AddFilter()", Result) : S_OK;
}

// Builds in order of dependence: devices, the client's own filters, pins, interfaces, crossbar
// pins, tuner settings, worker threads and, for the viewer, a first channel. A failure returns at
// once and leaves what was built so far in the members; the next InitGraph or the destructor
// clears it through ExitGraph.
HRESULT CTVTunerMng::InitGraph(DWORD TheClient) {
  trace("->CTVTunerMng::InitGraph(client=0x%x)", unsigned(TheClient));
  // The component never asks twice, but a manager that still holds a graph
  // must not leak it or its threads.
  if (Graph)
    ExitGraph();
  if (TheClient == CAPGRAPH_CLIENT_RECORDER)
    QualtabReload();
  // Known before the sound is reset: a recorder leaves the TV line alone.
  Client = TheClient;
  TvSoundReset();
  int Region = QualtabGetCountryCode();
  Band = 0;
  // Codes 1 and 81 keep Band at 0 whatever the registry holds; another code, say 49, takes the
  // stored value, cut to 16 bits, or 0 when there is none.
  if (Region != 1 && Region != 81)
    Band = WORD(readDword(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk\\AreaSetup", "Band", 0));
  FirstTune = 1;
  ChipMode = LastChipMode = 0;
  Running = 0;

  // If the key can't be opened the names stay empty, and the build then fails at the first device,
  // since an empty name matches nothing.
  std::string Names[5];
  RegKey Machine;
  if (Machine.Open(HKEY_LOCAL_MACHINE, CapgraphKey))
    for (size_t I = 0; I < 5; ++I)
      Machine.QueryString(Devices[I].Value, &Names[I]);

  HRESULT Result =
      CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, Graph.outVoid());
  if (FAILED(Result))
    return report("CoCreateInstance(CLSID_FilterGraph)", Result);
  // Must stay in the order of the first four Devices rows. Audio capture is left out because only
  // the recorder needs it, and it has a fallback of its own.
  ComRef<IBaseFilter> *Required[] = {&TVTunerFilter, &TVAudioFilter, &CrossbarFilter, &VidCap};
  for (size_t I = 0; I < 4; ++I)
    if (FAILED(Result = addDevice(*Devices[I].Category, Names[I], Devices[I].GraphName, *Required[I])))
      return Result;

  const bool Tassok = tassok();
  // On this card the property set is required and its absence ends the build, whereas a failed
  // audio property set is only traced.
  if (Tassok) {
    if (FAILED(Result = VidCap.queryInto(IID_IKsPropertySet, KsPropSet)))
      return report("QueryInterface(IID_IKsPropertySet)", Result);
    if (!GetTassokAudioPropertySet())
      trace("failed GetTassokAudioPropertySet()");
  }

  if (TheClient == CAPGRAPH_CLIENT_VIEWER) {
    if (FAILED(Result = addFilter(CLSID_Progscan, "Corvane YUV to RGB", ColorSpaceConv)) ||
        FAILED(Result = addFilter(CLSID_VideoMixingRenderer, "Video Renderer", VidRender)))
      return Result;
  } else if (TheClient == CAPGRAPH_CLIENT_RECORDER) {
    // Looks for the stored device first and then for the owner's mixer device. Only when both are
    // missing does the build fail; without an owner the second name is empty and can't match.
    // AddFilter is called separately below because addDevice would end at the first miss.
    Result = FindDevice(*Devices[AudioCapture].Category, Names[AudioCapture], AudCap);
    if (FAILED(Result)) {
      report("FindDevice(Audio Capture)", Result);
      Result = FindDevice(*Devices[AudioCapture].Category, Owner ? Owner->mixerDeviceName() : "", AudCap);
      if (FAILED(Result))
        return Result;
    }
    if (FAILED(Result = Graph->AddFilter(AudCap.get(), "Audio Capture")))
      return report("AddFilter()", Result);
    if (FAILED(Result = addFilter(CLSID_Encmux, "MPEG Mux", Multiplexer)) ||
        FAILED(Result = addFilter(CLSID_Capsink, "Capsule Writer", Writer)))
      return Result;
  }

  // For the recorder Tuning stays null, so the block further down that sets the frequency limits
  // is skipped as well.
  if (Tassok && TheClient != CAPGRAPH_CLIENT_RECORDER) {
    Result = CoCreateInstance(CLSID_ZezuTVFrequencyTuning, nullptr, CLSCTX_INPROC_SERVER, IID_IZezuTVFrequencyTuning,
                              Tuning.outVoid());
    if (FAILED(Result))
      return report("CoCreateInstance(tuning component)", Result);
  }

  // The order is fixed: FindInterfaces queries the capture pins found by GetAllPins, and then
  // supplies the Crossbar used by takeCrossbarPins and the TVTuner used by setUpTuner. The chain
  // stops at the first failure, with its code in Result.
  if (FAILED(Result = GetAllPins()) || FAILED(Result = FindInterfaces()) || FAILED(Result = takeCrossbarPins()) ||
      FAILED(Result = setUpTuner()))
    return Result;

  if (Tuning && TVTuner && VideoDecoder) {
    Tuning->PutTVTuner(TVTuner.get());
    Tuning->PutVideoDecoder(VideoDecoder.get());
    ULONG Min = 0, Max = 0, Step = 0;
    // Only Step is kept from this answer; Min and Max are replaced by the fixed limits below. The
    // call must still succeed for the build to go on.
    Result = Tuning->GetVideoFrequencyRange(&Min, &Max, &Step);
    if (FAILED(Result)) {
      trace("get_VideoFreqMinMax() hr=0x%x", unsigned(Result));
      return report("get_VideoFreqMinMax()", Result);
    }
    // The component's own range is narrower than the card reaches.
    FreqMin = TassokFreqMin;
    FreqMax = TassokFreqMax;
    FreqStep = Step;
  }

  // Each thread is stopped before it is started, so that a build never begins with an old one.
  // Both start only once the interfaces are in place.
  MediaEvThreadStop();
  if (FAILED(Result = MediaEvThreadStart()))
    return Result;
  GeneralPurposeThreadStop();
  if (FAILED(Result = GeneralPurposeThreadStart()))
    return Result;
  // GraphStreams needs no check here: FindInterfaces has already ended the build if the graph did
  // not offer it.
  GraphStreams->SyncUsingStreamOffset(TRUE);

  if (TheClient == CAPGRAPH_CLIENT_VIEWER) {
    DWORD Channel = userDword("Channel");
    // A 0 here stands for no channel chosen: the database's first channel is used, or 1 if the
    // lookup fails. With 0 stored and a first channel of 13, the viewer tunes to 13. Should the
    // database itself answer 0, the tuning below is skipped.
    if (Channel == 0) {
      uint16_t First = 0;
      Channel = CHANDB_Get1stKavofromChannelSDB(&First) == 0 ? First : 1;
      Channel &= 0xFFFF;
    }
    // While another program records, the viewer shows what the tuner
    // carries: its channel is not forced on the recording.
    if (Channel > 0 && FAILED(Result = SetTVChannel(Channel)) && Result != CAPGRAPH_E_TUNER_RECORDING)
      return Result;
  }
  trace("InitGraph() normal end.");
  return S_OK;
}

// --- Pins ------------------------------------------------------------------------

namespace {

// Walks Filter's pins of Direction, calling Take(pin, count among them)
// until it answers true; the pin it kept gets a reference.
template <class F> HRESULT walkPins(IBaseFilter *Filter, PIN_DIRECTION Direction, F Take) {
  // Running out of pins is also S_OK, so success does not mean that Take accepted one; callers
  // must look at their own output. Only pins of Direction are counted: in the sequence output,
  // input, output, the last pin has count 1.
  ComRef<IEnumPins> Pins;
  HRESULT Result = Filter->EnumPins(Pins.out());
  if (FAILED(Result))
    return Result;
  int Count = 0;
  for (;;) {
    ComRef<IPin> Pin;
    if (Pins->Next(1, Pin.out(), nullptr) != S_OK)
      return S_OK;
    PIN_DIRECTION D;
    if (FAILED(Pin->QueryDirection(&D)) || D != Direction)
      continue;
    if (Take(Pin, Count++))
      return S_OK;
  }
}

// out() is filled with a bare pointer, which adds no reference, so one is added by hand. Without
// it the pin could be gone once the walk lets go of its own.
void keep(ComRef<IPin> &From, ComRef<IPin> &To) {
  From->AddRef();
  *To.out() = From.get();
}

// Number counts from 0 among the pins of Direction. Out is emptied first so that a missing pin
// shows as null and not as one left from an earlier search.
HRESULT pinFromIndex(IBaseFilter *Filter, PIN_DIRECTION Direction, int Number, ComRef<IPin> &Out) {
  Out.reset();
  return walkPins(Filter, Direction, [&](ComRef<IPin> &Pin, int Count) {
    if (Count != Number)
      return false;
    keep(Pin, Out);
    return true;
  });
}

// Takes the first pin that names Category. A pin without a property set, or one that does not tell
// its category, is passed over and not treated as an error.
HRESULT pinFromCategory(IBaseFilter *Filter, PIN_DIRECTION Direction, const GUID &Category, ComRef<IPin> &Out) {
  Out.reset();
  return walkPins(Filter, Direction, [&](ComRef<IPin> &Pin, int) {
    ComRef<IKsPropertySet> Properties;
    if (FAILED(Pin.queryInto(IID_IKsPropertySet, Properties)))
      return false;
    GUID Found{};
    DWORD Returned = 0;
    if (FAILED(Properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &Found, sizeof Found,
                               &Returned)) ||
        Found != Category)
      return false;
    keep(Pin, Out);
    return true;
  });
}

} // namespace

// Fills the pin members from a table whose rows point straight at them. A row is skipped when this
// client has no such filter, so the member stays null and later code can test it: a viewer has no
// AudCap, hence no AudCapPin, and FindInterfaces then asks for no audio interfaces.
HRESULT CTVTunerMng::GetAllPins() {
  struct Lookup {
    IBaseFilter *Filter;
    PIN_DIRECTION Direction;
    int Number;             // -1: by category
    const GUID *Category;   // when Number is -1
    ComRef<IPin> *Out;
    const char *Name;
    bool TassokOnly;
  };
  const Lookup Lookups[] = {
      {TVTunerFilter.get(), PINDIR_OUTPUT, 0, nullptr, &TVTunerVidPin, "m_pTVTunerVidPin", false},
      {TVTunerFilter.get(), PINDIR_OUTPUT, 1, nullptr, &TVTunerAudPin, "m_pTVTunerAudPin", false},
      {TVAudioFilter.get(), PINDIR_INPUT, 0, nullptr, &TVAudioInPin, "m_pTVAudioInPin", false},
      {TVAudioFilter.get(), PINDIR_OUTPUT, 0, nullptr, &TVAudioOutPin, "m_pTVAudioOutPin", false},
      {VidCap.get(), PINDIR_INPUT, -1, &PIN_CATEGORY_ANALOGVIDEOIN, &VCapAnalogVideoInPin, "m_pVCapAnalogVideoInPin",
       false},
      {VidCap.get(), PINDIR_INPUT, 1, nullptr, &VCapAnalogAudioInPin, "m_pVCapAnalogAudioInPin", true},
      {VidCap.get(), PINDIR_OUTPUT, -1, &PIN_CATEGORY_CAPTURE, &VidCapPin, "m_pVidCapPin", false},
      {VidCap.get(), PINDIR_OUTPUT, -1, &PIN_CATEGORY_PREVIEW, &VidPreviewPin, "preview pin", false},
      {VidCap.get(), PINDIR_OUTPUT, 3, nullptr, &VidAudPin, "m_pVidAudPin", true},
      {ColorSpaceConv.get(), PINDIR_INPUT, 0, nullptr, &ColorSpaceConvInPin, "m_pColorSpaceConvInPin", false},
      {ColorSpaceConv.get(), PINDIR_OUTPUT, 0, nullptr, &ColorSpaceConvOutPin, "m_pColorSpaceConvOutPin", false},
      {VidRender.get(), PINDIR_INPUT, 0, nullptr, &VidRenderPin, "m_pVidRenderPin", false},
      {AudCap.get(), PINDIR_OUTPUT, -1, &PIN_CATEGORY_CAPTURE, &AudCapPin, "m_pAudCapPin", false},
      {Multiplexer.get(), PINDIR_INPUT, 0, nullptr, &MuxVidPin, "m_pMuxVidPin", false},
      {Multiplexer.get(), PINDIR_INPUT, 1, nullptr, &MuxAudPin, "m_pMuxAudPin", false},
      {Multiplexer.get(), PINDIR_OUTPUT, 0, nullptr, &MuxStrmPin, "m_pMuxStrmPin", false},
      {Writer.get(), PINDIR_INPUT, 0, nullptr, &WriterPin, "m_pWriterPin", false},
  };
  const bool Tassok = tassok();
  for (const Lookup &L : Lookups) {
    if (!L.Filter || (L.TassokOnly && !Tassok))
      continue;
    HRESULT Result = L.Number >= 0 ? pinFromIndex(L.Filter, L.Direction, L.Number, *L.Out)
                                   : pinFromCategory(L.Filter, L.Direction, *L.Category, *L.Out);
    if (FAILED(Result))
      return report("EnumPins()", Result);
    // The walk succeeds even when nothing was found, so a missing pin shows only here. Once a row
    // applies, its pin is mandatory.
    if (!*L.Out) {
      trace("failed GetAllPins() %s", L.Name);
      return report(L.Name, E_FAIL);
    }
  }
  trace("<-CTVTunerMng::GetAllPins()");
  return S_OK;
}

// Needs the pins from GetAllPins. The graph, tuner, sound, crossbar and video capture interfaces
// are mandatory for every client; the rest depend on which filters InitGraph added.
HRESULT CTVTunerMng::FindInterfaces() {
  HRESULT Result;
  // Leaves the code in Result before testing it, so the chain below can stop at the first failure
  // and return exactly that code.
  auto Need = [&](HRESULT R, const char *Name) {
    Result = R;
    if (FAILED(R))
      report(Name, R);
    return SUCCEEDED(R);
  };
  if (!Need(Graph.queryInto(IID_IAMGraphStreams, GraphStreams), "IAMGraphStreams") ||
      !Need(Graph.queryInto(IID_IMediaControl, MediaControl), "IMediaControl") ||
      !Need(Graph.queryInto(IID_IMediaEventEx, MediaEvent), "IMediaEventEx") ||
      !Need(TVTunerFilter.queryInto(IID_IAMTVTuner, TVTuner), "IAMTVTuner") ||
      !Need(TVAudioFilter.queryInto(IID_IAMTVAudio, TVAudio), "IAMTVAudio") ||
      !Need(CrossbarFilter.queryInto(IID_IAMCrossbar, Crossbar), "IAMCrossbar") ||
      !Need(VidCap.queryInto(IID_IAMVideoProcAmp, ProcAmp), "IAMVideoProcAmp") ||
      !Need(VidCap.queryInto(IID_IAMAnalogVideoDecoder, VideoDecoder), "IAMAnalogVideoDecoder") ||
      !Need(VidCapPin.queryInto(IID_IAMStreamConfig, VidStreamConfig), "IAMStreamConfig"))
    return Result;
  // The renderer must be in windowless mode before it offers the windowless control, and the mode
  // must be set before its pins are connected. Failures here are reported but do not end the
  // build, so Windowless may be null afterwards.
  if (VidRender) {
    ComRef<IVMRFilterConfig> Config;
    if (FAILED(Result = VidRender.queryInto(IID_IVMRFilterConfig, Config)))
      report("IVMRFilterConfig", Result);
    else
      Config->SetRenderingMode(VMRMode_Windowless);
    if (FAILED(Result = VidRender.queryInto(IID_IVMRWindowlessControl, Windowless)))
      report("IVMRWindowlessControl", Result);
    if (Config)
      Config->SetRenderingPrefs(RenderPrefs_ForceOverlays);
  }
  if (AudCapPin && (!Need(AudCapPin.queryInto(IID_IAMStreamConfig, AudStreamConfig), "IAMStreamConfig") ||
                    !Need(AudCapPin.queryInto(IID_IAMBufferNegotiation, AudBuffers), "IAMBufferNegotiation")))
    return Result;
  if (Multiplexer && !Need(Multiplexer.queryInto(IID_IEncmux, Encmux), "IEncmux"))
    return Result;
  if (Writer && !Need(Writer.queryInto(IID_ICapsink, Capsink), "ICapsink"))
    return Result;
  trace("<-CTVTunerMng::FindInterfaces() normal end");
  return S_OK;
}

// Finds the crossbar pins by physical connector type in two steps, type to index and index to pin,
// because the position of a connector on the crossbar varies between cards.
HRESULT CTVTunerMng::takeCrossbarPins() {
  XbarCtrl = std::make_unique<CCrossbarCtrl>(Trace);
  if (FAILED(XbarCtrl->GetAllPins(CrossbarFilter.get())))
    return E_FAIL;
  struct Want {
    BOOL Input;
    long Type;
    ComRef<IPin> *Out;
    bool TassokOnly;
  };
  const Want Wanted[] = {
      {TRUE, PhysConn_Video_Tuner, &XbarVidTunerInPin, false},
      {TRUE, PhysConn_Audio_Tuner, &XbarAudTunerInPin, false},
      {FALSE, PhysConn_Video_VideoDecoder, &XbarVOutPin, false},
      {FALSE, PhysConn_Audio_AudioDecoder, &XbarAOutPin, true},
  };
  const bool Tassok = tassok();
  for (const Want &W : Wanted) {
    if (W.TassokOnly && !Tassok)
      continue;
    long Index = W.Input ? XbarCtrl->InputPinOfType(Crossbar.get(), W.Type)
                         : XbarCtrl->OutputPinOfType(Crossbar.get(), W.Type);
    long Found = W.Input ? XbarCtrl->InputPin(Index, W.Out->out()) : XbarCtrl->OutputPin(Index, W.Out->out());
    // The lookups answer 0 for success. One missing pin ends the build; the reason goes to the
    // trace only, not to the owner.
    if (Index < 0 || Found != 0 || !*W.Out) {
      trace("failed crossbar pin of type %ld", W.Type);
      return E_FAIL;
    }
  }
  return S_OK;
}

// Sets the tuning space once under each input type, antenna first, so the tuner ends up on cable.
// The same region code serves as tuning space and as country code: 81 sets both to 81.
HRESULT CTVTunerMng::setUpTuner() {
  const long Region = QualtabGetCountryCode();
  HRESULT Result;
  if (FAILED(Result = TVTuner->put_InputType(0, TunerInputAntenna)))
    return report("put_InputType(TunerInputAntenna)", Result);
  if (FAILED(Result = TVTuner->put_TuningSpace(Region)))
    return report("put_TuningSpace()", Result);
  if (FAILED(Result = TVTuner->put_InputType(0, TunerInputCable)))
    return report("put_InputType(TunerInputCable)", Result);
  if (FAILED(Result = TVTuner->put_TuningSpace(Region)))
    return report("put_TuningSpace()", Result);
  // A refused mode is reported but tolerated, unlike the other settings, each of which ends the
  // set-up.
  if (tassok() && FAILED(Result = TVTuner->put_Mode(AMTUNER_MODE_TV)))
    report("put_Mode()", Result);
  if (FAILED(Result = TVTuner->put_CountryCode(Region)))
    return report("put_CountryCode()", Result);
  return S_OK;
}

// Undoes InitGraph from any stage, including one that failed halfway: absent filters are skipped
// and empty references are simply reset. A second call finds nothing left to remove, which is why
// both InitGraph and the destructor can call it.
HRESULT CTVTunerMng::ExitGraph() {
  trace("->CTVTunerMng::ExitGraph()");
  Claim.release();
  // Pins hold their filters' references; they go before the filters leave
  // the graph, as a filter may delete its pins when it is disconnected.
  for (ComRef<IPin> *Pin :
       {&TVTunerVidPin, &TVTunerAudPin, &TVAudioInPin, &TVAudioOutPin, &XbarVidTunerInPin, &XbarAudTunerInPin,
        &XbarVOutPin, &XbarAOutPin, &VCapAnalogVideoInPin, &VCapAnalogAudioInPin, &VidCapPin, &VidPreviewPin,
        &VidAudPin, &ColorSpaceConvInPin, &ColorSpaceConvOutPin, &VidRenderPin, &AudCapPin, &MuxVidPin, &MuxAudPin,
        &MuxStrmPin, &WriterPin})
    Pin->reset();
  XbarCtrl.reset();
  if (Graph) {
    // Filters leave from the renderer and writer back towards the tuner, against the flow of data.
    // These are plain pointers; the members keep the filters alive until they are reset further
    // down.
    IBaseFilter *Order[] = {VidRender.get(), ColorSpaceConv.get(), Writer.get(),         Multiplexer.get(),
                            AudCap.get(),    VidCap.get(),         CrossbarFilter.get(), TVAudioFilter.get(),
                            TVTunerFilter.get()};
    for (IBaseFilter *Filter : Order)
      if (Filter)
        Graph->RemoveFilter(Filter);
  }
  KsPropSet.reset();
  Tuning.reset();
  Windowless.reset();
  MediaControl.reset();
  Encmux.reset();
  Capsink.reset();
  // The thread is stopped while MediaEvent is still held, so the interface is not released under a
  // worker that may be waiting on it.
  MediaEvThreadStop();
  MediaEvent.reset();
  GeneralPurposeThreadStop();
  VidStreamConfig.reset();
  AudStreamConfig.reset();
  AudBuffers.reset();
  ProcAmp.reset();
  VideoDecoder.reset();
  Crossbar.reset();
  TVAudio.reset();
  TVTuner.reset();
  GraphStreams.reset();
  // Comes after the interface pointers obtained from these filters have been given up; the graph
  // itself goes last.
  for (ComRef<IBaseFilter> *Filter : {&TVTunerFilter, &TVAudioFilter, &CrossbarFilter, &VidCap, &AudCap,
                                      &ColorSpaceConv, &VidRender, &Multiplexer, &Writer})
    Filter->reset();
  Graph.reset();
  ClippingWindow = nullptr;
  Running = 0;
  Client = 0xFF;
  trace("<-CTVTunerMng::ExitGraph() end");
  return S_OK;
}

// The three getters hand out the manager's own pointer without a reference:
// the caller uses it while the graph exists and never releases it.
HRESULT CTVTunerMng::GetIMediaControl(IMediaControl **Control) {
  // Without a graph the caller's pointer is set to null and E_FAIL returned, so no stale value
  // stays behind.
  if (!Control)
    return E_POINTER;
  *Control = MediaControl.get();
  if (*Control)
    return S_OK;
  trace("failed GetIMediaControl(). null pointer");
  return E_FAIL;
}

HRESULT CTVTunerMng::GetIAMTVTuner(IAMTVTuner **Tuner) {
  if (!Tuner)
    return E_POINTER;
  *Tuner = TVTuner.get();
  if (*Tuner)
    return S_OK;
  trace("failed GetIAMTVTuner(). null pointer");
  return E_FAIL;
}

HRESULT CTVTunerMng::GetIAMAnalogVideoDecoder(IAMAnalogVideoDecoder **Decoder) {
  // Unlike the other getters this one needs two interfaces: the decoder is handed out only while
  // the tuner interface is held too.
  if (!Decoder)
    return E_POINTER;
  *Decoder = TVTuner && VideoDecoder ? VideoDecoder.get() : nullptr;
  if (*Decoder)
    return S_OK;
  trace("failed GetIAMAnalogVideoDecoder(). null pointer");
  return E_FAIL;
}

} // namespace capgraph
