/*
 * Takes the fields of the capsule's record file as the base and lays the table's own values over
 * them, so the whole copy has to come first. Rebuilt is not touched until the path, the file and
 * the capsule number have passed.
 */
#include "vaultdb/tapes/tape_record_check.h"

#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_record.h"

namespace vaultdb {

DWORD rebuildTornTapeRecord(const TapeFields &Torn, TapeFields &Rebuilt) {
  std::string Path;
  if (DWORD Result = capsuleFilePath(uint32_t(Torn.FolderID), uint32_t(Torn.VideoCapsuleID), "SVD", Path))
    return Result;
  RecordFileContent Content;
  if (DWORD Result = readRecordFile(Path, Content))
    return Result;
  const TapeFields &File = Content.Fields;
  if (uint32_t(File.VideoCapsuleID) != uint32_t(Torn.VideoCapsuleID))
    return KAVO_E_TABLE_DAMAGED;
  Rebuilt = File;
  Rebuilt.TapeID = Torn.TapeID;
  Rebuilt.TapelibID = Torn.TapelibID;
  Rebuilt.FolderID = Torn.FolderID;
  Rebuilt.CabinetID = Torn.CabinetID;
  Rebuilt.VideoCapsuleID = Torn.VideoCapsuleID;
  Rebuilt.Delete = Torn.Delete; // the file always says 0
  Rebuilt.cStatus = ' ';
  Rebuilt.PlayCounter = Rebuilt.ReadCounter = 0;
  // Both sizes come from File, as those in Torn may belong to the other version.
  Rebuilt.AssignedTotalMovieSize = File.MovieSize;
  Rebuilt.AssignedTotalIndexInfoSize = File.IndexSize;
  return KAVO_OK;
}

} // namespace vaultdb
