// What this process keeps of its windows, classes and message queues.
//
// Every field of this process's own windows lives here, and questions about
// them are answered from here; the window directory (directory.h) gets a copy
// of the fields other processes may ask about, written through on every
// change before the changing call returns. Here alone live what only the
// owning process can use: window procedures, per-window data, the queues.
//
// Lock order: the process lock may be taken while holding a queue's lock
// (message filters look at the window tree), never the other way round; no
// lock is held while a window procedure runs.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/kernel/types.h"
#include "platform/user/internal/directory.h"
#include "platform/user/internal/owner.h"
#include "platform/user/internal/wire.h"
#include "platform/user/user_types.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavisk::user {

class ThreadQueue;
class PeerConnection;

struct WindowClass {
  std::string Name;
  ATOM Atom = 0;
  UINT Style = 0;
  WNDPROC Proc = nullptr;
  int ClsExtra = 0;
  int WndExtra = 0;
  HINSTANCE Instance = nullptr;
  HICON Icon = nullptr;
  HICON IconSmall = nullptr;
  HCURSOR Cursor = nullptr;
  HBRUSH Background = nullptr;
  LPCSTR MenuName = nullptr;
  int Windows = 0; // live windows of the class (UnregisterClass refuses while any)
};

struct CaselessLess {
  bool operator()(const std::string &A, const std::string &B) const;
};

struct Window {
  HWND Handle = nullptr;
  // Stacking number among siblings, as the directory holds it: newer
  // windows stack on top. Guarded by the process lock.
  int64_t Seq = 0;
  int32_t Tid = 0;
  std::shared_ptr<WindowClass> Class;
  std::atomic<WNDPROC> Proc{nullptr};
  std::weak_ptr<ThreadQueue> Queue;
  HWND Parent = nullptr; // child: parent; top-level: owner
  bool Child = false;
  bool MessageOnly = false;
  // Guarded by the process lock (and changed under the write-through lock,
  // so the directory's copy follows the same order):
  std::string Title;
  uint32_t Style = 0;
  uint32_t ExStyle = 0;
  int32_t Id = 0;
  std::map<std::string, int64_t, CaselessLess> Props;
  LONG_PTR UserData = 0;
  HINSTANCE Instance = nullptr;
  std::vector<unsigned char> Extra; // cbWndExtra bytes
  bool Destroying = false;
  // Geometry, guarded by the process lock and written through like the
  // style: the window's rectangle in its parent's client coordinates (a
  // top-level window's: the screen's) and its client rectangle relative to
  // the window's top-left corner.
  RECT Rect{};
  RECT Client{};
  // Placement: the restored rectangle while minimised or maximised, where
  // a minimised and a maximised window go (-1, -1: the platform's choice),
  // and whether a restore from minimised maximises again.
  RECT Normal{};
  POINT MinPosition{-1, -1};
  POINT MaxPosition{-1, -1};
  bool RestoreMaximized = false;
  HMENU Menu = nullptr; // a top-level window's menu bar, which takes a line
  // WM_SETICON's icons, guarded by the process lock; the window does not
  // own them.
  HICON IconBig = nullptr;
  HICON IconSmall = nullptr;
  // Painting, guarded by the process lock (paint.h): the part of the client
  // area to paint (client coordinates; null when none), whether it is to be
  // erased first, whether the frame is to be drawn again, WM_SETREDRAW.
  HRGN Update = nullptr;
  bool EraseUpdate = false;
  bool FrameUpdate = false;
  bool Redraw = true;
  HRGN Shape = nullptr; // SetWindowRgn, window coordinates
  COLORREF LayeredKey = 0;
  BYTE LayeredAlpha = 255;
  DWORD LayeredFlags = 0;
  // A top-level window's backing surface, and the DCs handed out on it.
  HBITMAP Surface = nullptr;
  std::vector<HDC> OpenDcs;
};

// The answer channel of a message sent from a thread of this process.
struct LocalReply {
  std::atomic<bool> Done{false};
  LRESULT Result = 0;
  std::weak_ptr<ThreadQueue> Sender;
};

// A message sent to a thread, waiting to be handled by it.
struct SentMessage {
  HWND Window = nullptr;
  UINT Message = 0;
  WPARAM W = 0;
  LPARAM L = 0;
  wire::PayloadKind Payload = wire::PayloadKind::None;
  std::vector<char> Data; // the marshalled lParam data of another process
  bool Notify = false;    // SendNotifyMessage: nobody waits for the result
  bool FromOtherProcess = false;
  // Exactly one of these answers a non-notify message.
  std::shared_ptr<LocalReply> Local;
  std::shared_ptr<PeerConnection> Remote;
  uint32_t RemoteId = 0;
  bool Replied = false;
};

struct Timer {
  HWND Window = nullptr;
  UINT_PTR Id = 0;
  UINT ElapseMs = 0;
  TIMERPROC Proc = nullptr;
  uint64_t DueMs = 0;
};

// One thread's message queue.
class ThreadQueue {
public:
  explicit ThreadQueue(int32_t Tid);
  ~ThreadQueue();
  ThreadQueue(const ThreadQueue &) = delete;
  ThreadQueue &operator=(const ThreadQueue &) = delete;

  int32_t tid() const { return Tid; }
  // The queue's count of posted messages in shared memory
  // (queue_counts.h); null when it could not be made.
  uint32_t *Count = nullptr;
  int wakeFd() const { return WakeFd; }

  // Wakes the owning thread wherever it waits (its own poll or a kernel wait).
  void wake();
  // Clears pending wake-ups; called after a poll returns.
  void drainWake();

  std::mutex Lock;
  std::deque<MSG> Posted;
  std::deque<std::shared_ptr<SentMessage>> Sent;
  std::vector<Timer> Timers;
  bool QuitPending = false;
  int QuitCode = 0;
  // Something arrived since the thread last looked (WaitMessage returns).
  bool Changed = false;
  // The thread is inside a kernel wait (MsgWaitForMultipleObjects).
  std::atomic<bool> InKernelWait{false};
  // Hang detection for SMTO_ABORTIFHUNG: when the thread last asked for
  // messages, and whether it waits for them now.
  std::atomic<uint64_t> LastPumpMs{0};
  std::atomic<int> Waiting{0};
  // The thread's keyboard focus (keyboard.cpp), read by the input router.
  std::atomic<HWND> Focus{nullptr};
  // The incoming sent messages being handled, innermost last.
  std::vector<std::shared_ptr<SentMessage>> Handling;

private:
  int32_t Tid;
  int WakeFd = -1;
};

struct ProcessState {
  std::mutex Lock;
  // Held while a change of a window is made and written to the directory,
  // so two threads changing one field leave the directory with the later
  // value. Taken before Lock, never inside it.
  std::mutex WriteThrough;
  uint64_t NextSeq = 1;
  std::unordered_map<uint32_t, std::shared_ptr<Window>> Windows;
  std::map<std::string, std::shared_ptr<WindowClass>, CaselessLess> Classes;
  std::unordered_map<int32_t, std::shared_ptr<ThreadQueue>> Queues;
};

// Never destroyed: thread-exit handlers use it while the process exits.
ProcessState &processState();

inline uint32_t handleValue(HWND Window) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Window));
}
inline HWND handleOf(uint32_t Value) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(Value)); }

// This process's window, or null.
std::shared_ptr<Window> localWindow(HWND Handle);

// What the directory would say of a window, from this process's own record
// when the window is ours.
std::optional<WindowRecord> windowRecord(HWND Handle);

// The calling thread's queue, made on first use (which also starts this
// process's router, so other processes can reach the thread).
ThreadQueue &currentQueue();
std::shared_ptr<ThreadQueue> currentQueueShared();

// The queue of a thread of this process, or null when it has none.
std::shared_ptr<ThreadQueue> queueOfThread(int32_t Tid);

// Calls a window's procedure; 0 when the window is gone.
LRESULT callWindow(const std::shared_ptr<Window> &W, UINT Message, WPARAM Wp, LPARAM Lp);

// Windows created by a thread, in creation order; used when the thread ends.
std::vector<std::shared_ptr<Window>> windowsOfThread(int32_t Tid);

// Forgets a window in this process and in the directory, without messages.
void forgetWindow(const std::shared_ptr<Window> &W);

// Destroys a window of the calling thread with its messages: WM_DESTROY, its
// children of the same thread, then WM_NCDESTROY (window.cpp).
void destroyTree(const std::shared_ptr<Window> &W);

} // namespace tavisk::user
