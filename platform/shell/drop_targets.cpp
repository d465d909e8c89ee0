/*
 * Keeps the drop targets registered in this process and serves drags that arrive from other
 * processes. RegisterDragDrop files a target under its window and publishes the calling thread's
 * hidden host window as a window property; messages sent to that host reach hostProc, which calls
 * the target on the host's thread. An enter has to come first, because it builds the data object
 * that the drop uses and without which moves are refused; a leave or a drop releases it. The
 * registration map is shared between threads under a lock, while drags in progress are kept per
 * thread and need none.
 */
#include "platform/shell/internal/drop_targets.h"

#include "platform/shell/internal/data_object.h"

#include <cstring>
#include <map>
#include <mutex>
#include <unistd.h>

namespace tavisk::shell {

namespace {

struct Registration {
  // Holds one reference, taken in RegisterDragDrop and given up in RevokeDragDrop.
  IDropTarget *Target = nullptr;
  HWND Host = nullptr;
};

// A drag from another process under way on one of our targets: the data it
// brought when it entered.
struct RemoteDrag {
  // Owns the reference that dataObjectOf returned. Copying the struct adds none, so endRemoteDrag
  // must release it just once.
  IDataObject *Data = nullptr;
  DWORD Allowed = 0;
};

struct Targets {
  std::mutex Lock;
  std::map<HWND, Registration> ByWindow;
};

Targets &targets() {
  static Targets *T = new Targets; // never destroyed: windows may go at exit
  return *T;
}

// The drop host of this thread and the drags in progress through it.
thread_local HWND ThreadHost = nullptr;
thread_local std::map<HWND, RemoteDrag> RemoteDrags;

void endRemoteDrag(HWND Window) {
  auto It = RemoteDrags.find(Window);
  if (It == RemoteDrags.end())
    return;
  It->second.Data->Release();
  RemoteDrags.erase(It);
}

// Keeps the low 32 bits, since the upper half of wParam carries the key state: 0x0000000100020034
// gives window 0x20034 and leaves key state 1 to overOrDrop.
HWND windowOf(uint64_t V) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(V & 0xFFFFFFFFu)); }

LRESULT enter(const COPYDATASTRUCT &Copy) {
  // A payload shorter than the header must stop here, or the size passed to unpackFormats would
  // wrap around to a huge number.
  if (Copy.cbData < sizeof(EnterHeader))
    return DROPEFFECT_NONE;
  EnterHeader H;
  // Copied out instead of cast, so the payload needs no particular alignment.
  std::memcpy(&H, Copy.lpData, sizeof H);
  const auto *Bytes = static_cast<const uint8_t *>(Copy.lpData) + sizeof H;
  std::optional<FormatBytes> Formats = unpackFormats(Bytes, Copy.cbData - sizeof H);
  HWND Window = windowOf(H.Window);
  IDropTarget *Target = localDropTarget(Window);
  if (!Formats || !Target) {
    if (Target)
      Target->Release();
    return DROPEFFECT_NONE;
  }
  // A repeated enter without a leave or drop between replaces the earlier drag; overwriting the
  // map entry alone would leak its data object.
  endRemoteDrag(Window);
  RemoteDrag D{dataObjectOf(std::move(*Formats)), H.Allowed};
  RemoteDrags[Window] = D;
  // Goes in as what the source allows and comes back as the target's choice. The mask on return
  // holds the target to the allowed bits: 3 answered with 1 allowed gives 1.
  DWORD Effect = H.Allowed;
  if (FAILED(Target->DragEnter(D.Data, H.KeyState, POINTL{H.X, H.Y}, &Effect)))
    Effect = DROPEFFECT_NONE;
  Target->Release();
  return Effect & H.Allowed;
}

LRESULT overOrDrop(bool Drop, WPARAM W, LPARAM L) {
  HWND Window = windowOf(W);
  const DWORD KeyState = static_cast<DWORD>(static_cast<uint64_t>(W) >> 32);
  auto It = RemoteDrags.find(Window);
  IDropTarget *Target = localDropTarget(Window);
  // A move or drop with no enter before it has no data to offer, and a target may have been
  // revoked in mid-drag; both answer no effect.
  if (It == RemoteDrags.end() || !Target) {
    if (Target)
      Target->Release();
    return DROPEFFECT_NONE;
  }
  DWORD Effect = It->second.Allowed;
  HRESULT R = Drop ? Target->Drop(It->second.Data, KeyState, unpackPoint(L), &Effect)
                   : Target->DragOver(KeyState, unpackPoint(L), &Effect);
  // Copied now because endRemoteDrag erases the entry that It points to before the result is
  // computed.
  const DWORD Allowed = It->second.Allowed;
  Target->Release();
  // A drop ends the drag even when the target fails it, while a move keeps the data for the next
  // step.
  if (Drop)
    endRemoteDrag(Window);
  return FAILED(R) ? DROPEFFECT_NONE : (Effect & Allowed);
}

LRESULT CALLBACK hostProc(HWND Host, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_COPYDATA) {
    const auto *Copy = reinterpret_cast<const COPYDATASTRUCT *>(L);
    if (Copy && Copy->dwData == DragEnterTag)
      return enter(*Copy);
  } else if (Message == dragOverMessage()) {
    return overOrDrop(false, W, L);
  } else if (Message == dropMessage()) {
    return overOrDrop(true, W, L);
  } else if (Message == dragLeaveMessage()) {
    HWND Window = windowOf(W);
    if (IDropTarget *Target = localDropTarget(Window)) {
      // DragLeave goes only to a target whose drag was entered here. The data is released below
      // even if the target has been revoked since.
      if (RemoteDrags.count(Window))
        Target->DragLeave();
      Target->Release();
    }
    endRemoteDrag(Window);
    return 0;
  }
  return DefWindowProc(Host, Message, W, L);
}

HWND threadHost() {
  // The remembered host may have been destroyed, in which case a new one is made for this thread.
  if (ThreadHost && IsWindow(ThreadHost))
    return ThreadHost;
  // The window class is registered once and shared by the hosts of all threads.
  static const bool Registered = [] {
    WNDCLASS C{};
    C.lpfnWndProc = hostProc;
    C.lpszClassName = "TaviskDropHost";
    return RegisterClass(&C) != 0;
  }();
  (void)Registered;
  ThreadHost = CreateWindowEx(0, "TaviskDropHost", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              nullptr, nullptr);
  return ThreadHost;
}

} // namespace

UINT dragOverMessage() {
  static const UINT M = RegisterWindowMessage("TaviskDragOver");
  return M;
}
UINT dragLeaveMessage() {
  static const UINT M = RegisterWindowMessage("TaviskDragLeave");
  return M;
}
UINT dropMessage() {
  static const UINT M = RegisterWindowMessage("TaviskDrop");
  return M;
}

IDropTarget *localDropTarget(HWND Window) {
  Targets &T = targets();
  std::lock_guard<std::mutex> Guard(T.Lock);
  auto It = T.ByWindow.find(Window);
  if (It == T.ByWindow.end())
    return nullptr;
  // The reference is taken under the lock, so a revoke on another thread cannot free the target
  // between the lookup and the caller's use of it.
  It->second.Target->AddRef();
  return It->second.Target;
}

} // namespace tavisk::shell

using namespace tavisk::shell;

extern "C" {

HRESULT RegisterDragDrop(HWND Window, LPDROPTARGET Target) {
  if (!Target)
    return E_INVALIDARG;
  DWORD Pid = 0;
  if (!IsWindow(Window) || !GetWindowThreadProcessId(Window, &Pid) ||
      Pid != static_cast<DWORD>(::getpid()))
    return DRAGDROP_E_INVALIDHWND;
  // The host belongs to the calling thread, so that thread is the one on which remote drags will
  // call the target.
  HWND Host = threadHost();
  if (!Host)
    return E_OUTOFMEMORY;
  {
    Targets &T = targets();
    std::lock_guard<std::mutex> Guard(T.Lock);
    if (T.ByWindow.count(Window))
      return DRAGDROP_E_ALREADYREGISTERED;
    // Taken only after the duplicate check, so a refused registration leaves the target's count
    // unchanged.
    Target->AddRef();
    T.ByWindow[Window] = Registration{Target, Host};
  }
  SetProp(Window, DropHostProperty, reinterpret_cast<HANDLE>(Host));
  return S_OK;
}

HRESULT RevokeDragDrop(HWND Window) {
  Registration R;
  {
    Targets &T = targets();
    std::lock_guard<std::mutex> Guard(T.Lock);
    auto It = T.ByWindow.find(Window);
    if (It == T.ByWindow.end())
      return DRAGDROP_E_NOTREGISTERED;
    R = It->second;
    T.ByWindow.erase(It);
  }
  // The window may already be gone; its registration stays in the map until revoked, so the target
  // is still released.
  if (IsWindow(Window))
    RemoveProp(Window, DropHostProperty);
  // Released after the lock is dropped: a last release can run the target's own code, and the
  // mutex would deadlock if that code came back here.
  R.Target->Release();
  return S_OK;
}

} // extern "C"
