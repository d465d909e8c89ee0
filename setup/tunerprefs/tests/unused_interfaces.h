// The three interfaces of the capture component with every method
// answering E_NOTIMPL; the fake of the tests overrides what it scripts.
#pragma once

#include "capgraph/capgraph.h"

namespace tunerprefs::test {

// Takes a whole signature and defines the override in place. The parameters stay unnamed, so
// output pointers are never written and a caller keeps whatever it initialised them to. E_NOTIMPL
// is a failure code, so FAILED() takes its error path; override makes the compiler reject a
// signature that no longer matches the interface.
#define TAVISK_NOT_USED(...) \
  HRESULT STDMETHODCALLTYPE __VA_ARGS__ override { return E_NOTIMPL; }

// A fixed-count COM object on the stack: reference counts are not tracked.
template <class Interface> struct StackObject : Interface {
  // Clears the output before failing, as COM expects of a refused query. Out is dereferenced
  // without a check, so it must not be null.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **Out) override {
    *Out = nullptr;
    return E_NOINTERFACE;
  }
  // The constants 2 and 1 never report a count of zero, and nothing here deletes the object: its
  // lifetime is the scope that declares it, which must outlast each pointer lent from it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// Left unoverridden, get_RecordingStatus fails, and TunerPrefsApp::IsRecording() takes a failure
// as a running recording. TuneChannel, TuneFrequency and ScanStep then return 0 without reaching
// the tuner, so a fake meant to see tuning has to script this method.
struct UnusedCapgraph : StackObject<ICapgraph> {
  TAVISK_NOT_USED(InitCapgraph(HWND, DWORD))
  TAVISK_NOT_USED(ExitCapgraph(DWORD))
  TAVISK_NOT_USED(get_Hwnd(HWND *, DWORD))
  TAVISK_NOT_USED(get_RecordingStatus(DWORD *))
  TAVISK_NOT_USED(put_RecordingStatus(DWORD))
  TAVISK_NOT_USED(get_RecordingTapeID(DWORD *))
  TAVISK_NOT_USED(put_RecordingTapeID(DWORD))
  TAVISK_NOT_USED(get_MAXRecordingTime(DWORD *))
  TAVISK_NOT_USED(put_MAXRecordingTime(DWORD))
  TAVISK_NOT_USED(ReservedCapgraph1(DWORD))
  TAVISK_NOT_USED(ReservedCapgraph2(DWORD, DWORD))
};

// An unscripted GetTVChannel or ReadRegVidProcAmpParam makes the application object show its error
// message box and stop loading. A failing InitScanTune is milder: the default frequency range
// stays.
struct UnusedQvxlTVTuner : StackObject<IQvxlTVTuner> {
  // The order of these lines does not matter to callers, since an override takes the vtable slot
  // its interface declares.
  TAVISK_NOT_USED(DecideDevice())
  TAVISK_NOT_USED(InitGraph(HWND, DWORD, HWND *))
  TAVISK_NOT_USED(ExitGraph(HWND))
  TAVISK_NOT_USED(GetGraphState(LONG *))
  TAVISK_NOT_USED(GetInputSrcParameter(InputSrcParam *))
  TAVISK_NOT_USED(SetInputSrcParameter(InputSrcParam))
  TAVISK_NOT_USED(GetTVChannel(DWORD *))
  TAVISK_NOT_USED(SetTVChannel(DWORD))
  TAVISK_NOT_USED(GetTVAudioMode(DWORD *))
  TAVISK_NOT_USED(SetTVAudioMode(DWORD))
  TAVISK_NOT_USED(GetInputIndex(DWORD *))
  TAVISK_NOT_USED(SetInputIndex(DWORD))
  TAVISK_NOT_USED(GetVidProcAmpRangeBri(DWORD *, DWORD *, DWORD *, DWORD *, DWORD *))
  TAVISK_NOT_USED(GetVidProcAmpRangeCon(DWORD *, DWORD *, DWORD *, DWORD *, DWORD *))
  TAVISK_NOT_USED(GetVidProcAmpRangeHue(DWORD *, DWORD *, DWORD *, DWORD *, DWORD *))
  TAVISK_NOT_USED(GetVidProcAmpRangeSat(DWORD *, DWORD *, DWORD *, DWORD *, DWORD *))
  TAVISK_NOT_USED(WriteRegVidProcAmpParam(DWORD, DWORD, DWORD, DWORD, DWORD))
  TAVISK_NOT_USED(ReadRegVidProcAmpParam(DWORD, DWORD *, DWORD *, DWORD *, DWORD *, DWORD *))
  TAVISK_NOT_USED(GetVidProcAmpParamDefault(DWORD *, DWORD *, DWORD *, DWORD *))
  TAVISK_NOT_USED(SetVidProcAmpParam(DWORD, DWORD, DWORD, DWORD))
  TAVISK_NOT_USED(SetVidProcAmpParamBri(DWORD))
  TAVISK_NOT_USED(SetVidProcAmpParamCon(DWORD))
  TAVISK_NOT_USED(SetVidProcAmpParamHue(DWORD))
  TAVISK_NOT_USED(SetVidProcAmpParamSat(DWORD))
  TAVISK_NOT_USED(SetEncParams(DWORD))
  TAVISK_NOT_USED(StartCapture1stStep(HWND, DWORD *, DWORD))
  TAVISK_NOT_USED(StartCapture2ndStep())
  TAVISK_NOT_USED(StopCapture1stStep())
  TAVISK_NOT_USED(StopCapture2ndStep(DWORD *))
  TAVISK_NOT_USED(StartPreview(HWND, LONG, LONG, LONG, LONG, DWORD))
  TAVISK_NOT_USED(StopPreview())
  TAVISK_NOT_USED(SetVideoPosition(HWND, LONG, LONG, LONG, LONG, DWORD))
  TAVISK_NOT_USED(ChannelConfig(HWND))
  TAVISK_NOT_USED(VideoProcAmpConfig(HWND))
  TAVISK_NOT_USED(ReservedTVTuner35())
  TAVISK_NOT_USED(GetColorKey(COLORKEY *))
  TAVISK_NOT_USED(ReservedTVTuner37(DWORD))
  TAVISK_NOT_USED(ReservedTVTuner38(DWORD))
  TAVISK_NOT_USED(ReservedTVTuner39(DWORD))
  TAVISK_NOT_USED(ReservedTVTuner40(DWORD))
  TAVISK_NOT_USED(SetVideoPositionRect(LONG, LONG, LONG, LONG))
  TAVISK_NOT_USED(ReservedTVTuner42(DWORD))
  TAVISK_NOT_USED(ReservedTVTuner43(DWORD))
  TAVISK_NOT_USED(GetWindowHandle(HWND *))
  TAVISK_NOT_USED(InitScanTune(DWORD, DWORD, DWORD *, DWORD *, DWORD *))
  TAVISK_NOT_USED(ScanTune(DWORD, DWORD, DWORD *, DWORD *))
  TAVISK_NOT_USED(put_VideoFrequency(DWORD))
  TAVISK_NOT_USED(GetFrequencyTuning(IUnknown **))
  TAVISK_NOT_USED(GetIMediaControl(IMediaControl **))
  TAVISK_NOT_USED(GetIAMTVTuner(IAMTVTuner **))
  TAVISK_NOT_USED(GetIAMAnalogVideoDecoder(IAMAnalogVideoDecoder **))
  TAVISK_NOT_USED(RepaintVideo(HWND, HDC))
  TAVISK_NOT_USED(DisplayModeChanged(DWORD))
};

// With IsChannelAvailable failing, the application object sees availability 0, and TuneChannel
// returns 0 before it touches the tuner. A fake for tuning tests must therefore answer nonzero for
// the channels it uses.
struct UnusedQvxlHardwareInfo : StackObject<IQvxlHardwareInfo> {
  TAVISK_NOT_USED(GetHardwareValue1(DWORD *))
  TAVISK_NOT_USED(GetHardwareValue2(DWORD *))
  TAVISK_NOT_USED(GetHardwareValue3(DWORD *, DWORD *))
  TAVISK_NOT_USED(GetHardwareValue4(DWORD *))
  TAVISK_NOT_USED(GetHardwareValue5(DWORD *, DWORD *))
  TAVISK_NOT_USED(IsChannelAvailable(DWORD, DWORD *))
  TAVISK_NOT_USED(GetHardwareValue7(DWORD, DWORD *))
  TAVISK_NOT_USED(GetHardwareValue8(DWORD *))
  TAVISK_NOT_USED(GetHardwareValue9(DWORD *))
  TAVISK_NOT_USED(GetHardwareValue10(DWORD *))
};

#undef TAVISK_NOT_USED

} // namespace tunerprefs::test
