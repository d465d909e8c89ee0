// The capture component's public face: its class, its six private
// interfaces in slot order, the records they exchange, the client codes and
// the window messages that the component and its filters post to clients.
// Every program that drives the TV hardware creates its own instance in
// process, asks it for these interfaces and calls InitCapgraph once.
#pragma once

#include "filters/capsink/capsink.h" // WM_WRITER_NOTIFY
#include "filters/encmux/encmux.h"   // WM_ENCODE_NOTIFY
#include "platform/dshow/colorkey.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/tv_interfaces.h"
#include "platform/user/user.h"

#include <string>

// "Kvl COM"
DEFINE_GUID(CLSID_Capgraph, 0x266EE303, 0x90BD, 0x4C29, 0x80, 0x2D, 0x81, 0x59, 0xBD, 0x6B, 0x4F, 0xCF);
// The interface structs below carry no uuid attribute, so nothing in the compiler ties a struct to
// its identifier. A caller must pair them by hand in QueryInterface; asking for one IID and
// storing the result in a pointer to another struct compiles and then calls through the wrong
// method table.
DEFINE_GUID(IID_ICapgraph, 0x6AD9A273, 0xCC8F, 0x49EF, 0x87, 0x49, 0xED, 0x8B, 0x4A, 0x02, 0xA3, 0x6D);
DEFINE_GUID(IID_IQvxlTVTuner, 0xC328B3DA, 0xB662, 0x4F88, 0x8E, 0x3A, 0xA8, 0x25, 0xA5, 0xC5, 0x82, 0xA9);
DEFINE_GUID(IID_IQvxlVideoCapsule, 0x75D78C31, 0x8A2E, 0x4C83, 0xB2, 0x61, 0x6F, 0x24, 0x5C, 0xF2, 0xB5, 0x10);
DEFINE_GUID(IID_IQvxlMixer, 0x6171C96F, 0x2A28, 0x436A, 0x8C, 0xBF, 0x7C, 0xE9, 0x04, 0x89, 0x01, 0xAE);
DEFINE_GUID(IID_IQvxlInputInfo, 0x9CC2092C, 0xDAC8, 0x4CA3, 0x88, 0xF0, 0x0A, 0x1E, 0x55, 0x44, 0x70, 0x56);
DEFINE_GUID(IID_IQvxlHardwareInfo, 0xE7069A63, 0xBAFD, 0x498C, 0x8E, 0x62, 0xA0, 0x3A, 0x5A, 0x73, 0x15, 0xFE);

// Who calls InitCapgraph: each client holds its own registry values and
// graph rules. No other value is accepted.
enum CapgraphClient : DWORD {
  // The values are single bits, but a call names one client: 3, viewer and recorder together,
  // falls under the refusal above. The enumeration is unscoped, so its values pass straight into
  // the DWORD Client parameters without a cast.
  CAPGRAPH_CLIENT_VIEWER = 1,
  CAPGRAPH_CLIENT_RECORDER = 2,
  CAPGRAPH_CLIENT_AREASETUP = 4,
  CAPGRAPH_CLIENT_TVSERVER = 8,
};

// Messages posted to client windows; the capsule writer's 0x775 and the
// encoder's 0x777 come with their headers.
inline constexpr UINT WM_DISPLAY_MODE = 0x772;  // wParam 9, lParam the display mode
// These numbers must stay distinct from each other and from 0x775 and 0x777, since a window
// procedure has only the number to tell them apart. They lie between WM_USER (0x400) and 0x7FFF, a
// range in which other window classes may give the same numbers their own meaning.
inline constexpr UINT WM_GRAPH_ABORT = 0x773;   // the TV graph aborted
inline constexpr UINT WM_CAPSULE_EVENT = 0x776; // from the capsule playback graph

// A tuning, an input, a frequency or a recording refused because another
// program records from the card's one tuner; tuning the channel it records
// is let through.
inline constexpr HRESULT CAPGRAPH_E_TUNER_RECORDING = HRESULT(0x80040A01L);

// IQvxlMixer line types and the source that means the master line itself.
inline constexpr DWORD CAPGRAPH_LINE_PLAYBACK = 0;
inline constexpr DWORD CAPGRAPH_LINE_RECORDING = 1;
// Goes in the Source argument, while LineType still picks the line: CAPGRAPH_LINE_RECORDING with
// this source addresses the recording line itself, not one of its inputs.
inline constexpr DWORD CAPGRAPH_SOURCE_MASTER = 9999;

// The capture format (24 bytes, six 32-bit fields).
struct InputSrcParam {
  // The choice sets the size of a frame. At 720 x 480, RGB24 takes 3 bytes a pixel (1,036,800
  // bytes), YUY2 takes 2 (691,200) and YV12 takes 1.5 (518,400).
  DWORD dwVidInputFormat; // 0 RGB24, 1 YUY2, 2 YV12
  DWORD dwVidInputWidth;
  DWORD dwVidInputHeight;
  DWORD dwAudInputSampleFreq;
  // A value such as 0x00010002 therefore counts as 2 channels.
  DWORD dwAudInputNumOfChannel; // low 16 bits used
  DWORD dwAudInputNumOfBit;     // low 16 bits used
};
// The record crosses the interface by value, so both sides must agree on its size. A DWORD built
// as a 64-bit long would give 48 bytes and stop the build here; two fields swapped in order would
// still pass.
static_assert(sizeof(InputSrcParam) == 24);

// One video input of the machine's input table, as GetInputInfo copies it
// out: the caller passes a constructed record and the component assigns to
// its members, so both sides build with this one declaration.
struct InputRecord {
  // The record owns its strings: clearing it with memset or copying it with memcpy corrupts them.
  // Text assigned by the component is released by the caller's destructor, so both sides also need
  // the same C++ library and heap. An untouched record reads as index 0, so go by the HRESULT, not
  // by this field, to tell whether it was filled.
  DWORD Index = 0;
  DWORD Type = 0;
  std::string ApplicationDisp;
  std::string AudioMixerSource;
  // The two empty names hold their place; taking them out would move every member after them.
  std::string Name5; // always empty
  std::string Name6; // always empty
  std::string CrossbarSVideoName;
  std::string CrossbarVideoName;
  std::string CrossbarAudioName;
  DWORD Channel = 0;
  DWORD Reserved[5] = {};
};

// Callers reach a method by its position in the table: IUnknown fills slots 0 to 2, InitCapgraph
// is slot 3. Reordering, inserting or removing a method makes callers built earlier call the wrong
// one. There is no virtual destructor, so an object is let go with Release, not with delete.
struct ICapgraph : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE InitCapgraph(HWND Window, DWORD Client) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExitCapgraph(DWORD Client) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Hwnd(HWND *Window, DWORD Client) = 0;
  // Status, tape and time limit are separate get and put pairs. A reader that fetches two of them
  // makes two calls, and a change may fall between them.
  virtual HRESULT STDMETHODCALLTYPE get_RecordingStatus(DWORD *Status) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_RecordingStatus(DWORD Status) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RecordingTapeID(DWORD *TapeID) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_RecordingTapeID(DWORD TapeID) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MAXRecordingTime(DWORD *Seconds) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_MAXRecordingTime(DWORD Seconds) = 0;
  // The argument lists of reserved slots matter too. On 32-bit x86 a stdcall method removes its
  // own arguments from the stack, 8 bytes here with the object pointer and 12 for the next one, so
  // a changed list unbalances the caller's stack.
  virtual HRESULT STDMETHODCALLTYPE ReservedCapgraph1(DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedCapgraph2(DWORD, DWORD) = 0;
};

struct IQvxlTVTuner : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE DecideDevice() = 0;
  // Window and Holder have the same type, so the compiler cannot catch one handed to ExitGraph in
  // place of the other; ExitGraph's parameter bears the name of the one passed in here.
  virtual HRESULT STDMETHODCALLTYPE InitGraph(HWND Window, DWORD Client, HWND *Holder) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExitGraph(HWND Window) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetGraphState(LONG *State) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInputSrcParameter(InputSrcParam *Param) = 0;
  // All six fields are passed at once. To change one, read the current set with
  // GetInputSrcParameter, alter that field and pass the whole record back.
  virtual HRESULT STDMETHODCALLTYPE SetInputSrcParameter(InputSrcParam Param) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTVChannel(DWORD *Channel) = 0;
  // CAPGRAPH_E_TUNER_RECORDING has the severity bit set, so FAILED catches it like any other
  // error; compare with it first if a busy tuner is to be told from a fault.
  virtual HRESULT STDMETHODCALLTYPE SetTVChannel(DWORD Channel) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTVAudioMode(DWORD *Mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetTVAudioMode(DWORD Mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInputIndex(DWORD *Index) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetInputIndex(DWORD Index) = 0;
  // DWORD carries no sign: a bound of -180 would arrive as 4294967116 and needs a cast to LONG
  // before it is compared.
  virtual HRESULT STDMETHODCALLTYPE GetVidProcAmpRangeBri(DWORD *Min, DWORD *Max, DWORD *Step, DWORD *Default,
                                                          DWORD *Flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVidProcAmpRangeCon(DWORD *Min, DWORD *Max, DWORD *Step, DWORD *Default,
                                                          DWORD *Flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVidProcAmpRangeHue(DWORD *Min, DWORD *Max, DWORD *Step, DWORD *Default,
                                                          DWORD *Flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVidProcAmpRangeSat(DWORD *Min, DWORD *Max, DWORD *Step, DWORD *Default,
                                                          DWORD *Flags) = 0;
  // Names the input it writes for, whereas SetVidProcAmpParam takes none. The five arguments share
  // one type, so a swapped pair compiles unnoticed.
  virtual HRESULT STDMETHODCALLTYPE WriteRegVidProcAmpParam(DWORD Input, DWORD Bri, DWORD Con, DWORD Hue,
                                                            DWORD Sat) = 0;
  // Initialised is reported apart from the HRESULT, so a caller has both to check before it uses
  // the four values.
  virtual HRESULT STDMETHODCALLTYPE ReadRegVidProcAmpParam(DWORD Input, DWORD *Initialised, DWORD *Bri, DWORD *Con,
                                                           DWORD *Hue, DWORD *Sat) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVidProcAmpParamDefault(DWORD *Bri, DWORD *Con, DWORD *Hue, DWORD *Sat) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetVidProcAmpParam(DWORD Bri, DWORD Con, DWORD Hue, DWORD Sat) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetVidProcAmpParamBri(DWORD Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetVidProcAmpParamCon(DWORD Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetVidProcAmpParamHue(DWORD Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetVidProcAmpParamSat(DWORD Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetEncParams(DWORD TapeQuality) = 0;
  // The tape and the notify window can be given only here, as StartCapture2ndStep takes no
  // arguments and has to work from what this step left. OpenResult is a second result beside the
  // HRESULT.
  virtual HRESULT STDMETHODCALLTYPE StartCapture1stStep(HWND Notify, DWORD *OpenResult, DWORD TapeID) = 0;
  virtual HRESULT STDMETHODCALLTYPE StartCapture2ndStep() = 0;
  virtual HRESULT STDMETHODCALLTYPE StopCapture1stStep() = 0;
  // CloseResult comes from this second step alone; a caller that ends after StopCapture1stStep
  // does not learn it.
  virtual HRESULT STDMETHODCALLTYPE StopCapture2ndStep(DWORD *CloseResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE StartPreview(HWND Window, LONG Left, LONG Top, LONG Right, LONG Bottom,
                                                 DWORD Ignored) = 0;
  virtual HRESULT STDMETHODCALLTYPE StopPreview() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetVideoPosition(HWND Window, LONG Left, LONG Top, LONG Right, LONG Bottom,
                                                     DWORD Ignored) = 0;
  virtual HRESULT STDMETHODCALLTYPE ChannelConfig(HWND Parent) = 0;
  virtual HRESULT STDMETHODCALLTYPE VideoProcAmpConfig(HWND Parent) = 0;
  // The number in a reserved name is the method's position among the interface's own methods,
  // counted from 1: this is the 35th, table slot 37 after the three of IUnknown. It gives a quick
  // check that no method was added or lost above.
  virtual HRESULT STDMETHODCALLTYPE ReservedTVTuner35() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetColorKey(COLORKEY *Key) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedTVTuner37(DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedTVTuner38(DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedTVTuner39(DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedTVTuner40(DWORD) = 0;
  // Takes a size where SetVideoPosition takes the right and bottom edges: a 640 x 480 area at
  // (100, 50) is 100, 50, 640, 480 here and 100, 50, 740, 530 there.
  virtual HRESULT STDMETHODCALLTYPE SetVideoPositionRect(LONG Left, LONG Top, LONG Width, LONG Height) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedTVTuner42(DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedTVTuner43(DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetWindowHandle(HWND *Window) = 0;
  // The caller drives the scan: this hands out the bounds and the step, and each ScanTune call
  // then takes a frequency and a step and returns a new frequency with the signal.
  virtual HRESULT STDMETHODCALLTYPE InitScanTune(DWORD Region, DWORD Band, DWORD *Min, DWORD *Max, DWORD *Step) = 0;
  virtual HRESULT STDMETHODCALLTYPE ScanTune(DWORD Frequency, DWORD Step, DWORD *NewFrequency, DWORD *Signal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_VideoFrequency(DWORD Frequency) = 0;
  // By COM's rule the caller owns a reference to an interface returned this way and must Release
  // it; the same holds for the next three methods.
  virtual HRESULT STDMETHODCALLTYPE GetFrequencyTuning(IUnknown **Tuning) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIMediaControl(IMediaControl **Control) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIAMTVTuner(IAMTVTuner **Tuner) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIAMAnalogVideoDecoder(IAMAnalogVideoDecoder **Decoder) = 0;
  virtual HRESULT STDMETHODCALLTYPE RepaintVideo(HWND Window, HDC Dc) = 0;
  virtual HRESULT STDMETHODCALLTYPE DisplayModeChanged(DWORD Value) = 0;
};

// Several methods, such as ExitGraph, GetGraphState and GetColorKey, have the same signature as in
// IQvxlTVTuner. A class that derives directly from both gets a single override serving both
// tables, so differing behaviour needs separate objects or classes in between.
struct IQvxlVideoCapsule : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE InitGraph(HWND Window, DWORD Ignored, HWND *Holder, DWORD TapeID, DWORD, DWORD,
                                              DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExitGraph(HWND Window) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetGraphState(LONG *State) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAudioMode(DWORD *Mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetAudioMode(DWORD Mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE InitVideoCapsuleSource(HWND Window, DWORD TapeID, DWORD OpenMode) = 0;
  virtual HRESULT STDMETHODCALLTYPE CloseVideoCapsuleSource() = 0;
  virtual HRESULT STDMETHODCALLTYPE StartPlay() = 0;
  virtual HRESULT STDMETHODCALLTYPE StopPlay() = 0;
  virtual HRESULT STDMETHODCALLTYPE PausePlay() = 0;
  // A negative position seeks without resuming.
  virtual HRESULT STDMETHODCALLTYPE SeekPlay(double Seconds) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPos(double *Seconds) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetVideoPosition(HWND Window, LONG Left, LONG Top, LONG Right, LONG Bottom,
                                                     DWORD Ignored) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetNotifyWindow(HWND Window) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetEvent(LONG *EventCode) = 0;
  // The length is a whole number, while GetCurrentPos gives a double, so testing the two for
  // equality is a poor way to detect the end.
  virtual HRESULT STDMETHODCALLTYPE GetTapeLength(DWORD *Length) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDecoderProperty(DWORD Id, DWORD *Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE PutDecoderProperty(DWORD Id, DWORD Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedCapsule19() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetColorKey(COLORKEY *Key) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedCapsule21(DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedCapsule22(DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedCapsule23(DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedCapsule24(DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedCapsule25(DWORD, DWORD, DWORD, DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedCapsule26(DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedCapsule27(DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DrawArea(DWORD, DWORD, DWORD, DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_SrcArea(DWORD, DWORD, DWORD, DWORD, DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedCapsule30() = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedCapsule31(DWORD, DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedCapsule32(DWORD, DWORD, DWORD, DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedCapsule33(DWORD, DWORD, DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedCapsule34(DWORD, DWORD, DWORD, DWORD, DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedCapsule35(DWORD, DWORD, DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetWindowHandle(HWND *Window) = 0;
  virtual HRESULT STDMETHODCALLTYPE RepaintVideo(HWND Window, HDC Dc) = 0;
  // Takes a window, unlike the tuner's method of the same name, which takes a DWORD.
  virtual HRESULT STDMETHODCALLTYPE DisplayModeChanged(HWND Window) = 0;
};

struct IQvxlMixer : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OpenMixer(HWND Notify) = 0;
  virtual HRESULT STDMETHODCALLTYPE CloseMixer() = 0;
  // Volumes on a 0 to 32767 scale over the control's bounds.
  virtual HRESULT STDMETHODCALLTYPE get_Volume(DWORD *Volume, DWORD LineType, DWORD Source) = 0;
  // On a control with bounds 0 to 65535, 32767 stands for 65535, so one step here is about two of
  // the control's units and a volume read from the control may not survive a round trip exactly.
  virtual HRESULT STDMETHODCALLTYPE put_Volume(DWORD Volume, DWORD LineType, DWORD Source) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Mute(DWORD *Mute, DWORD LineType, DWORD Source) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Mute(DWORD Mute, DWORD LineType, DWORD Source) = 0;
};

struct IQvxlInputInfo : IUnknown {
  // Fetch the count before walking the inputs: InputRecord has no mark for the last one.
  virtual HRESULT STDMETHODCALLTYPE GetInputNum(DWORD *Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInputInfo(DWORD Index, InputRecord *Record) = 0;
};

// The numbers in these names are positions as well; IsChannelAvailable holds the sixth.
struct IQvxlHardwareInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetHardwareValue1(DWORD *Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHardwareValue2(DWORD *Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHardwareValue3(DWORD *A, DWORD *B) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHardwareValue4(DWORD *Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHardwareValue5(DWORD *A, DWORD *B) = 0;
  // The answer is in Available; a successful HRESULT says only that the question was answered.
  virtual HRESULT STDMETHODCALLTYPE IsChannelAvailable(DWORD Channel, DWORD *Available) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHardwareValue7(DWORD Value, DWORD *Result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHardwareValue8(DWORD *Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHardwareValue9(DWORD *Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHardwareValue10(DWORD *Value) = 0;
};
