// The sweep's two diagnostic text files per colour standard: every
// measurement ("palall.txt") and the channels found ("paltbl.txt"), in the
// installation folder, replaced by each sweep of that standard.
#pragma once

#include "platform/kernel/kernel.h"

#include <cstdint>
#include <string>

namespace areasetup {

class DumpFile {
public:
  DumpFile() = default;
  ~DumpFile() { close(); }
  DumpFile(const DumpFile &) = delete;
  DumpFile &operator=(const DumpFile &) = delete;

  bool open(const std::string &Path);
  void close();
  bool isOpen() const { return Handle != INVALID_HANDLE_VALUE; }
  // Writes Line (ending in "\n") as a text-mode line, ending in CR LF.
  void line(const char *Format, ...) __attribute__((format(printf, 2, 3)));

private:
  HANDLE Handle = INVALID_HANDLE_VALUE;
};

class SweepDump {
public:
  // Opens the files the settings ask for, for Standard (a ScanStandard),
  // closing those of the standard before. A file that cannot be made is
  // reported in a message box and the sweep goes on without it.
  void openFor(uint32_t Standard, bool RecordAll, bool RecordFound);
  void closeAll();

  DumpFile &all() { return All; }
  DumpFile &found() { return Found; }

private:
  DumpFile All;
  DumpFile Found;
};

} // namespace areasetup
