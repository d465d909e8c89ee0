/*
 * Joins the COM object, its filter and the write thread. Samples come from the pin through
 * queueSample, wait in Queue and are passed by drainQueue to the writer, which holds the tape
 * state that OpenTape and CloseTape act on. The filter is made with this object's owner as its
 * outer unknown, so both show clients one COM identity. CloseTape needs the queue to be drained
 * while it waits, so the destructor closes the tape before it stops the thread.
 */
#include "filters/capsink/capsink_object.h"

#include "platform/com/objbase.h"

#include <cstdio>
#include <cstring>

namespace capsink {

// SetFileName's answer for a name longer than a path may be.
static constexpr HRESULT NameTooLong = 206;
static constexpr size_t MaxPathChars = 260;

CUnknown *CCapsink::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  auto *Made = new (std::nothrow) CCapsink(Outer, Result);
  if (!Made) {
    *Result = E_OUTOFMEMORY;
    return nullptr;
  }
  // The constructor can report a failure only through *Result. The destructor copes with a partly
  // built object, as it checks the thread, the events and the filter for null.
  if (FAILED(*Result)) {
    delete Made;
    return nullptr;
  }
  return Made;
}

CCapsink::CCapsink(LPUNKNOWN Outer, HRESULT *Result, CapsuleStore &Store, bool WriteThread)
    : CUnknown("CCapsink", Outer, Result), Writer(Store, Trace) {
  Trace.start();
  Filter = new (std::nothrow) CCapsinkFilter(this, GetOwner(), &FilterLock, Result);
  if (!Filter) {
    *Result = E_OUTOFMEMORY;
    return;
  }
  Filter->NonDelegatingAddRef();
  StopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // Auto-reset: several samples queued before the thread wakes may leave a single signal, which is
  // enough because drainQueue runs until the queue is empty.
  QueuedEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  if (!WriteThread)
    return;
  HRESULT Started = startThread();
  if (FAILED(Started))
    *Result = Started;
}

CCapsink::~CCapsink() {
  int Ignored = 0;
  CloseTape(&Ignored);
  stopThread();
  if (StopEvent)
    CloseHandle(StopEvent);
  if (QueuedEvent)
    CloseHandle(QueuedEvent);
  if (PositionPassThru)
    PositionPassThru->NonDelegatingRelease();
  Queue.releaseAll();
  if (Filter)
    Filter->NonDelegatingRelease();
}

HRESULT CCapsink::startThread() {
  ResetEvent(StopEvent);
  Thread = CreateThread(nullptr, 0, threadProc, this, 0, nullptr);
  if (Thread)
    return S_OK;
  DWORD Error = GetLastError();
  char Text[128];
  std::snprintf(Text, sizeof Text, "Error : CreateThread()\nDetail : %s(0x%x)", "the thread could not be created",
                unsigned(Error));
  Trace.line("CCapsink::StartThread() failed");
  MessageBox(nullptr, Text, "Capsink", MB_OK);
  return HRESULT_FROM_WIN32(Error);
}

void CCapsink::stopThread() {
  if (!Thread)
    return;
  SetEvent(StopEvent);
  // The thread uses the queue, the writer and both events, so none of them may go before it has
  // ended.
  WaitForSingleObject(Thread, INFINITE);
  CloseHandle(Thread);
  Thread = nullptr;
}

DWORD WINAPI CCapsink::threadProc(LPVOID Parameter) {
  auto *Self = static_cast<CCapsink *>(Parameter);
  // Every 40 ms at the latest, and at once when a sample comes.
  const HANDLE Events[2] = {Self->StopEvent, Self->QueuedEvent};
  // StopEvent comes first because the wait reports the lowest signalled index: a stop wins over
  // queued samples, and the destructor releases those unwritten.
  while (WaitForMultipleObjects(2, Events, FALSE, 40) != WAIT_OBJECT_0)
    Self->drainQueue();
  return 0;
}

void CCapsink::drainQueue() {
  while (IMediaSample *Sample = Queue.head()) {
    BYTE *Data = nullptr;
    bool BufferOk = SUCCEEDED(Sample->GetPointer(&Data)) && Data;
    LONG Length = BufferOk ? Sample->GetActualDataLength() : 0;
    Writer.takeSample(Data, Length > 0 ? size_t(Length) : 0, BufferOk);
    // Removed only after the writer is done with it. CloseTape waits for a count of 0, so removing
    // it earlier would let the header be rewritten while the last sample was still being written.
    Queue.removeHead();
  }
}

STDMETHODIMP CCapsink::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (!Object)
    return E_POINTER;
  if (Iid == IID_ICapsink)
    return GetInterface(static_cast<ICapsink *>(this), Object);
  if (Iid == IID_IFileSinkFilter)
    return GetInterface(static_cast<IFileSinkFilter *>(this), Object);
  if (Iid == IID_ISpecifyPropertyPages)
    return GetInterface(static_cast<ISpecifyPropertyPages *>(this), Object);
  if (Iid == IID_IMediaPosition || Iid == IID_IMediaSeeking) {
    CAutoLock Hold(&FilterLock);
    if (!PositionPassThru) {
      HRESULT Made = S_OK;
      PositionPassThru = new (std::nothrow) CPosPassThru("Capsink pass-through", GetOwner(), &Made, Filter->inputPin());
      if (!PositionPassThru)
        return E_OUTOFMEMORY;
      PositionPassThru->NonDelegatingAddRef();
    }
    // The non-delegating call is needed here: a plain QueryInterface would go to the owner and
    // could come straight back to this method.
    return PositionPassThru->NonDelegatingQueryInterface(Iid, Object);
  }
  // IUnknown must come from this object, not from the filter, or the aggregate would show two
  // identities.
  if (Iid == IID_IUnknown)
    return CUnknown::NonDelegatingQueryInterface(Iid, Object);
  return Filter->NonDelegatingQueryInterface(Iid, Object);
}

STDMETHODIMP CCapsink::put_TapeID(DWORD Window, DWORD TapeID, DWORD Message) {
  Trace.line("CCapsink::put_TapeID()");
  Writer.setTape(reinterpret_cast<HWND>(uintptr_t(Window)), TapeID, Message);
  return S_OK;
}

STDMETHODIMP CCapsink::OpenTape(int *Result) {
  DWORD Code = Writer.openTape();
  if (Result)
    *Result = int(Code);
  // The database code travels in *Result only; code 2012, for example, gives *Result 2012 and the
  // return value E_FAIL.
  return Code ? E_FAIL : S_OK;
}

STDMETHODIMP CCapsink::CloseTape(int *Result) {
  // Runs only when a tape is open outside live mode. Without the write thread, the queue must be
  // drained before CloseTape is called, or this wait does not end.
  DWORD Code = Writer.closeTape([this] {
    while (Queue.count() != 0)
      Sleep(40);
  });
  if (Result)
    *Result = int(Code);
  return Code ? E_FAIL : S_OK;
}

STDMETHODIMP CCapsink::get_LastError(DWORD *Error) {
  if (!Error)
    return E_POINTER;
  *Error = Writer.lastError();
  return S_OK;
}

HRESULT CCapsink::readReserved(ULONGLONG *Value) {
  if (!Value)
    return E_POINTER;
  *Value = 0;
  return S_OK;
}

STDMETHODIMP CCapsink::get_QueueCount(DWORD *Count) {
  if (!Count)
    return E_POINTER;
  *Count = Queue.count();
  return S_OK;
}

STDMETHODIMP CCapsink::SetFileName(LPCOLESTR File, const AM_MEDIA_TYPE *) {
  if (!File)
    return E_POINTER;
  // A name of 260 characters passes and one of 261 is refused; the name itself is not kept.
  if (std::strlen(File) > MaxPathChars)
    return NameTooLong;
  return S_OK;
}

STDMETHODIMP CCapsink::GetCurFile(LPOLESTR *File, AM_MEDIA_TYPE *Type) {
  if (!File)
    return E_POINTER;
  *File = nullptr;
  if (Type)
    std::memset(Type, 0, sizeof *Type);
  return S_OK;
}

STDMETHODIMP CCapsink::GetPages(CAUUID *Pages) {
  if (!Pages)
    return E_POINTER;
  // COM's rule for CAUUID: the caller frees this array with CoTaskMemFree.
  Pages->pElems = static_cast<GUID *>(CoTaskMemAlloc(sizeof(GUID)));
  if (!Pages->pElems) {
    Pages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  Pages->cElems = 1;
  Pages->pElems[0] = CLSID_CapsinkPropertyPage;
  return S_OK;
}

} // namespace capsink
