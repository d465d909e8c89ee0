#include "mpegdown/engine/disk_space.h"

#include "mpegdown/engine/suite_path.h"
#include "platform/kernel/kernel.h"

namespace mpegdown {

std::string VolumeFileSystem(const std::string &Path, std::string *Root) {
  // A path without drive or folder stands in the current folder.
  char Full[MAX_PATH * 2] = {};
  const DWORD N = GetFullPathName(Path.c_str(), sizeof Full, Full, nullptr);
  std::string At = N > 0 && N < sizeof Full ? std::string(Full) : Path;
  for (;;) {
    char Name[256] = {};
    if (GetVolumeInformation(At.c_str(), nullptr, 0, nullptr, nullptr, nullptr, Name, sizeof Name)) {
      if (Root)
        *Root = At;
      return Name;
    }
    const SplitPath Parts = splitPath(At);
    std::string Up = Parts.Drive + Parts.Directory;
    if (Parts.Directory != "\\" && !Up.empty() && (Up.back() == '\\' || Up.back() == '/'))
      Up.pop_back();
    // A root that answers nothing (or a path that no longer shortens) ends
    // the walk: the file system is unknown.
    if (Up == At || Up.empty()) {
      if (Root)
        *Root = At;
      return {};
    }
    At = Up;
  }
}

bool HasEnoughDiskSpace(const std::string &Path, uint64_t BytesNeeded, const std::string &FsList) {
  std::string Root;
  const std::string FileSystem = VolumeFileSystem(Path, &Root);
  ULARGE_INTEGER Free{};
  if (!GetDiskFreeSpaceEx(Root.c_str(), &Free, nullptr, nullptr) || Free.QuadPart <= BytesNeeded)
    return false;
  if ((BytesNeeded >> 32) == 0 || FileSystem == "NTFS")
    return true;
  if (FileSystem.empty() || FsList.empty())
    return false;
  const size_t At = FsList.find(";" + FileSystem + ";", 1);
  return At != std::string::npos;
}

} // namespace mpegdown
