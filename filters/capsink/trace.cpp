/*
 * Writes timestamped lines to a trace file, which start() must have switched on; until then line()
 * returns at once, and a file that cannot be opened just loses the line.
 */
#include "filters/capsink/trace.h"

#include "platform/kernel/kernel.h"

#include <cstdio>

namespace capsink {

void CapsinkTrace::start(const char *SwitchFile, const char *TraceFile) {
  HANDLE Switch = CreateFile(SwitchFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (Switch == INVALID_HANDLE_VALUE)
    return;
  CloseHandle(Switch);
  HANDLE Trace = CreateFile(TraceFile, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (Trace == INVALID_HANDLE_VALUE)
    return;
  // Creating the file only proves it writable and empties it; line() opens it again by name.
  CloseHandle(Trace);
  FileName = TraceFile;
  Enabled = true;
}

void CapsinkTrace::line(const std::string &Text) {
  if (!Enabled)
    return;
  SYSTEMTIME Now;
  GetLocalTime(&Now);
  char Stamp[64];
  std::snprintf(Stamp, sizeof Stamp, "%02d/%02d %02d:%02d:%02d:%03d:", Now.wMonth, Now.wDay, Now.wHour, Now.wMinute,
                Now.wSecond, Now.wMilliseconds);
  std::string Line = Stamp + Text + "\r\n";
  // Held until the file is closed, because the share mode refuses a second writer and a concurrent
  // line would be lost.
  CAutoLock Hold(&Lock);
  HANDLE File = CreateFile(FileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return;
  SetFilePointer(File, 0, nullptr, FILE_END);
  DWORD Written = 0;
  WriteFile(File, Line.data(), DWORD(Line.size()), &Written, nullptr);
  CloseHandle(File);
}

} // namespace capsink
