// Bringing back the capsules of a folder that was registered before (here or
// on another computer): every record file in the folder becomes a tape
// again, in its cabinet, joined to its capsule-list entry.
#include "vaultdb/catalogue/capsule_list.h"

#include "vaultdb/catalogue/folder_refresh.h"
#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/core/platform.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_register.h"
#include "vaultdb/vaultdb.h"

#include <vector>

namespace vaultdb {

std::vector<std::string> recordFilesIn(const std::string &Directory) {
  std::vector<std::string> Names;
  WIN32_FIND_DATA Found{};
  HANDLE Search = FindFirstFile((Directory + "\\*.SVD").c_str(), &Found);
  if (Search == INVALID_HANDLE_VALUE)
    return Names;
  do {
    if (!(Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      Names.emplace_back(Found.cFileName);
  } while (FindNextFile(Search, &Found));
  FindClose(Search);
  return Names;
}

// The cabinet number a capsule goes into: the one its record file names,
// unless the file was written in another folder and this folder's list does
// not name it under its capsule ID; then the folder's first cabinet. Number
// 0 when the folder has no cabinet at all.
static DWORD cabinetFor(HWND Window, uint32_t FolderID, const std::string &Name, const TapeInfo &Tape,
                        uint32_t &Number) {
  Number = Tape.CabinetID;
  if (Tape.FolderID == FolderID)
    return KAVO_OK;
  CapsuleEntry Entry;
  if (readCapsuleEntry(FolderID, Tape.VideoCapsuleID, Entry) == 0 && Name == Entry.FileName)
    return KAVO_OK;
  Number = 0;
  DWORD First = 0;
  if (DWORD Result = KavoFirstCabinet(Window, &First, FolderID))
    return Result;
  if (First == 0)
    return KAVO_OK;
  return cabinetNumber(First, Number);
}

} // namespace vaultdb

using namespace vaultdb;

DWORD _KavoReRegisterFolderCapsules(HWND Window, DWORD FolderID, DWORD Demo) {
  std::string Directory;
  if (DWORD Result = folderDirectory(FolderID, Directory))
    return Result;
  // The list data of the folder's list tapes names movie tapes by the IDs
  // they had when it was written; those that come back under another ID
  // are renamed there once every capsule is in.
  std::vector<IdPair> Mapping;
  std::vector<uint32_t> ListTapes;
  for (const std::string &Name : recordFilesIn(Directory)) {
    TapeInfo *Tape = nullptr;
    if (_KavoReadTapeRecordFile(Window, (Directory + "\\" + Name).c_str(), 0, &Tape) != 0)
      continue;
    uint32_t Number = 0;
    DWORD Result = cabinetFor(Window, FolderID, Name, *Tape, Number);
    if (Result != 0) {
      freeTapeInfo(Tape);
      return Result;
    }
    if (Number == 0) { // the folder has no cabinet to take it
      freeTapeInfo(Tape);
      break;
    }
    DWORD TapeID = 0, Found = 0;
    const uint32_t FileID = Tape->ID, Type = Tape->Type;
    Result = _KavoRegisterFoundCapsule(Window, &TapeID, Tape, FolderID, Number, Name.c_str(), &Found, Demo,
                                       DWORD(Tape->Genre), DWORD(Tape->Subgenre));
    freeTapeInfo(Tape);
    if (Result)
      return Result;
    if (Type == 1)
      ListTapes.push_back(TapeID);
    else if (FileID != 0 && FileID != TapeID && Mapping.size() < IdMappingMax)
      Mapping.push_back({TapeID, FileID});
    // A file the folder's list does not know gets its entry now, so that
    // its data files can be found by the stem it names.
    if (!Found) {
      uint32_t CapsuleID = 0;
      if (DWORD Added = addCapsuleEntry(FolderID, Directory + "\\" + Name, CapsuleID))
        return Added;
    }
  }
  if (Mapping.empty())
    return KAVO_OK;
  for (uint32_t ListTape : ListTapes)
    if (DWORD Result = _KavoRewriteListIds(Window, ListTape, Mapping))
      return Result;
  return KAVO_OK;
}
