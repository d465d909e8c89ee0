/*
 * Keeps the folder history in the profile and finds, preselects and deletes capsules in a folder.
 * A capsule is known by its base path, the tape file's path without its extension, which ties the
 * listing to the profile's resume entries and to the files deleted.
 */
#include "roamview/sheet/local_capsules.h"

#include "roamview/store/capsule_sets.h"
#include "roamview/store/segmented_file.h"
#include "roamview/store/tape_file.h"

#include "platform/kernel/kernel.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace roamview::sheet {

namespace {

std::string historyEntry(int Index) { return "DIR" + std::to_string(Index); }

} // namespace

FolderHistory readFolderHistory(ReserveProfile &Profile) {
  FolderHistory History;
  for (int I = 0; I < FolderHistorySize; ++I)
    History[size_t(I)] = Profile.text(historyEntry(I));
  return History;
}

// Current goes first and the rest follow without it: A, B, C with Current B become B, A, C. The
// first empty entry ends the old history, and the slots after that are cleared.
void saveFolderHistory(ReserveProfile &Profile, const FolderHistory &History, const std::string &Current) {
  Profile.writeText(historyEntry(0), Current);
  size_t From = 0;
  for (int Slot = 1; Slot < FolderHistorySize; ++Slot) {
    // Past Current's old place the entries move up by one.
    while (From < History.size() && !History[From].empty() && History[From] == Current)
      ++From;
    if (From >= History.size() || History[From].empty()) {
      Profile.writeText(historyEntry(Slot), "");
      continue;
    }
    Profile.writeText(historyEntry(Slot), History[From++]);
  }
}

// The defaults are used, and written to the profile, only when the history has no entry.
std::vector<std::string> offeredFolders(ReserveProfile &Profile, const std::string &DemoFolder,
                                        const std::string &Documents) {
  std::vector<std::string> Offered;
  for (const std::string &Folder : readFolderHistory(Profile))
    if (!Folder.empty())
      Offered.push_back(Folder);
  if (!Offered.empty())
    return Offered;
  if (!DemoFolder.empty())
    Offered.push_back(DemoFolder);
  Offered.push_back(Documents);
  for (size_t I = 0; I < Offered.size(); ++I)
    Profile.writeText(historyEntry(int(I)), Offered[I]);
  return Offered;
}

// Limit counts named, readable capsules in the order the search finds them, before sorting, so it
// does not pick the first names of the alphabet.
std::vector<LocalCapsule> listLocalCapsules(const std::string &Folder, size_t Limit) {
  std::vector<LocalCapsule> Listed;
  std::string Path;
  if (roamview::FirstCapsuleFile(Folder, Path) != 0)
    return Listed;
  size_t Found = 0;
  // The search gets a copy of Path because Path also receives the result. An empty Path ends the
  // loop.
  for (; !Path.empty() && Found < Limit; roamview::NextCapsuleFile(Folder, std::string(Path), Path)) {
    std::unique_ptr<roamview::TapeFileInfo> Info;
    if (roamview::ReadTapeFile(Path, Info) != 0 || !Info || Info->TapeName.empty())
      continue;
    ++Found;
    LocalCapsule Entry{Path, Info->TapeName};
    // Before the first entry whose name is greater: equal names keep the
    // order the folder search found them in.
    const auto At = std::upper_bound(Listed.begin(), Listed.end(), Entry,
                                     [](const LocalCapsule &A, const LocalCapsule &B) { return A.Name < B.Name; });
    Listed.insert(At, std::move(Entry));
  }
  return Listed;
}

// Cuts four characters without looking at them: "C:\Cap\0001.SDB" gives "C:\Cap\0001".
std::string capsuleBasePath(const std::string &TapeFile) {
  return TapeFile.size() >= 4 ? TapeFile.substr(0, TapeFile.size() - 4) : TapeFile;
}

// The first bracketed item that matches a capsule wins, whatever the list's order. With 0001 and
// 0002 listed, "<C:\Cap\0002>" gives 1; no match gives 0, an empty list -1. Letter case counts.
int localCapsuleToSelect(const std::vector<LocalCapsule> &Listed, const std::string &CapsuleInfo) {
  if (Listed.empty())
    return -1;
  for (size_t Open = CapsuleInfo.find('<'); Open != std::string::npos; Open = CapsuleInfo.find('<', Open + 1)) {
    const size_t Close = CapsuleInfo.find('>', Open + 1);
    if (Close == std::string::npos)
      break;
    const std::string Item = CapsuleInfo.substr(Open + 1, Close - Open - 1);
    for (size_t I = 0; I < Listed.size(); ++I)
      if (capsuleBasePath(Listed[I].Path) == Item)
        return int(I);
  }
  return 0;
}

// The movie goes first, inside its own block so that the file object is gone before the other
// files are deleted. The first failure ends the work with false, and what was deleted by then
// stays deleted.
bool deleteLocalCapsule(const std::string &BasePath, uint64_t MovieSize) {
  {
    roamview::CSegmentedFile Movie;
    roamview::SegmentOpenParams Params;
    Params.BasePath = BasePath;
    Params.FlagsAndAttributes = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;
    Params.ExpectedSize = MovieSize;
    if (!Movie.Open(Params) || !Movie.DeleteAll(BasePath))
      return false;
  }
  for (const char *Extension : {".SSX", ".SDB", ".SCX"})
    if (!DeleteFile((BasePath + Extension).c_str()))
      return false;
  return true;
}

} // namespace roamview::sheet
