// CAsyncRequestQueue: the output pin's asynchronous reads, carried out one
// at a time, in the order they were made, against the stream (the source
// switch), by a worker thread. With an at-once check installed, a request
// the stream answers at once is read by the caller of WaitForNext itself,
// and the worker reads the others while a caller waits for them (so a timed
// wait stays timed). Requests finished or
// flushed wait in a done list for WaitForNext; a flush hands back every
// queued request unread with VFW_E_TIMEOUT, so the puller can release its
// samples, after the request being read has finished.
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
  // Asked, under the stream's lock, whether a read of Length bytes at
  // Position would be answered without waiting. Without it every request
  // goes to the worker as soon as it is made.
  void SetAtOnceCheck(std::function<bool(LONGLONG Position, LONG Length)> Check) {
    m_AtOnce = std::move(Check);
  }
  // Asked by the worker before each request, without the stream's lock:
  // while it answers true (a hold on a paused stream) the request waits
  // rather than being refused, until it ends or a flush begins.
  void SetHeldCheck(std::function<bool()> Check) { m_Held = std::move(Check); }
  ~CAsyncRequestQueue();
  CAsyncRequestQueue(const CAsyncRequestQueue &) = delete;
  CAsyncRequestQueue &operator=(const CAsyncRequestQueue &) = delete;

  HRESULT Request(LONGLONG Position, LONG Length, BOOL Aligned, BYTE *Buffer, LPVOID Context, DWORD_PTR User);
  // The next finished request's context, user value and byte count. A read
  // cut short counts as done only when it ends at the stream's end.
  HRESULT WaitForNext(DWORD Timeout, LPVOID *Context, DWORD_PTR *User, LONG *Actual);
  // A read that starts past the stream's end fails and leaves Buffer as it
  // was; a short one is S_FALSE, a failed source's read its error.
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
  void completeLocked(ReadRequest &R);
  // Under m_Lock: the oldest request read here when the stream answers it at
  // once; false (the request queued again) otherwise.
  bool serveHere(std::unique_lock<std::mutex> &Guard, ReadRequest *R);
  // Under m_Lock: gives the oldest queued request to the worker when nothing
  // else will finish for a caller about to wait.
  void handOn();
  // True when Position lies beyond the stream's stated length: a source
  // may accept such a position without moving, so it is never read.
  bool pastEnd(LONGLONG Position);
  // The caller's view of a finished request.
  HRESULT answer(const ReadRequest &R, LPVOID *Context, DWORD_PTR *User, LONG *Actual);
  void serve();
  // The worker's wait while the stream is held.
  void waitWhileHeld();

  CAsyncStream *m_pStream;
  std::function<void()> m_FlushNotice;
  std::function<bool(LONGLONG, LONG)> m_AtOnce;
  std::function<bool()> m_Held;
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
  // Callers blocked in WaitForNext, and the queued requests the worker is to
  // read for them.
  int m_Waiting = 0;
  size_t m_Handed = 0;
  std::thread m_Worker;
};
