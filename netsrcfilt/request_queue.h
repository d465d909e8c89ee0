// CAsyncRequestQueue: the output pin's asynchronous reads, carried out one
// at a time by a worker thread against the stream (the source switch).
// Requests finished or flushed wait in a done list for WaitForNext; a flush
// hands back every queued request unread with VFW_E_TIMEOUT, so the puller
// can release its samples, after the request being read has finished.
#pragma once

#include "platform/dshow/base/base.h"

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CAsyncRequestQueue {
public:
  explicit CAsyncRequestQueue(CAsyncStream *Stream);
  // Called as a flush begins, before it waits for the request being read:
  // a stream whose read may wait for data ends that wait.
  void SetFlushNotice(std::function<void()> Notice) { m_FlushNotice = std::move(Notice); }
  ~CAsyncRequestQueue();
  CAsyncRequestQueue(const CAsyncRequestQueue &) = delete;
  CAsyncRequestQueue &operator=(const CAsyncRequestQueue &) = delete;

  HRESULT Request(LONGLONG Position, LONG Length, BOOL Aligned, BYTE *Buffer, LPVOID Context, DWORD_PTR User);
  // The next finished request's context, user value and byte count. A read
  // cut short counts as done only when it ends at the stream's end.
  HRESULT WaitForNext(DWORD Timeout, LPVOID *Context, DWORD_PTR *User, LONG *Actual);
  HRESULT SyncReadAligned(LONGLONG Position, LONG Length, BYTE *Buffer, LONG *Actual);
  HRESULT SyncRead(LONGLONG Position, LONG Length, BYTE *Buffer);
  HRESULT Length(LONGLONG *Total, LONGLONG *Available);
  LONG Alignment() { return LONG(m_pStream->Alignment()); }
  HRESULT BeginFlush();
  HRESULT EndFlush();

private:
  struct ReadRequest {
    LONGLONG Start = 0;
    LONG Length = 0;
    BOOL Aligned = FALSE;
    BYTE *Buffer = nullptr;
    LPVOID Context = nullptr;
    DWORD_PTR User = 0;
    HRESULT Result = VFW_E_TIMEOUT;
  };
  bool isAligned(LONGLONG Value) const { return Value % m_pStream->Alignment() == 0; }
  // Positions and reads under the stream's lock.
  void complete(ReadRequest &R);
  void serve();

  CAsyncStream *m_pStream;
  std::function<void()> m_FlushNotice;
  std::mutex m_Lock;
  std::deque<ReadRequest> m_Work;
  std::deque<ReadRequest> m_Done;
  CAMEvent m_evWork{TRUE};
  CAMEvent m_evDone{TRUE};
  CAMEvent m_evAllDone{FALSE};
  CAMEvent m_evStop{TRUE};
  bool m_bFlushing = false;
  bool m_bWaitingForAllDone = false;
  int m_InProgress = 0;
  std::thread m_Worker;
};
