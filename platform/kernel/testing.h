// What tests (and a display backend) may do to the kernel family from
// outside it: move the clocks, script message boxes, and make host calls fail.
#pragma once

#include "platform/kernel/filetime.h"
#include "platform/kernel/types.h"

#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <vector>

namespace tavisk::kernel {

// ---- Clocks -------------------------------------------------------------------

// The wall clock of this process runs Offset100ns ahead of the host's
// (negative: behind), or stands still at a fixed UTC FILETIME value.
// clearTestClock returns to the host clock.
TAVISK_PLATFORM_API void setTestClockOffset(int64_t Offset100ns);
TAVISK_PLATFORM_API void setTestClockFixed(int64_t FileTime);
TAVISK_PLATFORM_API void clearTestClock();

// The monotonic clock of this process (tick counts, time-outs, timers,
// Sleep), from where it stands now: it runs Rate times as fast as the host's
// (0 stops it), and stepMonotonicClock moves it forward by Ns at once, waking
// every timed wait and sleep to measure again. clearTestMonotonicClock lets
// it run with the host again, from where it stands: it never goes back.
TAVISK_PLATFORM_API void setMonotonicClockRate(double Rate);
TAVISK_PLATFORM_API void stepMonotonicClock(int64_t Ns);
TAVISK_PLATFORM_API void clearTestMonotonicClock();

// ---- Message boxes ------------------------------------------------------------

struct ShownMessageBox {
  HWND Owner;
  std::string Text;
  std::string Caption;
  UINT Type;
  int Answer;
};

// The next message box (of any thread) answers Answer without showing.
TAVISK_PLATFORM_API void queueMessageBoxAnswer(int Answer);
// Every message box shown since the last call, oldest first.
TAVISK_PLATFORM_API std::vector<ShownMessageBox> takeShownMessageBoxes();
// Drops queued answers and the record.
TAVISK_PLATFORM_API void resetMessageBoxes();

// Shows a message box for real (a display); returns its answer. Used when no
// answer is queued; an empty backend restores the headless default.
using MessageBoxBackend = std::function<int(HWND, const char *, const char *, UINT)>;
TAVISK_PLATFORM_API void setMessageBoxBackend(MessageBoxBackend Backend);

// The button a headless message box of this type takes: its default button.
TAVISK_PLATFORM_API int defaultMessageBoxAnswer(UINT Type);


// ---- Sessions -----------------------------------------------------------------

// From now on this process runs in Session (session.h): named objects made
// or opened afterwards follow it, handles already open keep their objects.
// clearTestSession returns to the session the process started in.
TAVISK_PLATFORM_API void setTestSession(DWORD Session);
TAVISK_PLATFORM_API void clearTestSession();

// ---- Host calls ---------------------------------------------------------------
// Every host call of the files, drives, paths and profile code goes through
// this table, so a test can swap one entry (fail the third pwrite with
// ENOSPC, refuse an open with EACCES) and watch the platform functions report
// it, then put the real calls back with restoreHostCalls().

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
  // The host file system's type number (statfs f_type) of the file system
  // that holds Path, or -1 with errno.
  long long (*fileSystemType)(const char *Path);
};

// The current table. A test replaces entries, then calls restoreHostCalls().
TAVISK_PLATFORM_API HostCalls &hostCalls();
TAVISK_PLATFORM_API void restoreHostCalls();

} // namespace tavisk::kernel
