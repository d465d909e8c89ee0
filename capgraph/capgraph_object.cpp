// The object, its interface lookup, its mixer source table, and the client
// coordination through the per-user registry values.
#include "capgraph/capgraph_object.h"

#include "capgraph/interface_tables.h"
#include "capgraph/reg_key.h"
#include "capgraph/tuner_claim.h"
#include "lookup/qualtab/qualtab.h"
#include "setup/tunerprefs/tunerprefs.h"

#include <algorithm>

#include <cstdarg>
#include <cstdio>
#include <strings.h>

namespace capgraph {

namespace {

// Ties a client code to the user registry value that holds its window and to the mutex its program
// is expected to hold while it runs.
struct ClientRow {
  DWORD Client;
  const char *WindowValue;
  const char *Mutex; // null: the client has none to test
};

// The window claims, the liveness tests and the holder check in TvInitGraph work from these rows.
// A client code without a row reads as a null window in get_Hwnd and is refused by InitCapgraph.
const ClientRow Clients[] = {
    {CAPGRAPH_CLIENT_VIEWER, "hwndVR", "tvdeck"},
    {CAPGRAPH_CLIENT_RECORDER, "hwndRM", "Kvl_R"},
    {CAPGRAPH_CLIENT_AREASETUP, "hwndAREASETUP", "AREASETUP"},
    {CAPGRAPH_CLIENT_TVSERVER, "hwndTVSERVER", nullptr},
};

// Null for an unknown code, so callers test the row before they use it.
const ClientRow *clientRow(DWORD Client) {
  for (const ClientRow &Row : Clients)
    if (Row.Client == Client)
      return &Row;
  return nullptr;
}

struct UserDefault {
  const char *Name;
  DWORD Value;
};

// InitGetRegValue writes the whole list when it has just created the user key. Otherwise it adds
// only missing values, so a stored channel of 7 survives while an absent one becomes 1.
const UserDefault UserDefaults[] = {
    {"hwndVR", 0},           {"hwndRM", 0},           {"hwndAREASETUP", 0},   {"hwndTVSERVER", 0},
    {"hwndGraphUserTV", 0},  {"hwndGraphUserVC", 0},  {"Recording Status", 0}, {"Recording TapeID", 0},
    {"Channel", 1},          {"Input Index", 1},      {"MAX Recording Time", 43200},
};

// InitGetRegValue checks only that these exist, not what they hold. One missing name makes it
// fail.
const char *const MachineValues[] = {"TVTuner", "TVAudio", "Crossbar", "Video Capture", "Audio Capture",
                                     "MAX Recording Time", "Input Num"};
// The crossbar video names are optional, as for the input table itself: an
// input without video (the computer's own sound) has none.
const char *const InputValues[] = {"Index",   "Type", "Application Disp", "AudioMixer Source",
                                   "Channel", "BAND", "Crossbar Audio Name"};


// Whether the single-instance mutex of a program exists; the test leaves
// no mutex behind.
bool mutexExists(const char *Name) {
  // CreateMutex also succeeds when the name is already taken and reports that only through the
  // last error. That is why the error is read before CloseHandle, which could overwrite it. A null
  // handle counts as "not there".
  HANDLE Mutex = CreateMutex(nullptr, FALSE, Name);
  if (!Mutex)
    return false;
  bool Existed = GetLastError() == ERROR_ALREADY_EXISTS;
  CloseHandle(Mutex);
  return Existed;
}

} // namespace

// --- Construction ------------------------------------------------------------

CUnknown *CCapgraph::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  // The nothrow form turns a failed allocation into null, which is reported through Result instead
  // of an exception.
  auto *Object = new (std::nothrow) CCapgraph(Outer, Result);
  if (!Object)
    *Result = E_OUTOFMEMORY;
  return Object;
}

// The explicit order matters. Members are destroyed in reverse order of declaration, which would
// take Trace down before Capsule and Tv, yet both managers were given a raw pointer to it and
// trace while they take their graphs down.
CCapgraph::~CCapgraph() {
  Tv.reset();
  Capsule.reset();
  Trace.reset();
}

// Each of the component's own interfaces is a separate table object whose reference calls go to
// the owner, so a pointer handed out here keeps the whole object alive. Identifiers not matched
// here go on to the base filter.
STDMETHODIMP CCapgraph::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (!Object)
    return E_POINTER;
  CAutoLock Hold(&ObjectLock);
  if (Iid == IID_ICapgraph)
    return GetInterface(CapgraphItf.get(), Object);
  if (Iid == IID_IQvxlTVTuner)
    return GetInterface(TunerItf.get(), Object);
  if (Iid == IID_IQvxlVideoCapsule)
    return GetInterface(CapsuleItf.get(), Object);
  if (Iid == IID_IQvxlMixer)
    return GetInterface(MixerItf.get(), Object);
  if (Iid == IID_IQvxlInputInfo)
    return GetInterface(InputItf.get(), Object);
  if (Iid == IID_IQvxlHardwareInfo)
    return GetInterface(HardwareItf.get(), Object);
  if (Iid == IID_ITaviskGraphProbe)
    return GetInterface(ProbeItf.get(), Object);
  return CBaseFilter::NonDelegatingQueryInterface(Iid, Object);
}

// Runs once, from the constructor, and pairs each configured input with a mixer line. It opens a
// local mixer for this, so the member Mixer stays closed until OpenMixer. A failure part way keeps
// the rows finished so far.
void CCapgraph::BuildSourceTable() {
  SourceCount = 0;
  DWORD Count = 0;
  // Sources has room for 10 rows. With 11 inputs the table stays empty; it is not cut to the first
  // 10.
  if (FAILED(Input.GetInputNum(&Count)) || Count > MaxMixerSources)
    return;
  char Wanted[256] = {};
  QualtabGetMixerDeviceName(Wanted);
  CMixerCtrl Probe;
  if (FAILED(Probe.Open(nullptr, Wanted)))
    return;
  MixerDevice = Probe.DeviceName();
  for (DWORD I = 0; I < Count; ++I) {
    InputRecord Record;
    if (FAILED(Input.GetInputInfo(I, &Record)))
      break;
    MixerSourceEntry Entry;
    Entry.Index = Record.Index;
    Entry.Type = Record.Type;
    Entry.AudioMixerSource = Record.AudioMixerSource;
    // The line named in the input's record wins if the mixer has it; otherwise the first choice
    // falls back to a line of this kind. For example, an input of type 2 whose named line is
    // absent gets the line found for kind 5, and one of type 0 gets the line for kind 1.
    Entry.Kind = Record.Type ? 5 : 1;
    if (Probe.SourceLineExists(Record.AudioMixerSource))
      Entry.Line = Record.AudioMixerSource;
    else if (FAILED(Probe.LineOfKind(Entry.Kind, &Entry.Line)))
      break;
    // The count grows only once an entry is complete, so the rows below SourceCount are always
    // filled in.
    Sources[SourceCount++] = std::move(Entry);
  }
}

// Matches the configured Index, not the row position. On a miss *Line is left as it was, so
// callers that pass an empty string and ignore the result hand an empty name to the mixer.
bool CCapgraph::LookupSourceLine(DWORD Index, std::string *Line) const {
  for (size_t I = 0; I < SourceCount; ++I)
    if (Sources[I].Index == Index) {
      *Line = Sources[I].Line;
      return true;
    }
  return false;
}

// Does nothing while there is no trace writer, that is before InitCapgraph and after ExitCapgraph,
// so callers need no test of their own.
void CCapgraph::trace(const char *Format, ...) {
  if (!Trace)
    return;
  va_list Args;
  va_start(Args, Format);
  Trace->vwritef(Format, Args);
  va_end(Args);
}

void CCapgraph::reportError(const char *Operation, HRESULT Result) {
  if (Trace)
    Trace->error(Operation, Result);
}

// The tables get a plain pointer to this object and take no reference, as the object owns them and
// outlives them. The source table is built in the body, when the members it reads and fills have
// been constructed.
CCapgraph::CCapgraph(LPUNKNOWN Outer, HRESULT *Result)
    : CBaseFilter(nullptr, Outer, &ObjectLock, CLSID_Capgraph, Result),
      CapgraphItf(std::make_unique<CapgraphTable>(this)), TunerItf(std::make_unique<TVTunerTable>(this)),
      CapsuleItf(std::make_unique<VideoCapsuleTable>(this)), MixerItf(std::make_unique<MixerTable>(this)),
      InputItf(std::make_unique<InputInfoTable>(this)), HardwareItf(std::make_unique<HardwareInfoTable>(this)),
      ProbeItf(std::make_unique<GraphProbeTable>(this)) {
  BuildSourceTable();
}

// --- IQvxlMixer ----------------------------------------------------------------

HRESULT CCapgraph::OpenMixer(HWND Notify) {
  // Closing first lets InitCapgraph be called again on an object whose mixer is already open.
  Mixer.Close();
  char Wanted[256] = {};
  QualtabGetMixerDeviceName(Wanted);
  return Mixer.Open(Notify, Wanted);
}

// Volumes act on the master line only: line type 0, or the master source.
HRESULT CCapgraph::get_Volume(DWORD *Volume, DWORD LineType, DWORD Source) {
  if (!Volume)
    return E_POINTER;
  // Either condition is enough to pass. A recording line with the master source is accepted and
  // reads the master volume; a recording line with another source fails.
  if (!Mixer.IsOpened() || (LineType != CAPGRAPH_LINE_PLAYBACK && Source != CAPGRAPH_SOURCE_MASTER))
    return E_FAIL;
  return Mixer.MasterVolumeRead(Volume);
}

HRESULT CCapgraph::put_Volume(DWORD Volume, DWORD LineType, DWORD Source) {
  if (!Mixer.IsOpened() || (LineType != CAPGRAPH_LINE_PLAYBACK && Source != CAPGRAPH_SOURCE_MASTER))
    return E_FAIL;
  // Levels above the scale are cut to its top instead of being refused.
  return Mixer.MasterVolumeWrite(std::min(Volume, MixerVolumeScale));
}

HRESULT CCapgraph::get_Mute(DWORD *Mute, DWORD LineType, DWORD Source) {
  if (!Mute)
    return E_POINTER;
  // The recording side has no mute for the master or for source 0, so both are refused there. On
  // the playback side both are accepted.
  if (!Mixer.IsOpened() || (LineType == CAPGRAPH_LINE_RECORDING && (Source == CAPGRAPH_SOURCE_MASTER || Source == 0)))
    return E_FAIL;
  if (Source == CAPGRAPH_SOURCE_MASTER)
    return Mixer.MasterMuteRead(Mute);
  std::string Line;
  LookupSourceLine(Source, &Line);
  return Mixer.SourceMuteRead(Line, LineType, Mute);
}

// Keeps the same rules as get_Mute but traces each refusal and outcome. The TV graph manager comes
// here through muteTvSound and muteRecordingSource.
HRESULT CCapgraph::put_Mute(DWORD Mute, DWORD LineType, DWORD Source) {
  if (!Mixer.IsOpened()) {
    trace("failed put_Mute() !m_Mixer.IsOpened()");
    return E_FAIL;
  }
  if (LineType == CAPGRAPH_LINE_RECORDING && (Source == CAPGRAPH_SOURCE_MASTER || Source == 0)) {
    trace("failed put_Mute() dwType error");
    return E_FAIL;
  }
  // The master has no row in the source table, so it must be handled before the lookup by index.
  if (Source == CAPGRAPH_SOURCE_MASTER) {
    HRESULT Result = Mixer.MasterMuteWrite(Mute);
    trace("MasterMuteWrite(). hr = 0x%x", unsigned(Result));
    return Result;
  }
  std::string Line;
  LookupSourceLine(Source, &Line);
  trace("SourceMuteWrite(%s, %d, %d)", Line.c_str(), int(LineType), int(Mute));
  return Mixer.SourceMuteWrite(Line, LineType, Mute);
}

// --- The configuration dialogs ---------------------------------------------------

HRESULT CCapgraph::RunConfig(bool Channels, HWND Parent) {
  trace(Channels ? "CCapgraph::ChannelConfig() start" : "CCapgraph::VideoProcAmpConfig() strat");
  IQvxlTVTuner *Tuner = nullptr;
  ICapgraph *Capgraph = nullptr;
  IQvxlHardwareInfo *Hardware = nullptr;
  // The queries go to the owner, which is the outer object when this one is aggregated. The
  // dialogs thus get pointers with the identity the client sees.
  IUnknown *Self = GetOwner();
  HRESULT Result = Self->QueryInterface(IID_IQvxlTVTuner, reinterpret_cast<void **>(&Tuner));
  if (FAILED(Result)) {
    reportError("QueryInterface(IID_IQvxlTVTuner)", Result);
    return Result;
  }
  Result = Self->QueryInterface(IID_ICapgraph, reinterpret_cast<void **>(&Capgraph));
  if (FAILED(Result)) {
    Tuner->Release();
    reportError("QueryInterface(IID_ICapgraph)", Result);
    return Result;
  }
  Result = Self->QueryInterface(IID_IQvxlHardwareInfo, reinterpret_cast<void **>(&Hardware));
  // Each failure path releases exactly the interfaces obtained so far, so a new query added here
  // must extend the releases below it as well.
  if (FAILED(Result)) {
    Capgraph->Release();
    Tuner->Release();
    reportError("QueryInterface(IID_IQvxlHardwareInfo)", Result);
    return Result;
  }
  Result = Channels ? TunerPrefs(Parent, Tuner, Capgraph, Hardware) : VideoConfig(Parent, Tuner, Capgraph, Hardware);
  Hardware->Release();
  Capgraph->Release();
  Tuner->Release();
  trace(Channels ? "CCapgraph::ChannelConfig() end" : "CCapgraph::VideoProcAmpConfig() end");
  return Result;
}

// --- ICapgraph -----------------------------------------------------------------

HRESULT CCapgraph::InitGetRegValue(DWORD Client) {
  // Checks the machine-wide setup before it touches the user's key, so a failed check leaves the
  // user's values unchanged.
  trace("CCapgraph::InitGetRegValue(client=0x%x)", unsigned(Client));
  RegKey Machine;
  if (!Machine.Open(HKEY_LOCAL_MACHINE, CapgraphKey))
    return E_FAIL;
  for (const char *Name : MachineValues)
    if (!Machine.Has(Name))
      return E_FAIL;
  // Sub-keys are numbered from 0: an "Input Num" of 2 requires Input0 and Input1. If the number
  // can't be read it stays 0 and no sub-key is checked.
  DWORD Inputs = 0;
  Machine.QueryDword("Input Num", &Inputs);
  for (DWORD N = 0; N < Inputs; ++N) {
    RegKey Sub;
    if (!Sub.Open(HKEY_LOCAL_MACHINE, std::string(CapgraphKey) + "\\Input" + std::to_string(N)))
      return E_FAIL;
    for (const char *Name : InputValues)
      if (!Sub.Has(Name))
        return E_FAIL;
  }
  RegKey User;
  bool Created = false;
  if (!User.Create(HKEY_CURRENT_USER, CapgraphKey, &Created))
    return E_FAIL;
  for (const UserDefault &D : UserDefaults)
    if (Created || !User.Has(D.Name))
      User.SetDword(D.Name, D.Value);
  return S_OK;
}

// Only this instance's own window is taken back: a value another program
// wrote since belongs to that program.
HRESULT CCapgraph::ExitSetRegValue(DWORD Client) {
  const ClientRow *Row = clientRow(Client);
  if (Row && OwnWindow && userDword(Row->WindowValue) == valueOf(OwnWindow))
    setUserDword(Row->WindowValue, 0);
  // With the window forgotten, a second exit finds nothing to take back and leaves the registry
  // alone.
  OwnWindow = nullptr;
  return S_OK;
}

// Whether a recorder other than Window is live and recording: its notices
// and its published status must stay its own until it has finished.
bool CCapgraph::anotherRecorderRecords(HWND Window) {
  // get_Hwnd has already dropped a recorder that is gone, so a leftover window value does not
  // count as another recorder.
  HWND Recorder = nullptr;
  get_Hwnd(&Recorder, CAPGRAPH_CLIENT_RECORDER);
  if (!Recorder || Recorder == Window)
    return false;
  // Either sign is enough: a non-zero published status, or a tuner claim held elsewhere.
  return userDword("Recording Status") != 0 || TunerClaim().heldElsewhere(nullptr);
}

HRESULT CCapgraph::InitCapgraph(HWND Window, DWORD Client) {
  // Managers of an earlier call go first: they trace while they take their
  // graphs down, into the trace writer that is about to be replaced.
  Tv.reset();
  Capsule.reset();
  Trace.reset(new (std::nothrow) CTraceFile(Client));
  if (!Trace)
    return E_OUTOFMEMORY;
  trace("CCapgraph::InitCapgraph(hWnd=0x%x, client=0x%x)", unsigned(valueOf(Window)), unsigned(Client));
  // The mixer is opened before the managers are made, and it must be open by the time the volumes
  // are set below, since put_SourceVolume fails on a closed one.
  HRESULT Result = OpenMixer(nullptr);
  if (FAILED(Result)) {
    trace("failed OpenMixer()");
    return Result;
  }
  Result = S_OK;
  Tv = managerFactory().MakeTv(this, &Result, Trace.get());
  // Two separate failures are told apart here: a null manager means no memory, while a manager
  // that was made but could not set itself up reports through Result.
  if (!Tv)
    return E_OUTOFMEMORY;
  if (FAILED(Result)) {
    trace("failed new CTVTunerMng()");
    return Result;
  }
  Capsule = managerFactory().MakeCapsule(this, &Result, Trace.get());
  if (!Capsule)
    return E_OUTOFMEMORY;
  if (FAILED(Result)) {
    trace("failed new CVideoCapsuleMng()");
    return Result;
  }
  Result = InitGetRegValue(Client);
  if (FAILED(Result)) {
    trace("failed InitGetRegValue()");
    return Result;
  }
  const ClientRow *Row = clientRow(Client);
  // An unknown client is turned away only at this point, after the mixer and managers have been
  // set up; ExitCapgraph takes those down.
  if (!Row)
    return E_FAIL;
  // A second recorder while the first records gets its component, but not
  // the first one's place: the first keeps its abort notices, and the
  // status it publishes keeps reading while it lives.
  const bool Keeps = Client == CAPGRAPH_CLIENT_RECORDER && anotherRecorderRecords(Window);
  if (Keeps) {
    trace("another recorder records: its window stays the recorder's");
  } else {
    setUserDword(Row->WindowValue, valueOf(Window));
    OwnWindow = Window;
  }

  // A missing level reads as VolumeUnchanged and so leaves its line alone. The tests below let 0
  // to 0xFFFF through: 0xFFFF is written, 0x10000 is skipped.
  DWORD VolRec = readDword(HKEY_LOCAL_MACHINE, CapgraphKey, "Vol Rec", VolumeUnchanged);
  DWORD VolPreview = readDword(HKEY_LOCAL_MACHINE, CapgraphKey, "Vol Preview", VolumeUnchanged);
  DWORD VolPlay = readDword(HKEY_LOCAL_MACHINE, CapgraphKey, "Vol Play", VolumeUnchanged);
  trace("VOLUME REC(%d)", int(VolRec));
  trace("VOLUME PREVIEW(%d)", int(VolPreview));
  trace("VOLUME PLAY(%d)", int(VolPlay));

  if (Client == CAPGRAPH_CLIENT_RECORDER) {
    // Values left from an earlier recording are cleared, but not while another recorder is still
    // publishing its own.
    if (!Keeps) {
      setUserDword("Recording TapeID", 0);
      setUserDword("Recording Status", 0);
    }
    if (VolRec < VolumeUnchanged)
      put_SourceVolume(VolRec, 1, 1);
  } else if (Client == CAPGRAPH_CLIENT_VIEWER) {
    HWND Recorder = nullptr;
    get_Hwnd(&Recorder, CAPGRAPH_CLIENT_RECORDER);
    // A viewer that starts after a recorder has died clears the leftover status. get_Hwnd gives
    // null for a dead recorder, and null is not a window.
    if (!IsWindow(Recorder))
      setUserDword("Recording Status", 0);
    if (VolPreview < VolumeUnchanged)
      put_SourceVolume(VolPreview, 0, 1);
    if (VolPlay < VolumeUnchanged)
      put_SourceVolume(VolPlay, 0, 0);
  }
  QualtabReload();
  trace("CCapgraph::InitCapgraph() OK");
  return S_OK;
}

// The registry claim goes first, while tracing still works. The managers go before the trace
// writer they use, and the mixer, which they can reach through this object, is closed after them.
HRESULT CCapgraph::ExitCapgraph(DWORD Client) {
  trace("CCapgraph::ExitCapgraph(client=0x%x)", unsigned(Client));
  ExitSetRegValue(Client);
  Tv.reset();
  Capsule.reset();
  Trace.reset();
  Mixer.Close();
  return S_OK;
}

HRESULT CCapgraph::get_Hwnd(HWND *Window, DWORD Client) {
  trace("CCapgraph::get_Hwnd(client=0x%x)", unsigned(Client));
  if (!Window)
    return E_POINTER;
  const ClientRow *Row = clientRow(Client);
  DWORD Value = Row ? userDword(Row->WindowValue) : 0;
  // The mutex catches a program that ended without clearing its value, even if Windows has since
  // given the same handle to another window. Row can't be null here, because Value is non-zero
  // only when a row was found.
  if (Value != 0 && Row->Mutex && !mutexExists(Row->Mutex))
    Value = 0;
  // Reading also repairs. If hwndRM still holds 0x1234 but the recorder's mutex is gone, Value is
  // already 0, the window test fails and 0 is written back. An unknown client skips this and gets
  // null with S_OK.
  if (Row && !IsWindow(windowOf(Value))) {
    Value = 0;
    setUserDword(Row->WindowValue, 0);
  }
  *Window = windowOf(Value);
  return S_OK;
}

// A recording status or tape ID left by a recorder that has gone reads 0.
HRESULT CCapgraph::readRecordingValue(const char *Name, DWORD *Value) {
  if (!Value)
    return E_POINTER;
  DWORD Stored = userDword(Name);
  // A stored 0 needs no check. Only a non-zero value is tested against the recorder's window, and
  // a stale one is also reset in the registry.
  if (Stored != 0) {
    HWND Recorder = nullptr;
    get_Hwnd(&Recorder, CAPGRAPH_CLIENT_RECORDER);
    if (!IsWindow(Recorder)) {
      Stored = 0;
      setUserDword(Name, 0);
    }
  }
  *Value = Stored;
  return S_OK;
}

int CCapgraph::IsNowRecording() {
  trace("CCapgraph::IsNowRecording()");
  DWORD Status = 0;
  return SUCCEEDED(readRecordingValue("Recording Status", &Status)) && Status != 0 ? 1 : 0;
}

// Index is an input's configured index, looked up in the source table, and Kind goes to the mixer
// as given. InitCapgraph uses this for the stored levels.
HRESULT CCapgraph::put_SourceVolume(DWORD Volume, DWORD Kind, DWORD Index) {
  if (!Mixer.IsOpened()) {
    trace("failed put_SourceVolume() !m_Mixer.IsOpened()");
    return E_FAIL;
  }
  std::string Line;
  LookupSourceLine(Index, &Line);
  HRESULT Result = Mixer.SourceVolumeWrite(Line, Kind, Volume);
  trace("put_SourceVolume() hr=0x%x", unsigned(Result));
  return Result;
}

// --- One graph user at a time ----------------------------------------------------

// On hardware that shows TV while it records, the recorder builds its own
// graph in its own process beside the viewer's preview graph: the card
// tunes machine-wide and streams per process, and the tuner claim keeps the
// viewer off other channels while the recording runs. Taking the viewer's
// graph away instead would leave deck A dark for the whole recording, and
// refusing would fail every recording made while the viewer shows TV. Any
// other holder, or any other model, keeps the graph to itself.
bool CCapgraph::recorderBesidePreview(DWORD Client, HWND User) {
  // Three things must hold together: the caller is the recorder, the hardware can preview while
  // recording, and the present holder is the viewer's window. Otherwise TvInitGraph treats the
  // holder as a rival.
  return Client == CAPGRAPH_CLIENT_RECORDER && QualtabCanPreviewWhenRecording() == 1 &&
         valueOf(User) == userDword("hwndVR");
}

HRESULT CCapgraph::TvInitGraph(HWND Window, DWORD Client, HWND *Holder) {
  // Remembered because TvExitGraph is told only the window, yet must know whether a recorder ran
  // the graph.
  TvClient = Client;
  SavedRecordingSource.clear();
  // The graph may change which source is recorded, so a recorder's present choice is kept for
  // TvExitGraph. An empty name means there is nothing to restore.
  if (Client == CAPGRAPH_CLIENT_RECORDER && Mixer.IsOpened() &&
      FAILED(Mixer.SelectedRecordingSource(&SavedRecordingSource)))
    SavedRecordingSource.clear();
  HWND User = windowOf(userDword("hwndGraphUserTV"));
  if (User && IsWindow(User) && !recorderBesidePreview(Client, User)) {
    // A live holder blocks only if it is still some client's registered window. If it matches no
    // row, the loop ends without a return and the graph is taken over.
    for (const ClientRow &Row : Clients)
      if (valueOf(User) == userDword(Row.WindowValue)) {
        if (Holder)
          *Holder = User;
        return E_FAIL;
      }
  } else {
    setUserDword("hwndGraphUserTV", 0);
  }
  if (Holder)
    *Holder = nullptr;
  if (!Tv)
    return E_POINTER;
  HRESULT Result = Tv->InitGraph(Client);
  if (FAILED(Result)) {
    // A half-built graph is taken down at once. The caller's window is recorded as holder only
    // after success, so a failed start never claims the graph.
    Tv->ExitGraph();
    return Result;
  }
  setUserDword("hwndGraphUserTV", valueOf(Window));
  return S_OK;
}

HRESULT CCapgraph::TvExitGraph(HWND Window) {
  // Clears the claim only if it is this window's. When a recorder has taken over the entry beside
  // a preview, the viewer's exit leaves that entry in place.
  if (userDword("hwndGraphUserTV") == valueOf(Window))
    setUserDword("hwndGraphUserTV", 0);
  if (Tv)
    Tv->ExitGraph();
  if (TvClient == CAPGRAPH_CLIENT_RECORDER && !SavedRecordingSource.empty())
    Mixer.SourceMuteWrite(SavedRecordingSource, 1, 0);
  return S_OK;
}

HRESULT CCapgraph::CapsuleInitGraph(HWND Window, HWND *Holder, DWORD TapeID) {
  HWND User = windowOf(userDword("hwndGraphUserVC"));
  // Stricter than the TV graph: a live holder blocks whether or not it is a registered client, and
  // that includes the caller's own window.
  if (User && IsWindow(User)) {
    if (Holder)
      *Holder = User;
    return E_FAIL;
  }
  setUserDword("hwndGraphUserVC", 0);
  if (Holder)
    *Holder = nullptr;
  if (!Capsule)
    return E_POINTER;
  HRESULT Result = muted([&] {
    // The cleanup after a failed start runs inside the same muted step as the start itself.
    HRESULT R = Capsule->InitGraph(Window, TapeID);
    if (FAILED(R))
      Capsule->ExitGraph();
    return R;
  });
  if (FAILED(Result))
    return Result;
  setUserDword("hwndGraphUserVC", valueOf(Window));
  return S_OK;
}

HRESULT CCapgraph::CapsuleExitGraph(HWND Window) {
  // As with the TV graph, another window's claim is left alone, but this instance's capsule graph
  // is taken down either way.
  if (userDword("hwndGraphUserVC") == valueOf(Window))
    setUserDword("hwndGraphUserVC", 0);
  if (Capsule)
    muted([&] { return Capsule->ExitGraph(); });
  return S_OK;
}

// A failed manager call still yields a usable key and S_OK. Low and high are both 0x100010 (red
// 16, blue 16), so the range holds exactly one colour. On success the manager's key is left
// untouched.
HRESULT CCapgraph::colorKeyOf(HRESULT ManagerResult, COLORKEY *Key) {
  if (FAILED(ManagerResult)) {
    Key->KeyType = CK_RGB;
    Key->PaletteIndex = 0;
    Key->LowColorValue = DefaultColorKey;
    Key->HighColorValue = DefaultColorKey;
  }
  return S_OK;
}

} // namespace capgraph
