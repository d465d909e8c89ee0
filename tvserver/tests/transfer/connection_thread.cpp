/*
 * Runs verbs on a thread that owns a window and a message loop, and collects the lines they send.
 * The calling test thread posts a pointer to a task on its own stack and blocks until the loop has
 * carried it out. Lines and log entries share one mutex, so the test can read them while the
 * connection thread adds more. The connection is created and deleted on that thread, between the
 * start of its queue and the end of its loop.
 */
#include "connection_thread.h"

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

namespace tvserver::transfertest {

void ScriptedConnection::sendLine(std::string_view Text) {
  std::lock_guard<std::mutex> Guard(Lock);
  Lines.emplace_back(Text);
  Changed.notify_all();
}

// Kind is used directly as the index, so the texts must keep the order of the ArgumentError
// values. log and sendLine each take the lock themselves; holding it here would deadlock.
void ScriptedConnection::argumentError(ArgumentError Kind) {
  static const char *const Texts[] = {"parameter error", "Invalid handle value", "data port not connected"};
  const char *Text = Texts[int(Kind)];
  log(Text);
  sendLine(Text);
}

void ScriptedConnection::databaseError(uint32_t Code) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "Error (%u)", Code);
  log(Text);
  sendLine(Text);
}

void ScriptedConnection::writeError(uint32_t Code) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "Write Error (%u)", Code);
  log(Text);
  sendLine(Text);
}

void ScriptedConnection::log(std::string_view Text) {
  std::lock_guard<std::mutex> Guard(Lock);
  Logs.emplace_back(Text);
}

// The transfer verbs never reach the other areas' state.
CatalogueState &ScriptedConnection::catalogue() { std::abort(); }
InstallerState &ScriptedConnection::installer() { std::abort(); }

size_t ScriptedConnection::lineCount() {
  std::lock_guard<std::mutex> Guard(Lock);
  return Lines.size();
}

std::vector<std::string> ScriptedConnection::linesFrom(size_t First) {
  std::lock_guard<std::mutex> Guard(Lock);
  if (First >= Lines.size())
    return {};
  return std::vector<std::string>(Lines.begin() + std::ptrdiff_t(First), Lines.end());
}

// The condition scans again from First at each wake-up, so a line that arrived before the call
// counts too.
bool ScriptedConnection::waitForLine(const std::string &Text, size_t First, unsigned TimeoutMs) {
  std::unique_lock<std::mutex> Guard(Lock);
  return Changed.wait_for(Guard, std::chrono::milliseconds(TimeoutMs), [&] {
    for (size_t I = First; I < Lines.size(); ++I)
      if (Lines[I] == Text)
        return true;
    return false;
  });
}

std::vector<std::string> ScriptedConnection::logLines() {
  std::lock_guard<std::mutex> Guard(Lock);
  return Logs;
}

namespace {
constexpr UINT RunMessage = WM_APP + 0x321;
const char ClientClass[] = "TransferTestClient";

// Lives on the stack of run() until Done is set, as does the reference to the work it points to.
struct Task {
  const std::function<void()> *Work;
  std::promise<void> Done;
};
} // namespace

ConnectionThread::ConnectionThread() {
  std::promise<void> Ready;
  Thread = std::thread([this, &Ready] {
    MSG Message;
    PeekMessage(&Message, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue exists from here on
    ThreadId = GetCurrentThreadId();
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = ClientClass;
    RegisterClass(&Class);
    Window = CreateWindowEx(0, ClientClass, "VAULTDB_Client(VAULTDBServ)", WS_POPUP | WS_CHILD, 0, 0, 100, 75,
                            nullptr, nullptr, nullptr, nullptr);
    SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
    Registered = KavoDBInitialize(Window, 9) == 0;
    Conn = new ScriptedConnection(Window);
    // Released only now because run() needs the queue, ThreadId and Conn: a message posted without
    // a queue is lost and its sender would wait forever.
    Ready.set_value();
    loop();
  });
  Ready.get_future().wait();
}

// The clean-up runs on the connection thread because a window can only be destroyed by the thread
// that created it. The transfer state ends first, while the window and the database client still
// exist.
ConnectionThread::~ConnectionThread() {
  run([this] {
    Conn->transfer().endConnection(*Conn);
    if (Registered)
      KavoDBClose(Window);
    delete Conn;
    Conn = nullptr;
    DestroyWindow(Window);
    PostQuitMessage(0);
  });
  Thread.join();
}

void ConnectionThread::loop() {
  MSG Message;
  while (GetMessage(&Message, nullptr, 0, 0) > 0) {
    // Thread messages have no window, so DispatchMessage would drop them.
    if (!Message.hwnd && Message.message == RunMessage) {
      Task *T = reinterpret_cast<Task *>(Message.lParam);
      (*T->Work)();
      // The last use of T: the waiting caller may return at once and take the task with it.
      T->Done.set_value();
      continue;
    }
    TranslateMessage(&Message);
    DispatchMessage(&Message);
  }
}

// Must not be called from the connection thread itself, which would wait for a message only it can
// handle.
void ConnectionThread::run(const std::function<void()> &Work) {
  Task T{&Work, {}};
  std::future<void> Done = T.Done.get_future();
  PostThreadMessage(ThreadId, RunMessage, 0, reinterpret_cast<LPARAM>(&T));
  Done.wait();
}

std::vector<std::string> ConnectionThread::request(VerbHandler Verb, const std::string &Args) {
  std::vector<std::string> Sent;
  run([&] {
    size_t First = Conn->lineCount();
    Verb(*Conn, Args.c_str());
    Sent = Conn->linesFrom(First);
  });
  return Sent;
}

// A wrong number of lines shows up in the failed comparison, for example as "(2 lines)".
std::string ConnectionThread::requestLine(VerbHandler Verb, const std::string &Args) {
  std::vector<std::string> Sent = request(Verb, Args);
  return Sent.size() == 1 ? Sent[0] : Sent.empty() ? "" : "(" + std::to_string(Sent.size()) + " lines)";
}

} // namespace tvserver::transfertest
