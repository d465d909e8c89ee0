// The asynchronous reader: a source filter whose one output pin offers
// IAsyncReader, so the filter downstream pulls the bytes it wants.
//   CAsyncStream    the bytes (a file, memory): positioned reads and a size.
//   CAsyncIo        the request queue: its thread serves it, or the caller
//                   that waits, when the stream's reads never wait.
//   CAsyncOutputPin the pin: IPin and IAsyncReader.
//   CAsyncReader    the filter.
// Requests name byte ranges through the sample's times (byte offset times
// UNITS). A request's position, length and buffer must all be multiples of
// the alignment the allocator was agreed with (else VFW_E_BADALIGN); only a
// read that ends at the end of the stream may be shorter. While flushing,
// new requests fail with VFW_E_WRONG_STATE and waiting requests come back
// from WaitForNext with the same code, so the puller can release them.
#pragma once

#include "platform/dshow/base/pin.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class CAsyncStream {
public:
  virtual ~CAsyncStream() = default;
  // Reads Length bytes at Position into Buffer; S_FALSE when fewer were
  // there (Read tells how many).
  virtual HRESULT SetPointer(LONGLONG Position) = 0;
  virtual HRESULT Read(BYTE *Buffer, DWORD Length, BOOL Aligned, LPDWORD Read) = 0;
  virtual LONGLONG Size(LONGLONG *Available = nullptr) = 0;
  virtual DWORD Alignment() = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // The queue calls this with On at the start of a flush and with Off at its
  // end: a stream whose reads can wait (for data still being written) stops
  // waiting while it is on, so a flush never waits for data.
  virtual void Cancel(bool On) {}
  // True while every read ends in bounded time on its own (a file, memory):
  // the queue may then serve a request on the thread that waits for it,
  // which saves two thread switches per request. A stream whose reads can
  // wait for data keeps them on the queue's thread, so a timed wait for the
  // result stays timed.
  // Called often, with the queue's lock held: it must be cheap and take no
  // lock of its own.
  virtual bool ReadsNeverWait() { return false; }
};

class CAsyncIo {
public:
  explicit CAsyncIo(CAsyncStream *Stream);
  ~CAsyncIo();
  CAsyncIo(const CAsyncIo &) = delete;
  CAsyncIo &operator=(const CAsyncIo &) = delete;

  HRESULT Request(LONGLONG Position, LONG Length, BOOL Aligned, BYTE *Buffer, LPVOID Context, DWORD_PTR User);
  // The next finished request, its context and user value and how many
  // bytes it read; VFW_E_TIMEOUT when none finished in Timeout.
  HRESULT WaitForNext(DWORD Timeout, LPVOID *Context, DWORD_PTR *User, LONG *Actual);
  HRESULT SyncReadAligned(LONGLONG Position, LONG Length, BYTE *Buffer, LONG *Actual);
  HRESULT SyncRead(LONGLONG Position, LONG Length, BYTE *Buffer);
  HRESULT Length(LONGLONG *Total, LONGLONG *Available);
  HRESULT Alignment(LONG *Align);
  HRESULT BeginFlush();
  HRESULT EndFlush();
  BOOL IsAligned(LONG Value) const { return (Value & (m_lAlign - 1)) == 0; }
  BOOL IsAligned(LONGLONG Value) const { return (Value & (m_lAlign - 1)) == 0; }
  void SetAlignment(LONG Align) { m_lAlign = Align > 0 ? Align : 1; }

private:
  struct Work {
    LONGLONG Position;
    LONG Length;
    BOOL Aligned;
    BYTE *Buffer;
    LPVOID Context;
    DWORD_PTR User;
    HRESULT Result = S_OK;
    LONG Actual = 0;
  };
  HRESULT readNow(Work &W);
  void serve();
  // Takes the next waiting request and reads it on this thread; the lock is
  // held on entry and on return.
  Work serveHere(std::unique_lock<std::mutex> &Guard);

  CAsyncStream *m_pStream;
  LONG m_lAlign = 1;
  std::mutex Lock;
  std::condition_variable Changed;   // a request finished or a flush began
  std::condition_variable WorkAdded; // the queue's thread has work
  std::deque<Work> Waiting;
  std::deque<Work> Done;
  int InFlight = 0; // taken from Waiting, not yet in Done (by any thread)
  bool Flushing = false;
  bool Ending = false;
  std::thread Worker;
};

class CAsyncReader;

class CAsyncOutputPin : public CBasePin, public IAsyncReader {
public:
  CAsyncOutputPin(HRESULT *Result, CAsyncReader *Reader, CAsyncIo *Io, CCritSec *Lock);
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override { return NonDelegatingQueryInterface(Iid, Object); }
  STDMETHODIMP_(ULONG) AddRef() override { return NonDelegatingAddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return NonDelegatingRelease(); }
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  // The puller is the one that connects: it must offer IAsyncReader's
  // counterpart, an input pin that pulls.
  STDMETHODIMP Connect(IPin *Receive, const AM_MEDIA_TYPE *Type) override;
  HRESULT CheckMediaType(const CMediaType *Type) override;
  HRESULT GetMediaType(int Position, CMediaType *Type) override;
  HRESULT CheckConnect(IPin *Pin) override;
  HRESULT CompleteConnect(IPin *Receive) override;
  HRESULT BreakConnect() override;
  STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

  STDMETHODIMP RequestAllocator(IMemAllocator *Preferred, ALLOCATOR_PROPERTIES *Properties,
                                IMemAllocator **Actual) override;
  STDMETHODIMP Request(IMediaSample *Sample, DWORD_PTR User) override;
  STDMETHODIMP WaitForNext(DWORD Timeout, IMediaSample **Sample, DWORD_PTR *User) override;
  STDMETHODIMP SyncReadAligned(IMediaSample *Sample) override;
  STDMETHODIMP SyncRead(LONGLONG Position, LONG Length, BYTE *Buffer) override;
  STDMETHODIMP Length(LONGLONG *Total, LONGLONG *Available) override;

private:
  HRESULT rangeOf(IMediaSample *Sample, LONGLONG *Position, LONG *Length);
  CAsyncReader *m_pReader;
  CAsyncIo *m_pIo;
  bool m_bQueriedForAsyncReader = false;
};

class CAsyncReader : public CBaseFilter {
public:
  CAsyncReader(LPCSTR Name, LPUNKNOWN Outer, CAsyncStream *Stream, HRESULT *Result, REFCLSID Clsid = CLSID_AsyncReader);
  ~CAsyncReader() override;
  int GetPinCount() override;
  CBasePin *GetPin(int Index) override;
  const CMediaType *LoadType() const { return &m_mt; }
  // The pin's types: by default the one type Load set, taken by whoever
  // asks for its major type with that subtype (any, when it has none).
  virtual HRESULT GetPinMediaType(int Position, CMediaType *Type);
  virtual HRESULT CheckPinMediaType(const CMediaType *Type);

protected:
  CCritSec m_csFilter;
  CAsyncIo m_Io;
  CAsyncOutputPin m_OutputPin;
  CMediaType m_mt;
  bool m_bLoaded = false; // with nothing loaded the filter has no pin
};
