// The writer's diagnostic trace: on only while its switch file can be opened
// when the writer is made; one line per traced event, the file opened and
// closed for each line so that a crash loses nothing.
#pragma once

#include "platform/dshow/base/locks.h"

#include <string>

namespace capsink {

class CapsinkTrace {
public:
  // Looks for the switch file; when it is there, starts an empty trace file.
  void start(const char *SwitchFile = "D:\\traceCapsink.ini", const char *TraceFile = "D:\\traceCapsink.txt");
  bool enabled() const { return Enabled; }
  // "MM/DD hh:mm:ss:mmm:Text" in local time.
  void line(const std::string &Text);

private:
  bool Enabled = false;
  std::string FileName;
  CCritSec Lock;
};

} // namespace capsink
