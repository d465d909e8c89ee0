// What applications use to drive a graph: control, events, positions, the
// audio and video forwards, live-source settings, and our render probe.
#pragma once

#include "platform/dshow/interfaces.h"

// Declares the COM interfaces an application asks a graph for, with their identifiers. Those
// derived from IDispatch keep to automation types, which is why strings are BSTR, truth values are
// LONG and window or event handles travel as pointer-sized integers. The order of the virtual
// methods is the binary contract: inserting, removing or moving one shifts the slots after it and
// breaks callers already compiled. Control calls start the work, the event interfaces report how
// it went, and the position, audio and video interfaces adjust it.
typedef LONG_PTR OAHWND;
typedef LONG_PTR OAEVENT;
// Carries a FILTER_STATE value: 0 stopped, 1 paused, 2 running.
typedef LONG OAFilterState;

// Only the first field of each identifier is given to this macro; IID_IAMGraphStreams does not
// share the family's remaining fields and is spelled out in full.
TAVISK_FILTER_IID(IID_IMediaControl, 0x56A868B1);
TAVISK_FILTER_IID(IID_IMediaPosition, 0x56A868B2);
TAVISK_FILTER_IID(IID_IBasicAudio, 0x56A868B3);
TAVISK_FILTER_IID(IID_IVideoWindow, 0x56A868B4);
TAVISK_FILTER_IID(IID_IBasicVideo, 0x56A868B5);
TAVISK_FILTER_IID(IID_IMediaEvent, 0x56A868B6);
TAVISK_FILTER_IID(IID_IMediaEventEx, 0x56A868C0);
DEFINE_GUID(IID_IAMGraphStreams, 0x632105FA, 0x072E, 0x11D3, 0x8A, 0xF9, 0x00, 0xC0, 0x4F, 0xB6, 0xBD, 0x3D);

struct IMediaControl : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE Run() = 0;
  virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  // Run and Pause may return while filters are still changing state, so a caller that needs the
  // change finished waits here, for at most the given time.
  virtual HRESULT STDMETHODCALLTYPE GetState(LONG MillisecondsTimeout, OAFilterState *State) = 0;
  virtual HRESULT STDMETHODCALLTYPE RenderFile(BSTR File) = 0;
  // Filter comes back with a reference that the caller must release.
  virtual HRESULT STDMETHODCALLTYPE AddSourceFilter(BSTR File, IDispatch **Filter) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FilterCollection(IDispatch **Collection) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RegFilterCollection(IDispatch **Collection) = 0;
  // Passes through pause on the way to stop, so that after a seek the renderers can show the new
  // position before the graph stops.
  virtual HRESULT STDMETHODCALLTYPE StopWhenReady() = 0;
};

// SetNotifyFlags: AM_MEDIAEVENT_NONOTIFY stops the event handle and window.
#define AM_MEDIAEVENT_NONOTIFY 0x01

struct IMediaEvent : IDispatch {
  // The handle remains the graph's: a caller may wait on it but must not close it.
  virtual HRESULT STDMETHODCALLTYPE GetEventHandle(OAEVENT *Event) = 0;
  // An event's parameters may be plain numbers, strings or interface pointers depending on its
  // code, so by contract each event taken here is handed to FreeEventParams afterwards.
  virtual HRESULT STDMETHODCALLTYPE GetEvent(LONG *EventCode, LONG_PTR *Param1, LONG_PTR *Param2,
                                             LONG MillisecondsTimeout) = 0;
  virtual HRESULT STDMETHODCALLTYPE WaitForCompletion(LONG MillisecondsTimeout, LONG *EventCode) = 0;
  virtual HRESULT STDMETHODCALLTYPE CancelDefaultHandling(LONG EventCode) = 0;
  virtual HRESULT STDMETHODCALLTYPE RestoreDefaultHandling(LONG EventCode) = 0;
  virtual HRESULT STDMETHODCALLTYPE FreeEventParams(LONG EventCode, LONG_PTR Param1, LONG_PTR Param2) = 0;
};

// Deriving from IMediaEvent keeps its slots in front, so a pointer to this interface also serves
// callers that know only the shorter one.
struct IMediaEventEx : IMediaEvent {
  // The posted message tells only that events wait, with InstanceData as its LPARAM; the window
  // then calls GetEvent until it fails, as several events may be queued by then.
  virtual HRESULT STDMETHODCALLTYPE SetNotifyWindow(OAHWND Window, LONG Message, LONG_PTR InstanceData) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetNotifyFlags(LONG NoNotifyFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNotifyFlags(LONG *NoNotifyFlags) = 0;
};

// Positions in seconds.
struct IMediaPosition : IDispatch {
  // REFTIME is a double, whereas IMediaSeeking's media time counts units of 100 ns: 1.5 here is
  // 15,000,000 there.
  virtual HRESULT STDMETHODCALLTYPE get_Duration(REFTIME *Length) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_CurrentPosition(REFTIME Time) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentPosition(REFTIME *Time) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StopTime(REFTIME *Time) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_StopTime(REFTIME Time) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PrerollTime(REFTIME *Time) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PrerollTime(REFTIME Time) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Rate(double Rate) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Rate(double *Rate) = 0;
  // Automation truth values are -1 for true and 0 for false, so test the result against 0 and not
  // against TRUE, which is 1.
  virtual HRESULT STDMETHODCALLTYPE CanSeekForward(LONG *Can) = 0;
  virtual HRESULT STDMETHODCALLTYPE CanSeekBackward(LONG *Can) = 0;
};

struct IBasicAudio : IDispatch {
  // In hundredths of a decibel, from -10,000 (silence) to 0 (full volume): -600 is 6 dB below
  // full.
  virtual HRESULT STDMETHODCALLTYPE put_Volume(LONG Volume) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Volume(LONG *Volume) = 0;
  // From -10,000 to 10,000 with 0 as the centre; a negative value turns down the right channel, a
  // positive one the left.
  virtual HRESULT STDMETHODCALLTYPE put_Balance(LONG Balance) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Balance(LONG *Balance) = 0;
};

struct IVideoWindow : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE put_Caption(BSTR Caption) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Caption(BSTR *Caption) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_WindowStyle(LONG Style) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WindowStyle(LONG *Style) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_WindowStyleEx(LONG Style) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WindowStyleEx(LONG *Style) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AutoShow(LONG AutoShow) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AutoShow(LONG *AutoShow) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_WindowState(LONG State) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WindowState(LONG *State) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BackgroundPalette(LONG Palette) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BackgroundPalette(LONG *Palette) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Visible(LONG Visible) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Visible(LONG *Visible) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Left(LONG Left) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Left(LONG *Left) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Width(LONG Width) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Width(LONG *Width) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Top(LONG Top) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Top(LONG *Top) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Height(LONG Height) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Height(LONG *Height) = 0;
  // Windows destroys child windows along with their parent, so an application takes the owner away
  // again before its own window goes.
  virtual HRESULT STDMETHODCALLTYPE put_Owner(OAHWND Owner) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Owner(OAHWND *Owner) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_MessageDrain(OAHWND Drain) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MessageDrain(OAHWND *Drain) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BorderColor(LONG *Color) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BorderColor(LONG Color) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FullScreenMode(LONG *Mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_FullScreenMode(LONG Mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetWindowForeground(LONG Focus) = 0;
  // Some messages go only to top-level windows, so an owner passes them on here for a video window
  // that has become its child.
  virtual HRESULT STDMETHODCALLTYPE NotifyOwnerMessage(OAHWND Window, LONG Message, LONG_PTR W, LONG_PTR L) = 0;
  // Takes a width and a height, not a right and bottom edge as in a RECT: Left 100 with Width 320
  // ends at 420.
  virtual HRESULT STDMETHODCALLTYPE SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetWindowPosition(LONG *Left, LONG *Top, LONG *Width, LONG *Height) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMinIdealImageSize(LONG *Width, LONG *Height) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMaxIdealImageSize(LONG *Width, LONG *Height) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRestorePosition(LONG *Left, LONG *Top, LONG *Width, LONG *Height) = 0;
  virtual HRESULT STDMETHODCALLTYPE HideCursor(LONG Hide) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsCursorHidden(LONG *Hidden) = 0;
};

// Separate bits that can be combined: 0x1 | 0x4 = 0x5 looks at input pins and filters but not at
// output pins.
#define AM_INTF_SEARCH_INPUT_PIN 0x1
#define AM_INTF_SEARCH_OUTPUT_PIN 0x2
#define AM_INTF_SEARCH_FILTER 0x4

struct IAMGraphStreams : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE FindUpstreamInterface(IPin *Pin, REFIID Iid, void **Object, DWORD Flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE SyncUsingStreamOffset(BOOL UseStreamOffset) = 0;
  // In units of 100 ns: half a second is 5,000,000.
  virtual HRESULT STDMETHODCALLTYPE SetMaxGraphLatency(REFERENCE_TIME MaxLatency) = 0;
};

// Our own: what a renderer saw, for tests and for looking at a picture.
// {3C1B7E52-4D0A-4F6B-8E21-7A5C9D0B1E44}
DEFINE_GUID(IID_ITaviskRenderProbe, 0x3C1B7E52, 0x4D0A, 0x4F6B, 0x8E, 0x21, 0x7A, 0x5C, 0x9D, 0x0B, 0x1E, 0x44);

// Derives from IUnknown alone, so it is of use only to callers compiled against this declaration,
// not to automation clients.
struct ITaviskRenderProbe : IUnknown {
  // Samples that reached their time since the renderer last stopped:
  // rendered, or (a video renderer's) dropped for coming too late, which
  // IQualProp tells apart.
  virtual HRESULT STDMETHODCALLTYPE GetRenderedCount(LONG *Count) = 0;
  // Start times of the first and last rendered sample (VFW_E_SAMPLE_TIME_NOT_SET
  // before one arrived).
  virtual HRESULT STDMETHODCALLTYPE GetFirstAndLastTime(REFERENCE_TIME *First, REFERENCE_TIME *Last) = 0;
  // S_OK once end of stream arrived since the last stop, S_FALSE before.
  virtual HRESULT STDMETHODCALLTYPE IsEndOfStream() = 0;
  // Writes the last video frame as a PNG file (suite path); E_FAIL for a
  // renderer without one.
  virtual HRESULT STDMETHODCALLTYPE WriteLastFrame(LPCOLESTR PngPath) = 0;
};
