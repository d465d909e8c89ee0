/*
 * Checks a whole database in two directions, through the library's own read functions. The walk
 * over the tape index follows each used tape to its record file and its cabinet, and on the way
 * collects the tape IDs, cabinets, UIDs and capsule numbers by folder. The later loops start from
 * the capsule lists and cabinets and look their entries up in those sets, so they must run after
 * the walk. A failed read ends the function at once, while a broken rule is noted and the check
 * goes on.
 */
#include "support/db_consistency.h"

#include "vaultdb/catalogue/cabinet_table.h"
#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace vaultdb::test {

void expectConsistentDatabase(const std::string &Where, const std::vector<uint32_t> &ExtraCabinets) {
  TapeTableHeader Header;
  ASSERT_EQ(readTapeTableHeader(Header), 0u) << Where;
  std::set<uint32_t> Tapes, Cabinets(ExtraCabinets.begin(), ExtraCabinets.end());
  // Cabinet 1 is checked even when no tape names it.
  Cabinets.insert(1);
  std::map<uint32_t, std::set<uint32_t>> CapsulesByFolder;
  std::map<std::string, uint32_t> Uids;
  for (uint32_t Id = 1; Id <= TapeSlotCount; ++Id) {
    if (Header.Index[Id - 1] == TapeIndexFree)
      continue;
    const std::string Tape = Where + ": tape " + std::to_string(Id);
    Tapes.insert(Id);
    TapeFields Table;
    ASSERT_EQ(readTapeRecord(Id, Table), 0u) << Tape;
    CapsulesByFolder[uint32_t(Table.FolderID)].insert(uint32_t(Table.VideoCapsuleID));
    // Tapes with an empty UID are left out, so several of them do not count as sharing one.
    if (Table.UID[0] != '\0') {
      // A second emplace of the same UID keeps the first entry, so It->second is the earlier tape
      // that holds it.
      auto [It, Fresh] = Uids.emplace(Table.UID, Id);
      EXPECT_TRUE(Fresh) << Tape << " has the UID of tape " << It->second;
    }
    std::string Path;
    ASSERT_EQ(capsuleFilePath(uint32_t(Table.FolderID), uint32_t(Table.VideoCapsuleID), "SVD", Path), 0u) << Tape;
    RecordFileContent File;
    ASSERT_EQ(readRecordFile(Path, File), 0u) << Tape;
    EXPECT_STREQ(File.Fields.TapeName, Table.TapeName) << Tape;
    EXPECT_EQ(File.Fields.ReadOnly, Table.ReadOnly) << Tape;
    EXPECT_EQ(File.Fields.Length, Table.Length) << Tape;
    std::vector<uint32_t> Members;
    ASSERT_EQ(readCabinetMembers(uint32_t(Table.TapelibID), Members), 0u) << Tape;
    // A count of 0 is a tape missing from its cabinet, and 2 is one listed twice; both fail.
    EXPECT_EQ(std::count(Members.begin(), Members.end(), Id), 1) << Tape;
    Cabinets.insert(uint32_t(Table.TapelibID));
  }
  FolderTableHeader Folders;
  ASSERT_EQ(readFolderHeader(Folders), 0u) << Where;
  for (uint32_t Folder = 1; Folder <= FolderSlotCount; ++Folder) {
    CapsuleListHeader List;
    if (Folders.Index[Folder - 1] == '-' || readCapsuleListHeader(Folder, List) != 0)
      continue;
    // A folder without tapes gets an empty set here, so each used entry in its list is reported.
    const std::set<uint32_t> &Capsules = CapsulesByFolder[Folder];
    for (uint32_t Slot = 1; Slot <= CapsuleSlotCount; ++Slot)
      if (List.Index[Slot - 1] != CapsuleIndexFree) {
        EXPECT_TRUE(Capsules.count(Slot)) << Where << ": entry " << Slot << " of folder " << Folder
                                          << " belongs to no tape";
      }
  }
  for (uint32_t Cabinet : Cabinets) {
    std::vector<uint32_t> Members;
    ASSERT_EQ(readCabinetMembers(Cabinet, Members), 0u) << Where << ": cabinet " << Cabinet;
    for (uint32_t Member : Members)
      EXPECT_TRUE(Tapes.count(Member)) << Where << ": member " << Member << " of cabinet " << Cabinet
                                       << " is no tape";
  }
}

} // namespace vaultdb::test
