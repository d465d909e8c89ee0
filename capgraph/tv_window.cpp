// The picture controls, the viewer's windowless video window, preview
// start and stop, the switching of the TV sound, and the two worker
// threads of every built TV graph: graph events (a recording graph's abort
// reaches the recorder) and the general-purpose loop (signal watch, the TV
// sound after a channel change, the viewer's display mode, the guide).
#include "capgraph/managers.h"

#include "capgraph/capgraph_object.h"
#include "capgraph/guide_pace.h"
#include "capgraph/guide_script.h"
#include "capgraph/reg_key.h"
#include "capgraph/signal_watch.h"
#include "lookup/qualtab/qualtab.h"

#include <ctime>

namespace capgraph {

namespace {

// Root, under HKEY_LOCAL_MACHINE, of both the picture control defaults and the MuteTime value that
// the signal watch starts with.
const char *const DefaultKey = "Software\\Corvane Corporation\\Tavisk\\CAPGRAPH\\Default";

// The general-purpose loop waits exactly this long between steps, so the watch's own step length
// and the real pace stay the same.
constexpr DWORD StepMs = CSignalWatch::StepMs;
constexpr DWORD TassokCode = 3;

// Both tests compare ranges, not bits, so they expect a single standard rather than a mask: 0x20
// is PAL, 0x1000 is SECAM. The PAL value 0x100000 lies above the SECAM range and needs its own
// test.
bool isPal(DWORD Standard) { return (Standard >= 0x10 && Standard <= 0x800) || Standard == 0x100000; }
bool isSecam(DWORD Standard) { return Standard >= 0x1000 && Standard <= 0x80000; }

} // namespace

// --- Picture controls ------------------------------------------------------------------

HRESULT CTVTunerMng::GetVidProcAmpRange(long Property, DWORD *Min, DWORD *Max, DWORD *Step, DWORD *Default,
                                        DWORD *Flags) {
  if (!Min || !Max || !Step || !Default || !Flags)
    return E_POINTER;
  if (!ProcAmp)
    return E_FAIL;
  // The driver's answer lands here first, so the caller's five values stay untouched when GetRange
  // fails.
  long V[5] = {};
  HRESULT Result = ProcAmp->GetRange(Property, &V[0], &V[1], &V[2], &V[3], &V[4]);
  if (FAILED(Result))
    return report("GetRange()", Result);
  *Min = DWORD(V[0]), *Max = DWORD(V[1]), *Step = DWORD(V[2]), *Default = DWORD(V[3]), *Flags = DWORD(V[4]);
  trace("GetRange(%ld): %ld %ld %ld %ld 0x%lx", Property, V[0], V[1], V[2], V[3], V[4]);
  return S_OK;
}

HRESULT CTVTunerMng::SetVidProcAmpValue(long Property, DWORD Value) {
  if (!ProcAmp)
    return E_POINTER;
  // The value travels as a DWORD but the control is signed: 0xFFFFFFFF arrives at the driver as
  // -1.
  HRESULT Result = ProcAmp->Set(Property, long(Value), VideoProcAmp_Flags_Manual);
  if (FAILED(Result))
    trace("Set(): lProperty(0x%lx) lVal(%d) lFlags(0x%x)", Property, int(Value), unsigned(VideoProcAmp_Flags_Manual));
  return FAILED(Result) ? report("Set()", Result) : S_OK;
}

HRESULT CTVTunerMng::SetVidProcAmpParam(DWORD Bri, DWORD Con, DWORD Hue, DWORD Sat) {
  const DWORD Values[] = {Bri, Con, Hue, Sat};
  // The property numbers run from 0 (brightness) to 3 (saturation) and double as the index into
  // Values, whose order must match. The first failure ends the loop and leaves the earlier
  // controls already changed.
  for (long Property = VideoProcAmp_Brightness; Property <= VideoProcAmp_Saturation; ++Property) {
    HRESULT Result = SetVidProcAmpValue(Property, Values[Property]);
    if (FAILED(Result))
      return Result;
  }
  return S_OK;
}

// Each control is looked up on its own: a registry value wins, and a missing one falls back to the
// driver's default. A key that holds only Bri therefore still yields all four values.
HRESULT CTVTunerMng::GetVidProcAmpParamDefault(DWORD *Bri, DWORD *Con, DWORD *Hue, DWORD *Sat) {
  if (!Bri || !Con || !Hue || !Sat)
    return E_POINTER;
  if (!VidCap || !ProcAmp)
    return E_FAIL;
  std::string Key = DefaultKey;
  // Only this model keeps its defaults per TV standard. Any standard that is neither PAL nor
  // SECAM, 0 included, takes the NTSC subkey.
  if (DWORD(QualtabGetHardwareNameCodeFromModel()) == TassokCode) {
    DWORD Standard = GetTVFormat();
    Key += isPal(Standard) ? "\\PAL" : isSecam(Standard) ? "\\SECAM" : "\\NTSC";
  }
  RegKey Defaults;
  // A missing key is no error; it sends all four controls to the driver's defaults.
  const bool Opened = Defaults.Open(HKEY_LOCAL_MACHINE, Key);
  const char *Names[] = {"Bri", "Con", "Hue", "Sat"};
  DWORD *Out[] = {Bri, Con, Hue, Sat};
  for (long Property = 0; Property < 4; ++Property) {
    if (Opened && Defaults.QueryDword(Names[Property], Out[Property]))
      continue;
    long Min, Max, Step, Default, Flags;
    HRESULT Result = ProcAmp->GetRange(Property, &Min, &Max, &Step, &Default, &Flags);
    if (FAILED(Result))
      return report("GetRange()", Result);
    *Out[Property] = DWORD(Default);
  }
  trace("GetVidProcAmpParamDefault(): %u %u %u %u", unsigned(*Bri), unsigned(*Con), unsigned(*Hue), unsigned(*Sat));
  return S_OK;
}

// --- Video window ------------------------------------------------------------------------

namespace {

// A one-pixel-wide rectangle is how the viewer hides the picture: one pixel
// at (200, 200) of the clipping window.
RECT destination(LONG Left, LONG Top, LONG Right, LONG Bottom) {
  if (Right - Left == 1)
    return RECT{200, 200, 201, 201};
  return RECT{Left, Top, Right, Bottom};
}

} // namespace

HRESULT CTVTunerMng::SetVideoPosition(HWND Window, LONG Left, LONG Top, LONG Right, LONG Bottom) {
  trace("SetVideoPosition(0x%x, %d, %d, %d, %d)", unsigned(valueOf(Window)), int(Left), int(Top), int(Right),
        int(Bottom));
  if (!Windowless)
    return E_FAIL;
  // S_FALSE passes a FAILED() test, so StartPreview still runs the graph when the window is
  // already gone.
  if (!IsWindow(Window))
    return S_FALSE;
  // RepaintVideo and DisplayModeChanged compare against this handle to tell whether a request
  // concerns the window showing the picture.
  ClippingWindow = Window;
  HRESULT Result = Windowless->SetVideoClippingWindow(Window);
  if (FAILED(Result))
    return report("SetVideoClippingWindow()", Result);
  RECT To = destination(Left, Top, Right, Bottom);
  Result = Windowless->SetVideoPosition(nullptr, &To);
  return FAILED(Result) ? report("SetVideoPosition()", Result) : S_OK;
}

HRESULT CTVTunerMng::SetVideoPositionRect(LONG Left, LONG Top, LONG Width, LONG Height) {
  if (!Windowless)
    return E_POINTER;
  // Takes a size where SetVideoPosition takes edges. A width of 1 therefore hides the picture here
  // too: Left 50 and Width 1 give edges 50 and 51, which become the pixel at (200, 200).
  RECT To = destination(Left, Top, Left + Width, Top + Height);
  HRESULT Result = Windowless->SetVideoPosition(nullptr, &To);
  return FAILED(Result) ? report("SetVideoPosition()", Result) : Result;
}

HRESULT CTVTunerMng::GetColorKey(COLORKEY *Key) {
  if (!Windowless) {
    trace("GetColorKey(): no windowless control");
    return E_NOINTERFACE;
  }
  COLORREF Colour = 0;
  HRESULT Result = Windowless->GetColorKey(&Colour);
  if (FAILED(Result))
    return report("GetColorKey()", Result);
  Key->KeyType = CK_RGB;
  Key->PaletteIndex = 0;
  // Low and high are equal because the key is one colour, not a range.
  Key->LowColorValue = Colour;
  Key->HighColorValue = Colour;
  return S_OK;
}

HRESULT CTVTunerMng::GetWindowHandle(HWND *Window) {
  *Window = nullptr;
  trace("GetWindowHandle(): no overlay interface");
  return E_POINTER;
}

HRESULT CTVTunerMng::RepaintVideo(HWND Window, HDC Dc) {
  // A request for another window succeeds without reaching the renderer.
  if (Windowless && Window == ClippingWindow)
    return Windowless->RepaintVideo(Window, Dc);
  return S_OK;
}

// The display change has no event to wait for: a short pause lets the
// display settle before the renderer looks again.
HRESULT CTVTunerMng::DisplayModeChanged(DWORD Value) {
  // Value carries a window handle, not a mode; only the window that shows the picture makes the
  // caller wait.
  if (Windowless && windowOf(Value) == ClippingWindow) {
    Sleep(100);
    return Windowless->DisplayModeChanged();
  }
  return S_OK;
}

// --- Preview ----------------------------------------------------------------------------

HRESULT CTVTunerMng::StartPreview(HWND Window, LONG Left, LONG Top, LONG Right, LONG Bottom) {
  HRESULT Result = CreatePreviewGraph();
  if (FAILED(Result)) {
    DestroyPreviewGraph();
    return Result;
  }
  // Failure here is only traced: the preview goes on without the loopback.
  if (tassok() && FAILED(SetTassokAudioLoopBack(1)))
    trace("failed SetTassokAudioLoopBack(1)");
  // The position comes first, and its failure keeps RunStream from being called. Either failure
  // tears the graph down, so the caller has nothing to stop.
  if (FAILED(Result = SetVideoPosition(Window, Left, Top, Right, Bottom)) || FAILED(Result = RunStream())) {
    StopStream();
    DestroyPreviewGraph();
    return Result;
  }
  return S_OK;
}

HRESULT CTVTunerMng::StopPreview() {
  // The general-purpose loop passes this to the signal watch at every step, so the next preview
  // counts as a first tune again.
  FirstTune = 1;
  TvSoundReset();
  StopStream();
  DestroyPreviewGraph();
  return S_OK;
}

// --- TV sound ------------------------------------------------------------------------------

void CTVTunerMng::TvSoundOff() {
  // The lock covers the owner's call as well as the flag, so the worker thread and a caller cannot
  // leave the two disagreeing.
  CAutoLock Hold(&SoundLock);
  if (!TvSoundIsOn)
    return;
  // The TV line is the machine's, not this graph's: a viewer's preview may
  // be playing it beside a recording, and a recorder's graph, having no
  // renderer, would never turn it back on.
  if (Owner && Client != CAPGRAPH_CLIENT_RECORDER)
    Owner->muteTvSound(true);
  trace("---------- TV AUDIO OFF ----------");
  TvSoundIsOn = false;
}

void CTVTunerMng::TvSoundOn() {
  CAutoLock Hold(&SoundLock);
  if (Client == CAPGRAPH_CLIENT_AREASETUP || TvSoundIsOn)
    return;
  if (Owner)
    Owner->muteTvSound(false);
  trace("---------- TV AUDIO ON ----------");
  TvSoundIsOn = true;
}

void CTVTunerMng::TvSoundReset() {
  {
    CAutoLock Hold(&SoundLock);
    ChannelChanging = false;
    // Claims the sound is on so that TvSoundOff does not return early: the mute is sent even if
    // the flag already said off.
    TvSoundIsOn = true;
  }
  TvSoundOff();
}

void CTVTunerMng::setChannelChange(bool Value) {
  CAutoLock Hold(&SoundLock);
  ChannelChanging = Value;
}

bool CTVTunerMng::channelChange() {
  CAutoLock Hold(&SoundLock);
  return ChannelChanging;
}

// --- Worker threads ---------------------------------------------------------------------------

void CTVTunerMng::postToClient(DWORD To, UINT Message, WPARAM W, LPARAM L) {
  if (!Owner)
    return;
  HWND Window = nullptr;
  Owner->clientWindow(To, &Window);
  // PostMessage does not wait for the client, so a busy window cannot hold up a worker thread.
  // Without a window the message is dropped.
  if (Window)
    PostMessage(Window, Message, W, L);
}

HRESULT CTVTunerMng::MediaEvThreadStart() {
  if (MediaEvThread) {
    trace("media event thread already running");
    return S_OK;
  }
  OAEVENT Event = 0;
  HRESULT Result = MediaEvent->GetEventHandle(&Event);
  if (FAILED(Result))
    return report("m_pIMediaEventEx->GetEventHandle()", Result);
  // This handle belongs to the graph, which is why MediaEvThreadStop closes only the stop event
  // and the thread.
  GraphEvent = reinterpret_cast<HANDLE>(Event);
  // Must exist before the thread does, since mediaEvents copies the handle once at its start.
  MediaEvStop = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  if (!MediaEvStop)
    return E_FAIL;
  MediaEvThread = CreateThread(nullptr, 0, MediaEvThreadProc, this, 0, nullptr);
  if (!MediaEvThread) {
    DWORD Error = GetLastError();
    CloseHandle(MediaEvStop);
    MediaEvStop = nullptr;
    // Wraps the Win32 error as an HRESULT: error 8 becomes 0x80070008.
    return HRESULT(0x80070000u | (Error & 0xFFFF));
  }
  return S_OK;
}

HRESULT CTVTunerMng::MediaEvThreadStop() {
  if (!MediaEvThread)
    return S_OK;
  SetEvent(MediaEvStop);
  // Waits without limit, so the event thread must not call this itself. The handles are closed
  // only once the thread can no longer use them.
  WaitForSingleObject(MediaEvThread, INFINITE);
  CloseHandle(MediaEvThread);
  CloseHandle(MediaEvStop);
  MediaEvThread = MediaEvStop = nullptr;
  return S_OK;
}

DWORD WINAPI CTVTunerMng::MediaEvThreadProc(LPVOID Self) {
  static_cast<CTVTunerMng *>(Self)->mediaEvents();
  return 0;
}

void CTVTunerMng::mediaEvents() {
  // The stop event comes first because the lowest signalled index is reported: a stop wins over
  // pending graph events.
  const HANDLE Waits[] = {MediaEvStop, GraphEvent};
  for (;;) {
    DWORD Woke = WaitForMultipleObjects(2, Waits, FALSE, INFINITE);
    if (Woke != WAIT_OBJECT_0 + 1)
      return;
    LONG Code = 0;
    LONG_PTR P1 = 0, P2 = 0;
    // One signal may stand for several queued events, so the queue is drained; the zero timeout
    // makes GetEvent fail once it is empty.
    while (SUCCEEDED(MediaEvent->GetEvent(&Code, &P1, &P2, 0))) {
      // Releases whatever the parameters refer to; after this P1 and P2 serve only as plain
      // numbers.
      MediaEvent->FreeEventParams(Code, P1, P2);
      trace("graph event 0x%x (0x%lx, 0x%lx)", unsigned(Code), long(P1), long(P2));
      if (Code == EC_ERRORABORT)
        postToClient(CAPGRAPH_CLIENT_RECORDER, WM_GRAPH_ABORT, EC_ERRORABORT, LPARAM(P1));
    }
  }
}

HRESULT CTVTunerMng::GeneralPurposeThreadStart() {
  if (GeneralThread) {
    trace("general-purpose thread already running");
    return S_OK;
  }
  GeneralStop = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  if (!GeneralStop)
    return E_FAIL;
  GeneralThread = CreateThread(nullptr, 0, GeneralPurposeThreadProc, this, 0, nullptr);
  if (!GeneralThread) {
    DWORD Error = GetLastError();
    CloseHandle(GeneralStop);
    GeneralStop = nullptr;
    return HRESULT(0x80070000u | (Error & 0xFFFF));
  }
  return S_OK;
}

HRESULT CTVTunerMng::GeneralPurposeThreadStop() {
  if (!GeneralThread)
    return S_OK;
  SetEvent(GeneralStop);
  // The loop takes SoundLock and GuideLock during a step, so a caller holding either could wait
  // here forever.
  WaitForSingleObject(GeneralThread, INFINITE);
  CloseHandle(GeneralThread);
  CloseHandle(GeneralStop);
  GeneralThread = GeneralStop = nullptr;
  return S_OK;
}

DWORD WINAPI CTVTunerMng::GeneralPurposeThreadProc(LPVOID Self) {
  static_cast<CTVTunerMng *>(Self)->generalPurpose();
  return 0;
}

void CTVTunerMng::generalPurpose() {
  CGuideJumpScript Guide;
  const bool Guiding = CGuideJumpScript::IsGuideScriptEnabled();
  if (Guiding)
    Guide.LoadGuideSettings();
  // A named event is shared: if it already exists, this opens it. Being manual-reset, it stays set
  // when the loop polls it.
  HANDLE AutoTuning = CreateEvent(nullptr, TRUE, FALSE, "VDX-AUTOTUNING");
  if (!AutoTuning)
    trace("failed CreateEvent(VDX-AUTOTUNING)");
  CSignalWatch Watch(readDword(HKEY_LOCAL_MACHINE, DefaultKey, "MuteTime", 1000), bool(VidRender));
  const bool Tassok = tassok();

  CGuidePace Pace(LiveGuideEvery);
  for (;;) {
    // One wait serves as both the step timer and the stop check, so a stop between steps is seen
    // at once.
    DWORD Woke = WaitForSingleObject(GeneralStop, StepMs);
    if (Woke == WAIT_OBJECT_0)
      break;
    if (Woke != WAIT_TIMEOUT)
      continue;
    if (Guiding && Pace.step(QualtabGetCountryCode(), Watch.showsPictures())) {
      GuideChannel Now;
      {
        CAutoLock Hold(&GuideLock);
        // Copies the channel so that the lock is not held while the script is written.
        Now = Current;
      }
      Guide.WriteGuideScript(Now.Number, Now.Caption, std::time(nullptr));
    }
    SignalStepFacts Facts;
    // The zero timeout only looks at the event. On other models, or without the event, this stays
    // false.
    Facts.AutoTuning = Tassok && AutoTuning && WaitForSingleObject(AutoTuning, 0) == WAIT_OBJECT_0;
    DWORD Locked = 0;
    // A failed query counts as no signal.
    Facts.Locked = SUCCEEDED(IsSignalLocked(&Locked)) && Locked;
    Facts.Running = Running != 0;
    Facts.ChannelChanged = Watch.showsPictures() && channelChange();
    Facts.FirstTune = FirstTune != 0;
    // The watch only decides; the loop carries out its actions. An action that is not set leaves
    // the sound or display mode as it is.
    const SignalStepActions Do = Watch.step(Facts);
    if (Do.DisplayMode)
      postToClient(CAPGRAPH_CLIENT_VIEWER, WM_DISPLAY_MODE, 9, LPARAM(*Do.DisplayMode));
    if (Do.SoundBackAfterMs)
      trace("TV sound back after %u ms", unsigned(*Do.SoundBackAfterMs));
    if (Do.Sound == TvSound::Off)
      TvSoundOff();
    else if (Do.Sound == TvSound::On)
      TvSoundOn();
  }
  if (AutoTuning)
    CloseHandle(AutoTuning);
  if (Guiding)
    Guide.RemoveGuideScript();
  trace("GeneralPurposeThreadProc() done");
}

} // namespace capgraph
