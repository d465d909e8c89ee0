#include "platform/kernel/internal/share.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/internal/host_calls.h"
#include "platform/kernel/internal/root.h"

#include <cerrno>
#include <string>
#include <utility>

namespace tavisk::kernel {

// Lock bytes, far past any data so they never meet a byte-range lock a
// program takes on the lock file (there are none today; keep it that way).
static constexpr off_t LockBase = 0x100000;
enum : off_t {
  GateByte = LockBase,
  HasReadByte,
  HasWriteByte,
  HasDeleteByte,
  DeniesReadByte,
  DeniesWriteByte,
  DeniesDeleteByte,
};

static std::string lockFilePath(const struct stat &St) {
  return machineRunDir() + "/share/" + std::to_string(static_cast<unsigned long long>(St.st_dev)) + "." +
         std::to_string(static_cast<unsigned long long>(St.st_ino));
}

static bool lockByte(int Fd, off_t Byte, short Type, bool Wait) {
  struct flock L = {};
  L.l_type = Type;
  L.l_whence = SEEK_SET;
  L.l_start = Byte;
  L.l_len = 1;
  return robustLock(Fd, Wait ? F_OFD_SETLKW : F_OFD_SETLK, &L) == 0;
}

// Opens the file's lock file and takes its gate. A lock file is removed when
// its last handle closes (see releaseLockFile), so after getting the gate the
// opener checks that the name still leads to the file it locked; if not, it
// locked a removed file and starts again. Returns the descriptor, or -1.
static int openAndGate(const struct stat &St, std::string &Path) {
  std::string Folder = machineRunDir() + "/share";
  Path = lockFilePath(St);
  for (;;) {
    hostCalls().mkdir(Folder.c_str(), 0700);
    int Fd = robustOpen(Path.c_str(), O_RDWR | O_CREAT, 0600);
    if (Fd < 0)
      return -1;
    lockByte(Fd, GateByte, F_WRLCK, true);
    struct stat Mine, Named;
    if (hostCalls().fstat(Fd, &Mine) == 0 && hostCalls().stat(Path.c_str(), &Named) == 0 &&
        Mine.st_dev == Named.st_dev && Mine.st_ino == Named.st_ino)
      return Fd;
    robustClose(Fd);
  }
}

// True when a handle other than Fd's holds a lock on [Byte, Byte + Length).
static bool heldByOthers(int Fd, off_t Byte, off_t Length = 1) {
  struct flock L = {};
  L.l_type = F_WRLCK;
  L.l_whence = SEEK_SET;
  L.l_start = Byte;
  L.l_len = Length;
  if (robustLock(Fd, F_OFD_GETLK, &L) != 0)
    return false;
  return L.l_type != F_UNLCK;
}

// Called with the gate held: when no other handle uses the lock file any
// more, removes it, so the share folder does not fill up with the names of
// every file ever opened. Openers waiting on the gate notice and start again.
static void releaseLockFile(int Fd, const std::string &Path) {
  if (heldByOthers(Fd, HasReadByte, DeniesDeleteByte - HasReadByte + 1))
    return;
  // The name may lead to another lock file by now (its file was deleted and
  // the inode number reused): leave that one alone.
  struct stat Mine, Named;
  if (hostCalls().fstat(Fd, &Mine) == 0 && hostCalls().stat(Path.c_str(), &Named) == 0 &&
      Mine.st_dev == Named.st_dev && Mine.st_ino == Named.st_ino)
    hostCalls().unlink(Path.c_str());
}

ShareLock::~ShareLock() {
  if (Fd < 0)
    return;
  // Never wait here: a closing handle must not block. Another process
  // holding the gate will clean up after itself.
  if (lockByte(Fd, GateByte, F_WRLCK, false))
    releaseLockFile(Fd, Path);
  robustClose(Fd);
}

bool ShareLock::acquire(const struct stat &St, ShareAccess Access, DWORD ShareMode) {
  if (!Access.any())
    return true; // attribute-only handles neither need nor impose sharing
  Fd = openAndGate(St, Path);
  if (Fd < 0) {
    setLastErrorFromErrno();
    return false;
  }
  bool SharesRead = ShareMode & FILE_SHARE_READ;
  bool SharesWrite = ShareMode & FILE_SHARE_WRITE;
  bool SharesDelete = ShareMode & FILE_SHARE_DELETE;
  bool Conflict = (Access.Read && heldByOthers(Fd, DeniesReadByte)) ||
                  (Access.Write && heldByOthers(Fd, DeniesWriteByte)) ||
                  (Access.Delete && heldByOthers(Fd, DeniesDeleteByte)) ||
                  (!SharesRead && heldByOthers(Fd, HasReadByte)) ||
                  (!SharesWrite && heldByOthers(Fd, HasWriteByte)) ||
                  (!SharesDelete && heldByOthers(Fd, HasDeleteByte));
  if (!Conflict) {
    const std::pair<bool, off_t> Mine[] = {
        {Access.Read, HasReadByte},     {Access.Write, HasWriteByte},     {Access.Delete, HasDeleteByte},
        {!SharesRead, DeniesReadByte}, {!SharesWrite, DeniesWriteByte}, {!SharesDelete, DeniesDeleteByte},
    };
    for (const auto &[Wanted, Byte] : Mine)
      if (Wanted)
        lockByte(Fd, Byte, F_RDLCK, false);
  }
  if (Conflict) {
    releaseLockFile(Fd, Path);
    robustClose(Fd); // drops the gate too
    Fd = -1;
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }
  lockByte(Fd, GateByte, F_UNLCK, false);
  return true;
}

DeleteGate::~DeleteGate() {
  if (Fd < 0)
    return;
  releaseLockFile(Fd, Path); // the gate is held from enter() on
  robustClose(Fd); // closing drops the gate
}

bool DeleteGate::enter(const struct stat &St) {
  Fd = openAndGate(St, Path);
  if (Fd < 0) {
    setLastErrorFromErrno();
    return false;
  }
  if (heldByOthers(Fd, DeniesDeleteByte)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }
  Entered = true;
  return true;
}

void DeleteGate::fileRemoved() {
  if (!Path.empty())
    hostCalls().unlink(Path.c_str());
}

} // namespace tavisk::kernel
