// The lines the main window shows: the newest lines of the connection log,
// one text line each, written to the log file when the server quits.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace tvserver {

class LogList {
public:
  explicit LogList(int LineLimit) : Limit(LineLimit) {}

  // Adds a line at the end, each CR LF pair and then each remaining LF
  // turned into one space. The oldest line goes first once the list holds
  // more than the limit, so the list keeps at most limit + 1 lines.
  void add(std::string_view Text);
  void clear() { Lines.clear(); }
  // The line limit; the list keeps at most one line more.
  size_t limit() const { return size_t(Limit > 0 ? Limit : 0); }
  const std::deque<std::string> &lines() const { return Lines; }

  // Every line followed by CR LF, as the log file holds them.
  std::string fileText() const;

private:
  int Limit;
  std::deque<std::string> Lines;
};

} // namespace tvserver
