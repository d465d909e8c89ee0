#include "platform/net/internal/socket_window.h"

#include <mutex>
#include <unordered_map>

namespace tavisk::net {

namespace {
// Each object is kept with the hidden window of the thread that attached
// it: a notification counts only on that window. One posted to another
// thread before the socket moved (an accepted socket starts with its
// listener's selection, on the listener's thread) is dropped there, as the
// class library's per-thread handle maps drop it, instead of running the new
// owner's handlers on the wrong thread.
struct Attached {
  CAsyncSocket *Object = nullptr;
  HWND Window = nullptr;
};
struct ObjectMap {
  std::mutex Lock;
  std::unordered_map<SOCKET, Attached> Objects;
};

ObjectMap &objects() {
  static ObjectMap *Map = new ObjectMap;
  return *Map;
}

struct ThreadSockets {
  HWND Window = nullptr;
  std::vector<MSG> Held;
  bool Blocking = false;
};

ThreadSockets &threadSockets() {
  // The window itself goes with the thread's queue when the thread ends.
  static thread_local ThreadSockets State;
  return State;
}

const char SocketWindowClass[] = "TaviskSocketWindow";

CAsyncSocket *objectOn(SOCKET Handle, HWND Window) {
  std::lock_guard<std::mutex> Guard(objects().Lock);
  auto It = objects().Objects.find(Handle);
  if (It == objects().Objects.end() || It->second.Window != Window)
    return nullptr;
  return It->second.Object;
}

// Calls the handler of one notification, as the class library's window does.
void deliver(HWND Window, SOCKET Handle, LPARAM Reply) {
  CAsyncSocket *Object = objectOn(Handle, Window);
  if (!Object)
    return; // closed, detached or moved to another thread since it was posted
  int Error = WSAGETSELECTERROR(Reply);
  switch (WSAGETSELECTEVENT(Reply)) {
  case FD_READ: {
    // A stream notification whose bytes were taken by an earlier Receive is
    // not passed on; that Receive re-enabled the next one. Datagrams always
    // are: an empty one counts 0 bytes and must still be received.
    int Type = 0;
    int Length = sizeof(Type);
    DWORD Pending = 0;
    if (Object->GetSockOpt(SO_TYPE, &Type, &Length) && Type == SOCK_STREAM &&
        !Object->IOCtl(FIONREAD, &Pending))
      Error = CAsyncSocket::GetLastError();
    if (Type != SOCK_STREAM || Pending != 0 || Error != 0)
      Object->OnReceive(Error);
    break;
  }
  case FD_WRITE:
    Object->OnSend(Error);
    break;
  case FD_OOB:
    Object->OnOutOfBandData(Error);
    break;
  case FD_ACCEPT:
    Object->OnAccept(Error);
    break;
  case FD_CONNECT:
    Object->OnConnect(Error);
    break;
  case FD_CLOSE:
    Object->OnClose(Error);
    break;
  default:
    break;
  }
}

LRESULT CALLBACK socketWindowProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message != WM_SOCKET_NOTIFY)
    return DefWindowProc(Window, Message, W, L);
  if (threadSockets().Blocking) {
    threadSockets().Held.push_back(MSG{Window, Message, W, L, 0, {0, 0}});
    return 0;
  }
  deliver(Window, static_cast<SOCKET>(W), L);
  return 0;
}
} // namespace

HWND socketWindow() {
  ThreadSockets &T = threadSockets();
  if (T.Window && IsWindow(T.Window))
    return T.Window;
  static std::once_flag Registered;
  std::call_once(Registered, [] {
    WNDCLASS Class{};
    Class.lpfnWndProc = socketWindowProc;
    Class.lpszClassName = SocketWindowClass;
    RegisterClass(&Class);
  });
  T.Window = CreateWindowEx(0, SocketWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            nullptr, nullptr);
  return T.Window;
}

void attachObject(SOCKET Handle, CAsyncSocket *Object) {
  HWND Window = socketWindow();
  std::lock_guard<std::mutex> Guard(objects().Lock);
  objects().Objects[Handle] = Attached{Object, Window};
}

void detachObject(SOCKET Handle) {
  std::lock_guard<std::mutex> Guard(objects().Lock);
  objects().Objects.erase(Handle);
}

CAsyncSocket *objectOf(SOCKET Handle) {
  std::lock_guard<std::mutex> Guard(objects().Lock);
  auto It = objects().Objects.find(Handle);
  return It == objects().Objects.end() ? nullptr : It->second.Object;
}

std::vector<MSG> &heldNotifications() { return threadSockets().Held; }
bool &threadBlocking() { return threadSockets().Blocking; }

} // namespace tavisk::net
