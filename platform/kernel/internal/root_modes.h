// The host modes of what the suite creates. Inside the machine root its
// files and folders are its user's alone (0600, 0700): they hold the
// registry with the server's key (which logs a client in by itself), the
// recordings and the tables, and the locks the suite takes there must not
// be takeable by anyone else. A file made with an access list for everyone
// (one that every user of the suite must be able to rewrite) is shared with
// the machine root's group, never the world. Outside the root (a drive on a
// host folder) the user's own umask decides, as for any program.
#pragma once

#include "platform/kernel/types.h"

#include <string>
#include <sys/types.h>

namespace tavisk::kernel {

enum class Sharing { Private, RootGroup };

// What a caller's security attributes ask for: an access list with an entry
// in it (the suite's are all for everyone) shares, anything else keeps the
// file private.
// An access list that grants everyone something, or a present null list
// (full access for everyone), shares; no descriptor or an empty list does
// not.
Sharing sharingOf(const SECURITY_ATTRIBUTES *Attributes);

// The descriptor's control bit that says its discretionary list is present
// (null or not).
constexpr WORD DaclPresentBit = 0x0004;

// True when HostPath lies inside the machine root.
bool insideMachineRoot(const std::string &HostPath);

// The mode to create HostPath with (the umask still applies).
mode_t creationMode(const std::string &HostPath, bool Directory, Sharing How = Sharing::Private);

// After creating HostPath: a shared one gets the machine root's group and
// that group's access, whatever the umask.
void finishCreation(const std::string &HostPath, bool Directory, Sharing How);

// Makes Folder (inside the machine root) if missing, private; an existing
// one is left as it is. False when it is not there afterwards.
bool makePrivateFolder(const std::string &Folder);

// Makes File if missing with mode 0600 and narrows an existing one to it:
// for the stores (SQLite) that create their files with the umask's mode.
void keepFilePrivate(const std::string &File);
// Takes the group's and others' access away from an existing Path.
void narrowToUser(const std::string &Path);

} // namespace tavisk::kernel
