// The default host calls and the wrappers that hold the host's quirks.
//
// Divisions, in order: the default entries; the table; the robust wrappers;
// errno to platform error codes.
#include "platform/kernel/internal/host_calls.h"

#include "platform/kernel/errors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/vfs.h>
#include <unistd.h>

namespace tavisk::kernel {

// ---- The default entries ---------------------------------------------------

static int defaultOpen(const char *Path, int Flags, mode_t Mode) { return ::open(Path, Flags, Mode); }
// fcntl is variadic, so the table needs this wrapper with a fixed signature.
static int defaultFcntl(int Fd, int Cmd, void *Arg) { return ::fcntl(Fd, Cmd, Arg); }
// Uses renameat2 because plain rename takes no flags, such as the one that refuses to replace an
// existing target.
static int defaultRename(const char *From, const char *To, unsigned Flags) {
  return ::renameat2(AT_FDCWD, From, AT_FDCWD, To, Flags);
}
static int defaultUtimens(const char *Path, const struct timespec Times[2]) {
  return ::utimensat(AT_FDCWD, Path, Times, 0);
}
static int defaultStat(const char *Path, struct stat *St) { return ::stat(Path, St); }
static int defaultFstat(int Fd, struct stat *St) { return ::fstat(Fd, St); }
static int defaultStatvfs(const char *Path, struct statvfs *St) { return ::statvfs(Path, St); }

// Nanoseconds since the Unix epoch, or -1 when there is no birth time to report. Path wins when
// both are given; Fd is used only when Path is null.
static long long defaultBirthTime(const char *Path, int Fd) {
  struct statx Sx;
  int Rc = Path ? ::statx(AT_FDCWD, Path, 0, STATX_BTIME, &Sx)
                : ::statx(Fd, "", AT_EMPTY_PATH, STATX_BTIME, &Sx);
  // statx can succeed on a file system that keeps no birth time, so the mask has to be checked as
  // well.
  if (Rc != 0 || !(Sx.stx_mask & STATX_BTIME))
    return -1;
  return static_cast<long long>(Sx.stx_btime.tv_sec) * 1000000000LL + Sx.stx_btime.tv_nsec;
}

// On failure errno stays as statfs left it; driveFileSystemName reads it to tell a missing folder
// from other errors.
static long long defaultFileSystemType(const char *Path) {
  struct statfs Fs;
  if (::statfs(Path, &Fs) != 0)
    return -1;
  return static_cast<long long>(Fs.f_type);
}

static HostCalls defaultCalls() {
  // Zero-initialised, so an entry added to the struct but not set here is null and not a stray
  // pointer.
  HostCalls C{};
  C.open = defaultOpen;
  C.close = ::close;
  C.pread = ::pread;
  C.pwrite = ::pwrite;
  C.fsync = ::fsync;
  C.ftruncate = ::ftruncate;
  C.fstat = defaultFstat;
  C.stat = defaultStat;
  C.fcntl = defaultFcntl;
  C.mkdir = ::mkdir;
  C.rmdir = ::rmdir;
  C.unlink = ::unlink;
  C.rename = defaultRename;
  C.chmod = ::chmod;
  C.utimens = defaultUtimens;
  C.futimens = ::futimens;
  C.statvfs = defaultStatvfs;
  C.opendir = ::opendir;
  C.readdir = ::readdir;
  C.closedir = ::closedir;
  C.getcwd = ::getcwd;
  C.chdir = ::chdir;
  C.realpath = ::realpath;
  C.birthTime = defaultBirthTime;
  C.fileSystemType = defaultFileSystemType;
  return C;
}

// ---- The table -------------------------------------------------------------

static HostCalls &table() {
  static HostCalls Calls = defaultCalls();
  return Calls;
}

// Hands out the live table, not a copy: replacing an entry redirects later calls across the
// process until restoreHostCalls puts the defaults back.
HostCalls &hostCalls() { return table(); }
void restoreHostCalls() { table() = defaultCalls(); }

// ---- The robust wrappers ---------------------------------------------------

int robustOpen(const char *Path, int Flags, mode_t Mode) {
  for (;;) {
    // Close-on-exec is set in the open itself, so a program started by another thread at that
    // moment cannot inherit the descriptor.
    int Fd = hostCalls().open(Path, Flags | O_CLOEXEC, Mode);
    if (Fd < 0 && errno == EINTR)
      continue;
    if (Fd < 0 || Fd > 2)
      return Fd;
    // Descriptors 0-2 are free: keep this one off them, so a stray write to
    // stdout can never land in a user's file.
    int Moved = ::fcntl(Fd, F_DUPFD_CLOEXEC, 3);
    // Moved may be -1, and close can overwrite errno, so the reason for the failure is kept across
    // it.
    int Saved = errno;
    hostCalls().close(Fd);
    errno = Saved;
    return Moved;
  }
}

void robustClose(int Fd) {
  if (Fd >= 0)
    hostCalls().close(Fd);
}

// Gathers short reads until Len bytes are in or the file ends: asking for 100 bytes of a 60-byte
// file returns 60. An error part-way returns -1 and drops the count read so far.
ssize_t robustPread(int Fd, void *Buf, size_t Len, off_t Off) {
  size_t Done = 0;
  while (Done < Len) {
    ssize_t N = hostCalls().pread(Fd, static_cast<char *>(Buf) + Done, Len - Done,
                                  Off + static_cast<off_t>(Done));
    if (N < 0 && errno == EINTR)
      continue;
    if (N < 0)
      return -1;
    if (N == 0)
      break;
    Done += static_cast<size_t>(N);
  }
  return static_cast<ssize_t>(Done);
}

// Returns Len or -1, never a short count. After -1 some of the bytes may already be in the file.
ssize_t robustPwrite(int Fd, const void *Buf, size_t Len, off_t Off) {
  size_t Done = 0;
  while (Done < Len) {
    ssize_t N = hostCalls().pwrite(Fd, static_cast<const char *>(Buf) + Done, Len - Done,
                                   Off + static_cast<off_t>(Done));
    if (N < 0 && errno == EINTR)
      continue;
    if (N < 0)
      return -1;
    if (N == 0) { // a device that takes nothing: report it as full
      errno = ENOSPC;
      return -1;
    }
    // If 4096 of 10000 bytes were taken, the next round writes the remaining 5904 at Off + 4096.
    Done += static_cast<size_t>(N);
  }
  return static_cast<ssize_t>(Done);
}

int robustFtruncate(int Fd, off_t Length) {
  for (;;) {
    int Rc = hostCalls().ftruncate(Fd, Length);
    // A signal that interrupts the call is no failure to the caller, so the same length is simply
    // set again.
    if (Rc < 0 && errno == EINTR)
      continue;
    return Rc;
  }
}

int robustFsync(int Fd) {
  for (;;) {
    int Rc = hostCalls().fsync(Fd);
    if (Rc < 0 && errno == EINTR)
      continue;
    return Rc;
  }
}

// With a command that waits for the lock, a signal does not end the wait: the call is made again
// until it succeeds or fails for another reason.
int robustLock(int Fd, int Cmd, struct flock *Lock) {
  for (;;) {
    int Rc = hostCalls().fcntl(Fd, Cmd, Lock);
    if (Rc < 0 && errno == EINTR)
      continue;
    return Rc;
  }
}

// ---- errno to platform error codes -----------------------------------------

DWORD errorFromErrno(int Errno, MissingIs Missing) {
  switch (Errno) {
  case 0:
    return ERROR_SUCCESS;
  case ENOENT:
    // The host has one code for both cases, so the caller says whether the file itself or a folder
    // on the way is what would be missing.
    return Missing == MissingIs::File ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  case ENOTDIR:
  case ELOOP:
    return ERROR_PATH_NOT_FOUND;
  case EACCES:
  case EPERM:
  case EISDIR:
    return ERROR_ACCESS_DENIED;
  case EROFS:
    return ERROR_WRITE_PROTECT;
  case ENOSPC:
  case EDQUOT:
  case EFBIG:
    return ERROR_DISK_FULL;
  case EEXIST:
    return ERROR_ALREADY_EXISTS;
  case ENOTEMPTY:
    return ERROR_DIR_NOT_EMPTY;
  case EMFILE:
  case ENFILE:
    return ERROR_TOO_MANY_OPEN_FILES;
  case ENOMEM:
    return ERROR_NOT_ENOUGH_MEMORY;
  case EBADF:
    return ERROR_INVALID_HANDLE;
  case EINVAL:
    return ERROR_INVALID_PARAMETER;
  case ENAMETOOLONG:
    return ERROR_FILENAME_EXCED_RANGE;
  case EXDEV:
    return ERROR_NOT_SAME_DEVICE;
  case EBUSY:
  case ETXTBSY:
    return ERROR_SHARING_VIOLATION;
  case EAGAIN:
    // This is what a lock request that does not wait reports when another process holds the range.
    return ERROR_LOCK_VIOLATION;
  case ENXIO:
  case ENODEV:
    return ERROR_NOT_READY;
  case ESPIPE:
    return ERROR_SEEK;
  default:
    return ERROR_GEN_FAILURE; // EIO and anything else the device reports
  }
}

DWORD setLastErrorFromErrno(MissingIs Missing) {
  // Reads errno, so it must be called right after the failed call, before anything else can
  // overwrite it.
  DWORD Code = errorFromErrno(errno, Missing);
  SetLastError(Code);
  return Code;
}

} // namespace tavisk::kernel
