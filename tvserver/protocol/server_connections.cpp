// What all connections share: the listener, the client-window and chat-window
// lists, the logged-in user count and the open-connection count.
//
// Lock order: the client-window lock before the chat-window lock whenever
// both are held; the count locks are taken alone.
#include "tvserver/protocol/server_connections.h"

#include "tvserver/app/server_app.h"
#include "tvserver/protocol/open_connections.h"
#include "tvserver/protocol/protocol_text.h"
#include "tvserver/protocol/srv_listen_socket.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace tvserver {

namespace {

constexpr const char *LoopbackAddress = "127.0.0.1";
constexpr int DefaultBacklog = 10;

struct WindowList {
  std::mutex Lock;
  std::vector<HWND> Windows;

  // Unlinks the first entry with that handle; called with Lock held. An
  // emptied list gives its storage back.
  void removeLocked(HWND Window) {
    auto It = std::find(Windows.begin(), Windows.end(), Window);
    if (It != Windows.end())
      Windows.erase(It);
    if (Windows.empty())
      std::vector<HWND>().swap(Windows);
  }
};

struct Counter {
  std::mutex Lock;
  int Value = 0;
};

// Connection threads may still be ending while the process exits, so none
// of these is ever destroyed.
WindowList &clientWindows() {
  static WindowList *List = new WindowList;
  return *List;
}
WindowList &chatWindows() {
  static WindowList *List = new WindowList;
  return *List;
}
Counter &userCount() {
  static Counter *C = new Counter;
  return *C;
}
Counter &openConnections() {
  static Counter *C = new Counter;
  return *C;
}

struct ThreadList {
  std::mutex Lock;
  std::vector<HANDLE> Threads;

  // Gives back the handles of threads that have ended; called with Lock
  // held.
  void pruneLocked() {
    std::erase_if(Threads, [](HANDLE Thread) {
      if (WaitForSingleObject(Thread, 0) != WAIT_OBJECT_0)
        return false;
      CloseHandle(Thread);
      return true;
    });
  }
};

ThreadList &connectionThreads() {
  static ThreadList *List = new ThreadList;
  return *List;
}

// Only the main thread starts and stops the listener.
std::unique_ptr<CSrvListenSocket> &listener() {
  static std::unique_ptr<CSrvListenSocket> Listener;
  return Listener;
}

int changeUserCount(int Delta) {
  Counter &C = userCount();
  std::lock_guard<std::mutex> Guard(C.Lock);
  C.Value += Delta;
  if (!closingFlag()) {
    static const UINT Notice = RegisterWindowMessage("TvserverModifyConnectingUser");
    if (HWND Main = mainWindow())
      PostMessage(Main, Notice, 0, 0);
  }
  return C.Value;
}

} // namespace

bool startCommandListener(std::string *Error) {
  if (listener())
    return true;
  // Without a password only this computer may connect. The listener asks
  // for accept notifications only: an accepted socket starts with its
  // listener's selection, and a read or close notice posted for it on this
  // thread before the connection thread takes it over would reach the
  // connection on the wrong thread.
  const bool NoPassword = readServerKey().empty();
  auto Listener = std::make_unique<CSrvListenSocket>();
  bool Started = Listener->Create(serverPort(), SOCK_STREAM,
                                  FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE,
                                  NoPassword ? LoopbackAddress : nullptr) &&
                 Listener->Listen(profileSetting("ConnectionBacklog", DefaultBacklog)) &&
                 Listener->AsyncSelect(FD_ACCEPT);
  if (!Started) {
    if (Error)
      *Error = socketErrorText(CAsyncSocket::GetLastError());
    return false;
  }
  listener() = std::move(Listener);
  return true;
}

void stopCommandListener() {
  if (!listener())
    return;
  listener()->Close();
  listener().reset();
}

bool commandListenerRunning() { return listener() != nullptr; }

void addClientWindow(HWND Window) {
  WindowList &L = clientWindows();
  std::lock_guard<std::mutex> Guard(L.Lock);
  L.Windows.push_back(Window);
}

void removeClientWindow(HWND Window) {
  WindowList &Clients = clientWindows();
  std::lock_guard<std::mutex> ClientGuard(Clients.Lock);
  Clients.removeLocked(Window);
  WindowList &Chats = chatWindows();
  std::lock_guard<std::mutex> ChatGuard(Chats.Lock);
  Chats.removeLocked(Window);
}

void addChatWindow(HWND Window) {
  WindowList &L = chatWindows();
  std::lock_guard<std::mutex> Guard(L.Lock);
  L.Windows.push_back(Window);
}

void postToAllClientWindows(UINT Message, WPARAM W, LPARAM L) {
  WindowList &Clients = clientWindows();
  std::lock_guard<std::mutex> Guard(Clients.Lock);
  for (HWND Window : Clients.Windows)
    if (IsWindow(Window))
      PostMessage(Window, Message, W, L);
}

void noteConnectionThread(HANDLE Thread) {
  ThreadList &L = connectionThreads();
  std::lock_guard<std::mutex> Guard(L.Lock);
  // A server that runs for months keeps only the handles of live threads.
  L.pruneLocked();
  L.Threads.push_back(Thread);
}

bool endConnectionThreads(DWORD Ms) {
  ThreadList &L = connectionThreads();
  const ULONGLONG Until = GetTickCount64() + Ms;
  for (;;) {
    HANDLE Running = nullptr;
    {
      std::lock_guard<std::mutex> Guard(L.Lock);
      L.pruneLocked();
      if (L.Threads.empty())
        return true;
      DuplicateHandle(GetCurrentProcess(), L.Threads.front(), GetCurrentProcess(), &Running, 0, FALSE,
                      DUPLICATE_SAME_ACCESS);
    }
    // A thread still starting adds its window after an earlier round.
    postToAllClientWindows(WM_CLOSE, 0, 0);
    const ULONGLONG Now = GetTickCount64();
    if (Now >= Until) {
      if (Running)
        CloseHandle(Running);
      return false;
    }
    if (Running) {
      WaitForSingleObject(Running, DWORD(std::min<ULONGLONG>(Until - Now, 50)));
      CloseHandle(Running);
    } else {
      Sleep(DWORD(std::min<ULONGLONG>(Until - Now, 50)));
    }
  }
}

int userCountUp() { return changeUserCount(+1); }
int userCountDown() { return changeUserCount(-1); }

int loggedInUserCount() {
  Counter &C = userCount();
  std::lock_guard<std::mutex> Guard(C.Lock);
  return C.Value;
}

int openConnectionCount() {
  Counter &C = openConnections();
  std::lock_guard<std::mutex> Guard(C.Lock);
  return C.Value;
}

void openConnectionAdded() {
  Counter &C = openConnections();
  std::lock_guard<std::mutex> Guard(C.Lock);
  ++C.Value;
}

void openConnectionRemoved() {
  Counter &C = openConnections();
  std::lock_guard<std::mutex> Guard(C.Lock);
  if (C.Value > 0)
    --C.Value;
}

} // namespace tvserver
