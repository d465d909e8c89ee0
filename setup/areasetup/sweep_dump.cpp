/*
 * Writes the sweep's diagnostic lines to up to two text files. SweepDump::openFor() builds the
 * paths from the installation folder and the colour standard, and DumpFile::line() formats and
 * writes one line per call. A file that is not open ignores its lines, so callers need not check
 * which dumps are on.
 */
#include "setup/areasetup/sweep_dump.h"

#include "setup/areasetup/sweep_settings.h"
#include "setup/common/area_keys.h"
#include "setup/common/reg_values.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace areasetup {

namespace {

constexpr const char *DiagnosticCaption = "ZEZU TV Tuner Diagnostic Program";

const char *prefixOf(uint32_t Standard) {
  switch (Standard) {
  case ScanPal:
    return "pal";
  case ScanSecam:
    return "secam";
  default:
    return "ntsc";
  }
}

} // namespace

bool DumpFile::open(const std::string &Path) {
  // Lets go of an earlier file first, so one object can serve one standard after another.
  close();
  Handle = CreateFile(Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
  return isOpen();
}

void DumpFile::close() {
  if (isOpen())
    CloseHandle(Handle);
  Handle = INVALID_HANDLE_VALUE;
}

void DumpFile::line(const char *Format, ...) {
  if (!isOpen())
    return;
  char Text[1024];
  va_list Args;
  va_start(Args, Format);
  int N = std::vsnprintf(Text, sizeof Text - 1, Format, Args);
  va_end(Args);
  if (N <= 0)
    return;
  // N is the length the whole text would have had, so it is capped at 1022, which also leaves room
  // for the byte added below.
  size_t Size = std::min(size_t(N), sizeof Text - 2);
  // The files were always written in text mode: a line ends in CR LF.
  if (Text[Size - 1] == '\n') {
    // "5\n" (2 bytes) becomes "5\r\n" (3 bytes).
    Text[Size - 1] = '\r';
    Text[Size++] = '\n';
  }
  DWORD Written = 0;
  WriteFile(Handle, Text, DWORD(Size), &Written, nullptr);
}

void SweepDump::openFor(uint32_t Standard, bool RecordAll, bool RecordFound) {
  if (!RecordAll && !RecordFound)
    return;
  std::optional<std::string> Folder = areatables::readRegString(areatables::SuiteKey, "INSTALLEDPATH", MAX_PATH);
  if (!Folder || Folder->empty())
    return;
  // For ScanSecam the names become secamall.txt and secamtbl.txt in that folder.
  const std::string Base = *Folder + "\\" + prefixOf(Standard);
  if (RecordAll && !All.open(Base + "all.txt"))
    MessageBox(nullptr, "Can't open freqall.txt file.", DiagnosticCaption, MB_OK);
  if (RecordFound && !Found.open(Base + "tbl.txt"))
    MessageBox(nullptr, "Can't open freqtbl.txt file.", DiagnosticCaption, MB_OK);
}

void SweepDump::closeAll() {
  All.close();
  Found.close();
}

} // namespace areasetup
