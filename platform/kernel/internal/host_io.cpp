#include "platform/kernel/internal/host_io.h"

#include "platform/kernel/internal/host_calls.h"
#include "platform/kernel/internal/root.h"
#include "platform/kernel/internal/root_modes.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace tavisk::kernel {

int readHostFile(const std::string &HostPath, std::string &Bytes) {
  Bytes.clear();
  int Fd = robustOpen(HostPath.c_str(), O_RDONLY, 0);
  if (Fd < 0)
    return errno;
  struct stat St;
  if (hostCalls().fstat(Fd, &St) != 0) {
    int E = errno;
    robustClose(Fd);
    return E;
  }
  if (S_ISDIR(St.st_mode)) {
    robustClose(Fd);
    return EISDIR;
  }
  // Read to the real end, not just st_size: the file may grow meanwhile.
  char Chunk[65536];
  off_t Off = 0;
  for (;;) {
    ssize_t N = robustPread(Fd, Chunk, sizeof Chunk, Off);
    if (N < 0) {
      int E = errno;
      robustClose(Fd);
      return E;
    }
    Bytes.append(Chunk, static_cast<size_t>(N));
    Off += N;
    if (static_cast<size_t>(N) < sizeof Chunk)
      break;
  }
  robustClose(Fd);
  return 0;
}

int replaceHostFile(const std::string &HostPath, const std::string &Bytes) {
  // A new file in the machine root is private; the umask applies besides.
  const mode_t Mode = creationMode(HostPath, false);
  struct stat Old;
  bool HadOld = hostCalls().stat(HostPath.c_str(), &Old) == 0;
  std::string Temp = HostPath + ".tmp" + std::to_string(::getpid());
  int Fd = robustOpen(Temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, Mode);
  if (Fd < 0)
    return errno;
  int Err = 0;
  if (robustPwrite(Fd, Bytes.data(), Bytes.size(), 0) < 0 || robustFsync(Fd) != 0)
    Err = errno;
  robustClose(Fd);
  if (!Err && HadOld && hostCalls().chmod(Temp.c_str(), Old.st_mode & 07777) != 0)
    Err = errno;
  if (!Err && hostCalls().rename(Temp.c_str(), HostPath.c_str(), 0) != 0)
    Err = errno;
  if (Err)
    hostCalls().unlink(Temp.c_str());
  return Err;
}

MachineLock::MachineLock(const char *Name) {
  std::string Path = machineRunDir() + "/" + Name + ".lock";
  // Only this user may open it: another user's lock on it would hold ours.
  Fd = robustOpen(Path.c_str(), O_RDWR | O_CREAT, 0600);
  if (Fd < 0)
    return; // the run folder is gone: go on unlocked rather than fail reads
  struct flock L = {};
  L.l_type = F_WRLCK;
  L.l_whence = SEEK_SET;
  L.l_start = 0;
  L.l_len = 1;
  robustLock(Fd, F_OFD_SETLKW, &L);
}

MachineLock::~MachineLock() { robustClose(Fd); } // closing drops the lock

} // namespace tavisk::kernel
