// Finding the capsule sets of a folder: a tape file (".SDB") counts only
// when its movie (".mpg"), index (".ssx") and header (".scx") files are
// beside it. Names compare without regard to case, as the drives do.
#pragma once

#include <string>

namespace roamview {

// Result 13005 when Folder is empty, else 0; Path is the tape file of the
// first set, or empty when there is none.
int FirstCapsuleFile(const std::string &Folder, std::string &Path);
// The set after Previous in the folder's listing; empty when there is no
// further set or Previous is no longer listed.
int NextCapsuleFile(const std::string &Folder, const std::string &Previous, std::string &Path);

} // namespace roamview
