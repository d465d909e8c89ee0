// The connection log's queue: any thread appends a line, the main window
// takes them out and shows them.
//
// The window is told of new lines by one posted notice at a time, not one
// per line: a peer can make the server log thousands of lines a second, and
// a notice per line would fill the main thread's message queue, where the
// listener's accept notices and the window's own commands wait too. The
// queue keeps no more lines than the window's list would keep of them, so
// a flood costs the window one list's worth of lines per notice at most.
#include "tvserver/app/app_state.h"

#include "platform/kernel/filetime.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

namespace tvserver {

namespace {

// A connection thread that outlives the program's end of connections (one
// stuck in a request past the wait) may still log: the queue is never
// destroyed.
struct LogQueue {
  std::mutex Lock;
  std::deque<std::string> Lines;
  size_t Limit = 1001;
  bool NoticePending = false;
  // The time prefix of the second last logged in: a flood logs thousands
  // of lines a second, and the local time's conversion is most of a line's
  // cost.
  int64_t PrefixSecond = -1;
  std::string Prefix;
};

LogQueue &logQueue() {
  static LogQueue *Queue = new LogQueue;
  return *Queue;
}

// The prefix of a line logged in the given second (since 1970, UTC).
std::string timePrefix(int64_t Second) {
  namespace k = tavisk::kernel;
  const FILETIME Utc = k::fileTimeOf(k::fileTimeOfUnixSeconds(Second));
  FILETIME Local{};
  SYSTEMTIME Now{};
  if (!FileTimeToLocalFileTime(&Utc, &Local) || !FileTimeToSystemTime(&Local, &Now))
    GetLocalTime(&Now);
  char Prefix[64];
  std::snprintf(Prefix, sizeof Prefix, "[%04u/%02u/%02u %02u:%02u:%02u] ", unsigned(Now.wYear),
                unsigned(Now.wMonth), unsigned(Now.wDay), unsigned(Now.wHour),
                unsigned(Now.wMinute), unsigned(Now.wSecond));
  return Prefix;
}

} // namespace

void setLogQueueLimit(size_t Lines) {
  LogQueue &Q = logQueue();
  std::lock_guard<std::mutex> Hold(Q.Lock);
  Q.Limit = Lines > 0 ? Lines : 1;
  while (Q.Lines.size() > Q.Limit)
    Q.Lines.pop_front();
}

void appendLog(std::string_view Text) {
  static const UINT Update = RegisterWindowMessage(UpdateMessagesRequest);
  const int64_t Second = tavisk::kernel::unixSecondsNow();
  LogQueue &Q = logQueue();
  std::lock_guard<std::mutex> Hold(Q.Lock);
  if (Second != Q.PrefixSecond) {
    Q.PrefixSecond = Second;
    Q.Prefix = timePrefix(Second);
  }
  std::string Line;
  Line.reserve(Q.Prefix.size() + Text.size());
  Line += Q.Prefix;
  Line += Text;
  // A full queue drops its oldest line: the window would drop it anyway.
  if (Q.Lines.size() >= Q.Limit)
    Q.Lines.pop_front();
  Q.Lines.push_back(std::move(Line));
  // Posted under the lock so that the main window, once closing, is never
  // told about a line it will not take. A notice that could not be posted
  // is tried again with the next line.
  if (Q.NoticePending || closingFlag())
    return;
  if (HWND Main = mainWindow())
    Q.NoticePending = PostMessage(Main, Update, 0, 0) != FALSE;
}

std::deque<std::string> takeLogLines() {
  LogQueue &Q = logQueue();
  std::lock_guard<std::mutex> Hold(Q.Lock);
  // Lines appended from now on need a notice of their own.
  Q.NoticePending = false;
  return std::exchange(Q.Lines, {});
}

bool takeLogLine(std::string *Line) {
  LogQueue &Q = logQueue();
  std::lock_guard<std::mutex> Hold(Q.Lock);
  if (Q.Lines.empty()) {
    Q.NoticePending = false;
    return false;
  }
  *Line = std::move(Q.Lines.front());
  Q.Lines.pop_front();
  return true;
}

} // namespace tvserver
