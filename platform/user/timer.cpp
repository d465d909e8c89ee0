// Timers: WM_TIMER for a window or for the thread, made when the thread
// looks into its queue and a timer is due (see queue.h).
#include "platform/user/user.h"

#include "platform/user/internal/queue.h"
#include "platform/user/internal/state.h"

#include <atomic>

using namespace tavisk::user;

// Ids of thread timers, unique in the process, far from the small ids that
// programs choose for their window timers.
static std::atomic<UINT_PTR> NextThreadTimerId{0x7FFF0000};

// The queue a timer of Window belongs to: the window's thread, or the
// caller's for a thread timer. Null with the last error set.
static std::shared_ptr<ThreadQueue> timerQueue(HWND Window) {
  if (!Window)
    return currentQueueShared();
  std::shared_ptr<tavisk::user::Window> W = localWindow(Window);
  if (!W) {
    SetLastError(IsWindow(Window) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::shared_ptr<ThreadQueue> Q = W->Queue.lock();
  if (!Q)
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return Q;
}

extern "C" {

UINT_PTR SetTimer(HWND Window, UINT_PTR Id, UINT ElapseMs, TIMERPROC Proc) {
  std::shared_ptr<ThreadQueue> Q = timerQueue(Window);
  if (!Q)
    return 0;
  if (ElapseMs < USER_TIMER_MINIMUM)
    ElapseMs = USER_TIMER_MINIMUM;
  if (ElapseMs > USER_TIMER_MAXIMUM)
    ElapseMs = USER_TIMER_MAXIMUM;
  UINT_PTR Result;
  {
    std::lock_guard<std::mutex> Guard(Q->Lock);
    Timer *Existing = nullptr;
    for (Timer &T : Q->Timers)
      if (T.Window == Window && T.Id == Id && (Window || Id))
        Existing = &T;
    if (!Existing) {
      // A thread timer gets a new id unless it replaces one of the thread's.
      if (!Window)
        Id = NextThreadTimerId.fetch_add(1);
      Q->Timers.push_back(Timer{Window, Id, 0, nullptr, 0});
      Existing = &Q->Timers.back();
    }
    Existing->ElapseMs = ElapseMs;
    Existing->Proc = Proc;
    Existing->DueMs = tickMs() + ElapseMs;
    Result = Window ? (Id ? Id : 1) : Existing->Id;
  }
  // A thread asleep in GetMessage recomputes how long it may sleep.
  Q->wake();
  return Result;
}

BOOL KillTimer(HWND Window, UINT_PTR Id) {
  std::shared_ptr<ThreadQueue> Q = timerQueue(Window);
  if (!Q)
    return FALSE;
  std::lock_guard<std::mutex> Guard(Q->Lock);
  size_t Removed = std::erase_if(
      Q->Timers, [&](const Timer &T) { return T.Window == Window && T.Id == Id; });
  if (!Removed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

} // extern "C"
