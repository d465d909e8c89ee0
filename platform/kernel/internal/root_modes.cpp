/*
 * Decides and applies the host permission modes of files and folders the kernel creates. Security
 * attributes become a Sharing value, which picks the mode passed at creation and then, once the
 * file exists, whether finishCreation widens it past the umask. The other helpers create or narrow
 * private paths directly.
 */
#include "platform/kernel/internal/root_modes.h"

#include "platform/kernel/internal/host_calls.h"
#include "platform/kernel/internal/root.h"
#include "platform/kernel/security.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavisk::kernel {

Sharing sharingOf(const SECURITY_ATTRIBUTES *Attributes) {
  if (!Attributes || !Attributes->lpSecurityDescriptor)
    return Sharing::Private;
  const auto *Descriptor = static_cast<const SECURITY_DESCRIPTOR *>(Attributes->lpSecurityDescriptor);
  // A null list counts as full access only with the present bit set; without it, no list was
  // given.
  if (!Descriptor->Dacl)
    return (Descriptor->Control & DaclPresentBit) ? Sharing::RootGroup : Sharing::Private;
  return Descriptor->Dacl->AceCount > 0 ? Sharing::RootGroup : Sharing::Private;
}

bool insideMachineRoot(const std::string &HostPath) {
  const std::string &Root = machineRoot();
  // The separator check keeps a sibling out: with root /d/tavisk, /d/tavisk2/x is outside, and so
  // is the root itself.
  return HostPath.size() > Root.size() && HostPath.compare(0, Root.size(), Root) == 0 && HostPath[Root.size()] == '/';
}

mode_t creationMode(const std::string &HostPath, bool Directory, Sharing How) {
  if (!insideMachineRoot(HostPath))
    return Directory ? 0777 : 0666;
  if (How == Sharing::RootGroup)
    return Directory ? 0770 : 0660;
  return Directory ? 0700 : 0600;
}

void finishCreation(const std::string &HostPath, bool Directory, Sharing How) {
  if (How != Sharing::RootGroup)
    return;
  // Outside the root (an export into a user's folder) a file for everyone
  // is everyone's, whatever the creating program's umask.
  if (!insideMachineRoot(HostPath)) {
    hostCalls().chmod(HostPath.c_str(), Directory ? 0777 : 0666);
    return;
  }
  struct stat Root;
  if (hostCalls().stat(machineRoot().c_str(), &Root) != 0)
    return;
  // A user outside the root's group keeps the file in their own group.
  if (::chown(HostPath.c_str(), uid_t(-1), Root.st_gid) != 0)
    return;
  // Follows the chown, so group access never opens to the user's own group.
  hostCalls().chmod(HostPath.c_str(), Directory ? 0770 : 0660);
}

bool makePrivateFolder(const std::string &Folder) {
  if (hostCalls().mkdir(Folder.c_str(), 0700) == 0)
    return true;
  struct stat St;
  // errno is tested before stat can overwrite it.
  return errno == EEXIST && hostCalls().stat(Folder.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

void keepFilePrivate(const std::string &File) {
  const int Fd = robustOpen(File.c_str(), O_RDWR | O_CREAT, 0600);
  if (Fd >= 0)
    robustClose(Fd);
  narrowToUser(File);
}

void narrowToUser(const std::string &Path) {
  struct stat St;
  // For example 0640 has group bits, so it becomes 0600; a missing path is left alone.
  if (hostCalls().stat(Path.c_str(), &St) == 0 && (St.st_mode & 077) != 0)
    hostCalls().chmod(Path.c_str(), St.st_mode & 07700);
}

} // namespace tavisk::kernel
