// Where capsules' files lie, as the catalogue (the folder, drive and
// capsule-list tables) last said, kept for as long as no process of the
// machine has written the catalogue since. Almost every tape operation asks
// where its capsule lies, some several times, and each answer read afresh
// opens three tables; the catalogue itself changes only when folders,
// drives or capsules are added or removed.
#pragma once

#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/core/write_count.h"

#include <cstdint>
#include <string>

namespace vaultdb {

struct CapsulePlace {
  std::string Directory; // the folder's directory, as folderDirectory gives it
  CapsuleEntry Entry;    // the capsule's entry in the folder's list
};

// The kept place of the capsule; false when none is kept or the catalogue
// may have been written since it was read.
bool keptCapsulePlace(uint32_t FolderID, uint32_t CapsuleID, CapsulePlace &Place);

// Keeps Place, read from the catalogue after Before was taken, unless the
// catalogue was written meanwhile (or was being written then). Nothing is
// kept while the tables are not the platform's store.
void keepCapsulePlace(uint32_t FolderID, uint32_t CapsuleID, const CapsulePlace &Place, const WriteStamp &Before);

} // namespace vaultdb
