// The component's diagnostic trace: on only while the switch file can be
// opened when the writer is made; one line per event, the file opened and
// closed for each line so that a crash loses nothing. The caller's thread
// and the graph managers' worker threads share one writer.
#pragma once

#include "platform/dshow/base/locks.h"

#include <cstdarg>
#include <string>

namespace capgraph {

inline constexpr const char *TraceSwitchFile = "D:\\traceCapgraph.ini";

class CTraceFile {
public:
  // The trace file of a client code; a trace starts empty.
  explicit CTraceFile(DWORD Client, const char *SwitchFile = TraceSwitchFile);
  static const char *fileOf(DWORD Client);

  bool enabled() const { return Enabled; }
  // "MM/DD hh:mm:ss:mmm:Text" in local time; text past 511 characters is cut.
  void write(const std::string &Text);
  // printf-style text, as one line.
  void writef(const char *Format, ...) __attribute__((format(printf, 2, 3)));
  // The same for a caller's own variable arguments.
  void vwritef(const char *Format, va_list Args) __attribute__((format(printf, 2, 0)));

  // A failed platform call: the operation, the platform's text for the
  // result and the result.
  void error(const char *Operation, HRESULT Result);

private:
  bool Enabled = false;
  std::string FileName;
  CCritSec Lock;
};

} // namespace capgraph
