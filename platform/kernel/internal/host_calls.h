// The host calls of the files, drives, paths and profile code, kept in one
// replaceable table. Nothing in those files calls POSIX directly: each call
// goes through hostCalls() (testing.h), so a test can swap one entry and
// watch the platform functions report it.
//
// The robust* wrappers below hold the host's quirks, one wrapper per quirk:
// retry on EINTR, close-on-exec on every descriptor, no descriptor below 3
// (so a file never lands on stdin, stdout or stderr), whole-buffer transfers.
// errorFromErrno is the one place an errno becomes a platform error code.
#pragma once

#include "platform/kernel/testing.h"
#include "platform/kernel/types.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

namespace tavisk::kernel {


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
