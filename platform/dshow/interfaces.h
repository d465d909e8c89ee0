// The interfaces between filters, pins, allocators, samples and clocks, in
// the platform's documented method order.
#pragma once

#include "platform/com/com.h"
#include "platform/dshow/guids.h"
#include "platform/dshow/media_types.h"
#include "platform/user/user.h"

// Most of the graph's interfaces share this tail.
#define TAVISK_FILTER_IID(name, l)                                                                         \
  DEFINE_GUID(name, l, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70)

// The macro fills in all but the first field, so IID_IPin is 56A86891-0AD4-11CE-B03A-0020AF0BA770.
// These are the platform's values: with a digit changed, QueryInterface between separately built
// modules would no longer find the interface.
TAVISK_FILTER_IID(IID_IPin, 0x56A86891);
TAVISK_FILTER_IID(IID_IEnumPins, 0x56A86892);
TAVISK_FILTER_IID(IID_IEnumFilters, 0x56A86893);
TAVISK_FILTER_IID(IID_IBaseFilter, 0x56A86895);
TAVISK_FILTER_IID(IID_IReferenceClock, 0x56A86897);
TAVISK_FILTER_IID(IID_IMediaFilter, 0x56A86899);
TAVISK_FILTER_IID(IID_IMediaSample, 0x56A8689A);
TAVISK_FILTER_IID(IID_IMemAllocator, 0x56A8689C);
TAVISK_FILTER_IID(IID_IMemInputPin, 0x56A8689D);
TAVISK_FILTER_IID(IID_IFilterGraph, 0x56A8689F);
TAVISK_FILTER_IID(IID_IMediaEventSink, 0x56A868A2);
TAVISK_FILTER_IID(IID_IQualityControl, 0x56A868A5);
TAVISK_FILTER_IID(IID_IFileSourceFilter, 0x56A868A6);
TAVISK_FILTER_IID(IID_IGraphBuilder, 0x56A868A9);
TAVISK_FILTER_IID(IID_IAsyncReader, 0x56A868AA);
DEFINE_GUID(IID_IEnumMediaTypes, 0x89C31040, 0x846B, 0x11CE, 0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
// This one, IMediaSeeking and IFilterGraph2 share another tail and differ in the last digit of the
// first field; IAMovieSetup looks close to them but ends in 0x20, not 0x60.
DEFINE_GUID(IID_IMediaSample2, 0x36B73884, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
DEFINE_GUID(IID_IMediaSeeking, 0x36B73880, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
DEFINE_GUID(IID_IFilterGraph2, 0x36B73882, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
DEFINE_GUID(IID_IAMovieSetup, 0xA3D8CEC0, 0x7E5A, 0x11CF, 0xBB, 0xC5, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x20);
DEFINE_GUID(IID_IFileSinkFilter, 0xA2104830, 0x7C70, 0x11CF, 0x8B, 0xCE, 0x00, 0xAA, 0x00, 0xA3, 0xF1, 0xA6);
DEFINE_GUID(IID_IFilterMapper2, 0xB79BB0B0, 0x33C1, 0x11D1, 0xAB, 0xE1, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75);
DEFINE_GUID(IID_IQualProp, 0x1BD0ECB0, 0xF8E2, 0x11CE, 0xAA, 0xC6, 0x00, 0x20, 0xAF, 0x0B, 0x99, 0xA3);
DEFINE_GUID(IID_IAMFilterMiscFlags, 0x2DD74950, 0xA890, 0x11D1, 0xAB, 0xE8, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75);
DEFINE_GUID(IID_ISpecifyPropertyPages, 0xB196B28B, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
DEFINE_GUID(IID_IPropertyPageSite, 0xB196B28C, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
DEFINE_GUID(IID_IPropertyPage, 0xB196B28D, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

typedef enum _FilterState { State_Stopped = 0, State_Paused = 1, State_Running = 2 } FILTER_STATE;
typedef enum _PinDirection { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 } PIN_DIRECTION;

// In WCHARs with the terminating null, so 127 characters of name fit. The size sets the layout of
// PIN_INFO and FILTER_INFO, which cross module borders.
#define MAX_PIN_NAME 128
#define MAX_FILTER_NAME 128

// Declared ahead since the types refer to each other in a ring: PIN_INFO holds an IBaseFilter,
// whose EnumPins leads back to IPin.
struct IPin;
struct IBaseFilter;
struct IFilterGraph;
struct IReferenceClock;
struct IMemAllocator;
struct IEnumMediaTypes;
struct IEnumPins;
struct IEnumFilters;

typedef struct _PinInfo {
  IBaseFilter *pFilter; // with a reference the caller releases
  PIN_DIRECTION dir;
  WCHAR achName[MAX_PIN_NAME];
} PIN_INFO;

// pGraph is null for a filter outside a graph, so test it before releasing.
typedef struct _FilterInfo {
  WCHAR achName[MAX_FILTER_NAME];
  IFilterGraph *pGraph; // with a reference the caller releases
} FILTER_INFO;

// cbBuffer does not include the cbPrefix bytes in front of each buffer: 4 buffers of 1000 bytes
// with a prefix of 16 take at least 4 * 1016 = 4064 bytes, before any padding for cbAlign.
typedef struct _AllocatorProperties {
  LONG cBuffers;
  LONG cbBuffer;
  LONG cbAlign;
  LONG cbPrefix;
} ALLOCATOR_PROPERTIES;

typedef enum { Famine = 0, Flood = 1 } QualityMessageType;
// Sent upstream by a renderer. A Proportion of 500 asks for half the rate; Late counts 100 ns
// units, so 400000 is 40 ms late, and a negative value is early.
typedef struct tagQuality {
  QualityMessageType Type;
  LONG Proportion; // 1000 is full speed
  REFERENCE_TIME Late;
  REFERENCE_TIME TimeStamp;
} Quality;

// Both are plain HANDLE, so the compiler does not notice an event handed to AdvisePeriodic or a
// semaphore to AdviseTime.
typedef HANDLE HEVENT;
typedef HANDLE HSEMAPHORE;

// As in each interface here, the order of the methods is the order of the vtable slots: a method
// put in between or moved makes callers built apart call the wrong one.
struct IPin : IUnknown {
  // Called on the output pin, which settles a type and then calls ReceiveConnection on the other.
  // Type may be null or leave parts open.
  virtual HRESULT STDMETHODCALLTYPE Connect(IPin *Receive, const AM_MEDIA_TYPE *Type) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin *Connector, const AM_MEDIA_TYPE *Type) = 0;
  // Undoes this pin's side alone; the other pin needs its own call.
  virtual HRESULT STDMETHODCALLTYPE Disconnect() = 0;
  virtual HRESULT STDMETHODCALLTYPE ConnectedTo(IPin **Pin) = 0;
  virtual HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE *Type) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO *Info) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION *Direction) = 0;
  // The string is in task memory, for the caller to free with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE QueryId(LPOLESTR *Id) = 0;
  // A refusal is S_FALSE, so SUCCEEDED does not tell yes from no.
  virtual HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE *Type) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes **Enum) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin **Pins, ULONG *Count) = 0;
  // Comes after the last sample, in line with the data: sent ahead of a Receive, it would cut off
  // what follows.
  virtual HRESULT STDMETHODCALLTYPE EndOfStream() = 0;
  // Comes from another thread than the samples, to free one blocked in Receive; samples are
  // refused until EndFlush, so the two calls go in pairs.
  virtual HRESULT STDMETHODCALLTYPE BeginFlush() = 0;
  virtual HRESULT STDMETHODCALLTYPE EndFlush() = 0;
  // Sample times count from Start: after a seek to 10 s Start is 100000000 and the first sample is
  // stamped about 0.
  virtual HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME Start, REFERENCE_TIME Stop, double Rate) = 0;
};

struct IEnumPins : IUnknown {
  // S_OK means all Count pins came, S_FALSE fewer, with Fetched telling how many; Fetched may be
  // null just for a Count of 1. Each pin has a reference to release.
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG Count, IPin **Pins, ULONG *Fetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumPins **Enum) = 0;
};

struct IEnumMediaTypes : IUnknown {
  // Each type is allocated for the caller, who frees its format block as well as the struct.
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG Count, AM_MEDIA_TYPE **Types, ULONG *Fetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes **Enum) = 0;
};

struct IEnumFilters : IUnknown {
  // Fails with VFW_E_ENUM_OUT_OF_SYNC once the graph's filters have changed; Reset makes it usable
  // again.
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG Count, IBaseFilter **Filters, ULONG *Fetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumFilters **Enum) = 0;
};

struct IReferenceClock : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME *Time) = 0;
  // Sets Event once the clock reaches BaseTime + StreamTime.
  virtual HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME BaseTime, REFERENCE_TIME StreamTime, HEVENT Event,
                                               DWORD_PTR *Cookie) = 0;
  // Releases Semaphore once at StartTime and every Period after it.
  virtual HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME StartTime, REFERENCE_TIME Period,
                                                   HSEMAPHORE Semaphore, DWORD_PTR *Cookie) = 0;
  // Cookie is the one either advise call gave. A periodic advise goes on until this call, so the
  // semaphore must outlive it.
  virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR Cookie) = 0;
};

// IPersist puts GetClassID ahead of Stop, which makes Stop the fifth slot, after QueryInterface,
// AddRef, Release and GetClassID.
struct IMediaFilter : IPersist {
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  // May return S_FALSE while the change is still going on; GetState then waits for it, up to its
  // timeout.
  virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
  // Start is the reference time of stream time 0: a sample stamped 20000000 is due at Start +
  // 20000000, 2 s after it.
  virtual HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME Start) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetState(DWORD MillisecondsTimeout, FILTER_STATE *State) = 0;
  // A null Clock is valid and means no timing: samples are rendered as they come.
  virtual HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock *Clock) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock **Clock) = 0;
};

struct IBaseFilter : IMediaFilter {
  virtual HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins **Enum) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindPin(LPCOLESTR Id, IPin **Pin) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO *Info) = 0;
  // Graph is null when the filter leaves. The filter keeps the pointer without a reference, since
  // the graph holds one on the filter and the two would keep each other alive.
  virtual HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph *Graph, LPCOLESTR Name) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPOLESTR *Info) = 0;
};

// Sample property flags (AM_SAMPLE2_PROPERTIES.dwSampleFlags).
#define AM_SAMPLE_SPLICEPOINT 0x01
#define AM_SAMPLE_PREROLL 0x02
#define AM_SAMPLE_DATADISCONTINUITY 0x04
#define AM_SAMPLE_TYPECHANGED 0x08
// tStart counts with this bit, tStop with AM_SAMPLE_STOPVALID as well: a sample with both times
// has 0x110, one with a start alone 0x10.
#define AM_SAMPLE_TIMEVALID 0x10
#define AM_SAMPLE_TIMEDISCONTINUITY 0x40
#define AM_SAMPLE_FLUSH_ON_PAUSE 0x80
#define AM_SAMPLE_STOPVALID 0x100
#define AM_SAMPLE_ENDOFSTREAM 0x200
#define AM_STREAM_MEDIA 0
#define AM_STREAM_CONTROL 1

// cbData gives the size, as GetProperties and SetProperties may be called for a leading part of
// the struct. pMediaType is null unless the type changed, and as read from GetProperties still
// belongs to the sample.
typedef struct tagAM_SAMPLE2_PROPERTIES {
  DWORD cbData;
  DWORD dwTypeSpecificFlags;
  DWORD dwSampleFlags;
  LONG lActual;
  REFERENCE_TIME tStart;
  REFERENCE_TIME tStop;
  DWORD dwStreamId;
  AM_MEDIA_TYPE *pMediaType;
  BYTE *pbBuffer;
  LONG cbBuffer;
} AM_SAMPLE2_PROPERTIES;

struct IMediaSample : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetPointer(BYTE **Buffer) = 0;
  virtual LONG STDMETHODCALLTYPE GetSize() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME *Start, REFERENCE_TIME *End) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME *Start, REFERENCE_TIME *End) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsSyncPoint() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL SyncPoint) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsPreroll() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPreroll(BOOL Preroll) = 0;
  virtual LONG STDMETHODCALLTYPE GetActualDataLength() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG Length) = 0;
  // S_FALSE with a null Type when the format is unchanged since the last sample; otherwise a copy
  // the caller frees.
  virtual HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE **Type) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE *Type) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsDiscontinuity() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL Discontinuity) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG *Start, LONGLONG *End) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG *Start, LONGLONG *End) = 0;
};

struct IMediaSample2 : IMediaSample {
  virtual HRESULT STDMETHODCALLTYPE GetProperties(DWORD Size, BYTE *Properties) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetProperties(DWORD Size, const BYTE *Properties) = 0;
};

// GetBuffer flags.
#define AM_GBF_PREVFRAMESKIPPED 1
#define AM_GBF_NOTASYNCPOINT 2
#define AM_GBF_NOWAIT 4

// Goes in the order SetProperties, Commit, GetBuffer: there are no buffers to hand out before
// Commit.
struct IMemAllocator : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES *Request, ALLOCATOR_PROPERTIES *Actual) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES *Properties) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
  // Also wakes a thread waiting in GetBuffer, which then fails; samples still held keep their
  // memory until they come back.
  virtual HRESULT STDMETHODCALLTYPE Decommit() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample **Sample, REFERENCE_TIME *Start, REFERENCE_TIME *End,
                                              DWORD Flags) = 0;
  // Called by a sample whose last reference went, not by the filters that use it.
  virtual HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample *Sample) = 0;
};

struct IMemInputPin : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator **Allocator) = 0;
  // The output pin chooses the allocator, the input pin's or another, and tells the choice here
  // before data flows. With ReadOnly set the receiver must not write into the samples.
  virtual HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator *Allocator, BOOL ReadOnly) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES *Properties) = 0;
  // S_FALSE asks the sender to stop, and is a success code: compare with S_OK before sending more.
  virtual HRESULT STDMETHODCALLTYPE Receive(IMediaSample *Sample) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample **Samples, LONG Count, LONG *Processed) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReceiveCanBlock() = 0;
};

struct IFilterGraph : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter *Filter, LPCOLESTR Name) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter *Filter) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters **Enum) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindFilterByName(LPCOLESTR Name, IBaseFilter **Filter) = 0;
  virtual HRESULT STDMETHODCALLTYPE ConnectDirect(IPin *Out, IPin *In, const AM_MEDIA_TYPE *Type) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reconnect(IPin *Pin) = 0;
  virtual HRESULT STDMETHODCALLTYPE Disconnect(IPin *Pin) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() = 0;
};

struct IGraphBuilder : IFilterGraph {
  virtual HRESULT STDMETHODCALLTYPE Connect(IPin *Out, IPin *In) = 0;
  virtual HRESULT STDMETHODCALLTYPE Render(IPin *Out) = 0;
  virtual HRESULT STDMETHODCALLTYPE RenderFile(LPCOLESTR File, LPCOLESTR PlayList) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCOLESTR File, LPCOLESTR Name, IBaseFilter **Filter) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR File) = 0;
  // Called from a second thread while Connect or Render searches; the search looks at
  // ShouldOperationContinue, where S_FALSE means stop.
  virtual HRESULT STDMETHODCALLTYPE Abort() = 0;
  virtual HRESULT STDMETHODCALLTYPE ShouldOperationContinue() = 0;
};

struct IFilterGraph2 : IGraphBuilder {
  virtual HRESULT STDMETHODCALLTYPE AddSourceFilterForMoniker(IMoniker *Moniker, IBindCtx *Context, LPCOLESTR Name,
                                                             IBaseFilter **Filter) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReconnectEx(IPin *Pin, const AM_MEDIA_TYPE *Type) = 0;
  virtual HRESULT STDMETHODCALLTYPE RenderEx(IPin *Out, DWORD Flags, DWORD *Context) = 0;
};

struct IMediaEventSink : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Notify(LONG EventCode, LONG_PTR Param1, LONG_PTR Param2) = 0;
};

struct IQualityControl : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Notify(IBaseFilter *Self, Quality Q) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSink(IQualityControl *Sink) = 0;
};

struct IQualProp : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_FramesDroppedInRenderer(int *Frames) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FramesDrawn(int *Frames) = 0;
  // 2997 stands for 29.97 frames per second.
  virtual HRESULT STDMETHODCALLTYPE get_AvgFrameRate(int *HundredthsPerSecond) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Jitter(int *Milliseconds) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AvgSyncOffset(int *Milliseconds) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DevSyncOffset(int *Milliseconds) = 0;
};

struct IAMovieSetup : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Register() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unregister() = 0;
};

#define AM_FILTER_MISC_FLAGS_IS_RENDERER 0x1
#define AM_FILTER_MISC_FLAGS_IS_SOURCE 0x2

struct IAMFilterMiscFlags : IUnknown {
  // Returns the flags themselves, not an HRESULT.
  virtual ULONG STDMETHODCALLTYPE GetMiscFlags() = 0;
};

struct IAsyncReader : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator *Preferred, ALLOCATOR_PROPERTIES *Properties,
                                                     IMemAllocator **Actual) = 0;
  // The byte range is carried in the sample's times, multiplied by 10000000: bytes 512 to 1024 are
  // 5120000000 to 10240000000.
  virtual HRESULT STDMETHODCALLTYPE Request(IMediaSample *Sample, DWORD_PTR User) = 0;
  // Requests may finish out of order; User, given to Request, tells which one this is.
  virtual HRESULT STDMETHODCALLTYPE WaitForNext(DWORD Timeout, IMediaSample **Sample, DWORD_PTR *User) = 0;
  virtual HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample *Sample) = 0;
  virtual HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG Position, LONG Length, BYTE *Buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE Length(LONGLONG *Total, LONGLONG *Available) = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginFlush() = 0;
  virtual HRESULT STDMETHODCALLTYPE EndFlush() = 0;
};

struct IFileSourceFilter : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Load(LPCOLESTR File, const AM_MEDIA_TYPE *Type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR *File, AM_MEDIA_TYPE *Type) = 0;
};

struct IFileSinkFilter : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR File, const AM_MEDIA_TYPE *Type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR *File, AM_MEDIA_TYPE *Type) = 0;
};

// Seeking.
#define AM_SEEKING_CanSeekAbsolute 0x1
#define AM_SEEKING_CanSeekForwards 0x2
#define AM_SEEKING_CanSeekBackwards 0x4
#define AM_SEEKING_CanGetCurrentPos 0x8
#define AM_SEEKING_CanGetStopPos 0x10
#define AM_SEEKING_CanGetDuration 0x20
#define AM_SEEKING_CanPlayBackwards 0x40
#define AM_SEEKING_CanDoSegments 0x80
#define AM_SEEKING_Source 0x100
// The four modes are numbers in the low two bits, not flags: 3 is incremental, not absolute plus
// relative. Mask before comparing: 5 & 3 = 1 is absolute, with AM_SEEKING_SeekToKeyFrame on top.
#define AM_SEEKING_NoPositioning 0
#define AM_SEEKING_AbsolutePositioning 1
#define AM_SEEKING_RelativePositioning 2
#define AM_SEEKING_IncrementalPositioning 3
#define AM_SEEKING_PositioningBitsMask 3
#define AM_SEEKING_SeekToKeyFrame 4
#define AM_SEEKING_ReturnTime 8
#define AM_SEEKING_Segment 0x10
#define AM_SEEKING_NoFlush 0x20

struct IMediaSeeking : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD *Capabilities) = 0;
  virtual HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD *Capabilities) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID *Format) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID *Format) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID *Format) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID *Format) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID *Format) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG *Duration) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG *Stop) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG *Current) = 0;
  virtual HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG *Target, const GUID *TargetFormat, LONGLONG Source,
                                                      const GUID *SourceFormat) = 0;
  // With AM_SEEKING_ReturnTime set, the positions are written as well as read.
  virtual HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG *Current, DWORD CurrentFlags, LONGLONG *Stop,
                                                 DWORD StopFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG *Current, LONGLONG *Stop) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG *Earliest, LONGLONG *Latest) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetRate(double Rate) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRate(double *Rate) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG *Preroll) = 0;
};

// Filter registration.
#define MERIT_PREFERRED 0x800000
#define MERIT_NORMAL 0x600000
#define MERIT_UNLIKELY 0x400000
// Automatic graph building passes over filters at this merit or below, which covers both
// compressor merits. The null renderer is registered with it, so an application has to add that
// filter itself.
#define MERIT_DO_NOT_USE 0x200000
#define MERIT_SW_COMPRESSOR 0x100000
#define MERIT_HW_COMPRESSOR 0x100050

// GUID_NULL in either place matches any type, as AnyType of the null renderer uses it.
typedef struct {
  const CLSID *clsMajorType;
  const CLSID *clsMinorType;
} REGPINTYPES;

typedef struct {
  // Not const, so a string literal does not fit; the null renderer passes a char array.
  LPOLESTR strName;
  BOOL bRendered;
  BOOL bOutput;
  BOOL bZero;
  BOOL bMany;
  const CLSID *clsConnectsToFilter;
  LPCOLESTR strConnectsToPin;
  UINT nMediaTypes;
  const REGPINTYPES *lpMediaType;
} REGFILTERPINS;

typedef struct {
  CLSID clsMedium;
  DWORD dw1;
  DWORD dw2;
} REGPINMEDIUM;

// Replace the four BOOLs of REGFILTERPINS: an output pin that may occur many times has 0x4 | 0x8 =
// 0xC.
#define REG_PINFLAG_B_ZERO 0x1
#define REG_PINFLAG_B_RENDERER 0x2
#define REG_PINFLAG_B_MANY 0x4
#define REG_PINFLAG_B_OUTPUT 0x8

typedef struct {
  DWORD dwFlags;
  UINT cInstances;
  UINT nMediaTypes;
  const REGPINTYPES *lpMediaType;
  UINT nMediums;
  const REGPINMEDIUM *lpMedium;
  const CLSID *clsPinCategory;
} REGFILTERPINS2;

typedef struct {
  // Must match the union member filled in: both lie at the same address, and the wrong number
  // would have one pin struct read as the other.
  DWORD dwVersion; // 1: rgPins, 2: rgPins2
  DWORD dwMerit;
  union {
    struct {
      ULONG cPins;
      const REGFILTERPINS *rgPins;
    };
    struct {
      ULONG cPins2;
      const REGFILTERPINS2 *rgPins2;
    };
  };
} REGFILTER2;

struct IFilterMapper2 : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateCategory(REFCLSID Category, DWORD Merit, LPCOLESTR Description) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnregisterFilter(const CLSID *Category, LPCOLESTR Instance, REFCLSID Filter) = 0;
  virtual HRESULT STDMETHODCALLTYPE RegisterFilter(REFCLSID Filter, LPCOLESTR Name, IMoniker **Moniker,
                                                   const CLSID *Category, LPCOLESTR Instance,
                                                   const REGFILTER2 *Registration) = 0;
  // The type counts are of pairs, major type and subtype: an InputTypeCount of 2 goes with 4 GUIDs
  // in InputTypes.
  virtual HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumMoniker **Enum, DWORD Flags, BOOL ExactMatch,
                                                        DWORD MinMerit, BOOL InputNeeded, DWORD InputTypeCount,
                                                        const GUID *InputTypes, const REGPINMEDIUM *InputMedium,
                                                        const CLSID *InputCategory, BOOL Render, BOOL OutputNeeded,
                                                        DWORD OutputTypeCount, const GUID *OutputTypes,
                                                        const REGPINMEDIUM *OutputMedium,
                                                        const CLSID *OutputCategory) = 0;
};

// Property pages.
typedef struct tagCAUUID {
  // One CoTaskMemFree of pElems frees the list, as the GUIDs lie in it side by side.
  ULONG cElems;
  GUID *pElems; // in task memory
} CAUUID;

typedef struct tagPROPPAGEINFO {
  ULONG cb;
  LPOLESTR pszTitle;
  SIZE size;
  LPOLESTR pszDocString;
  LPOLESTR pszHelpFile;
  DWORD dwHelpContext;
} PROPPAGEINFO;

#define PROPPAGESTATUS_DIRTY 0x1
#define PROPPAGESTATUS_VALIDATE 0x2
#define PROPPAGESTATUS_CLEAN 0x4

struct ISpecifyPropertyPages : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetPages(CAUUID *Pages) = 0;
};

struct IPropertyPageSite : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD Flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLocaleID(LCID *Locale) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown **Container) = 0;
  virtual HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG *Message) = 0;
};

struct IPropertyPage : IUnknown {
  // A page gets its site and objects before Activate. At the end null here and a Count of 0 in
  // SetObjects make it drop its references, without which page and frame could keep each other
  // alive.
  virtual HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite *Site) = 0;
  virtual HRESULT STDMETHODCALLTYPE Activate(HWND Parent, LPCRECT Rect, BOOL Modal) = 0;
  virtual HRESULT STDMETHODCALLTYPE Deactivate() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO *Info) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetObjects(ULONG Count, IUnknown **Objects) = 0;
  virtual HRESULT STDMETHODCALLTYPE Show(UINT Command) = 0;
  virtual HRESULT STDMETHODCALLTYPE Move(LPCRECT Rect) = 0;
  // S_OK is dirty, S_FALSE clean: both are success codes.
  virtual HRESULT STDMETHODCALLTYPE IsPageDirty() = 0;
  virtual HRESULT STDMETHODCALLTYPE Apply() = 0;
  virtual HRESULT STDMETHODCALLTYPE Help(LPCOLESTR HelpDir) = 0;
  virtual HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG *Message) = 0;
};
