// The six interface tables of CCapgraph. Each forwards to the object; what
// the object answers itself is in capgraph_object.cpp, and the graph
// operations go to the managers.
#pragma once

#include "capgraph/capgraph_object.h"
#include "capgraph/reg_key.h"

namespace capgraph {

// Runs Step with the master line muted, unmuting after unless it was muted
// before, so that the user hears no click while the playback graph changes.
template <class Step> HRESULT CCapgraph::muted(Step Run) {
  // Holds the mute state found before the step; any nonzero value means the master line was
  // already muted and must stay so. With 0 the sequence is put_Mute 1, step, put_Mute 0; with 1
  // the last call is left out and the user's own mute survives.
  DWORD WasMuted = 0;
  // A mute state that can't be read counts as not muted, so the line is opened again after the
  // step rather than left silent.
  if (FAILED(get_Mute(&WasMuted, 0, CAPGRAPH_SOURCE_MASTER)))
    WasMuted = 0;
  if (FAILED(put_Mute(1, 0, CAPGRAPH_SOURCE_MASTER)))
    WasMuted = 0;
  // The step's result is kept over the unmute, because the caller asked about the graph and not
  // about the mixer. The step has to come back by returning: an exception would leave the function
  // before the unmute below.
  HRESULT Result = Run();
  if (!WasMuted)
    put_Mute(0, 0, CAPGRAPH_SOURCE_MASTER);
  return Result;
}

// The window of a manager's renderer: 0 first, and 0 again on any failure.
template <class Manager> HRESULT windowHandle(Manager *M, HWND *Window) {
  // The pointer is tested before anything is written. From here on the caller's handle has a
  // defined value on each path, including the one where there is no manager.
  if (!Window)
    return E_POINTER;
  *Window = nullptr;
  // Both callers pass the get() of the object's manager pointer, which is null while that manager
  // does not exist. The answer is then E_POINTER, the same code as for a null Window, but with the
  // handle already set to 0.
  if (!M)
    return E_POINTER;
  HRESULT Result = M->GetWindowHandle(Window);
  // The comparison is with S_OK and not FAILED, so a success code such as S_FALSE also clears
  // whatever handle the manager wrote, while that code itself is still returned.
  if (Result != S_OK)
    *Window = nullptr;
  return Result;
}

// The component's main interface. Starting, ending and the window go to the object; the recording
// values and the time limit are kept as named values outside the object, so they need neither
// manager.
struct CCapgraph::CapgraphTable : Table<ICapgraph> {
  using Table::Table;
  HRESULT STDMETHODCALLTYPE InitCapgraph(HWND Window, DWORD Client) override {
    return Self->InitCapgraph(Window, Client);
  }
  HRESULT STDMETHODCALLTYPE ExitCapgraph(DWORD Client) override { return Self->ExitCapgraph(Client); }
  HRESULT STDMETHODCALLTYPE get_Hwnd(HWND *Window, DWORD Client) override { return Self->get_Hwnd(Window, Client); }
  // Uses the object's readRecordingValue, while the matching put calls setUserDword directly. Both
  // sides must spell the value name alike, or a stored status would no longer be found.
  HRESULT STDMETHODCALLTYPE get_RecordingStatus(DWORD *Status) override {
    return Self->readRecordingValue("Recording Status", Status);
  }
  HRESULT STDMETHODCALLTYPE put_RecordingStatus(DWORD Status) override {
    setUserDword("Recording Status", Status);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_RecordingTapeID(DWORD *TapeID) override {
    return Self->readRecordingValue("Recording TapeID", TapeID);
  }
  HRESULT STDMETHODCALLTYPE put_RecordingTapeID(DWORD TapeID) override {
    setUserDword("Recording TapeID", TapeID);
    return S_OK;
  }
  // The limit is stored under HKEY_LOCAL_MACHINE and so is shared by the users of the machine,
  // unlike the picture settings, which are per user. The last argument, 0, is the fallback given
  // to readDword.
  HRESULT STDMETHODCALLTYPE get_MAXRecordingTime(DWORD *Seconds) override {
    if (!Seconds)
      return E_POINTER;
    *Seconds = readDword(HKEY_LOCAL_MACHINE, CapgraphKey, "MAX Recording Time", 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_MAXRecordingTime(DWORD Seconds) override {
    writeDword(HKEY_LOCAL_MACHINE, CapgraphKey, "MAX Recording Time", Seconds);
    return S_OK;
  }
  // Does nothing and succeeds. COM callers reach a method by its position in the interface, so a
  // reserved entry must stay implemented even though it has no work to do.
  HRESULT STDMETHODCALLTYPE ReservedCapgraph1(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedCapgraph2(DWORD, DWORD) override { return S_OK; }
};

// The TV side of the component. Most methods wrap one manager call in a lambda and pass it to tv,
// which supplies the manager. When there is none, the lambda does not run and the caller's output
// arguments stay as they were, so they may be read only after success.
struct CCapgraph::TVTunerTable : Table<IQvxlTVTuner> {
  using Table::Table;
  // Every graph operation goes to the manager; without one (before
  // InitCapgraph) the answer is E_POINTER.
  template <class F> HRESULT tv(F Run) { return Self->Tv ? Run(*Self->Tv) : E_POINTER; }

  HRESULT STDMETHODCALLTYPE DecideDevice() override {
    // The lambda captures the arguments by reference. That works because tv runs it before
    // returning and does not keep it; a manager call deferred to a later time would need copies.
    return tv([&](CTVTunerMng &M) { return M.DecideDevice(); });
  }
  // Goes to the object and not through tv: the manager's own InitGraph takes just the client, so
  // Window and Holder are the object's business. ExitGraph takes the same route, to keep the two
  // ends of a graph's use under the same rules.
  HRESULT STDMETHODCALLTYPE InitGraph(HWND Window, DWORD Client, HWND *Holder) override {
    return Self->TvInitGraph(Window, Client, Holder);
  }
  HRESULT STDMETHODCALLTYPE ExitGraph(HWND Window) override { return Self->TvExitGraph(Window); }
  HRESULT STDMETHODCALLTYPE GetGraphState(LONG *State) override {
    // The interface has no timeout argument, so a fixed 1000 is passed as the manager's Timeout.
    // The capsule's GetGraphState has no such argument.
    return tv([&](CTVTunerMng &M) { return M.GetGraphState(State, 1000); });
  }
  HRESULT STDMETHODCALLTYPE GetInputSrcParameter(InputSrcParam *Param) override {
    return tv([&](CTVTunerMng &M) { return M.GetInputSrcParameter(Param); });
  }
  HRESULT STDMETHODCALLTYPE SetInputSrcParameter(InputSrcParam Param) override {
    return tv([&](CTVTunerMng &M) { return M.SetInputSrcParameter(Param); });
  }
  HRESULT STDMETHODCALLTYPE GetTVChannel(DWORD *Channel) override {
    return tv([&](CTVTunerMng &M) { return M.GetTVChannel(Channel); });
  }
  HRESULT STDMETHODCALLTYPE SetTVChannel(DWORD Channel) override {
    return tv([&](CTVTunerMng &M) { return M.SetTVChannel(Channel); });
  }
  HRESULT STDMETHODCALLTYPE GetTVAudioMode(DWORD *Mode) override {
    return tv([&](CTVTunerMng &M) { return M.GetTVAudioMode(Mode); });
  }
  HRESULT STDMETHODCALLTYPE SetTVAudioMode(DWORD Mode) override {
    return tv([&](CTVTunerMng &M) { return M.SetTVAudioMode(Mode); });
  }
  HRESULT STDMETHODCALLTYPE GetInputIndex(DWORD *Index) override {
    return tv([&](CTVTunerMng &M) { return M.GetInputIndex(Index); });
  }
  HRESULT STDMETHODCALLTYPE SetInputIndex(DWORD Index) override {
    return tv([&](CTVTunerMng &M) { return M.SetInputIndex(Index); });
  }
  // The four range methods share one manager method and differ only in the VideoProcAmp property
  // they name. A change to how ranges are reported belongs in GetVidProcAmpRange, where it reaches
  // all four.
  HRESULT STDMETHODCALLTYPE GetVidProcAmpRangeBri(DWORD *Min, DWORD *Max, DWORD *Step, DWORD *Default,
                                                  DWORD *Flags) override {
    return tv([&](CTVTunerMng &M) { return M.GetVidProcAmpRange(VideoProcAmp_Brightness, Min, Max, Step, Default, Flags); });
  }
  HRESULT STDMETHODCALLTYPE GetVidProcAmpRangeCon(DWORD *Min, DWORD *Max, DWORD *Step, DWORD *Default,
                                                  DWORD *Flags) override {
    return tv([&](CTVTunerMng &M) { return M.GetVidProcAmpRange(VideoProcAmp_Contrast, Min, Max, Step, Default, Flags); });
  }
  HRESULT STDMETHODCALLTYPE GetVidProcAmpRangeHue(DWORD *Min, DWORD *Max, DWORD *Step, DWORD *Default,
                                                  DWORD *Flags) override {
    return tv([&](CTVTunerMng &M) { return M.GetVidProcAmpRange(VideoProcAmp_Hue, Min, Max, Step, Default, Flags); });
  }
  HRESULT STDMETHODCALLTYPE GetVidProcAmpRangeSat(DWORD *Min, DWORD *Max, DWORD *Step, DWORD *Default,
                                                  DWORD *Flags) override {
    return tv([&](CTVTunerMng &M) { return M.GetVidProcAmpRange(VideoProcAmp_Saturation, Min, Max, Step, Default, Flags); });
  }
  // Saved settings belong to the input table, so this works without a TV manager. Input chooses
  // whose settings are written, whichever input is selected at the time.
  HRESULT STDMETHODCALLTYPE WriteRegVidProcAmpParam(DWORD Input, DWORD Bri, DWORD Con, DWORD Hue,
                                                    DWORD Sat) override {
    return Self->Input.WritePictureSettings(Input, Bri, Con, Hue, Sat);
  }
  HRESULT STDMETHODCALLTYPE ReadRegVidProcAmpParam(DWORD Input, DWORD *Initialised, DWORD *Bri, DWORD *Con,
                                                   DWORD *Hue, DWORD *Sat) override {
    // All five pointers are checked before the table is asked, so a call with one null pointer
    // writes none of the others.
    if (!Initialised || !Bri || !Con || !Hue || !Sat)
      return E_POINTER;
    // The table fills a local copy first. If the read fails, the caller's five values keep what
    // they had instead of being partly overwritten.
    PictureSettings S;
    HRESULT Result = Self->Input.ReadPictureSettings(Input, &S);
    // An input without saved settings is reported through Initialised being 0, not through a
    // failure, so callers must look at Initialised before they use the four picture values.
    if (SUCCEEDED(Result)) {
      *Initialised = S.Initialised;
      *Bri = S.Brightness;
      *Con = S.Contrast;
      *Hue = S.Hue;
      *Sat = S.Saturation;
    }
    return Result;
  }
  HRESULT STDMETHODCALLTYPE GetVidProcAmpParamDefault(DWORD *Bri, DWORD *Con, DWORD *Hue, DWORD *Sat) override {
    return tv([&](CTVTunerMng &M) { return M.GetVidProcAmpParamDefault(Bri, Con, Hue, Sat); });
  }
  HRESULT STDMETHODCALLTYPE SetVidProcAmpParam(DWORD Bri, DWORD Con, DWORD Hue, DWORD Sat) override {
    return tv([&](CTVTunerMng &M) { return M.SetVidProcAmpParam(Bri, Con, Hue, Sat); });
  }
  // The single-value setters mirror the range methods: one manager method, with the property
  // chosen here. SetVidProcAmpParam above passes the four values in one call.
  HRESULT STDMETHODCALLTYPE SetVidProcAmpParamBri(DWORD Value) override {
    return tv([&](CTVTunerMng &M) { return M.SetVidProcAmpValue(VideoProcAmp_Brightness, Value); });
  }
  HRESULT STDMETHODCALLTYPE SetVidProcAmpParamCon(DWORD Value) override {
    return tv([&](CTVTunerMng &M) { return M.SetVidProcAmpValue(VideoProcAmp_Contrast, Value); });
  }
  HRESULT STDMETHODCALLTYPE SetVidProcAmpParamHue(DWORD Value) override {
    return tv([&](CTVTunerMng &M) { return M.SetVidProcAmpValue(VideoProcAmp_Hue, Value); });
  }
  HRESULT STDMETHODCALLTYPE SetVidProcAmpParamSat(DWORD Value) override {
    return tv([&](CTVTunerMng &M) { return M.SetVidProcAmpValue(VideoProcAmp_Saturation, Value); });
  }
  HRESULT STDMETHODCALLTYPE SetEncParams(DWORD TapeQuality) override {
    return tv([&](CTVTunerMng &M) { return M.SetEncParams(TapeQuality); });
  }
  // Starting and stopping a recording take two calls each. The first start call brings the tape
  // and gives back OpenResult; the second stop call gives back CloseResult. This table keeps no
  // record of which step came last, so a call out of order reaches the manager as it is.
  HRESULT STDMETHODCALLTYPE StartCapture1stStep(HWND Notify, DWORD *OpenResult, DWORD TapeID) override {
    return tv([&](CTVTunerMng &M) { return M.StartCapture1stStep(Notify, OpenResult, TapeID); });
  }
  HRESULT STDMETHODCALLTYPE StartCapture2ndStep() override {
    return tv([&](CTVTunerMng &M) { return M.StartCapture2ndStep(); });
  }
  HRESULT STDMETHODCALLTYPE StopCapture1stStep() override {
    return tv([&](CTVTunerMng &M) { return M.StopCapture1stStep(); });
  }
  HRESULT STDMETHODCALLTYPE StopCapture2ndStep(DWORD *CloseResult) override {
    return tv([&](CTVTunerMng &M) { return M.StopCapture2ndStep(CloseResult); });
  }
  // The unnamed last argument is accepted because the interface has it, but it is not passed on;
  // the manager's StartPreview has no place for it. SetVideoPosition drops its last argument in
  // the same way.
  HRESULT STDMETHODCALLTYPE StartPreview(HWND Window, LONG Left, LONG Top, LONG Right, LONG Bottom,
                                         DWORD) override {
    return tv([&](CTVTunerMng &M) { return M.StartPreview(Window, Left, Top, Right, Bottom); });
  }
  HRESULT STDMETHODCALLTYPE StopPreview() override {
    return tv([&](CTVTunerMng &M) { return M.StopPreview(); });
  }
  HRESULT STDMETHODCALLTYPE SetVideoPosition(HWND Window, LONG Left, LONG Top, LONG Right, LONG Bottom,
                                             DWORD) override {
    return tv([&](CTVTunerMng &M) { return M.SetVideoPosition(Window, Left, Top, Right, Bottom); });
  }
  // Both configuration calls share RunConfig, and the flag selects which: true for channels, false
  // for the picture. The object is called directly, so it has to deal with a missing manager
  // itself.
  HRESULT STDMETHODCALLTYPE ChannelConfig(HWND Parent) override { return Self->RunConfig(true, Parent); }
  HRESULT STDMETHODCALLTYPE VideoProcAmpConfig(HWND Parent) override { return Self->RunConfig(false, Parent); }
  HRESULT STDMETHODCALLTYPE ReservedTVTuner35() override { return S_OK; }
  // Written out instead of using tv because Key must be checked as well. The manager's call is an
  // argument of colorKeyOf and so is finished first; colorKeyOf then sees both its result and the
  // key it wrote, and decides the final answer.
  HRESULT STDMETHODCALLTYPE GetColorKey(COLORKEY *Key) override {
    if (!Key || !Self->Tv)
      return E_POINTER;
    return colorKeyOf(Self->Tv->GetColorKey(Key), Key);
  }
  HRESULT STDMETHODCALLTYPE ReservedTVTuner37(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedTVTuner38(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedTVTuner39(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedTVTuner40(DWORD) override { return S_OK; }
  // Takes a size where SetVideoPosition takes the far corner, and names no window. A picture from
  // 10 to 330 across is Left 10, Right 330 there, but Left 10, Width 320 here.
  HRESULT STDMETHODCALLTYPE SetVideoPositionRect(LONG Left, LONG Top, LONG Width, LONG Height) override {
    return tv([&](CTVTunerMng &M) { return M.SetVideoPositionRect(Left, Top, Width, Height); });
  }
  HRESULT STDMETHODCALLTYPE ReservedTVTuner42(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedTVTuner43(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetWindowHandle(HWND *Window) override {
    return windowHandle(Self->Tv.get(), Window);
  }
  HRESULT STDMETHODCALLTYPE InitScanTune(DWORD Region, DWORD Band, DWORD *Min, DWORD *Max, DWORD *Step) override {
    return tv([&](CTVTunerMng &M) { return M.InitScanTune(Region, Band, Min, Max, Step); });
  }
  // The table keeps no scan position between calls. The caller supplies the frequency and step
  // each time and gets NewFrequency and Signal back, so the loop over a band is the caller's.
  HRESULT STDMETHODCALLTYPE ScanTune(DWORD Frequency, DWORD Step, DWORD *NewFrequency, DWORD *Signal) override {
    return tv([&](CTVTunerMng &M) { return M.ScanTune(Frequency, Step, NewFrequency, Signal); });
  }
  HRESULT STDMETHODCALLTYPE put_VideoFrequency(DWORD Frequency) override {
    return tv([&](CTVTunerMng &M) { return M.put_VideoFrequency(Frequency); });
  }
  HRESULT STDMETHODCALLTYPE GetFrequencyTuning(IUnknown **Tuning) override {
    return tv([&](CTVTunerMng &M) { return M.GetFrequencyTuning(Tuning); });
  }
  HRESULT STDMETHODCALLTYPE GetIMediaControl(IMediaControl **Control) override {
    return tv([&](CTVTunerMng &M) { return M.GetIMediaControl(Control); });
  }
  HRESULT STDMETHODCALLTYPE GetIAMTVTuner(IAMTVTuner **Tuner) override {
    return tv([&](CTVTunerMng &M) { return M.GetIAMTVTuner(Tuner); });
  }
  HRESULT STDMETHODCALLTYPE GetIAMAnalogVideoDecoder(IAMAnalogVideoDecoder **Decoder) override {
    return tv([&](CTVTunerMng &M) { return M.GetIAMAnalogVideoDecoder(Decoder); });
  }
  HRESULT STDMETHODCALLTYPE RepaintVideo(HWND Window, HDC Dc) override {
    return tv([&](CTVTunerMng &M) { return M.RepaintVideo(Window, Dc); });
  }
  HRESULT STDMETHODCALLTYPE DisplayModeChanged(DWORD Value) override {
    return tv([&](CTVTunerMng &M) { return M.DisplayModeChanged(Value); });
  }
};

// The playback side, built like the TV table but on the capsule manager. Calls that start, stop,
// pause or seek also pass through muted; those that only ask or set something go straight to the
// manager.
struct CCapgraph::VideoCapsuleTable : Table<IQvxlVideoCapsule> {
  using Table::Table;
  // Of the seven arguments only the window, the holder and the tape are used. The object gets the
  // call, as with the TV graph, because the manager's InitGraph takes no Holder.
  HRESULT STDMETHODCALLTYPE InitGraph(HWND Window, DWORD, HWND *Holder, DWORD TapeID, DWORD, DWORD,
                                      DWORD) override {
    return Self->CapsuleInitGraph(Window, Holder, TapeID);
  }
  HRESULT STDMETHODCALLTYPE ExitGraph(HWND Window) override { return Self->CapsuleExitGraph(Window); }
  HRESULT STDMETHODCALLTYPE GetGraphState(LONG *State) override {
    return Self->Capsule ? Self->Capsule->GetGraphState(State) : E_POINTER;
  }
  // The capsule's counterpart of tv: runs the call on the manager, or answers E_POINTER without
  // running it when there is none.
  template <class F> HRESULT vc(F Run) { return Self->Capsule ? Run(*Self->Capsule) : E_POINTER; }
  HRESULT STDMETHODCALLTYPE GetAudioMode(DWORD *Mode) override {
    return vc([&](CVideoCapsuleMng &M) { return M.GetAudioMode(Mode); });
  }
  HRESULT STDMETHODCALLTYPE SetAudioMode(DWORD Mode) override {
    return vc([&](CVideoCapsuleMng &M) { return M.SetAudioMode(Mode); });
  }
  HRESULT STDMETHODCALLTYPE InitVideoCapsuleSource(HWND Window, DWORD TapeID, DWORD OpenMode) override {
    return vc([&](CVideoCapsuleMng &M) { return M.InitVideoCapsuleSource(Window, TapeID, OpenMode); });
  }
  HRESULT STDMETHODCALLTYPE CloseVideoCapsuleSource() override {
    return vc([&](CVideoCapsuleMng &M) { return M.CloseVideoCapsuleSource(); });
  }
  HRESULT STDMETHODCALLTYPE StartPlay() override {
    // The manager is tested outside muted, so a call without one returns E_POINTER and never
    // touches the mixer. muted hands back the manager's own result.
    return Self->Capsule ? Self->muted([&] { return Self->Capsule->StartPlay(); }) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE StopPlay() override {
    return Self->Capsule ? Self->muted([&] { return Self->Capsule->StopPlay(); }) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE PausePlay() override {
    if (!Self->Capsule)
      return E_POINTER;
    // The wait must stay inside this lambda, since muted restores the sound as soon as the lambda
    // returns. The result is saved first because it has to outlast the wait, which also happens
    // when the pause fails. The caller is blocked for these 50 ms.
    return Self->muted([&] {
      HRESULT Result = Self->Capsule->PausePlay();
      Sleep(50); // let the renderer settle before the sound comes back
      return Result;
    });
  }
  HRESULT STDMETHODCALLTYPE SeekPlay(double Seconds) override {
    if (!Self->Capsule)
      return E_POINTER;
    return Self->muted([&] {
      // Starts as stopped, so a state query that fails leads to no wait.
      LONG State = State_Stopped;
      // Only a running graph waits, and it does so after the mute and before the seek: playback
      // goes on silently for 50 ms and then jumps. A paused or stopped graph seeks at once. This
      // is the reverse of PausePlay, which waits after its graph call.
      if (SUCCEEDED(Self->Capsule->GetGraphState(&State)) && State == State_Running)
        Sleep(50);
      return Self->Capsule->SeekPlay(Seconds);
    });
  }
  HRESULT STDMETHODCALLTYPE GetCurrentPos(double *Seconds) override {
    return vc([&](CVideoCapsuleMng &M) { return M.GetCurrentPos(Seconds); });
  }
  HRESULT STDMETHODCALLTYPE SetVideoPosition(HWND Window, LONG Left, LONG Top, LONG Right, LONG Bottom,
                                             DWORD) override {
    return vc([&](CVideoCapsuleMng &M) { return M.SetVideoPosition(Window, Left, Top, Right, Bottom); });
  }
  HRESULT STDMETHODCALLTYPE SetNotifyWindow(HWND Window) override {
    return vc([&](CVideoCapsuleMng &M) { return M.SetNotifyWindow(Window); });
  }
  HRESULT STDMETHODCALLTYPE GetEvent(LONG *EventCode) override {
    return vc([&](CVideoCapsuleMng &M) { return M.GetEvent(EventCode); });
  }
  HRESULT STDMETHODCALLTYPE GetTapeLength(DWORD *Length) override {
    return vc([&](CVideoCapsuleMng &M) { return M.GetTapeLength(Length); });
  }
  HRESULT STDMETHODCALLTYPE GetDecoderProperty(DWORD Id, DWORD *Value) override {
    return vc([&](CVideoCapsuleMng &M) { return M.GetDecoderProperty(Id, Value); });
  }
  HRESULT STDMETHODCALLTYPE PutDecoderProperty(DWORD Id, DWORD Value) override {
    return vc([&](CVideoCapsuleMng &M) { return M.PutDecoderProperty(Id, Value); });
  }
  HRESULT STDMETHODCALLTYPE ReservedCapsule19() override { return S_OK; }
  // Same order as in the TV table: the capsule manager answers first, then colorKeyOf judges its
  // result together with the key.
  HRESULT STDMETHODCALLTYPE GetColorKey(COLORKEY *Key) override {
    if (!Key || !Self->Capsule)
      return E_POINTER;
    return colorKeyOf(Self->Capsule->GetColorKey(Key), Key);
  }
  HRESULT STDMETHODCALLTYPE ReservedCapsule21(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedCapsule22(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedCapsule23(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedCapsule24(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedCapsule25(DWORD, DWORD, DWORD, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedCapsule26(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedCapsule27(DWORD) override { return S_OK; }
  // Both area calls ignore their arguments and succeed, so S_OK here does not mean that the
  // picture moved; SetVideoPosition is the call that reaches the manager.
  HRESULT STDMETHODCALLTYPE put_DrawArea(DWORD, DWORD, DWORD, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE put_SrcArea(DWORD, DWORD, DWORD, DWORD, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedCapsule30() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedCapsule31(DWORD, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedCapsule32(DWORD, DWORD, DWORD, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedCapsule33(DWORD, DWORD, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedCapsule34(DWORD, DWORD, DWORD, DWORD, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedCapsule35(DWORD, DWORD, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetWindowHandle(HWND *Window) override {
    return windowHandle(Self->Capsule.get(), Window);
  }
  HRESULT STDMETHODCALLTYPE RepaintVideo(HWND Window, HDC Dc) override {
    return Self->Capsule ? Self->Capsule->RepaintVideo(Window, Dc) : E_POINTER;
  }
  // Takes a window, while the TV table's method of the same name takes a number, so the two can't
  // be swapped.
  HRESULT STDMETHODCALLTYPE DisplayModeChanged(HWND Window) override {
    return Self->Capsule ? Self->Capsule->DisplayModeChanged(Window) : E_POINTER;
  }
};

// Sound control for clients. get_Mute and put_Mute are the same object methods that muted uses on
// the master line, so a change to them also affects the silence around play, stop, pause and seek.
struct CCapgraph::MixerTable : Table<IQvxlMixer> {
  using Table::Table;
  HRESULT STDMETHODCALLTYPE OpenMixer(HWND Notify) override { return Self->OpenMixer(Notify); }
  // Closing goes straight to the object's mixer, while opening goes through the object's own
  // OpenMixer.
  HRESULT STDMETHODCALLTYPE CloseMixer() override { return Self->Mixer.Close(); }
  HRESULT STDMETHODCALLTYPE get_Volume(DWORD *Volume, DWORD LineType, DWORD Source) override {
    return Self->get_Volume(Volume, LineType, Source);
  }
  HRESULT STDMETHODCALLTYPE put_Volume(DWORD Volume, DWORD LineType, DWORD Source) override {
    return Self->put_Volume(Volume, LineType, Source);
  }
  HRESULT STDMETHODCALLTYPE get_Mute(DWORD *Mute, DWORD LineType, DWORD Source) override {
    return Self->get_Mute(Mute, LineType, Source);
  }
  HRESULT STDMETHODCALLTYPE put_Mute(DWORD Mute, DWORD LineType, DWORD Source) override {
    return Self->put_Mute(Mute, LineType, Source);
  }
};

// Both questions are answered from the input table, so they work without either manager. If the
// table did not load, the answer is E_FAIL.
struct CCapgraph::InputInfoTable : Table<IQvxlInputInfo> {
  using Table::Table;
  HRESULT STDMETHODCALLTYPE GetInputNum(DWORD *Count) override { return Self->Input.GetInputNum(Count); }
  HRESULT STDMETHODCALLTYPE GetInputInfo(DWORD Index, InputRecord *Record) override {
    return Self->Input.GetInputInfo(Index, Record);
  }
};

// Constant answers.
struct CCapgraph::HardwareInfoTable : Table<IQvxlHardwareInfo> {
  using Table::Table;
  // Writes the value even when Result is a failure, so the output is defined whenever the pointer
  // is not null. A null pointer gives E_POINTER in place of Result.
  static HRESULT answer(DWORD *Out, DWORD Value, HRESULT Result) {
    if (!Out)
      return E_POINTER;
    *Out = Value;
    return Result;
  }
  HRESULT STDMETHODCALLTYPE GetHardwareValue1(DWORD *V) override { return answer(V, 0, S_OK); }
  HRESULT STDMETHODCALLTYPE GetHardwareValue2(DWORD *V) override { return answer(V, 0, S_OK); }
  // The first answer can fail only on a null A, and then B is left alone. With a good A and a null
  // B, A already holds 1 when E_POINTER comes back.
  HRESULT STDMETHODCALLTYPE GetHardwareValue3(DWORD *A, DWORD *B) override {
    return FAILED(answer(A, 1, S_OK)) ? E_POINTER : answer(B, 1, S_OK);
  }
  HRESULT STDMETHODCALLTYPE GetHardwareValue4(DWORD *V) override { return answer(V, 0, S_OK); }
  HRESULT STDMETHODCALLTYPE GetHardwareValue5(DWORD *A, DWORD *B) override {
    return FAILED(answer(A, 0, S_OK)) ? E_POINTER : answer(B, 0, S_OK);
  }
  // The channel number is not looked at: each one is reported as available.
  HRESULT STDMETHODCALLTYPE IsChannelAvailable(DWORD, DWORD *Available) override {
    return answer(Available, 1, S_OK);
  }
  HRESULT STDMETHODCALLTYPE GetHardwareValue7(DWORD, DWORD *Result) override { return answer(Result, 1, S_OK); }
  // This value and the next two report failure but still set the output to 0. A caller can thus
  // tell a null pointer, E_POINTER, from the fixed answer, E_FAIL.
  HRESULT STDMETHODCALLTYPE GetHardwareValue8(DWORD *V) override { return answer(V, 0, E_FAIL); }
  HRESULT STDMETHODCALLTYPE GetHardwareValue9(DWORD *V) override { return answer(V, 0, E_FAIL); }
  HRESULT STDMETHODCALLTYPE GetHardwareValue10(DWORD *V) override { return answer(V, 0, E_FAIL); }
};

// The two graphs for tests and the demo.
struct CCapgraph::GraphProbeTable : Table<ITaviskGraphProbe> {
  using Table::Table;
  // Hands out a graph with a reference of its own. The manager's graph() returns a bare pointer,
  // so without AddRef the caller's Release would take away the manager's reference; with it the
  // caller may hold the graph and must release it.
  static HRESULT give(IFilterGraph *Graph, IFilterGraph **Out) {
    if (!Out)
      return E_POINTER;
    *Out = Graph;
    // No graph is S_FALSE, which SUCCEEDED accepts. Callers must compare with S_OK or test the
    // pointer, which is null in this case.
    if (!Graph)
      return S_FALSE;
    Graph->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTvGraph(IFilterGraph **Graph) override {
    // A missing manager and a manager without a graph both arrive in give as null, so the caller
    // gets S_FALSE for either and can't tell them apart.
    return give(Self->Tv ? Self->Tv->graph() : nullptr, Graph);
  }
  HRESULT STDMETHODCALLTYPE GetCapsuleGraph(IFilterGraph **Graph) override {
    return give(Self->Capsule ? Self->Capsule->graph() : nullptr, Graph);
  }
};

} // namespace capgraph
