// The connection log's queue: any thread appends a line, the main window
// takes them out and shows them.
#include "tvserver/app/app_state.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace tvserver {

namespace {

std::mutex QueueLock;
std::deque<std::string> Queue;

std::string timePrefix() {
  SYSTEMTIME Now{};
  GetLocalTime(&Now);
  char Prefix[64];
  std::snprintf(Prefix, sizeof Prefix, "[%04u/%02u/%02u %02u:%02u:%02u] ", unsigned(Now.wYear),
                unsigned(Now.wMonth), unsigned(Now.wDay), unsigned(Now.wHour),
                unsigned(Now.wMinute), unsigned(Now.wSecond));
  return Prefix;
}

} // namespace

void appendLog(std::string_view Text) {
  static const UINT Update = RegisterWindowMessage(UpdateMessagesRequest);
  std::string Line = timePrefix();
  Line += Text;
  std::lock_guard<std::mutex> Hold(QueueLock);
  Queue.push_back(std::move(Line));
  // Posted under the lock so that the main window, once closing, is never
  // told about a line it will not take.
  if (!closingFlag())
    if (HWND Main = mainWindow())
      PostMessage(Main, Update, 0, 0);
}

bool takeLogLine(std::string *Line) {
  std::lock_guard<std::mutex> Hold(QueueLock);
  if (Queue.empty())
    return false;
  *Line = std::move(Queue.front());
  Queue.pop_front();
  return true;
}

} // namespace tvserver
