// The capsule playback graph: the capsule source, the splitter of the
// capsule's MPEG type, the two outside decoders, progscan for full-height
// pictures, the windowless VMR-7 and the audio renderer; playing, pausing,
// stopping, seeking, the graph's events to the client window, and the
// guide thread.
#include "capgraph/managers.h"

#include "capgraph/capgraph_object.h"
#include "capgraph/decoder_level.h"
#include "capgraph/guide_pace.h"
#include "capgraph/guide_script.h"
#include "capgraph/reg_key.h"
#include "filters/capsource/capsource.h"
#include "filters/progscan/progscan.h"
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/dshow/mpeg_guids.h"
#include "platform/outside/mpegadec/mpegadec.h"
#include "platform/outside/mpegvdec/mpegvdec.h"
#include "vaultdb/vaultdb.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace capgraph {

using tavisk::outside::mpegadec::IAuSel2;
using tavisk::outside::mpegadec::IID_IAuSel2;
using tavisk::outside::mpegvdec::IID_IMpegProp;
using tavisk::outside::mpegvdec::IMpegProp;

namespace {

// Ids passed to IMpegProp::putProperty. InitGraph writes these three after the decoder is created,
// and clients can reach the same property space by number through GetDecoderProperty and
// PutDecoderProperty.
constexpr int PropDeinterlace = 1025, PropDecoderLevel = 1030, PropVerticalRatio = 1032;
constexpr DWORD HeadBytes = 2095; // enough for the first pack and its system header
// The guide thread's wait on its stop event, so it is both the tick fed to CGuidePace and the
// longest an idle thread sleeps before it looks around again.
constexpr DWORD GuideStepMs = 250;

// An MPEG-2 pack header: 00 00 01 BA, then '01' in the top bits and the
// marker bit 2 set.
bool isMpeg2Pack(const uint8_t *Head) {
  // 0xC4 keeps the top two bits and bit 2. A fifth byte of 0x44 gives 0x44 and passes; an MPEG-1
  // pack starts that byte with 0010, so 0x21 gives 0x00 and fails. Bytes that are no pack header
  // at all fail too, and decideMpegType then treats the tape as MPEG-1.
  return Head[0] == 0 && Head[1] == 0 && Head[2] == 1 && Head[3] == 0xBA && (Head[4] & 0xC4) == 0x44;
}

struct TapeFacts {
  // Stays -1 when the tape cannot be read. createProgscan relies on that sign to go without the
  // de-interlacing filter.
  int Quality = -1;
  std::time_t Start = 0;
};

// Reads the light form of the tape's record. A failure is not reported to the caller; it shows as
// a Quality still at -1. The record is handed back with KavoFreeTape on both paths, after the
// quality has been copied out.
TapeFacts tapeFacts(HWND Window, DWORD TapeID) {
  TapeFacts Facts;
  TapeInfo *Info = nullptr;
  if (KavoGetTapeInfoLight(Window, TapeID, &Info) == 0 && Info)
    Facts.Quality = int(Info->Quality);
  KavoFreeTape(Window, Info);
  return Facts;
}

} // namespace

// What one graph needs from InitGraph to ExitGraph. The constructor makes one and ExitGraph swaps
// in a fresh one, so State itself is not null between calls and methods test the single interface
// they need. An empty reference means that step of InitGraph has not been reached or has been
// undone.
struct CVideoCapsuleMng::Impl {
  // Progscan may stay empty in a working graph; the code that joins, settles and tears down tests
  // for it.
  ComRef<IBaseFilter> Source, Splitter, VidDecoder, AudDecoder, Progscan, VidRender, AudRender;
  ComRef<ICapsource> Capsource;
  ComRef<IAuSel2> AuSel2;
  ComRef<IMediaControl> MediaCtrl;
  ComRef<IMediaPosition> MediaPos;
  ComRef<IMediaEventEx> MediaEvent;
  ComRef<IMpegProp> MpegProp;
  ComRef<IVMRWindowlessControl> Windowless;
  // References to the filters' own pins. The splitter's two output pins are looked up again in
  // RenderGraph, since they depend on its input being connected.
  ComRef<IPin> SrcOutPin, SplitInPin, SplitVidOutPin, SplitAudOutPin, VidDecInPin, VidDecOutPin, ProgscanInPin,
      ProgscanOutPin, VidRenderPin, AudDecInPin, AudDecOutPin, AudRenderPin;
  // Chosen by decideMpegType before the filters are created, because it selects which splitter
  // class is made and the name it gets in the graph.
  bool Mpeg1 = false;
  // Values for the decoder's properties. Deinterlace is overridden with 0 when the progscan filter
  // is in the graph; LevelWord is the quality table's level after decoderLevelWord.
  DWORD VerticalRatio = 1, Deinterlace = 1, LevelWord = 0;
  DWORD TapeID = 0;
  HWND Window = nullptr;
  // The window last given to SetVideoPosition. RepaintVideo and DisplayModeChanged act just for
  // this window and answer S_OK for others.
  HWND VideoWindow = nullptr;
  // The OpenMode of the last InitVideoCapsuleSource, or 0 before a tape is loaded. The value 1
  // makes SetAudioMode ignore requests unless the country code is 1 or 81.
  DWORD LockedAudioMode = 0;
  // Both set or both null outside startThread and stopThread. A non-null Thread is the sign that
  // the guide thread exists.
  HANDLE Thread = nullptr, Stop = nullptr;
  // Read from the settings once, in the constructor, and carried by ExitGraph into the new Impl;
  // dropping that copy would turn the guide off after the first teardown.
  bool GuideEnabled = false;
  // Written on the client's thread when a tape loads, read by the thread.
  CCritSec GuideLock;
  // The thread adds the playback position in seconds to this to get the broadcast time on show.
  std::time_t GuideStart = 0; // the recording's start
  uint16_t GuideChannel = 1;
  std::string GuideCaption;
};

// State is built here so that the methods can use it before InitGraph. Owner and Trace are plain
// pointers that this class does not free, and either may be null: uses of them are tested.
CVideoCapsuleMng::CVideoCapsuleMng(CCapgraph *TheOwner, HRESULT *Result, CTraceFile *TheTrace)
    : Owner(TheOwner), Trace(TheTrace), State(std::make_unique<Impl>()) {
  State->GuideEnabled = CGuideJumpScript::IsGuideScriptEnabled();
  *Result = S_OK;
}

// ExitGraph joins the guide thread first, which must happen before State goes, since the thread
// works on that object.
CVideoCapsuleMng::~CVideoCapsuleMng() { ExitGraph(); }

namespace {

// S_OK does not mean a pin was found: a null filter or one with no pin in this direction also
// gives S_OK with Out empty. Callers have to test Out as well as the result.
HRESULT firstPin(IBaseFilter *Filter, PIN_DIRECTION Direction, ComRef<IPin> &Out) {
  Out.reset();
  if (!Filter)
    return S_OK;
  ComRef<IEnumPins> Pins;
  HRESULT Result = Filter->EnumPins(Pins.out());
  if (FAILED(Result))
    return Result;
  for (;;) {
    IPin *Pin = nullptr;
    if (Pins->Next(1, &Pin, nullptr) != S_OK)
      return S_OK;
    PIN_DIRECTION D;
    // The reference that Next returned passes to Out here, so there is no AddRef, and no Release
    // on this path. Pins of the other direction are released below.
    if (SUCCEEDED(Pin->QueryDirection(&D)) && D == Direction) {
      *Out.out() = Pin;
      return S_OK;
    }
    Pin->Release();
  }
}

// The first output pin of Filter that offers a media type of Major.
HRESULT pinOfMajorType(IBaseFilter *Filter, const GUID &Major, ComRef<IPin> &Out) {
  // As in firstPin, S_OK with an empty Out means that nothing matched, which is why RenderGraph
  // checks both.
  Out.reset();
  ComRef<IEnumPins> Pins;
  HRESULT Result = Filter->EnumPins(Pins.out());
  if (FAILED(Result))
    return Result;
  for (;;) {
    ComRef<IPin> Pin;
    if (Pins->Next(1, Pin.out(), nullptr) != S_OK)
      return S_OK;
    PIN_DIRECTION D;
    if (FAILED(Pin->QueryDirection(&D)) || D != PINDIR_OUTPUT)
      continue;
    ComRef<IEnumMediaTypes> Types;
    if (FAILED(Pin->EnumMediaTypes(Types.out())))
      continue;
    AM_MEDIA_TYPE *Type = nullptr;
    bool Offers = false;
    while (!Offers && Types->Next(1, &Type, nullptr) == S_OK) {
      // The comparison has to come before DeleteMediaType, which frees the type. The loop ends at
      // the first match, so no fetched type is left unfreed.
      Offers = Type->majortype == Major;
      DeleteMediaType(Type);
    }
    if (Offers) {
      // Pin is a ComRef that releases its reference at the end of the scope, so the reference
      // handed to Out needs an AddRef of its own.
      Pin->AddRef();
      *Out.out() = Pin.get();
      return S_OK;
    }
  }
}

} // namespace

// Builds the graph up to, but not including, its connections: filters, pins, interfaces, decoder
// settings, then the guide thread. The joining waits for InitVideoCapsuleSource, because the
// source has no output pin until a tape is loaded. After a failure the parts made so far stay in
// place, and the next InitGraph or ExitGraph takes them down.
HRESULT CVideoCapsuleMng::InitGraph(HWND Window, DWORD TapeID) {
  if (Trace)
    Trace->writef("->CVideoCapsuleMng::InitGraph(tape=%u)", unsigned(TapeID));
  // A second InitGraph without an ExitGraph replaces the old graph instead of adding filters to
  // it. ExitGraph also renews State, so the reference S below must be taken after this call.
  if (Graph)
    ExitGraph();
  Impl &S = *State;
  S.TapeID = TapeID;
  S.Window = Window;
  S.VideoWindow = nullptr;
  S.VerticalRatio = 1;
  S.Deinterlace = 1;

  const TapeFacts Facts = tapeFacts(Window, TapeID);
  DWORD Recording = 0;
  ICapgraph *Capgraph = nullptr;
  // The recording tape is asked through the object's own ICapgraph, and the reference is released
  // at once. Recording stays 0 when there is no owner or no interface, which selects the level for
  // playback alone.
  if (Owner && SUCCEEDED(Owner->GetOwner()->QueryInterface(IID_ICapgraph, reinterpret_cast<void **>(&Capgraph)))) {
    Capgraph->get_RecordingTapeID(&Recording);
    Capgraph->Release();
  }
  int Level = 0;
  // While a recording runs, the level depends on both tapes' qualities, the played one first.
  // Otherwise the played tape's quality decides alone.
  if (Recording)
    Level = QualtabGetDecordLvWhenRecording(Facts.Quality, tapeFacts(Window, Recording).Quality);
  else
    Level = QualtabGetDecordLv(Facts.Quality);
  S.LevelWord = decoderLevelWord(Level);

  // Passes a failed step to the owner under its name and returns the same result, so that a caller
  // can report and return in one statement.
  auto Report = [&](const char *Step, HRESULT Result) {
    if (Owner)
      Owner->reportError(Step, Result);
    return Result;
  };
  HRESULT Result =
      CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, Graph.outVoid());
  if (FAILED(Result))
    return Report("CoCreateInstance(m_pGraph)", Result);
  if (FAILED(Result = CoCreateInstance(CLSID_Capsource, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                       S.Source.outVoid())))
    return Report("CoCreateInstance(m_pSource)", Result);
  // Has to run before the table below is filled, since S.Mpeg1 picks the splitter's class there.
  if (FAILED(Result = decideMpegType(Facts.Quality)))
    return Result;
  // Each row holds the address of the reference to fill, so the table can be written while the
  // filters do not exist yet.
  struct Make {
    const CLSID *Clsid;
    ComRef<IBaseFilter> *Into;
    const char *Step;
  } Makes[] = {
      {S.Mpeg1 ? &CLSID_MPEG1Splitter : &CLSID_MMSPLITTER, &S.Splitter, "CoCreateInstance(m_pSplitter)"},
      {&CLSID_OutsideMpegVideoDecoder, &S.VidDecoder, "CoCreateInstance(m_pVidDecorder)"},
      {&CLSID_VideoMixingRenderer, &S.VidRender, "CoCreateInstance(m_pVidRender)"},
      {&CLSID_OutsideMpegAudioDecoder, &S.AudDecoder, "CoCreateInstance(m_pAudDecorder)"},
      {&CLSID_AudioRender, &S.AudRender, "CoCreateInstance(m_pAudRender)"},
  };
  for (const Make &M : Makes)
    if (FAILED(Result = CoCreateInstance(*M.Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         M.Into->outVoid())))
      return Report(M.Step, Result);

  // This table copies raw filter pointers, unlike the one above, so it can be filled only after
  // the creation loop has succeeded.
  struct Add {
    IBaseFilter *Filter;
    const char *Name;
    const char *Step;
  } Adds[] = {
      {S.Source.get(), "Video Capsule Source", "AddFilter(m_pSource)"},
      {S.Splitter.get(), S.Mpeg1 ? "MPEG1 Stream Splitter" : "MPEG2 Splitter", "AddFilter(m_pSplitter)"},
      {S.VidDecoder.get(), "Corvane MPEG Video Decoder LE", "AddFilter(m_pVidDecorder)"},
      {S.VidRender.get(), "Video Renderer", "AddFilter(m_pVidRender)"},
      {S.AudDecoder.get(), "CORVANE MPEG Audio Decorder", "AddFilter(m_pAudDecorder)"},
      {S.AudRender.get(), "Audio Renderer", "AddFilter(m_pAudRender)"},
  };
  for (const Add &A : Adds)
    if (FAILED(Result = Graph->AddFilter(A.Filter, A.Name)))
      return Report(A.Step, Result);

  // Source pins of the rows below are taken by direction alone: the first pin of that direction is
  // the one used.
  struct PinStep {
    IBaseFilter *Filter;
    PIN_DIRECTION Direction;
    ComRef<IPin> *Out;
    const char *Text;
  } Pins[] = {
      {S.Source.get(), PINDIR_OUTPUT, &S.SrcOutPin, "PINDIR_OUTPUT, m_pSource, &m_pSrcOutPin"},
      {S.Splitter.get(), PINDIR_INPUT, &S.SplitInPin, "PINDIR_INPUT, m_pSplitter, &m_pSplitInPin"},
      {S.VidDecoder.get(), PINDIR_INPUT, &S.VidDecInPin, "PINDIR_INPUT, m_pVidDecorder, &m_pVidDecInPin"},
      {S.VidDecoder.get(), PINDIR_OUTPUT, &S.VidDecOutPin, "PINDIR_OUTPUT, m_pVidDecorder, &m_pVidDecOutPin"},
      {S.VidRender.get(), PINDIR_INPUT, &S.VidRenderPin, "PINDIR_INPUT, m_pVidRender, &m_pVidRenderPin"},
      {S.AudDecoder.get(), PINDIR_INPUT, &S.AudDecInPin, "PINDIR_INPUT, m_pAudDecorder, &m_pAudDecInPin"},
      {S.AudDecoder.get(), PINDIR_OUTPUT, &S.AudDecOutPin, "PINDIR_OUTPUT, m_pAudDecorder, &m_pAudDecOutPin"},
      {S.AudRender.get(), PINDIR_INPUT, &S.AudRenderPin, "PINDIR_INPUT, m_pAudRender, &m_pAudRenderPin"},
  };
  // A pin that is missing now is traced and looked up again when it is
  // needed: the capsule source shows its output pin only once a tape is
  // loaded, and the other filters' pins must not be left unknown for that.
  for (const PinStep &P : Pins) {
    Result = firstPin(P.Filter, P.Direction, *P.Out);
    if ((FAILED(Result) || !*P.Out) && Trace)
      Trace->writef("failed GetPinFromDirection(%s) hr=0x%x", P.Text, unsigned(Result));
    // A failed enumeration ends InitGraph, while a pin that is just absent was traced above and
    // lets it go on.
    if (FAILED(Result))
      return Result;
  }

  // Comes after the graph exists, because it adds a filter to it, and before the de-interlace
  // property is written, because that value depends on whether the filter was made.
  if (FAILED(Result = createProgscan(Facts.Quality)))
    return Result;

  if (FAILED(Result = S.Source.queryInto(IID_ICapsource, S.Capsource)))
    return Report("QueryInterface(m_pCapsource)", Result);
  if (FAILED(Result = S.AudDecoder.queryInto(IID_IAuSel2, S.AuSel2)))
    return Report("QueryInterface(m_pAuSel2)", Result);
  if (FAILED(Result = Graph.queryInto(IID_IMediaControl, S.MediaCtrl)) ||
      FAILED(Result = Graph.queryInto(IID_IMediaPosition, S.MediaPos)) ||
      FAILED(Result = Graph.queryInto(IID_IMediaEventEx, S.MediaEvent)))
    return Report("QueryInterface(m_pGraph)", Result);
  if (FAILED(Result = S.VidDecoder.queryInto(IID_IMpegProp, S.MpegProp)))
    return Report("QueryInterface(m_pMpegProp)", Result);
  if (FAILED(Result = S.MpegProp->putProperty(PropVerticalRatio, int(S.VerticalRatio))))
    return Report("putProperty(m_pMpegProp) Vertical Size Ratio", Result);
  // One de-interlacer at a time: with progscan in the graph the decoder's own is switched off with
  // 0, otherwise it gets S.Deinterlace, which is 1. This step accepts S_OK alone; another success
  // code is turned into E_FAIL.
  Result = S.MpegProp->putProperty(PropDeinterlace, S.Progscan ? 0 : int(S.Deinterlace));
  if (Result != S_OK)
    return Report("putProperty(m_pMpegProp) progscan", FAILED(Result) ? Result : E_FAIL);
  if (FAILED(Result = S.MpegProp->putProperty(PropDecoderLevel, int(S.LevelWord))))
    return Report("putProperty(m_pMpegProp) Decoder Level", Result);
  // The renderer steps are reported but do not end InitGraph. Their order matters: the VMR must be
  // put into windowless mode before its windowless control is asked for and before its input is
  // connected. If the control is missing, SetVideoPosition later answers E_FAIL.
  ComRef<IVMRFilterConfig> Config;
  if (FAILED(Result = S.VidRender.queryInto(IID_IVMRFilterConfig, Config)))
    Report("QueryInterface(IVMRFilterConfig)", Result);
  else if (FAILED(Result = Config->SetRenderingMode(VMRMode_Windowless)))
    Report("SetRenderingMode()", Result);
  if (FAILED(Result = S.VidRender.queryInto(IID_IVMRWindowlessControl, S.Windowless)))
    Report("QueryInterface(IVMRWindowlessControl)", Result);
  if (Config && FAILED(Result = Config->SetRenderingPrefs(RenderPrefs_ForceOverlays)))
    Report("SetRenderingPrefs()", Result);

  // The thread starts last, when the interfaces it reads without a lock (MediaPos, VidRender) are
  // in place. startThread keeps an existing thread, so an old one is ended first.
  stopThread();
  if (FAILED(Result = startThread())) {
    if (Trace)
      Trace->writef("failed GeneralPurposeThreadStart() hr=0x%x", unsigned(Result));
    return Result;
  }
  S.LockedAudioMode = 0;
  return S_OK;
}

// The capsule's own first pack tells its type: SetEncParams always records
// an MPEG-2 program stream whatever the quality says, so the quality is
// asked only when the first bytes cannot be read.
HRESULT CVideoCapsuleMng::decideMpegType(int Quality) {
  Impl &S = *State;
  TapeInfo *Tape = nullptr;
  uint8_t Head[HeadBytes];
  ULONGLONG Read = 0;
  bool HaveHead = false;
  if (KavoOpenTape(S.Window, &Tape, S.TapeID, 0) == 0 && Tape) {
    KavoReadMovieData(S.Window, Head, HeadBytes, 0, &Read, Tape);
    // A tape shorter than HeadBytes counts as unreadable here and falls through to the quality
    // table, even though the test looks at five bytes only.
    HaveHead = Read == HeadBytes;
  }
  KavoCloseTape(S.Window, Tape);
  if (HaveHead) {
    S.Mpeg1 = !isMpeg2Pack(Head);
    return S_OK;
  }
  // The fallback: type 1 or 2 from the quality table. Another answer fails InitGraph, since no
  // splitter could be chosen.
  switch (QualtabGetMPEGType(Quality)) {
  case 1:
    S.Mpeg1 = true;
    return S_OK;
  case 2:
    S.Mpeg1 = false;
    return S_OK;
  default:
    if (Trace)
      Trace->write("failed GetMpegType()");
    return E_FAIL;
  }
}

// No de-interlacing filter while a recording runs (the decoder
// de-interlaces more cheaply), for an unreadable tape, or for pictures
// under 480 lines.
HRESULT CVideoCapsuleMng::createProgscan(int Quality) {
  Impl &S = *State;
  S.Progscan.reset();
  S.ProgscanInPin.reset();
  S.ProgscanOutPin.reset();
  int Height = 0, Width = 0;
  if ((Owner && Owner->IsNowRecording()) || Quality < 0 || QualtabGetImageSize(&Height, &Width, Quality) != 0 ||
      Height < 480)
    return S_OK;
  HRESULT Result =
      CoCreateInstance(CLSID_Progscan, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, S.Progscan.outVoid());
  if (FAILED(Result) || FAILED(Result = Graph->AddFilter(S.Progscan.get(), "Corvane progscan")))
    return Result;
  firstPin(S.Progscan.get(), PINDIR_INPUT, S.ProgscanInPin);
  firstPin(S.Progscan.get(), PINDIR_OUTPUT, S.ProgscanOutPin);
  // The pin lookups' results are not checked above because a missing pin shows here as an empty
  // reference. RenderGraph needs both.
  return S.ProgscanInPin && S.ProgscanOutPin ? S_OK : E_POINTER;
}

// Loads a tape into the graph that InitGraph built and connects it. The order is fixed: the source
// needs its parameters before Load, and shows its output pin after Load, which RenderGraph then
// joins. SeekPlay calls this again on a stopped graph with OpenMode 2.
HRESULT CVideoCapsuleMng::InitVideoCapsuleSource(HWND Window, DWORD TapeID, DWORD OpenMode) {
  Impl &S = *State;
  if (!S.Capsource)
    return E_POINTER;
  auto Report = [&](const char *Step, HRESULT Result) {
    if (Owner)
      Owner->reportError(Step, Result);
    return Result;
  };
  HRESULT Result = S.Capsource->put_KavoParam(DWORD(reinterpret_cast<uintptr_t>(Window)), TapeID, OpenMode);
  if (FAILED(Result))
    return Report("put_KavoParam()", Result);
  if (FAILED(Result = S.Capsource->Load("capsule.mpg", nullptr)))
    return Report("Load()", Result);
  if (FAILED(Result = RenderGraph()))
    return Result;
  if (S.GuideEnabled)
    gatherGuideData();
  // Cleared first, because a 1 left from an earlier load would make SetAudioMode below return
  // without doing its work.
  S.LockedAudioMode = 0;
  const int Region = QualtabGetCountryCode();
  // With a country code other than 1 or 81 and OpenMode 1, the audio is put to status 0 (mode
  // 0x40). The lock is stored after this, so this one change gets through and later ones are
  // ignored.
  if (Region != 1 && Region != 81 && OpenMode == 1)
    SetAudioMode(0x40);
  S.LockedAudioMode = OpenMode;
  return S_OK;
}

// What the guide script names while the capsule plays: the channel it was
// recorded from and when the recording started. Kept as it was when the
// tape cannot be read.
void CVideoCapsuleMng::gatherGuideData() {
  Impl &S = *State;
  TapeInfo *Info = nullptr;
  if (KavoGetTapeInfo(S.Window, S.TapeID, &Info) != 0 || !Info) {
    KavoFreeTape(S.Window, Info);
    return;
  }
  // struct tm counts years from 1900 and months from 0, so March 2004 becomes 104 and 2. The -1 in
  // tm_isdst leaves it to mktime to work out whether summer time applied on that date.
  std::tm Start{};
  Start.tm_year = Info->RecordDate.Year - 1900;
  Start.tm_mon = Info->RecordDate.Month - 1;
  Start.tm_mday = Info->RecordDate.Day;
  Start.tm_hour = Info->RecordDate.Hour;
  Start.tm_min = Info->RecordDate.Minute;
  Start.tm_sec = Info->RecordDate.Second;
  Start.tm_isdst = -1;
  // Number starts at 1, the same default as GuideChannel. Band is needed for the call but not used
  // afterwards.
  uint16_t Number = 1, Band = 0;
  CHANDB_KavotoCHANDB(Info->Channel, &Number, &Band);
  {
    // The three values change under one lock, so the thread cannot write one tape's caption with
    // another's start time. The caption goes into a std::string before KavoFreeTape gives the
    // record back.
    CAutoLock Hold(&S.GuideLock);
    S.GuideStart = std::mktime(&Start);
    S.GuideCaption = Info->Channel != 0 && Info->Caption ? Info->Caption : "";
    S.GuideChannel = Number;
  }
  KavoFreeTape(S.Window, Info);
}

// Connects from the source downstream, video branch before audio. The splitter must be joined to
// the source before its output pins are asked for, since they exist only while its input is
// connected. The first failure ends the work and leaves the earlier joins standing; a repeated
// call passes over them.
HRESULT CVideoCapsuleMng::RenderGraph() {
  Impl &S = *State;
  // A connection that already joins the two pins stays: a seek from the
  // stopped state reloads the tape into a graph that is still connected.
  auto Join = [&](IPin *From, IPin *To, const char *Step) -> HRESULT {
    // A pin that was absent in InitGraph and is still absent ends up here as E_POINTER.
    if (!From || !To)
      return E_POINTER;
    ComRef<IPin> Peer;
    if (SUCCEEDED(From->ConnectedTo(Peer.out())) && Peer.get() == To)
      return S_OK;
    HRESULT Result = Graph->Connect(From, To);
    // Only S_OK counts as joined. Another success code is reported and returned as E_FAIL, so
    // callers can go on testing with FAILED.
    if (Result != S_OK) {
      if (Owner)
        Owner->reportError(Step, FAILED(Result) ? Result : E_FAIL);
      return FAILED(Result) ? Result : E_FAIL;
    }
    return S_OK;
  };
  // The second lookup of the source's output pin, which InitGraph could not find without a loaded
  // tape.
  if (!S.SrcOutPin)
    firstPin(S.Source.get(), PINDIR_OUTPUT, S.SrcOutPin);
  HRESULT Result = Join(S.SrcOutPin.get(), S.SplitInPin.get(), "Connect(m_pSrcOutPin, m_pSplitInPin)");
  if (FAILED(Result))
    return Result;
  if (FAILED(Result = pinOfMajorType(S.Splitter.get(), MEDIATYPE_Video, S.SplitVidOutPin)) || !S.SplitVidOutPin) {
    if (Trace)
      Trace->writef("failed GetPinFromMediaType(PINDIR_OUTPUT, MEDIATYPE_Video, m_pSplitter, &m_pSplitVidOutPin) "
                    "hr=0x%x",
                    unsigned(Result));
    return FAILED(Result) ? Result : E_FAIL;
  }
  if (FAILED(Result = pinOfMajorType(S.Splitter.get(), MEDIATYPE_Audio, S.SplitAudOutPin)) || !S.SplitAudOutPin) {
    if (Trace)
      Trace->writef("failed GetPinFromMediaType(PINDIR_OUTPUT, MEDIATYPE_Audio, m_pSplitter, &m_pSplitAudOutPin) "
                    "hr=0x%x",
                    unsigned(Result));
    return FAILED(Result) ? Result : E_FAIL;
  }
  if (FAILED(Result = Join(S.SplitVidOutPin.get(), S.VidDecInPin.get(), "Connect(m_pSplitVidOutPin, m_pVidDecInPin)")))
    return Result;
  // With the filter present the video path takes two joins, decoder to progscan and progscan to
  // renderer; without it a single join does.
  if (S.Progscan) {
    if (FAILED(Result = Join(S.VidDecOutPin.get(), S.ProgscanInPin.get(),
                             "Connect(m_pVidDecOutPin, m_pProgscanInPin)")) ||
        FAILED(Result = Join(S.ProgscanOutPin.get(), S.VidRenderPin.get(),
                             "Connect(m_pProgscanOutPin, m_pVidRenderPin)")))
      return Result;
  } else if (FAILED(Result = Join(S.VidDecOutPin.get(), S.VidRenderPin.get(),
                                  "Connect(m_pVidDecOutPin, m_pVidRenderPin)"))) {
    return Result;
  }
  if (FAILED(Result = Join(S.SplitAudOutPin.get(), S.AudDecInPin.get(), "Connect(m_pSplitAudOutPin, m_pAudDecInPin)")))
    return Result;
  return Join(S.AudDecOutPin.get(), S.AudRenderPin.get(), "Connect(m_pAudDecOutPin, m_pAudRenderPin)");
}

// Closes the tape but leaves the filters and their connections, so that a later
// InitVideoCapsuleSource can load into the same graph.
HRESULT CVideoCapsuleMng::CloseVideoCapsuleSource() {
  return State->Capsource ? State->Capsource->CloseTape() : E_POINTER;
}

HRESULT CVideoCapsuleMng::GetAudioMode(DWORD *Mode) {
  if (!Mode)
    return E_POINTER;
  // Without the audio selection interface this succeeds and leaves *Mode as the caller set it.
  if (!State->AuSel2)
    return S_OK;
  int Status = 0;
  HRESULT Result = State->AuSel2->GetStatus(&Status);
  if (FAILED(Result)) {
    if (Owner)
      Owner->reportError("GetStatus()", Result);
    return Result;
  }
  // Indexed by the decoder's status: 0 gives 0x42, 1 gives 0x12, 2 gives 0x22. Each value carries
  // the one bit that SetAudioMode maps back to the same status, so a mode read here can be written
  // back.
  static constexpr DWORD ModeOfStatus[] = {0x42, 0x12, 0x22};
  if (Status < 0 || Status > 2)
    return E_FAIL;
  *Mode = ModeOfStatus[Status];
  return S_OK;
}

HRESULT CVideoCapsuleMng::SetAudioMode(DWORD Mode) {
  if (!State->AuSel2)
    return S_OK;
  const int Region = QualtabGetCountryCode();
  // While the mode is locked, a request is dropped and still answered with S_OK, so the caller
  // cannot tell it from a change that was made.
  if (Region != 1 && Region != 81 && State->LockedAudioMode == 1)
    return S_OK;
  int Status;
  // The first matching bit wins: 0x12 has 0x10 and gives 1, and 0x30 gives 1 as well, since 0x20
  // is not looked at. A mode with none of the three bits fails with E_FAIL.
  if (Mode & 0x10)
    Status = 1;
  else if (Mode & 0x20)
    Status = 2;
  else if (Mode & 0x40)
    Status = 0;
  else
    return E_FAIL;
  HRESULT Result = State->AuSel2->PutStatus(Status);
  if (FAILED(Result) && Owner)
    Owner->reportError("PutStatus()", Result);
  return Result;
}

// --- States ------------------------------------------------------------------------------

namespace {

// Polls GetNow until it reports Target. Each poll may wait up to a second
// on GetState; after StateWaitMs the wait gives up with E_FAIL, reported as
// the failed state question.
template <class GetNow> HRESULT pollState(GetNow Get, LONG Target, CCapgraph *Owner) {
  // The deadline is tested after a poll, so the state is asked at least once, and a target reached
  // in the last poll still counts as success.
  const ULONGLONG Deadline = GetTickCount64() + StateWaitMs;
  for (;;) {
    LONG Now = State_Stopped;
    const HRESULT Result = Get(&Now);
    if (FAILED(Result)) {
      if (Owner)
        Owner->reportError("GetState()", Result);
      return Result;
    }
    if (Now == Target)
      return S_OK;
    if (GetTickCount64() >= Deadline) {
      if (Owner)
        Owner->reportError("GetState()", E_FAIL);
      return E_FAIL;
    }
    Sleep(StatePollMs);
  }
}

} // namespace

// Asks the graph for Target once, then polls until it reports it.
HRESULT CVideoCapsuleMng::WaitForGraphState(OAFilterState Target) {
  Impl &S = *State;
  if (!S.MediaCtrl)
    return S_OK;
  // The answer is not needed: the polls tell whether the graph got there.
  if (Target == State_Stopped)
    S.MediaCtrl->Stop();
  else if (Target == State_Paused)
    S.MediaCtrl->Pause();
  else
    StartPlay();
  return pollState([&](LONG *Now) { return S.MediaCtrl->GetState(1000, Now); }, Target, Owner);
}

// Sends a request for stop and pause; for a running target it sends none and just waits. A null
// filter counts as settled, which covers a graph without progscan.
HRESULT CVideoCapsuleMng::WaitForFilterState(IBaseFilter *Filter, FILTER_STATE Target) {
  if (!Filter)
    return S_OK;
  if (Target == State_Stopped)
    Filter->Stop();
  else if (Target == State_Paused)
    Filter->Pause();
  auto FilterState = [&](LONG *Now) {
    FILTER_STATE State = State_Stopped;
    const HRESULT Result = Filter->GetState(1000, &State);
    *Now = State;
    return Result;
  };
  return pollState(FilterState, Target, Owner);
}

// Brings the graph to the state first, then makes sure of each filter from the renderers back to
// the source. The first failure ends it, so the filters further upstream may not have been
// checked.
HRESULT CVideoCapsuleMng::settle(OAFilterState Target) {
  Impl &S = *State;
  HRESULT Result = WaitForGraphState(Target);
  if (FAILED(Result))
    return Result;
  IBaseFilter *Order[] = {S.AudRender.get(), S.AudDecoder.get(), S.VidRender.get(), S.Progscan.get(),
                          S.VidDecoder.get(), S.Splitter.get(), S.Source.get()};
  for (IBaseFilter *Filter : Order)
    if (FAILED(Result = WaitForFilterState(Filter, FILTER_STATE(Target))))
      return Result;
  return S_OK;
}

// Can block for up to a second while a state change is still under way.
HRESULT CVideoCapsuleMng::GetGraphState(LONG *Now) {
  if (!Now)
    return E_POINTER;
  if (!State->MediaCtrl)
    return E_FAIL;
  return State->MediaCtrl->GetState(1000, Now);
}

// Starts the graph without waiting for it to reach the running state, unlike StopPlay and
// PausePlay, which return once the filters have settled.
HRESULT CVideoCapsuleMng::StartPlay() {
  if (!State->MediaCtrl)
    return E_POINTER;
  HRESULT Result = State->MediaCtrl->Run();
  if (FAILED(Result) && Owner)
    Owner->reportError("Run()", Result);
  return Result;
}

HRESULT CVideoCapsuleMng::StopPlay() { return settle(State_Stopped); }
HRESULT CVideoCapsuleMng::PausePlay() { return settle(State_Paused); }

// Works from a playing, paused or stopped graph. In the stopped case the tape is loaded for the
// seek and closed again afterwards. SeekPlay(30.0) on a stopped graph reloads and goes to 30
// seconds; SeekPlay(-30.0) goes to the same place with the source as it is.
HRESULT CVideoCapsuleMng::SeekPlay(double Seconds) {
  if (Trace)
    Trace->writef("CVideoCapsuleMng::SeekPlay(%f sec)", Seconds);
  Impl &S = *State;
  if (!S.MediaPos)
    return E_POINTER;
  OAFilterState Now = State_Stopped;
  if (S.MediaCtrl)
    S.MediaCtrl->GetState(1000, &Now);
  const bool Stopped = Now == State_Stopped;
  // A negative position seeks without reloading the source.
  const bool KeepSource = std::signbit(Seconds);
  if (Stopped && !KeepSource) {
    HRESULT Result = InitVideoCapsuleSource(S.Window, S.TapeID, 2);
    if (FAILED(Result))
      return Result;
  }
  HRESULT Result = S.MediaPos->put_CurrentPosition(std::fabs(Seconds));
  if (FAILED(Result)) {
    if (Owner)
      Owner->reportError("put_CurrentPosition()", Result);
    return Result;
  }
  // Pausing makes the filters carry data from the new position to the renderers, and the stop
  // returns the graph to the state it was found in. Their results do not change the answer. The
  // tape is closed only if this call loaded it.
  if (Stopped) {
    PausePlay();
    StopPlay();
    if (!KeepSource)
      CloseVideoCapsuleSource();
  }
  return S_OK;
}

HRESULT CVideoCapsuleMng::GetCurrentPos(double *Seconds) {
  if (!Seconds)
    return E_POINTER;
  return State->MediaPos ? State->MediaPos->get_CurrentPosition(Seconds) : E_POINTER;
}

HRESULT CVideoCapsuleMng::GetTapeLength(DWORD *Length) {
  if (!Length)
    return E_POINTER;
  return State->Capsource ? State->Capsource->get_TapeLength(Length) : E_POINTER;
}

HRESULT CVideoCapsuleMng::GetDecoderProperty(DWORD Id, DWORD *Value) {
  if (!Value)
    return E_POINTER;
  if (!State->MpegProp)
    return E_FAIL;
  int V = 0;
  // Read into a local first, so *Value keeps its old content when the decoder refuses the id.
  HRESULT Result = State->MpegProp->getProperty(int(Id), &V);
  if (FAILED(Result))
    return Result;
  *Value = DWORD(V);
  return S_OK;
}

HRESULT CVideoCapsuleMng::PutDecoderProperty(DWORD Id, DWORD Value) {
  if (!State->MpegProp)
    return E_FAIL;
  HRESULT Result = State->MpegProp->putProperty(int(Id), int(Value));
  // Success codes other than S_OK are folded into S_OK, so the client sees success or the failure
  // code.
  return FAILED(Result) ? Result : S_OK;
}

// --- Window and events -----------------------------------------------------------------------

HRESULT CVideoCapsuleMng::SetVideoPosition(HWND Window, LONG Left, LONG Top, LONG Right, LONG Bottom) {
  if (Trace)
    Trace->writef("hWnd=0x%x, left=%d, top=%d, right=%d, bottom=%d", unsigned(valueOf(Window)), int(Left),
                  int(Top), int(Right), int(Bottom));
  Impl &S = *State;
  if (!S.Windowless)
    return E_FAIL;
  // A window that no longer exists changes nothing and is answered with S_FALSE, which FAILED does
  // not catch.
  if (!IsWindow(Window))
    return S_FALSE;
  // Stored before the renderer accepts it, so repaint requests for this window are passed on even
  // if one of the calls below fails.
  S.VideoWindow = Window;
  HRESULT Result = S.Windowless->SetVideoClippingWindow(Window);
  if (FAILED(Result)) {
    if (Owner)
      Owner->reportError("SetVideoClippingWindow()", Result);
    return Result;
  }
  // A request one pixel wide is replaced by the single pixel at (200, 200). For example, 0, 0, 1,
  // 1 becomes 200, 200, 201, 201; a width of 2 or more is used as given.
  RECT To = Right - Left == 1 ? RECT{200, 200, 201, 201} : RECT{Left, Top, Right, Bottom};
  Result = S.Windowless->SetVideoPosition(nullptr, &To);
  if (FAILED(Result) && Owner)
    Owner->reportError("SetVideoPosition()", Result);
  return Result;
}

// From here on the graph posts WM_CAPSULE_EVENT to the window when events are waiting, and the
// client fetches them with GetEvent. InitGraph makes a new event interface, so the window has to
// be set again after it.
HRESULT CVideoCapsuleMng::SetNotifyWindow(HWND Window) {
  if (!State->MediaEvent)
    return E_FAIL;
  return State->MediaEvent->SetNotifyWindow(OAHWND(reinterpret_cast<uintptr_t>(Window)), LONG(WM_CAPSULE_EVENT), 0);
}

HRESULT CVideoCapsuleMng::GetEvent(LONG *Code) {
  if (!Code)
    return E_POINTER;
  if (!State->MediaEvent)
    return E_FAIL;
  LONG_PTR P1 = 0, P2 = 0;
  // The timeout of 0 means no waiting: an empty queue comes back as a failure. That is the normal
  // end of a client's read loop, which is why it is returned without a report.
  HRESULT Result = State->MediaEvent->GetEvent(Code, &P1, &P2, 0);
  if (FAILED(Result))
    return Result;
  // Event parameters may own memory or references, so they are freed here and the client receives
  // the code alone. A failure to free is reported but does not hide the event.
  HRESULT Freed = State->MediaEvent->FreeEventParams(*Code, P1, P2);
  if (FAILED(Freed) && Owner)
    Owner->reportError("FreeEventParams()", Freed);
  return Result;
}

HRESULT CVideoCapsuleMng::GetColorKey(COLORKEY *Key) {
  if (!State->Windowless) {
    if (Trace)
      Trace->write("[CTVTunerMng::GetColorKey] m_pIVMRWindowlessControl is NULL");
    return E_NOINTERFACE;
  }
  COLORREF Colour = 0;
  HRESULT Result = State->Windowless->GetColorKey(&Colour);
  if (FAILED(Result)) {
    if (Owner)
      Owner->reportError("m_pIVMRWindowlessControl->GetColorKey", Result);
    return Result;
  }
  Key->KeyType = CK_RGB;
  Key->PaletteIndex = 0;
  // Low and high are equal, so the key is one exact colour and not a range.
  Key->LowColorValue = Key->HighColorValue = Colour;
  return S_OK;
}

// This graph draws into the client's window through the windowless renderer, so the answer is a
// null window and E_POINTER in every state.
HRESULT CVideoCapsuleMng::GetWindowHandle(HWND *Window) {
  *Window = nullptr;
  if (Trace)
    Trace->write("[CTVTunerMng::GetWindowHandle] m_pIOverlay is NULL");
  return E_POINTER;
}

// A windowless renderer has no window of its own to receive paint messages, so the client passes
// them on through here.
HRESULT CVideoCapsuleMng::RepaintVideo(HWND Window, HDC Dc) {
  if (State->Windowless && Window == State->VideoWindow)
    return State->Windowless->RepaintVideo(Window, Dc);
  return S_OK;
}

HRESULT CVideoCapsuleMng::DisplayModeChanged(HWND Window) {
  if (State->Windowless && Window == State->VideoWindow) {
    // Blocks the calling thread for 100 ms before the renderer is told of the new mode.
    Sleep(100);
    return State->Windowless->DisplayModeChanged();
  }
  return S_OK;
}

// --- Teardown and the guide thread ------------------------------------------------------------

HRESULT CVideoCapsuleMng::ExitGraph() {
  if (Trace)
    Trace->write("->CVideoCapsuleMng::ExitGraph()");
  // Must come first: the thread holds a reference to *State and uses MediaPos, both of which go
  // away below.
  stopThread();
  Impl &S = *State;
  // The pins go first: the splitter deletes its output pins when its input
  // is disconnected, and a pin's references are its filter's.
  for (ComRef<IPin> *Pin : {&S.SrcOutPin, &S.SplitInPin, &S.SplitVidOutPin, &S.SplitAudOutPin, &S.VidDecInPin,
                            &S.VidDecOutPin, &S.ProgscanInPin, &S.ProgscanOutPin, &S.VidRenderPin, &S.AudDecInPin,
                            &S.AudDecOutPin, &S.AudRenderPin})
    Pin->reset();
  if (Graph) {
    // Renderers first and the source last, so a filter leaves the graph before the ones that feed
    // it.
    IBaseFilter *Order[] = {S.AudRender.get(), S.VidRender.get(), S.Progscan.get(), S.AudDecoder.get(),
                            S.VidDecoder.get(), S.Splitter.get(), S.Source.get()};
    for (IBaseFilter *Filter : Order)
      if (Filter)
        Graph->RemoveFilter(Filter);
  }
  const bool Guide = S.GuideEnabled;
  // Replacing the Impl drops the remaining filter and interface references and resets the settings
  // in one step. S refers to the old object and must not be used past this line.
  State = std::make_unique<Impl>();
  State->GuideEnabled = Guide;
  Graph.reset();
  if (Trace)
    Trace->write("<-CVideoCapsuleMng::ExitGraph() end");
  return S_OK;
}

HRESULT CVideoCapsuleMng::startThread() {
  Impl &S = *State;
  if (S.Thread) {
    if (Trace)
      Trace->write("Error-1");
    return S_OK;
  }
  // An auto-reset event, not signalled at first. The guide thread is its one waiter, so a single
  // SetEvent ends it.
  S.Stop = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  if (!S.Stop)
    return E_FAIL;
  S.Thread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
  if (!S.Thread) {
    // The error is read before CloseHandle, which could overwrite it. The code below wraps it as a
    // Win32 HRESULT: error 8 becomes 0x80070008.
    DWORD Error = GetLastError();
    CloseHandle(S.Stop);
    S.Stop = nullptr;
    return HRESULT(0x80070000u | (Error & 0xFFFF));
  }
  return S_OK;
}

// Does nothing when no thread runs, so it can be called freely from InitGraph and ExitGraph. The
// wait has no limit, so the caller must not hold GuideLock, which the thread may need to finish
// its round, and must not be the guide thread itself.
void CVideoCapsuleMng::stopThread() {
  Impl &S = *State;
  if (!S.Thread)
    return;
  SetEvent(S.Stop);
  WaitForSingleObject(S.Thread, INFINITE);
  // The handles are closed after the wait, because the thread waits on Stop until it ends.
  CloseHandle(S.Thread);
  CloseHandle(S.Stop);
  S.Thread = S.Stop = nullptr;
}

DWORD WINAPI CVideoCapsuleMng::ThreadProc(LPVOID Self) {
  auto *M = static_cast<CVideoCapsuleMng *>(Self);
  // Taken once for the thread's whole life. That holds because ExitGraph joins the thread before
  // it replaces State.
  Impl &S = *M->State;
  CGuideJumpScript Guide;
  // With the guide off the thread still runs, but does no more than wait for the stop event.
  const bool Guiding = S.GuideEnabled;
  if (Guiding)
    Guide.LoadGuideSettings();
  CGuidePace Pace(PlaybackGuideEvery);
  // The wait is both timer and exit test. A continue in the loop comes back to it, so a skipped
  // round neither spins nor misses the stop.
  while (WaitForSingleObject(S.Stop, GuideStepMs) == WAIT_TIMEOUT) {
    if (!Guiding || !Pace.step(QualtabGetCountryCode(), bool(S.VidRender)))
      continue;
    double Position = 0;
    // A position that cannot be read skips this round and leaves the script as last written.
    if (!S.MediaPos || FAILED(S.MediaPos->get_CurrentPosition(&Position)))
      continue;
    // Held while the script is written, so a tape load waits in gatherGuideData until the write is
    // done. The time is cut to whole seconds: a recording begun at 20:00:00 and played to 90.5
    // gives 20:01:30.
    CAutoLock Hold(&S.GuideLock);
    Guide.WriteGuideScript(S.GuideChannel, S.GuideCaption, S.GuideStart + std::time_t(Position));
  }
  // Runs on the thread itself after the loop, so once stopThread returns no further script is
  // written for this graph.
  if (Guiding)
    Guide.RemoveGuideScript();
  return 0;
}

} // namespace capgraph
