// The in-process listener: kept apart from the program-starting half, since
// the platform's socket header and the host's cannot meet in one file.
#include "tvserver/tests/support/server_process.h"

#include "platform/net/net.h"
#include "platform/user/user.h"
#include "tvserver/protocol/server_connections.h"

#include <chrono>
#include <future>
#include <thread>

namespace tvserver::test {

namespace {
using Clock = std::chrono::steady_clock;
} // namespace

// Starts the listener on a thread of its own and blocks until that thread reports through the
// promise, where an empty text means success. After a failure the thread is joined, so start can
// be called again.
bool InProcessServer::start(std::string *Error) {
  std::promise<std::string> Started;
  std::future<std::string> Result = Started.get_future();
  Thread = std::thread([this, &Started] {
    // Stored before the promise is fulfilled, so stop can use it once start has returned.
    ThreadId = GetCurrentThreadId();
    AfxSocketInit();
    std::string Failure;
    if (!startCommandListener(&Failure)) {
      Started.set_value(Failure.empty() ? "the listener did not start" : Failure);
      return;
    }
    Started.set_value({});
    MSG Message;
    // WM_QUIT makes GetMessage return 0; the listener is then stopped on the thread that started
    // it.
    while (GetMessage(&Message, nullptr, 0, 0) > 0) {
      TranslateMessage(&Message);
      DispatchMessage(&Message);
    }
    stopCommandListener();
  });
  std::string Failure = Result.get();
  if (!Failure.empty()) {
    Thread.join();
    if (Error)
      *Error = Failure;
    return false;
  }
  return true;
}

void InProcessServer::stop() {
  if (!Thread.joinable())
    return;
  // The windows need the message loop to close, so WM_QUIT follows only when the count reaches 0
  // or five seconds have passed.
  postToAllClientWindows(WM_CLOSE, 0, 0);
  auto End = Clock::now() + std::chrono::seconds(5);
  while (openConnectionCount() > 0 && Clock::now() < End)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  PostThreadMessage(ThreadId, WM_QUIT, 0, 0);
  Thread.join();
}

} // namespace tvserver::test
