/*
 * Builds a DirectShow graph around the player's source filter, then forwards playback, window,
 * sound and source calls to the interfaces it holds. Open runs build for the fixed parts,
 * setUpSource to load and render the name, and then sets deinterlacing; a failure in build or
 * setUpSource ends in TearDown with Error set. The member pointers are the shared state: a
 * non-null one owns a reference, and TearDown releases them together. Without a graph, calls do
 * nothing or return a neutral or failure value.
 */
#include "roamview/graph/playback_graph.h"

#include "filters/madecfilt/madecfilt.h"
#include "mvdecfilt/mvdecfilt.h"
#include "netsrcfilt/netsrcfilt.h"

#include "platform/com/com.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/mpeg_guids.h"
#include "platform/dshow/render_interfaces.h"
#include "platform/user/user.h"

namespace roamview {
namespace {

// IBasicAudio counts volume in hundredths of a decibel, from -10000 (silence) to 0 (full).
constexpr long Silent = -10000;
constexpr int DeinterlaceProperty = 1025;

// Takes the pointer by reference and nulls it, so TearDown can run at the start of a build, after
// a failure and in the destructor without releasing anything twice.
template <typename T> void release(T *&Pointer) {
  if (Pointer) {
    Pointer->Release();
    Pointer = nullptr;
  }
}

// The filter's first output pin.
IPin *firstOutput(IBaseFilter *Filter) {
  // The enumerator hands out each pin with a reference. Pins passed over are released at once; the
  // one found keeps its reference, which the caller must release.
  IEnumPins *Pins = nullptr;
  if (FAILED(Filter->EnumPins(&Pins)) || !Pins)
    return nullptr;
  IPin *Pin = nullptr, *Found = nullptr;
  while (!Found && Pins->Next(1, &Pin, nullptr) == S_OK) {
    PIN_DIRECTION Direction;
    if (SUCCEEDED(Pin->QueryDirection(&Direction)) && Direction == PINDIR_OUTPUT)
      Found = Pin;
    else
      Pin->Release();
  }
  Pins->Release();
  return Found;
}

} // namespace

std::vector<std::string> SplitFileList(const std::string &Name) {
  std::vector<std::string> Paths;
  size_t From = 0;
  // For "a*b*c" this stores "a" (From becomes 2), then "b" (From becomes 4), finds no further star
  // and leaves "c" out. A name without a star gives an empty list.
  for (size_t Star = Name.find('*'); Star != std::string::npos; Star = Name.find('*', From)) {
    Paths.push_back(Name.substr(From, Star - From));
    From = Star + 1;
  }
  return Paths;
}

// Needs Graph to exist. The graph takes its own reference beside the one left in Filter. If adding
// fails, Filter stays set, and the caller's TearDown releases it.
bool CPlaybackGraph::addNew(const void *Class, const char *Name, IBaseFilter *&Filter) {
  if (FAILED(CoCreateInstance(*static_cast<const CLSID *>(Class), nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void **>(&Filter))) ||
      !Filter)
    return false;
  return SUCCEEDED(Graph->AddFilter(Filter, Name));
}

// Adds the splitter, decoders and renderers before there is a source, because Graph->Render tries
// filters already in the graph before it looks for others in the registry.
int CPlaybackGraph::build() {
  TearDown();
  auto Fail = [&](int Code) {
    TearDown();
    Error = Code;
    return 0;
  };
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void **>(&Graph))) ||
      !Graph)
    return Fail(GraphPartMissing);
  // All six are required: later methods check only Graph before they use Control, MediaPosition,
  // VideoWindow or Audio, so a graph lacking one must not be kept.
  if (FAILED(Graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&Control))) ||
      FAILED(Graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void **>(&MediaPosition))) ||
      FAILED(Graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void **>(&VideoWindow))) ||
      FAILED(Graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void **>(&Events))) ||
      FAILED(Graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void **>(&Seeking))) ||
      FAILED(Graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void **>(&Audio))))
    return Fail(GraphPartMissing);
  bool SplitterAdded = StreamType_ == 1 ? addNew(&CLSID_MPEG1Splitter, nullptr, Splitter)
                                        : addNew(&CLSID_MMSPLITTER, "MPEG-2 Splitter", Splitter);
  if (!SplitterAdded)
    return Fail(GraphPartMissing);
  if (!addNew(&CLSID_MpegVideoDecoder, nullptr, VideoDecoder))
    return Fail(GraphDecoderMissing);
  // Optional, so the result is not checked: without the interface MpegProp stays null and
  // Deinterlace does nothing. Channel below works the same way for the audio channel calls.
  VideoDecoder->QueryInterface(IID_IMpegProp, reinterpret_cast<void **>(&MpegProp));
  IDecoderTimeScale *Scale = nullptr;
  if (SUCCEEDED(VideoDecoder->QueryInterface(IID_IDecoderTimeScale, reinterpret_cast<void **>(&Scale))) && Scale) {
    Scale->SetTimeScale(1);
    release(Scale);
  }
  if (!addNew(&CLSID_MadecFilter, nullptr, AudioDecoder))
    return Fail(GraphDecoderMissing);
  AudioDecoder->QueryInterface(IID_IMadecChannel, reinterpret_cast<void **>(&Channel));
  if (SUCCEEDED(AudioDecoder->QueryInterface(IID_IDecoderTimeScale, reinterpret_cast<void **>(&Scale))) && Scale) {
    Scale->SetTimeScale(1);
    release(Scale);
  }
  // setUpSource finds the video renderer again by the name given here, so the two strings must
  // stay equal.
  if (!addNew(&CLSID_VideoRenderer, "Video Renderer", VideoRenderer) ||
      !addNew(&CLSID_DSoundRender, "Audio Renderer", AudioRenderer))
    return Fail(GraphPartMissing);
  return 1;
}

// Returns 0 at the first step that fails and cleans up nothing itself; Open then tears the whole
// graph down.
int CPlaybackGraph::setUpSource(const std::string &Name) {
  if (!addNew(&CLSID_NetSourceFilter, nullptr, Source) ||
      FAILED(Source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void **>(&FileSource))) ||
      FAILED(Source->QueryInterface(IID_ISourceControl, reinterpret_cast<void **>(&SourceControl))))
    return 0;
  // The name the source is given is at most 260 characters.
  std::string Given = Name.substr(0, 260);
  switch (SourceKind) {
  case 2:
  case 3:
    SourceControl->SetSourceMode(SourceKind);
    SourceControl->SetGrowing(Growing);
    if (FAILED(FileSource->Load(Given.c_str(), nullptr)))
      return 0;
    break;
  case 4:
    SourceControl->SetSourceMode(4);
    SourceControl->SetLiveStreamType(StreamType_);
    if (FAILED(FileSource->Load(Given.c_str(), nullptr)))
      return 0;
    break;
  case 5:
    SourceControl->SetSourceMode(5);
    if (FAILED(FileSource->Load(Given.c_str(), nullptr)))
      return 0;
    break;
  // Kind 1 and any kind not listed above land here. The list is split from the full Name, not the
  // shortened Given: the first path is loaded and the others are appended in order. A name without
  // '*' holds no path and fails the open.
  default: {
    SourceControl->SetSourceMode(1);
    SourceControl->SetGrowing(Growing);
    std::vector<std::string> Paths = SplitFileList(Name);
    if (Paths.empty())
      return 0;
    if (FAILED(FileSource->Load(Paths[0].c_str(), nullptr)))
      return 0;
    for (size_t I = 1; I < Paths.size(); ++I)
      SourceControl->AddFile(Paths[I].c_str());
    break;
  }
  }
  IPin *Out = firstOutput(Source);
  if (!Out)
    return 0;
  // A partial render is a success code, so a stream of which only the video or only the sound
  // could be connected still opens. ProbeFullQuality is stricter.
  HRESULT Rendered = Graph->Render(Out);
  Out->Release();
  if (FAILED(Rendered))
    return 0;
  IBaseFilter *Renderer = nullptr;
  // FindFilterByName adds a reference, released here once Quality has its own. A renderer without
  // IQualProp leaves Quality null, and Statistics then reports zeros.
  if (SUCCEEDED(Graph->FindFilterByName("Video Renderer", &Renderer)) && Renderer) {
    Renderer->QueryInterface(IID_IQualProp, reinterpret_cast<void **>(&Quality));
    Renderer->Release();
  }
  // Set only once the source is loaded and rendered. Hold, the length calls and the live calls
  // test it, whereas IsBuilt looks at Graph alone.
  Built = 1;
  return 1;
}

int CPlaybackGraph::Open(const std::string &Name) {
  Error = GraphNoError;
  // Without these copies setUpSource would see kind 0 and treat every name as a file list. A
  // failed open leaves both at 0, so SetSource must be called again before the next try.
  int Kind = SourceKind, Type = StreamType_;
  if (!build())
    return 0;
  // The teardown at the start of the build clears the source's kind and
  // type: they belong to this open.
  SourceKind = Kind;
  StreamType_ = Type;
  if (!setUpSource(Name)) {
    TearDown();
    Error = GraphSourceFailed;
    return 0;
  }
  Deinterlace(0);
  return 1;
}

void CPlaybackGraph::TearDown() {
  if (Graph && Control) {
    OAFilterState State = State_Stopped;
    Control->GetState(0, &State);
    // Stopping may finish later than the call returns, so the second GetState waits without limit:
    // filters must not be removed while they still run.
    if (State != State_Stopped) {
      Control->Stop();
      Control->GetState(INFINITE, &State);
    }
  }
  // The video window is hidden and cut loose from its owner before its interface goes; otherwise
  // it would remain a child of the player's window and go on sending it messages.
  if (VideoWindow) {
    VideoWindow->put_Visible(0);
    VideoWindow->put_MessageDrain(0);
    VideoWindow->put_Owner(0);
  }
  // The list holds copies of the pointers, so the members remain valid for the releases below.
  // Null ones, as after a half-finished build, are skipped.
  for (IBaseFilter *Filter : {Splitter, VideoDecoder, AudioDecoder, VideoRenderer, AudioRenderer, Source})
    if (Graph && Filter)
      Graph->RemoveFilter(Filter);
  // Interfaces obtained from a filter go before the filter, and those of the graph before the
  // graph manager itself, which comes last.
  release(Quality);
  release(Channel);
  release(MpegProp);
  release(SourceControl);
  release(FileSource);
  release(Source);
  release(Splitter);
  release(VideoDecoder);
  release(AudioDecoder);
  release(VideoRenderer);
  release(AudioRenderer);
  release(Audio);
  release(Seeking);
  release(Events);
  release(VideoWindow);
  release(MediaPosition);
  release(Control);
  release(Graph);
  Built = 0;
  StreamType_ = 0;
  SourceKind = 0;
}

int CPlaybackGraph::ProbeFullQuality() {
  // This also clears the kind and type, so SetSource must come after the probe, not before it.
  TearDown();
  int Whole = 0;
  if (SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                 reinterpret_cast<void **>(&Graph))) &&
      Graph && addNew(&CLSID_NetSourceFilter, nullptr, Source) &&
      SUCCEEDED(Source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void **>(&FileSource))) &&
      SUCCEEDED(Source->QueryInterface(IID_ISourceControl, reinterpret_cast<void **>(&SourceControl)))) {
    SourceControl->SetSourceMode(5);
    if (SUCCEEDED(FileSource->Load("SAMPLE", nullptr))) {
      if (IPin *Out = firstOutput(Source)) {
        const HRESULT Rendered = Graph->Render(Out);
        Out->Release();
        // VFW_S_PARTIAL_RENDER passes SUCCEEDED, so it is ruled out by name: a clip with one
        // stream left unconnected gives 0.
        Whole = SUCCEEDED(Rendered) && Rendered != VFW_S_PARTIAL_RENDER ? 1 : 0;
      }
    }
  }
  // The graph chose its own filters: the teardown removes those it holds and
  // the graph manager's release the rest.
  TearDown();
  return Whole;
}

// A negative Start keeps the current position, and a Stop of zero or less keeps the current stop
// time.
int CPlaybackGraph::SeekAndRun(double Start, double Stop) {
  if (!Graph)
    return 0;
  if (Start >= 0 && FAILED(MediaPosition->put_CurrentPosition(Start)))
    return 0;
  if (Stop > 0 && FAILED(MediaPosition->put_StopTime(Stop)))
    return 0;
  // Started at the very end, playing would end at once: start again.
  REFTIME Now = 0, Length = 0;
  // With a length of 60 seconds, a position of 59.0 or later goes back to 0, and 58.9 plays on. A
  // recording of one second or less therefore plays from its beginning wherever Start points.
  if (SUCCEEDED(MediaPosition->get_CurrentPosition(&Now)) && SUCCEEDED(MediaPosition->get_Duration(&Length)) &&
      Now >= Length - 1.0)
    MediaPosition->put_CurrentPosition(0);
  return SUCCEEDED(Control->Run()) ? 1 : 0;
}

int CPlaybackGraph::Stop() {
  if (!Graph)
    return 0;
  if (FAILED(Control->Stop()))
    return 0;
  MediaPosition->put_CurrentPosition(0);
  OAFilterState State;
  // Waits until the graph has really stopped before pausing it. The result reported is that of the
  // pause.
  Control->GetState(INFINITE, &State);
  // Paused, so the first picture stays on the screen.
  return SUCCEEDED(Control->Pause()) ? 1 : 0;
}

int CPlaybackGraph::Pause() { return Graph && SUCCEEDED(Control->Pause()) ? 1 : 0; }

double CPlaybackGraph::Position() const {
  if (!Graph)
    return -1;
  REFTIME Now = 0;
  return SUCCEEDED(MediaPosition->get_CurrentPosition(&Now)) ? Now : 0;
}

double CPlaybackGraph::Duration() const {
  if (!Graph)
    return 0;
  REFTIME Length = 0;
  return SUCCEEDED(MediaPosition->get_Duration(&Length)) ? Length : 0;
}

int CPlaybackGraph::SetPosition(double Seconds) {
  if (!Graph)
    return 0;
  // A negative position means the end. If the length cannot be read, Duration gives 0 and this
  // seeks to the start instead.
  if (Seconds < 0)
    Seconds = Duration();
  return SUCCEEDED(MediaPosition->put_CurrentPosition(Seconds)) ? 1 : 0;
}

int CPlaybackGraph::SetRate(double Rate) {
  if (!Graph || Rate < 0 || Rate > 2)
    return 0;
  return SUCCEEDED(MediaPosition->put_Rate(Rate)) ? 1 : 0;
}

double CPlaybackGraph::Rate() const {
  double Rate = 0;
  return Graph && SUCCEEDED(MediaPosition->get_Rate(&Rate)) ? Rate : 0;
}

long CPlaybackGraph::State() const {
  if (!Graph)
    return -1;
  OAFilterState State = State_Stopped;
  // Waits for a pending state change to finish, so the call can block its thread while the graph
  // is still pausing or starting.
  Control->GetState(INFINITE, &State);
  return State;
}

void CPlaybackGraph::Show(int Sound, int Video) {
  if (!Graph)
    return;
  LONG Visible = 0;
  if (Video && SUCCEEDED(VideoWindow->get_Visible(&Visible)) && !Visible)
    VideoWindow->put_Visible(-1);
  LONG Volume = 0;
  if (Sound && SUCCEEDED(Audio->get_Volume(&Volume)) && Volume == Silent)
    Audio->put_Volume(0);
}

void CPlaybackGraph::Hide(int Sound, int Video) {
  if (!Graph)
    return;
  LONG Visible = 0;
  if (Video && SUCCEEDED(VideoWindow->get_Visible(&Visible)) && Visible) {
    VideoWindow->put_Visible(0);
    // With AutoShow left on, the renderer would make the window visible again at the next pause or
    // run.
    VideoWindow->put_AutoShow(0);
  }
  LONG Volume = Silent;
  if (Sound && SUCCEEDED(Audio->get_Volume(&Volume))) {
    SavedVolume = Volume;
    if (Volume == 0)
      Audio->put_Volume(Silent);
  }
}

namespace {
OAHWND asOwner(HWND Window) { return OAHWND(reinterpret_cast<uintptr_t>(Window)); }
} // namespace

void CPlaybackGraph::AttachVideo(HWND Window) {
  if (!Graph)
    return;
  // The owner is set first, then the child style that depends on having a parent. The drain passes
  // the video window's mouse and keyboard messages to the same window.
  VideoWindow->put_Owner(asOwner(Window));
  VideoWindow->put_WindowStyle(static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS));
  VideoWindow->put_MessageDrain(asOwner(Window));
}

void CPlaybackGraph::DetachVideo() {
  if (!Graph)
    return;
  VideoWindow->put_MessageDrain(0);
  VideoWindow->put_Owner(0);
}

HWND CPlaybackGraph::VideoOwner() const {
  OAHWND Owner = 0;
  if (Graph)
    VideoWindow->get_Owner(&Owner);
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(Owner));
}

void CPlaybackGraph::VideoPosition(long Left, long Top, long Width, long Height) {
  if (Graph)
    VideoWindow->SetWindowPosition(Left, Top, Width, Height);
}

void CPlaybackGraph::MessageDrain(HWND Window) {
  if (Graph)
    VideoWindow->put_MessageDrain(asOwner(Window));
}

RendererStatistics CPlaybackGraph::Statistics() const {
  RendererStatistics S;
  if (!Quality)
    return S;
  Quality->get_FramesDrawn(&S.FramesDrawn);
  Quality->get_FramesDroppedInRenderer(&S.FramesDropped);
  Quality->get_AvgFrameRate(&S.AvgFrameRate);
  Quality->get_Jitter(&S.Jitter);
  Quality->get_AvgSyncOffset(&S.AvgSyncOffset);
  Quality->get_DevSyncOffset(&S.DevSyncOffset);
  return S;
}

void CPlaybackGraph::Deinterlace(int Off) {
  // The argument is inverted: Off 0, as Open passes, writes 1 to the property, and Off 1 writes 0.
  if (MpegProp)
    MpegProp->putProperty(DeinterlaceProperty, 1 - Off);
}

void CPlaybackGraph::SetAudioChannel(int Value) {
  if (Channel)
    Channel->SetChannelMode(Value);
}

int CPlaybackGraph::AudioChannel() const {
  int Mode = 0;
  if (Channel)
    Channel->GetChannelMode(&Mode);
  return Mode;
}

int CPlaybackGraph::Hold(int Flag) { return Built && SourceControl && SUCCEEDED(SourceControl->SetHold(Flag)); }

int CPlaybackGraph::Length(int64_t &Bytes, double &Seconds) const {
  LONGLONG B = 0;
  // Cleared first, so a caller that ignores the result reads zeros when nothing is built.
  // LiveClock and LiveBuffered do the same.
  Bytes = 0;
  Seconds = 0;
  if (!Built || !SourceControl || FAILED(SourceControl->GetLength(&B, &Seconds)))
    return 0;
  Bytes = B;
  return 1;
}

int CPlaybackGraph::SetLength(int64_t Bytes) {
  if (!Built || !SourceControl)
    return 0;
  // The source takes the count as two 32-bit halves, low first: 5 GiB, 0x140000000, goes over as
  // 0x40000000 and 1.
  return SUCCEEDED(SourceControl->SetLength(static_cast<LONG>(Bytes & 0xFFFFFFFF), static_cast<LONG>(Bytes >> 32)));
}

int CPlaybackGraph::LiveClock(int64_t &Bytes, double &Seconds) const {
  LONGLONG B = 0;
  Bytes = 0;
  Seconds = 0;
  if (!Built || !SourceControl || FAILED(SourceControl->GetLiveClock(&B, &Seconds)))
    return 0;
  Bytes = B;
  return 1;
}

int CPlaybackGraph::LiveBuffered(int64_t &Bytes, double &Seconds) const {
  LONGLONG B = 0;
  Bytes = 0;
  Seconds = 0;
  if (!Built || !SourceControl || FAILED(SourceControl->GetLiveBuffered(&B, &Seconds)))
    return 0;
  Bytes = B;
  return 1;
}

} // namespace roamview
