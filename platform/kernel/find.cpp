// Folder listings: FindFirstFile, FindNextFile, FindClose.
//
// The first call reads the whole folder and keeps the matching entries, in
// the order the platform's file systems list them ("." and ".." first, then
// names without regard to case), so a listing is stable while the caller
// changes the folder.
#include "platform/kernel/files.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/file_object.h"
#include "platform/kernel/internal/host_calls.h"
#include "platform/kernel/internal/paths.h"
#include "platform/kernel/internal/wildcard.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace tavisk::kernel {

namespace {
// One open listing. FindFirstFile fills Entries before the handle exists and nothing changes them
// afterwards, so only the read position needs the lock.
class FindObject final : public KernelObject {
public:
  const char *typeName() const override { return "Find"; }
  std::mutex Lock; // guards Next
  std::vector<WIN32_FIND_DATA> Entries;
  // Index of the record the next FindNextFile hands out; a value equal to Entries.size() means the
  // listing is used up.
  size_t Next = 0;
};
} // namespace

// Builds the record for one name. Host must be the host path of that same entry, because the
// creation time is looked up by path as well as taken from St.
static bool makeEntry(const std::string &Name, const std::string &Host, const struct stat &St, const Drive &OnDrive,
                      WIN32_FIND_DATA &Out) {
  if (Name.size() >= MAX_PATH)
    return false; // cannot be named in the record
  // Clearing the record also terminates cFileName, since the memcpy below copies the name without
  // a NUL.
  std::memset(&Out, 0, sizeof Out);
  Out.dwFileAttributes = attributesFromStat(St, OnDrive);
  Out.ftCreationTime = fileTimeFromTimespec(creationTime(Host.c_str(), St));
  Out.ftLastAccessTime = fileTimeFromTimespec(St.st_atim);
  Out.ftLastWriteTime = fileTimeFromTimespec(St.st_mtim);
  // Folders report size 0 whatever the host says. The size is split into two 32-bit halves: 5 GiB
  // (0x140000000) gives high 1 and low 0x40000000.
  uint64_t Size = S_ISDIR(St.st_mode) ? 0 : static_cast<uint64_t>(St.st_size);
  Out.nFileSizeHigh = static_cast<DWORD>(Size >> 32);
  Out.nFileSizeLow = static_cast<DWORD>(Size);
  std::memcpy(Out.cFileName, Name.data(), Name.size());
  return true;
}

// Splits "folder\pattern" at its last separator; a drive-relative "C:x*"
// splits after the colon.
static void splitPattern(std::string_view Path, std::string &Folder, std::string &Pattern) {
  // The separator stays with the folder: "C:\*.txt" gives "C:\" and "*.txt", where "C:" alone
  // would be drive-relative. A path ending in a separator leaves Pattern empty, which
  // FindFirstFile refuses.
  size_t Cut = Path.find_last_of("\\/");
  if (Cut != std::string_view::npos)
    Cut += 1;
  else if (Path.size() >= 2 && Path[1] == ':')
    Cut = 2;
  else
    Cut = 0;
  Folder.assign(Path.data(), Cut);
  Pattern.assign(Path.data() + Cut, Path.size() - Cut);
  if (Folder.empty())
    Folder = ".";
}

// Appends the matching records to Out. It returns false only when the folder cannot be opened; a
// folder without matches returns true and leaves Out as it was.
static bool listFolder(const ResolvedPath &Folder, const std::string &Pattern, std::vector<WIN32_FIND_DATA> &Out) {
  auto HostOf = [&Folder](const std::string &Name) {
    if (Name == ".")
      return Folder.Host;
    if (Name == "..")
      return Folder.Host.substr(0, Folder.Host.find_last_of('/'));
    return (Folder.Host == "/" ? "" : Folder.Host) + "/" + Name;
  };
  std::vector<std::pair<std::string, struct stat>> Found;
  if (!Folder.isRoot()) {
    // The folder itself and its parent, as the platform lists them.
    struct stat Parent;
    std::string ParentHost = Folder.Host.substr(0, Folder.Host.find_last_of('/'));
    // With no parent path left after the cut (as for "/x"), or a parent that cannot be read, ".."
    // is still listed, with the folder's own data.
    if (ParentHost.empty() || hostCalls().stat(ParentHost.c_str(), &Parent) != 0)
      Parent = Folder.Stat;
    for (const auto &[Name, St] : {std::make_pair(std::string("."), Folder.Stat), std::make_pair(std::string(".."), Parent)})
      if (matchFileName(Pattern, Name))
        Found.emplace_back(Name, St);
  }
  DIR *Dir = hostCalls().opendir(Folder.Host.c_str());
  if (!Dir) {
    setLastErrorFromErrno(MissingIs::Path);
    return false;
  }
  std::vector<std::pair<std::string, struct stat>> Names;
  while (struct dirent *E = hostCalls().readdir(Dir)) {
    std::string Name = E->d_name;
    // The dot names were handled above and would be listed twice if taken here. Matching before
    // the stat call spares that call for names the pattern excludes.
    if (Name == "." || Name == ".." || !matchFileName(Pattern, Name))
      continue;
    struct stat St;
    if (hostCalls().stat(HostOf(Name).c_str(), &St) != 0)
      continue; // a dangling link or a name gone meanwhile
    Names.emplace_back(std::move(Name), St);
  }
  hostCalls().closedir(Dir);
  // The host can hold two names that differ only in case. Comparing their bytes as a tie-break
  // gives them a fixed order, whatever order readdir returned.
  std::sort(Names.begin(), Names.end(), [](const auto &A, const auto &B) {
    if (lessNoCase(A.first, B.first) != lessNoCase(B.first, A.first))
      return lessNoCase(A.first, B.first);
    return A.first < B.first;
  });
  // Joined only after the sort, so the dot entries stay in front even of names that would sort
  // before them.
  Found.insert(Found.end(), Names.begin(), Names.end());
  for (const auto &[Name, St] : Found) {
    WIN32_FIND_DATA Entry;
    if (makeEntry(Name, HostOf(Name), St, Folder.OnDrive, Entry))
      Out.push_back(Entry);
  }
  return true;
}

} // namespace tavisk::kernel

using namespace tavisk::kernel;

HANDLE FindFirstFile(LPCSTR lpFileName, LPWIN32_FIND_DATA lpFindFileData) {
  if (!lpFileName || !lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string FolderPath, Pattern;
  splitPattern(lpFileName, FolderPath, Pattern);
  if (Pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::optional<ResolvedPath> Folder = resolveSuitePath(FolderPath);
  if (!Folder)
    return INVALID_HANDLE_VALUE;
  // A path that is not a folder reports ERROR_PATH_NOT_FOUND, while an existing folder without a
  // match reports ERROR_FILE_NOT_FOUND further down.
  if (!Folder->isDirectory()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto Find = std::make_shared<FindObject>();
  if (!listFolder(*Folder, Pattern, Find->Entries))
    return INVALID_HANDLE_VALUE;
  if (Find->Entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *lpFindFileData = Find->Entries[0];
  // Record 0 goes out with the handle, so FindNextFile starts at 1. No lock is needed yet, as no
  // other thread can reach the object before insertHandle.
  Find->Next = 1;
  return insertHandle(std::move(Find));
}

BOOL FindNextFile(HANDLE hFindFile, LPWIN32_FIND_DATA lpFindFileData) {
  // Holding the shared pointer keeps the listing alive if another thread closes the handle during
  // this call.
  std::shared_ptr<FindObject> Find = lookupHandleAs<FindObject>(hFindFile);
  if (!Find) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> Guard(Find->Lock);
  // Tested before the output pointer, so a finished listing reports ERROR_NO_MORE_FILES even for a
  // null record. Next stays put on failure, so later calls get the same answer.
  if (Find->Next >= Find->Entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  if (!lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpFindFileData = Find->Entries[Find->Next++];
  return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
  // Looking the handle up as a FindObject first keeps this call from removing a handle of another
  // kind.
  if (!lookupHandleAs<FindObject>(hFindFile) || !removeHandle(hFindFile)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
