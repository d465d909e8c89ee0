/*
 * Appends time-stamped lines to a text file chosen by the client code, provided a probe file could
 * be opened at construction. The constructor alone sets Enabled and FileName, so the other methods
 * read them without the lock. The formatting methods build their text in fixed buffers and hand it
 * down to write, the one place that appends.
 */
#include "capgraph/trace_file.h"

#include "capgraph/capgraph.h"
#include "platform/dshow/dshow.h"
#include "platform/kernel/kernel.h"

#include <cstdarg>
#include <cstdio>

namespace capgraph {

namespace {
constexpr size_t MaxText = 511;
}

const char *CTraceFile::fileOf(DWORD Client) {
  switch (Client) {
  case CAPGRAPH_CLIENT_VIEWER:
    return "D:\\traceCapgraphVR.txt";
  case CAPGRAPH_CLIENT_RECORDER:
    return "D:\\traceCapgraphRM.txt";
  case CAPGRAPH_CLIENT_AREASETUP:
    return "D:\\traceCapgraphAreasetup.txt";
  case CAPGRAPH_CLIENT_TVSERVER:
    return "D:\\traceCapgraphTvserver.txt";
  default:
    return "D:\\traceCapgraph.txt";
  }
}

CTraceFile::CTraceFile(DWORD Client, const char *SwitchFile) {
  HANDLE Switch = CreateFile(SwitchFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (Switch == INVALID_HANDLE_VALUE)
    return;
  CloseHandle(Switch);
  FileName = fileOf(Client);
  // CREATE_ALWAYS empties an earlier trace and also proves that the path can be written; if it
  // fails, Enabled stays false and later calls return at once.
  HANDLE Trace = CreateFile(FileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (Trace == INVALID_HANDLE_VALUE)
    return;
  CloseHandle(Trace);
  Enabled = true;
}

void CTraceFile::write(const std::string &Text) {
  if (!Enabled)
    return;
  SYSTEMTIME Now;
  GetLocalTime(&Now);
  char Stamp[64];
  std::snprintf(Stamp, sizeof Stamp, "%02d/%02d %02d:%02d:%02d:%03d:", Now.wMonth, Now.wDay, Now.wHour, Now.wMinute,
                Now.wSecond, Now.wMilliseconds);
  // The stamp takes 19 characters, so a text of 600 is cut and gives a line of 19 + 511 + 2 = 532
  // bytes.
  std::string Line = Stamp + Text.substr(0, MaxText) + "\r\n";
  // Held from open to close: the file is shared for reading only, so a second thread's open would
  // fail meanwhile and its line be lost.
  CAutoLock Hold(&Lock);
  HANDLE File = CreateFile(FileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return;
  SetFilePointer(File, 0, nullptr, FILE_END);
  DWORD Written = 0;
  WriteFile(File, Line.data(), DWORD(Line.size()), &Written, nullptr);
  CloseHandle(File);
}

void CTraceFile::writef(const char *Format, ...) {
  va_list Args;
  va_start(Args, Format);
  vwritef(Format, Args);
  va_end(Args);
}

void CTraceFile::vwritef(const char *Format, va_list Args) {
  if (!Enabled)
    return;
  char Text[MaxText + 1];
  std::vsnprintf(Text, sizeof Text, Format, Args);
  write(Text);
}

void CTraceFile::error(const char *Operation, HRESULT Result) {
  if (!Enabled)
    return;
  char Detail[257] = {};
  if (Result == CAPGRAPH_E_TUNER_RECORDING)
    std::snprintf(Detail, sizeof Detail, "The TV tuner is recording another channel for another program.");
  else
    AMGetErrorText(Result, Detail, 256);
  writef("\tError : %s\tDetail : %s(hr=0x%x)\n", Operation, Detail, unsigned(Result));
}

} // namespace capgraph
