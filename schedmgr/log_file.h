// CLogFile: the manager's diagnostic log "Rostrel.log" in the installation
// folder. Every logging object holds its own writer; all of them append to
// the one file, whole lines at a time, under a machine-wide mutex, so lines
// of two threads or two manager processes never interleave. Nothing is
// written until the process-wide log mode is switched on.
#pragma once

#include "platform/kernel/kernel.h"

#include <cstdint>
#include <string>

namespace schedmgr {

class CLogFile {
public:
  // Reads the installation folder now: "InstalledPath" of the suite key.
  CLogFile();

  // The process-wide switch (0 at start).
  static void SetLogMode(int Value);
  static int logMode();

  void LogId(UINT Id) const;
  void LogText(const std::string &Text) const;
  void LogError(DWORD Value) const;
  void LogNotice(const std::string &Text) const;
  void LogWakeTime(int64_t Time) const;
  void LogResumeTimer(int64_t Time, DWORD Low, DWORD High) const;

  const std::string &path() const { return Path; }

private:
  void writeLine(const std::string &Message) const;

  std::string Path;
};

} // namespace schedmgr
