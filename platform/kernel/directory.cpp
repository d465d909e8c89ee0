// The current directory, full path names and temporary files.
#include "platform/kernel/directory.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/internal/file_object.h"
#include "platform/kernel/internal/host_calls.h"
#include "platform/kernel/internal/paths.h"
#include "platform/kernel/internal/root_modes.h"

#include <chrono>
#include <cstdio>
#include <cstring>

using namespace tavisk::kernel;

// Copies Text (with its NUL) when it fits and returns its length; else
// returns the size needed with the NUL and leaves the buffer alone.
static DWORD copyOut(const std::string &Text, DWORD BufferLength, LPSTR Buffer) {
  // The two results can be told apart by the buffer length: the eight characters of "C:\Temp\"
  // return 8 for a buffer of 9 bytes, but 9 for a buffer of 8.
  if (!Buffer || Text.size() + 1 > BufferLength)
    return static_cast<DWORD>(Text.size() + 1);
  std::memcpy(Buffer, Text.c_str(), Text.size() + 1);
  return static_cast<DWORD>(Text.size());
}

DWORD GetCurrentDirectory(DWORD nBufferLength, LPSTR lpBuffer) {
  return copyOut(currentSuiteDirectory(), nBufferLength, lpBuffer);
}

// Every check comes before the change, so a missing path or a plain file leaves the current
// directory as it was.
BOOL SetCurrentDirectory(LPCSTR lpPathName) {
  if (!lpPathName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::optional<ResolvedPath> R = resolveSuitePath(lpPathName);
  if (!R)
    return FALSE;
  if (!R->Exists) {
    SetLastError(R->missingError());
    return FALSE;
  }
  if (!R->isDirectory()) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  return setCurrentSuiteDirectory(*R) ? TRUE : FALSE;
}

// The path is only worked out as text; whether it exists is not checked here.
DWORD GetFullPathName(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR *lpFilePart) {
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::optional<SuitePath> Full = fullSuitePath(lpFileName);
  if (!Full)
    return 0;
  std::string Text = Full->text();
  // A drive root or a path ending in a separator has no file part.
  bool EndsInSeparator = Full->Names.empty() || Full->TrailingSeparator;
  if (Full->TrailingSeparator && !Full->Names.empty())
    Text += '\\';
  DWORD Result = copyOut(Text, nBufferLength, lpBuffer);
  // A result below the buffer length means the text was copied, but a null buffer with a large
  // length passes that test too, hence the last condition. For "C:\dir\a.txt" the pointer is 12 -
  // 5 = 7 characters in, at "a.txt".
  if (lpFilePart && Result < nBufferLength && lpBuffer)
    *lpFilePart = EndsInSeparator ? nullptr : lpBuffer + Text.size() - Full->Names.back().size();
  return Result;
}

// "C:\Temp\", inside the machine root by default; made when missing.
static std::string tempFolder() {
  std::string Folder = "C:\\Temp";
  // A failed mkdir is not reported: the caller gets the path either way and meets the error on
  // using it.
  if (std::optional<ResolvedPath> R = resolveSuitePath(Folder); R && !R->Exists && R->ParentExists)
    hostCalls().mkdir(R->Host.c_str(), creationMode(R->Host, true));
  return Folder + "\\";
}

DWORD GetTempPath(DWORD nBufferLength, LPSTR lpBuffer) { return copyOut(tempFolder(), nBufferLength, lpBuffer); }

// A nonzero uUnique only forms a name. Zero looks for a free number and creates the file. The
// return value is the number used, 0 on failure.
UINT GetTempFileName(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string Folder = lpPathName;
  if (!Folder.empty() && Folder.back() != '\\' && Folder.back() != '/')
    Folder += '\\';
  std::string Prefix = lpPrefixString ? std::string(lpPrefixString).substr(0, 3) : std::string();
  auto NameFor = [&](UINT Unique) {
    // The mask leaves at most four hex digits, so they fit with their NUL. Prefix "abc" and 0x1A2B
    // make "abc1A2B.TMP".
    char Hex[8];
    std::snprintf(Hex, sizeof Hex, "%X", Unique & 0xFFFFu);
    return Folder + Prefix + Hex + ".TMP";
  };
  // The function is given no buffer size, so the caller must supply MAX_PATH bytes. A name of
  // MAX_PATH - 1 characters is the longest that fits with its NUL.
  auto Emit = [&](const std::string &Name) -> bool {
    if (Name.size() >= MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return false;
    }
    std::memcpy(lpTempFileName, Name.c_str(), Name.size() + 1);
    return true;
  };
  if (uUnique) {
    // Only the name is made; the caller creates the file.
    return Emit(NameFor(uUnique)) ? (uUnique & 0xFFFFu) : 0;
  }
  std::optional<ResolvedPath> R = resolveSuitePath(Folder);
  if (!R)
    return 0;
  if (!R->isDirectory()) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  // Starting from the clock makes it unlikely that calls close together try the same numbers.
  UINT Start = static_cast<UINT>(std::chrono::steady_clock::now().time_since_epoch().count()) & 0xFFFFu;
  for (UINT I = 0; I < 0x10000u; ++I) {
    // The count wraps round after 0xFFFF, and 0 is replaced by 1 because a returned 0 means
    // failure.
    UINT Unique = ((Start + I) & 0xFFFFu) ? ((Start + I) & 0xFFFFu) : 1;
    std::string Name = NameFor(Unique);
    // CREATE_NEW tests for the name and creates the file in one step, so two callers cannot both
    // get the same name.
    std::shared_ptr<FileObject> F = openFileObject(Name.c_str(), GENERIC_WRITE, 0, CREATE_NEW, 0);
    if (F) {
      if (!Emit(Name))
        return 0;
      // Numbers already taken have left ERROR_FILE_EXISTS behind, which would look like a failure.
      SetLastError(ERROR_SUCCESS);
      return Unique;
    }
    // Only a taken name is worth another number. Other errors end the search and stay set for the
    // caller.
    if (GetLastError() != ERROR_FILE_EXISTS)
      return 0;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}
