// A stand-in of the capture component for the viewer's binding: every
// interface the viewer takes, each answering from a script, refusable one by
// one, and registered in this process under either component class, so the
// binding creates it as it creates the real one.
#pragma once

#include "capgraph/capgraph.h"
#include "platform/dshow/base/filter.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tvdeck::test {

// Both sides of a test meet here: it sets what the component will answer and afterwards reads in
// Calls what was asked. The defaults describe a willing component: nothing refused, each method
// succeeding, the channel available and no manager window.
struct FakeScript {
  // The key has to be the exact name the method passes to fakeAnswer. A misspelt key is never
  // found, and the method goes on returning S_OK.
  std::map<std::string, HRESULT> Results; // method -> result; S_OK when absent
  // The names are those in the table of NonDelegatingQueryInterface, for example "IQvxlMixer". The
  // set is looked at when an interface is asked for, so one handed out earlier keeps working.
  std::set<std::string> Refused;          // interfaces QueryInterface refuses, by name
  // In the order of the calls, and growing until it is cleared or the script is reset. Tuner and
  // capsule both have GetColorKey, for example, so the tuner's is noted as
  // "IQvxlTVTuner::GetColorKey".
  std::vector<std::string> Calls; // methods the two graph interfaces share are named with their interface
  // Handed out by get_RecordingStatus; put_RecordingStatus is noted but does not change it.
  DWORD RecordingStatus = 0;
  // Likewise only read: put_RecordingTapeID leaves it as the test set it.
  DWORD RecordingTapeID = 0;
  HWND Manager = nullptr;     // get_Hwnd for the manager's client code
  // The default lets the older component's status check pass; 0 makes it fail even when the call
  // succeeds.
  DWORD HardwareValue10 = 1;
  DWORD ChannelAvailable = 1;
  // Counted down by the calls themselves, so it is back at 0 once the refusals are used up and has
  // to be set again for another round.
  int ChannelRefusals = 0;    // IsChannelAvailable fails this many times first
  // Two different colours, so a test can tell which renderer was asked. Neither equals the
  // binding's fallback, 0x100010.
  COLORREF TunerKey = 0x00FF00FF, CapsuleKey = 0x0000FF00;

  // Compares whole names, so a method shared by the two graph interfaces must be asked for with
  // its interface in front; the bare name counts 0.
  size_t count(const std::string &Method) const;
};

FakeScript &fakeScript();
// Forgets the noted calls and refusals along with the values. Components already created live on
// and answer from the defaults.
void resetFakeScript();

// The parts below need only a reference to the component. Their IUnknown methods call into it and
// need the full class, so those bodies are in the source file.
class FakeComponent;

// Notes a call of Method; its scripted result.
HRESULT fakeAnswer(const char *Method);

// In this class and the other parts, the methods written inline only note the call and return its
// result. They ignore their arguments and write nothing through their pointers. The methods that
// are only declared here are defined in the source file, and the ones that hand out scripted
// values are among them.
class FakeCapgraphPart final : public ICapgraph {
public:
  // Keeps a plain reference and does not call AddRef: the part is a member of its owner, and a
  // counted reference would keep the component alive for ever.
  explicit FakeCapgraphPart(FakeComponent &Owner) : Owner(Owner) {}
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // The window and client code are not recorded, so a test can tell that the call was made but not
  // with which arguments.
  HRESULT STDMETHODCALLTYPE InitCapgraph(HWND Window, DWORD Client) override { return fakeAnswer("InitCapgraph"); }
  HRESULT STDMETHODCALLTYPE put_RecordingStatus(DWORD Status) override { return fakeAnswer("put_RecordingStatus"); }
  HRESULT STDMETHODCALLTYPE put_RecordingTapeID(DWORD TapeID) override { return fakeAnswer("put_RecordingTapeID"); }
  // Succeeds without writing Seconds, so the caller goes on with whatever the variable held
  // before.
  HRESULT STDMETHODCALLTYPE get_MAXRecordingTime(DWORD *Seconds) override { return fakeAnswer("get_MAXRecordingTime"); }
  HRESULT STDMETHODCALLTYPE put_MAXRecordingTime(DWORD Seconds) override { return fakeAnswer("put_MAXRecordingTime"); }
  // The reserved methods are overridden as well, since the class could not be created with any
  // pure method left. They are noted under their own names, so an unexpected call to one shows in
  // Calls.
  HRESULT STDMETHODCALLTYPE ReservedCapgraph1(DWORD) override { return fakeAnswer("ReservedCapgraph1"); }
  HRESULT STDMETHODCALLTYPE ReservedCapgraph2(DWORD, DWORD) override { return fakeAnswer("ReservedCapgraph2"); }
  // Noted like the rest, which lets a test check that the viewer signs off exactly once.
  HRESULT STDMETHODCALLTYPE ExitCapgraph(DWORD Client) override;
  // The one place where the client code matters: it decides between the scripted window and null.
  HRESULT STDMETHODCALLTYPE get_Hwnd(HWND *Window, DWORD Client) override;
  HRESULT STDMETHODCALLTYPE get_RecordingStatus(DWORD *Status) override;
  HRESULT STDMETHODCALLTYPE get_RecordingTapeID(DWORD *TapeID) override;

private:
  FakeComponent &Owner;
};

// Of all these methods only GetColorKey hands out a scripted value. The tuner keeps no state:
// setting a channel, an input or a picture value does not change what a later get returns.
class FakeTVTunerPart final : public IQvxlTVTuner {
public:
  explicit FakeTVTunerPart(FakeComponent &Owner) : Owner(Owner) {}
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  HRESULT STDMETHODCALLTYPE DecideDevice() override { return fakeAnswer("DecideDevice"); }
  // Noted with the interface in front because the capsule has an InitGraph too. The same holds for
  // ExitGraph, GetGraphState, SetVideoPosition, GetWindowHandle, RepaintVideo, DisplayModeChanged
  // and GetColorKey; a new method that both interfaces share needs the same prefix.
  HRESULT STDMETHODCALLTYPE InitGraph(HWND Window, DWORD Client, HWND *Holder) override { return fakeAnswer("IQvxlTVTuner::InitGraph"); }
  HRESULT STDMETHODCALLTYPE ExitGraph(HWND Window) override { return fakeAnswer("IQvxlTVTuner::ExitGraph"); }
  // State is not written even though the call succeeds. A test of code that depends on the graph's
  // state would need a scripted value here, as get_RecordingStatus has.
  HRESULT STDMETHODCALLTYPE GetGraphState(LONG *State) override { return fakeAnswer("IQvxlTVTuner::GetGraphState"); }
  HRESULT STDMETHODCALLTYPE GetInputSrcParameter(InputSrcParam *Param) override { return fakeAnswer("GetInputSrcParameter"); }
  HRESULT STDMETHODCALLTYPE SetInputSrcParameter(InputSrcParam Param) override { return fakeAnswer("SetInputSrcParameter"); }
  HRESULT STDMETHODCALLTYPE GetTVChannel(DWORD *Channel) override { return fakeAnswer("GetTVChannel"); }
  // The channel is not kept, so GetTVChannel does not return it afterwards.
  HRESULT STDMETHODCALLTYPE SetTVChannel(DWORD Channel) override { return fakeAnswer("SetTVChannel"); }
  HRESULT STDMETHODCALLTYPE GetTVAudioMode(DWORD *Mode) override { return fakeAnswer("GetTVAudioMode"); }
  HRESULT STDMETHODCALLTYPE SetTVAudioMode(DWORD Mode) override { return fakeAnswer("SetTVAudioMode"); }
  HRESULT STDMETHODCALLTYPE GetInputIndex(DWORD *Index) override { return fakeAnswer("GetInputIndex"); }
  HRESULT STDMETHODCALLTYPE SetInputIndex(DWORD Index) override { return fakeAnswer("SetInputIndex"); }
  // The range pointers stay untouched here and in the three methods that follow; only the name
  // tells the four apart in Calls.
  HRESULT STDMETHODCALLTYPE GetVidProcAmpRangeBri(DWORD *Min, DWORD *Max, DWORD *Step, DWORD *Default, DWORD *Flags) override { return fakeAnswer("GetVidProcAmpRangeBri"); }
  HRESULT STDMETHODCALLTYPE GetVidProcAmpRangeCon(DWORD *Min, DWORD *Max, DWORD *Step, DWORD *Default, DWORD *Flags) override { return fakeAnswer("GetVidProcAmpRangeCon"); }
  HRESULT STDMETHODCALLTYPE GetVidProcAmpRangeHue(DWORD *Min, DWORD *Max, DWORD *Step, DWORD *Default, DWORD *Flags) override { return fakeAnswer("GetVidProcAmpRangeHue"); }
  HRESULT STDMETHODCALLTYPE GetVidProcAmpRangeSat(DWORD *Min, DWORD *Max, DWORD *Step, DWORD *Default, DWORD *Flags) override { return fakeAnswer("GetVidProcAmpRangeSat"); }
  HRESULT STDMETHODCALLTYPE WriteRegVidProcAmpParam(DWORD Input, DWORD Bri, DWORD Con, DWORD Hue, DWORD Sat) override { return fakeAnswer("WriteRegVidProcAmpParam"); }
  // Initialised is left alone like the values, so the caller's own starting value decides whether
  // the settings count as present.
  HRESULT STDMETHODCALLTYPE ReadRegVidProcAmpParam(DWORD Input, DWORD *Initialised, DWORD *Bri, DWORD *Con, DWORD *Hue, DWORD *Sat) override { return fakeAnswer("ReadRegVidProcAmpParam"); }
  HRESULT STDMETHODCALLTYPE GetVidProcAmpParamDefault(DWORD *Bri, DWORD *Con, DWORD *Hue, DWORD *Sat) override { return fakeAnswer("GetVidProcAmpParamDefault"); }
  HRESULT STDMETHODCALLTYPE SetVidProcAmpParam(DWORD Bri, DWORD Con, DWORD Hue, DWORD Sat) override { return fakeAnswer("SetVidProcAmpParam"); }
  HRESULT STDMETHODCALLTYPE SetVidProcAmpParamBri(DWORD Value) override { return fakeAnswer("SetVidProcAmpParamBri"); }
  HRESULT STDMETHODCALLTYPE SetVidProcAmpParamCon(DWORD Value) override { return fakeAnswer("SetVidProcAmpParamCon"); }
  HRESULT STDMETHODCALLTYPE SetVidProcAmpParamHue(DWORD Value) override { return fakeAnswer("SetVidProcAmpParamHue"); }
  HRESULT STDMETHODCALLTYPE SetVidProcAmpParamSat(DWORD Value) override { return fakeAnswer("SetVidProcAmpParamSat"); }
  HRESULT STDMETHODCALLTYPE SetEncParams(DWORD TapeQuality) override { return fakeAnswer("SetEncParams"); }
  // No capture starts and no message goes to Notify. OpenResult is left as it was, so only the
  // returned result can script a failed start.
  HRESULT STDMETHODCALLTYPE StartCapture1stStep(HWND Notify, DWORD *OpenResult, DWORD TapeID) override { return fakeAnswer("StartCapture1stStep"); }
  HRESULT STDMETHODCALLTYPE StartCapture2ndStep() override { return fakeAnswer("StartCapture2ndStep"); }
  HRESULT STDMETHODCALLTYPE StopCapture1stStep() override { return fakeAnswer("StopCapture1stStep"); }
  HRESULT STDMETHODCALLTYPE StopCapture2ndStep(DWORD *CloseResult) override { return fakeAnswer("StopCapture2ndStep"); }
  // Nothing is drawn and the window is not touched; any window handle will do.
  HRESULT STDMETHODCALLTYPE StartPreview(HWND Window, LONG Left, LONG Top, LONG Right, LONG Bottom, DWORD Ignored) override { return fakeAnswer("StartPreview"); }
  HRESULT STDMETHODCALLTYPE StopPreview() override { return fakeAnswer("StopPreview"); }
  HRESULT STDMETHODCALLTYPE SetVideoPosition(HWND Window, LONG Left, LONG Top, LONG Right, LONG Bottom, DWORD Ignored) override { return fakeAnswer("IQvxlTVTuner::SetVideoPosition"); }
  HRESULT STDMETHODCALLTYPE ChannelConfig(HWND Parent) override { return fakeAnswer("ChannelConfig"); }
  HRESULT STDMETHODCALLTYPE VideoProcAmpConfig(HWND Parent) override { return fakeAnswer("VideoProcAmpConfig"); }
  HRESULT STDMETHODCALLTYPE ReservedTVTuner35() override { return fakeAnswer("ReservedTVTuner35"); }
  HRESULT STDMETHODCALLTYPE ReservedTVTuner37(DWORD) override { return fakeAnswer("ReservedTVTuner37"); }
  HRESULT STDMETHODCALLTYPE ReservedTVTuner38(DWORD) override { return fakeAnswer("ReservedTVTuner38"); }
  HRESULT STDMETHODCALLTYPE ReservedTVTuner39(DWORD) override { return fakeAnswer("ReservedTVTuner39"); }
  HRESULT STDMETHODCALLTYPE ReservedTVTuner40(DWORD) override { return fakeAnswer("ReservedTVTuner40"); }
  HRESULT STDMETHODCALLTYPE SetVideoPositionRect(LONG Left, LONG Top, LONG Width, LONG Height) override { return fakeAnswer("SetVideoPositionRect"); }
  HRESULT STDMETHODCALLTYPE ReservedTVTuner42(DWORD) override { return fakeAnswer("ReservedTVTuner42"); }
  HRESULT STDMETHODCALLTYPE ReservedTVTuner43(DWORD) override { return fakeAnswer("ReservedTVTuner43"); }
  HRESULT STDMETHODCALLTYPE GetWindowHandle(HWND *Window) override { return fakeAnswer("IQvxlTVTuner::GetWindowHandle"); }
  HRESULT STDMETHODCALLTYPE InitScanTune(DWORD Region, DWORD Band, DWORD *Min, DWORD *Max, DWORD *Step) override { return fakeAnswer("InitScanTune"); }
  HRESULT STDMETHODCALLTYPE ScanTune(DWORD Frequency, DWORD Step, DWORD *NewFrequency, DWORD *Signal) override { return fakeAnswer("ScanTune"); }
  HRESULT STDMETHODCALLTYPE put_VideoFrequency(DWORD Frequency) override { return fakeAnswer("put_VideoFrequency"); }
  // This method and the three after it report success without handing out an interface. The
  // pointer keeps its old value, and no reference is added that the caller would have to release.
  HRESULT STDMETHODCALLTYPE GetFrequencyTuning(IUnknown **Tuning) override { return fakeAnswer("GetFrequencyTuning"); }
  HRESULT STDMETHODCALLTYPE GetIMediaControl(IMediaControl **Control) override { return fakeAnswer("GetIMediaControl"); }
  HRESULT STDMETHODCALLTYPE GetIAMTVTuner(IAMTVTuner **Tuner) override { return fakeAnswer("GetIAMTVTuner"); }
  HRESULT STDMETHODCALLTYPE GetIAMAnalogVideoDecoder(IAMAnalogVideoDecoder **Decoder) override { return fakeAnswer("GetIAMAnalogVideoDecoder"); }
  HRESULT STDMETHODCALLTYPE RepaintVideo(HWND Window, HDC Dc) override { return fakeAnswer("IQvxlTVTuner::RepaintVideo"); }
  // Takes a number where the capsule's method of the same name takes a window; the prefix keeps
  // the two apart in Calls.
  HRESULT STDMETHODCALLTYPE DisplayModeChanged(DWORD Value) override { return fakeAnswer("IQvxlTVTuner::DisplayModeChanged"); }
  // Fills in TunerKey even when its result is scripted as a failure, so callers have to go by the
  // result.
  HRESULT STDMETHODCALLTYPE GetColorKey(COLORKEY *Key) override;

private:
  FakeComponent &Owner;
};

// Follows the same pattern as the tuner: GetColorKey alone returns a scripted value, and the names
// shared with the tuner carry this interface's name.
class FakeVideoCapsulePart final : public IQvxlVideoCapsule {
public:
  explicit FakeVideoCapsulePart(FakeComponent &Owner) : Owner(Owner) {}
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // The tape and the unnamed arguments are ignored and Holder is not written; only the call itself
  // can be checked.
  HRESULT STDMETHODCALLTYPE InitGraph(HWND Window, DWORD Ignored, HWND *Holder, DWORD TapeID, DWORD, DWORD, DWORD) override { return fakeAnswer("IQvxlVideoCapsule::InitGraph"); }
  HRESULT STDMETHODCALLTYPE ExitGraph(HWND Window) override { return fakeAnswer("IQvxlVideoCapsule::ExitGraph"); }
  HRESULT STDMETHODCALLTYPE GetGraphState(LONG *State) override { return fakeAnswer("IQvxlVideoCapsule::GetGraphState"); }
  HRESULT STDMETHODCALLTYPE GetAudioMode(DWORD *Mode) override { return fakeAnswer("GetAudioMode"); }
  HRESULT STDMETHODCALLTYPE SetAudioMode(DWORD Mode) override { return fakeAnswer("SetAudioMode"); }
  HRESULT STDMETHODCALLTYPE InitVideoCapsuleSource(HWND Window, DWORD TapeID, DWORD OpenMode) override { return fakeAnswer("InitVideoCapsuleSource"); }
  HRESULT STDMETHODCALLTYPE CloseVideoCapsuleSource() override { return fakeAnswer("CloseVideoCapsuleSource"); }
  HRESULT STDMETHODCALLTYPE StartPlay() override { return fakeAnswer("StartPlay"); }
  HRESULT STDMETHODCALLTYPE StopPlay() override { return fakeAnswer("StopPlay"); }
  HRESULT STDMETHODCALLTYPE PausePlay() override { return fakeAnswer("PausePlay"); }
  // The position is not remembered, and GetCurrentPos leaves its output untouched, so the two do
  // not agree with each other as they would on a player that keeps its place.
  HRESULT STDMETHODCALLTYPE SeekPlay(double Seconds) override { return fakeAnswer("SeekPlay"); }
  HRESULT STDMETHODCALLTYPE GetCurrentPos(double *Seconds) override { return fakeAnswer("GetCurrentPos"); }
  HRESULT STDMETHODCALLTYPE SetVideoPosition(HWND Window, LONG Left, LONG Top, LONG Right, LONG Bottom, DWORD Ignored) override { return fakeAnswer("IQvxlVideoCapsule::SetVideoPosition"); }
  // The window is not kept and nothing is ever posted to it, so code that waits for a playback
  // event has to be driven by the test itself.
  HRESULT STDMETHODCALLTYPE SetNotifyWindow(HWND Window) override { return fakeAnswer("SetNotifyWindow"); }
  HRESULT STDMETHODCALLTYPE GetEvent(LONG *EventCode) override { return fakeAnswer("GetEvent"); }
  // Length is left as the caller set it; a scripted S_OK does not mean that a length was given.
  HRESULT STDMETHODCALLTYPE GetTapeLength(DWORD *Length) override { return fakeAnswer("GetTapeLength"); }
  HRESULT STDMETHODCALLTYPE GetDecoderProperty(DWORD Id, DWORD *Value) override { return fakeAnswer("GetDecoderProperty"); }
  HRESULT STDMETHODCALLTYPE PutDecoderProperty(DWORD Id, DWORD Value) override { return fakeAnswer("PutDecoderProperty"); }
  HRESULT STDMETHODCALLTYPE ReservedCapsule19() override { return fakeAnswer("ReservedCapsule19"); }
  HRESULT STDMETHODCALLTYPE ReservedCapsule21(DWORD) override { return fakeAnswer("ReservedCapsule21"); }
  HRESULT STDMETHODCALLTYPE ReservedCapsule22(DWORD) override { return fakeAnswer("ReservedCapsule22"); }
  HRESULT STDMETHODCALLTYPE ReservedCapsule23(DWORD) override { return fakeAnswer("ReservedCapsule23"); }
  HRESULT STDMETHODCALLTYPE ReservedCapsule24(DWORD) override { return fakeAnswer("ReservedCapsule24"); }
  HRESULT STDMETHODCALLTYPE ReservedCapsule25(DWORD, DWORD, DWORD, DWORD) override { return fakeAnswer("ReservedCapsule25"); }
  HRESULT STDMETHODCALLTYPE ReservedCapsule26(DWORD) override { return fakeAnswer("ReservedCapsule26"); }
  HRESULT STDMETHODCALLTYPE ReservedCapsule27(DWORD) override { return fakeAnswer("ReservedCapsule27"); }
  HRESULT STDMETHODCALLTYPE put_DrawArea(DWORD, DWORD, DWORD, DWORD) override { return fakeAnswer("put_DrawArea"); }
  HRESULT STDMETHODCALLTYPE put_SrcArea(DWORD, DWORD, DWORD, DWORD, DWORD) override { return fakeAnswer("put_SrcArea"); }
  HRESULT STDMETHODCALLTYPE ReservedCapsule30() override { return fakeAnswer("ReservedCapsule30"); }
  HRESULT STDMETHODCALLTYPE ReservedCapsule31(DWORD, DWORD) override { return fakeAnswer("ReservedCapsule31"); }
  HRESULT STDMETHODCALLTYPE ReservedCapsule32(DWORD, DWORD, DWORD, DWORD) override { return fakeAnswer("ReservedCapsule32"); }
  HRESULT STDMETHODCALLTYPE ReservedCapsule33(DWORD, DWORD, DWORD) override { return fakeAnswer("ReservedCapsule33"); }
  HRESULT STDMETHODCALLTYPE ReservedCapsule34(DWORD, DWORD, DWORD, DWORD, DWORD) override { return fakeAnswer("ReservedCapsule34"); }
  HRESULT STDMETHODCALLTYPE ReservedCapsule35(DWORD, DWORD, DWORD) override { return fakeAnswer("ReservedCapsule35"); }
  HRESULT STDMETHODCALLTYPE GetWindowHandle(HWND *Window) override { return fakeAnswer("IQvxlVideoCapsule::GetWindowHandle"); }
  HRESULT STDMETHODCALLTYPE RepaintVideo(HWND Window, HDC Dc) override { return fakeAnswer("IQvxlVideoCapsule::RepaintVideo"); }
  HRESULT STDMETHODCALLTYPE DisplayModeChanged(HWND Window) override { return fakeAnswer("IQvxlVideoCapsule::DisplayModeChanged"); }
  // Answers with CapsuleKey, which differs from the tuner's colour and so shows that playback was
  // asked.
  HRESULT STDMETHODCALLTYPE GetColorKey(COLORKEY *Key) override;

private:
  FakeComponent &Owner;
};

// None of the mixer's methods hands back a value; the calls and their results are all a test can
// see or set.
class FakeMixerPart final : public IQvxlMixer {
public:
  explicit FakeMixerPart(FakeComponent &Owner) : Owner(Owner) {}
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  HRESULT STDMETHODCALLTYPE OpenMixer(HWND Notify) override { return fakeAnswer("OpenMixer"); }
  // Volume is not written, and a volume given to put_Volume is not returned here later. The mute
  // pair works the same way.
  HRESULT STDMETHODCALLTYPE get_Volume(DWORD *Volume, DWORD LineType, DWORD Source) override { return fakeAnswer("get_Volume"); }
  HRESULT STDMETHODCALLTYPE put_Volume(DWORD Volume, DWORD LineType, DWORD Source) override { return fakeAnswer("put_Volume"); }
  HRESULT STDMETHODCALLTYPE get_Mute(DWORD *Mute, DWORD LineType, DWORD Source) override { return fakeAnswer("get_Mute"); }
  HRESULT STDMETHODCALLTYPE put_Mute(DWORD Mute, DWORD LineType, DWORD Source) override { return fakeAnswer("put_Mute"); }
  // Counted by the release test, where two releases in a row must give one call.
  HRESULT STDMETHODCALLTYPE CloseMixer() override;

private:
  FakeComponent &Owner;
};

// Two methods answer from the script, IsChannelAvailable and GetHardwareValue10; the others leave
// their outputs alone. A test can refuse the whole interface, which the current component's
// binding survives and the older one's does not.
class FakeHardwareInfoPart final : public IQvxlHardwareInfo {
public:
  explicit FakeHardwareInfoPart(FakeComponent &Owner) : Owner(Owner) {}
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  HRESULT STDMETHODCALLTYPE GetHardwareValue1(DWORD *Value) override { return fakeAnswer("GetHardwareValue1"); }
  HRESULT STDMETHODCALLTYPE GetHardwareValue2(DWORD *Value) override { return fakeAnswer("GetHardwareValue2"); }
  HRESULT STDMETHODCALLTYPE GetHardwareValue3(DWORD *A, DWORD *B) override { return fakeAnswer("GetHardwareValue3"); }
  HRESULT STDMETHODCALLTYPE GetHardwareValue4(DWORD *Value) override { return fakeAnswer("GetHardwareValue4"); }
  HRESULT STDMETHODCALLTYPE GetHardwareValue5(DWORD *A, DWORD *B) override { return fakeAnswer("GetHardwareValue5"); }
  HRESULT STDMETHODCALLTYPE GetHardwareValue7(DWORD Value, DWORD *Result) override { return fakeAnswer("GetHardwareValue7"); }
  HRESULT STDMETHODCALLTYPE GetHardwareValue8(DWORD *Value) override { return fakeAnswer("GetHardwareValue8"); }
  HRESULT STDMETHODCALLTYPE GetHardwareValue9(DWORD *Value) override { return fakeAnswer("GetHardwareValue9"); }
  // The channel number is ignored: every channel gets the same answer. The call can fail a set
  // number of times before it answers.
  HRESULT STDMETHODCALLTYPE IsChannelAvailable(DWORD Channel, DWORD *Available) override;
  // Writes the scripted value whatever the result, so a test can pair a failure with a value of 1
  // and see that the result counts.
  HRESULT STDMETHODCALLTYPE GetHardwareValue10(DWORD *Value) override;

private:
  FakeComponent &Owner;
};

// A real filter by its base class, so the interfaces of a filter come from there and only the five
// capture interfaces are added. The parts are members: they live exactly as long as the component,
// and their references to it stay valid.
class FakeComponent final : public CBaseFilter {
public:
  // The factory passes null here, since it turns down aggregation before it creates a component.
  explicit FakeComponent(LPUNKNOWN Outer);
  // Supplies the delegating QueryInterface, AddRef and Release that the parts call. With no outer
  // object these end in the non-delegating versions of this same component.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;
  int GetPinCount() override { return 0; }
  CBasePin *GetPin(int) override { return nullptr; }

private:
  CCritSec Lock;
  // The parts receive *this while the component is still being constructed. That works because
  // their constructors only bind the reference and call nothing on it.
  FakeCapgraphPart Capgraph{*this};
  FakeTVTunerPart Tuner{*this};
  FakeVideoCapsulePart Capsule{*this};
  FakeMixerPart Mixer{*this};
  FakeHardwareInfoPart Hardware{*this};
};

// Registers the stand-in under Class in this process (on an initialised
// thread); the cookie revokes it.
DWORD registerFakeComponent(REFCLSID Class);
// Ends the registration behind Cookie and does nothing for 0. The caller's copy is not cleared, so
// whoever revokes early sets its own cookie to 0.
void revokeFakeComponent(DWORD Cookie);

} // namespace tvdeck::test
