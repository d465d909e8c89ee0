/*
 * Checks whether a folder can take a copy and picks an unused numbered name in it. The file calls
 * gather facts and forwardRefusal decides on them alone; nothing is created or reserved.
 */
#include "roamview/sheet/forward_destination.h"

#include "platform/kernel/kernel.h"

#include <cstdio>

namespace roamview::sheet {

namespace {

constexpr uint64_t SegmentBytes = 0xFFFFFFFFull;

bool exists(const std::string &Path) { return GetFileAttributes(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Probes only the segments a movie of this size would have. 10 GiB divided by 4,294,967,295 gives
// 2, so "-001.SMG" and "-002.SMG" are looked for; below one full segment none is.
bool anyFileOf(const std::string &Base, uint64_t MovieBytes) {
  for (const char *Extension : {".SDB", ".SSX", ".SCX", ".MPG"})
    if (exists(Base + Extension))
      return true;
  const uint64_t Segments = MovieBytes / SegmentBytes;
  for (uint64_t N = 1; N <= Segments && N <= 999; ++N) {
    char Suffix[16];
    std::snprintf(Suffix, sizeof Suffix, "-%03u.SMG", unsigned(N));
    if (exists(Base + Suffix))
      return true;
  }
  return false;
}

} // namespace

ForwardRefusal forwardRefusal(const std::string &FileSystem, uint64_t FreeBytes, uint64_t MovieBytes,
                              uint64_t IndexBytes) {
  // 4,294,967,295 bytes still pass; one byte more sets bit 32 and is refused.
  if (FileSystem != "NTFS" && (MovieBytes >> 32) != 0)
    return ForwardRefusal::TooLarge;
  // Summed without wrapping: a size near 2^64 from the server needs more
  // space than any disk has.
  const uint64_t Needed = MovieBytes + IndexBytes;
  if (Needed < MovieBytes || Needed + ForwardSpareBytes < Needed || FreeBytes < Needed + ForwardSpareBytes)
    return ForwardRefusal::NoSpace;
  return ForwardRefusal::None;
}

// "D:\Rec\New" is followed by "D:\Rec\" and "D:\"; then "D:" has no backslash left to cut at and
// the search fails. Each round shortens the path, so the loop ends.
bool folderFileSystem(const std::string &Folder, std::string &FileSystem) {
  std::string Path = Folder;
  for (;;) {
    char Name[MAX_PATH] = "";
    if (GetVolumeInformation(Path.c_str(), nullptr, 0, nullptr, nullptr, nullptr, Name, sizeof Name)) {
      FileSystem = Name;
      return true;
    }
    while (!Path.empty() && Path.back() == '\\')
      Path.pop_back();
    const size_t Cut = Path.find_last_of('\\');
    if (Cut == std::string::npos)
      return false;
    Path.resize(Cut);
    // "C:" alone is the root and takes its backslash; so does any other
    // remainder, which names a folder.
    Path += '\\';
  }
}

ForwardRefusal checkForwardFolder(const std::string &Folder, uint64_t MovieBytes, uint64_t IndexBytes) {
  const DWORD Attributes = GetFileAttributes(Folder.c_str());
  if (Attributes == INVALID_FILE_ATTRIBUTES || !(Attributes & FILE_ATTRIBUTE_DIRECTORY))
    return ForwardRefusal::NoFolder;
  std::string FileSystem;
  // Unknown facts count against the copy: an empty name is not "NTFS", and a failed space query
  // below leaves 0 bytes free.
  if (!folderFileSystem(Folder, FileSystem))
    FileSystem.clear();
  ULARGE_INTEGER Free{}, Total{}, TotalFree{};
  if (!GetDiskFreeSpaceEx(Folder.c_str(), &Free, &Total, &TotalFree))
    Free.QuadPart = 0;
  return forwardRefusal(FileSystem, Free.QuadPart, MovieBytes, IndexBytes);
}

// The name is free only at the time of the check, so the files should be created soon after.
std::string chooseBaseName(const std::string &Folder, uint64_t MovieBytes) {
  std::string Prefix = Folder;
  if (Prefix.empty() || Prefix.back() != '\\')
    Prefix += '\\';
  for (int Number = 1; Number <= 9999; ++Number) {
    char Digits[8];
    std::snprintf(Digits, sizeof Digits, "%04d", Number);
    if (!anyFileOf(Prefix + Digits, MovieBytes))
      return Prefix + Digits;
  }
  return {};
}

} // namespace roamview::sheet
