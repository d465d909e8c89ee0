// CCapsink: the "Capsule Writer" COM object. It aggregates the filter,
// answers ICapsink and the file sink and property page interfaces, and owns
// the write queue, the write thread and the writer's state.
#pragma once

#include "filters/capsink/capsink.h"
#include "filters/capsink/capsink_filter.h"
#include "filters/capsink/capsule_writer.h"
#include "filters/capsink/write_queue.h"

namespace capsink {

class CCapsink : public CUnknown, public ICapsink, public IFileSinkFilter, public ISpecifyPropertyPages {
public:
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  // Store: where the capsule goes; the database unless a test says otherwise.
  // Without the write thread, whoever made the object takes the queue
  // through drainQueue (tests that drive every step themselves).
  CCapsink(LPUNKNOWN Outer, HRESULT *Result, CapsuleStore &Store = databaseStore(), bool WriteThread = true);
  ~CCapsink() override;
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  // ICapsink
  STDMETHODIMP put_TapeID(DWORD Window, DWORD TapeID, DWORD Message) override;
  STDMETHODIMP OpenTape(int *Result) override;
  STDMETHODIMP CloseTape(int *Result) override;
  STDMETHODIMP get_LastError(DWORD *Error) override;
  STDMETHODIMP get_Reserved1(ULONGLONG *Value) override { return readReserved(Value); }
  STDMETHODIMP get_Reserved2(ULONGLONG *Value) override { return readReserved(Value); }
  STDMETHODIMP get_Reserved3(ULONGLONG *Value) override { return readReserved(Value); }
  STDMETHODIMP get_Reserved4(ULONGLONG *Value) override { return readReserved(Value); }
  STDMETHODIMP get_Reserved5(ULONGLONG *Value) override { return readReserved(Value); }
  STDMETHODIMP get_QueueCount(DWORD *Count) override;

  // IFileSinkFilter: the writer writes tapes, not files; only the checks.
  STDMETHODIMP SetFileName(LPCOLESTR File, const AM_MEDIA_TYPE *Type) override;
  STDMETHODIMP GetCurFile(LPOLESTR *File, AM_MEDIA_TYPE *Type) override;
  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID *Pages) override;

  // For the filter and the pin.
  void queueSample(IMediaSample *Sample) {
    Queue.append(Sample);
    SetEvent(QueuedEvent);
  }
  void releaseQueue() { Queue.releaseAll(); }
  bool stopFlag() const { return Writer.stopped(); }
  CapsinkTrace &trace() { return Trace; }
  CapsuleWriter &writer() { return Writer; }
  // Takes every queued sample through the writer now (the write thread's
  // round; tests call it to work without the thread's 40 ms polls).
  void drainQueue();

private:
  static DWORD WINAPI threadProc(LPVOID Self);
  HRESULT startThread();
  void stopThread();
  HRESULT readReserved(ULONGLONG *Value);

  CapsinkTrace Trace;
  CapsuleWriter Writer;
  CapsinkWriteQueue Queue;
  CCritSec FilterLock;
  CCapsinkFilter *Filter = nullptr;
  CPosPassThru *PositionPassThru = nullptr; // made when first asked for
  HANDLE Thread = nullptr;
  HANDLE StopEvent = nullptr;
  // Set for each queued sample, so the thread need not sleep out its poll
  // while samples wait.
  HANDLE QueuedEvent = nullptr;
};

} // namespace capsink
