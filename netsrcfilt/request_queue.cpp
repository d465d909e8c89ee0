#include "netsrcfilt/request_queue.h"

CAsyncRequestQueue::CAsyncRequestQueue(CAsyncStream *Stream) : m_pStream(Stream) {}

CAsyncRequestQueue::~CAsyncRequestQueue() {
  BeginFlush();
  m_evStop.Set();
  if (m_Worker.joinable())
    m_Worker.join();
}

void CAsyncRequestQueue::complete(ReadRequest &R) {
  m_pStream->Lock();
  if (m_pStream->SetPointer(R.Start) != S_OK) {
    R.Length = 0;
    R.Result = S_FALSE;
  } else {
    DWORD Got = 0;
    m_pStream->Read(R.Buffer, DWORD(R.Length), R.Aligned, &Got);
    R.Result = LONG(Got) == R.Length ? S_OK : S_FALSE;
    R.Length = LONG(Got);
  }
  m_pStream->Unlock();
}

void CAsyncRequestQueue::serve() {
  const HANDLE Events[2] = {m_evStop, m_evWork};
  for (;;) {
    if (WaitForMultipleObjects(2, Events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
      return;
    std::unique_lock<std::mutex> Guard(m_Lock);
    while (!m_Work.empty()) {
      ReadRequest R = m_Work.front();
      m_Work.pop_front();
      if (m_Work.empty())
        m_evWork.Reset();
      ++m_InProgress;
      Guard.unlock();
      complete(R);
      Guard.lock();
      m_Done.push_back(R);
      m_evDone.Set();
      if (--m_InProgress == 0 && m_bWaitingForAllDone) {
        m_bWaitingForAllDone = false;
        m_evAllDone.Set();
      }
    }
    m_evWork.Reset();
  }
}

HRESULT CAsyncRequestQueue::Request(LONGLONG Position, LONG Length, BOOL Aligned, BYTE *Buffer, LPVOID Context,
                                    DWORD_PTR User) {
  if (!Buffer || Position < 0 || Length < 0)
    return E_INVALIDARG;
  if (Aligned && (!isAligned(Position) || !isAligned(Length) || !isAligned(LONGLONG(uintptr_t(Buffer)))))
    return VFW_E_BADALIGN;
  std::lock_guard<std::mutex> Guard(m_Lock);
  if (m_bFlushing)
    return VFW_E_WRONG_STATE;
  try {
    m_Work.push_back({Position, Length, Aligned, Buffer, Context, User});
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  m_evWork.Set();
  if (!m_Worker.joinable()) {
    try {
      m_Worker = std::thread([this] { serve(); });
    } catch (const std::system_error &Error) {
      m_Work.pop_back();
      return HRESULT_FROM_WIN32(DWORD(Error.code().value()));
    }
  }
  return S_OK;
}

HRESULT CAsyncRequestQueue::WaitForNext(DWORD Timeout, LPVOID *Context, DWORD_PTR *User, LONG *Actual) {
  *Context = nullptr;
  *User = 0;
  *Actual = 0;
  for (;;) {
    if (!m_evDone.Wait(Timeout))
      return VFW_E_TIMEOUT;
    std::unique_lock<std::mutex> Guard(m_Lock);
    const bool FlushedOut = m_bFlushing && m_InProgress == 0;
    if (m_Done.empty()) {
      if (FlushedOut)
        return VFW_E_WRONG_STATE;
      m_evDone.Reset();
      continue;
    }
    ReadRequest R = m_Done.front();
    m_Done.pop_front();
    if (m_Done.empty() && !FlushedOut)
      m_evDone.Reset();
    Guard.unlock();
    HRESULT Result = R.Result;
    if (Result == S_FALSE) {
      // Only a read cut by the stream's end is whole.
      LONGLONG Total = 0, Available = 0;
      Length(&Total, &Available);
      Result = R.Start + R.Length == Total ? S_OK : E_FAIL;
    }
    *Context = R.Context;
    *User = R.User;
    *Actual = R.Length;
    return Result;
  }
}

HRESULT CAsyncRequestQueue::SyncReadAligned(LONGLONG Position, LONG Length, BYTE *Buffer, LONG *Actual) {
  if (!Buffer || Position < 0 || Length < 0)
    return E_INVALIDARG;
  if (!isAligned(Position) || !isAligned(Length) || !isAligned(LONGLONG(uintptr_t(Buffer))))
    return VFW_E_BADALIGN;
  ReadRequest R{Position, Length, TRUE, Buffer};
  complete(R);
  *Actual = R.Length;
  return R.Result;
}

HRESULT CAsyncRequestQueue::SyncRead(LONGLONG Position, LONG Length, BYTE *Buffer) {
  if (!Buffer || Position < 0 || Length < 0)
    return E_INVALIDARG;
  if (isAligned(Position) && isAligned(Length) && isAligned(LONGLONG(uintptr_t(Buffer)))) {
    LONG Actual = 0;
    return SyncReadAligned(Position, Length, Buffer, &Actual);
  }
  ReadRequest R{Position, Length, FALSE, Buffer};
  complete(R);
  return R.Result;
}

HRESULT CAsyncRequestQueue::Length(LONGLONG *Total, LONGLONG *Available) {
  *Total = m_pStream->Size(Available);
  return S_OK;
}

HRESULT CAsyncRequestQueue::BeginFlush() {
  if (m_FlushNotice)
    m_FlushNotice();
  std::unique_lock<std::mutex> Guard(m_Lock);
  m_bFlushing = true;
  while (!m_Work.empty()) {
    m_Done.push_back(m_Work.front());
    m_Work.pop_front();
  }
  m_evWork.Reset();
  if (m_InProgress > 0) {
    m_bWaitingForAllDone = true;
    Guard.unlock();
    m_evAllDone.Wait();
    Guard.lock();
  }
  m_evDone.Set();
  return S_OK;
}

HRESULT CAsyncRequestQueue::EndFlush() {
  std::lock_guard<std::mutex> Guard(m_Lock);
  m_bFlushing = false;
  if (m_Done.empty())
    m_evDone.Reset();
  else
    m_evDone.Set();
  return S_OK;
}
