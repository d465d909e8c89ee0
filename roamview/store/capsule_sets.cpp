/*
 * Finds capsule sets one at a time without keeping any state between calls. Each call lists the
 * folder afresh, and the caller passes back the path it got last to go on from there. A folder
 * with no set is still a success, told apart only by the empty path.
 */
#include "roamview/store/capsule_sets.h"

#include "roamview/store/tape_file.h"

#include "platform/kernel/kernel.h"

#include <algorithm>
#include <vector>

namespace roamview {
namespace {

bool exists(const std::string &Path) { return GetFileAttributes(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool completeSet(const std::string &TapePath) {
  // The last four characters are taken as the extension, so 0001.SDB gives 0001; on a shorter path
  // the subtraction would wrap around.
  if (TapePath.size() < 4)
    return false;
  std::string Base = TapePath.substr(0, TapePath.size() - 4);
  return exists(Base + ".mpg") && exists(Base + ".ssx") && exists(Base + ".scx");
}

// The tape files of the folder, full paths, in the listing's order.
std::vector<std::string> tapeFiles(std::string Folder) {
  // Without this, a folder given with a trailing backslash would yield doubled ones, and samePath
  // would not match the paths of an earlier call.
  if (!Folder.empty() && Folder.back() == '\\')
    Folder.pop_back();
  std::vector<std::string> Found;
  WIN32_FIND_DATA Data;
  HANDLE Find = FindFirstFile((Folder + "\\*.SDB").c_str(), &Data);
  if (Find == INVALID_HANDLE_VALUE)
    return Found;
  do {
    if (!(Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      Found.push_back(Folder + "\\" + Data.cFileName);
  } while (FindNextFile(Find, &Data));
  FindClose(Find);
  return Found;
}

bool samePath(const std::string &A, const std::string &B) {
  auto Lower = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; };
  return std::equal(A.begin(), A.end(), B.begin(), B.end(), [&](char X, char Y) { return Lower(X) == Lower(Y); });
}

} // namespace

int FirstCapsuleFile(const std::string &Folder, std::string &Path) {
  Path.clear();
  if (Folder.empty())
    return TapeFileNoFolder;
  for (const std::string &Candidate : tapeFiles(Folder))
    if (completeSet(Candidate)) {
      Path = Candidate;
      break;
    }
  return TapeFileOk;
}

int NextCapsuleFile(const std::string &Folder, const std::string &Previous, std::string &Path) {
  Path.clear();
  if (Folder.empty())
    return TapeFileNoFolder;
  bool PastPrevious = false;
  for (const std::string &Candidate : tapeFiles(Folder)) {
    // Previous only marks the place and is not checked for completeness, so the walk goes on even
    // if its companion files have since gone.
    if (!PastPrevious) {
      PastPrevious = samePath(Candidate, Previous);
      continue;
    }
    if (completeSet(Candidate)) {
      Path = Candidate;
      break;
    }
  }
  return TapeFileOk;
}

} // namespace roamview
