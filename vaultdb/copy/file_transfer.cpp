/*
 * Brings data files to new names, by rename or by block copy, and lists what was done in Renames
 * and Copies. undo() and bytes() see only what move() entered in these lists.
 */
#include "vaultdb/copy/file_transfer.h"

#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/data_files.h"

namespace vaultdb {

// A 256 KiB block per read and write.
static constexpr uint64_t CopyBlockBytes = 262144;

static DWORD copyInBlocks(const std::string &From, const std::string &To) {
  HANDLE In = openDataFile(From, DataOpen::Read);
  if (!In)
    return KAVO_E_FILE_OPEN;
  HANDLE Out = openDataFile(To, DataOpen::Create);
  if (!Out) {
    CloseHandle(In);
    return KAVO_E_DATA_FILE_CREATE;
  }
  std::vector<uint8_t> Block(CopyBlockBytes);
  DWORD Result = KAVO_OK;
  for (;;) {
    uint64_t Got = 0, Put = 0;
    if (!readDataFile(In, Block.data(), Block.size(), Got)) {
      Result = KAVO_E_MOVIE_READ;
      break;
    }
    // A successful read of no bytes is the end of the file, so an empty source gives an empty
    // target.
    if (Got == 0)
      break;
    if (!writeDataFile(Out, Block.data(), Got, Put) || Put != Got) {
      Result = KAVO_E_FILE_WRITE;
      break;
    }
  }
  CloseHandle(In);
  CloseHandle(Out);
  return Result;
}

DWORD FileTransfer::move(const std::string &From, const std::string &To, bool Rename, DWORD RenameFailure) {
  if (!dataFileExists(From))
    return KAVO_OK;
  if (Rename) {
    if (!renameDataFile(From, To))
      return RenameFailure;
    Renames.push_back({From, To});
    return KAVO_OK;
  }
  // Entered before the copy starts, so that undo() also deletes the partial file of a copy that
  // fails midway.
  Copies.push_back(To);
  return copyInBlocks(From, To);
}

bool FileTransfer::undo() {
  bool All = true;
  // Newest first. The rename stands left of the &&, so one failure does not keep the remaining
  // files from being renamed back.
  for (auto It = Renames.rbegin(); It != Renames.rend(); ++It)
    All = renameDataFile(It->To, It->From) && All;
  for (const std::string &Path : Copies)
    DeleteFile(Path.c_str());
  Renames.clear();
  Copies.clear();
  return All;
}

uint64_t FileTransfer::bytes() const {
  uint64_t Sum = 0, Size = 0;
  for (const Renamed &File : Renames)
    Sum += dataFileSizeAt(File.To, Size) ? Size : 0;
  for (const std::string &Path : Copies)
    Sum += dataFileSizeAt(Path, Size) ? Size : 0;
  return Sum;
}

} // namespace vaultdb
