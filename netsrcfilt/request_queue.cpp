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
  completeLocked(R);
  m_pStream->Unlock();
}

void CAsyncRequestQueue::completeLocked(ReadRequest &R) {
  // A stream's own error is kept: it tells a failed source from a short
  // read, which the caller may take for the stream's end.
  const HRESULT Positioned = m_pStream->SetPointer(R.Start);
  if (Positioned != S_OK) {
    R.Length = 0;
    R.Result = FAILED(Positioned) ? Positioned : S_FALSE;
    return;
  }
  DWORD Got = 0;
  const HRESULT Read = m_pStream->Read(R.Buffer, DWORD(R.Length), R.Aligned, &Got);
  R.Result = FAILED(Read) ? Read : LONG(Got) == R.Length ? S_OK : S_FALSE;
  R.Length = LONG(Got);
}

void CAsyncRequestQueue::waitWhileHeld() {
  constexpr DWORD LookMs = 10;
  while (m_Held && m_Held()) {
    {
      std::lock_guard<std::mutex> Guard(m_Lock);
      if (m_bFlushing)
        return;
    }
    Sleep(LookMs);
  }
}

void CAsyncRequestQueue::serve() {
  const HANDLE Events[2] = {m_evStop, m_evWork};
  for (;;) {
    if (WaitForMultipleObjects(2, Events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
      return;
    std::unique_lock<std::mutex> Guard(m_Lock);
    // Only what was handed on, one request at a time: the others are read
    // by the callers waiting for them.
    while (m_Handed > 0 && !m_Work.empty() && m_InProgress == 0) {
      --m_Handed;
      ReadRequest R = m_Work.front();
      m_Work.pop_front();
      ++m_InProgress;
      Guard.unlock();
      waitWhileHeld();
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

void CAsyncRequestQueue::handOn() {
  // Nothing finished and nothing being read: the oldest request is the one
  // a waiting caller needs next.
  if (m_Done.empty() && m_InProgress == 0 && !m_Work.empty() && m_Handed == 0)
    m_Handed = 1;
  if (m_Handed > 0 && !m_Work.empty())
    m_evWork.Set();
}

bool CAsyncRequestQueue::serveHere(std::unique_lock<std::mutex> &Guard, ReadRequest *R) {
  // Only the oldest request, and only while nothing else is read, so that
  // requests are read in the order they were made.
  if (!m_AtOnce || !m_Done.empty() || m_bFlushing || m_InProgress != 0 || m_Work.empty())
    return false;
  *R = m_Work.front();
  m_Work.pop_front();
  ++m_InProgress;
  Guard.unlock();
  m_pStream->Lock();
  const bool AtOnce = m_AtOnce(R->Start, R->Length);
  if (AtOnce)
    completeLocked(*R);
  m_pStream->Unlock();
  Guard.lock();
  if (!AtOnce) {
    // Back where it was; a flush begun meanwhile hands it back unread
    // before the requests it flushed, which are all younger.
    if (m_bFlushing) {
      m_Done.push_front(*R);
      m_evDone.Set();
    } else {
      m_Work.push_front(*R);
    }
  }
  if (--m_InProgress == 0 && m_bWaitingForAllDone) {
    m_bWaitingForAllDone = false;
    m_evAllDone.Set();
  }
  // A caller that began to wait meanwhile found this read under way; a
  // request handed on before it is still the worker's to read.
  if (m_Waiting > 0)
    handOn();
  else if (m_Handed > 0 && !m_Work.empty())
    m_evWork.Set();
  return AtOnce;
}

HRESULT CAsyncRequestQueue::answer(const ReadRequest &R, LPVOID *Context, DWORD_PTR *User, LONG *Actual) {
  HRESULT Result = R.Result;
  // A stream's own error stays as it is; of the short or refused reads,
  // only one cut by the stream's end is whole.
  if (Result == S_FALSE) {
    LONGLONG Total = 0, Available = 0;
    Length(&Total, &Available);
    Result = R.Start + R.Length == Total ? S_OK : E_FAIL;
  }
  *Context = R.Context;
  *User = R.User;
  *Actual = R.Length;
  return Result;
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
  // Without the check every request goes to the worker at once. With it,
  // the caller of WaitForNext reads the request itself or hands it on: the
  // stream keeps receiving meanwhile, and waking the worker for a request it
  // then finds read would only cost two switches.
  if (!m_AtOnce) {
    ++m_Handed;
    m_evWork.Set();
  }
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
  std::unique_lock<std::mutex> Guard(m_Lock);
  ReadRequest Here;
  if (serveHere(Guard, &Here)) {
    Guard.unlock();
    return answer(Here, Context, User, Actual);
  }
  ++m_Waiting;
  handOn();
  Guard.unlock();
  HRESULT Result = VFW_E_TIMEOUT;
  bool Answered = false;
  ReadRequest R;
  while (m_evDone.Wait(Timeout)) {
    Guard.lock();
    const bool FlushedOut = m_bFlushing && m_InProgress == 0;
    if (m_Done.empty()) {
      if (FlushedOut) {
        Result = VFW_E_WRONG_STATE;
        Guard.unlock();
        break;
      }
      m_evDone.Reset();
      handOn();
      Guard.unlock();
      continue;
    }
    R = m_Done.front();
    m_Done.pop_front();
    if (m_Done.empty() && !FlushedOut)
      m_evDone.Reset();
    Answered = true;
    Guard.unlock();
    break;
  }
  Guard.lock();
  --m_Waiting;
  Guard.unlock();
  return Answered ? answer(R, Context, User, Actual) : Result;
}

HRESULT CAsyncRequestQueue::SyncReadAligned(LONGLONG Position, LONG Length, BYTE *Buffer, LONG *Actual) {
  if (!Buffer || Position < 0 || Length < 0)
    return E_INVALIDARG;
  if (!isAligned(Position) || !isAligned(Length) || !isAligned(LONGLONG(uintptr_t(Buffer))))
    return VFW_E_BADALIGN;
  *Actual = 0;
  if (pastEnd(Position))
    return E_FAIL;
  ReadRequest R{Position, Length, TRUE, Buffer};
  complete(R);
  *Actual = R.Length;
  return R.Result;
}

bool CAsyncRequestQueue::pastEnd(LONGLONG Position) {
  LONGLONG Total = 0, Available = 0;
  Length(&Total, &Available);
  return Position > Total;
}

HRESULT CAsyncRequestQueue::SyncRead(LONGLONG Position, LONG Length, BYTE *Buffer) {
  if (!Buffer || Position < 0 || Length < 0)
    return E_INVALIDARG;
  if (isAligned(Position) && isAligned(Length) && isAligned(LONGLONG(uintptr_t(Buffer)))) {
    LONG Actual = 0;
    return SyncReadAligned(Position, Length, Buffer, &Actual);
  }
  if (pastEnd(Position))
    return E_FAIL;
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
  m_Handed = 0;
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
