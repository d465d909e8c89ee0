// The filter graph manager: holds the filters, builds connections (direct,
// through one intermediate filter of the graph or of the registry), renders
// pins and files, runs, pauses and stops the graph with one clock, collects
// the filters' events for the application, and seeks through the renderers.
#pragma once

#include "platform/dshow/base/base.h"

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tavisk::dshow {

// Answers for a whole graph through a single COM object, so an application can query from any of
// its interfaces to any other. The building methods fill m_Filters and join pins, the control
// methods move those filters between states, and both belong under m_GraphLock. Events travel the
// other way: filters report through Notify, and the application collects from m_Events, which has
// its own lock. Positions in seconds are translated onto the object's own IMediaSeeking, while
// volume and window calls go to a filter that supports them.
class FilterGraph final : public CUnknown,
                          public IFilterGraph2,
                          public IMediaEventSink,
                          public IMediaFilter,
                          public IMediaSeeking,
                          public IAMGraphStreams,
                          public tavisk::com::DispatchFromTable<IMediaControl>,
                          public tavisk::com::DispatchFromTable<IMediaEventEx>,
                          public CMediaPositionOverSeeking,
                          public tavisk::com::DispatchFromTable<IBasicAudio>,
                          public tavisk::com::DispatchFromTable<IVideoWindow> {
public:
  // Outer is non-null when the graph is created as part of another object, whose IUnknown then
  // speaks for both; failure comes back through Result.
  FilterGraph(LPUNKNOWN Outer, HRESULT *Result);
  ~FilterGraph() override;
  // Has the signature of LPFNNewCOMObject, so it can stand as the factory in a CFactoryTemplate
  // row.
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  // Every interface base brings IUnknown's three methods along; this defines them once for all,
  // and NonDelegatingQueryInterface decides which interfaces are offered.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  // IFilterGraph
  STDMETHODIMP AddFilter(IBaseFilter *Filter, LPCOLESTR Name) override;
  STDMETHODIMP RemoveFilter(IBaseFilter *Filter) override;
  STDMETHODIMP EnumFilters(IEnumFilters **Enum) override;
  STDMETHODIMP FindFilterByName(LPCOLESTR Name, IBaseFilter **Filter) override;
  // Joins just these two pins with no filter put between them, unlike Connect, which may bring in
  // an intermediate one.
  STDMETHODIMP ConnectDirect(IPin *Out, IPin *In, const AM_MEDIA_TYPE *Type) override;
  STDMETHODIMP Reconnect(IPin *Pin) override;
  STDMETHODIMP Disconnect(IPin *Pin) override;
  STDMETHODIMP SetDefaultSyncSource() override;
  // IGraphBuilder
  STDMETHODIMP Connect(IPin *Out, IPin *In) override;
  STDMETHODIMP Render(IPin *Out) override;
  STDMETHODIMP RenderFile(LPCOLESTR File, LPCOLESTR PlayList) override;
  STDMETHODIMP AddSourceFilter(LPCOLESTR File, LPCOLESTR Name, IBaseFilter **Filter) override;
  STDMETHODIMP SetLogFile(DWORD_PTR) override { return S_OK; }
  STDMETHODIMP Abort() override { return S_OK; }
  // S_OK tells a filter in a long operation to carry on; S_FALSE would ask it to give up.
  STDMETHODIMP ShouldOperationContinue() override { return S_OK; }
  // IFilterGraph2
  STDMETHODIMP AddSourceFilterForMoniker(IMoniker *, IBindCtx *, LPCOLESTR, IBaseFilter **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP ReconnectEx(IPin *Pin, const AM_MEDIA_TYPE *Type) override;
  STDMETHODIMP RenderEx(IPin *Out, DWORD Flags, DWORD *Context) override;

  // IMediaEventSink
  STDMETHODIMP Notify(LONG EventCode, LONG_PTR Param1, LONG_PTR Param2) override;

  // IMediaFilter (IPersist)
  STDMETHODIMP GetClassID(CLSID *Clsid) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  // This overload is IMediaFilter's, the one without arguments IMediaControl's. Start is the clock
  // time at which stream time is zero: with Start at 50,000,000 and the clock at 80,000,000,
  // stream time is 30,000,000, or 3 seconds.
  STDMETHODIMP Run(REFERENCE_TIME Start) override;
  STDMETHODIMP GetState(DWORD Timeout, FILTER_STATE *State) override;
  STDMETHODIMP SetSyncSource(IReferenceClock *Clock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock **Clock) override;

  // IMediaControl
  STDMETHODIMP Run() override;
  // Differs from IMediaFilter's GetState in the type of State, so the pointer a caller passes
  // picks the overload.
  STDMETHODIMP GetState(LONG Timeout, OAFilterState *State) override;
  STDMETHODIMP RenderFile(BSTR File) override;
  STDMETHODIMP AddSourceFilter(BSTR File, IDispatch **Filter) override;
  STDMETHODIMP get_FilterCollection(IDispatch **) override { return E_NOTIMPL; }
  STDMETHODIMP get_RegFilterCollection(IDispatch **) override { return E_NOTIMPL; }
  STDMETHODIMP StopWhenReady() override;

  // IMediaEventEx
  STDMETHODIMP GetEventHandle(OAEVENT *Event) override;
  STDMETHODIMP GetEvent(LONG *EventCode, LONG_PTR *Param1, LONG_PTR *Param2, LONG Timeout) override;
  STDMETHODIMP WaitForCompletion(LONG Timeout, LONG *EventCode) override;
  STDMETHODIMP CancelDefaultHandling(LONG EventCode) override;
  STDMETHODIMP RestoreDefaultHandling(LONG EventCode) override;
  STDMETHODIMP FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
  STDMETHODIMP SetNotifyWindow(OAHWND Window, LONG Message, LONG_PTR InstanceData) override;
  STDMETHODIMP SetNotifyFlags(LONG Flags) override;
  STDMETHODIMP GetNotifyFlags(LONG *Flags) override;

  // IMediaSeeking
  STDMETHODIMP GetCapabilities(DWORD *Capabilities) override;
  // Capabilities goes both ways: the caller sets the bits it wants and gets back those that are
  // supported.
  STDMETHODIMP CheckCapabilities(DWORD *Capabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID *Format) override;
  STDMETHODIMP QueryPreferredFormat(GUID *Format) override;
  STDMETHODIMP GetTimeFormat(GUID *Format) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID *Format) override;
  STDMETHODIMP SetTimeFormat(const GUID *Format) override;
  STDMETHODIMP GetDuration(LONGLONG *Duration) override;
  STDMETHODIMP GetStopPosition(LONGLONG *Stop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG *Current) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG *Target, const GUID *TargetFormat, LONGLONG Source,
                                 const GUID *SourceFormat) override;
  // The flags say for each position whether it is absolute, relative or left alone, so a caller
  // can move one without touching the other.
  STDMETHODIMP SetPositions(LONGLONG *Current, DWORD CurrentFlags, LONGLONG *Stop, DWORD StopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG *Current, LONGLONG *Stop) override;
  STDMETHODIMP GetAvailable(LONGLONG *Earliest, LONGLONG *Latest) override;
  STDMETHODIMP SetRate(double Rate) override;
  STDMETHODIMP GetRate(double *Rate) override;
  STDMETHODIMP GetPreroll(LONGLONG *Preroll) override;

  // IBasicAudio: forwarded to the first filter that has it.
  STDMETHODIMP put_Volume(LONG Volume) override;
  STDMETHODIMP get_Volume(LONG *Volume) override;
  STDMETHODIMP put_Balance(LONG Balance) override;
  STDMETHODIMP get_Balance(LONG *Balance) override;

  // IVideoWindow: forwarded to the first filter that has it.
  STDMETHODIMP put_Caption(BSTR Caption) override;
  // videoWindow gives a referenced pointer or null, so a forwarding method has to release it and
  // needs an answer for a graph without a video window.
  STDMETHODIMP get_Caption(BSTR *Caption) override;
  STDMETHODIMP put_WindowStyle(LONG Style) override;
  STDMETHODIMP get_WindowStyle(LONG *Style) override;
  STDMETHODIMP put_WindowStyleEx(LONG Style) override;
  STDMETHODIMP get_WindowStyleEx(LONG *Style) override;
  STDMETHODIMP put_AutoShow(LONG AutoShow) override;
  STDMETHODIMP get_AutoShow(LONG *AutoShow) override;
  STDMETHODIMP put_WindowState(LONG State) override;
  STDMETHODIMP get_WindowState(LONG *State) override;
  STDMETHODIMP put_BackgroundPalette(LONG Palette) override;
  STDMETHODIMP get_BackgroundPalette(LONG *Palette) override;
  STDMETHODIMP put_Visible(LONG Visible) override;
  STDMETHODIMP get_Visible(LONG *Visible) override;
  STDMETHODIMP put_Left(LONG Left) override;
  STDMETHODIMP get_Left(LONG *Left) override;
  STDMETHODIMP put_Width(LONG Width) override;
  STDMETHODIMP get_Width(LONG *Width) override;
  STDMETHODIMP put_Top(LONG Top) override;
  STDMETHODIMP get_Top(LONG *Top) override;
  STDMETHODIMP put_Height(LONG Height) override;
  STDMETHODIMP get_Height(LONG *Height) override;
  STDMETHODIMP put_Owner(OAHWND Owner) override;
  STDMETHODIMP get_Owner(OAHWND *Owner) override;
  STDMETHODIMP put_MessageDrain(OAHWND Drain) override;
  STDMETHODIMP get_MessageDrain(OAHWND *Drain) override;
  STDMETHODIMP get_BorderColor(LONG *Color) override;
  STDMETHODIMP put_BorderColor(LONG Color) override;
  STDMETHODIMP get_FullScreenMode(LONG *Mode) override;
  STDMETHODIMP put_FullScreenMode(LONG Mode) override;
  STDMETHODIMP SetWindowForeground(LONG Focus) override;
  STDMETHODIMP NotifyOwnerMessage(OAHWND Window, LONG Message, LONG_PTR W, LONG_PTR L) override;
  STDMETHODIMP SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) override;
  STDMETHODIMP GetWindowPosition(LONG *Left, LONG *Top, LONG *Width, LONG *Height) override;
  STDMETHODIMP GetMinIdealImageSize(LONG *Width, LONG *Height) override;
  STDMETHODIMP GetMaxIdealImageSize(LONG *Width, LONG *Height) override;
  STDMETHODIMP GetRestorePosition(LONG *Left, LONG *Top, LONG *Width, LONG *Height) override;
  STDMETHODIMP HideCursor(LONG Hide) override;
  STDMETHODIMP IsCursorHidden(LONG *Hidden) override;

  // IAMGraphStreams
  STDMETHODIMP FindUpstreamInterface(IPin *Pin, REFIID Iid, void **Object, DWORD Flags) override;
  STDMETHODIMP SyncUsingStreamOffset(BOOL UseStreamOffset) override;
  STDMETHODIMP SetMaxGraphLatency(REFERENCE_TIME MaxLatency) override;

protected:
  // This one override serves every base that asks for a table through this virtual, so members
  // added for one interface would show up in the others too.
  const tavisk::com::DispatchTable &dispatchTable() const override { return NoDispatchMembers(); }
  // IMediaPosition calls thus end in the graph's own seeking methods. The pointer is lent without
  // a reference.
  IMediaSeeking *PositionSeeking() override { return this; }

private:
  // Filter is a raw pointer, so copying or erasing an Entry changes no reference count; references
  // must be taken and released by hand.
  struct Entry {
    IBaseFilter *Filter;
    std::string Name;
  };
  struct Event {
    LONG Code;
    LONG_PTR Param1;
    LONG_PTR Param2;
  };

  // Building (graph_build.cpp).
  // The first filter's IVideoWindow, referenced, or null.
  IVideoWindow *videoWindow();
  bool inGraph(IBaseFilter *Filter);
  // FindFilterByName can lead to only one filter per name, so a wanted name that is already in use
  // has to be altered.
  std::string uniqueName(const std::string &Wanted);
  HRESULT connectThroughGraphFilter(IPin *Out, IPin *In);
  HRESULT connectThroughRegistry(IPin *Out, IPin *In);
  // Each registered filter that may take what Out offers, best first, added
  // to the graph and given to Try; one that Try fails on is removed again.
  HRESULT tryRegisteredFilters(IPin *Out, const std::function<HRESULT(IBaseFilter *)> &Try);
  // Rendering is recursive: a filter joined to Out has output pins that need rendering in turn.
  // Depth is handed along through renderPin, renderThrough and renderOutputs so that the chain can
  // be kept finite.
  HRESULT renderThrough(IBaseFilter *Next, IPin *Out, int Depth);
  HRESULT connectVia(IBaseFilter *Middle, IPin *Out, IPin *In);
  HRESULT renderPin(IPin *Out, int Depth);
  HRESULT renderOutputs(IBaseFilter *Filter, int Depth);
  void disconnectFilter(IBaseFilter *Filter);

  // State (graph_control.cpp).
  std::vector<IBaseFilter *> downstreamFirst();
  std::vector<IBaseFilter *> renderers();
  // A filter must be paused before the one that feeds it, or a source could deliver samples to a
  // filter that is still stopped and refuses them; downstreamFirst provides that order.
  HRESULT pauseFilters();
  // A null m_pClock alone does not show that a clock is wanted: m_ClockChosen tells an
  // application's deliberate null from no choice made.
  HRESULT ensureClock();

  // Events (graph_events.cpp).
  void queueEvent(const Event &E);

  // Seeking (graph_seeking.cpp): each renderer that seeks, referenced.
  std::vector<IMediaSeeking *> seekingRenderers();

  CCritSec m_GraphLock; // filters, connections, state
  std::vector<Entry> m_Filters;
  FILTER_STATE m_State = State_Stopped;
  IReferenceClock *m_pClock = nullptr;
  bool m_ClockChosen = false; // SetSyncSource was called (perhaps with none)
  REFERENCE_TIME m_tStart = 0;
  // For the stream to go on from here, the next start time is the clock's time less this value:
  // 90,000,000 - 30,000,000 = 60,000,000 resumes at 3 seconds.
  REFERENCE_TIME m_PausedAt = 0; // stream time reached when paused
  bool m_bResumePosition = false;
  LONGLONG m_StoppedPosition = 0;
  BOOL m_SyncUsingStreamOffset = FALSE;
  REFERENCE_TIME m_MaxLatency = 0;

  // Kept apart from m_GraphLock because filters may report events from streaming threads; if those
  // waited for a lock held by a stop that waits for them, neither would finish. One thread cannot
  // take a std::mutex twice, so code holding it must not call a method that locks it.
  std::mutex m_EventLock;
  std::deque<Event> m_Events;
  // Has no default here, unlike its neighbours, so the constructor must set it. Being manual
  // reset, it stays set until code resets it, which belongs with taking the last event out of
  // m_Events.
  HANDLE m_EventHandle; // manual reset: set while events wait
  HWND m_NotifyWindow = nullptr;
  UINT m_NotifyMessage = 0;
  LONG_PTR m_NotifyData = 0;
  LONG m_NotifyFlags = 0;
  // Under default handling a DirectShow graph holds back the renderers' EC_COMPLETE events and
  // reports one once every renderer has sent its own: with two renderers, the second one's event
  // brings the report.
  bool m_DefaultComplete = true;
  int m_RenderersLeft = 0;
};

} // namespace tavisk::dshow
