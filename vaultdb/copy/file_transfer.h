// Bringing a capsule's data files to the names of a new tape: renamed on
// the same drive, copied in blocks to another one. Everything done is
// remembered, so that a move that fails later can take it all back.
#pragma once

#include "platform/kernel/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vaultdb {

class FileTransfer {
public:
  // Renames (Rename) or copies From to To; a missing From is nothing to do.
  // RenameFailure is the code of a failed rename; a copy gives 10002, 10019,
  // 2006 or 10005.
  DWORD move(const std::string &From, const std::string &To, bool Rename, DWORD RenameFailure);
  // Renames everything back and deletes the copies made. False when a file
  // could not be renamed back: it then lies under the new tape's name, and
  // that tape must stay.
  bool undo();
  // Bytes of the files brought over.
  uint64_t bytes() const;

private:
  struct Renamed {
    std::string From, To;
  };
  std::vector<Renamed> Renames;
  std::vector<std::string> Copies;
};

} // namespace vaultdb
