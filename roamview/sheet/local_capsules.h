// The local capsule page's model: the history of five folders ("DIR0" most
// recent to "DIR4"), the capsule sets of a folder listed by name, the
// capsule to select first, and the removal of a capsule's files.
#pragma once

#include "roamview/sheet/reserve_profile.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace roamview::sheet {

inline constexpr int FolderHistorySize = 5;
inline constexpr size_t LocalListLimit = 1000;
using FolderHistory = std::array<std::string, FolderHistorySize>;

// "DIR0" to "DIR4" as the profile holds them (empty when missing).
FolderHistory readFolderHistory(ReserveProfile &Profile);
// Writes Current as "DIR0" and the history after it, most recent first,
// without Current a second time: an empty entry writes the rest empty.
void saveFolderHistory(ReserveProfile &Profile, const FolderHistory &History, const std::string &Current);
// The folders to offer: the history's non-empty entries; on a first start
// (none) the demonstration folder when one is installed, then the
// documents folder, both stored.
std::vector<std::string> offeredFolders(ReserveProfile &Profile, const std::string &DemoFolder,
                                        const std::string &Documents);

struct LocalCapsule {
  std::string Path; // the tape file, "<folder>\<base>.SDB"
  std::string Name;
};
// The readable capsule sets of Folder with a name, at most the first 1,000
// the folder search finds, in byte order of their names (equal names keep
// the search's order).
std::vector<LocalCapsule> listLocalCapsules(const std::string &Folder, size_t Limit = LocalListLimit);
// The first listed capsule whose path without its extension is an item
// ("<...>") of the profile value CapsuleInfo; 0 without a match, -1 for an
// empty list.
int localCapsuleToSelect(const std::vector<LocalCapsule> &Listed, const std::string &CapsuleInfo);
// The path without its four-character extension.
std::string capsuleBasePath(const std::string &TapeFile);

// Removes a capsule's files: the movie (".MPG" and its segments), then
// ".SSX", ".SDB" and ".SCX". False at the first file that cannot be
// removed (what was removed stays removed).
bool deleteLocalCapsule(const std::string &BasePath, uint64_t MovieSize);

} // namespace roamview::sheet
