// Operations on names: delete, move, copy, folders and attributes.
#include "platform/kernel/files.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/file_object.h"
#include "platform/kernel/internal/host_calls.h"
#include "platform/kernel/internal/host_io.h"
#include "platform/kernel/internal/ini.h"
#include "platform/kernel/internal/paths.h"
#include "platform/kernel/internal/share.h"

#include <cerrno>
#include <linux/fs.h>
#include <vector>

using namespace tavisk::kernel;

// The path resolved, or nullopt with last error set (also when Path is null).
static std::optional<ResolvedPath> resolveArgument(LPCSTR Path) {
  if (!Path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  return resolveSuitePath(Path);
}

static std::optional<ResolvedPath> resolveExisting(LPCSTR Path) {
  std::optional<ResolvedPath> R = resolveArgument(Path);
  if (R && !R->Exists) {
    SetLastError(R->missingError());
    return std::nullopt;
  }
  return R;
}

static bool fail(DWORD Code) {
  SetLastError(Code);
  return false;
}

BOOL DeleteFile(LPCSTR lpFileName) {
  std::optional<ResolvedPath> R = resolveExisting(lpFileName);
  if (!R)
    return FALSE;
  if (R->isDirectory())
    return fail(ERROR_ACCESS_DENIED);
  if (R->OnDrive.readOnly())
    return fail(ERROR_WRITE_PROTECT);
  if (isReadOnlyFile(R->Stat))
    return fail(ERROR_ACCESS_DENIED);
  DeleteGate Gate;
  if (!Gate.enter(R->Stat))
    return FALSE;
  if (hostCalls().unlink(R->Host.c_str()) != 0) {
    setLastErrorFromErrno();
    return FALSE;
  }
  Gate.fileRemoved();
  return TRUE;
}

// Copies the bytes of an open source into a new target through the file
// object calls, so the target drive's capacity and the host-call table apply.
static bool copyContents(FileObject &From, FileObject &To) {
  std::vector<char> Buffer(1 << 20);
  for (;;) {
    DWORD Got = 0;
    if (!readFileObject(From, Buffer.data(), static_cast<DWORD>(Buffer.size()), Got, nullptr))
      return false;
    if (Got == 0)
      return true;
    DWORD Put = 0;
    if (!writeFileObject(To, Buffer.data(), Got, Put, nullptr))
      return false;
  }
}

// CopyFile's work: Target is created (or replaced unless FailIfExists); the
// copy keeps the source's last-write time and read-only attribute.
static bool copyFileTo(const ResolvedPath &Source, LPCSTR SourcePath, LPCSTR TargetPath, bool FailIfExists) {
  std::optional<ResolvedPath> Target = resolveArgument(TargetPath);
  if (!Target)
    return false;
  if (Target->Exists) {
    if (FailIfExists)
      return fail(ERROR_FILE_EXISTS);
    if (Target->isDirectory() || isReadOnlyFile(Target->Stat))
      return fail(ERROR_ACCESS_DENIED);
    if (Target->Stat.st_dev == Source.Stat.st_dev && Target->Stat.st_ino == Source.Stat.st_ino)
      return fail(ERROR_SHARING_VIOLATION); // a file cannot be copied onto itself
  }
  std::shared_ptr<FileObject> From = openFileObject(SourcePath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  if (!From)
    return false;
  std::shared_ptr<FileObject> To =
      openFileObject(TargetPath, GENERIC_WRITE, 0, FailIfExists ? CREATE_NEW : CREATE_ALWAYS, 0);
  if (!To)
    return false;
  if (!copyContents(*From, *To)) {
    DWORD Code = GetLastError();
    To->DeleteOnClose = true; // a half-copied target is worse than none
    SetLastError(Code);
    return false;
  }
  struct timespec Times[2] = {{0, UTIME_OMIT}, Source.Stat.st_mtim};
  hostCalls().futimens(To->Fd, Times);
  if (isReadOnlyFile(Source.Stat))
    hostCalls().chmod(To->HostPath.c_str(), Source.Stat.st_mode & 07555 & ~(S_IWUSR | S_IWGRP | S_IWOTH));
  return true;
}

BOOL CopyFile(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
  std::optional<ResolvedPath> Source = resolveExisting(lpExistingFileName);
  if (!Source)
    return FALSE;
  if (Source->isDirectory())
    return fail(ERROR_ACCESS_DENIED);
  return copyFileTo(*Source, lpExistingFileName, lpNewFileName, bFailIfExists) ? TRUE : FALSE;
}

static std::string hostParent(const std::string &Host) {
  size_t Slash = Host.find_last_of('/');
  return Slash == 0 ? "/" : Host.substr(0, Slash);
}

BOOL MoveFileEx(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
  if (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT)
    return fail(ERROR_NOT_SUPPORTED); // no reboot-time file operations on this host
  if (!lpNewFileName)
    return fail(ERROR_INVALID_PARAMETER);
  std::optional<ResolvedPath> Source = resolveExisting(lpExistingFileName);
  if (!Source)
    return FALSE;
  std::optional<ResolvedPath> Target = resolveArgument(lpNewFileName);
  if (!Target)
    return FALSE;
  if (Source->isRoot() || Target->isRoot())
    return fail(ERROR_ACCESS_DENIED);
  if (!Target->ParentExists)
    return fail(ERROR_PATH_NOT_FOUND);
  if (Source->OnDrive.readOnly() || Target->OnDrive.readOnly())
    return fail(ERROR_WRITE_PROTECT);

  bool SameFile = Target->Exists && Target->Stat.st_dev == Source->Stat.st_dev &&
                  Target->Stat.st_ino == Source->Stat.st_ino;
  std::string TargetHost = Target->Host;
  if (SameFile) {
    // A new spelling of the same name ("a.txt" to "A.TXT"): rename in place.
    TargetHost = hostParent(Target->Host) + "/" + Target->Suite.Names.back();
  } else if (Target->Exists) {
    if (!(dwFlags & MOVEFILE_REPLACE_EXISTING))
      return fail(ERROR_ALREADY_EXISTS);
    if (Target->isDirectory() || Source->isDirectory() || isReadOnlyFile(Target->Stat))
      return fail(ERROR_ACCESS_DENIED);
  }

  bool OtherDrive = Source->OnDrive.Letter != Target->OnDrive.Letter;
  if (!OtherDrive || SameFile) {
    // The gates keep new handles out while the names change, and refuse
    // when an open handle does not share delete access.
    // Two gates are taken in inode order, so two processes swapping names
    // cannot each hold one and wait for the other.
    DeleteGate SourceGate, TargetGate;
    bool Replaces = Target->Exists && !SameFile;
    bool TargetFirst = Replaces && Target->Stat.st_ino < Source->Stat.st_ino;
    if (TargetFirst && !TargetGate.enter(Target->Stat))
      return FALSE;
    if (!SourceGate.enter(Source->Stat))
      return FALSE;
    if (Replaces && !TargetFirst && !TargetGate.enter(Target->Stat))
      return FALSE;
    unsigned Flags = Replaces ? 0 : RENAME_NOREPLACE;
    if (hostCalls().rename(Source->Host.c_str(), TargetHost.c_str(), Flags) == 0) {
      if (Replaces)
        TargetGate.fileRemoved();
      return TRUE;
    }
    if (errno == EEXIST)
      return fail(ERROR_ALREADY_EXISTS);
    if (errno != EXDEV) {
      setLastErrorFromErrno(MissingIs::Path);
      return FALSE;
    }
  }
  // Another drive (or another host file system under one drive): files may
  // be copied and the source deleted; folders cannot move.
  if (Source->isDirectory() || !(dwFlags & MOVEFILE_COPY_ALLOWED))
    return fail(ERROR_NOT_SAME_DEVICE);
  {
    DeleteGate Probe; // refuse before copying what could not be deleted
    if (!Probe.enter(Source->Stat))
      return FALSE;
  }
  if (!copyFileTo(*Source, lpExistingFileName, lpNewFileName, !(dwFlags & MOVEFILE_REPLACE_EXISTING)))
    return FALSE;
  DeleteGate SourceGate;
  if (!SourceGate.enter(Source->Stat) || hostCalls().unlink(Source->Host.c_str()) != 0) {
    DWORD Code = SourceGate.entered() ? errorFromErrno(errno) : GetLastError();
    if (std::optional<ResolvedPath> Copy = resolveSuitePath(lpNewFileName); Copy && Copy->Exists)
      hostCalls().unlink(Copy->Host.c_str()); // the source stays: take the copy back
    return fail(Code);
  }
  SourceGate.fileRemoved();
  return TRUE;
}

BOOL MoveFile(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
  return MoveFileEx(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL CreateDirectory(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
  // Under the name lock, so a folder made meanwhile in another spelling counts.
  MachineLock NameLock("names");
  std::optional<ResolvedPath> R = resolveArgument(lpPathName);
  if (!R)
    return FALSE;
  if (R->Exists)
    return fail(ERROR_ALREADY_EXISTS);
  if (!R->ParentExists)
    return fail(ERROR_PATH_NOT_FOUND);
  if (R->OnDrive.readOnly())
    return fail(ERROR_WRITE_PROTECT);
  const Sharing How = sharingOf(lpSecurityAttributes);
  if (hostCalls().mkdir(R->Host.c_str(), creationMode(R->Host, true, How)) != 0) {
    setLastErrorFromErrno(MissingIs::Path);
    return FALSE;
  }
  finishCreation(R->Host, true, How);
  return TRUE;
}

// True when Inner is Outer or lies below it (names without regard to case).
static bool isWithin(const SuitePath &Inner, const SuitePath &Outer) {
  if (Inner.Letter != Outer.Letter || Inner.Names.size() < Outer.Names.size())
    return false;
  for (size_t I = 0; I < Outer.Names.size(); ++I)
    if (!equalsNoCase(Inner.Names[I], Outer.Names[I]))
      return false;
  return true;
}

BOOL RemoveDirectory(LPCSTR lpPathName) {
  std::optional<ResolvedPath> R = resolveExisting(lpPathName);
  if (!R)
    return FALSE;
  if (!R->isDirectory())
    return fail(ERROR_DIRECTORY);
  if (R->isRoot())
    return fail(ERROR_ACCESS_DENIED);
  if (R->OnDrive.readOnly())
    return fail(ERROR_WRITE_PROTECT);
  // The process's current directory is in use, as an open folder is.
  std::optional<SuitePath> Current = fullSuitePath(currentSuiteDirectory());
  if (Current && isWithin(*Current, R->Suite))
    return fail(ERROR_SHARING_VIOLATION);
  if (hostCalls().rmdir(R->Host.c_str()) != 0) {
    setLastErrorFromErrno(MissingIs::Path);
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributes(LPCSTR lpFileName) {
  std::optional<ResolvedPath> R = resolveExisting(lpFileName);
  if (!R)
    return INVALID_FILE_ATTRIBUTES;
  return attributesFromStat(R->Stat, R->OnDrive);
}

BOOL GetFileAttributesEx(LPCSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation) {
  if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation)
    return fail(ERROR_INVALID_PARAMETER);
  std::optional<ResolvedPath> R = resolveExisting(lpFileName);
  if (!R)
    return FALSE;
  auto *Data = static_cast<WIN32_FILE_ATTRIBUTE_DATA *>(lpFileInformation);
  Data->dwFileAttributes = attributesFromStat(R->Stat, R->OnDrive);
  Data->ftCreationTime = fileTimeFromTimespec(creationTime(R->Host.c_str(), R->Stat));
  Data->ftLastAccessTime = fileTimeFromTimespec(R->Stat.st_atim);
  Data->ftLastWriteTime = fileTimeFromTimespec(R->Stat.st_mtim);
  uint64_t Size = S_ISDIR(R->Stat.st_mode) ? 0 : static_cast<uint64_t>(R->Stat.st_size);
  Data->nFileSizeHigh = static_cast<DWORD>(Size >> 32);
  Data->nFileSizeLow = static_cast<DWORD>(Size);
  return TRUE;
}

BOOL SetFileAttributes(LPCSTR lpFileName, DWORD dwFileAttributes) {
  std::optional<ResolvedPath> R = resolveExisting(lpFileName);
  if (!R)
    return FALSE;
  if (R->OnDrive.readOnly())
    return fail(ERROR_WRITE_PROTECT);
  // Read-only is the host's owner write bit; folders keep theirs (the
  // platform does not stop writes into a read-only folder either). Hidden,
  // system and archive are accepted and not kept.
  if (R->isDirectory())
    return TRUE;
  mode_t Mode = R->Stat.st_mode & 07777;
  mode_t NewMode = (dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? (Mode & ~(S_IWUSR | S_IWGRP | S_IWOTH))
                                                                 : (Mode | S_IWUSR);
  if (NewMode != Mode && hostCalls().chmod(R->Host.c_str(), NewMode) != 0) {
    setLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}
