/*
 * Finds the channel table file through the registry, loads it into a tagged handle and writes it
 * back. Opening follows a fixed order: an unset path starts the area setup program, channelDbPath
 * then takes the registered path or registers the default one, and the text is read and parsed
 * before the handle gets its tag. handleData tests that tag when a caller passes a handle in, and
 * freeHandle wipes it at the end. Saving formats the table and swaps a finished temporary file
 * into place.
 */
#include "lookup/chandb/channel_db.h"

#include "lookup/chandb/suite_strings.h"
#include "lookup/regvalue.h"
#include "lookup/table_folder.h"
#include "platform/kernel/kernel.h"

#include <cstring>
#include <memory>
#include <new>

namespace chandb {

namespace {

constexpr const char *ChannelDbValue = "ChannelDB";
const std::string AreaSetupKey = std::string(lookup::SuiteKey) + "\\AreaSetup";

// Used when the suite's resource library cannot give the comment line.
constexpr const char *DefaultComment =
    "# Channel table: button,functions,reserved,band,channel,caption,caption 2\n";

std::optional<std::string> registeredPath() {
  std::optional<std::string> Path =
      lookup::readRegString(HKEY_LOCAL_MACHINE, lookup::SuiteKey, ChannelDbValue, MAX_PATH);
  // A value shorter than two bytes (empty) counts as unset.
  if (!Path || Path->empty())
    return std::nullopt;
  return Path;
}

bool fileExists(const std::string &Path) {
  // A directory of that name does not count as the file.
  DWORD Attributes = GetFileAttributes(Path.c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && !(Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Starts the registered area setup program and waits until it ends.
ChandbResult runAreaSetup() {
  std::optional<std::string> Program =
      lookup::readRegString(HKEY_LOCAL_MACHINE, AreaSetupKey.c_str(), "ApplicationName", MAX_PATH);
  if (!Program || Program->empty())
    return CHANDB_E_NOT_SET_UP;
  if (!fileExists(*Program))
    return CHANDB_E_MISSING;
  // The program is named apart from its command line, so a path with
  // blanks cannot start another program; the line itself is the path alone.
  std::string CommandLine = "\"" + *Program + "\"";
  STARTUPINFOA Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  if (!CreateProcess(Program->c_str(), CommandLine.data(), nullptr, nullptr, FALSE,
                     NORMAL_PRIORITY_CLASS, nullptr, nullptr, &Startup, &Process))
    return CHANDB_E_START;
  // The wait has no time limit, so opening the table blocks until the setup program ends. Its exit
  // code is not read; openChannelDb goes on to look up the path again.
  WaitForSingleObject(Process.hProcess, INFINITE);
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  return 0;
}

bool readWholeFile(const std::string &Path, std::string *Out) {
  HANDLE File = CreateFile(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return false;
  std::string Text;
  char Buf[4096];
  DWORD Got = 0;
  bool Ok = true;
  // At the end of the file ReadFile succeeds with zero bytes, so Ok tells a normal end from a read
  // error. *Out is changed on success only.
  while ((Ok = ReadFile(File, Buf, sizeof Buf, &Got, nullptr)) && Got > 0)
    Text.append(Buf, Got);
  CloseHandle(File);
  if (!Ok)
    return false;
  *Out = std::move(Text);
  return true;
}

bool writeWholeFile(const std::string &Path, const std::string &Text) {
  // The temporary file lies beside the target, so the move stays within one folder.
  std::string Temp = Path + ".new";
  HANDLE File = CreateFile(Temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return false;
  DWORD Written = 0;
  // A short write counts as a failure, and the flush comes before the move so that the old table
  // is not given up for text still in the cache.
  bool Ok = WriteFile(File, Text.data(), static_cast<DWORD>(Text.size()), &Written, nullptr) &&
            Written == Text.size() && FlushFileBuffers(File);
  // The file was opened without sharing, so it could be neither moved nor deleted while this
  // handle is open.
  CloseHandle(File);
  if (Ok && MoveFileEx(Temp.c_str(), Path.c_str(), MOVEFILE_REPLACE_EXISTING))
    return true;
  DeleteFile(Temp.c_str());
  return false;
}

} // namespace

std::string channelDbPath() {
  if (std::optional<std::string> Path = registeredPath())
    return *Path;
  std::string Path = lookup::defaultTableFolder() + "CHANNEL.SDB";

  HKEY Key;
  // Failing to register is not an error: the path is returned all the same, and the next call
  // works it out again.
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, lookup::SuiteKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                     KEY_WRITE, nullptr, &Key, nullptr) == ERROR_SUCCESS) {
    // The size of a REG_SZ value counts the terminating null, hence the + 1.
    RegSetValueEx(Key, ChannelDbValue, 0, REG_SZ, reinterpret_cast<const BYTE *>(Path.c_str()),
                  static_cast<DWORD>(Path.size() + 1));
    RegCloseKey(Key);
  }
  return Path;
}

ChandbHandleData *handleData(ChandbHandle Handle) {
  auto *Data = static_cast<ChandbHandleData *>(Handle);
  if (!Data || std::memcmp(Data->Tag, HandleTag, sizeof HandleTag) != 0)
    return nullptr;
  return Data;
}

ChandbResult openChannelDb(ChandbHandleData **Out) {
  if (!registeredPath()) {
    if (ChandbResult R = runAreaSetup())
      return R;
  }
  std::unique_ptr<ChandbHandleData> Data(new (std::nothrow) ChandbHandleData);
  if (!Data)
    return CHANDB_E_MEMORY;
  try {
    Data->Path = channelDbPath();
    if (!fileExists(Data->Path))
      return CHANDB_E_MISSING;
    std::string Text;
    if (!readWholeFile(Data->Path, &Text))
      return CHANDB_E_READ;
    if (ChandbResult R = Data->Table.parse(Text))
      return R;
  } catch (const std::bad_alloc &) {
    return CHANDB_E_MEMORY;
  }
  // The tag is set last, once the table has been parsed. Until then each early return lets the
  // unique_ptr free the data, and *Out stays untouched.
  std::memcpy(Data->Tag, HandleTag, sizeof HandleTag);
  *Out = Data.release();
  return 0;
}

ChandbResult writeChannelDb(const ChandbHandleData &Data) {
  std::string Comment;
  {
    SuiteStrings Strings;
    Comment = Strings.get(StrChannelFileComment);
  }
  if (Comment.empty())
    Comment = DefaultComment;
  return writeWholeFile(Data.Path, Data.Table.format(Comment)) ? 0 : CHANDB_E_READ;
}

void freeHandle(ChandbHandleData *Data) {
  // A stale copy of the pointer must not pass for a handle afterwards.
  std::memset(Data->Tag, 0, sizeof Data->Tag);
  delete Data;
}

} // namespace chandb
