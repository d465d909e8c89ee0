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
  DWORD WasMuted = 0;
  if (FAILED(get_Mute(&WasMuted, 0, CAPGRAPH_SOURCE_MASTER)))
    WasMuted = 0;
  if (FAILED(put_Mute(1, 0, CAPGRAPH_SOURCE_MASTER)))
    WasMuted = 0;
  HRESULT Result = Run();
  if (!WasMuted)
    put_Mute(0, 0, CAPGRAPH_SOURCE_MASTER);
  return Result;
}

// The window of a manager's renderer: 0 first, and 0 again on any failure.
template <class Manager> HRESULT windowHandle(Manager *M, HWND *Window) {
  if (!Window)
    return E_POINTER;
  *Window = nullptr;
  if (!M)
    return E_POINTER;
  HRESULT Result = M->GetWindowHandle(Window);
  if (Result != S_OK)
    *Window = nullptr;
  return Result;
}

struct CCapgraph::CapgraphTable : Table<ICapgraph> {
  using Table::Table;
  HRESULT STDMETHODCALLTYPE InitCapgraph(HWND Window, DWORD Client) override {
    return Self->InitCapgraph(Window, Client);
  }
  HRESULT STDMETHODCALLTYPE ExitCapgraph(DWORD Client) override { return Self->ExitCapgraph(Client); }
  HRESULT STDMETHODCALLTYPE get_Hwnd(HWND *Window, DWORD Client) override { return Self->get_Hwnd(Window, Client); }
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
  HRESULT STDMETHODCALLTYPE ReservedCapgraph1(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedCapgraph2(DWORD, DWORD) override { return S_OK; }
};

struct CCapgraph::TVTunerTable : Table<IQvxlTVTuner> {
  using Table::Table;
  HRESULT STDMETHODCALLTYPE DecideDevice() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InitGraph(HWND Window, DWORD Client, HWND *Holder) override {
    return Self->TvInitGraph(Window, Client, Holder);
  }
  HRESULT STDMETHODCALLTYPE ExitGraph(HWND Window) override { return Self->TvExitGraph(Window); }
  HRESULT STDMETHODCALLTYPE GetGraphState(LONG *State) override {
    return Self->Tv ? Self->Tv->GetGraphState(State, 1000) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE GetInputSrcParameter(InputSrcParam *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetInputSrcParameter(InputSrcParam) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTVChannel(DWORD *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetTVChannel(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTVAudioMode(DWORD *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetTVAudioMode(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetInputIndex(DWORD *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetInputIndex(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetVidProcAmpRangeBri(DWORD *, DWORD *, DWORD *, DWORD *, DWORD *) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetVidProcAmpRangeCon(DWORD *, DWORD *, DWORD *, DWORD *, DWORD *) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetVidProcAmpRangeHue(DWORD *, DWORD *, DWORD *, DWORD *, DWORD *) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetVidProcAmpRangeSat(DWORD *, DWORD *, DWORD *, DWORD *, DWORD *) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE WriteRegVidProcAmpParam(DWORD Input, DWORD Bri, DWORD Con, DWORD Hue,
                                                    DWORD Sat) override {
    return Self->Input.WritePictureSettings(Input, Bri, Con, Hue, Sat);
  }
  HRESULT STDMETHODCALLTYPE ReadRegVidProcAmpParam(DWORD Input, DWORD *Initialised, DWORD *Bri, DWORD *Con,
                                                   DWORD *Hue, DWORD *Sat) override {
    if (!Initialised || !Bri || !Con || !Hue || !Sat)
      return E_POINTER;
    PictureSettings S;
    HRESULT Result = Self->Input.ReadPictureSettings(Input, &S);
    if (SUCCEEDED(Result)) {
      *Initialised = S.Initialised;
      *Bri = S.Brightness;
      *Con = S.Contrast;
      *Hue = S.Hue;
      *Sat = S.Saturation;
    }
    return Result;
  }
  HRESULT STDMETHODCALLTYPE GetVidProcAmpParamDefault(DWORD *, DWORD *, DWORD *, DWORD *) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetVidProcAmpParam(DWORD, DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetVidProcAmpParamBri(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetVidProcAmpParamCon(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetVidProcAmpParamHue(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetVidProcAmpParamSat(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetEncParams(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE StartCapture1stStep(HWND, DWORD *, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE StartCapture2ndStep() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE StopCapture1stStep() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE StopCapture2ndStep(DWORD *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE StartPreview(HWND, LONG, LONG, LONG, LONG, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE StopPreview() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetVideoPosition(HWND, LONG, LONG, LONG, LONG, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ChannelConfig(HWND Parent) override { return Self->RunConfig(true, Parent); }
  HRESULT STDMETHODCALLTYPE VideoProcAmpConfig(HWND Parent) override { return Self->RunConfig(false, Parent); }
  HRESULT STDMETHODCALLTYPE ReservedTVTuner35() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetColorKey(COLORKEY *Key) override {
    if (!Key || !Self->Tv)
      return E_POINTER;
    return colorKeyOf(Self->Tv->GetColorKey(Key), Key);
  }
  HRESULT STDMETHODCALLTYPE ReservedTVTuner37(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedTVTuner38(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedTVTuner39(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedTVTuner40(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetVideoPositionRect(LONG Left, LONG Top, LONG Width, LONG Height) override {
    return Self->Tv ? Self->Tv->SetVideoPositionRect(Left, Top, Width, Height) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE ReservedTVTuner42(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReservedTVTuner43(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetWindowHandle(HWND *Window) override {
    return windowHandle(Self->Tv.get(), Window);
  }
  HRESULT STDMETHODCALLTYPE InitScanTune(DWORD, DWORD, DWORD *, DWORD *, DWORD *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ScanTune(DWORD, DWORD, DWORD *, DWORD *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_VideoFrequency(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFrequencyTuning(IUnknown **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIMediaControl(IMediaControl **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIAMTVTuner(IAMTVTuner **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIAMAnalogVideoDecoder(IAMAnalogVideoDecoder **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RepaintVideo(HWND Window, HDC Dc) override {
    return Self->Tv ? Self->Tv->RepaintVideo(Window, Dc) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE DisplayModeChanged(DWORD Value) override {
    return Self->Tv ? Self->Tv->DisplayModeChanged(Value) : E_POINTER;
  }
};

struct CCapgraph::VideoCapsuleTable : Table<IQvxlVideoCapsule> {
  using Table::Table;
  HRESULT STDMETHODCALLTYPE InitGraph(HWND Window, DWORD, HWND *Holder, DWORD TapeID, DWORD, DWORD,
                                      DWORD) override {
    return Self->CapsuleInitGraph(Window, Holder, TapeID);
  }
  HRESULT STDMETHODCALLTYPE ExitGraph(HWND Window) override { return Self->CapsuleExitGraph(Window); }
  HRESULT STDMETHODCALLTYPE GetGraphState(LONG *State) override {
    return Self->Capsule ? Self->Capsule->GetGraphState(State) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE GetAudioMode(DWORD *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetAudioMode(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InitVideoCapsuleSource(HWND, DWORD, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CloseVideoCapsuleSource() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE StartPlay() override {
    return Self->Capsule ? Self->muted([&] { return Self->Capsule->StartPlay(); }) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE StopPlay() override {
    return Self->Capsule ? Self->muted([&] { return Self->Capsule->StopPlay(); }) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE PausePlay() override {
    if (!Self->Capsule)
      return E_POINTER;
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
      LONG State = State_Stopped;
      if (SUCCEEDED(Self->Capsule->GetGraphState(&State)) && State == State_Running)
        Sleep(50);
      return Self->Capsule->SeekPlay(Seconds);
    });
  }
  HRESULT STDMETHODCALLTYPE GetCurrentPos(double *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetVideoPosition(HWND, LONG, LONG, LONG, LONG, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetNotifyWindow(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetEvent(LONG *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTapeLength(DWORD *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDecoderProperty(DWORD, DWORD *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PutDecoderProperty(DWORD, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReservedCapsule19() override { return S_OK; }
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
  HRESULT STDMETHODCALLTYPE DisplayModeChanged(HWND Window) override {
    return Self->Capsule ? Self->Capsule->DisplayModeChanged(Window) : E_POINTER;
  }
};

struct CCapgraph::MixerTable : Table<IQvxlMixer> {
  using Table::Table;
  HRESULT STDMETHODCALLTYPE OpenMixer(HWND Notify) override { return Self->OpenMixer(Notify); }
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
  static HRESULT answer(DWORD *Out, DWORD Value, HRESULT Result) {
    if (!Out)
      return E_POINTER;
    *Out = Value;
    return Result;
  }
  HRESULT STDMETHODCALLTYPE GetHardwareValue1(DWORD *V) override { return answer(V, 0, S_OK); }
  HRESULT STDMETHODCALLTYPE GetHardwareValue2(DWORD *V) override { return answer(V, 0, S_OK); }
  HRESULT STDMETHODCALLTYPE GetHardwareValue3(DWORD *A, DWORD *B) override {
    return FAILED(answer(A, 1, S_OK)) ? E_POINTER : answer(B, 1, S_OK);
  }
  HRESULT STDMETHODCALLTYPE GetHardwareValue4(DWORD *V) override { return answer(V, 0, S_OK); }
  HRESULT STDMETHODCALLTYPE GetHardwareValue5(DWORD *A, DWORD *B) override {
    return FAILED(answer(A, 0, S_OK)) ? E_POINTER : answer(B, 0, S_OK);
  }
  HRESULT STDMETHODCALLTYPE IsChannelAvailable(DWORD, DWORD *Available) override {
    return answer(Available, 1, S_OK);
  }
  HRESULT STDMETHODCALLTYPE GetHardwareValue7(DWORD, DWORD *Result) override { return answer(Result, 1, S_OK); }
  HRESULT STDMETHODCALLTYPE GetHardwareValue8(DWORD *V) override { return answer(V, 0, E_FAIL); }
  HRESULT STDMETHODCALLTYPE GetHardwareValue9(DWORD *V) override { return answer(V, 0, E_FAIL); }
  HRESULT STDMETHODCALLTYPE GetHardwareValue10(DWORD *V) override { return answer(V, 0, E_FAIL); }
};

} // namespace capgraph
