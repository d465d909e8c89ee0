// Where a capsule copied from the server goes on this computer: the folder
// ("DIR0" of the profile, else a default), the checks before a copy starts
// (a folder, a volume that keeps files of 4 GiB and more, free space for
// the movie, its index and 4 MiB more), and the base name "NNNN" of the
// files, the first number none of whose files exists.
#pragma once

#include <cstdint>
#include <string>

namespace roamview::sheet {

enum class ForwardRefusal {
  None,
  NoFolder,     // text 62105
  TooLarge,     // text 62093: a movie of 4 GiB or more on a volume other than "NTFS"
  NoSpace,      // text 62094
};

inline constexpr uint64_t ForwardSpareBytes = 4194304;

// The pure rule: FileSystem is the volume's file-system name.
ForwardRefusal forwardRefusal(const std::string &FileSystem, uint64_t FreeBytes, uint64_t MovieBytes,
                              uint64_t IndexBytes);

// The volume information of Folder: asked of the folder, then of each
// shorter path (a backslash added where the remainder is not the root),
// until one answers. False when none does.
bool folderFileSystem(const std::string &Folder, std::string &FileSystem);

// The whole check of a folder (a suite path).
ForwardRefusal checkForwardFolder(const std::string &Folder, uint64_t MovieBytes, uint64_t IndexBytes);

// The base path (Folder, a backslash, "%04d") of the first number from 1 to
// 9999 for which none of ".SDB", ".SSX", ".SCX", ".MPG" and the movie's
// "-NNN.SMG" segments exists; empty when every number is taken.
std::string chooseBaseName(const std::string &Folder, uint64_t MovieBytes);

} // namespace roamview::sheet
