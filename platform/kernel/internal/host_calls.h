// The host calls of the files, drives, paths and profile code, kept in one
// replaceable table. Nothing in those files calls POSIX directly: each call
// goes through hostCalls(), so a test can swap one entry (fail the third
// pwrite with ENOSPC, refuse an open with EACCES) and watch the platform
// functions report it, then put the real calls back with restoreHostCalls().
//
// The robust* wrappers below hold the host's quirks, one wrapper per quirk:
// retry on EINTR, close-on-exec on every descriptor, no descriptor below 3
// (so a file never lands on stdin, stdout or stderr), whole-buffer transfers.
// errorFromErrno is the one place an errno becomes a platform error code.
#pragma once

#include "platform/kernel/types.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

namespace tavisk::kernel {

struct HostCalls {
  int (*open)(const char *Path, int Flags, mode_t Mode);
  int (*close)(int Fd);
  ssize_t (*pread)(int Fd, void *Buf, size_t Len, off_t Off);
  ssize_t (*pwrite)(int Fd, const void *Buf, size_t Len, off_t Off);
  int (*fsync)(int Fd);
  int (*ftruncate)(int Fd, off_t Length);
  int (*fstat)(int Fd, struct stat *St);
  int (*stat)(const char *Path, struct stat *St);
  int (*fcntl)(int Fd, int Cmd, void *Arg);
  int (*mkdir)(const char *Path, mode_t Mode);
  int (*rmdir)(const char *Path);
  int (*unlink)(const char *Path);
  int (*rename)(const char *From, const char *To, unsigned Flags); // renameat2 flags
  int (*chmod)(const char *Path, mode_t Mode);
  int (*utimens)(const char *Path, const struct timespec Times[2]);
  int (*futimens)(int Fd, const struct timespec Times[2]);
  int (*statvfs)(const char *Path, struct statvfs *St);
  DIR *(*opendir)(const char *Path);
  struct dirent *(*readdir)(DIR *Dir);
  int (*closedir)(DIR *Dir);
  char *(*getcwd)(char *Buf, size_t Size);
  int (*chdir)(const char *Path);
  char *(*realpath)(const char *Path, char *Resolved); // Resolved holds PATH_MAX bytes
  // Birth time of a file in nanoseconds since 1970, or -1 when the host's file
  // system does not keep one.
  long long (*birthTime)(const char *Path, int Fd);
};

// The current table. A test replaces entries, then calls restoreHostCalls().
TAVISK_PLATFORM_API HostCalls &hostCalls();
TAVISK_PLATFORM_API void restoreHostCalls();

// open(2) with O_CLOEXEC, EINTR retried, and the descriptor moved above 2.
int robustOpen(const char *Path, int Flags, mode_t Mode);
// close(2) that never retries (a retried close may close a descriptor another
// thread was just given).
void robustClose(int Fd);
// Whole-buffer pread/pwrite: loops on short transfers and EINTR. Returns the
// bytes moved (less than Len only at end of file for reads), or -1 with errno.
ssize_t robustPread(int Fd, void *Buf, size_t Len, off_t Off);
ssize_t robustPwrite(int Fd, const void *Buf, size_t Len, off_t Off);
int robustFtruncate(int Fd, off_t Length);
int robustFsync(int Fd);
// fcntl for the open-file-description locks, EINTR retried for the waiting form.
int robustLock(int Fd, int Cmd, struct flock *Lock);

// What a missing path means depends on the call: ENOENT on the last
// component is "file not found", on a folder on the way "path not found".
enum class MissingIs { File, Path };

// The platform error code for a host errno.
TAVISK_PLATFORM_API DWORD errorFromErrno(int Errno, MissingIs Missing = MissingIs::File);

// SetLastError(errorFromErrno(errno, Missing)); returns the code.
DWORD setLastErrorFromErrno(MissingIs Missing = MissingIs::File);

} // namespace tavisk::kernel
