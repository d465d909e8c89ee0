// Share modes between handles of every process of the machine root.
//
// Each file that has open handles has a lock file, <root>/run/share/<dev>.<ino>,
// and each handle with data access keeps its own descriptor of it open; the
// last handle to close removes it. On that
// descriptor the handle holds shared open-file-description locks on one byte
// per access it has (read, write, delete) and one byte per sharing it refuses.
// An opener looks for a lock held by any other handle (in this process or
// another) on the bytes that would conflict, then takes its own, all under an
// exclusive lock on a gate byte so two openers cannot both pass. Locks go when
// the descriptor is closed, also when a process dies.
#pragma once

#include "platform/kernel/types.h"

#include <string>
#include <sys/stat.h>

namespace tavisk::kernel {

// The platform's access bits, folded to what share modes look at.
struct ShareAccess {
  bool Read = false;
  bool Write = false;
  bool Delete = false;
  bool any() const { return Read || Write || Delete; }
};

class ShareLock {
public:
  ShareLock() = default;
  ~ShareLock();
  ShareLock(const ShareLock &) = delete;
  ShareLock &operator=(const ShareLock &) = delete;

  // Takes the locks of a new handle on the file St describes. False with
  // last error ERROR_SHARING_VIOLATION when another handle's access or share
  // mode forbids it (or the host error when the lock file cannot be made).
  bool acquire(const struct stat &St, ShareAccess Access, DWORD ShareMode);

private:
  int Fd = -1;
  std::string Path; // of the lock file
};

// Holds a file's gate while a name operation (delete, rename) runs, so no
// handle opens meanwhile; refuses with ERROR_SHARING_VIOLATION when some open
// handle does not share delete access.
class DeleteGate {
public:
  DeleteGate() = default;
  ~DeleteGate();
  DeleteGate(const DeleteGate &) = delete;
  DeleteGate &operator=(const DeleteGate &) = delete;

  bool enter(const struct stat &St);
  // True once enter() succeeded.
  bool entered() const { return Entered; }
  // After the file's last name is gone: removes its lock file too.
  void fileRemoved();

private:
  int Fd = -1;
  bool Entered = false;
  std::string Path;
};

} // namespace tavisk::kernel
