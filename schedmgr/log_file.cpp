/*
 * Appends time-stamped lines to a text file whose path is fixed at construction from a registry
 * value. The public log calls test a shared atomic switch first, then build their text and hand it
 * to one private writer. That writer holds a named mutex while it stamps, opens, appends and
 * closes, so no file handle stays open between lines.
 */
#include "schedmgr/log_file.h"

#include "schedmgr/rec_time.h"
#include "schedmgr/res_text.h"

#include <atomic>

namespace schedmgr {

namespace {

std::atomic<int> LogMode{0};

constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";
constexpr const char *LogMutexName = "Rostrel_is_Writing_Log_now.";

std::string installedFolder() {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, SuiteKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return {};
  char Folder[MAX_PATH + 1] = {};
  // One byte less than the buffer, whose last byte stays zero, so a value stored without its
  // terminator still reads as a bounded string.
  DWORD Size = MAX_PATH;
  const LONG Read = RegQueryValueEx(Key, "InstalledPath", nullptr, nullptr, reinterpret_cast<BYTE *>(Folder), &Size);
  RegCloseKey(Key);
  return Read == ERROR_SUCCESS ? std::string(Folder) : std::string();
}

// Owns the log mutex for one append.
class LogMutexHold {
public:
  LogMutexHold() : Mutex(CreateMutex(nullptr, FALSE, LogMutexName)) {
    if (Mutex)
      WaitForSingleObject(Mutex, INFINITE);
  }
  ~LogMutexHold() {
    if (!Mutex)
      return;
    ReleaseMutex(Mutex);
    CloseHandle(Mutex);
  }
  LogMutexHold(const LogMutexHold &) = delete;
  LogMutexHold &operator=(const LogMutexHold &) = delete;

private:
  HANDLE Mutex;
};

} // namespace

CLogFile::CLogFile() {
  std::string Folder = installedFolder();
  // One separator whether or not the stored folder ends with one.
  while (!Folder.empty() && (Folder.back() == '\\' || Folder.back() == '/'))
    Folder.pop_back();
  Path = Folder + "\\Rostrel.log";
}

void CLogFile::SetLogMode(int Value) { LogMode.store(Value); }
int CLogFile::logMode() { return LogMode.load(); }

void CLogFile::LogId(UINT Id) const {
  if (logMode())
    writeLine(resText(Id));
}

void CLogFile::LogText(const std::string &Text) const {
  if (logMode())
    writeLine(Text);
}

void CLogFile::LogError(DWORD Value) const {
  if (logMode())
    writeLine(resFormat(6010, {int64_t(Value), int64_t(Value)}));
}

void CLogFile::LogNotice(const std::string &Text) const {
  if (logMode())
    writeLine(resText(6009) + Text);
}

void CLogFile::LogWakeTime(int64_t Time) const {
  if (logMode())
    writeLine(resFormat(6130, {resTime(303, Time)}));
}

void CLogFile::LogResumeTimer(int64_t Time, DWORD Low, DWORD High) const {
  if (logMode())
    writeLine(resFormat(6129, {resTime(303, Time), int64_t(Low), int64_t(High)}));
}

void CLogFile::writeLine(const std::string &Message) const {
  // Declared first so that it is destroyed last, after the file is closed, on the early return
  // too. The time is read under the mutex, so a line that had to wait carries the time of its
  // writing.
  LogMutexHold Hold;
  const std::string Line = resTime(6012, nowSeconds()) + Message + "\r\n";
  HANDLE File = CreateFile(Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return; // a log that cannot be written drops the line
  DWORD Written = 0;
  // Opening leaves the position at the start of the file; without this move the new line would
  // overwrite the oldest ones.
  if (SetFilePointer(File, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER)
    WriteFile(File, Line.data(), DWORD(Line.size()), &Written, nullptr);
  CloseHandle(File);
}

} // namespace schedmgr
