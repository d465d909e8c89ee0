// Private-profile files over IniDocument (internal/ini.h). Reads take the
// file as it is on disk; writes rewrite it whole (a temporary file renamed
// over it, so a reader never sees half a file) under a machine-wide lock, so
// writers in several processes never lose each other's keys.
#include "platform/kernel/profile.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/internal/drives.h"
#include "platform/kernel/internal/file_object.h"
#include "platform/kernel/internal/host_calls.h"
#include "platform/kernel/internal/host_io.h"
#include "platform/kernel/internal/ini.h"
#include "platform/kernel/internal/paths.h"
#include "platform/kernel/internal/share.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace tavisk::kernel {

// A bare file name lives in the system folder; anything with a folder or a
// drive is an ordinary suite path.
static std::string profilePath(const char *FileName) {
  std::string_view Name = FileName;
  bool Bare = Name.find_first_of("\\/") == std::string_view::npos &&
              !(Name.size() >= 2 && Name[1] == ':');
  return Bare ? "C:\\WINDOWS\\" + std::string(Name) : std::string(Name);
}

// The document of a profile file; empty when the file cannot be read (last
// error ERROR_FILE_NOT_FOUND when it does not exist).
static IniDocument readProfile(const char *FileName) {
  if (!FileName)
    return IniDocument();
  std::optional<ResolvedPath> R = resolveSuitePath(profilePath(FileName));
  if (!R)
    return IniDocument();
  if (!R->Exists || R->isDirectory()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return IniDocument();
  }
  std::string Bytes;
  if (readHostFile(R->Host, Bytes) != 0)
    return IniDocument();
  return IniDocument(Bytes);
}

// Copies a list of names, each followed by a NUL, plus a final NUL. When it
// does not fit, as much as fits is copied, ended by two NULs, and the result
// is nSize - 2.
static DWORD copyList(const std::vector<std::string> &Names, LPSTR Buffer, DWORD Size) {
  if (!Buffer || Size == 0)
    return 0;
  std::string Joined;
  for (const std::string &Name : Names) {
    Joined += Name;
    Joined += '\0';
  }
  if (Size == 1) {
    Buffer[0] = '\0';
    return 0;
  }
  if (Joined.size() + 1 > Size) {
    std::memcpy(Buffer, Joined.data(), Size - 2);
    Buffer[Size - 2] = '\0';
    Buffer[Size - 1] = '\0';
    return Size - 2;
  }
  std::memcpy(Buffer, Joined.data(), Joined.size());
  Buffer[Joined.size()] = '\0';
  if (Joined.empty() && Size > 1)
    Buffer[1] = '\0';
  return static_cast<DWORD>(Joined.size());
}

// Copies a string, cut to nSize - 1 bytes; returns the bytes copied.
static DWORD copyString(std::string_view Text, LPSTR Buffer, DWORD Size) {
  if (!Buffer || Size == 0)
    return 0;
  size_t N = std::min<size_t>(Text.size(), Size - 1);
  std::memcpy(Buffer, Text.data(), N);
  Buffer[N] = '\0';
  return static_cast<DWORD>(N);
}

// A value as programs read it: one pair of matching quotes around it removed.
static std::string_view unquote(std::string_view Value) {
  if (Value.size() >= 2 && (Value.front() == '"' || Value.front() == '\'') && Value.back() == Value.front())
    return Value.substr(1, Value.size() - 2);
  return Value;
}

static std::optional<std::string> lookupValue(const char *App, const char *Key, const char *FileName) {
  IniDocument Doc = readProfile(FileName);
  std::optional<std::string> Value = Doc.value(App, Key);
  if (!Value)
    return std::nullopt;
  return std::string(unquote(*Value));
}

// Read-modify-write of a profile file. Change edits the document; the file is
// written only when its bytes changed.
template <class Fn> static bool updateProfile(const char *FileName, Fn &&Change) {
  if (!FileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::string Path = profilePath(FileName);
  if (Path.rfind("C:\\WINDOWS\\", 0) == 0 && std::string_view(FileName) == Path.substr(11))
    CreateDirectory("C:\\WINDOWS", nullptr); // the system folder of a fresh machine
  std::optional<ResolvedPath> R = resolveSuitePath(Path);
  if (!R)
    return false;
  if (!R->ParentExists) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (R->isDirectory()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (R->OnDrive.readOnly()) {
    SetLastError(ERROR_WRITE_PROTECT);
    return false;
  }
  // Under the lock, match the name again: a writer that just created the
  // file in another spelling must be seen, or two files would be made.
  MachineLock Lock("profile");
  R = resolveSuitePath(Path);
  if (!R)
    return false;
  struct stat St;
  bool Exists = hostCalls().stat(R->Host.c_str(), &St) == 0;
  if (Exists) {
    if (isReadOnlyFile(St)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    // Writing needs what an open for reading and writing would need.
    ShareLock Probe;
    if (!Probe.acquire(St, ShareAccess{true, true, false}, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
      return false;
  }
  std::string Old;
  if (Exists && readHostFile(R->Host, Old) != 0) {
    setLastErrorFromErrno();
    return false;
  }
  IniDocument Doc(Old);
  Change(Doc);
  std::string New = Doc.bytes();
  if (New == Old)
    return true; // unchanged (or deleting from a file that is not there)
  if (R->OnDrive.Capacity && New.size() > Old.size()) {
    uint64_t Used = bytesUsedOnDrive(R->OnDrive);
    uint64_t Room = Used >= R->OnDrive.Capacity ? 0 : R->OnDrive.Capacity - Used;
    if (New.size() - Old.size() > Room) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
  }
  if (int E = replaceHostFile(R->Host, New)) {
    SetLastError(errorFromErrno(E, MissingIs::Path));
    return false;
  }
  return true;
}

} // namespace tavisk::kernel

using namespace tavisk::kernel;

DWORD GetPrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                              DWORD nSize, LPCSTR lpFileName) {
  if (!lpReturnedString || nSize == 0)
    return 0;
  if (!lpAppName)
    return copyList(readProfile(lpFileName).sections(), lpReturnedString, nSize);
  if (!lpKeyName)
    return copyList(readProfile(lpFileName).keys(lpAppName), lpReturnedString, nSize);
  if (std::optional<std::string> Value = lookupValue(lpAppName, lpKeyName, lpFileName))
    return copyString(*Value, lpReturnedString, nSize);
  // The default loses its trailing blanks, as the platform has always done.
  std::string_view Default = lpDefault ? lpDefault : "";
  while (!Default.empty() && Default.back() == ' ')
    Default.remove_suffix(1);
  return copyString(Default, lpReturnedString, nSize);
}

UINT GetPrivateProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
  if (!lpAppName || !lpKeyName)
    return static_cast<UINT>(nDefault);
  std::optional<std::string> Value = lookupValue(lpAppName, lpKeyName, lpFileName);
  if (!Value || Value->empty())
    return static_cast<UINT>(nDefault);
  // Leading decimal digits with an optional sign; anything else reads as 0.
  const char *P = Value->c_str();
  bool Negative = false;
  if (*P == '-' || *P == '+')
    Negative = *P++ == '-';
  int64_t N = 0;
  while (*P >= '0' && *P <= '9') {
    N = N * 10 + (*P++ - '0');
    if (N > 0xFFFFFFFFLL)
      N = 0xFFFFFFFFLL; // saturate instead of wrapping on absurd lengths
  }
  return static_cast<UINT>(Negative ? -N : N);
}

DWORD GetPrivateProfileSection(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
  if (!lpAppName)
    return copyList({}, lpReturnedString, nSize);
  return copyList(readProfile(lpFileName).sectionLines(lpAppName), lpReturnedString, nSize);
}

DWORD GetPrivateProfileSectionNames(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName) {
  return copyList(readProfile(lpFileName).sections(), lpszReturnBuffer, nSize);
}

BOOL WritePrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
  // All null asks to flush the profile cache; there is none, and the
  // platform answers FALSE to that request.
  if (!lpAppName && !lpKeyName && !lpString)
    return FALSE;
  if (!lpAppName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return updateProfile(lpFileName, [&](IniDocument &Doc) {
           if (!lpKeyName)
             Doc.removeSection(lpAppName);
           else if (!lpString)
             Doc.removeKey(lpAppName, lpKeyName);
           else
             Doc.set(lpAppName, lpKeyName, lpString);
         })
             ? TRUE
             : FALSE;
}

BOOL WritePrivateProfileSection(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName) {
  if (!lpAppName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::string> Lines;
  for (const char *P = lpString; P && *P; P += std::strlen(P) + 1)
    Lines.emplace_back(P);
  return updateProfile(lpFileName, [&](IniDocument &Doc) {
           if (!lpString)
             Doc.removeSection(lpAppName);
           else
             Doc.replaceSection(lpAppName, Lines);
         })
             ? TRUE
             : FALSE;
}
