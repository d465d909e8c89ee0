#include "tvdeck/trace/trace_writer.h"

#include <cstdio>
#include <vector>

namespace tvdeck {

namespace {

// The folder of the trace file: an installed viewer has it, a fresh machine
// root may not, and a trace the user turned on should not vanish for that.
void makeTraceFolder() {
  const std::string Path = TraceFilePath;
  for (size_t At = Path.find('\\', 3); At != std::string::npos; At = Path.find('\\', At + 1))
    CreateDirectory(Path.substr(0, At).c_str(), nullptr);
}

std::string cut(std::string Text, size_t Limit) {
  if (Text.size() <= Limit)
    return Text;
  const bool EndsLine = !Text.empty() && Text.back() == '\n';
  Text.resize(Limit);
  if (EndsLine)
    Text.back() = '\n';
  return Text;
}

} // namespace

std::string TraceWriter::formatMessage(const char *Format, va_list Arguments) {
  std::vector<char> Text(TraceLimit + 1);
  va_list Copy;
  va_copy(Copy, Arguments);
  const int Wanted = std::vsnprintf(Text.data(), Text.size(), Format, Copy);
  va_end(Copy);
  if (Wanted < 0)
    return {};
  if (size_t(Wanted) <= TraceLimit)
    return std::string(Text.data(), size_t(Wanted));
  // Formatted in full once more, so a cut message can keep its line break.
  std::vector<char> Whole(size_t(Wanted) + 1);
  va_copy(Copy, Arguments);
  std::vsnprintf(Whole.data(), Whole.size(), Format, Copy);
  va_end(Copy);
  return cut(std::string(Whole.data(), size_t(Wanted)), TraceLimit);
}

std::string TraceWriter::formatLine(const SYSTEMTIME &Time, const std::string &Message) {
  char Stamp[64];
  std::snprintf(Stamp, sizeof Stamp, "%4d/%02d/%02d %02d:%02d:%02d:%03d:ZQR:", Time.wYear, Time.wMonth, Time.wDay,
                Time.wHour, Time.wMinute, Time.wSecond, Time.wMilliseconds);
  return cut(Stamp + Message, TraceLimit);
}

void TraceWriter::trace(const char *Format, ...) {
  if (!Enabled)
    return;
  va_list Arguments;
  va_start(Arguments, Format);
  traceV(Format, Arguments);
  va_end(Arguments);
}

void TraceWriter::traceV(const char *Format, va_list Arguments) {
  if (!Enabled)
    return;
  if (!Format) {
    empty();
    return;
  }
  const std::string Message = formatMessage(Format, Arguments);
  SYSTEMTIME Now{};
  GetLocalTime(&Now);
  append(formatLine(Now, Message));
  if (Viewer)
    Viewer(Message);
}

void TraceWriter::append(const std::string &Line) {
  makeTraceFolder();
  HANDLE File = CreateFile(TraceFilePath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return;
  SetFilePointer(File, 0, nullptr, FILE_END);
  DWORD Written = 0;
  WriteFile(File, Line.data(), DWORD(Line.size()), &Written, nullptr);
  CloseHandle(File);
  markHidden();
}

void TraceWriter::empty() {
  makeTraceFolder();
  HANDLE File = CreateFile(TraceFilePath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return;
  CloseHandle(File);
  markHidden();
}

// The platform keeps no hidden attribute; asked all the same, as the viewer
// asks for the file its settings name.
void TraceWriter::markHidden() {
  if (!HiddenPath.empty())
    SetFileAttributes(HiddenPath.c_str(), FILE_ATTRIBUTE_HIDDEN);
}

} // namespace tvdeck
