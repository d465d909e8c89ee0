// The viewer's diagnostic trace: one line per call, stamped with the local
// time to the millisecond, appended to a fixed file and handed to the trace
// viewer window while it runs. Off unless the user's settings turn it on, and
// then free: the first test returns.
#pragma once

#include "platform/kernel/kernel.h"

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>

namespace tvdeck {

// Where every trace line goes; its drive C: is the machine's own.
inline constexpr const char *TraceFilePath = "C:\\Program Files\\Corvane\\Vidmora\\zqrTrace.txt";
// The longest message and the longest line, each in characters.
inline constexpr size_t TraceLimit = 511;

class TraceWriter {
public:
  // Takes the message text (without the time stamp) while the trace viewer runs.
  using ViewerSink = std::function<void(const std::string &Message)>;

  void setEnabled(bool On) { Enabled = On; }
  bool enabled() const { return Enabled; }
  // The file that is marked hidden after every write ("TRACE FILE PATH").
  void setHiddenPath(std::string Path) { HiddenPath = std::move(Path); }
  const std::string &hiddenPath() const { return HiddenPath; }
  void setViewerSink(ViewerSink Sink) { Viewer = std::move(Sink); }

  // Writes one line; a null Format empties the trace file instead.
  void trace(const char *Format, ...) __attribute__((format(printf, 2, 3)));
  void traceV(const char *Format, va_list Arguments);

  // The message of Format, cut to the message limit.
  static std::string formatMessage(const char *Format, va_list Arguments);
  // The stamped line of a message at Time, cut to the line limit. A cut
  // message keeps its closing line break, so the file stays one line per call.
  static std::string formatLine(const SYSTEMTIME &Time, const std::string &Message);

private:
  void append(const std::string &Line);
  void empty();
  void markHidden();

  bool Enabled = false;
  std::string HiddenPath;
  ViewerSink Viewer;
};

} // namespace tvdeck
